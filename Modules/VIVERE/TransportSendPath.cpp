/*
 * Packs a connection's queued messages into datagrams, sends them, and keeps reliable ones until
 * the peer acknowledges them. RunSendStep chooses the path by state and protocol; SendStep fills
 * currentPacket within the limits of the rate bucket, the packet size and the ring of sent blocks,
 * and FlushPacket writes the header last and hands the packet over. Kept blocks sit in sentRing,
 * each in the slot its id gives, from where ResendMessage copies them into a later packet until
 * ProcessCurrentAcknowledgements frees the slot. currentPacket and currentMessage outlive a step,
 * so a refused packet or a message that found no room is taken up first by the next one.
 */
#include "Modules/VIVERE/TransportSendPath.h"
#include <cstring>
#include "Modules/VIVERE/ChannelWindows.h"
#include "Modules/VIVERE/TransportHandshake.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportPools.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// What the bucket is charged per message while placing; the difference to the bytes written is
// refunded once the packet is built.
const uint32_t kMessageChargeEstimate = kMinMtu;
// Lead byte, a length field of up to 2 bytes and the 2-byte id of a reliable block.
const uint32_t kBlockHeaderRoom = 5;
// A send step that keeps filling packets stops after this many, so that one connection cannot
// hold its worker for ever; the rest goes out on the next step, scheduled at once.
const int32_t kPacketsPerStep = 64;

// Must agree with what WriteElement produces, as the room in a packet is planned from it: 2 bytes
// for a reliable id, 3 for message id, fragment index and fragment count, 1 for a sequence. The
// order of the tests decides when several flags are set.
uint32_t PrefixBytes(uint8_t flags)
{
    if ((flags & kQosFlagAllCost) != 0)
        return 2;
    if ((flags & kQosFlagFragmented) != 0)
        return 3;
    return (flags & (kQosFlagStateUpdate | kQosFlagSequenced)) != 0 ? 1 : 0;
}

// Channel byte, length field, prefix and payload. A sequenced message of 126 bytes has 127 inside
// and takes 1 + 1 + 127 = 129; one of 127 bytes has 128 inside, needs the longer length field and
// takes 131.
uint32_t ElementSize(uint8_t flags, uint32_t length)
{
    const uint32_t inner = PrefixBytes(flags) + length;
    return 1 + (inner < 128 ? 1 : 2) + inner;
}

}

// Without acknowledgement windows nothing could confirm a message, so the reliable flag then has
// no effect.
bool IsReliable(const TransportConnection& connection, uint8_t flags)
{
    return connection.hasAckWindows && (flags & kQosFlagReliable) != 0;
}

TransportPacket* TakeConnectionPacket(TransportHost& host, TransportConnection& connection)
{
    PacketPool& pool = host.pools.send;
    if (pool.limit != PacketPool::kNoLimit && uint32_t(pool.inUse.load(std::memory_order_relaxed)) > pool.limit)
        return nullptr;
    TransportPacket* packet = host.NewSendPacket();
    if (packet == nullptr)
        return nullptr;
    // Lowered to the connection's packet size, so that every room calculation stops at the
    // datagram limit and not at the end of the buffer.
    packet->capacity = connection.config->PacketSize;
    packet->addressLength = 128;
    // Leaves the front free for FlushPacket to fill in at the end. A packet whose length equals
    // headerSize therefore holds no message yet.
    packet->dataLength = connection.headerSize;
    return packet;
}

