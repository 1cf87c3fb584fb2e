// The send step of a legacy-framing connection. Every message goes out behind its own header
// (channel, length word, reliable id, fragment header or sequence); short messages of a plain
// reliable channel queued one after another share one header as a combined group of
// length-prefixed payloads. A reliable message keeps its bytes in the SentMessageWindow, so that a
// resend repeats its header and reliable id exactly.
#include <cstring>
#include "Modules/VIVERE/ChannelWindows.h"
#include "Modules/VIVERE/TimerWheel.h"
#include "Modules/VIVERE/TransportHandshake.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportTypes.h"
#include "Modules/VIVERE/TransportSendPath.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
uint32_t HeaderSize(const TransportConnection& connection, const TransportEvent& message)
{
    return uint32_t(LegacyMessageHeaderSize(connection.channels[message.channelId].qos.flags));
}

// The window has room when fewer messages than its size are in flight and the slot after the
// newest is free (an acknowledgement out of order can free others first).
bool SentWindowHasRoom(const SentMessageWindow& window)
{
    if (window.inFlight >= window.size)
        return false;
    const uint32_t slot = (window.newest + 1u) % window.size;
    return (window.freeMask[slot / 32] & (1u << (slot % 32))) != 0;
}

// A reliable message enters the window in the slot after the newest.
void KeepInSentWindow(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, TransportEvent& message, const uint8_t* bytes,
                      uint32_t length, uint8_t flags)
{
    SentMessageWindow& window = connection.sentWindow;
    window.newest = uint8_t((window.newest + 1u) % window.size);
    const uint32_t slot = window.newest;
    window.freeMask[slot / 32] &= ~(1u << (slot % 32));
    ++window.inFlight;
    window.slots[slot] = &message;
    KeepSentBytes(host, wheel, connection, message, bytes, length, slot, ResendTimeout(connection, flags, host.manager.Config().MinTimerTimeout));
}

void WriteSubLength(uint8_t* out, uint32_t width, uint32_t value)
{
    if (width == 2)
        *out++ = uint8_t(value >> 8);
    *out = uint8_t(value);
}

// Writes the message into the connection's packet (which has room for it) and answers the next
// queued message it did not take into a combined group, or null when it took none.
TransportEvent* PlaceMessage(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, TransportEvent& first, uint32_t now)
{
    const ConnectionConfigData& config = *connection.config;
    TransportPacket& packet = *connection.currentPacket;
    TransportChannel& channel = connection.channels[first.channelId];
    const uint8_t flags = channel.qos.flags;
    const uint32_t header = HeaderSize(connection, first);
    const uint32_t room = packet.capacity - packet.dataLength;
    const uint32_t width = config.MaxCombinedReliableMessageSize < 256 ? 1 : 2;

    // Short messages of a plain reliable channel combine with those queued right behind them.
    TransportEvent* next = nullptr;
    bool combined = false;
    if (flags == kQosFlagReliable && header + first.length <= config.MaxCombinedReliableMessageSize)
    {
        next = static_cast<TransportEvent*>(TakePayload(host.sendQueues[connection.id].messages));
        combined = next != nullptr && next->channelId == first.channelId && room >= header + first.length + header + next->length + 2 * width;
    }

    MessagePrefix prefix = {};
    if ((flags & kQosFlagReliable) != 0)
        prefix.reliableId = ++connection.sentReliableId;
    if ((flags & kQosFlagFragmented) != 0)
    {
        prefix.messageId = first.messageId;
        prefix.fragmentIndex = first.fragmentIndex;
        prefix.fragmentCount = first.fragmentCount;
    }
    else if ((flags & (kQosFlagStateUpdate | kQosFlagSequenced)) != 0)
        prefix.sequence = ++channel.sendCounter;
    uint8_t* out = packet.Data() + packet.dataLength;
    uint32_t at = uint32_t(WriteLegacyMessage(first.channelId, flags, combined, prefix, first.data, 0, out, room));
    if (combined)
    {
        WriteSubLength(out + at, width, first.length);
        at += width;
    }
    memcpy(out + at, first.data, first.length);
    at += first.length;
    CountMessage(host, connection, first);

    uint32_t appended = 0;
    while (combined && next != nullptr)
    {
        const uint32_t nextLength = header + next->length;
        if (next->channelId != first.channelId || width + next->length > room - at || nextLength > config.MaxCombinedReliableMessageSize ||
            appended >= config.MaxCombinedReliableMessageCount || connection.bucket.Consume(now, nextLength) != 0)
            break;
        WriteSubLength(out + at, width, next->length);
        at += width;
        memcpy(out + at, next->data, next->length);
        at += next->length;
        CountMessage(host, connection, *next);
        host.ReleaseOutgoing(next);
        ++appended;
        next = static_cast<TransportEvent*>(TakePayload(host.sendQueues[connection.id].messages));
    }
    // The length word counts the whole message, its own header included.
    out[1] = uint8_t((at >> 8) | (combined ? 0x80 : 0));
    out[2] = uint8_t(at);
    packet.dataLength = uint16_t(packet.dataLength + at);
    if (IsReliable(connection, flags))
        KeepInSentWindow(host, wheel, connection, first, out, at, flags);
    else
        host.ReleaseOutgoing(&first);
    return next;
}

