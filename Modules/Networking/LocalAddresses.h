#pragma once
// This machine's IPv4 addresses as legacy networking reports them: the list of up interfaces
// (loopback 127.0.0.1 left out) sent to the master server, the local address of the route to the
// outside, whether an address is public, and small helpers. Main thread; no state beyond the
// settings below.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

struct ifaddrs;
struct sockaddr_in;

// Slots of the interface-address buffer: 10 addresses of 16 bytes, dotted text padded with zeros.
inline constexpr int kInterfaceAddressSlots = 10;
inline constexpr int kInterfaceAddressSlotSize = 16;

// Fills the 160-byte buffer (zeroed first) with the up IPv4 interface addresses in list order,
// at most 10; answers how many were written.
int GetInterfaceAddresses(char (&buffer)[kInterfaceAddressSlots * kInterfaceAddressSlotSize]);
// The local address the system would use towards the route-probe address, "0.0.0.0" when none.
core::string GetLocalIP();
// False inside 169.254/16, 10/8, 172.16/12 and 192.168/16 (their network and broadcast addresses
// excepted) and for 127.0.0.1. The address is in network byte order.
bool IsPublicAddress(uint32_t address);
// The verdict for the last address of the interface list; false for an empty list.
bool HavePublicAddress();
// The dotted IPv4 text of a name, or empty when it cannot be resolved.
core::string ResolveHostName(const char* hostName);
core::string IPv4AddressToString(const sockaddr_in& address);
// A UDP port that the system considers free on 127.0.0.1; 0 when none could be found.
uint16_t FindFreeLocalPort();
// The RFC 1071 checksum, with 16-bit words in the machine's byte order.
uint16_t InternetChecksum(const void* data, size_t length);

// The outside address whose route GetLocalIP asks for. A UDP connect sends nothing, so the
// default is a documentation address (192.0.2.1) that no packet ever reaches.
void SetLocalRouteProbeAddress(const char* dottedAddress);
const char* GetLocalRouteProbeAddress();

// Where the interface list comes from: getifaddrs and freeifaddrs unless a test hands in its own.
typedef int (*InterfaceListGetter)(ifaddrs** list);
typedef void (*InterfaceListReleaser)(ifaddrs* list);
void SetInterfaceListSource(InterfaceListGetter getter, InterfaceListReleaser releaser);
void ResetInterfaceListSource();