namespace
{
// Moves a reliable sequenced channel's oldest unacknowledged sequence past what the peer has
// acknowledged, and answers whether one more message fits the peer's ring behind those already
// placed in the packet being built.
bool SequencedWindowHasRoom(const SentMessageRing& ring, TransportChannel& channel)
{
    const uint8_t nextToSend = uint8_t(channel.sendCounter + 1);
    // Sequences are 8 bits and wrap from 255 to 0, hence the casts and the test for inequality.
    // The walk ends at nextToSend, so it cannot pass what was sent.
    while (channel.oldestUnacknowledged != nextToSend && IsSentIdAcknowledged(ring, channel.sentBlockIds[channel.oldestUnacknowledged]))
        channel.oldestUnacknowledged = uint8_t(channel.oldestUnacknowledged + 1);
    // With last sent sequence 2 and oldest 254, 3 - 254 wraps to 5 outstanding (254, 255, 0, 1,
    // 2). Two more placed but not yet numbered make 7, so a window of 8 takes one more message.
    const uint32_t ahead = uint8_t(nextToSend - channel.oldestUnacknowledged) + uint32_t(channel.placedInPacket);
    return ahead < channel.windowSize;
}

// Writes one message's element (channel, length, kind prefix, payload) at `out`; blockId is the
// reliable block it travels in (0 outside one).
uint32_t WriteElement(TransportConnection& connection, TransportEvent& message, uint8_t* out, uint32_t capacity, uint16_t reliableId,
                      uint16_t blockId = 0)
{
    TransportChannel& channel = connection.channels[message.channelId];
    const uint8_t flags = channel.qos.flags;
    MessagePrefix prefix = {};
    prefix.reliableId = reliableId;
    if ((flags & kQosFlagFragmented) != 0)
    {
        // The first fragment opens a new message id and the others reuse it, so a channel's
        // fragments must be written in order, one message after the other.
        if (message.fragmentIndex == 0)
            ++channel.sendCounter;
        prefix.messageId = channel.sendCounter;
        prefix.fragmentIndex = message.fragmentIndex;
        prefix.fragmentCount = message.fragmentCount;
    }
    else if ((flags & (kQosFlagStateUpdate | kQosFlagSequenced)) != 0)
    {
        // Numbered when written, not when queued, so a message put back for lack of room leaves no
        // gap in the sequence.
        prefix.sequence = ++channel.sendCounter;
        if (channel.sentBlockIds != nullptr && blockId != 0)
        {
            // Remembers which block carried the sequence, so that SequencedWindowHasRoom can tell
            // when it was acknowledged. The message is now counted through sendCounter, so it
            // leaves placedInPacket.
            channel.sentBlockIds[prefix.sequence] = blockId;
            --channel.placedInPacket;
        }
    }
    return uint32_t(WriteCurrentMessage(message.channelId, flags, false, prefix, message.data, message.length, out, capacity));
}

}

void CountMessage(TransportHost& host, TransportConnection& connection, const TransportEvent& message)
{
    const uint8_t flags = connection.channels[message.channelId].qos.flags;
    // A fragmented message counts as one, on its last fragment: of three, the one with index 2.
    const bool whole = (flags & kQosFlagFragmented) == 0 || message.fragmentIndex + 1 == message.fragmentCount;
    host.manager.CountSentMessage(host, connection, message.length, whole);
}

// Replaces the message's payload with the bytes as they went out, ids included, so that a resend
// is a plain copy. The message needs a storage buffer with room for length bytes, and its old
// payload is gone afterwards.
void KeepSentBytes(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, TransportEvent& message, const uint8_t* bytes,
                   uint32_t length, uint32_t slot, uint32_t timeout)
{
    memcpy(message.storage->Data(), bytes, length);
    message.data = message.storage->Data();
    message.length = uint16_t(length);
    // Goes down again when the acknowledgement arrives; DisconnectAfterDelivery waits for it to
    // reach 0.
    connection.ackBufferCount.fetch_add(1, std::memory_order_relaxed);
    if (connection.resendEvents != nullptr)
    {
        ResendEvent& event = connection.resendEvents[slot];
        event.hostId = host.hostId;
        // A slot is used again and again, so its event is taken off the wheel before it is armed
        // for the new message.
        event.node.Unlink();
        wheel.AddResendEvent(event, timeout);
    }
}