bool HasPacket(TransportHost& host, TimerWheel& wheel, TransportConnection& connection)
{
    if (connection.currentPacket == nullptr)
        connection.currentPacket = TakeConnectionPacket(host, connection);
    if (connection.currentPacket != nullptr)
        return true;
    PrintConsole("Error: Cannot allocate new packet for sending\n");
    Reschedule(wheel, connection, 0);
    return false;
}

void WaitForBandwidth(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, uint32_t wait)
{
    if (wait > connection.config->DisconnectTimeout)
        return QueueDisconnectEvent(host, connection);
    FlushIfWorthIt(host, wheel, connection, false);
    Reschedule(wheel, connection, wait);
}
}

void LegacySendStep(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, bool force)
{
    const ConnectionConfigData& config = *connection.config;
    if (!HasPacket(host, wheel, connection))
        return;
    const uint32_t now = GetTimeMs();
    const uint32_t packetWait = connection.bucket.Consume(now, connection.currentPacket->dataLength);
    if (packetWait != 0)
    {
        if (packetWait > config.DisconnectTimeout)
            QueueDisconnectEvent(host, connection);
        else
            Reschedule(wheel, connection, packetWait);
        return;
    }
    for (TransportEvent* message = NextMessage(host, connection); message != nullptr; message = NextMessage(host, connection))
    {
        const uint8_t flags = connection.channels[message->channelId].qos.flags;
        const uint32_t length = HeaderSize(connection, *message) + message->length;
        // A full window is checked before the bucket is charged: the message waits, uncharged.
        if (IsReliable(connection, flags) && !SentWindowHasRoom(connection.sentWindow))
        {
            connection.currentMessage = message;
            FlushIfWorthIt(host, wheel, connection, false);
            Reschedule(wheel, connection, connection.rtt.load(std::memory_order_relaxed) / 2 + config.AckDelay);
            return;
        }
        const uint32_t wait = connection.bucket.Consume(now, length);
        if (wait != 0)
        {
            connection.currentMessage = message;
            return WaitForBandwidth(host, wheel, connection, wait);
        }
        if (connection.currentPacket->capacity - connection.currentPacket->dataLength < length)
        {
            if (connection.currentPacket->dataLength <= connection.headerSize)
            {
                // Not even an empty packet holds it: sending it can never succeed.
                PrintConsole("Error: message of {%d} bytes on channel {%d} does not fit a packet of connection {%d}\n", int(length),
                             int(message->channelId), int(connection.id));
                connection.bucket.Refund(uint16_t(length));
                host.ReleaseOutgoing(message);
                continue;
            }
            if (!FlushPacket(host, connection))
            {
                PrintConsole("Error: Socket output queue is full\n");
                connection.bucket.Refund(uint16_t(length));
                connection.currentMessage = message;
                Reschedule(wheel, connection, 0);
                return;
            }
            if (!HasPacket(host, wheel, connection))
            {
                connection.bucket.Refund(uint16_t(length));
                connection.currentMessage = message;
                return;
            }
        }
        connection.currentMessage = PlaceMessage(host, wheel, connection, *message, now);
    }
    FlushIfWorthIt(host, wheel, connection, force);
}
