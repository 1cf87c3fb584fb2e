/*
 * Turns one received datagram into events for the game. ProcessUserPacket checks the header, the
 * session and the packet id, then updates the loss counters and the acknowledgement state before
 * one of two parsers walks the messages, chosen by the connection's protocol kind. Each message
 * becomes an event record that points into the packet's own bytes and holds a reference on it, and
 * Deliver then posts it, parks it in a channel window or releases it. The parsers and helpers
 * share one PacketContext, whose flags end the nested loops, so the connection is closed for
 * malformed data only after the parse has unwound.
 */
#include "Modules/VIVERE/TransportReceivePath.h"
#include <atomic>
#include <cstring>
#include "Modules/VIVERE/AckWindow.h"
#include "Modules/VIVERE/ChannelWindows.h"
#include "Modules/VIVERE/TransportHandshake.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportPools.h"
#include "Modules/VIVERE/TransportReactor.h"
#include "Modules/VIVERE/TransportSendPath.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

namespace
{
// The two texts differ only in the space before the newline; the second is used for a group code
// followed by a single byte.
const char* const kNotWellFormed = "Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n";
const char* const kGroupNotWellFormed = "Warning: this packet is not well formed. Possible hack attack, connection will be closed.\n";

// Lives on the stack for one packet and is passed by reference, so a flag set inside a reliable
// block also stops the loop over the enclosing packet.
struct PacketContext
{
    TransportHost& host;
    TimerWheel& wheel;
    TransportConnection& connection;
    TransportPacket& packet;
    // Set by MarkMalformed; ProcessUserPacket closes the connection for it once the parser has
    // returned.
    bool malformed;
    bool closed;     // the connection was closed while parsing: nothing more is read
    bool exhausted;  // no message record could be had: the rest of the packet is dropped
};

// Called before the close or the disconnect event is started, so the error is already in the slot
// when those run.
void RecordReceiveError(TransportConnection& connection, uint8_t error)
{
    connection.slot->lastError.store(error);
}

// Only notes the fault and leaves the closing to ProcessUserPacket, so callers can still release
// the record they hold before the connection goes.
void MarkMalformed(PacketContext& context, const char* line)
{
    if (!context.malformed)
        context.connection.warnings.Print("%s", line);
    context.malformed = true;
}

// Adapts ReleaseIncoming to the callback form the channel windows take; user is the host that
// Deliver put into the MessageCallback.
void ReleaseMessage(void* user, TransportEvent* message)
{
    static_cast<TransportHost*>(user)->ReleaseIncoming(message);
}

void PostMessage(void* user, TransportEvent* message)
{
    static_cast<TransportHost*>(user)->PostIncoming(message);
}

// Builds the record for one message without copying its bytes. Returns null when no record is
// left, and the exhausted flag then ends the parse, so callers need only return.
TransportEvent* NewMessageRecord(PacketContext& context, uint8_t* data, uint16_t length, uint8_t channel, bool combined)
{
    TransportEvent* record = TakeEventRecord(context.host.receivedEvents);
    if (record == nullptr)
    {
        context.exhausted = true;
        return nullptr;
    }
    // The record's data points into the packet, so each record takes its own reference; without it
    // the buffer could be reused while a window or the game still holds the message.
    context.packet.referenceCount.fetch_add(1, std::memory_order_relaxed);
    record->storage = &context.packet;
    record->data = data;
    record->length = length;
    record->channelId = channel;
    record->combined = combined ? 1 : 0;
    record->hostId = context.host.hostId;
    // Host generation and connection session are stamped together with the ids, so the event names
    // this particular use of the host and connection rather than just their numbers.
    record->hostGeneration = context.packet.hostGeneration;
    record->connectionId = context.connection.id;
    record->session = context.connection.slot->session.load(std::memory_order_relaxed);
    record->origin = 0;
    return record;
}

// Takes `count` prefix bytes off the front of a message; a message shorter than its kind's prefix
// is malformed.
bool ConsumePrefix(PacketContext& context, TransportEvent& record, uint16_t count)
{
    if (record.length < count)
    {
        MarkMalformed(context, kNotWellFormed);
        return false;
    }
    // The consumed bytes stay in the packet right before data; callers read them back afterwards
    // through negative offsets such as data[-1].
    record.data += count;
    record.length = uint16_t(record.length - count);
    return true;
}

// Joins a completed fragmented message into one buffer of the fragment allocator and posts it.
void JoinFragments(void* user, FragmentAssembly& assembly)
{
    // The record of fragment 0 is reused to carry the joined message, so no new record is needed
    // here and this step cannot fail for lack of one.
    TransportHost& host = *static_cast<TransportHost*>(user);
    TransportEvent* first = assembly.Get(0);
    if (first == nullptr)
        return;
    const uint32_t total = assembly.totalLength;
    // The allocation holds the packet record in front of the joined bytes, so the result can be
    // used as the storage of an event like a received packet.
    TransportPacket* joined = static_cast<TransportPacket*>(host.pools.fragmentedMessages->Allocate(total + kPacketRecordRoom, kFragmentedMessageAlignment));
    if (joined != nullptr)
    {
        memset(static_cast<void*>(joined), 0, sizeof(TransportPacket));
        joined->origin = 1;
        joined->dataLength = uint16_t(total);
        joined->capacity = total;
        // This single reference belongs to the first record, which becomes the buffer's only
        // holder below.
        joined->referenceCount.store(1, std::memory_order_relaxed);
        uint32_t at = 0;
        // Copies in index order, whatever order the fragments arrived in: lengths 1000, 1000 and
        // 200 land at offsets 0, 1000 and 2000.
        for (uint32_t i = 0; i < assembly.expected; ++i)
            if (TransportEvent* fragment = assembly.Get(i))
            {
                memcpy(joined->Data() + at, fragment->data, fragment->length);
                at += fragment->length;
            }
    }
    // Has to follow the copy, because the fragments' bytes live in the packets these records hold.
    // Starts at 1, as record 0 is still needed.
    for (uint32_t i = 1; i < assembly.expected; ++i)
        if (TransportEvent* fragment = assembly.Get(i))
            host.ReleaseIncoming(fragment);
    // With no memory for the joined buffer the whole message is dropped, including fragment 0.
    if (joined == nullptr)
    {
        host.ReleaseIncoming(first);
        return;
    }
    // The first record gives up its reference on its receive packet before its storage is
    // overwritten; otherwise that packet would never return to the pool.
    ReleasePacket(host.pools.receive, first->storage);
    first->storage = joined;
    first->data = joined->Data();
    first->length = uint16_t(total);
    first->combined = 0;
    host.PostIncoming(first);
}

// Posts an event with ids but no message: the state message itself is kept in the channel's
// pending slot, where a newer one can still replace it.
void PostStateToken(PacketContext& context, uint8_t channel)
{
    TransportEvent* token = TakeEventRecord(context.host.receivedEvents);
    if (token == nullptr)
        return;
    token->channelId = channel;
    token->hostId = context.host.hostId;
    token->hostGeneration = context.packet.hostGeneration;
    token->connectionId = context.connection.id;
    token->session = context.connection.slot->session.load(std::memory_order_relaxed);
    context.host.PostIncoming(token);
}

// Hands one parsed message to its channel's delivery: the latest-state slot, the sequenced
// windows, reassembly, or straight to the game.
void Deliver(PacketContext& context, TransportEvent* record, bool legacy)
{
    TransportHost& host = context.host;
    TransportChannel& channel = context.connection.channels[record->channelId];
    const uint8_t flags = channel.qos.flags;
    const MessageCallback release{&ReleaseMessage, &host};
    const MessageCallback post{&PostMessage, &host};
    // Fragmentation takes precedence: a channel with both the state-update and the fragmented flag
    // goes through reassembly below.
    const bool fragmented = (flags & kQosFlagFragmented) != 0;
    if ((flags & kQosFlagStateUpdate) != 0 && !fragmented)
    {
        if (!ConsumePrefix(context, *record, 1))
            return host.ReleaseIncoming(record);
        // Receives the message that the new one pushes out of the slot. That one is released here,
        // and a replacement posts no further token.
        TransportEvent* older = nullptr;
        switch (AcceptStateUpdate(channel.lastSequence, channel.pending[0], record->data[-1], record, &older))
        {
        case StateUpdateOutcome::kDropped: host.ReleaseIncoming(record); break;
        case StateUpdateOutcome::kReplaced: host.ReleaseIncoming(older); break;
        case StateUpdateOutcome::kNeedsEvent: PostStateToken(context, record->channelId); break;
        }
        return;
    }
    if (!fragmented)
    {
        // Neither sequenced nor fragmented: there is no prefix to take off and no order to keep,
        // so the message goes out at once.
        if ((flags & kQosFlagSequenced) == 0)
            return host.PostIncoming(record);
        if (!ConsumePrefix(context, *record, 1))
            return host.ReleaseIncoming(record);
        const uint8_t sequence = record->data[-1];
        if ((flags & kQosFlagReliable) != 0 && channel.sequenced != nullptr)
        {
            // An accepted message now belongs to the ring, which posts through the callback; only
            // a refused one is still ours to release.
            if (!AcceptSequencedMessage(*channel.sequenced, sequence, record, post))
                host.ReleaseIncoming(record);
            return;
        }
        // Unreliable sequenced messages are never held back for a missing one: each is either
        // posted now or dropped, judged by its sequence against lastSequence.
        if (AcceptUnreliableSequence(channel.lastSequence, sequence))
            return host.PostIncoming(record);
        return host.ReleaseIncoming(record);
    }
    // A combined message in the current framing carries only a message id byte. All others carry
    // id, index and count: bytes 7, 2, 5 mean message 7, fragment index 2 of 5, while a short
    // header of 7 means index 0 of 1.
    const bool shortHeader = !legacy && record->combined != 0;
    if (!ConsumePrefix(context, *record, shortHeader ? 1 : 3))
        return host.ReleaseIncoming(record);
    const uint8_t* header = record->data - (shortHeader ? 1 : 3);
    record->messageId = header[0];
    record->fragmentIndex = shortHeader ? 0 : header[1];
    record->fragmentCount = shortHeader ? 1 : header[2];
    record->combined = 0;
    if (channel.fragments == nullptr)
        return host.ReleaseIncoming(record);
    FragmentWindow& window = *channel.fragments;
    // Only unreliable channels run this check first; it gets the release callback so that the
    // window can let go of fragments it gives up. It must pass before the fragment is added.
    if ((flags & kQosFlagReliable) == 0 && !CheckFragmentWindow(window, record->messageId, legacy ? kProtocolLegacy : kProtocolCurrent, release))
        return host.ReleaseIncoming(record);
    // One assembly per thread, reused between messages, so threads need no lock for it. It is
    // cleared each time so that no record pointer from an earlier message is joined into this one.
    static thread_local FragmentAssembly assembly;
    assembly.Clear();
    const AssemblyCallback complete{&JoinFragments, &host};
    const FragmentOutcome outcome = (flags & kQosFlagSequenced) != 0 ? AddSequencedFragment(window, record, assembly, complete)
                                                                       : AddUnorderedFragment(window, record, assembly, complete);
    // For outcomes other than refused and malformed the record is no longer ours: the window or
    // JoinFragments has taken it, and releasing it here would free it twice.
    if (outcome == FragmentOutcome::kRefused)
        host.ReleaseIncoming(record);
    else if (outcome == FragmentOutcome::kMalformed)
    {
        host.ReleaseIncoming(record);
        MarkMalformed(context, kNotWellFormed);
    }
}

// Closes at once instead of going through MarkMalformed. The closed flag then stops the enclosing
// loops and keeps ProcessUserPacket from closing the connection again.
void CloseForMissingChannel(PacketContext& context, uint8_t channel)
{
    context.connection.warnings.Print(
        "Warning: Received packet contains message for non-existing channel {%d}. Possible hack attack, connection will be closed.\n", int(channel));
    RecordReceiveError(context.connection, kMalformed);
    CloseConnection(context.host, context.connection);
    context.closed = true;
}

// Whether every message of a reliable block's elements in [at, end) that goes to a reliable
// sequenced ring finds room there. A block with one that does not is not counted as received:
// its id stays unrecorded and unacknowledged, so the peer sends it again once the ring has moved,
// rather than the message being dropped after its block was acknowledged. Elements that do not
// parse are left to the parse proper, which reports them.
bool SequencedRingsTakeBlock(const TransportConnection& connection, const uint8_t* at, const uint8_t* end)
{
    while (end - at >= 2)
    {
        if (at[0] == kCombinedGroupCode)
            ++at;
        // The channel number is checked before it indexes the channel array below; an unknown
        // channel counts as an element that does not parse.
        if (end - at < 2 || at[0] > connection.lastChannel)
            return true;
        uint16_t length = 0;
        const size_t field = ReadLengthField(at + 1, size_t(end - at) - 1, &length);
        if (field == 0 || length > size_t(end - at) - 1 - field)
            return true;
        const uint8_t* payload = at + 1 + field;
        const TransportChannel& channel = connection.channels[at[0]];
        // The first payload byte is the sequence number that Deliver will later take off as the
        // prefix, so an empty message has none to test and is passed over.
        if (channel.sequenced != nullptr && length >= 1 && (channel.qos.flags & kQosFlagReliable) != 0 &&
            (channel.qos.flags & kQosFlagStateUpdate) == 0 && !SequencedRingHasRoom(*channel.sequenced, payload[0]))
            return false;
        at = payload + length;
    }
    return true;
}

// The elements of the current framing in [at, end): plain messages, combined groups and, at the
// packet's own level, reliable blocks.
void ParseCurrentMessages(PacketContext& context, uint8_t* at, uint8_t* end, bool insideBlock)
{
    TransportConnection& connection = context.connection;
    while (at < end && !context.malformed && !context.closed && !context.exhausted)
    {
        const size_t remaining = size_t(end - at);
        // Even the smallest element needs a channel byte and a length byte.
        if (remaining == 1)
            return MarkMalformed(context, kNotWellFormed);
        if (at[0] == kReliableBlockCode)
        {
            uint16_t blockLength = 0;
            // Inside a block the field size is forced to 0, which the next test treats as
            // malformed. Blocks therefore cannot nest, and the recursion below goes one level deep
            // at most.
            const size_t field = insideBlock ? 0 : ReadLengthField(at + 1, remaining - 1, &blockLength);
            // The block length counts the two id bytes, so anything under 2 cannot hold an id.
            if (field == 0 || blockLength > remaining - 1 - field || blockLength < 2)
                return MarkMalformed(context, kNotWellFormed);
            uint8_t* block = at + 1 + field;
            // High byte first: 0x01 0x2C gives id 300.
            const uint16_t id = uint16_t((block[0] << 8) | block[1]);
            // Raised before the duplicate test, so a block that arrives again is also acknowledged
            // again, in case the earlier acknowledgement was lost.
            connection.ackRepeatCount = 3;
            // The order matters: AcceptReceivedId records the id, so it may run only after the
            // rings have been found to have room.
            if (connection.hasAckWindows && SequencedRingsTakeBlock(connection, block + 2, block + blockLength) &&
                AcceptReceivedId(connection.receivedRing, id))
                ParseCurrentMessages(context, block + 2, block + blockLength, true);
            // The block is stepped over whether or not it was accepted, and the messages behind it
            // are still read.
            at = block + blockLength;
            continue;
        }
        bool combined = false;
        if (at[0] == kCombinedGroupCode)
        {
            if (remaining == 2)
                return MarkMalformed(context, kGroupNotWellFormed);
            combined = true;
            // From here on remaining is one too large, which is why the bounds tests below work
            // from end - at again.
            ++at;
        }
        const uint8_t channel = at[0];
        if (channel > connection.lastChannel)
            return CloseForMissingChannel(context, channel);
        uint16_t length = 0;
        const size_t field = ReadLengthField(at + 1, size_t(end - at) - 1, &length);
        // A field size of 0 means the length could not be read. With 10 bytes left and a one-byte
        // field, the payload may be at most 8 bytes.
        if (field == 0 || length > size_t(end - at) - 1 - field)
            return MarkMalformed(context, kNotWellFormed);
        uint8_t* payload = at + 1 + field;
        // Moved on before the message is filtered or delivered, so the continue below cannot read
        // the same element twice.
        at = payload + length;
        TransportEvent* record = NewMessageRecord(context, payload, length, channel, combined);
        if (record == nullptr)
            return;
        // Messages on these channels carry their own two-byte id in front of the payload, which
        // goes through the same received-id ring as the block ids.
        if ((connection.channels[channel].qos.flags & kQosFlagAllCost) != 0)
        {
            if (!ConsumePrefix(context, *record, 2))
                return context.host.ReleaseIncoming(record);
            const uint16_t id = uint16_t((payload[0] << 8) | payload[1]);
            connection.ackRepeatCount = 3;
            // A message seen before is released without being delivered, but the repeat count
            // above is already raised for its acknowledgement.
            if (!connection.hasAckWindows || !AcceptReceivedId(connection.receivedRing, id))
            {
                context.host.ReleaseIncoming(record);
                continue;
            }
        }
        Deliver(context, record, false);
    }
}

// Walks the legacy framing: a channel byte, then a big-endian word whose top bit marks a combined
// message and whose low 15 bits give the size including this 3-byte header. Bytes 02 80 0A mean
// channel 2, combined, 10 bytes in all, 7 of them payload.
void ParseLegacyMessages(PacketContext& context, uint8_t* at, uint8_t* end)
{
    TransportConnection& connection = context.connection;
    while (at < end && !context.malformed && !context.closed && !context.exhausted)
    {
        const size_t remaining = size_t(end - at);
        if (remaining < 3)
            return MarkMalformed(context, kNotWellFormed);
        const uint8_t channel = at[0];
        const uint16_t word = uint16_t((at[1] << 8) | at[2]);
        const uint16_t total = word & 0x7FFF;
        // A total below its own 3 header bytes would wrap the message length.
        if (total < 3 || total > remaining || channel > connection.lastChannel)
            return MarkMalformed(context, kNotWellFormed);
        TransportEvent* record = NewMessageRecord(context, at + 3, uint16_t(total - 3), channel, (word & 0x8000) != 0);
        at += total;
        if (record == nullptr)
            return;
        if ((connection.channels[channel].qos.flags & kQosFlagReliable) != 0)
        {
            if (!ConsumePrefix(context, *record, 2))
                return context.host.ReleaseIncoming(record);
            // The filter works on a copy of the connection's acknowledgement fields. Both values
            // are written back even when it refuses the message, so what it changed for a repeated
            // message is kept.
            ReliableReceiveState state = {};
            state.protocolKind = kProtocolLegacy;
            state.ackWindow = connection.ackWindow;
            state.lastReliableId = connection.lastReliableId;
            state.ackRepeatCount = connection.ackRepeatCount;
            // Points back at the two id bytes just taken off, which the filter reads itself.
            uint8_t* cursor = record->data - 2;
            const bool accepted = connection.ackWindow != nullptr && ReliableReceiveFilter(state, cursor);
            connection.lastReliableId = state.lastReliableId;
            connection.ackRepeatCount = state.ackRepeatCount;
            if (!accepted)
            {
                context.host.ReleaseIncoming(record);
                continue;
            }
        }
        Deliver(context, record, true);
    }
}
}