namespace
{
// A reliable block or all-cost message enters the ring in the next slot.
void KeepForResend(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, TransportEvent& message, const uint8_t* bytes,
                   uint32_t length, uint32_t timeout)
{
    SentMessageRing& ring = connection.sentRing;
    // The id on the wire is inFlight + 1, so the slot is (id - 1) mod slotCount: with 64 slots and
    // inFlight 64, id 65 goes to slot 0. Callers must work out the id before this call advances
    // the counter.
    const uint16_t slot = uint16_t(ring.inFlight % ring.slotCount);
    ++ring.inFlight;
    ring.slots[slot] = &message;
    KeepSentBytes(host, wheel, connection, message, bytes, length, slot, timeout);
}
}

// Header and acknowledgements are written here, at the last moment, so they report what has been
// received up to now. On false the packet stays in currentPacket for another try.
bool FlushPacket(TransportHost& host, TransportConnection& connection)
{
    TransportPacket& packet = *connection.currentPacket;
    connection.lastSendTime = GetTimeMs();
    connection.bucket.ChargePacketOverhead();
    if (connection.relay.relayState == kConnectionThroughRelay)
        WriteRelayPrefix(packet.Data(), connection.relay.ownRelayId, connection.relay.peerRelayId);
    // headerBase is the room in front of the header, where the relay prefix goes when there is
    // one.
    uint8_t* data = packet.Data() + connection.headerBase;
    UserPacketHeader header = {};
    header.connectionId = connection.peerId;
    // Taken anew on each flush, so a packet that was refused goes out under a later id.
    header.packetId = ++connection.packetIdCounter;
    header.session = connection.slot->session.load(std::memory_order_relaxed);
    WriteUserPacketHeader(header, data, kUserPacketHeaderSize);
    const uint32_t sectionRoom = packet.capacity - connection.headerBase - kUserPacketHeaderSize;
    if (connection.protocolKind == kProtocolLegacy && connection.ackWindow != nullptr)
        WriteLegacyAckSection(connection.lastReliableId, *connection.ackWindow, data + kUserPacketHeaderSize, sectionRoom);
    else if (connection.hasAckWindows)
        WriteCurrentAckSection(connection.receivedRing, data + kUserPacketHeaderSize, sectionRoom);
    // A packet with nothing behind its plain header is not sent and stays current, ready for the
    // next messages.
    if (packet.dataLength > connection.headerBase + kUserPacketHeaderSize)
    {
        if (!host.SendPacket(connection, &packet))
        {
            PrintConsole("Error: sent failed\n");
            return false;
        }
        connection.currentPacket = nullptr;
    }
    // The exchange clears the request, so each one is answered once, and only after a flush that
    // was not refused.
    const int32_t waiting = connection.sendNotify.exchange(0);
    if (waiting != 0)
        host.manager.Config().SendableNotify(host.hostId, connection.id, nullptr, waiting);
    return true;
}

// Flushes a packet with more than its header (or any packet when forced), counting down the
// acknowledgement repeats: a reliable receipt makes further acknowledgements follow.
void FlushIfWorthIt(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, bool force)
{
    if (connection.currentPacket == nullptr || (!force && connection.currentPacket->dataLength <= connection.headerSize))
        return;
    // Repeats run until the count is 0: from 3, this flush leaves 2 and arms the timer, the next
    // leaves 1 and arms it, and the third leaves 0 and stops.
    if (connection.ackRepeatCount > 0)
        --connection.ackRepeatCount;
    if (!FlushPacket(host, connection))
        return;
    if (connection.ackRepeatCount > 0)
        wheel.AddAck(connection.timers, connection.config->AckDelay / 2);
}

// Replaces a pending send time, whether the new one is earlier or later.
void Reschedule(TimerWheel& wheel, TransportConnection& connection, uint32_t timeout)
{
    connection.timers.sendNode.Unlink();
    wheel.AddSend(connection.timers, timeout);
}

