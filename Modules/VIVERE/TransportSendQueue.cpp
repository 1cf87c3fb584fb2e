// The game's side of sending: the checks of a message, its single copy into pooled buffers (cut
// into fragments on fragmented channels) and its entry into the connection's outgoing queue, from
// which the connection's worker frames it. Nothing here waits for the network: a call queues the
// whole message and answers true, or queues nothing and answers false with the error set.
#include <cstring>
#include "Modules/VIVERE/ChannelWindows.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/WebSocket/WebSocketHost.h"
#include "Modules/VIVERE/TransportPools.h"
#include "Modules/VIVERE/TransportReactor.h"
#include "Modules/VIVERE/TransportWorkers.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// A message needs fragments when it does not fit one packet with its headers, or when its length
// does not fit a 15-bit length field.
bool NeedsFragments(uint32_t length, uint16_t packetSize)
{
    // The subtraction keeps kMinMtu bytes of the packet for headers, so a message exactly that
    // much shorter than the packet still goes out whole. The second test matters for large
    // packets: 32767 is the last value 15 bits can hold, so 32768 has to be cut even where the
    // packet has room.
    return length > uint32_t(packetSize - kMinMtu) || length >= 32768;
}

// A storage buffer holding `length` message bytes behind the header room; null when the pool has
// none and none can be made.
TransportPacket* TakeMessageBuffer(TransportPools& pools, uint16_t packetSize, const uint8_t* bytes, uint32_t length)
{
    // The caller receives the buffer's single reference and must hand it to an event or release
    // it. The message starts 12 bytes in, so 100 bytes occupy offsets 12 to 111 and dataLength
    // becomes 112.
    TransportPacket* buffer = TakePacketBuffer(pools.storage);
    if (buffer == nullptr)
        return nullptr;
    buffer->capacity = packetSize;
    buffer->addressLength = 128;
    // Relaxed order is enough because no other thread can reach the buffer before its event is
    // posted.
    buffer->referenceCount.store(1, std::memory_order_relaxed);
    buffer->origin = 0;
    buffer->dataLength = uint16_t(kMessageHeadroom + length);
    memcpy(buffer->Data() + kMessageHeadroom, bytes, length);
    return buffer;
}

// A null buffer gives an event that carries only its ids, which is how the state-update token is
// made. The message id and the fragment fields are not touched here; the fragment path sets them
// itself.
void FillEvent(TransportEvent& event, TransportPacket* buffer, uint32_t length, int32_t hostId, uint16_t connectionId, uint8_t channelId)
{
    event.storage = buffer;
    event.data = buffer != nullptr ? buffer->Data() + kMessageHeadroom : nullptr;
    event.length = uint16_t(length);
    event.hostId = hostId;
    event.connectionId = connectionId;
    event.channelId = channelId;
}

bool CheckLength(uint32_t length, uint8_t* error)
{
    // Callers cast a signed length to unsigned, so a negative one ends here as well: -1 arrives as
    // 4294967295 and is refused as too long. 65527 itself passes.
    if (length > kMaxMessageLength)
    {
        ErrorStringFormat("Max message size cannot be greater than %d", int(kMaxMessageLength));
        *error = kTooLong;
        return false;
    }
    if (length == 0)
    {
        ErrorString("Cannot send message of 0 bytes length");
        *error = kMalformed;
        return false;
    }
    return true;
}
}

bool TransportHost::QueueMessage(uint16_t connectionId, uint8_t channelId, const uint8_t* data, uint32_t length, uint8_t* error)
{
    *error = kTransportOk;
    if (data == nullptr)
    {
        ErrorString("Data buffer is not initialized");
        *error = kBadRequest;
        return false;
    }
    // Id 0 is refused because a zero in a packet's first two bytes marks a system packet. This
    // range test must come before the channel test, which indexes the slots with the id.
    if (connectionId == 0 || connectionId >= slotCount)
    {
        *error = kBadConnection;
        return false;
    }
    if (channelId >= slots[connectionId].config->ChannelCount)
    {
        ErrorStringFormat("Wrong channelId {%d} for connectionId {%d}", int(channelId), int(connectionId));
        *error = kBadChannel;
        return false;
    }
    return EnqueueMessage(connectionId, channelId, data, length, error);
}

