/*
 * Converts the transport's packets, acknowledgement sections and messages to and from their bytes
 * on the wire. It keeps no state: writers fill the caller's buffer and return the bytes used, or 0
 * when they do not fit, while parsers check lengths before they read and report bad input through
 * their result. System packets share one header; user packets carry messages in either the legacy
 * or the current framing. Both framings derive a message's prefix from its channel flags through
 * PrefixShape, so the two ends must agree on the flags. Parsed views point into the packet, which
 * has to outlive them.
 */
#include "Modules/VIVERE/TransportWireFormat.h"
#include <cstring>
#include "Modules/VIVERE/AckWindow.h"
#include "Modules/VIVERE/ReceiveWindows.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Runtime/Core/Utilities/BoundedByteReader.h"
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/Core/Utilities/ByteWriter.h"

namespace
{
// Packets are big-endian; the fields copied as bytes (session, the connect words, network ids)
// keep the order their sender gave them.
constexpr bool kWireSwaps = true;
using WireReader = BoundedByteReader<kWireSwaps>;

ByteWriter WireWriterOver(uint8_t* out, size_t size)
{
    return ByteWriter(out, out + size, kWireSwaps);
}

// The next field of a packet whose length the caller has checked for the whole record.
template<class T>
T NextWireField(WireReader& r)
{
    T value;
    r.Read(value);
    return value;
}
template<class T>
T NextWireBytes(WireReader& r)
{
    // Copies memory without swapping, so a value read here and written back with PutBytes leaves
    // with the bytes it came with, whatever the byte order of this machine.
    T value;
    r.ReadBytes(&value, sizeof(T));
    return value;
}

void WriteSystemHeader(ByteWriter& w, const SystemPacketHeader& header)
{
    // The zero stands where a user packet has its connection id, and that is what tells the two
    // sorts apart. The type follows at offset 2, where the parsers below look for it directly. The
    // whole header is 11 bytes.
    w.Put<uint16_t>(0);
    w.Put<uint8_t>(header.type);
    w.Put<uint16_t>(header.packetId);
    w.PutBytes(&header.session, 2);
    w.Put<uint16_t>(header.senderConnectionId);
    w.Put<uint16_t>(header.receiverConnectionId);
}

SystemPacketHeader ReadSystemHeader(WireReader& r)
{
    SystemPacketHeader header;
    // Passes over the zero word without testing it. The fields after it must be read in the order
    // WriteSystemHeader puts them.
    r.Skip(2);
    header.type = NextWireField<uint8_t>(r);
    header.packetId = NextWireField<uint16_t>(r);
    header.session = NextWireBytes<uint16_t>(r);
    header.senderConnectionId = NextWireField<uint16_t>(r);
    header.receiverConnectionId = NextWireField<uint16_t>(r);
    return header;
}

bool IsSequencedAlone(uint8_t flags)
{
    // Fragmented channels are left out because their prefix already carries a message id; only
    // whole messages get the separate sequence byte.
    return (flags & (kQosFlagStateUpdate | kQosFlagSequenced)) != 0 && (flags & kQosFlagFragmented) == 0;
}

// The prefix a channel's messages carry in each framing.
MessagePrefix PrefixShape(uint8_t flags, bool current, bool group)
{
    MessagePrefix shape = {};
    // In the current framing a reliable block has an id in its own header, so only all-cost
    // channels put one into the message prefix. The legacy framing gives the id to messages of all
    // channels with the reliable flag.
    shape.hasReliableId = current ? (flags & kQosFlagAllCost) != 0 : (flags & kQosFlagReliable) != 0;
    shape.hasFragment = (flags & kQosFlagFragmented) != 0;
    shape.groupMessageId = current && group && shape.hasFragment;
    shape.hasSequence = IsSequencedAlone(flags);
    return shape;
}

size_t PrefixSize(const MessagePrefix& shape)
{
    // Must stay in step with ReadPrefix and WritePrefix, since callers check room with this size
    // alone. A reliable fragmented legacy message needs 2 + 3 = 5 bytes, a reliable sequenced one
    // 2 + 1 = 3.
    return (shape.hasReliableId ? 2 : 0) + (shape.hasFragment ? (shape.groupMessageId ? 1 : 3) : 0) + (shape.hasSequence ? 1 : 0);
}

void ReadPrefix(WireReader& r, MessagePrefix& prefix)
{
    // The has-flags must already be set by PrefixShape and the prefix size checked against the
    // element, because nothing here tests for the end of the data.
    if (prefix.hasReliableId)
        prefix.reliableId = NextWireField<uint16_t>(r);
    if (prefix.groupMessageId)
    {
        prefix.messageId = NextWireField<uint8_t>(r);
        // A message in a group is always whole, so its index and count are not sent. Filling in 0
        // of 1 lets the receiver treat it like a message with a single fragment.
        prefix.fragmentIndex = 0;
        prefix.fragmentCount = 1;
    }
    else if (prefix.hasFragment)
    {
        prefix.messageId = NextWireField<uint8_t>(r);
        prefix.fragmentIndex = NextWireField<uint8_t>(r);
        prefix.fragmentCount = NextWireField<uint8_t>(r);
    }
    if (prefix.hasSequence)
        prefix.sequence = NextWireField<uint8_t>(r);
}

void WritePrefix(ByteWriter& w, const MessagePrefix& shape, const MessagePrefix& values)
{
    // The shape alone decides which fields go out; the has-flags inside values are ignored, so a
    // caller needs to fill in only the numbers.
    if (shape.hasReliableId)
        w.Put<uint16_t>(values.reliableId);
    if (shape.groupMessageId)
        w.Put<uint8_t>(values.messageId);
    else if (shape.hasFragment)
    {
        w.Put<uint8_t>(values.messageId);
        w.Put<uint8_t>(values.fragmentIndex);
        w.Put<uint8_t>(values.fragmentCount);
    }
    if (shape.hasSequence)
        w.Put<uint8_t>(values.sequence);
}
}

