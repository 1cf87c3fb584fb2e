#pragma once
// A thin layer over the system's BSD sockets, shared by the engine's networking code. Every send
// and receive passes MSG_NOSIGNAL, so a broken connection never raises SIGPIPE. The helpers keep
// no shared state: which thread uses a socket is the caller's decision.
#include <cstdint>
#include <sys/socket.h>

const int kSocketDefaultFlags = MSG_NOSIGNAL;

// Where a datagram goes (DatagramSendTo) or where the last one came from (DatagramReceiveFrom).
// The extra flags are OR-ed into the socket's own for that call.
struct SocketSendRecord
{
    int32_t extraFlags;
    const sockaddr* address;
    int32_t addressLength;
};

struct SocketReceiveRecord
{
    int32_t extraFlags;
    sockaddr* address;
    int32_t addressLength;  // in: room of the buffer; out: length of the source address
};

class Socket
{
public:
    // Creates a descriptor; "unable to create socket" is logged when that fails (descriptor -1).
    Socket(int family, int type, int protocol);
    // Takes over an existing descriptor (-1 for none).
    explicit Socket(int descriptor);
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int GetDescriptor() const { return m_Descriptor; }
    bool HasDescriptor() const { return m_Descriptor != -1; }

    // O_NONBLOCK on or off; "failed to set blocking mode" is logged when the switch fails.
    bool SetSocketBlocking(bool blocking);
    // SO_REUSEADDR; "set reusable addr failed" is logged when it fails.
    bool SetReuseAddress(bool on);
    bool EnableBroadcast();
    bool SetReceiveBufferSize(int bytes);
    void ResetSocketFlags() { m_Flags = kSocketDefaultFlags; }

    // send, or sendto the record's address with the record's extra flags; recvfrom likewise,
    // updating the record's address length. The result of the system call; on failure the error
    // is GetLastSocketError() read right after.
    int SocketSend(const void* data, int length, const SocketSendRecord* record = nullptr);
    int SocketReceive(void* buffer, int size, SocketReceiveRecord* record = nullptr);

    // Whether the socket becomes readable (writable) within the time-out. A wait that a signal
    // interrupts goes on for the time that is left.
    bool WaitSocketReadable(int milliseconds);
    bool WaitSocketWritable(int milliseconds);

protected:
    int m_Descriptor;
    int m_Flags;
};

// Whether a bare descriptor is blocking (status flags O_NONBLOCK or 0); nothing is logged.
bool SetDescriptorBlocking(int descriptor, bool blocking);

enum class DescriptorOwnership
{
    kOwned,
    kBorrowed,
};

class DatagramSocket : public Socket
{
public:
    // Creates an IPv4 UDP socket; an owned one is closed by the destructor.
    explicit DatagramSocket(DescriptorOwnership ownership = DescriptorOwnership::kOwned);
    // Takes an existing descriptor (owned unless -1) and switches it to non-blocking; a descriptor
    // that cannot be switched is closed and the socket is left without one.
    explicit DatagramSocket(int descriptor);
    ~DatagramSocket() override;

    int DatagramSendTo(const void* data, int length, const sockaddr* address, int addressLength);
    // addressLength: in, the room of the buffer; out, the length of the source address.
    int DatagramReceiveFrom(void* buffer, int size, sockaddr* address, int* addressLength);
    void CloseDatagramSocket();

    bool OwnsDescriptor() const { return m_OwnsDescriptor; }
    void SetOwnsDescriptor(bool owns) { m_OwnsDescriptor = owns; }
    uint32_t GetAddressFamily() const { return m_AddressFamily; }
    void SetAddressFamily(uint32_t family) { m_AddressFamily = family; }

private:
    bool m_OwnsDescriptor;
    SocketSendRecord m_SendRecord;
    SocketReceiveRecord m_ReceiveRecord;
    uint32_t m_AddressFamily;
};

// Binds the socket to an IPv4 address (any address when host is null) and port, non-blocking.
// On failure the socket closes a descriptor it owns; success makes it the owner.
bool BindDatagramSocketIPv4(DatagramSocket& socket, const char* host, uint16_t port);
