#include "Modules/NetworkSockets/BroadcastAddresses.h"
#include <algorithm>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include "Modules/NetworkSockets/SocketErrors.h"
#include "Runtime/Core/Containers/DynamicArray.h"

int CollectBroadcastAddresses(const NetworkInterfaceAddress* entries, size_t count, uint32_t* out, int capacity)
{
    const uint32_t wanted = IFF_UP | IFF_BROADCAST;
    dynamic_array<int32_t> found(kMemNetwork);
    for (size_t i = 0; i < count; ++i)
    {
        if (entries[i].family == AF_INET && (entries[i].flags & wanted) == wanted)
            found.push_back(int32_t(entries[i].broadcast));
    }
    std::sort(found.begin(), found.end());
    int written = 0;
    for (size_t i = 0; i < found.size() && written < capacity; ++i)
    {
        if (i == 0 || found[i] != found[i - 1])
            out[written++] = uint32_t(found[i]);
    }
    return written;
}

int ListBroadcastAddresses(uint32_t* out, int capacity)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        LogSocketError("unable to list network interfaces", GetLastSocketError());
        return -1;
    }
    dynamic_array<NetworkInterfaceAddress> entries(kMemNetwork);
    for (const ifaddrs* entry = list; entry != nullptr && int(entries.size()) < capacity; entry = entry->ifa_next)
    {
        // The interface list of the system's IPv4 requests: one entry per IPv4 address.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        NetworkInterfaceAddress address = {entry->ifa_addr->sa_family, entry->ifa_flags, 0};
        if ((entry->ifa_flags & IFF_BROADCAST) != 0 && entry->ifa_broadaddr != nullptr)
            address.broadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr.s_addr;
        else
            address.flags &= ~uint32_t(IFF_BROADCAST);
        entries.push_back(address);
    }
    freeifaddrs(list);
    return CollectBroadcastAddresses(entries.data(), entries.size(), out, capacity);
}

namespace
{
BroadcastAddressLister g_BroadcastAddressLister = nullptr;
}

void SetBroadcastAddressListerForTesting(BroadcastAddressLister lister)
{
    g_BroadcastAddressLister = lister;
}

int ListAnnouncementAddresses(uint32_t* out, int capacity)
{
    return g_BroadcastAddressLister != nullptr ? g_BroadcastAddressLister(out, capacity) : ListBroadcastAddresses(out, capacity);
}

int ListLoopbackAddressOnly(uint32_t* out, int capacity)
{
    if (capacity < 1)
        return 0;
    out[0] = htonl(INADDR_LOOPBACK);
    return 1;
}