bool ParsePacketConnectionId(const uint8_t* data, size_t length, uint16_t* connectionId)
{
    // Big-endian, so the bytes 01 02 give 258. A result of 0 means a system packet.
    if (length < kMinPacketSize)
        return false;
    *connectionId = uint16_t((data[0] << 8) | data[1]);
    return true;
}

void ConnectWordsForSender(uint8_t protocolKind, uint32_t version, uint32_t keptChecksum, uint32_t* versionWord, uint32_t* checksumWord)
{
    // WriteConnectRequest copies these words as they lie in memory, so the legacy order has to be
    // made here. On a little-endian machine 0x00000102 becomes 0x02010000, which is stored as 00
    // 00 01 02.
    const bool legacy = protocolKind == kProtocolLegacy;
    *versionWord = legacy ? ByteSwap32(version) : version;
    *checksumWord = legacy ? ByteSwap32(keptChecksum) : keptChecksum;
}

size_t WriteConnectRequest(const ConnectRequest& request, uint8_t* out, size_t capacity)
{
    // The header's type selects the layout. The fields add up to 19 bytes, and the relay ids with
    // the network id add 12 more.
    const bool viaRelay = request.header.type == kPacketConnectViaRelay;
    const size_t size = viaRelay ? kConnectViaRelayPacketSize : kConnectPacketSize;
    if (capacity < size)
        return 0;
    ByteWriter w = WireWriterOver(out, size);
    WriteSystemHeader(w, request.header);
    w.PutBytes(&request.versionWord, 4);
    w.PutBytes(&request.checksumWord, 4);
    if (viaRelay)
    {
        w.Put<uint16_t>(request.ownRelayId);
        w.Put<uint16_t>(request.peerRelayId);
        w.PutBytes(&request.networkId, 8);
    }
    return size;
}

size_t WriteRelayConnectRequest(uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint16_t connectionId, uint8_t* out, size_t capacity)
{
    static const uint8_t kRelayTag[4] = {0x00, 0x01, 0x01, 0x00};
    if (capacity < kRelayConnectRequestSize)
        return 0;
    ByteWriter w = WireWriterOver(out, kRelayConnectRequestSize);
    // Only the zero word and the type match the common system header. The tag follows directly, so
    // ReadSystemHeader cannot be used on this packet beyond its type.
    w.Put<uint16_t>(0);
    w.Put<uint8_t>(kPacketRelayConnect);
    w.PutBytes(kRelayTag, sizeof(kRelayTag));
    w.PutBytes(&networkId, 8);
    w.PutBytes(&sourceId, 8);
    w.Put<uint16_t>(nodeId);
    w.Put<uint16_t>(connectionId);
    return kRelayConnectRequestSize;
}

size_t WriteDisconnectPacket(const DisconnectPacket& packet, uint8_t* out, size_t capacity)
{
    if (capacity < kDisconnectPacketSize)
        return 0;
    ByteWriter w = WireWriterOver(out, kDisconnectPacketSize);
    // The header takes 11 of the 16 bytes; ParseDisconnectPacket accepts exactly this size, so a
    // new field has to change both functions and the constant.
    WriteSystemHeader(w, packet.header);
    w.Put<uint32_t>(packet.version);
    w.Put<uint8_t>(packet.reason);
    return kDisconnectPacketSize;
}

