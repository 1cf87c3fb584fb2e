#include "Modules/NetworkSockets/TcpSockets.h"
#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include "Modules/NetworkSockets/SocketErrors.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogHooks.h"

namespace
{
// The error number is read here, after the call whose result this is has returned (an argument
// list would not order the two).
bool CallFailed(int result, const char* message, int tolerated = 0)
{
    const int error = GetLastSocketError();
    return CheckSocketError(result, error, message, tolerated);
}

void LogUnderIdentifier(const char* message, int32_t identifier)
{
    LogMessage(message, 0, __FILE__, __LINE__, kLogError, 0, identifier);
}

// Waits until the connection is made or has failed; false with errno set to the failure, or to
// EINPROGRESS when the time ran out.
bool WaitConnectComplete(int descriptor, int timeoutMilliseconds)
{
    pollfd entry = {descriptor, POLLOUT, 0};
    timespec wait;
    if (timeoutMilliseconds == 0)
        wait = {0, 10000};
    else
        wait = {timeoutMilliseconds / 1000, long(timeoutMilliseconds % 1000) * 1000000L};
    int ready = 0;
    do
        ready = ppoll(&entry, 1, &wait, nullptr);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
    {
        errno = EINPROGRESS;
        return false;
    }
    if (ready < 0)
        return false;
    int pending = 0;
    socklen_t length = sizeof(pending);
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
        return false;
    errno = pending;
    return pending == 0;
}
} // namespace

int32_t SocketAddressIdentifier(const sockaddr_in* address)
{
    if (address == nullptr)
        return 0;
    uint32_t crc = CRC32Update(CRC32Begin(), &address->sin_addr, 8);
    crc = CRC32Update(crc, &address->sin_port, 2);
    return int32_t(CRC32End(crc));
}

int TcpConnect(const char* ipv4, uint16_t port, int timeoutMilliseconds, bool quiet, bool reportConnectFailures)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (ipv4 == nullptr || inet_pton(AF_INET, ipv4, &address.sin_addr) != 1)
    {
        if (!quiet)
            LogSocketError("invalid address", EINVAL);
        return -1;
    }
    return TcpConnect(reinterpret_cast<const sockaddr*>(&address), sizeof(address), timeoutMilliseconds, quiet, reportConnectFailures);
}

int TcpConnect(const sockaddr* address, socklen_t length, int timeoutMilliseconds, bool quiet, bool reportConnectFailures)
{
    const int32_t identifier =
        address != nullptr && address->sa_family == AF_INET ? SocketAddressIdentifier(reinterpret_cast<const sockaddr_in*>(address)) : 0;
    const bool report = !quiet && reportConnectFailures;
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (descriptor < 0)
    {
        if (!quiet)
            LogSocketError("failed to create socket", GetLastSocketError(), identifier);
        return -1;
    }
    if (!SetDescriptorBlocking(descriptor, false))
    {
        if (!quiet)
            LogUnderIdentifier("unable to set blocking mode", identifier);
        CloseSocketDescriptor(descriptor);
        return -1;
    }
    bool connected = connect(descriptor, address, length) == 0;
    int error = connected ? 0 : GetLastSocketError();
    if (connected || error == EINPROGRESS)
    {
        if (!connected && timeoutMilliseconds != -1)
        {
            connected = WaitConnectComplete(descriptor, timeoutMilliseconds);
            error = connected ? 0 : GetLastSocketError();
        }
        // A descriptor handed out (connected, or still connecting when the caller does not wait)
        // withdraws the errors logged for this target before.
        if (connected || timeoutMilliseconds == -1)
        {
            RemoveLogEntriesWithIdentifier(uint32_t(identifier));
            return descriptor;
        }
    }
    if (report)
    {
        LogSocketError("connect failed", error, identifier);
        LogUnderIdentifier("connect failed", identifier);
    }
    CloseSocketDescriptor(descriptor);
    return -1;
}

ListeningSocket::ListeningSocket(int family, int type, int protocol) : Socket(family, type, protocol)
{
    if (HasDescriptor())
        (void)SetReuseAddress(true);
}

ListeningSocket::~ListeningSocket() = default;

