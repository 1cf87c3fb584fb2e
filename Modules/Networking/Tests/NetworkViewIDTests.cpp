#include "Modules/Networking/NetworkViewID.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/StatePacker.h"
#include "Modules/Networking/ViewIDBatchAllocator.h"
#include "Runtime/Testing/LogCapture.h"
#include "Modules/Networking/Tests/BitText.h"
#include <gtest/gtest.h>
#include <string>

using raklite::BitStream;

namespace
{
NetworkViewID Scene(uint32_t id, uint32_t prefix)
{
    NetworkViewID v = NetworkViewID::MakeSceneViewID(id);
    v.SetLevelPrefix(prefix);
    return v;
}

} // namespace

TEST(NetworkViewID, CompactFormsTakeSixteenOrThirtyTwoBitsAndReadBack)
{
    struct Case { NetworkViewID id; uint32_t bits; const char* hex; };
    const Case cases[] = {
        {NetworkViewID::MakeAllocatedViewID(0x2ABC), 16, "6F2A"},
        {Scene(5, 2), 16, "0814"},
        {Scene(1023, 15), 16, nullptr},
        {Scene(1024, 0), 32, nullptr},
        {Scene(5, 16), 32, nullptr},
        {Scene(16383, 32767), 32, nullptr},
        {NetworkViewID::MakeAllocatedViewID(16383), 16, nullptr},
        {NetworkViewID::MakeAllocatedViewID(16384), 32, nullptr},
        {NetworkViewID::MakeAllocatedViewID(536870911), 32, nullptr},
        {NetworkViewID(), 16, "4000"},
    };
    for (const Case& c : cases)
    {
        BitStream stream;
        ASSERT_TRUE(c.id.Write(stream)) << c.id.ToString().c_str();
        EXPECT_EQ(stream.BitsUsed(), c.bits) << c.id.ToString().c_str();
        if (c.hex != nullptr)
        {
            EXPECT_EQ(HexText(stream), c.hex);
        }
        // Enough bits after it for any form, as inside a message.
        stream.WriteU32(0);
        stream.WriteU32(0);
        NetworkViewID back;
        ASSERT_TRUE(back.Read(stream));
        EXPECT_EQ(back, c.id) << c.id.ToString().c_str();
        EXPECT_EQ(stream.UnreadBits(), 64u);
    }
}

TEST(NetworkViewID, IdentifiersOutsideTheFormsWriteNothing)
{
    for (const NetworkViewID& id : {Scene(20000, 0), Scene(5, 32768), NetworkViewID::MakeAllocatedViewID(536870912)})
    {
        BitStream stream;
        EXPECT_FALSE(id.IsWritable());
        EXPECT_FALSE(id.Write(stream));
        EXPECT_EQ(stream.BitsUsed(), 0u);
    }
}

TEST(NetworkViewID, AWriterRefusesTheMessageOfAnIdentifierItCannotCarry)
{
    LogCapture log;
    BitStream stream;
    StatePacker packer(stream, false);
    NetworkViewID id = Scene(20000, 1);
    int32_t after = 7;
    packer.Serialize(id);
    packer.Serialize(after);
    EXPECT_FALSE(packer.IsOk());
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(log.Contains("SceneID: 20000 Level Prefix: 1"));
}

TEST(NetworkViewID, ReadingNeedsTheBitsOfItsForm)
{
    // 1, 1 (the 64-bit form), kind 0: a scene identifier with id and prefix 0, three bits read.
    BitStream wide;
    wide.Write1();
    wide.Write1();
    wide.Write0();
    for (int i = 0; i < 62; ++i)
        wide.Write1();
    NetworkViewID id = NetworkViewID::MakeAllocatedViewID(9);
    ASSERT_TRUE(id.Read(wide));
    EXPECT_EQ(id, Scene(0, 0));
    EXPECT_EQ(wide.ReadOffset(), 3u);

    struct Case { uint32_t leadBits; uint32_t lead; uint32_t fill; };
    const Case shortCases[] = {
        {0, 0, 15},   // 15 bits or fewer: nothing at all
        {2, 2, 27},   // the 32-bit form with fewer than 30 bits after its size bits
        {2, 3, 59},   // the 64-bit form with fewer than 62
    };
    for (const Case& c : shortCases)
    {
        BitStream stream;
        for (uint32_t i = c.leadBits; i-- > 0;)
            stream.WriteBit(((c.lead >> i) & 1u) != 0);
        for (uint32_t i = 0; i < c.fill; ++i)
            stream.Write1();
        NetworkViewID back = Scene(3, 3);
        EXPECT_FALSE(back.Read(stream));
        EXPECT_TRUE(back.IsUnassigned());
    }
}