// The next message to place, with the state-update slot consulted: a token stands for the newest
// message of its channel, and a message already replaced by a newer one gives way to it.
TransportEvent* NextMessage(TransportHost& host, TransportConnection& connection)
{
    for (;;)
    {
        // A message put back by SendStep comes before the queue, so it keeps its place in the
        // order.
        TransportEvent* message = connection.currentMessage;
        connection.currentMessage = nullptr;
        if (message == nullptr)
            message = static_cast<TransportEvent*>(TakePayload(host.sendQueues[connection.id].messages));
        if (message == nullptr)
            return nullptr;
        TransportChannel& channel = connection.channels[message->channelId];
        if ((channel.qos.flags & kQosFlagStateUpdate) == 0)
            return message;
        // Taken in one atomic step, so a message the game stores at the same moment is either sent
        // now or left in the slot for its own token.
        TransportEvent* newer = ExchangePointer(channel.pending[1], static_cast<TransportEvent*>(nullptr));
        if (newer != nullptr)
        {
            host.ReleaseOutgoing(message);
            return newer;
        }
        // A message with bytes goes out itself. An empty token whose slot is also empty stood for
        // a message that has already been taken, so it is dropped and the search goes on.
        if (message->storage != nullptr)
            return message;
        host.ReleaseOutgoing(message);
    }
}

// All-cost messages use a fixed time. Others wait a little over one round trip plus the peer's
// acknowledgement delay: with an rtt of 100, AckDelay 20 and a timer step of 1, about 114 + 30 + 2
// = 146, but not longer than config.ResendTimeout.
uint32_t ResendTimeout(const TransportConnection& connection, uint8_t channelFlags, uint32_t minTimerTimeout)
{
    const ConnectionConfigData& config = *connection.config;
    if ((channelFlags & kQosFlagAllCost) != 0)
        return config.AllCostTimeout;
    const double estimate = double(connection.rtt.load(std::memory_order_relaxed)) * 1.14 + double(config.AckDelay) * 1.5 +
                            2.0 * double(minTimerTimeout);
    const uint32_t computed = uint32_t(estimate);
    return computed < config.ResendTimeout ? computed : config.ResendTimeout;
}

