#include "Modules/Networking/LocalAddresses.h"
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/NetworkSockets/SocketErrors.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
InterfaceListGetter s_GetInterfaces = &getifaddrs;
InterfaceListReleaser s_FreeInterfaces = &freeifaddrs;
char s_RouteProbeAddress[INET_ADDRSTRLEN] = "192.0.2.1";

core::string FirstInterfaceAddressOr(const char* fallback)
{
    char buffer[kInterfaceAddressSlots * kInterfaceAddressSlotSize];
    // The first address sits at the start of the buffer, and its terminating zero ends the copy,
    // so the later slots are not read.
    if (GetInterfaceAddresses(buffer) > 0)
        return core::string(buffer, kMemString);
    return core::string(fallback, kMemString);
}
} // namespace

// Getter and releaser are swapped as a pair because a list must go back to the releaser that
// matches its getter. Both are called unchecked, so neither may be null.
void SetInterfaceListSource(InterfaceListGetter getter, InterfaceListReleaser releaser)
{
    s_GetInterfaces = getter;
    s_FreeInterfaces = releaser;
}

void ResetInterfaceListSource()
{
    SetInterfaceListSource(&getifaddrs, &freeifaddrs);
}

void SetLocalRouteProbeAddress(const char* dottedAddress)
{
    // Text beyond 15 characters is cut. Null becomes an empty text, which inet_pton rejects, so
    // GetLocalIP then answers from the interface list.
    snprintf(s_RouteProbeAddress, sizeof(s_RouteProbeAddress), "%s", dottedAddress != nullptr ? dottedAddress : "");
}

const char* GetLocalRouteProbeAddress()
{
    return s_RouteProbeAddress;
}

int GetInterfaceAddresses(char (&buffer)[kInterfaceAddressSlots * kInterfaceAddressSlotSize])
{
    // Callers such as RefreshHostInfo send whole 16-byte slots, so the bytes after each text must
    // be zero rather than stack leftovers.
    memset(buffer, 0, sizeof(buffer));
    ifaddrs* list = nullptr;
    if (s_GetInterfaces(&list) != 0)
    {
        perror("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    // The count moves on only for a kept address, so the filled slots stay contiguous from the
    // start whatever is skipped.
    for (ifaddrs* entry = list; entry != nullptr && count < kInterfaceAddressSlots; entry = entry->ifa_next)
    {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char* slot = buffer + count * kInterfaceAddressSlotSize;
        const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (inet_ntop(AF_INET, &address, slot, kInterfaceAddressSlotSize) == nullptr)
        {
            memset(slot, 0, kInterfaceAddressSlotSize);
            PrintConsole("%s: inet_ntop failed!\n", entry->ifa_name != nullptr ? entry->ifa_name : "");
            continue;
        }
        if (strcmp(slot, "127.0.0.1") == 0)
        {
            // The text was already written into the slot. If no later entry reuses it, it would
            // otherwise stay behind the counted ones.
            memset(slot, 0, kInterfaceAddressSlotSize);
            continue;
        }
        ++count;
    }
    if (list != nullptr)
        s_FreeInterfaces(list);
    return count;
}

core::string GetLocalIP()
{
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0)
    {
        perror("GetLocalIP: Error setting socket");
        return core::string("0.0.0.0", kMemString);
    }
    sockaddr_in outside = {};
    outside.sin_family = AF_INET;
    outside.sin_port = htons(80);
    if (inet_pton(AF_INET, s_RouteProbeAddress, &outside.sin_addr) != 1 ||
        connect(descriptor, reinterpret_cast<const sockaddr*>(&outside), sizeof(outside)) != 0)
    {
        // The error is printed before close, which may change errno.
        perror("GetLocalIP: Error during connect");
        close(descriptor);
        return FirstInterfaceAddressOr("0.0.0.0");
    }
    sockaddr_in local = {};
    socklen_t length = sizeof(local);
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    {
        perror("GetLocalIP: Error using getsockname");
        close(descriptor);
        return FirstInterfaceAddressOr("0.0.0.0");
    }
    close(descriptor);
    return IPv4AddressToString(local);
}

bool IsPublicAddress(uint32_t address)
{
    const uint32_t h = ntohl(address);
    const auto within = [h](uint32_t low, uint32_t high) { return h >= low && h <= high; };
    if (within(0xA9FE0001u, 0xA9FEFFFEu) || within(0x0A000001u, 0x0AFFFFFEu) || within(0xAC100001u, 0xAC1FFFFEu) ||
        within(0xC0A80001u, 0xC0A8FFFEu) || h == 0x7F000001u)
        return false;
    return true;
}

bool HavePublicAddress()
{
    char buffer[kInterfaceAddressSlots * kInterfaceAddressSlotSize];
    const int count = GetInterfaceAddresses(buffer);
    bool verdict = false;
    for (int i = 0; i < count; ++i)
        verdict = IsPublicAddress(inet_addr(buffer + i * kInterfaceAddressSlotSize));
    return verdict;
}

core::string ResolveHostName(const char* hostName)
{
    core::string text(kMemString);
    if (hostName == nullptr || hostName[0] == '\0')
        return text;
    addrinfo hints = {};
    // Asking for AF_INET alone is what makes the cast of ai_addr to sockaddr_in valid below.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &found) != 0 || found == nullptr)
        return text;
    text = IPv4AddressToString(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
    freeaddrinfo(found);
    return text;
}

core::string IPv4AddressToString(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return core::string(text, kMemString);
}

uint16_t FindFreeLocalPort()
{
    int family = 0;
    // Port 0 lets the system choose. The socket is closed again before returning, so the port is
    // not reserved for the caller.
    const int descriptor = BindDualStackSocket("127.0.0.1", 0, &family);
    if (descriptor < 0)
        return 0;
    const int port = GetSocketLocalPort(descriptor);
    CloseSocketDescriptor(descriptor);
    return port < 0 ? 0 : uint16_t(port);
}

uint16_t InternetChecksum(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    size_t i = 0;
    // Written as i + 1 < length so that a length of 0 does not wrap around; empty input yields
    // 0xFFFF.
    for (; i + 1 < length; i += 2)
    {
        uint16_t word = 0;
        memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (i < length)
        sum += bytes[i];
    sum = (sum >> 16) + (sum & 0xFFFFu);
    // The first fold can carry again: words 0xFFFF, 0xFFFF and 0x0001 sum to 0x1FFFF, which folds
    // to 0x10000 and only then to 0x0001, giving 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFFu);
    return uint16_t(~sum & 0xFFFFu);
}
