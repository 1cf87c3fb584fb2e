#include "Modules/VIVERE/TransportWireFormat.h"
#include "Modules/VIVERE/AckWindow.h"
#include "Modules/VIVERE/ReceiveWindows.h"
#include "Modules/VIVERE/TransportConfig.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

uint16_t SessionOf(uint8_t first, uint8_t second)
{
    const uint8_t bytes[2] = {first, second};
    uint16_t session;
    memcpy(&session, bytes, 2);
    return session;
}

// The checksum a default configuration keeps: its bytes in memory are DB 79 56 AD.
uint32_t DefaultKeptChecksum()
{
    const uint8_t bytes[4] = {0xDB, 0x79, 0x56, 0xAD};
    uint32_t kept;
    memcpy(&kept, bytes, 4);
    return kept;
}

SystemPacketHeader Header(uint8_t type, uint16_t packetId)
{
    return {type, packetId, SessionOf(0xAB, 0xCD), 3, 0};
}

template<class Packet, class Writer>
Bytes Write(const Packet& packet, Writer write)
{
    Bytes out(64, 0xEE);
    out.resize(write(packet, out.data(), out.size()));
    return out;
}

TEST(TransportWireFormat, ConnectRequestsOfBothSendersAndThroughARelay)
{
    ConnectRequest request = {};
    request.header = Header(kPacketConnect, 0x0102);
    ConnectWordsForSender(kProtocolCurrent, GetLibraryVersion(), DefaultKeptChecksum(), &request.versionWord, &request.checksumWord);
    const Bytes current = {0, 0, 1, 0x01, 0x02, 0xAB, 0xCD, 0, 3, 0, 0, 0x01, 0x00, 0x03, 0x00, 0xDB, 0x79, 0x56, 0xAD};
    EXPECT_EQ(Write(request, WriteConnectRequest), current);

    ConnectWordsForSender(kProtocolLegacy, VersionForProtocolKind(kProtocolLegacy), DefaultKeptChecksum(), &request.versionWord,
                          &request.checksumWord);
    const Bytes legacy = {0, 0, 1, 0x01, 0x02, 0xAB, 0xCD, 0, 3, 0, 0, 0x00, 0x01, 0x00, 0x01, 0xAD, 0x56, 0x79, 0xDB};
    EXPECT_EQ(Write(request, WriteConnectRequest), legacy);

    request.header.type = kPacketConnectViaRelay;
    request.ownRelayId = 7;
    request.peerRelayId = 9;
    request.networkId = 0x1122334455667788ull;
    Bytes relayed = legacy;
    relayed[2] = 2;
    for (uint8_t b : {0, 7, 0, 9, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11})
        relayed.push_back(b);
    EXPECT_EQ(Write(request, WriteConnectRequest), relayed);

    for (const Bytes* golden : {&current, &legacy, const_cast<const Bytes*>(&relayed)})
    {
        ConnectRequest parsed;
        ASSERT_TRUE(ParseConnectRequest(golden->data(), golden->size(), parsed));
        EXPECT_EQ(parsed.header.session, SessionOf(0xAB, 0xCD));
        EXPECT_EQ(parsed.header.packetId, 0x0102);
        EXPECT_EQ(Write(parsed, WriteConnectRequest), *golden);
        EXPECT_FALSE(ParseConnectRequest(golden->data(), golden->size() - 1, parsed));
    }
}

TEST(TransportWireFormat, ConnectVersionAndChecksumAcceptance)
{
    ConnectRequest request;
    const Bytes legacy = {0, 0, 1, 0, 1, 0, 0, 0, 3, 0, 0, 0x00, 0x01, 0x00, 0x01, 0xAD, 0x56, 0x79, 0xDB};
    ASSERT_TRUE(ParseConnectRequest(legacy.data(), legacy.size(), request));
    EXPECT_EQ(AcceptConnectVersion(request.versionWord), kProtocolLegacy);
    EXPECT_TRUE(ConnectChecksumMatches(kProtocolLegacy, request.checksumWord, DefaultKeptChecksum()));
    // A current peer must send the checksum little-endian: its big-endian form is refused.
    EXPECT_FALSE(ConnectChecksumMatches(kProtocolCurrent, request.checksumWord, DefaultKeptChecksum()));
    EXPECT_TRUE(ConnectChecksumMatches(kProtocolCurrent, DefaultKeptChecksum(), DefaultKeptChecksum()));
    EXPECT_EQ(AcceptConnectVersion(GetLibraryVersion()), kProtocolCurrent);
    EXPECT_EQ(AcceptConnectVersion(0x12345678u), kProtocolNone);
}