namespace
{
// One round builds one packet: messages are collected while the bucket is charged, unreliable ones
// are written, the reliable ones follow as a single block, the excess charge is refunded and the
// packet is flushed. Another round follows only when a message was left over because the packet
// was full.
void SendStep(TransportHost& host, TimerWheel& wheel, TransportConnection& connection)
{
    const ConnectionConfigData& config = *connection.config;
    for (int32_t round = 0; round < kPacketsPerStep; ++round)
    {
        if (connection.currentPacket == nullptr)
        {
            connection.currentPacket = TakeConnectionPacket(host, connection);
            if (connection.currentPacket == nullptr)
            {
                PrintConsole("Error: Cannot allocate new packet for sending\n");
                return;
            }
        }
        TransportPacket& packet = *connection.currentPacket;
        const uint32_t now = GetTimeMs();
        // Charges what the packet already holds, its header and any resent blocks; a result other
        // than 0 is the time to wait before sending.
        const uint32_t wait = connection.bucket.Consume(now, packet.dataLength);
        if (wait != 0)
        {
            if (wait > config.DisconnectTimeout)
                QueueDisconnectEvent(host, connection);
            else
                Reschedule(wheel, connection, wait);
            return;
        }
        const uint32_t startLength = packet.dataLength;
        uint32_t freeSpace = packet.capacity - packet.dataLength;
        // Too little room to be worth another message, for example after resends, so the packet
        // goes out as it is.
        if (freeSpace <= 4)
        {
            if (!FlushPacket(host, connection))
            {
                PrintConsole("Error: Socket output queue is full\n");
                Reschedule(wheel, connection, 0);
            }
            return;
        }
        SentMessageRing& ring = connection.sentRing;
        TransportEvent* unreliableHead = nullptr;
        // The tail pointers append at the end, so messages are written in the order they were
        // taken from the queue.
        TransportEvent** unreliableTail = &unreliableHead;
        TransportEvent* reliableHead = nullptr;
        TransportEvent** reliableTail = &reliableHead;
        uint32_t reliableBytes = 0;
        uint32_t charged = 0;
        bool full = false;
        bool stop = false;
        while (!stop)
        {
            TransportEvent* message = NextMessage(host, connection);
            if (message == nullptr)
                break;
            const uint8_t flags = connection.channels[message->channelId].qos.flags;
            const bool reliable = IsReliable(connection, flags);
            const bool allCost = reliable && (flags & kQosFlagAllCost) != 0;
            if (reliable)
            {
                // idOrigin is the highest id allowed out. An all-cost message takes its id at once
                // and must leave one for a block already being collected: with idOrigin 64 and
                // inFlight 62 it may take 63 and the block gets 64, but a second all-cost message
                // has to wait.
                const bool room = allCost ? uint16_t(ring.idOrigin - ring.inFlight) > 1 : IsNewer16(ring.idOrigin, ring.inFlight);
                TransportChannel& channel = connection.channels[message->channelId];
                if (!room || (channel.sentBlockIds != nullptr && !SequencedWindowHasRoom(ring, channel)))
                {
                    // Held until acknowledgements may have made room. What was collected before it
                    // still goes out below.
                    connection.currentMessage = message;
                    Reschedule(wheel, connection, connection.rtt.load(std::memory_order_relaxed) / 2 + config.AckDelay);
                    break;
                }
            }
            const uint32_t waitMessage = connection.bucket.Consume(now, message->length + kMessageChargeEstimate);
            if (waitMessage != 0)
            {
                connection.currentMessage = message;
                if (waitMessage > config.DisconnectTimeout)
                {
                    QueueDisconnectEvent(host, connection);
                    return;
                }
                Reschedule(wheel, connection, waitMessage);
                break;
            }
            const uint32_t element = ElementSize(flags, message->length);
            if (reliable && !allCost)
            {
                // The first reliable message also pays for the header of the block that all
                // reliable ones in this packet share.
                const uint32_t need = element + (reliableHead == nullptr ? kBlockHeaderRoom : 0);
                if (need > freeSpace)
                {
                    // Returned here because charged does not yet include this message.
                    connection.bucket.Refund(uint16_t(message->length + kMessageChargeEstimate));
                    connection.currentMessage = message;
                    full = true;
                    break;
                }
                freeSpace -= need;
                reliableBytes += element;
                // It gets its sequence only when the block is written, so until then the window
                // check needs this separate count.
                if (connection.channels[message->channelId].sentBlockIds != nullptr)
                    ++connection.channels[message->channelId].placedInPacket;
                message->next = nullptr;
                *reliableTail = message;
                reliableTail = &message->next;
            }
            else
            {
                if (element > freeSpace)
                {
                    connection.bucket.Refund(uint16_t(message->length + kMessageChargeEstimate));
                    connection.currentMessage = message;
                    full = true;
                    break;
                }
                freeSpace -= element;
                if (allCost)
                {
                    // Written at once with its own reliable id, so that it never waits for a block.
                    uint8_t* out = packet.Data() + packet.dataLength;
                    const uint16_t id = uint16_t(ring.inFlight + 1);
                    const uint32_t written = WriteElement(connection, *message, out, packet.capacity - packet.dataLength, id);
                    packet.dataLength = uint16_t(packet.dataLength + written);
                    // Counted before it is kept, because KeepForResend overwrites message.length
                    // with the size of the whole element.
                    CountMessage(host, connection, *message);
                    KeepForResend(host, wheel, connection, *message, out, written, config.AllCostTimeout);
                }
                else
                {
                    message->next = nullptr;
                    *unreliableTail = message;
                    unreliableTail = &message->next;
                }
            }
            charged += message->length + kMessageChargeEstimate;
        }
        while (TransportEvent* message = unreliableHead)
        {
            unreliableHead = message->next;
            const uint32_t written = WriteElement(connection, *message, packet.Data() + packet.dataLength, packet.capacity - packet.dataLength, 0);
            packet.dataLength = uint16_t(packet.dataLength + written);
            CountMessage(host, connection, *message);
            // Nothing resends an unreliable message, so its record is free once its bytes are in
            // the packet.
            host.ReleaseOutgoing(message);
        }
        if (reliableHead != nullptr)
        {
            uint8_t* block = packet.Data() + packet.dataLength;
            // Read after the loop, since all-cost messages collected on the way have already taken
            // ids.
            const uint16_t id = uint16_t(ring.inFlight + 1);
            // The header announces reliableBytes before the elements exist, so ElementSize has to
            // match exactly what WriteElement writes.
            uint32_t at = uint32_t(WriteReliableBlockHeader(id, uint16_t(reliableBytes), block, packet.capacity - packet.dataLength));
            TransportEvent* first = reliableHead;
            for (TransportEvent* message = reliableHead; message != nullptr;)
            {
                // Saved first, as the message may be released before the loop moves on.
                TransportEvent* next = message->next;
                at += WriteElement(connection, *message, block + at, packet.capacity - packet.dataLength - at, 0, id);
                CountMessage(host, connection, *message);
                // The first message is kept, as its storage will hold a copy of the whole block;
                // the bytes of the others are already in the block.
                if (message != first)
                    host.ReleaseOutgoing(message);
                message = next;
            }
            packet.dataLength = uint16_t(packet.dataLength + at);
            first->next = nullptr;
            // The ring holds one entry per block, however many messages it carries, and one
            // acknowledgement frees them together.
            KeepForResend(host, wheel, connection, *first, block, at, ResendTimeout(connection, kQosFlagReliable, host.manager.Config().MinTimerTimeout));
        }
        // Charges minus bytes really in the packet: starting at 20 with 700 charged for messages
        // and a final length of 150, 570 go back to the bucket.
        const int32_t refund = int32_t(startLength + charged) - int32_t(packet.dataLength);
        if (refund > 0)
            connection.bucket.Refund(uint16_t(refund > 0xFFFF ? 0xFFFF : refund));
        FlushIfWorthIt(host, wheel, connection, false);
        // Either the queue is empty or a timer was set for the message that has to wait.
        if (!full)
            return;
        // A flush that succeeded leaves currentPacket null, so a packet with content here was
        // refused.
        if (connection.currentPacket != nullptr && connection.currentPacket->dataLength > connection.headerSize)
        {
            // The flush could not hand the packet over: try again at once.
            PrintConsole("Error: Socket output queue is full\n");
            Reschedule(wheel, connection, 0);
            return;
        }
    }
    // The limit of packets per step was reached with messages left over.
    Reschedule(wheel, connection, 0);
}

// A disconnect the game asked for goes out once the messages it queued before are sent and every
// reliable one is acknowledged, or when the disconnect time-out has passed since it asked: what
// is left then is dropped, and said so once.
void DisconnectAfterDelivery(TransportHost& host, TimerWheel& wheel, TransportConnection& connection)
{
    const ConnectionConfigData& config = *connection.config;
    const uint32_t now = GetTimeMs();
    // The first call starts the clock; later calls measure from that moment.
    if (!connection.disconnectWaiting)
    {
        connection.disconnectWaiting = true;
        connection.disconnectAskedAt = now;
    }
    uint32_t left = 0;
    if (connection.protocolKind == kProtocolCurrent)
    {
        // Two unacknowledged blocks, one held message and three queued ones make 6. For a protocol
        // other than the current one left stays 0 and the disconnect follows at once.
        left = connection.ackBufferCount.load(std::memory_order_relaxed) + (connection.currentMessage != nullptr ? 1u : 0u) +
               uint32_t(host.sendQueues[connection.id].messages.count.load(std::memory_order_relaxed));
    }
    if (left != 0 && now - connection.disconnectAskedAt < config.DisconnectTimeout)
    {
        SendStep(host, wheel, connection);
        // With nothing left to send SendStep sets no timer, and without one neither the last
        // acknowledgement nor the time-out would be noticed.
        if (!connection.timers.sendNode.IsLinked())
            wheel.AddSend(connection.timers, config.MinUpdateTimeout);
        return;
    }
    if (left != 0)
        PrintConsole("Log: disconnect of connection {%d} drops {%d} messages not sent or not acknowledged within the disconnect time-out\n",
                     int(connection.id), int(left));
    connection.disconnectWaiting = false;
    DisconnectNow(host, connection);
}
}

