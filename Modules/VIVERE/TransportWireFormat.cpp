#include "Modules/VIVERE/TransportWireFormat.h"
#include <cstring>
#include "Modules/VIVERE/AckWindow.h"
#include "Modules/VIVERE/ReceiveWindows.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Runtime/Core/Utilities/ByteSwap.h"

namespace
{
// Big-endian fields and the byte-copied ones, on a cursor that the caller has checked for room.
struct WireWriter
{
    uint8_t* at;
    void U8(uint8_t v) { *at++ = v; }
    void U16(uint16_t v) { v = ByteSwap16(v); Bytes(&v, 2); }
    void U32(uint32_t v) { v = ByteSwap32(v); Bytes(&v, 4); }
    void Bytes(const void* p, size_t n) { memcpy(at, p, n); at += n; }
};

struct WireReader
{
    const uint8_t* at;
    uint8_t U8() { return *at++; }
    uint16_t U16() { return ByteSwap16(Copy<uint16_t>()); }
    uint32_t U32() { return ByteSwap32(Copy<uint32_t>()); }
    template<class T> T Copy() { T v; memcpy(&v, at, sizeof(T)); at += sizeof(T); return v; }
};

void WriteSystemHeader(WireWriter& w, const SystemPacketHeader& header)
{
    w.U16(0);
    w.U8(header.type);
    w.U16(header.packetId);
    w.Bytes(&header.session, 2);
    w.U16(header.senderConnectionId);
    w.U16(header.receiverConnectionId);
}

SystemPacketHeader ReadSystemHeader(WireReader& r)
{
    SystemPacketHeader header;
    r.U16();
    header.type = r.U8();
    header.packetId = r.U16();
    header.session = r.Copy<uint16_t>();
    header.senderConnectionId = r.U16();
    header.receiverConnectionId = r.U16();
    return header;
}

bool IsSequencedAlone(uint8_t flags)
{
    return (flags & (kQosFlagStateUpdate | kQosFlagSequenced)) != 0 && (flags & kQosFlagFragmented) == 0;
}

// The prefix a channel's messages carry in each framing.
MessagePrefix PrefixShape(uint8_t flags, bool current, bool group)
{
    MessagePrefix shape = {};
    shape.hasReliableId = current ? (flags & kQosFlagAllCost) != 0 : (flags & kQosFlagReliable) != 0;
    shape.hasFragment = (flags & kQosFlagFragmented) != 0;
    shape.groupMessageId = current && group && shape.hasFragment;
    shape.hasSequence = IsSequencedAlone(flags);
    return shape;
}

size_t PrefixSize(const MessagePrefix& shape)
{
    return (shape.hasReliableId ? 2 : 0) + (shape.hasFragment ? (shape.groupMessageId ? 1 : 3) : 0) + (shape.hasSequence ? 1 : 0);
}

void ReadPrefix(WireReader& r, MessagePrefix& prefix)
{
    if (prefix.hasReliableId)
        prefix.reliableId = r.U16();
    if (prefix.groupMessageId)
    {
        prefix.messageId = r.U8();
        prefix.fragmentIndex = 0;
        prefix.fragmentCount = 1;
    }
    else if (prefix.hasFragment)
    {
        prefix.messageId = r.U8();
        prefix.fragmentIndex = r.U8();
        prefix.fragmentCount = r.U8();
    }
    if (prefix.hasSequence)
        prefix.sequence = r.U8();
}

void WritePrefix(WireWriter& w, const MessagePrefix& shape, const MessagePrefix& values)
{
    if (shape.hasReliableId)
        w.U16(values.reliableId);
    if (shape.groupMessageId)
        w.U8(values.messageId);
    else if (shape.hasFragment)
    {
        w.U8(values.messageId);
        w.U8(values.fragmentIndex);
        w.U8(values.fragmentCount);
    }
    if (shape.hasSequence)
        w.U8(values.sequence);
}
}

bool ParsePacketConnectionId(const uint8_t* data, size_t length, uint16_t* connectionId)
{
    if (length < kMinPacketSize)
        return false;
    *connectionId = uint16_t((data[0] << 8) | data[1]);
    return true;
}

void ConnectWordsForSender(uint8_t protocolKind, uint32_t version, uint32_t keptChecksum, uint32_t* versionWord, uint32_t* checksumWord)
{
    const bool legacy = protocolKind == kProtocolLegacy;
    *versionWord = legacy ? ByteSwap32(version) : version;
    *checksumWord = legacy ? ByteSwap32(keptChecksum) : keptChecksum;
}