TEST(TransportWireFormat, DisconnectAndPingGoldenPackets)
{
    DisconnectPacket disconnect = {Header(kPacketDisconnect, 0), VersionForProtocolKind(kProtocolLegacy), kDisconnectChannelMismatch};
    const Bytes disconnectBytes = {0, 0, 3, 0, 0, 0xAB, 0xCD, 0, 3, 0, 0, 0x00, 0x01, 0x00, 0x01, 10};
    EXPECT_EQ(Write(disconnect, WriteDisconnectPacket), disconnectBytes);
    DisconnectPacket parsedDisconnect;
    ASSERT_TRUE(ParseDisconnectPacket(disconnectBytes.data(), disconnectBytes.size(), parsedDisconnect));
    EXPECT_EQ(parsedDisconnect.reason, kDisconnectChannelMismatch);
    EXPECT_EQ(Write(parsedDisconnect, WriteDisconnectPacket), disconnectBytes);

    PingPacket ping = {Header(kPacketPing, 0x0A0B), 0x01020304, 0x05060708, 0x00000010, 7, 3, SessionOf(0x12, 0x34)};
    const Bytes pingBytes = {0, 0, 4, 0x0A, 0x0B, 0xAB, 0xCD, 0, 3, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0x10, 7, 3, 0x12, 0x34};
    EXPECT_EQ(Write(ping, WritePingPacket), pingBytes);
    PingPacket parsedPing;
    ASSERT_TRUE(ParsePingPacket(pingBytes.data(), pingBytes.size(), parsedPing));
    EXPECT_EQ(parsedPing.echoTime, 0x05060708u);
    EXPECT_EQ(Write(parsedPing, WritePingPacket), pingBytes);

    // A ping of 26 or 28 bytes is malformed.
    Bytes longer = pingBytes;
    longer.push_back(0);
    EXPECT_FALSE(ParsePingPacket(pingBytes.data(), 26, parsedPing));
    EXPECT_FALSE(ParsePingPacket(longer.data(), longer.size(), parsedPing));
    EXPECT_FALSE(ParseDisconnectPacket(pingBytes.data(), 16, parsedDisconnect));  // a ping's type byte
    SystemPacketHeader header;
    EXPECT_FALSE(ParseSystemHeader(pingBytes.data(), 10, header));
    uint16_t connectionId = 9;
    EXPECT_FALSE(ParsePacketConnectionId(pingBytes.data(), 5, &connectionId));
    EXPECT_TRUE(ParsePacketConnectionId(pingBytes.data(), 6, &connectionId));
    EXPECT_EQ(connectionId, 0);
}