size_t WritePingPacket(const PingPacket& packet, uint8_t* out, size_t capacity)
{
    if (capacity < kPingPacketSize)
        return 0;
    ByteWriter w = WireWriterOver(out, kPingPacketSize);
    WriteSystemHeader(w, packet.header);
    w.Put<uint32_t>(packet.sentTime);
    w.Put<uint32_t>(packet.echoTime);
    w.Put<uint32_t>(packet.holdTime);
    w.Put<uint8_t>(packet.overflowPercent);
    w.Put<uint8_t>(packet.lossPercent);
    w.PutBytes(&packet.sessionEcho, 2);
    return kPingPacketSize;
}

bool ParseSystemHeader(const uint8_t* data, size_t length, SystemPacketHeader& header)
{
    // Accepts longer packets and any type, so that a caller can read the header first and then
    // choose the parser.
    if (length < kSystemHeaderSize)
        return false;
    WireReader r(data, data + length);
    header = ReadSystemHeader(r);
    return true;
}

bool ParseConnectRequest(const uint8_t* data, size_t length, ConnectRequest& request)
{
    // Makes sure the type byte can be read before it decides which exact length is required.
    if (length < kSystemHeaderSize)
        return false;
    const uint8_t type = data[2];
    const bool viaRelay = type == kPacketConnectViaRelay;
    if ((type != kPacketConnect && !viaRelay) || length != (viaRelay ? kConnectViaRelayPacketSize : kConnectPacketSize))
        return false;
    WireReader r(data, data + length);
    request.header = ReadSystemHeader(r);
    // Both words stay in the byte order they arrived in, since the sender's framing is not known
    // yet. AcceptConnectVersion and ConnectChecksumMatches deal with the two orders.
    request.versionWord = NextWireBytes<uint32_t>(r);
    request.checksumWord = NextWireBytes<uint32_t>(r);
    // A direct connect has no relay part; zeroing these fields keeps the caller from seeing values
    // left from an earlier use of the record.
    request.ownRelayId = request.peerRelayId = 0;
    request.networkId = 0;
    if (viaRelay)
    {
        request.ownRelayId = NextWireField<uint16_t>(r);
        request.peerRelayId = NextWireField<uint16_t>(r);
        request.networkId = NextWireBytes<uint64_t>(r);
    }
    return true;
}

bool ParseDisconnectPacket(const uint8_t* data, size_t length, DisconnectPacket& packet)
{
    // The length test stands first, so the type byte is read only when the packet is long enough
    // to have one.
    if (length != kDisconnectPacketSize || data[2] != kPacketDisconnect)
        return false;
    WireReader r(data, data + length);
    packet.header = ReadSystemHeader(r);
    packet.version = NextWireField<uint32_t>(r);
    packet.reason = NextWireField<uint8_t>(r);
    return true;
}

bool ParsePingPacket(const uint8_t* data, size_t length, PingPacket& packet)
{
    if (length != kPingPacketSize || data[2] != kPacketPing)
        return false;
    WireReader r(data, data + length);
    packet.header = ReadSystemHeader(r);
    packet.sentTime = NextWireField<uint32_t>(r);
    packet.echoTime = NextWireField<uint32_t>(r);
    packet.holdTime = NextWireField<uint32_t>(r);
    packet.overflowPercent = NextWireField<uint8_t>(r);
    packet.lossPercent = NextWireField<uint8_t>(r);
    packet.sessionEcho = NextWireBytes<uint16_t>(r);
    return true;
}

uint8_t AcceptConnectVersion(uint32_t versionWord)
{
    // The word is tried as it stands first, and swapped only when that matches no known framing.
    // When neither order is known the result is kProtocolNone.
    if (versionWord == GetLibraryVersion())
        return kProtocolCurrent;
    ProtocolKind kind = ProtocolKindForVersion(versionWord);
    if (kind == kProtocolNone)
        kind = ProtocolKindForVersion(ByteSwap32(versionWord));
    return kind;
}

bool ConnectChecksumMatches(uint8_t protocolKind, uint32_t checksumWord, uint32_t ownKeptChecksum)
{
    // A legacy peer's word may arrive in either order, so for an own checksum of 0x11223344 the
    // word 0x44332211 matches too. The current framing has one order only.
    if (protocolKind == kProtocolLegacy)
        return checksumWord == ownKeptChecksum || ByteSwap32(checksumWord) == ownKeptChecksum;
    return checksumWord == ownKeptChecksum;
}

