#pragma once
// A connection to a peer through a relay server, on the connection's worker: the requests that ask
// the relay server for the connection's pair of relay ids, and the server's answer, after which
// the ordinary handshake runs through the relay with the relay prefix on every packet.
class TimerWheel;
class TransportHost;
struct TransportConnection;
struct TransportPacket;

// One relay connect attempt: the request to the relay server and the retry after the host's
// RelayRetryTimeout; after the last attempt, error 6 and a disconnect event.
void ConnectToRelayServer(TransportHost& host, TimerWheel& wheel, TransportConnection& connection);
// The relay server's answer for the connection the packet names (its connection id field).
void HandleRelayResponseForConnection(TransportHost& host, TimerWheel& wheel, TransportPacket& packet);
