// The clip playable's state around time steps and clip changes: the entered-state flag of the
// first real step, the previous time and the binding request of a clip change.
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace animationclipplayabletest
{
// Drives clip playables by hand, without an Animator, and checks the state they keep between
// calls. Each test takes a new playable from the fixture's graph, calls AdvanceTime, SetTime,
// SetClip or ProcessAnimation on it and reads the result through getters or the output pose. The
// step tests follow the first-evaluation state from 0 through 1 to 2, the clip test follows the
// request for bindings, and the last test evaluates a humanoid playable that has no clip.
class AnimationClipPlayableTest : public ::testing::Test
{
protected:
    // The playable is handed to the graph, and the tests do not delete it themselves.
    AnimationClipPlayable* NewClipPlayable()
    {
        AnimationClipPlayable* p = TOVAN_NEW(AnimationClipPlayable, kMemDirector)();
        graph.AddPlayable(*p);
        return p;
    }
    PlayableGraph graph;
};

TEST_F(AnimationClipPlayableTest, TheFirstNonZeroStepMarksTheStateEntered)
{
    struct Case
    {
        const char* name;
        // Only the first count entries are used as steps.
        double deltas[3];
        int count;
        int32_t code;
        int32_t firstEval;
    };
    // Steps of 0.1, 0.1 and 0.1 give first-evaluation states 1, 2 and 2, with the entered event
    // present only after the first. A step of 0 leaves the state at 0, so the 0.1 after it still
    // counts as the first.
    const Case cases[] = {
        {"never advanced", {}, 0, AnimationClipPlayable::kNoStateEvent, 0},
        {"a zero step enters nothing", {0.0}, 1, AnimationClipPlayable::kNoStateEvent, 0},
        {"the first real step enters", {0.0, 0.1}, 2, AnimationClipPlayable::kStateEntered, 1},
        {"the next step clears the flag", {0.1, 0.1}, 2, AnimationClipPlayable::kNoStateEvent, 2},
        {"and it stays cleared", {0.1, 0.1, 0.1}, 3, AnimationClipPlayable::kNoStateEvent, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The state never returns to 0 in these steps, so each case needs a new playable.
        AnimationClipPlayable* p = NewClipPlayable();
        for (int i = 0; i < c.count; ++i)
            p->AdvanceTime(c.deltas[i]);
        EXPECT_EQ(p->GetStateEventCode(), c.code);
        EXPECT_EQ(p->GetFirstEvalState(), c.firstEval);
    }
}

TEST_F(AnimationClipPlayableTest, APausedPlayableKeepsItsState)
{
    AnimationClipPlayable* p = NewClipPlayable();
    p->SetPlayState(kPlayStatePaused);
    // On a playing playable this step would raise the entered event and move the state to 1.
    p->AdvanceTime(0.1);
    EXPECT_EQ(p->GetFirstEvalState(), 0);
    EXPECT_EQ(p->GetStateEventCode(), AnimationClipPlayable::kNoStateEvent);
}

TEST_F(AnimationClipPlayableTest, StepsAndSetTimeRememberThePreviousTime)
{
    AnimationClipPlayable* p = NewClipPlayable();
    p->AdvanceTime(0.25);
    p->AdvanceTime(0.25);
    // Compared with the current time minus the last step, so the check does not depend on the time
    // a new playable starts at.
    EXPECT_FLOAT_EQ(p->GetPreviousTime(), float(p->GetTime() - 0.25));
    const float before = float(p->GetTime());
    p->SetTime(2.0);
    // A jump records the time it left, not the target less some step.
    EXPECT_FLOAT_EQ(p->GetPreviousTime(), before);
}

TEST_F(AnimationClipPlayableTest, OnlyADifferentClipAsksForNewBindings)
{
    rendertest::EnsureRendererEnvironment();
    testmanagers::EnsureManagerContext();
    AnimationClip* a = NewObject<AnimationClip>();
    AnimationClip* b = NewObject<AnimationClip>();
    AnimationClipPlayable* p = NewClipPlayable();
    p->SetClip(a);
    EXPECT_TRUE(p->GetBindingsDirty());
    // Allocating the bindings is what answers the request; without it the flag would still be set
    // and the next check could not tell whether setting the same clip raised it.
    p->AllocateBindings(AnimationEvaluationConstant(), nullptr);
    ASSERT_FALSE(p->GetBindingsDirty());
    p->SetClip(a);
    EXPECT_FALSE(p->GetBindingsDirty());
    p->SetClip(b);
    EXPECT_TRUE(p->GetBindingsDirty());

    // Clip a was replaced, so only b is reported.
    AnimationClipList clips;
    p->CollectAnimationClips(clips);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], b);
    AnimationPlayableList playables;
    p->CollectClipPlayables(playables);
    ASSERT_EQ(playables.size(), 1u);
    EXPECT_EQ(playables[0], p);
    // The playable still refers to b, so it goes before the clips do.
    graph.DestroyPlayable(p->GetHandle());
    DestroySingleObject(a);
    DestroySingleObject(b);
}

TEST_F(AnimationClipPlayableTest, AHumanoidPlayableWithoutAClipResetsItsPoseAndAsksForFootIK)
{
    LabelAllocator allocator(kMemAnimation);
    const uint32_t types[] = {kFloatType};
    ValueArrayConstant* values = CreateValueArrayConstantFromTypes(types, 1, allocator);
    AnimationNodeOutput* pose = CreateAnimationNodeOutput(*values, true, true, false, allocator);
    ASSERT_NE(pose->m_HumanPose, nullptr);
    // The pose starts with leftovers in the muscle, the velocity and both flags, so a playable
    // that merely wrote nothing would fail the checks below.
    pose->m_HumanPose->m_DoFArray[0] = 0.5f;
    pose->m_HumanPoseFlag = true;
    pose->m_MotionOutput->Velocity = float4(1, 0, 0, 0);
    pose->m_MotionFlag = true;
    AnimationEvaluationConstant constant;
    constant.isHuman = 1;
    AnimationEvaluationOutput output;
    output.pose = pose;

    AnimationClipPlayable* p = NewClipPlayable();
    // No clip was set and no bindings were allocated, so this evaluation has to work without
    // either.
    p->ProcessAnimation(constant, AnimationEvaluationInput(), output);
    EXPECT_EQ(pose->m_HumanPose->m_DoFArray[0], 0.0f);
    EXPECT_FALSE(pose->m_HumanPoseFlag);
    EXPECT_EQ(pose->m_MotionOutput->Velocity, float4());
    EXPECT_FALSE(pose->m_MotionFlag);
    EXPECT_TRUE(output.footIK);

    DestroyAnimationNodeOutput(pose, allocator);
    DestroyValueArrayConstant(values, allocator);
}
}