// Expects the ids and the pointer checked by QueueMessage. Each path takes everything it needs
// before it posts, so a refusal can still give all of it back and the worker never sees part of a
// message.
bool TransportHost::EnqueueMessage(uint16_t connectionId, uint8_t channelId, const uint8_t* data, uint32_t length, uint8_t* error)
{
    ConnectionSlot& slot = slots[connectionId];
    if (slot.state.load() != kConnectionConnected)
    {
        WarningStringFormat("Attempt to send to not connected connection {%d}", int(connectionId));
        *error = kBadConnection;
        return false;
    }
    const ConnectionConfigData& config = *slot.config;
    TransportConnection& connection = connections[connectionId];
    TransportChannel& channel = connection.channels[channelId];
    const uint8_t flags = channel.qos.flags;
    const bool fragmented = (flags & kQosFlagFragmented) != 0;
    // Only the refusal depends on the length. A fragmented channel takes the cutting path below
    // even for a short message, which then travels as fragment 0 of 1.
    if (NeedsFragments(length, config.PacketSize) && !fragmented)
    {
        WarningStringFormat("Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message length: {%d}, max length {%d} ",
                            int(channelId), int(connectionId), int(config.PacketSize), int(length), int(config.PacketSize - kMinMtu));
        *error = kTooLong;
        return false;
    }
    PayloadQueue& queue = sendQueues[connectionId].messages;
    // Signed, so that a queue already at or over its configured size gives zero or less instead of
    // wrapping to a huge number of free places.
    const int32_t freePlaces = int32_t(config.MaxSentMessageQueueSize) - queue.count.load(std::memory_order_relaxed);
    if (!fragmented)
    {
        if (freePlaces <= 0)
        {
            LogStringFormat("no free events for message in the queue");
            *error = kOutOfResources;
            return false;
        }
        // A negative limit means the pool is not limited. With a limit of 100 and 100 records in
        // use, 101 exceeds it and the call stops before any buffer is taken. TakeEventRecord may
        // still return null, so its result is tested too.
        if (sentEvents.limit >= 0 && sentEvents.inUse.load(std::memory_order_relaxed) + 1 > sentEvents.limit)
        {
            LogStringFormat("no free events for message in the pool");
            *error = kOutOfResources;
            return false;
        }
        TransportPacket* buffer = TakeMessageBuffer(pools, config.PacketSize, data, length);
        if (buffer == nullptr)
        {
            ErrorStringFormat("No memory to allocate message with len {%d} ", int(length));
            *error = kOutOfResources;
            return false;
        }
        TransportEvent* event = TakeEventRecord(sentEvents);
        if (event == nullptr)
        {
            LogStringFormat("No free outgoing events for connectionId {%d}, channelId {%d}", int(connectionId), int(channelId));
            *error = kOutOfResources;
            // No event holds the buffer yet, so it goes back to its pool directly. Once FillEvent
            // has run, the event and its buffer are released together through ReleaseOutgoing.
            ReleasePacket(pools.storage, buffer);
            return false;
        }
        FillEvent(*event, buffer, length, hostId, connectionId, channelId);
        if ((flags & kQosFlagStateUpdate) != 0)
        {
            // The newest message waits in the channel's slot; one token in the queue stands for
            // whichever message the slot holds when the worker comes to it.
            if (TransportEvent* older = ExchangePointer(channel.pending[1], event))
            {
                // An older message in the slot means its token is still queued, and that token
                // will now stand for the new message. Three quick sends therefore leave one token
                // and the third message, with the first two released.
                ReleaseOutgoing(older);
                return true;
            }
            TransportEvent* token = TakeEventRecord(sentEvents);
            if (token == nullptr)
            {
                // Without a token nothing would send the slot: take the message back out.
                if (TransportEvent* held = ExchangePointer(channel.pending[1], static_cast<TransportEvent*>(nullptr)))
                    ReleaseOutgoing(held);
                LogStringFormat("No free outgoing events for connectionId {%d}, channelId {%d}", int(connectionId), int(channelId));
                *error = kOutOfResources;
                return false;
            }
            // The token has no storage and length 0. Its channel id is what leads the worker to
            // the slot, so it must be filled in before the post.
            FillEvent(*token, nullptr, 0, hostId, connectionId, channelId);
            event = token;
        }
        // The post comes last: from here on the worker may take the event and release it, so
        // nothing after this line may touch it.
        PostPayload(queue, event);
        return true;
    }

    const uint32_t fragmentSize = config.FragmentSize;
    if (fragmentSize == 0)
    {
        // Only a record written around SetFragmentSize holds 0: nothing can be cut with it.
        ErrorString("Fragment size {0} cannot cut a message");
        *error = kTooLong;
        return false;
    }
    // Rounds up so that a remainder gets its own fragment: 1001 bytes at 500 give (1001 + 499) /
    // 500 = 3. The zero test above also keeps this division valid.
    const uint32_t count = (length + fragmentSize - 1) / fragmentSize;
    // The count travels in 8 bits and the receiver joins at most 128 fragments: a longer message
    // is refused whole rather than sent with a count that does not cover it.
    if (count > kMaxFragmentCount)
    {
        // The error depends on how far over the count is. With a queue size of 512, 200 fragments
        // answer kOutOfResources and 300 answer kTooLong; with a queue size of 100 both answer
        // kTooLong.
        if (uint32_t(config.MaxSentMessageQueueSize) < count)
        {
            WarningStringFormat("Number of fragments {%d} is greater than maximum allowed {%d}", int(count), int(config.MaxSentMessageQueueSize));
            *error = kTooLong;
            return false;
        }
        if (count <= 255)
        {
            LogStringFormat("no free events for long message in the event queue");
            *error = kOutOfResources;
            return false;
        }
        WarningStringFormat("Number of fragments {%d} is greater than maximum allowed {%d}", int(count), int(kMaxFragmentCount));
        *error = kTooLong;
        return false;
    }
    // A message with more fragments than the whole queue can hold would not fit even when the
    // queue is empty, hence kTooLong. The two tests that follow depend on the current load and
    // answer kOutOfResources, so a later try may succeed.
    if (uint32_t(config.MaxSentMessageQueueSize) < count)
    {
        WarningStringFormat("Number of fragments {%d} is greater than maximum allowed {%d}", int(count), int(config.MaxSentMessageQueueSize));
        *error = kTooLong;
        return false;
    }
    if (freePlaces < int32_t(count))
    {
        LogStringFormat("no free events for long message in the event queue");
        *error = kOutOfResources;
        return false;
    }
    if (sentEvents.limit >= 0 && sentEvents.inUse.load(std::memory_order_relaxed) + int32_t(count) > sentEvents.limit)
    {
        LogStringFormat("no free events for long message in the pool");
        *error = kOutOfResources;
        return false;
    }
    // The checks above bound count by kMaxFragmentCount, which is what keeps the loops inside
    // these two arrays.
    TransportPacket* buffers[kMaxFragmentCount];
    TransportEvent* events[kMaxFragmentCount];
    uint32_t taken = 0;
    bool failed = false;
    // On a failure the loop breaks before the increment, so taken counts only complete pairs of
    // buffer and event. A buffer left without its event is released on the spot, and the complete
    // pairs are released after the loop.
    for (; taken < count && !failed; ++taken)
    {
        const uint32_t offset = taken * fragmentSize;
        // The last part takes what remains: 1001 bytes at 500 are cut into 500, 500 and 1, at
        // offsets 0, 500 and 1000.
        const uint32_t part = length - offset < fragmentSize ? length - offset : fragmentSize;
        buffers[taken] = TakeMessageBuffer(pools, config.PacketSize, data + offset, part);
        events[taken] = buffers[taken] != nullptr ? TakeEventRecord(sentEvents) : nullptr;
        if (events[taken] == nullptr)
        {
            if (buffers[taken] != nullptr)
                ReleasePacket(pools.storage, buffers[taken]);
            failed = true;
            break;
        }
        FillEvent(*events[taken], buffers[taken], part, hostId, connectionId, channelId);
    }
    if (failed)
    {
        for (uint32_t i = 0; i < taken; ++i)
            ReleaseOutgoing(events[i]);
        WarningString("no free memory for long message");
        *error = kTooLong;
        return false;
    }
    // Ids run from 1 to 255 and skip 0: after 255 the sum wraps to 0 and becomes 1. A refused
    // message uses up no id, since this comes after every check. The separate load and store rely
    // on one sender at a time per channel.
    uint8_t id = uint8_t(channel.queuedMessageId.load(std::memory_order_relaxed) + 1);
    if (id == 0)
        id = 1;
    channel.queuedMessageId.store(id, std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The shared id and the position must be in place before the post, because the worker may
        // take the first fragment while later ones are still being posted.
        events[i]->messageId = id;
        events[i]->fragmentIndex = uint8_t(i);
        events[i]->fragmentCount = uint8_t(count);
        PostPayload(queue, events[i]);
    }
    return true;
}