size_t WriteConnectRequest(const ConnectRequest& request, uint8_t* out, size_t capacity)
{
    const bool viaRelay = request.header.type == kPacketConnectViaRelay;
    const size_t size = viaRelay ? kConnectViaRelayPacketSize : kConnectPacketSize;
    if (capacity < size)
        return 0;
    WireWriter w{out};
    WriteSystemHeader(w, request.header);
    w.Bytes(&request.versionWord, 4);
    w.Bytes(&request.checksumWord, 4);
    if (viaRelay)
    {
        w.U16(request.ownRelayId);
        w.U16(request.peerRelayId);
        w.Bytes(&request.networkId, 8);
    }
    return size;
}

size_t WriteRelayConnectRequest(uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint16_t connectionId, uint8_t* out, size_t capacity)
{
    static const uint8_t kRelayTag[4] = {0x00, 0x01, 0x01, 0x00};
    if (capacity < kRelayConnectRequestSize)
        return 0;
    WireWriter w{out};
    w.U16(0);
    w.U8(kPacketRelayConnect);
    w.Bytes(kRelayTag, sizeof(kRelayTag));
    w.Bytes(&networkId, 8);
    w.Bytes(&sourceId, 8);
    w.U16(nodeId);
    w.U16(connectionId);
    return kRelayConnectRequestSize;
}

size_t WriteDisconnectPacket(const DisconnectPacket& packet, uint8_t* out, size_t capacity)
{
    if (capacity < kDisconnectPacketSize)
        return 0;
    WireWriter w{out};
    WriteSystemHeader(w, packet.header);
    w.U32(packet.version);
    w.U8(packet.reason);
    return kDisconnectPacketSize;
}

size_t WritePingPacket(const PingPacket& packet, uint8_t* out, size_t capacity)
{
    if (capacity < kPingPacketSize)
        return 0;
    WireWriter w{out};
    WriteSystemHeader(w, packet.header);
    w.U32(packet.sentTime);
    w.U32(packet.echoTime);
    w.U32(packet.holdTime);
    w.U8(packet.overflowPercent);
    w.U8(packet.lossPercent);
    w.Bytes(&packet.sessionEcho, 2);
    return kPingPacketSize;
}

bool ParseSystemHeader(const uint8_t* data, size_t length, SystemPacketHeader& header)
{
    if (length < kSystemHeaderSize)
        return false;
    WireReader r{data};
    header = ReadSystemHeader(r);
    return true;
}

bool ParseConnectRequest(const uint8_t* data, size_t length, ConnectRequest& request)
{
    if (length < kSystemHeaderSize)
        return false;
    const uint8_t type = data[2];
    const bool viaRelay = type == kPacketConnectViaRelay;
    if ((type != kPacketConnect && !viaRelay) || length != (viaRelay ? kConnectViaRelayPacketSize : kConnectPacketSize))
        return false;
    WireReader r{data};
    request.header = ReadSystemHeader(r);
    request.versionWord = r.Copy<uint32_t>();
    request.checksumWord = r.Copy<uint32_t>();
    request.ownRelayId = request.peerRelayId = 0;
    request.networkId = 0;
    if (viaRelay)
    {
        request.ownRelayId = r.U16();
        request.peerRelayId = r.U16();
        request.networkId = r.Copy<uint64_t>();
    }
    return true;
}

bool ParseDisconnectPacket(const uint8_t* data, size_t length, DisconnectPacket& packet)
{
    if (length != kDisconnectPacketSize || data[2] != kPacketDisconnect)
        return false;
    WireReader r{data};
    packet.header = ReadSystemHeader(r);
    packet.version = r.U32();
    packet.reason = r.U8();
    return true;
}

bool ParsePingPacket(const uint8_t* data, size_t length, PingPacket& packet)
{
    if (length != kPingPacketSize || data[2] != kPacketPing)
        return false;
    WireReader r{data};
    packet.header = ReadSystemHeader(r);
    packet.sentTime = r.U32();
    packet.echoTime = r.U32();
    packet.holdTime = r.U32();
    packet.overflowPercent = r.U8();
    packet.lossPercent = r.U8();
    packet.sessionEcho = r.Copy<uint16_t>();
    return true;
}

uint8_t AcceptConnectVersion(uint32_t versionWord)
{
    if (versionWord == GetLibraryVersion())
        return kProtocolCurrent;
    ProtocolKind kind = ProtocolKindForVersion(versionWord);
    if (kind == kProtocolNone)
        kind = ProtocolKindForVersion(ByteSwap32(versionWord));
    return kind;
}

