#pragma once
// The worker's side of sending on a connection: the send step packs the messages the game queued
// into the connection's current packet under the current framing (plain messages, combined groups
// of one channel, one reliable block per packet for the reliable kinds), charges the bandwidth
// bucket, keeps reliable blocks in the SentMessageRing until they are acknowledged, and flushes the
// packet with its header and acknowledgement section to the host's send queue. Resends repeat a
// block's bytes unchanged. Everything here runs on the worker that owns the connection.
#include <cstdint>

class TimerWheel;
class TransportHost;
struct ResendEvent;
struct TransportConnection;

void RunSendStep(TransportHost& host, TimerWheel& wheel, TransportConnection& connection);
// The acknowledgement flush the ack list fires: a packet (header and acknowledgements at least)
// goes out while the repeat count lasts.
void FlushAcknowledgements(TransportHost& host, TimerWheel& wheel, TransportConnection& connection);
void ResendMessage(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, ResendEvent& event);
// Milliseconds before an unacknowledged message of a channel kind is sent again.
uint32_t ResendTimeout(const TransportConnection& connection, uint8_t channelFlags, uint32_t minTimerTimeout);
// Frees the ring slots the peer acknowledged; false when the section cannot be from the peer's
// view of this connection (shorter than its size, or acknowledging ids never sent).
bool ProcessCurrentAcknowledgements(TransportHost& host, TransportConnection& connection, const uint8_t* section, uint32_t length);