bool ListeningSocket::StartListening(const sockaddr* address, socklen_t length, bool block)
{
    if (m_IsListening)
    {
        ErrorString("already listening");
        return false;
    }
    if (!SetSocketBlocking(block))
        return false;
    if (CallFailed(bind(m_Descriptor, address, length), "bind failed"))
        return false;
    if (CallFailed(listen(m_Descriptor, 5), "listen failed"))
        return false;
    m_IsListening = true;
    return true;
}

bool ListeningSocket::StartListening(uint16_t port, bool block)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return StartListening(reinterpret_cast<const sockaddr*>(&address), sizeof(address), block);
}

bool ListeningSocket::StartListening(const char* ipv4, uint16_t port, bool block)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (ipv4 == nullptr || inet_pton(AF_INET, ipv4, &address.sin_addr) != 1)
    {
        LogSocketError("bind failed", EINVAL);
        return false;
    }
    return StartListening(reinterpret_cast<const sockaddr*>(&address), sizeof(address), block);
}

int ListeningSocket::GetPort() const
{
    sockaddr_in address = {};
    socklen_t length = sizeof(address);
    if (getsockname(m_Descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

int ListeningSocket::Accept()
{
    return Accept(nullptr, nullptr);
}

int ListeningSocket::Accept(sockaddr* address, socklen_t* length)
{
    const int descriptor = accept4(m_Descriptor, address, length, SOCK_CLOEXEC);
    (void)CallFailed(descriptor, "accept failed", EAGAIN);
    return descriptor;
}

MulticastGroupSocket::MulticastGroupSocket() : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)
{
    if (HasDescriptor())
        (void)SetReuseAddress(true);
}

MulticastGroupSocket::~MulticastGroupSocket() = default;

bool MulticastGroupSocket::SetGroup(const char* ipv4, uint16_t port, bool block)
{
    if (!SetSocketBlocking(block))
        return false;
    sockaddr_in group = {};
    group.sin_family = AF_INET;
    group.sin_port = htons(port);
    if (ipv4 == nullptr || inet_pton(AF_INET, ipv4, &group.sin_addr) != 1)
    {
        LogSocketError("invalid multicast group", EINVAL);
        return false;
    }
    m_Group = group;
    return true;
}

bool MulticastGroupSocket::Join()
{
    if (!m_IsBound)
    {
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_port = m_Group.sin_port;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (CallFailed(bind(m_Descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)), "bind failed"))
            return false;
        m_IsBound = true;
    }
    ip_mreq request = {};
    request.imr_multiaddr = m_Group.sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return !CallFailed(setsockopt(m_Descriptor, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)), "unable to join multicast group");
}

bool MulticastGroupSocket::Leave()
{
    ip_mreq request = {};
    request.imr_multiaddr = m_Group.sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return !CallFailed(setsockopt(m_Descriptor, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof(request)), "unable to disband multicast group");
}

bool MulticastGroupSocket::SetTTL(uint8_t ttl)
{
    return !CallFailed(setsockopt(m_Descriptor, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)), "failed to set TTL");
}

bool MulticastGroupSocket::SetIntOption(int level, int option, int value, const char* message)
{
    return !CallFailed(setsockopt(m_Descriptor, level, option, &value, sizeof(value)), message);
}

bool MulticastGroupSocket::SetLoop(bool loop)
{
    return SetIntOption(IPPROTO_IP, IP_MULTICAST_LOOP, loop ? 1 : 0, "failed to set loop mode");
}

bool MulticastGroupSocket::SetBroadcast(bool broadcast)
{
    return SetIntOption(SOL_SOCKET, SO_BROADCAST, broadcast ? 1 : 0, "failed to set broadcast mode");
}

int MulticastGroupSocket::Send(const void* data, int length)
{
    SocketSendRecord record = {0, reinterpret_cast<const sockaddr*>(&m_Group), int32_t(sizeof(m_Group))};
    return SocketSend(data, length, &record);
}

int MulticastGroupSocket::Receive(void* buffer, int size, SocketReceiveRecord* record)
{
    return SocketReceive(buffer, size, record);
}
