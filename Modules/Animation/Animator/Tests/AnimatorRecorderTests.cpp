/*
 * Checks how recorded animator frames are stored, timed and found again, in a ring of fixed size
 * or, when zero frames are asked for, in a recording that grows. Allocate has to come before
 * Record, which copies the given state and places it one delta after the current time. FindFrame
 * hands back pointers to the stored copies and moves the current time, so a seek also decides
 * where the next frame goes. Most cases number their frames through the root state, to tell which
 * frame was found and not just its time.
 */
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/AnimatorRecorder.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/BlobWrite.h"

namespace
{
const char* const kAllocationFailed = "Could not record Animator. Frame allocation has failed.";

// Each recorded root state carries its frame number in the pivot weight.
void RecordFrames(AnimatorRecorder& recorder, int32_t count, float deltaTime, const ControllerMemory* controller = nullptr)
{
    AvatarMemory root;
    for (int32_t i = 0; i < count; ++i)
    {
        root.m_PivotWeight = float(i);
        // The size of 0 says that the controller memory isn't one contiguous block; the last test
        // passes a real size instead.
        recorder.Record(root, controller, 0, deltaTime);
    }
}

TEST(AnimatorRecorder, ARingKeepsTheNewestFramesAndFindsTheFrameOfATime)
{
    AnimatorRecorder recorder(kMemAnimation);
    recorder.Allocate(3);
    // An allocated but empty recorder answers -1 for its times, which can't be mistaken for a
    // first frame at time 0.
    EXPECT_EQ(recorder.GetStartTime(), -1.0f);
    EXPECT_EQ(recorder.GetStopTime(), -1.0f);
    EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);

    // Five frames get the times 0, 0.1, 0.2, 0.3 and 0.4. The ring has three slots, so frames 0
    // and 1 are overwritten and the recording starts at 0.2.
    RecordFrames(recorder, 5, 0.1f);
    EXPECT_FLOAT_EQ(recorder.GetStartTime(), 0.2f);
    EXPECT_FLOAT_EQ(recorder.GetStopTime(), 0.4f);

    struct Case
    {
        float time;
        float found;
        float frame;
    };
    // The frame found is the last one not later than the time: 0.25 gives 0.2 and 0.35 gives 0.3.
    // Times outside the recording go to its ends, 0.1 to frame 2 and 9 to frame 4.
    const Case cases[] = {{0.25f, 0.2f, 2.0f}, {0.1f, 0.2f, 2.0f}, {9.0f, 0.4f, 4.0f}, {0.35f, 0.3f, 3.0f}};
    for (const Case& c : cases)
    {
        const AvatarMemory* root = nullptr;
        const ControllerMemory* controller = nullptr;
        EXPECT_FLOAT_EQ(recorder.FindFrame(c.time, root, controller), c.found) << c.time;
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->m_PivotWeight, c.frame) << c.time;
        EXPECT_EQ(controller, nullptr);
        EXPECT_FLOAT_EQ(recorder.GetCurrentTime(), c.found);
    }
}

TEST(AnimatorRecorder, TheFirstFrameHasTimeZeroWhateverItsDelta)
{
    AnimatorRecorder recorder(kMemAnimation);
    recorder.Allocate(4);
    // The first delta has no earlier frame to count from and is ignored, so two frames with a
    // delta of 5 lie at 0 and 5, not at 5 and 10.
    RecordFrames(recorder, 2, 5.0f);
    EXPECT_EQ(recorder.GetStartTime(), 0.0f);
    EXPECT_EQ(recorder.GetStopTime(), 5.0f);
}

TEST(AnimatorRecorder, RecordingBeforeAllocateIsRefused)
{
    AnimatorRecorder recorder(kMemAnimation);
    LogCapture log;
    // Each refused call logs its own error, two for two frames. A search then returns time 0 with
    // a null root, so callers have to check the pointer and not the time.
    RecordFrames(recorder, 2, 0.1f);
    EXPECT_EQ(log.Count(kAllocationFailed), 2u);
    EXPECT_EQ(recorder.GetStoredFrameCount(), 0u);
    const AvatarMemory* root = nullptr;
    const ControllerMemory* controller = nullptr;
    EXPECT_EQ(recorder.FindFrame(0.0f, root, controller), 0.0f);
    EXPECT_EQ(root, nullptr);
}

TEST(AnimatorRecorder, ALargeRequestIsCappedWithAWarning)
{
    AnimatorRecorder recorder(kMemAnimation);
    LogCapture log;
    recorder.Allocate(20000);
    EXPECT_TRUE(log.Contains("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated."));
    EXPECT_EQ(recorder.GetFrameCount(), 10000);
    // Nothing has been recorded yet, so for a ring this counts the slots Allocate made. In a
    // growing recording the same call counts the recorded frames.
    EXPECT_EQ(recorder.GetStoredFrameCount(), 10000u);
}