TEST(TransportWireFormat, UserHeaderAndAcknowledgementSections)
{
    const UserPacketHeader header = {0x0102, 0x0304, SessionOf(1, 2)};
    uint8_t out[64];
    ASSERT_EQ(WriteUserPacketHeader(header, out, sizeof(out)), 6u);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{1, 2, 3, 4, 1, 2}));
    UserPacketHeader parsed;
    ASSERT_TRUE(ParseUserPacketHeader(out, 6, parsed));
    EXPECT_EQ(parsed.packetId, 0x0304);
    const uint8_t systemPacket[6] = {};
    EXPECT_FALSE(ParseUserPacketHeader(systemPacket, 6, parsed));

    AckWindow* window = CreateAckWindow(1);
    window->Advance(32);
    ASSERT_EQ(WriteLegacyAckSection(0x1234, *window, out, sizeof(out)), 6u);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{0x12, 0x34, 0, 0, 0, 1}));
    DestroyAckWindow(window);

    ReceivedIdRing ring;
    InitReceivedIdRing(ring, 32);
    ring.head = 1;
    ring.base = 40;
    const uint8_t bytes[4] = {0xA0, 0xB1, 0xC2, 0xD3};
    memcpy(ring.bytes, bytes, 4);
    ASSERT_EQ(WriteCurrentAckSection(ring, out, sizeof(out)), 6u);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{0, 40, 0xB1, 0xC2, 0xD3, 0xA0}));
    AckSectionView view;
    ASSERT_TRUE(ParseAckSection(out, 6, 1, view));
    EXPECT_EQ(view.id, 40);
    EXPECT_EQ(view.bitBytes, 4u);
    EXPECT_FALSE(ParseAckSection(out, 5, 1, view));
    EXPECT_FALSE(ParseAckSection(out, 6, 0, view));
}

TEST(TransportWireFormat, LengthFields)
{
    struct Case { uint32_t value; Bytes bytes; };
    const Case cases[] = {{0, {0}}, {127, {127}}, {128, {0x80, 0x80}}, {300, {0x81, 0x2C}}, {32767, {0xFF, 0xFF}}, {32768, {}}};
    for (const Case& c : cases)
    {
        uint8_t out[2];
        const size_t written = WriteLengthField(c.value, out, 2);
        EXPECT_EQ(Bytes(out, out + written), c.bytes) << c.value;
        uint16_t read = 0;
        if (written != 0)
        {
            EXPECT_EQ(ReadLengthField(out, written, &read), written);
            EXPECT_EQ(read, c.value);
        }
    }
    const uint8_t cut[1] = {0x80};
    uint16_t value;
    EXPECT_EQ(ReadLengthField(cut, 1, &value), 0u);
}

const uint8_t kChannelFlags[5] = {
    GetQosInfo(kQosUnreliable).flags, GetQosInfo(kQosReliableSequenced).flags, GetQosInfo(kQosUnreliableFragmented).flags,
    GetQosInfo(kQosAllCost).flags, GetQosInfo(kQosReliable).flags};
const ChannelFlagsView kChannels = {kChannelFlags, 5};

TEST(TransportWireFormat, LegacyMessagesCarryTheirChannelsPrefix)
{
    const uint8_t payload[3] = {7, 8, 9};
    MessagePrefix prefix = {};
    prefix.reliableId = 0x0506;
    prefix.sequence = 0x33;
    uint8_t out[32];
    const size_t written = WriteLegacyMessage(1, kChannelFlags[1], false, prefix, payload, 3, out, sizeof(out));
    EXPECT_EQ(Bytes(out, out + written), (Bytes{1, 0, 9, 0x05, 0x06, 0x33, 7, 8, 9}));
    LegacyMessageView view;
    ASSERT_EQ(ParseLegacyMessage(out, written, kChannels, view), FrameParse::kOk);
    EXPECT_TRUE(view.prefix.hasReliableId && view.prefix.hasSequence && !view.prefix.hasFragment);
    EXPECT_EQ(view.prefix.reliableId, 0x0506);
    EXPECT_EQ(view.payloadLength, 3);
    // The last message claims one byte more than remains: malformed, not read past the end.
    EXPECT_EQ(ParseLegacyMessage(out, written - 1, kChannels, view), FrameParse::kMalformed);
    out[0] = 5;  // channel 5 of 5 channels
    EXPECT_EQ(ParseLegacyMessage(out, written, kChannels, view), FrameParse::kMalformed);

    const uint8_t combined[] = {4, 0x80, 6, 0, 1, 0xAA};
    ASSERT_EQ(ParseLegacyMessage(combined, sizeof(combined), kChannels, view), FrameParse::kOk);
    EXPECT_TRUE(view.combined);
    EXPECT_EQ(view.payloadLength, 1);
}