size_t WriteUserPacketHeader(const UserPacketHeader& header, uint8_t* out, size_t capacity)
{
    if (capacity < kUserPacketHeaderSize)
        return 0;
    ByteWriter w = WireWriterOver(out, kUserPacketHeaderSize);
    w.Put<uint16_t>(header.connectionId);
    w.Put<uint16_t>(header.packetId);
    w.PutBytes(&header.session, 2);
    return kUserPacketHeaderSize;
}

bool ParseUserPacketHeader(const uint8_t* data, size_t length, UserPacketHeader& header)
{
    if (length < kUserPacketHeaderSize)
        return false;
    WireReader r(data, data + length);
    header.connectionId = NextWireField<uint16_t>(r);
    header.packetId = NextWireField<uint16_t>(r);
    header.session = NextWireBytes<uint16_t>(r);
    // The header is filled in even when this answers false; an id of 0 belongs to a system packet.
    return header.connectionId != 0;
}

size_t AckSectionSize(uint32_t acksType)
{
    const uint32_t bits = AckBitsForAcksType(acksType);
    // Two bytes of id and then the bitmap: 32 bits give 2 + 4 = 6 bytes. With no bits there is no
    // section at all, not even the id.
    return bits == 0 ? 0 : 2 + bits / 8;
}

size_t WriteLegacyAckSection(uint16_t lastReliableId, const AckWindow& window, uint8_t* out, size_t capacity)
{
    const size_t size = 2 + window.BitCount() / 8;
    if (capacity < size)
        return 0;
    ByteWriter w = WireWriterOver(out, size);
    w.Put<uint16_t>(lastReliableId);
    // Goes directly behind the id, and the size above counts on it filling exactly BitCount() / 8
    // bytes.
    window.Serialize(out + 2);
    return size;
}

size_t WriteCurrentAckSection(const ReceivedIdRing& ring, uint8_t* out, size_t capacity)
{
    if (capacity < ring.sectionLength || ring.byteCount == 0)
        return 0;
    ByteWriter w = WireWriterOver(out, ring.sectionLength);
    w.Put<uint16_t>(ring.base);
    // Unrolls the ring from its head, so that the receiver gets a plain bitmap: with 4 bytes and
    // the head at 3 the order is 3, 0, 1, 2. The section length must equal byteCount + 2 for the
    // returned size to be right.
    for (uint32_t i = 0; i < ring.byteCount; ++i)
        w.Put<uint8_t>(ring.bytes[(ring.head + i) % ring.byteCount]);
    return ring.sectionLength;
}

bool ParseAckSection(const uint8_t* data, size_t length, uint32_t acksType, AckSectionView& view)
{
    const size_t size = AckSectionSize(acksType);
    // The size follows from the configured type and not from the packet, so both ends need the
    // same setting. Bytes beyond the section are allowed and left to the caller.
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
    // Values up to 127 take one byte. Longer ones set the top bit and use 15 bits over two bytes:
    // 300 is 0x012C and goes out as 81 2C.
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
    // The top bit says whether a second byte follows. The result is the size of the field, so 0
    // means that it was cut off, while a length of 0 is a valid value.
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
    WireReader r(data, data + length);
    view.channel = NextWireField<uint8_t>(r);
    const uint16_t word = NextWireField<uint16_t>(r);
    view.combined = (word & 0x8000) != 0;
    view.totalLength = uint16_t(word & 0x7FFF);
    // These tests protect what follows: the channel indexes the flags, and a total under 3 would
    // make the subtractions below wrap. The total includes the three lead bytes, so a caller that
    // steps by it always moves on.
    if (view.channel >= channels.count || view.totalLength < 3 || view.totalLength > length)
        return FrameParse::kMalformed;
    view.prefix = PrefixShape(channels.flags[view.channel], false, false);
    const size_t prefixSize = PrefixSize(view.prefix);
    if (prefixSize > size_t(view.totalLength - 3))
        return FrameParse::kMalformed;
    ReadPrefix(r, view.prefix);
    view.payload = r.Position();
    // With a total of 20 on a reliable sequenced channel, 3 lead bytes and 3 prefix bytes leave a
    // payload of 14.
    view.payloadLength = uint16_t(view.totalLength - 3 - prefixSize);
    return FrameParse::kOk;
}

size_t LegacyMessageHeaderSize(uint8_t flags)
{
    // At most 8 bytes, for a reliable fragmented message, which fits the 12 bytes of headroom in
    // front of a queued message.
    return 3 + PrefixSize(PrefixShape(flags, false, false));
}

