/*
 * Pins the wire format of the network messages by comparing written streams with exact hex text,
 * bit counts and offsets, then reading values back. Most cases build a message with a writer,
 * check its layout, and hand the bytes to the matching reader. Readers of message bodies start
 * after the one-byte id, so the tests either skip 8 bits first or build a body with no id.
 * Truncated and over-counted input must make the readers return false.
 */
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/Tests/BitText.h"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <string>
#include <vector>

using raklite::BitStream;
using raklite::SystemAddress;

namespace
{
// EXPECT is used because gtest's ASSERT macros need a function returning void. Unparsable text
// therefore fails the test but still returns an address.
SystemAddress Address(const char* host, uint16_t port)
{
    SystemAddress address;
    EXPECT_TRUE(address.SetFromText(host, port));
    return address;
}

// Rebuilds the stream from whole bytes, so padding bits after a message that ends mid-byte count
// as readable too.
BitStream After(const BitStream& written, uint32_t skipBits)
{
    BitStream reading(written.Data(), written.BytesUsed());
    EXPECT_TRUE(reading.IgnoreBits(skipBits));
    return reading;
}
} // namespace

TEST(NetworkMessages, ClientSetupCarriesItsBatchesBigEndian)
{
    ClientSetup setup;
    setup.serverPlayer = 0;
    setup.clientPlayer = 1;
    setup.batchSize = 50;
    const uint32_t count = ClientSetupBatchCount(100, 50);
    ASSERT_EQ(count, 2u);
    setup.batches.push_back(1);
    setup.batches.push_back(2);
    BitStream stream;
    WriteClientSetup(stream, setup);
    // After the id come a leading 1, server player 0, client player 1, batch size 0x32 (50), the
    // batch count 2, and then the batches 1 and 2.
    EXPECT_EQ(HexText(stream), "81" "00000001" "00000000" "00000001" "00000032" "00000002" "00000001" "00000002");

    BitStream reading = After(stream, 8);
    ClientSetup back;
    ASSERT_TRUE(ReadClientSetup(reading, back));
    EXPECT_EQ(back.clientPlayer, 1u);
    EXPECT_EQ(back.batchSize, 50u);
    ASSERT_EQ(back.batches.size(), 2u);
    EXPECT_EQ(back.batches[1], 2u);
}

TEST(NetworkMessages, ShortOrOverCountedSetupsFailBeforeAnythingIsSized)
{
    // A batch count of 0xFFFFFFFF with 8 bytes after it, and a set-up cut inside its header.
    BitStream hostile;
    for (uint32_t word : {1u, 0u, 1u, 50u, 0xFFFFFFFFu, 3u, 4u})
        hostile.WriteU32(word);
    ClientSetup setup;
    EXPECT_FALSE(ReadClientSetup(hostile, setup));
    EXPECT_EQ(setup.batches.size(), 0u);

    BitStream cut;
    cut.WriteU32(1);
    cut.WriteU32(0);
    EXPECT_FALSE(ReadClientSetup(cut, setup));
    // The count rounds up, so 101 items in batches of 50 need 3. A batch size of zero yields one
    // batch instead of a division by zero.
    EXPECT_EQ(ClientSetupBatchCount(101, 50), 3u);
    EXPECT_EQ(ClientSetupBatchCount(100, 0), 1u);
}

TEST(NetworkMessages, AddressesInvertTheirIpv4Bits)
{
    BitStream stream;
    Address("127.0.0.1", 25000).Write(stream);
    EXPECT_EQ(HexText(stream), "80FFFFFE" "61A8");
    SystemAddress back;
    ASSERT_TRUE(back.Read(stream));
    EXPECT_EQ(back, Address("127.0.0.1", 25000));
    EXPECT_STREQ(back.ToString().c_str(), "127.0.0.1:25000");
    EXPECT_STREQ(back.ToString(false).c_str(), "127.0.0.1");
    EXPECT_FALSE(back.SetFromText("localhost", 1));
    // Four bytes cover the IPv4 part but leave nothing for the 16-bit port.
    BitStream cut;
    cut.WriteU32(0);
    EXPECT_FALSE(back.Read(cut));
}

TEST(NetworkMessages, ProxyClientInitWritesAPasswordOnlyWhenThereIsOne)
{
    ProxyClientInit init;
    init.server = Address("10.0.0.2", 7777);
    BitStream empty;
    WriteProxyClientInit(empty, init);
    // id, u32 1, 48 address bits, then the single 0 bit of no password, the NAT bit and u32 1.
    EXPECT_EQ(empty.BitsUsed(), 8u + 32u + 48u + 1u + 1u + 32u);
    // Bit 88 follows 8 + 32 + 48 bits, so the two zeros are the password flag and the NAT flag.
    EXPECT_EQ(BitText(empty).substr(88, 2), "00");

    const uint8_t password[3] = {'a', 'b', 'c'};
    init.password = password;
    init.passwordLength = 3;
    init.useNatPunchthrough = true;
    BitStream withPassword;
    WriteProxyClientInit(withPassword, init);
    // A password adds 64 bits plus 8 for each of its three bytes, taking the total from 122 to
    // 210.
    EXPECT_EQ(withPassword.BitsUsed(), 8u + 32u + 48u + 1u + 64u + 24u + 1u + 32u);
    EXPECT_EQ(BitText(withPassword).substr(88, 1), "1");
}

