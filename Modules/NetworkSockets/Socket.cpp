#include "Modules/NetworkSockets/Socket.h"
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>
#include "Modules/NetworkSockets/SocketErrors.h"
#include "Runtime/Core/Logging/LogAssert.h"

Socket::Socket(int family, int type, int protocol)
    : m_Descriptor(socket(family, type, protocol))
    , m_Flags(kSocketDefaultFlags)
{
    if (m_Descriptor == -1)
        LogSocketError("unable to create socket", GetLastSocketError());
}

Socket::Socket(int descriptor)
    : m_Descriptor(descriptor)
    , m_Flags(kSocketDefaultFlags)
{
}

Socket::~Socket()
{
    CloseSocketDescriptor(m_Descriptor);
}

bool SetDescriptorBlocking(int descriptor, bool blocking)
{
    return fcntl(descriptor, F_SETFL, blocking ? 0 : O_NONBLOCK) != -1;
}

bool Socket::SetSocketBlocking(bool blocking)
{
    if (SetDescriptorBlocking(m_Descriptor, blocking))
        return true;
    LogSocketError("failed to set blocking mode", GetLastSocketError());
    return false;
}

bool Socket::SetReuseAddress(bool on)
{
    int value = on ? 1 : 0;
    if (setsockopt(m_Descriptor, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)) == 0)
        return true;
    LogSocketError("set reusable addr failed", GetLastSocketError());
    return false;
}

bool Socket::EnableBroadcast()
{
    int value = 1;
    return setsockopt(m_Descriptor, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)) == 0;
}

bool Socket::SetReceiveBufferSize(int bytes)
{
    return setsockopt(m_Descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0;
}

int Socket::SocketSend(const void* data, int length, const SocketSendRecord* record)
{
    ssize_t result = record == nullptr
        ? send(m_Descriptor, data, size_t(length), m_Flags)
        : sendto(m_Descriptor, data, size_t(length), m_Flags | record->extraFlags, record->address, socklen_t(record->addressLength));
    if (result >= 0)
        SetLastSocketError(0);
    return int(result);
}

int Socket::SocketReceive(void* buffer, int size, SocketReceiveRecord* record)
{
    ssize_t result;
    if (record == nullptr)
        result = recvfrom(m_Descriptor, buffer, size_t(size), m_Flags, nullptr, nullptr);
    else
    {
        socklen_t length = socklen_t(record->addressLength);
        result = recvfrom(m_Descriptor, buffer, size_t(size), m_Flags | record->extraFlags, record->address, &length);
        record->addressLength = int32_t(length);
    }
    if (result >= 0)
        SetLastSocketError(0);
    return int(result);
}

// poll rather than select: select cannot watch a descriptor numbered FD_SETSIZE or above, which a
// process with many open files reaches.
static bool WaitSocket(int descriptor, short events, int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int left = milliseconds < 0 ? 0 : milliseconds;
    for (;;)
    {
        pollfd entry = {descriptor, events, 0};
        int result = poll(&entry, 1, left);
        if (result > 0)
            return (entry.revents & events) != 0;
        if (result == 0 || !SocketWasInterrupted(GetLastSocketError()))
            return false;
        const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        left = elapsed >= milliseconds ? 0 : int(milliseconds - elapsed);
    }
}

bool Socket::WaitSocketReadable(int milliseconds)
{
    return WaitSocket(m_Descriptor, POLLIN, milliseconds);
}

bool Socket::WaitSocketWritable(int milliseconds)
{
    return WaitSocket(m_Descriptor, POLLOUT, milliseconds);
}

DatagramSocket::DatagramSocket(DescriptorOwnership ownership)
    : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)
    , m_OwnsDescriptor(ownership == DescriptorOwnership::kOwned)
    , m_SendRecord{0, nullptr, 0}
    , m_ReceiveRecord{0, nullptr, 0}
    , m_AddressFamily(AF_INET)
{
}

DatagramSocket::DatagramSocket(int descriptor)
    : Socket(descriptor)
    , m_OwnsDescriptor(descriptor != -1)
    , m_SendRecord{0, nullptr, 0}
    , m_ReceiveRecord{0, nullptr, 0}
    , m_AddressFamily(0)
{
    if (descriptor == -1 || SetSocketBlocking(false))
        return;
    CloseDatagramSocket();
    m_Descriptor = -1;
    PrintConsole("Error: cannot set socket in non block mode\n");
}

DatagramSocket::~DatagramSocket()
{
    // The base destructor closes whatever descriptor is left: give it none that is not ours.
    if (!m_OwnsDescriptor)
        m_Descriptor = -1;
}

int DatagramSocket::DatagramSendTo(const void* data, int length, const sockaddr* address, int addressLength)
{
    m_SendRecord.address = address;
    m_SendRecord.addressLength = addressLength;
    return SocketSend(data, length, &m_SendRecord);
}

int DatagramSocket::DatagramReceiveFrom(void* buffer, int size, sockaddr* address, int* addressLength)
{
    m_ReceiveRecord.address = address;
    m_ReceiveRecord.addressLength = *addressLength;
    int result = SocketReceive(buffer, size, &m_ReceiveRecord);
    *addressLength = m_ReceiveRecord.addressLength;
    return result;
}

void DatagramSocket::CloseDatagramSocket()
{
    if (m_OwnsDescriptor)
    {
        CloseSocketDescriptor(m_Descriptor);
        m_Descriptor = -1;
    }
    m_OwnsDescriptor = false;
}

bool BindDatagramSocketIPv4(DatagramSocket& socket, const char* host, uint16_t port)
{
    if (!socket.HasDescriptor())
    {
        ErrorString("Socket doesn't exist");
        return false;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bool ok = true;
    if (host != nullptr)
    {
        // The forms inet_addr takes; unlike inet_addr, inet_aton tells a rejected text apart
        // from the broadcast address, whose value is the same as its failure answer.
        if (inet_aton(host, &address.sin_addr) == 0)
        {
            ErrorStringFormat("Wrong ip address {%s}", host);
            ok = false;
        }
    }
    if (ok && !socket.SetSocketBlocking(false))
    {
        ErrorString("Cannot switch socket to unblock mode");
        ok = false;
    }
    if (ok && bind(socket.GetDescriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        ok = !LogSocketError("bind failed", GetLastSocketError());
    if (!ok)
    {
        socket.CloseDatagramSocket();
        return false;
    }
    socket.SetOwnsDescriptor(true);
    return true;
}