// Entry point of a send timer. A connection that is neither connected nor asked to disconnect
// sends nothing and is not scheduled again.
void RunSendStep(TransportHost& host, TimerWheel& wheel, TransportConnection& connection)
{
    const int32_t state = connection.slot->state.load();
    if (state == kConnectionDisconnectRequested)
        return DisconnectAfterDelivery(host, wheel, connection);
    if (state != kConnectionConnected)
        return;
    if (connection.protocolKind == kProtocolLegacy)
        LegacySendStep(host, wheel, connection, false);
    else if (connection.protocolKind == kProtocolCurrent)
        SendStep(host, wheel, connection);
}

// Sends acknowledgements even when there is no message to carry them, by forcing out the current
// packet or a fresh one. It is also allowed in the established and accepted states, where
// RunSendStep sends nothing.
void FlushAcknowledgements(TransportHost& host, TimerWheel& wheel, TransportConnection& connection)
{
    if ((connection.protocolKind != kProtocolCurrent && connection.protocolKind != kProtocolLegacy) || !connection.hasAckWindows)
        return;
    const int32_t state = connection.slot->state.load();
    if (state != kConnectionConnected && state != kConnectionEstablished && state != kConnectionAccepted)
        return;
    if (connection.currentPacket == nullptr)
        connection.currentPacket = TakeConnectionPacket(host, connection);
    if (connection.currentPacket == nullptr)
        return;
    FlushIfWorthIt(host, wheel, connection, true);
}

