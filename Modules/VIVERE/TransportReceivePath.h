#pragma once
// The worker's side of a received user packet: its session, duplicate and loss bookkeeping, its
// acknowledgement section, and its messages, parsed by the framing of the connection's protocol
// kind, filtered per channel kind, reassembled when fragmented and posted as data events for the
// receive calls. Every step guards against malformed input: a malformed packet is taken as an
// attack and closes the connection with error 5.
class TimerWheel;
class TransportHost;
struct TransportConnection;
struct TransportPacket;

// The connection is the one the packet names, in a state that takes user packets, and the packet
// came from its peer's address.
void ProcessUserPacket(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, TransportPacket& packet);