bool TransportHost::StartMulticast(uint8_t channelId, const uint8_t* data, uint32_t length, uint8_t* error)
{
    // A nonzero multicastLength doubles as the mark of a multicast in progress, which is why the
    // manager refuses empty messages before they get here.
    if (multicastLength != 0)
    {
        ErrorString("Previous multicast sending has not finished yet");
        *error = kBadRequest;
        return false;
    }
    // No connection is known yet, so the default configuration decides. QueueMessage checks the
    // channel again against the configuration of each connection.
    if (channelId >= topology.defaultConfig.ChannelCount)
    {
        ErrorString("Channel not exist");
        *error = kBadChannel;
        return false;
    }
    if (data == nullptr)
    {
        ErrorString("Data buffer is not initialized");
        *error = kBadRequest;
        return false;
    }
    if (length > multicastBufferSize)
    {
        ErrorString("Message too long");
        *error = kTooLong;
        return false;
    }
    multicastLength = length;
    multicastChannel = channelId;
    // The bytes are copied, so the caller may reuse its buffer between this call and the sends.
    memcpy(multicastBuffer, data, length);
    return true;
}

bool TransportHost::SendMulticast(uint16_t connectionId, uint8_t* error)
{
    if (multicastLength == 0)
    {
        ErrorString("No multicast messages were initialized");
        *error = kBadRequest;
        return false;
    }
    // Each connection gets its own pooled copy of the message. A refusal here leaves the multicast
    // open, so the remaining connections can still be served.
    if (!QueueMessage(connectionId, multicastChannel, multicastBuffer, multicastLength, error))
        return false;
    return SendQueuedMessages(connectionId, error);
}