bool ConnectChecksumMatches(uint8_t protocolKind, uint32_t checksumWord, uint32_t ownKeptChecksum)
{
    if (protocolKind == kProtocolLegacy)
        return checksumWord == ownKeptChecksum || ByteSwap32(checksumWord) == ownKeptChecksum;
    return checksumWord == ownKeptChecksum;
}

size_t WriteUserPacketHeader(const UserPacketHeader& header, uint8_t* out, size_t capacity)
{
    if (capacity < kUserPacketHeaderSize)
        return 0;
    WireWriter w{out};
    w.U16(header.connectionId);
    w.U16(header.packetId);
    w.Bytes(&header.session, 2);
    return kUserPacketHeaderSize;
}

bool ParseUserPacketHeader(const uint8_t* data, size_t length, UserPacketHeader& header)
{
    if (length < kUserPacketHeaderSize)
        return false;
    WireReader r{data};
    header.connectionId = r.U16();
    header.packetId = r.U16();
    header.session = r.Copy<uint16_t>();
    return header.connectionId != 0;
}

size_t AckSectionSize(uint32_t acksType)
{
    const uint32_t bits = AckBitsForAcksType(acksType);
    return bits == 0 ? 0 : 2 + bits / 8;
}

size_t WriteLegacyAckSection(uint16_t lastReliableId, const AckWindow& window, uint8_t* out, size_t capacity)
{
    const size_t size = 2 + window.BitCount() / 8;
    if (capacity < size)
        return 0;
    WireWriter w{out};
    w.U16(lastReliableId);
    window.Serialize(w.at);
    return size;
}

size_t WriteCurrentAckSection(const ReceivedIdRing& ring, uint8_t* out, size_t capacity)
{
    if (capacity < ring.sectionLength || ring.byteCount == 0)
        return 0;
    WireWriter w{out};
    w.U16(ring.base);
    for (uint32_t i = 0; i < ring.byteCount; ++i)
        w.U8(ring.bytes[(ring.head + i) % ring.byteCount]);
    return ring.sectionLength;
}

bool ParseAckSection(const uint8_t* data, size_t length, uint32_t acksType, AckSectionView& view)
{
    const size_t size = AckSectionSize(acksType);
    if (size == 0 || length < size)
        return false;
    view.id = uint16_t((data[0] << 8) | data[1]);
    view.bits = data + 2;
    view.bitBytes = uint32_t(size - 2);
    return true;
}

size_t WriteLengthField(uint32_t value, uint8_t* out, size_t capacity)
{
    if (value > kMaxLengthField)
        return 0;
    if (value < 128)
    {
        if (capacity < 1)
            return 0;
        out[0] = uint8_t(value);
        return 1;
    }
    if (capacity < 2)
        return 0;
    out[0] = uint8_t(0x80 | (value >> 8));
    out[1] = uint8_t(value);
    return 2;
}

size_t ReadLengthField(const uint8_t* data, size_t length, uint16_t* value)
{
    if (length < 1)
        return 0;
    if ((data[0] & 0x80) == 0)
    {
        *value = data[0];
        return 1;
    }
    if (length < 2)
        return 0;
    *value = uint16_t(((data[0] & 0x7F) << 8) | data[1]);
    return 2;
}

FrameParse ParseLegacyMessage(const uint8_t* data, size_t length, const ChannelFlagsView& channels, LegacyMessageView& view)
{
    if (length < 3)
        return FrameParse::kMalformed;
    WireReader r{data};
    view.channel = r.U8();
    const uint16_t word = r.U16();
    view.combined = (word & 0x8000) != 0;
    view.totalLength = uint16_t(word & 0x7FFF);
    if (view.channel >= channels.count || view.totalLength < 3 || view.totalLength > length)
        return FrameParse::kMalformed;
    view.prefix = PrefixShape(channels.flags[view.channel], false, false);
    const size_t prefixSize = PrefixSize(view.prefix);
    if (prefixSize > size_t(view.totalLength - 3))
        return FrameParse::kMalformed;
    ReadPrefix(r, view.prefix);
    view.payload = r.at;
    view.payloadLength = uint16_t(view.totalLength - 3 - prefixSize);
    return FrameParse::kOk;
}

size_t LegacyMessageHeaderSize(uint8_t flags)
{
    return 3 + PrefixSize(PrefixShape(flags, false, false));
}