TEST(NetworkMessages, HeadsFindTheIdBehindATimePrefixAndInsideRelayedMessages)
{
    BitStream stamped;
    WriteTimestampPrefix(stamped, 2500);
    stamped.WriteU8(kNetMsgStateUpdate);
    MessageHead head;
    ASSERT_TRUE(ReadMessageHead(stamped.Data(), stamped.BytesUsed(), head));
    EXPECT_EQ(head.id, kNetMsgStateUpdate);
    // The prefix fills bytes 0 to 8, the real id is byte 9 and the body starts at 10. The written
    // 2500 reads back as 2.5.
    EXPECT_EQ(head.bodyOffset, 10u);
    EXPECT_DOUBLE_EQ(head.timestamp, 2.5);

    // A 27 in a message of 9 bytes or fewer is the message's own id.
    const uint8_t shortStamp[9] = {27, 0, 0, 0, 0, 0, 0, 0, 1};
    ASSERT_TRUE(ReadMessageHead(shortStamp, sizeof(shortStamp), head));
    EXPECT_EQ(head.id, 27);
    // The head still held 2.5 from the previous read, so this also proves that an unstamped
    // message resets the time to -1.
    EXPECT_EQ(head.timestamp, -1.0);
    EXPECT_FALSE(ReadMessageHead(shortStamp, 0, head));

    BitStream relayed;
    relayed.WriteU8(kNetMsgFromProxy);
    Address("192.168.1.9", 4000).Write(relayed);
    relayed.WriteStream(stamped);
    RelayedMessage message;
    ASSERT_TRUE(ReadFromProxy(relayed.Data(), relayed.BytesUsed(), message));
    EXPECT_EQ(message.client, Address("192.168.1.9", 4000));
    EXPECT_EQ(message.inner.id, kNetMsgStateUpdate);
    // One id byte, six address bytes and the nine-byte prefix put the inner id at 16. Offsets
    // count from the start of the relayed packet, not of the inner message.
    EXPECT_EQ(message.inner.bodyOffset, 17u);  // the id at byte 16
    EXPECT_FALSE(ReadFromProxy(relayed.Data(), 7, message));
}

TEST(NetworkMessages, SmallCommandsRoundTrip)
{
    RemoveRPCsCommand command;
    command.player = -1;
    command.groupMask = 0xFFFFFFFFu;
    BitStream stream;
    ASSERT_TRUE(WriteRemoveRPCs(stream, command));
    EXPECT_EQ(stream.BitsUsed(), 8u + 32u + 16u + 32u);
    BitStream reading = After(stream, 8);
    RemoveRPCsCommand back;
    // Starts at a value other than the expected -1, so the check below passes only if the reader
    // stores the player.
    back.player = 3;
    ASSERT_TRUE(ReadRemoveRPCs(reading, back));
    EXPECT_EQ(back.player, -1);
    EXPECT_TRUE(back.view.IsUnassigned());
    EXPECT_EQ(back.groupMask, 0xFFFFFFFFu);
    RemoveRPCsCommand unsendable;
    unsendable.view = NetworkViewID::MakeSceneViewID(20000);
    BitStream none;
    EXPECT_FALSE(WriteRemoveRPCs(none, unsendable));
    // A refused view ID must leave the stream empty, without even the id byte.
    EXPECT_EQ(none.BitsUsed(), 0u);

    BitStream init;
    WriteClientInit(init);
    EXPECT_EQ(HexText(init), "8300000001");
    BitStream server;
    WriteProxyServerInitRequest(server);
    EXPECT_EQ(HexText(server), "8800000001");
    BitStream answer;
    answer.WriteU32(3);
    answer.WriteU16(7777);
    uint32_t version = 0;
    uint16_t port = 0;
    ASSERT_TRUE(ReadProxyServerInitAnswer(answer, version, port));
    EXPECT_EQ(version, 3u);
    EXPECT_EQ(port, 7777);
    BitStream relayedInit;
    relayedInit.WriteU32(9);
    uint32_t proxyVersion = 0;
    EXPECT_FALSE(ReadClientInit(relayedInit, true, proxyVersion, version));
    BitStream test;
    WriteConnectionTestRequest(test, 25000);
    // The port takes four bytes here, against two inside an address.
    EXPECT_EQ(HexText(test), "FD000061A8");
}
