#include "Modules/NetworkSockets/SocketAddress.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Switches an IPv6 socket to take IPv4 traffic too; other families need nothing.
bool PrepareDualStack(int descriptor, int family)
{
    if (family != AF_INET6)
        return true;
    int off = 0;
    if (setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) == 0)
        return true;
    PrintConsole("Cannot switch socket in dual mode");
    return false;
}

// The first result of the list (only IPv6 ones when ipv6Only) that gives a usable socket.
int OpenFirstSocket(const addrinfo* results, bool ipv6Only, const addrinfo** chosen)
{
    for (const addrinfo* entry = results; entry != nullptr; entry = entry->ai_next)
    {
        if (ipv6Only && entry->ai_family != AF_INET6)
            continue;
        int descriptor = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (descriptor == -1)
            continue;
        if (!PrepareDualStack(descriptor, entry->ai_family))
        {
            close(descriptor);
            continue;
        }
        *chosen = entry;
        return descriptor;
    }
    return -1;
}

int Resolve(const char* host, uint16_t port, int flags, int family, addrinfo** results, bool report = true)
{
    char service[8];
    snprintf(service, sizeof(service), "%hu", port);
    addrinfo hints = {};
    hints.ai_flags = flags;
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    int status = getaddrinfo(host, service, &hints, results);
    if (status != 0 && report)
        PrintConsole("getaddrinfo: %s\n", gai_strerror(status));
    return status;
}
}

int BindDualStackSocket(const char* host, uint16_t port, int* family)
{
    addrinfo* results = nullptr;
    if (Resolve(host, port, AI_PASSIVE, AF_UNSPEC, &results) != 0)
        return -1;
    const addrinfo* chosen = nullptr;
    int descriptor = OpenFirstSocket(results, true, &chosen);
    if (descriptor == -1)
        descriptor = OpenFirstSocket(results, false, &chosen);
    if (descriptor == -1)
    {
        PrintConsole("Error: cannot bind socket\n");
        freeaddrinfo(results);
        return -1;
    }
    if (bind(descriptor, chosen->ai_addr, chosen->ai_addrlen) != 0)
    {
        PrintConsole("Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is normally permitted.\n");
        close(descriptor);
        freeaddrinfo(results);
        return -1;
    }
    if (family != nullptr)
        *family = chosen->ai_family;
    freeaddrinfo(results);
    return descriptor;
}

int ParseNumericAddress(const char* host, uint16_t port, sockaddr* address, size_t addressSize, int family)
{
    if (host == nullptr)
        return -1;
    if (family != AF_INET && family != AF_INET6)
    {
        PrintConsole("invalid address {%s} or port {%d}\n", host, int(port));
        return -1;
    }
    addrinfo* results = nullptr;
    int status;
    if (family == AF_INET)
        status = Resolve(host, port, AI_NUMERICHOST, AF_INET, &results);
    else
    {
        status = Resolve(host, port, AI_NUMERICHOST, AF_INET6, &results, false);
        if (status != 0)
        {
            // An IPv4 text reaches an IPv6 socket as its mapped form.
            char mapped[47];
            snprintf(mapped, sizeof(mapped), "::FFFF:%s", host);
            status = Resolve(mapped, port, AI_NUMERICHOST, AF_INET6, &results);
        }
    }
    if (status != 0)
        return -1;
    const int length = int(results->ai_addrlen);
    if (size_t(length) > addressSize)
    {
        freeaddrinfo(results);
        return -1;
    }
    memset(address, 0, addressSize);
    memcpy(address, results->ai_addr, size_t(length));
    freeaddrinfo(results);
    return length;
}

core::string FormatNumericAddress(const sockaddr* address, int length)
{
    char host[1024];
    char service[20];
    int status = getnameinfo(address, socklen_t(length), host, sizeof(host), service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        PrintConsole("getnameinfo: %s\n", gai_strerror(status));
        return core::string("xxxx:xx");
    }
    core::string text(host);
    text.append(":");
    text.append(service);
    return text;
}

void GetNumericHostAndPort(const sockaddr* address, int length, char* host, size_t hostSize, int* port)
{
    char service[20];
    int status = getnameinfo(address, socklen_t(length), host, socklen_t(hostSize), service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        PrintConsole("getnameinfo: %s\n", gai_strerror(status));
        *port = -1;
        return;
    }
    *port = int(strtol(service, nullptr, 10));
}

int GetSocketLocalPort(int descriptor)
{
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return -1;
}