bool TransportHost::FinishMulticast(uint8_t* error)
{
    *error = kTransportOk;
    if (multicastLength == 0)
    {
        ErrorString("No Multicast operation was invoked");
        *error = kBadRequest;
        return false;
    }
    // Clearing the length lets the next StartMulticast pass. Messages already queued are
    // unaffected, as they hold their own copies.
    multicastLength = 0;
    multicastChannel = 0;
    return true;
}

bool TransportManager::QueueMessageForSending(int32_t hostId, uint16_t connectionId, uint8_t channelId, const void* data, int32_t length,
                                              uint8_t* error)
{
    // Web-socket messages have their own, larger limit.
    if (hostId == kWebSocketHostId && m_WebSocketHost.load() != nullptr)
    {
        if (!m_WebSocketHost.load()->WsSend(connectionId, channelId, data, length, error))
            return false;
        // The web-socket path wakes the reactor here, so Send returns straight after queuing and
        // does not call SendQueuedMessages for that host id.
        m_Reactor->WakeForSends();
        return true;
    }
    if (!CheckLength(uint32_t(length), error))
        return false;
    *error = kTransportOk;
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return false;
    }
    return m_Hosts.slots[hostId].host.load()->QueueMessage(connectionId, channelId, static_cast<const uint8_t*>(data), uint32_t(length), error);
}

bool TransportManager::Send(int32_t hostId, uint16_t connectionId, uint8_t channelId, const void* data, int32_t length, uint8_t* error)
{
    if (!QueueMessageForSending(hostId, connectionId, channelId, data, length, error))
        return false;
    if (hostId == kWebSocketHostId)
        return true;
    return m_Hosts.slots[hostId].host.load()->SendQueuedMessages(connectionId, error);
}

bool TransportManager::StartSendMulticast(int32_t hostId, uint8_t channelId, const void* data, int32_t length, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return false;
    }
    // Unlike QueueMessageForSending, this has no web-socket branch, so the general length limit
    // applies to every multicast.
    if (!CheckLength(uint32_t(length), error))
        return false;
    return m_Hosts.slots[hostId].host.load()->StartMulticast(channelId, static_cast<const uint8_t*>(data), uint32_t(length), error);
}

bool TransportManager::SendMulticast(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return false;
    }
    return m_Hosts.slots[hostId].host.load()->SendMulticast(connectionId, error);
}

bool TransportManager::FinishSendMulticast(int32_t hostId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return false;
    }
    return m_Hosts.slots[hostId].host.load()->FinishMulticast(error);
}
