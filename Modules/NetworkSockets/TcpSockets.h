#pragma once
// IPv4 stream and group sockets of the socket layer: an outgoing TCP connection with a time-out,
// a listening socket that accepts connections, and a UDP socket bound to a multicast group.
// Errors go to the log in the layer's "Socket: <message>, error: <text>(<number>)" form, those of
// one connection target under that target's log identifier.
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include "Modules/NetworkSockets/Socket.h"

// The log identifier of a connection target: the CRC-32 of the address field with the first four
// bytes of its padding, continued over the port in network order; 0 for no address.
int32_t SocketAddressIdentifier(const sockaddr_in* address);

// A connected (or, with a time-out of -1, possibly still connecting) non-blocking TCP descriptor,
// or -1. A time-out of 0 waits 10 microseconds. quiet: log nothing; reportConnectFailures: log
// the failures of the connection itself.
int TcpConnect(const char* ipv4, uint16_t port, int timeoutMilliseconds, bool quiet, bool reportConnectFailures);
int TcpConnect(const sockaddr* address, socklen_t length, int timeoutMilliseconds, bool quiet, bool reportConnectFailures);

class ListeningSocket : public Socket
{
public:
    ListeningSocket(int family = AF_INET, int type = SOCK_STREAM, int protocol = IPPROTO_TCP);
    ~ListeningSocket() override;

    // Binds and listens (backlog 5); "already listening" when called twice.
    bool StartListening(const sockaddr* address, socklen_t length, bool block);
    bool StartListening(uint16_t port, bool block);
    bool StartListening(const char* ipv4, uint16_t port, bool block);
    bool IsListening() const { return m_IsListening; }
    // The bound port, or -1.
    int GetPort() const;
    // The new descriptor, or -1; nothing is logged while no connection is pending.
    int Accept();
    int Accept(sockaddr* address, socklen_t* length);

private:
    bool m_IsListening = false;
};

class MulticastGroupSocket : public Socket
{
public:
    MulticastGroupSocket();
    ~MulticastGroupSocket() override;

    bool SetGroup(const char* ipv4, uint16_t port, bool block);
    // Binds to the group's port on the first join only, then joins the group on any interface.
    bool Join();
    bool Leave();
    bool SetTTL(uint8_t ttl);
    bool SetLoop(bool loop);
    bool SetBroadcast(bool broadcast);
    int Send(const void* data, int length);
    int Receive(void* buffer, int size, SocketReceiveRecord* record = nullptr);
    bool IsBound() const { return m_IsBound; }

private:
    bool SetIntOption(int level, int option, int value, const char* message);

    bool m_IsBound = false;
    sockaddr_in m_Group = {};
};