// A forgotten StopRecording grows an unbounded recording every frame: it keeps recording, and
// says so once.
TEST(AnimatorRecorder, AnUnboundedRecordingGrowsPastTheRingLimitAndWarnsOnce)
{
    AnimatorRecorder recorder(kMemAnimation);
    recorder.Allocate(0);
    // The capture starts after Allocate, so the single warning counted below comes from recording.
    LogCapture log;
    RecordFrames(recorder, 10050, 0.5f);
    EXPECT_EQ(recorder.GetStoredFrameCount(), 10050u);
    EXPECT_EQ(recorder.GetStartTime(), 0.0f);
    // The first frame is at 0, so the 10050th lies 10049 deltas later, at 5024.5.
    EXPECT_FLOAT_EQ(recorder.GetStopTime(), 10049 * 0.5f);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u);

    // Allocating again clears it.
    recorder.Allocate(0);
    EXPECT_EQ(recorder.GetStoredFrameCount(), 0u);
    EXPECT_EQ(recorder.GetStopTime(), -1.0f);
}

// After a seek, the next frame continues from the found one.
TEST(AnimatorRecorder, RecordingAfterFindFrameContinuesFromTheFoundFrame)
{
    // 0 selects the growing recording and 8 a ring with room to spare, as both have to cut off
    // their later frames in the same way.
    for (int32_t frameCount : {0, 8})
    {
        AnimatorRecorder recorder(kMemAnimation);
        recorder.Allocate(frameCount);
        RecordFrames(recorder, 5, 1.0f);
        const AvatarMemory* root = nullptr;
        const ControllerMemory* controller = nullptr;
        // The frames lie at 0 to 4, so 1.5 finds the one at 1. The next frame is placed at 1 +
        // 0.25 = 1.25 and those at 2, 3 and 4 are gone: the stop time is 1.25 and a search for 9
        // ends there.
        recorder.FindFrame(1.5f, root, controller);
        RecordFrames(recorder, 1, 0.25f);
        EXPECT_EQ(recorder.GetCurrentTime(), 1.25f) << frameCount;
        EXPECT_EQ(recorder.GetStopTime(), 1.25f) << frameCount;
        EXPECT_EQ(recorder.FindFrame(9.0f, root, controller), 1.25f) << frameCount;
    }
}

TEST(AnimatorRecorder, AFoundControllerMemoryIsACopyThatAsksForAGraphRebuild)
{
    ChainedBlockAllocator pool(kMemAnimation);
    const ControllerConstant* constant = controller_test::MakeController(pool);
    ControllerMemory* memory = CreateControllerMemory(*constant, pool);
    memory->m_StateMachineMemory[0]->m_CurrentStatePreviousTime = 0.75f;

    AnimatorRecorder recorder(kMemAnimation);
    recorder.Allocate(2);
    RecordFrames(recorder, 1, 0.1f, memory);
    // The source is changed after recording. Finding 0.75 in the stored frame then proves that the
    // nested state machine memory was copied, not just pointed to.
    memory->m_StateMachineMemory[0]->m_CurrentStatePreviousTime = 0.0f;

    const AvatarMemory* rootFound = nullptr;
    const ControllerMemory* found = nullptr;
    recorder.FindFrame(0.0f, rootFound, found);
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found, memory);
    ASSERT_EQ(found->m_StateMachineCount, memory->m_StateMachineCount);
    EXPECT_EQ(found->m_StateMachineMemory[0]->m_CurrentStatePreviousTime, 0.75f);
    // The flag is set in the recorded copy alone. The live memory keeps it false, so recording
    // doesn't disturb the animator being recorded.
    EXPECT_TRUE(found->m_StateMachineMemory[0]->m_ResetPlayableGraph);
    EXPECT_FALSE(memory->m_StateMachineMemory[0]->m_ResetPlayableGraph);

    // A memory that already is one block is copied as its bytes, into the same kind of copy.
    dynamic_array<uint8_t> block(kMemTempAlloc);
    BlobWrite writer(block);
    writer.Transfer(*memory, "Base");
    // The structure is used in place inside `block`, so the array has to outlive `relocated` and
    // must not grow while it is in use.
    ControllerMemory* relocated = reinterpret_cast<ControllerMemory*>(block.data());
    relocated->m_StateMachineMemory[0]->m_CurrentStatePreviousTime = 0.5f;
    AvatarMemory root;
    // The nonzero size selects the copy by bytes. The frame lands at 0 + 0.1, and the ring of two
    // has room for it beside the first.
    recorder.Record(root, relocated, block.size(), 0.1f);
    relocated->m_StateMachineMemory[0]->m_CurrentStatePreviousTime = 0.0f;
    EXPECT_FLOAT_EQ(recorder.FindFrame(0.1f, rootFound, found), 0.1f);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_StateMachineMemory[0]->m_CurrentStatePreviousTime, 0.5f);
}
}
