#pragma once
// How a connection comes to life, proves it is alive and ends: connect requests and their
// retries, the acceptance or refusal of an incoming request, pings with their round-trip and
// bandwidth figures, the silence time-out, disconnect packets, and the requests that the game's
// calls post for a connection. Everything here runs on the worker that owns the connection, except
// AcceptIncomingRequest, which the reactor calls to claim a slot for a new peer.
#include <cstdint>

class TimerWheel;
class TransportHost;
struct TransportConnection;
struct TransportEvent;
struct TransportPacket;

// The worker for a connect request that claimed a free slot, or 255 after refusing it for want of
// a slot.
uint8_t AcceptIncomingRequest(TransportHost& host, TransportPacket& packet);

// One received datagram on the worker of its connection.
void DispatchPacket(TransportHost& host, TimerWheel& wheel, TransportPacket& packet);
// A request the game's calls posted (connect, disconnect, the close after a reported disconnect).
void HandleConnectionRequest(TransportHost& host, TimerWheel& wheel, TransportEvent& request);

// The next connect request (through the relay with the prefix and both relay ids), or the failure
// after the last attempt.
void SendConnectRequest(TransportHost& host, TimerWheel& wheel, TransportConnection& connection);
// The connect list's handler and a connection's first attempt: the relay server is asked for the
// relay ids first when the connection goes through a relay, else the next connect request.
void ConnectAttemptDue(TransportHost& host, TimerWheel& wheel, TransportConnection& connection);
// The ping list's handler: the silence time-out, else the next ping.
void PingTick(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, uint32_t now);

// From connecting, accepted or connected to disconnected, with the event for the game; nothing in
// any other state.
void QueueDisconnectEvent(TransportHost& host, TransportConnection& connection);
// The first user packet of an accepted connection: its packet window starts at the packet's id
// and the game is told of the connection.
void EstablishConnection(TransportHost& host, TransportConnection& connection, uint16_t packetId);
// Releases the connection at once (state 3) and queues the event that reports it.
void CloseConnection(TransportHost& host, TransportConnection& connection);
// The disconnect the game asked for: the packet to the peer, then the close.
void DisconnectNow(TransportHost& host, TransportConnection& connection);