size_t WriteLegacyMessage(uint8_t channel, uint8_t flags, bool combined, const MessagePrefix& prefix, const uint8_t* payload,
                          uint16_t payloadLength, uint8_t* out, size_t capacity)
{
    const MessagePrefix shape = PrefixShape(flags, false, false);
    const size_t total = 3 + PrefixSize(shape) + payloadLength;
    // The total counts the header as well and must fit 15 bits, because the top bit of its word
    // marks a combined message.
    if (total > 0x7FFF || total > capacity)
        return 0;
    ByteWriter w = WireWriterOver(out, total);
    w.Put<uint8_t>(channel);
    w.Put<uint16_t>(uint16_t(total | (combined ? 0x8000 : 0)));
    WritePrefix(w, shape, prefix);
    w.PutBytes(payload, payloadLength);
    return total;
}

FrameParse ParseCurrentElement(const uint8_t* data, size_t length, const ChannelFlagsView& channels, CurrentElementView& view)
{
    if (length < 2)
        return FrameParse::kMalformed;
    size_t at = 0;
    // The first byte is either one of two reserved codes or a plain message's channel, so no
    // channel may have a number equal to a code.
    const uint8_t lead = data[at++];
    uint16_t elementLength = 0;
    if (lead == kReliableBlockCode)
    {
        const size_t fieldSize = ReadLengthField(data + at, length - at, &elementLength);
        at += fieldSize;
        // The block's length includes its 2-byte id, so anything shorter is malformed. The block
        // names no channel of its own, and the channel in the view is just a filler.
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
    // Unlike the legacy total, this length counts only the prefix and payload. On a sequenced
    // channel the lead bytes 02 05 mean channel 2, one sequence byte and 4 payload bytes, an
    // element of 7 bytes in all.
    const size_t fieldSize = ReadLengthField(data + at, length - at, &elementLength);
    at += fieldSize;
    if (fieldSize == 0 || elementLength > length - at)
        return FrameParse::kMalformed;
    view.prefix = PrefixShape(channels.flags[view.channel], true, group);
    const size_t prefixSize = PrefixSize(view.prefix);
    if (prefixSize > elementLength)
        return FrameParse::kMalformed;
    // The reader ends with the element, not with the packet, so the prefix cannot reach into the
    // next element.
    WireReader r(data + at, data + at + elementLength);
    ReadPrefix(r, view.prefix);
    view.payload = r.Position();
    view.payloadLength = uint16_t(elementLength - prefixSize);
    view.elementSize = at + elementLength;
    return FrameParse::kOk;
}

size_t WriteCurrentMessage(uint8_t channel, uint8_t flags, bool group, const MessagePrefix& prefix, const uint8_t* payload,
                           uint16_t payloadLength, uint8_t* out, size_t capacity)
{
    const MessagePrefix shape = PrefixShape(flags, true, group);
    // The length field covers prefix and payload but not itself. A 200-byte payload on an
    // unfragmented all-cost channel without a sequence gives 202, a two-byte field and 205 bytes
    // in total.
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
    // The field was written within the capacity, so the subtraction cannot wrap. On a refusal some
    // lead bytes are already in the buffer, and the caller must go by the returned 0.
    if (fieldSize == 0 || capacity - at - fieldSize < inner)
        return 0;
    at += fieldSize;
    ByteWriter w = WireWriterOver(out + at, inner);
    WritePrefix(w, shape, prefix);
    w.PutBytes(payload, payloadLength);
    return at + inner;
}

size_t WriteReliableBlockHeader(uint16_t reliableId, uint16_t innerLength, uint8_t* out, size_t capacity)
{
    if (capacity < 1)
        return 0;
    out[0] = kReliableBlockCode;
    // The 2 added here is the id that ParseCurrentElement takes off again. An inner length of 126
    // gives 128 and thus a two-byte field, so the header grows from 4 to 5 bytes. The block's
    // content is placed by the caller.
    const size_t fieldSize = WriteLengthField(uint32_t(innerLength) + 2, out + 1, capacity - 1);
    if (fieldSize == 0 || capacity - 1 - fieldSize < 2)
        return 0;
    ByteWriter w = WireWriterOver(out + 1 + fieldSize, 2);
    w.Put<uint16_t>(reliableId);
    return 1 + fieldSize + 2;
}

bool NextCombinedPart(const uint8_t*& cursor, size_t& left, const uint8_t** part, uint16_t* partLength, bool* malformed)
{
    *malformed = false;
    // The end of the group and a broken part both answer false; only the malformed flag tells them
    // apart, so the caller has to look at it after the loop.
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
    // The cursor and the remaining size must move together. From 7 bytes, a part of 3 with its
    // length byte leaves 3, and a part of 2 then leaves 0. An empty part is valid and still moves
    // past its length field.
    cursor += fieldSize + length;
    left -= fieldSize + length;
    return true;
}