// Adds the kept bytes to the packet being built, with their old ids, so that an acknowledgement of
// either copy frees the same slot. The packet itself goes out with the next send step.
void ResendMessage(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, ResendEvent& event)
{
    const int32_t state = connection.slot->state.load();
    // Resending goes on while a disconnect waits, as DisconnectAfterDelivery needs these
    // acknowledgements.
    if (state != kConnectionConnected && state != kConnectionEstablished && state != kConnectionDisconnectRequested)
        return;
    const ConnectionConfigData& config = *connection.config;
    // Here channelIndex is used as the slot in the ring, not as a channel.
    TransportEvent* message = connection.protocolKind == kProtocolLegacy ? connection.sentWindow.slots[event.channelIndex]
                                                                          : connection.sentRing.slots[event.channelIndex];
    // Already acknowledged, so the event is not armed again.
    if (message == nullptr)
        return;
    if (connection.currentPacket == nullptr)
        connection.currentPacket = TakeConnectionPacket(host, connection);
    if (connection.currentPacket == nullptr)
    {
        PrintConsole("Error: no free messages for send packet\n");
        wheel.AddResendEvent(event, config.MinUpdateTimeout);
        return;
    }
    TransportPacket& packet = *connection.currentPacket;
    // The block does not fit behind what is already there. It is tried again shortly, and a send
    // step is scheduled to empty the packet.
    if (uint32_t(packet.capacity - packet.dataLength) < message->length)
    {
        wheel.AddResendEvent(event, config.MinUpdateTimeout);
        wheel.AddSend(connection.timers, host.manager.Config().MinTimerTimeout + config.MinUpdateTimeout);
        return;
    }
    memcpy(packet.Data() + packet.dataLength, message->data, message->length);
    packet.dataLength = uint16_t(packet.dataLength + message->length);
    const uint8_t flags = connection.channels[message->channelId].qos.flags;
    wheel.AddResendEvent(event, ResendTimeout(connection, flags, host.manager.Config().MinTimerTimeout));
    if (!connection.timers.sendNode.IsLinked())
        wheel.AddSend(connection.timers, host.manager.Config().MinTimerTimeout);
}