// The order of the steps is deliberate: nothing is counted before session and duplicate checks
// pass, and no message is read before the acknowledgement section has been checked. Several early
// exits leave the connection open, while others queue a disconnect or close it.
void ProcessUserPacket(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, TransportPacket& packet)
{
    uint8_t* data = packet.Data();
    const uint32_t length = packet.dataLength;
    // Too short for the header fields read below; ignored without a warning. Later subtractions of
    // the header size from length rely on this test, as they are unsigned.
    if (length < kUserPacketHeaderSize)
        return;
    const uint16_t packetId = uint16_t((data[2] << 8) | data[3]);
    // Compares the two raw bytes with the stored session, so peerSession has to be kept in the
    // byte order of the wire.
    if (memcmp(data + 4, &connection.peerSession, 2) != 0)
    {
        connection.warnings.Print("Warning: received user packet belongs to wrong session\n");
        return;
    }
    const ConnectionConfigData& config = *connection.config;
    uint32_t lost = 0;
    // The peer's first user packet completes the connection. The ping node is taken out of the
    // wheel before it is added again with the reduced timeout, since it can be linked only once.
    if (connection.slot->state.load() == kConnectionAccepted)
    {
        connection.timers.pingConnectNode.Unlink();
        wheel.AddPing(connection.timers, config.ReducedPingTimeout);
        // The window starts at this packet, which is thereby counted as received: its messages
        // are read below rather than dropped as a duplicate of itself.
        EstablishConnection(host, connection, packetId);
    }
    else
    {
        const PacketIdRecord record = RecordPacketId(connection.receiveWindow, packetId);
        if (record.duplicate)
        {
            connection.warnings.Print("Log: Packet has been already received, connection {%d}\n", int(connection.id));
            return;
        }
        if (record.lost == kPacketIdFarAhead)
        {
            connection.warnings.Print("Warning: lost enormous amount of packet, connection {%d} will be closed\n", int(connection.id));
            RecordReceiveError(connection, kMalformed);
            QueueDisconnectEvent(host, connection);
            return;
        }
        lost = record.lost;
    }
    // The gap counts as expected too: with lost = 2, expected grows by 3 and lost by 2, which
    // keeps the ratio of the two meaningful.
    connection.expected.fetch_add(lost + 1, std::memory_order_relaxed);
    connection.lost.fetch_add(lost, std::memory_order_relaxed);
    // Reached only by packets with the right session and a new id, so a repeated or foreign packet
    // does not make the peer look alive.
    connection.lastReceiveTime = GetTimeMs();
    const PacketPool& receivePool = host.pools.receive;
    // Over the pool limit the packet is dropped before its messages are parsed. No reliable id is
    // recorded for it, so the peer still sees those messages as unacknowledged.
    if (receivePool.limit != PacketPool::kNoLimit && uint32_t(receivePool.inUse.load(std::memory_order_relaxed)) + 1 > receivePool.limit)
    {
        host.manager.Reactor().CountReceiveDrop();
        return;
    }
    if (length - kUserPacketHeaderSize > host.topology.LargestPacketSize)
    {
        connection.warnings.Print("Warning: received not well-formed packet, connection {%d} will be closed\n", int(connection.id));
        RecordReceiveError(connection, kMalformed);
        QueueDisconnectEvent(host, connection);
        return;
    }
    // Remembered before parsing, so that the end of the function can tell whether this packet
    // brought reliable data to acknowledge.
    const uint8_t repeatsBefore = connection.ackRepeatCount;
    const uint32_t acksType = config.AcksType;
    // Size in bytes of the acknowledgement section: types 1 to 4 give 6, 10, 14 and 18; any other
    // type means there is no section.
    const uint32_t section = acksType >= 1 && acksType <= 4 ? 2 + 4 * acksType : 0;
    PacketContext context{host, wheel, connection, packet, false, false, false};
    const bool waitingToDisconnect = connection.slot->state.load() == kConnectionDisconnectRequested;
    uint8_t* end = data + length;
    if (connection.protocolKind == kProtocolCurrent)
    {
        // The size is tested first, so the acknowledgements are processed only when the whole
        // section is present.
        if (section != 0 && (length - kUserPacketHeaderSize < section ||
                             !ProcessCurrentAcknowledgements(host, connection, data + kUserPacketHeaderSize, length - kUserPacketHeaderSize)))
        {
            QueueDisconnectEvent(host, connection);
            return;
        }
        // A connection waiting to disconnect reads only the acknowledgements: the game is done with it.
        if (!waitingToDisconnect)
            ParseCurrentMessages(context, data + kUserPacketHeaderSize + section, end, false);
    }
    else if (connection.protocolKind == kProtocolLegacy)
    {
        if (section != 0 && length - kUserPacketHeaderSize <= section - 1)
        {
            connection.warnings.Print("Warning: received packet too short to hold regular acks, connection {%d} will be closed\n", int(connection.id));
            RecordReceiveError(connection, kMalformed);
            QueueDisconnectEvent(host, connection);
            return;
        }
        if (!waitingToDisconnect)
            ParseLegacyMessages(context, data + kUserPacketHeaderSize + section, end);
    }
    // A connection already closed for a missing channel is left out here, so it is not closed
    // twice.
    if (context.malformed && !context.closed)
    {
        RecordReceiveError(connection, kMalformed);
        CloseConnection(host, connection);
        return;
    }
    // An acknowledgement is scheduled only if the repeat count rose, and an already linked node
    // keeps its earlier, sooner deadline. A closed connection gets no new timer.
    if (!context.closed && connection.ackRepeatCount > repeatsBefore && !connection.timers.ackNode.IsLinked())
        wheel.AddAck(connection.timers, config.AckDelay / 2);
}