TEST(TransportWireFormat, CurrentElementsInOnePacket)
{
    const uint8_t payload[2] = {0xA1, 0xA2};
    uint8_t packet[64];
    size_t at = 0;
    MessagePrefix allCost = {};
    allCost.reliableId = 0x0102;
    at += WriteCurrentMessage(3, kChannelFlags[3], false, allCost, payload, 2, packet + at, sizeof(packet) - at);
    MessagePrefix group = {};
    group.messageId = 0x44;
    at += WriteCurrentMessage(2, kChannelFlags[2], true, group, payload, 2, packet + at, sizeof(packet) - at);
    MessagePrefix plain = {};
    uint8_t inner[8];
    const size_t innerSize = WriteCurrentMessage(4, kChannelFlags[4], false, plain, payload, 2, inner, sizeof(inner));
    at += WriteReliableBlockHeader(0x0777, uint16_t(innerSize), packet + at, sizeof(packet) - at);
    memcpy(packet + at, inner, innerSize);
    at += innerSize;
    EXPECT_EQ(Bytes(packet, packet + at), (Bytes{3, 4, 0x01, 0x02, 0xA1, 0xA2,
                                                  254, 2, 3, 0x44, 0xA1, 0xA2,
                                                  255, 6, 0x07, 0x77, 4, 2, 0xA1, 0xA2}));

    CurrentElementView view;
    size_t offset = 0;
    ASSERT_EQ(ParseCurrentElement(packet, at, kChannels, view), FrameParse::kOk);
    EXPECT_EQ(view.kind, CurrentElementKind::kPlain);
    EXPECT_EQ(view.prefix.reliableId, 0x0102);
    offset += view.elementSize;
    ASSERT_EQ(ParseCurrentElement(packet + offset, at - offset, kChannels, view), FrameParse::kOk);
    EXPECT_EQ(view.kind, CurrentElementKind::kCombinedGroup);
    EXPECT_TRUE(view.prefix.hasFragment);
    EXPECT_EQ(view.prefix.messageId, 0x44);
    EXPECT_EQ(view.prefix.fragmentCount, 1);
    offset += view.elementSize;
    ASSERT_EQ(ParseCurrentElement(packet + offset, at - offset, kChannels, view), FrameParse::kOk);
    EXPECT_EQ(view.kind, CurrentElementKind::kReliableBlock);
    EXPECT_EQ(view.prefix.reliableId, 0x0777);
    CurrentElementView innerView;
    ASSERT_EQ(ParseCurrentElement(view.payload, view.payloadLength, kChannels, innerView), FrameParse::kOk);
    EXPECT_EQ(innerView.channel, 4);
    EXPECT_EQ(innerView.payloadLength, 2);
    EXPECT_EQ(offset + view.elementSize, at);

    struct Malformed { Bytes bytes; const char* why; };
    const Malformed cases[] = {
        {{254, 1}, "a group lead byte with one byte after it"},
        {{5, 1, 0}, "a channel past the last"},
        {{0, 5, 1, 2}, "a length past the end"},
        {{255, 1, 0}, "a block shorter than its id"},
        {{0, 0x81}, "a 2-byte length cut short"},
        {{3, 1, 0}, "an all-cost message shorter than its id"},
    };
    for (const Malformed& c : cases)
        EXPECT_EQ(ParseCurrentElement(c.bytes.data(), c.bytes.size(), kChannels, view), FrameParse::kMalformed) << c.why;

    const uint8_t parts[] = {2, 1, 2, 0x81, 0x00};
    const uint8_t* cursor = parts;
    size_t left = sizeof(parts);
    const uint8_t* part = nullptr;
    uint16_t partLength = 0;
    bool malformed = false;
    ASSERT_TRUE(NextCombinedPart(cursor, left, &part, &partLength, &malformed));
    EXPECT_EQ(partLength, 2);
    EXPECT_FALSE(NextCombinedPart(cursor, left, &part, &partLength, &malformed));
    EXPECT_TRUE(malformed);
}
} // namespace