// Returns false for a section that is too short or claims ids that were never allowed out, and
// true for one that was used or is simply too old.
bool ProcessCurrentAcknowledgements(TransportHost& host, TransportConnection& connection, const uint8_t* section, uint32_t length)
{
    SentMessageRing& ring = connection.sentRing;
    const ReceivedIdRing& own = connection.receivedRing;
    if (length < own.sectionLength)
        return false;
    const uint16_t base = uint16_t((section[0] << 8) | section[1]);
    // SendStep lets no id pass idOrigin, so the peer's window cannot end beyond it.
    if (IsNewer16(base, ring.idOrigin))
        return false;
    const uint32_t distance = uint16_t(ring.idOrigin - base);
    const uint32_t slots = ring.slotCount;
    // The peer's window ends before ours begins, so the section has nothing to say about the ids
    // still kept.
    if (distance > slots || slots == 0)
        return true;
    const uint32_t bytes = slots / 8;
    const uint8_t* bits = section + 2;
    // Both windows are taken to move in steps of 8 ids, so they line up by whole bytes: at a
    // distance of 16 our byte 0 matches the peer's byte 2, and our last two bytes learn nothing.
    for (uint32_t k = 0; k + distance / 8 < bytes; ++k)
    {
        const uint32_t index = (ring.headByte + k) % bytes;
        const uint8_t before = ring.flags[index];
        // Bits are only added, so a section that arrives late cannot withdraw an acknowledgement.
        const uint8_t after = uint8_t(before | bits[k + distance / 8]);
        // Only newly set bits are acted on, which keeps a repeated acknowledgement from being
        // counted twice.
        const uint8_t changed = uint8_t(before ^ after);
        ring.flags[index] = after;
        for (uint32_t n = 0; n < 8; ++n)
        {
            if ((changed & (0x80u >> n)) == 0)
                continue;
            // Bit n of byte k stands for id (origin − slots + 8k + n + 1), kept in slot (id − 1) mod slots.
            const uint32_t wrapped = uint16_t(ring.idOrigin - slots + 8 * k + n) % slots;
            // With 64 slots and idOrigin 72, the first bit of byte 0 is id 9, kept in slot 8.
            if (TransportEvent* message = ring.slots[wrapped])
            {
                // The timer goes before the message does, so that no resend fires for a slot that
                // is already free.
                if (connection.resendEvents != nullptr)
                    connection.resendEvents[wrapped].node.Unlink();
                ring.slots[wrapped] = nullptr;
                connection.ackBufferCount.fetch_sub(1, std::memory_order_relaxed);
                host.ReleaseOutgoing(message);
            }
        }
    }
    // When the oldest 8 ids are all acknowledged the window moves on, for example from 64 to 72,
    // which lets ids 65 to 72 out. The cleared byte becomes the newest one, and the first gap
    // stops the walk.
    for (uint32_t i = 0; i < bytes && ring.flags[ring.headByte] == 0xFF; ++i)
    {
        ring.idOrigin = uint16_t(ring.idOrigin + 8);
        ring.flags[ring.headByte] = 0;
        ring.headByte = uint16_t((ring.headByte + 1) % bytes);
    }
    return true;
}