TEST(NetworkViewID, TextsAndOrdering)
{
    EXPECT_STREQ(Scene(5, 2).ToString().c_str(), "SceneID: 5 Level Prefix: 2");
    EXPECT_STREQ(NetworkViewID::MakeAllocatedViewID(7).ToString().c_str(), "AllocatedID: 7");
    EXPECT_TRUE(Scene(1, 9) < Scene(2, 0));
    EXPECT_TRUE(Scene(2, 0) < Scene(2, 1));
    EXPECT_TRUE(NetworkViewID::MakeAllocatedViewID(2) < Scene(2, 0));
    EXPECT_NE(Scene(2, 0), NetworkViewID::MakeAllocatedViewID(2));
}

TEST(ViewIDBatchAllocator, BatchZeroSkipsIdZeroAndThenRunsOut)
{
    ViewIDBatchAllocator allocator;
    allocator.Clear(50, 100, 0, -1);
    allocator.FeedBatchOnServer(uint32_t(allocator.AddBatchOwner(0)));
    for (uint32_t expected = 1; expected <= 49; ++expected)
        ASSERT_EQ(allocator.AllocateViewID(), NetworkViewID::MakeAllocatedViewID(expected));
    EXPECT_TRUE(allocator.AllocateViewID().IsUnassigned());
    EXPECT_TRUE(allocator.AllocateViewID().IsUnassigned());
    allocator.FeedBatchOnServer(uint32_t(allocator.AddBatchOwner(0)));
    EXPECT_EQ(allocator.AllocateViewID(), NetworkViewID::MakeAllocatedViewID(50));
}

TEST(ViewIDBatchAllocator, BatchesToRequestReachTheMinimum)
{
    struct Case { uint32_t available; int32_t requested; int32_t expected; };
    const Case cases[] = {{0, 0, 2}, {30, 0, 2}, {50, 0, 1}, {100, 0, 0}, {0, 1, 1}, {0, 2, 0}};
    for (const Case& c : cases)
    {
        ViewIDBatchAllocator allocator;
        allocator.Clear(50, 100, 0, 1);
        const uint32_t batches = (c.available + 49) / 50;
        for (uint32_t b = 0; b < batches; ++b)
            allocator.FeedBatchOnClient(3 + b);
        for (uint32_t i = c.available; i < batches * 50; ++i)
            (void)allocator.AllocateViewID();
        allocator.SetRequestedBatches(c.requested);
        EXPECT_EQ(allocator.BatchesToRequest(), c.expected) << c.available << " available, " << c.requested << " requested";
    }
}

TEST(ViewIDBatchAllocator, OwnersOnTheServerAndOnAClient)
{
    ViewIDBatchAllocator server;
    server.Clear(50, 100, 0, -1);
    for (int32_t owner : {0, 3, 5})
        server.AddBatchOwner(owner);
    EXPECT_EQ(server.FindOwner(NetworkViewID::MakeAllocatedViewID(120)), 5);
    EXPECT_EQ(server.FindOwner(NetworkViewID::MakeAllocatedViewID(150)), -1);
    EXPECT_EQ(server.FindOwner(NetworkViewID::MakeAllocatedViewID(60)), 3);
    EXPECT_EQ(server.FindOwner(Scene(120, 1)), 0);

    ViewIDBatchAllocator client;
    client.Clear(50, 100, 0, 4);
    client.FeedBatchOnClient(2);
    EXPECT_EQ(client.FindOwner(NetworkViewID::MakeAllocatedViewID(120)), 4);
    EXPECT_EQ(client.FindOwner(NetworkViewID::MakeAllocatedViewID(150)), 0);
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::MakeAllocatedViewID(100));
}
