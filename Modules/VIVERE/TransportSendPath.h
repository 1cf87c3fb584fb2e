#pragma once
// The worker's side of sending on a connection: the send step packs the messages the game queued
// into the connection's current packet under the connection's framing, charges the bandwidth
// bucket, keeps reliable messages until they are acknowledged, and flushes the packet with its
// header and acknowledgement section to the host's send queue. The current framing packs plain
// messages, combined groups of one channel and one reliable block per packet, kept in the
// SentMessageRing; the legacy framing gives every message its own header (short plain reliable
// messages of one channel share one), kept in the SentMessageWindow. Resends repeat the kept
// bytes unchanged. Everything here runs on the worker that owns the connection.
#include <cstdint>

class TimerWheel;
class TransportHost;
struct ResendEvent;
struct TransportConnection;
struct TransportEvent;
struct TransportPacket;

// Runs the send step of the connection's framing.
void RunSendStep(TransportHost& host, TimerWheel& wheel, TransportConnection& connection);
// The legacy framing's send step; force flushes the packet even when it holds only its header.
void LegacySendStep(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, bool force);
// The acknowledgement flush the ack list fires: a packet (header and acknowledgements at least)
// goes out while the repeat count lasts.
void FlushAcknowledgements(TransportHost& host, TimerWheel& wheel, TransportConnection& connection);
void ResendMessage(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, ResendEvent& event);
// Milliseconds before an unacknowledged message of a channel kind is sent again.
uint32_t ResendTimeout(const TransportConnection& connection, uint8_t channelFlags, uint32_t minTimerTimeout);
// Frees the ring slots the peer acknowledged; false when the section cannot be from the peer's
// view of this connection (shorter than its size, or acknowledging ids never sent).
bool ProcessCurrentAcknowledgements(TransportHost& host, TransportConnection& connection, const uint8_t* section, uint32_t length);

// Shared by the send steps of both framings.
bool IsReliable(const TransportConnection& connection, uint8_t flags);
// A send packet with the header room reserved, or null when the pool is at its limit or empty.
TransportPacket* TakeConnectionPacket(TransportHost& host, TransportConnection& connection);
// Writes the header and acknowledgement section and hands the packet over; false (packet kept)
// when the host's send queue is full.
bool FlushPacket(TransportHost& host, TransportConnection& connection);
void FlushIfWorthIt(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, bool force);
void Reschedule(TimerWheel& wheel, TransportConnection& connection, uint32_t timeout);
// The next message to place, the state-update slot consulted; null when the queue is empty.
TransportEvent* NextMessage(TransportHost& host, TransportConnection& connection);
// A reliable message's bytes as sent, kept in its own storage so that a resend repeats them
// exactly, with the resend timer of its slot started.
void KeepSentBytes(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, TransportEvent& message, const uint8_t* bytes,
                   uint32_t length, uint32_t slot, uint32_t timeout);
void CountMessage(TransportHost& host, TransportConnection& connection, const TransportEvent& message);