size_t WriteLegacyMessage(uint8_t channel, uint8_t flags, bool combined, const MessagePrefix& prefix, const uint8_t* payload,
                          uint16_t payloadLength, uint8_t* out, size_t capacity)
{
    const MessagePrefix shape = PrefixShape(flags, false, false);
    const size_t total = 3 + PrefixSize(shape) + payloadLength;
    if (total > 0x7FFF || total > capacity)
        return 0;
    WireWriter w{out};
    w.U8(channel);
    w.U16(uint16_t(total | (combined ? 0x8000 : 0)));
    WritePrefix(w, shape, prefix);
    w.Bytes(payload, payloadLength);
    return total;
}

FrameParse ParseCurrentElement(const uint8_t* data, size_t length, const ChannelFlagsView& channels, CurrentElementView& view)
{
    if (length < 2)
        return FrameParse::kMalformed;
    size_t at = 0;
    const uint8_t lead = data[at++];
    uint16_t elementLength = 0;
    if (lead == kReliableBlockCode)
    {
        const size_t fieldSize = ReadLengthField(data + at, length - at, &elementLength);
        at += fieldSize;
        if (fieldSize == 0 || elementLength < 2 || elementLength > length - at)
            return FrameParse::kMalformed;
        view.kind = CurrentElementKind::kReliableBlock;
        view.channel = 0;
        view.prefix = MessagePrefix{};
        view.prefix.hasReliableId = true;
        view.prefix.reliableId = uint16_t((data[at] << 8) | data[at + 1]);
        view.payload = data + at + 2;
        view.payloadLength = uint16_t(elementLength - 2);
        view.elementSize = at + elementLength;
        return FrameParse::kOk;
    }
    const bool group = lead == kCombinedGroupCode;
    view.kind = group ? CurrentElementKind::kCombinedGroup : CurrentElementKind::kPlain;
    view.channel = group ? data[at++] : lead;
    if (view.channel >= channels.count)
        return FrameParse::kMalformed;
    const size_t fieldSize = ReadLengthField(data + at, length - at, &elementLength);
    at += fieldSize;
    if (fieldSize == 0 || elementLength > length - at)
        return FrameParse::kMalformed;
    view.prefix = PrefixShape(channels.flags[view.channel], true, group);
    const size_t prefixSize = PrefixSize(view.prefix);
    if (prefixSize > elementLength)
        return FrameParse::kMalformed;
    WireReader r{data + at};
    ReadPrefix(r, view.prefix);
    view.payload = r.at;
    view.payloadLength = uint16_t(elementLength - prefixSize);
    view.elementSize = at + elementLength;
    return FrameParse::kOk;
}

size_t WriteCurrentMessage(uint8_t channel, uint8_t flags, bool group, const MessagePrefix& prefix, const uint8_t* payload,
                           uint16_t payloadLength, uint8_t* out, size_t capacity)
{
    const MessagePrefix shape = PrefixShape(flags, true, group);
    const size_t inner = PrefixSize(shape) + payloadLength;
    size_t at = 0;
    if (group)
    {
        if (capacity < 1)
            return 0;
        out[at++] = kCombinedGroupCode;
    }
    if (capacity - at < 1)
        return 0;
    out[at++] = channel;
    const size_t fieldSize = WriteLengthField(uint32_t(inner), out + at, capacity - at);
    if (fieldSize == 0 || capacity - at - fieldSize < inner)
        return 0;
    at += fieldSize;
    WireWriter w{out + at};
    WritePrefix(w, shape, prefix);
    w.Bytes(payload, payloadLength);
    return at + inner;
}

size_t WriteReliableBlockHeader(uint16_t reliableId, uint16_t innerLength, uint8_t* out, size_t capacity)
{
    if (capacity < 1)
        return 0;
    out[0] = kReliableBlockCode;
    const size_t fieldSize = WriteLengthField(uint32_t(innerLength) + 2, out + 1, capacity - 1);
    if (fieldSize == 0 || capacity - 1 - fieldSize < 2)
        return 0;
    WireWriter w{out + 1 + fieldSize};
    w.U16(reliableId);
    return 1 + fieldSize + 2;
}

bool NextCombinedPart(const uint8_t*& cursor, size_t& left, const uint8_t** part, uint16_t* partLength, bool* malformed)
{
    *malformed = false;
    if (left == 0)
        return false;
    uint16_t length = 0;
    const size_t fieldSize = ReadLengthField(cursor, left, &length);
    if (fieldSize == 0 || length > left - fieldSize)
    {
        *malformed = true;
        return false;
    }
    *part = cursor + fieldSize;
    *partLength = length;
    cursor += fieldSize + length;
    left -= fieldSize + length;
    return true;
}
