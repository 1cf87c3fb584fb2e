/*
 * Checks how received ids are recorded, so that duplicates are refused and losses counted. Packet
 * ids go into a window of 512 bits, while reliable ids go through ReliableReceiveFilter, which
 * uses an AckWindow or a ring of bytes depending on the protocol kind. Both reliable forms refuse
 * to move forward over an id that has not arrived, and an accepted id asks for its acknowledgement
 * to be repeated. The last test covers the length field in front of each part of a combined
 * message.
 */
#include "Modules/VIVERE/ReceiveWindows.h"
#include "Modules/VIVERE/AckWindow.h"
#include "Modules/NetworkSockets/Tests/ConsoleText.h"
#include <gtest/gtest.h>

namespace
{
TEST(PacketReceiveWindow, DuplicatesLossAndFarAhead)
{
    PacketReceiveWindow window;
    ClearPacketReceiveWindow(window);
    EXPECT_FALSE(RecordPacketId(window, 7).duplicate);  // not started: nothing recorded
    ResetPacketReceiveWindow(window, 100);
    // The id given to the reset counts as received already.
    EXPECT_TRUE(RecordPacketId(window, 100).duplicate);
    PacketIdRecord next = RecordPacketId(window, 101);
    EXPECT_FALSE(next.duplicate);
    EXPECT_EQ(next.lost, 0u);
    PacketReceiveWindow before = window;
    // 700 is 599 ahead of 101, more than the window spans. The packet is reported as far ahead,
    // and neither newest nor the bits may change.
    EXPECT_EQ(RecordPacketId(window, 700).lost, kPacketIdFarAhead);
    EXPECT_EQ(window.newest, before.newest);
    EXPECT_EQ(memcmp(window.bits, before.bits, sizeof(window.bits)), 0);

    // Exactly 512 behind the newest is outside: not a duplicate and nothing is recorded.
    ResetPacketReceiveWindow(window, 1000);
    RecordPacketId(window, 1001);  // bit for 489 (512 behind 1001) is outside
    before = window;
    EXPECT_FALSE(RecordPacketId(window, 489).duplicate);
    EXPECT_EQ(memcmp(window.bits, before.bits, sizeof(window.bits)), 0);
}

// A skipped id is counted as lost when it leaves the window, not when the gap appears: recording
// 301 after 299 still reports 0.
TEST(PacketReceiveWindow, AJumpOf512CountsTheIdsThatLeaveUnreceived)
{
    PacketReceiveWindow window;
    ResetPacketReceiveWindow(window, 0);
    for (uint16_t id = 1; id <= 511; ++id)
    {
        if (id != 300)
        {
            EXPECT_EQ(RecordPacketId(window, id).lost, 0u) << id;
        }
    }
    // The jump to 1023 pushes out ids 0 to 511 together, and 300 is the one among them that never
    // arrived.
    const PacketIdRecord jump = RecordPacketId(window, 511 + 512);
    EXPECT_FALSE(jump.duplicate);
    EXPECT_EQ(jump.lost, 1u);
    // Ids that arrive late are found again inside the window.
    ResetPacketReceiveWindow(window, 10);
    EXPECT_EQ(RecordPacketId(window, 13).lost, 0u);
    EXPECT_FALSE(RecordPacketId(window, 12).duplicate);
    EXPECT_TRUE(RecordPacketId(window, 12).duplicate);
}

// Starts with a full window of 32 bits and 100 as the newest id, so ids 69 to 100 count as
// received.
class LegacyFilter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state = {};
        state.protocolKind = 0;
        state.ackWindow = CreateAckWindow(1);
        state.lastReliableId = 100;
    }
    void TearDown() override { DestroyAckWindow(state.ackWindow); }
    ReliableReceiveState state;
};

TEST_F(LegacyFilter, OlderDuplicateAndYoungerThanTheWindow)
{
    ConsoleText console;
    // 68 is 32 behind the newest, one more than the highest bit, 31, can stand for.
    EXPECT_FALSE(AcceptLegacyReliableId(state, 68));
    EXPECT_EQ(console.Get(), "Warning: receive reliable message older then window size\n");
    console.Clear();
    // 69 lies inside a window that counts everything before as received: clear it first.
    state.ackWindow->Advance(32);
    EXPECT_TRUE(AcceptLegacyReliableId(state, 69));
    EXPECT_EQ(state.ackRepeatCount, 3);
    state.ackRepeatCount = 0;
    EXPECT_FALSE(AcceptLegacyReliableId(state, 69));
    EXPECT_EQ(state.ackRepeatCount, 3);  // a duplicate is acknowledged again
    EXPECT_TRUE(console.Get().empty());
    // 133 is 33 ahead of 100, beyond the 32 bits of the window.
    EXPECT_FALSE(AcceptLegacyReliableId(state, 133));
    EXPECT_EQ(console.Get(), "Warning: receive reliable message younger than window size last was {100} incoming is {133}\n");
}

