/*
 * Checks the byte layout of a frame state, its round trip and its behaviour when cut short, using
 * the real random, input and time managers from the fixture. Sender and receiver share one
 * process, so the tests write a message, change the managers' state to stand for the other side,
 * and read the message back.
 */
#include "Modules/ClusterRenderer/ClusterFrameSerializer.h"
#include "Modules/ClusterRenderer/Tests/ClusterTestSupport.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using clustertests::FrameStateManagersTest;

bool SameRandom(const RandomState& a, const RandomState& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Pins the layout that both ends of a cluster have to agree on. The clock section is covered by
// its size alone.
TEST_F(FrameStateManagersTest, FreshEngineStateIsRandomWordsSnapshotAndClockInThatOrder)
{
    GetScriptingRandom() = RandomState{0x01020304u, 5u, 6u, 0xA0B0C0D0u};
    dynamic_array<uint8_t> snapshot(kMemTempAlloc);
    input->WriteStateSnapshot(snapshot);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ClusterFrameSerializer().WriteFrameState(bytes);
    // The 16 is four random words of 4 bytes each.
    ASSERT_EQ(bytes.size(), 16 + snapshot.size() + size_t(TimeManager::kFrameStateSize));
    // Least significant byte first: 0x01020304 is written as 4, 3, 2, 1. Words with differing
    // bytes make a swapped order show up.
    const uint8_t randomWords[16] = {4, 3, 2, 1, 5, 0, 0, 0, 6, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(memcmp(bytes.data(), randomWords, 16), 0);
    EXPECT_EQ(memcmp(bytes.data() + 16, snapshot.data(), snapshot.size()), 0);
}

TEST_F(FrameStateManagersTest, RoundTripReplacesRandomInputAndClocks)
{
    const RandomState sent{11u, 22u, 33u, 44u};
    GetScriptingRandom() = sent;
    const int32_t space = StringToKey("space");
    input->SetKeyState(space, true);
    // Two updates bring the sender to frame 2, the count expected after reading.
    time->Update();
    time->Update();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ClusterFrameSerializer().WriteFrameState(bytes);

    // The receiving side starts elsewhere: another random state, no key down, frame 0.
    GetScriptingRandom() = RandomState{1u, 2u, 3u, 4u};
    input->SetKeyState(space, false);
    time->ResetTime();
    // Guards the test itself: if the reset left the count at 2, the last check would pass without
    // the clock having been read.
    ASSERT_NE(time->GetFrameCount(), 2);
    // A receive buffer longer than the message: the bytes after it are never read.
    bytes.resize_initialized(bytes.size() + 100, 0xEE);
    LogCapture log;
    EXPECT_EQ(ClusterFrameSerializer().ReadFrameState(bytes), FrameStateReadResult::kApplied);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    EXPECT_TRUE(SameRandom(GetScriptingRandom(), sent));
    EXPECT_TRUE(input->GetKey(space));
    EXPECT_EQ(time->GetFrameCount(), 2);
}

// The random words are applied only once the input section has been accepted, so a break in either
// leaves them alone, while a break in the clock comes too late to hold them back.
TEST_F(FrameStateManagersTest, BrokenMessagesChangeNothingThatCameBeforeTheBreak)
{
    dynamic_array<uint8_t> message(kMemTempAlloc);
    ClusterFrameSerializer().WriteFrameState(message);
    const RandomState local{7u, 8u, 9u, 10u};
    struct Case
    {
        const char* name;
        size_t length;
        FrameStateReadResult result;
        bool randomApplied;
    };
    // The lengths pick the section that breaks: 15 is one byte short of the random words, 40 ends
    // 24 bytes into the input snapshot, and one byte less than the whole cuts the clock.
    const Case cases[] = {
        {"empty", 0, FrameStateReadResult::kTruncated, false},
        {"random words cut", 15, FrameStateReadResult::kTruncated, false},
        {"input cut", 40, FrameStateReadResult::kBadInput, false},
        {"clock cut", message.size() - 1, FrameStateReadResult::kBadTime, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set again for each case, because a message cut in the clock replaces it.
        GetScriptingRandom() = local;
        LogCapture log;
        EXPECT_EQ(ClusterFrameSerializer().ReadFrameState(message.data(), c.length), c.result);
        EXPECT_FALSE(log.Entries().empty());
        EXPECT_EQ(SameRandom(GetScriptingRandom(), local), !c.randomApplied);
    }
}
}
