/*
 * Collects hardware addresses by fetching the kernel's interface records over a short-lived
 * datagram socket, then querying each record by name through that same socket. A failure on one
 * interface costs only its entry; failing to open the socket or fetch the list fails the whole
 * call. Results are appended to the caller's array.
 */
#include "Platform/Linux/Internal/NetworkInterfaces.h"
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Room for this many interface records, and at most this many addresses.
const int kMaxInterfaces = 8192;

void AddInterface(int socketFd, const ifreq& record, dynamic_array<HardwareAddress>& out)
{
    // Both queries answer into the same union inside ifreq, so the flags must be tested before the
    // address request overwrites them.
    ifreq request = record;
    if (ioctl(socketFd, SIOCGIFFLAGS, &request) != 0)
    {
        ErrorStringFormat("Error getting flags for interface %s: %s", record.ifr_name, strerror(errno));
        return;
    }
    if ((request.ifr_flags & ~IFF_LOOPBACK) == 0)
        return;
    if (ioctl(socketFd, SIOCGIFHWADDR, &request) != 0)
    {
        ErrorStringFormat("Error getting hwaddr for interface %s: %s", record.ifr_name, strerror(errno));
        return;
    }
    HardwareAddress address;
    static_assert(sizeof(address.bytes) == sizeof(request.ifr_hwaddr), "a hardware address is one socket address");
    memcpy(address.bytes, &request.ifr_hwaddr, sizeof(address.bytes));
    out.push_back(address);
}
} // namespace

InterfaceListStatus ListInterfaceHardwareAddresses(dynamic_array<HardwareAddress>& out)
{
    int socketFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        return kInterfaceListUnavailable;
    dynamic_array<ifreq> records(kMaxInterfaces, kMemTempAlloc);
    ifconf list;
    list.ifc_len = int(records.size() * sizeof(ifreq));
    list.ifc_req = records.data();
    if (ioctl(socketFd, SIOCGIFCONF, &list) != 0)
    {
        // close may change errno, so the ioctl's value is put back for the caller.
        int error = errno;
        close(socketFd);
        errno = error;
        return kInterfaceListUnavailable;
    }
    // The kernel sets ifc_len to the bytes it filled: with 40-byte records, 80 means 2. The loop's
    // cap also counts addresses already in out.
    size_t count = size_t(list.ifc_len) / sizeof(ifreq);
    for (size_t i = 0; i < count && out.size() < size_t(kMaxInterfaces); ++i)
        AddInterface(socketFd, records[i], out);
    close(socketFd);
    return kInterfaceListRead;
}
