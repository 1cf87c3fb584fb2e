#pragma once
// The broadcast addresses of the machine's IPv4 interfaces that are up, for LAN announcements.
#include <cstddef>
#include <cstdint>

// One address of one interface as the system lists it.
struct NetworkInterfaceAddress
{
    int family;               // AF_INET, AF_INET6, ...
    uint32_t flags;           // IFF_UP, IFF_BROADCAST, IFF_LOOPBACK, ...
    uint32_t broadcast;       // IPv4 broadcast address in network byte order, as stored
};

// The distinct broadcast addresses among the IPv4 entries that are up and can broadcast, in
// ascending order of their stored words compared as signed integers; at most capacity of them
// are written. The number written.
int CollectBroadcastAddresses(const NetworkInterfaceAddress* entries, size_t count, uint32_t* out, int capacity);

// The same over the machine's own interface list (at most capacity interfaces are looked at);
// -1 when the list cannot be read.
int ListBroadcastAddresses(uint32_t* out, int capacity);

// Where LAN announcements go: the machine's list above, unless a test has put its own lister in
// (the loopback address, so that announcements never leave the machine). Null restores the
// machine's list. Set before a transport starts; main thread only.
typedef int (*BroadcastAddressLister)(uint32_t* out, int capacity);
void SetBroadcastAddressListerForTesting(BroadcastAddressLister lister);
int ListAnnouncementAddresses(uint32_t* out, int capacity);
// The tests' lister: the loopback address alone.
int ListLoopbackAddressOnly(uint32_t* out, int capacity);