TEST_F(LegacyFilter, MovesForwardOnlyOverReceivedIds)
{
    ConsoleText console;
    // A step of 32 pushes out 69 to 100, all received, so it is allowed. Bit 31 now stands for
    // 101, which has not arrived and blocks even a single step to 133.
    EXPECT_TRUE(AcceptLegacyReliableId(state, 132));  // 32 ahead of a full window
    EXPECT_EQ(state.lastReliableId, 132);
    EXPECT_FALSE(AcceptLegacyReliableId(state, 133));  // 101..131 are missing
    EXPECT_EQ(console.Get(), "Warning: not all old messages was acknowledged\n");

    // The id arrives through the filter: big-endian on the wire, host order after it.
    uint8_t bytes[2] = {0, 120};
    uint8_t* cursor = bytes;
    // 120 is 12 behind 132 and still open, so it is accepted. The filter moves the cursor past the
    // id and rewrites the two bytes in place.
    EXPECT_TRUE(ReliableReceiveFilter(state, cursor));
    EXPECT_EQ(cursor, bytes + 2);
    uint16_t converted;
    memcpy(&converted, bytes, 2);
    EXPECT_EQ(converted, 120);
}

TEST(ReceivedIdRing, MovesByWholeBytesOnceTheyAreFull)
{
    ReceivedIdRing ring;
    InitReceivedIdRing(ring, 32);
    EXPECT_EQ(ring.base, 32);
    EXPECT_EQ(ring.sectionLength, 6);
    // Ids 1 to 8 fill the oldest byte, which may then be reused for 33 to 40. The base moves from
    // 32 to 40, and head goes on to the byte that is now the oldest.
    for (uint16_t id = 1; id <= 8; ++id)
        EXPECT_TRUE(AcceptReceivedId(ring, id)) << id;
    EXPECT_FALSE(AcceptReceivedId(ring, 8));  // duplicate
    EXPECT_TRUE(AcceptReceivedId(ring, 33));
    EXPECT_EQ(ring.base, 40);
    EXPECT_EQ(ring.head, 1);
    EXPECT_EQ(ring.bytes[0], 0x80);  // 33 is bit 7 (40 − 33) of the newest byte

    // 40 instead of 33 moves one byte, not two, and takes bit 0 of the newest byte.
    ReceivedIdRing other;
    InitReceivedIdRing(other, 32);
    for (uint16_t id = 1; id <= 8; ++id)
        AcceptReceivedId(other, id);
    EXPECT_TRUE(AcceptReceivedId(other, 40));
    EXPECT_EQ(other.base, 40);
    EXPECT_EQ(other.bytes[0], 0x01);
}

TEST(ReceivedIdRing, AGapHoldsTheRingUntilItIsFilled)
{
    ReceivedIdRing ring;
    InitReceivedIdRing(ring, 32);
    for (uint16_t id = 1; id <= 8; ++id)
        if (id != 5)
            AcceptReceivedId(ring, id);
    // Without 5 the oldest byte is not full, so the ring cannot move and 33 is refused; it can be
    // accepted once 5 has come.
    EXPECT_FALSE(AcceptReceivedId(ring, 33));
    EXPECT_TRUE(AcceptReceivedId(ring, 5));
    EXPECT_TRUE(AcceptReceivedId(ring, 33));
    EXPECT_FALSE(AcceptReceivedId(ring, 33 + 33));  // beyond the window
    EXPECT_FALSE(AcceptReceivedId(ring, 8));        // older than the window now

    ReliableReceiveState state = {};
    state.protocolKind = 2;
    state.ring = ring;
    // The copied ring stands at base 40, where id 1 would be too old. The reset brings it back to
    // 32, so the filter accepts id 1 again.
    ResetReliableReceiveState(state);
    EXPECT_EQ(state.ring.base, 32);
    uint8_t bytes[2] = {0, 1};
    uint8_t* cursor = bytes;
    EXPECT_TRUE(ReliableReceiveFilter(state, cursor));
    EXPECT_EQ(state.ackRepeatCount, 3);
}

TEST(CombinedPartLength, OneAndTwoByteFormsAndTheirBounds)
{
    // A first byte below 0x80 is the length itself. Otherwise its low seven bits are the high part
    // and the next byte the low part: 0x81 0x00 is 256. The part must fit in the bytes behind the
    // length field, so 3 passes with four bytes left and 4 does not.
    struct Case { std::vector<uint8_t> bytes; int32_t length; uint32_t consumed; };
    const Case cases[] = {
        {{}, -1, 0},
        {{3, 1, 2, 3}, 3, 1},
        {{4, 1, 2, 3}, -1, 0},                  // not below the bytes left
        {{0x81, 0x00}, -1, 0},                  // 256 + 1 is not below 2
        {{0x80}, -1, 0},                        // cut short
        {std::vector<uint8_t>(300, 0x80), 128, 2},
    };
    for (const Case& c : cases)
    {
        const uint8_t* cursor = c.bytes.data();
        uint32_t left = uint32_t(c.bytes.size());
        EXPECT_EQ(ReadCombinedPartLength(cursor, left), c.length) << c.bytes.size();
        // Success consumes the length field but not the part; on failure the cursor and the bytes
        // left stay as they were.
        EXPECT_EQ(uint32_t(cursor - c.bytes.data()), c.consumed);
        EXPECT_EQ(left, uint32_t(c.bytes.size()) - c.consumed);
    }
}
} // namespace
