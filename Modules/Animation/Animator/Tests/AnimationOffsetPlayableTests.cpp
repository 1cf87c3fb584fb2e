/*
 * Checks a playable that applies a fixed rotation and position to the root transform its input has
 * written. The fixture connects a stub source to it, and Run sends one root-motion pass through
 * both and returns the fixture's motion record. The source writes its root anew on each pass that
 * has a record, so offsets do not add up from one Run to the next.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationOffsetPlayable.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Writes a fixed root transform into the motion record, as a clip's root-motion pass would.
class FixedRootPlayable final : public AnimationPlayable
{
public:
    void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        // Both checks are needed: one test runs without a motion record and then without a pose.
        if (output.pose != nullptr && output.pose->m_MotionOutput != nullptr)
            output.pose->m_MotionOutput->RootX = root;
    }
    xform root;
};

class AnimationOffsetPlayableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        offset = TOVAN_NEW(AnimationOffsetPlayable, kMemDirector)();
        source = TOVAN_NEW(FixedRootPlayable, kMemDirector)();
        graph.AddPlayable(*offset);
        graph.AddPlayable(*source);
        ASSERT_TRUE(Playable::Connect(source, 0, offset, -1));
        // One unit along z, so that a quarter turn about y visibly carries it onto x.
        source->root.t = float3(0.0f, 0.0f, 1.0f);
        pose.m_MotionOutput = &motion;
        output.pose = &pose;
    }
    const xform& Run()
    {
        offset->ProcessRootMotion(constant, input, output);
        return motion.RootX;
    }

    PlayableGraph graph;
    AnimationOffsetPlayable* offset = nullptr;
    FixedRootPlayable* source = nullptr;
    MotionOutput motion;
    AnimationNodeOutput pose;
    AnimationEvaluationConstant constant;
    AnimationEvaluationInput input;
    AnimationEvaluationOutput output;
};

TEST_F(AnimationOffsetPlayableTest, TheDefaultOffsetLeavesTheRootUnchanged)
{
    const xform& root = Run();
    EXPECT_EQ(root.t.x, 0.0f);
    EXPECT_EQ(root.t.z, 1.0f);
    EXPECT_EQ(root.q, float4(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(AnimationOffsetPlayableTest, TheOffsetTurnsThenMovesTheRoot)
{
    // Sine and cosine of 45 degrees, which makes a 90 degree turn about y. The root (0, 0, 1)
    // turns to (1, 0, 0) and then moves to (2, 0, 0); moving first would end at (1, 0, -1).
    const float h = std::sqrt(0.5f);
    offset->SetRotation(Quaternionf(0.0f, h, 0.0f, h));
    offset->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    const xform& root = Run();
    EXPECT_NEAR(root.t.x, 2.0f, 1e-6f);
    EXPECT_NEAR(root.t.y, 0.0f, 1e-6f);
    EXPECT_NEAR(root.t.z, 0.0f, 1e-6f);
    EXPECT_NEAR(root.q.y, h, 1e-6f);
    EXPECT_NEAR(root.q.w, h, 1e-6f);
}

// A script's default quaternion is all zeros: the root keeps a usable rotation.
TEST_F(AnimationOffsetPlayableTest, AZeroOrUnnormalisedRotationActsAsItsNormalisedValue)
{
    struct Case
    {
        Quaternionf stored;
        Quaternionf answered;
    };
    // Lengths 2 and 3 are scaled to 1, while a length of zero or 1e-16 is too short to give a
    // direction and is answered with the identity.
    const Case cases[] = {
        {Quaternionf(0.0f, 0.0f, 0.0f, 2.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
        {Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
        {Quaternionf(0.0f, 0.0f, 1e-16f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
        {Quaternionf(0.0f, 0.0f, 3.0f, 0.0f), Quaternionf(0.0f, 0.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        offset->SetRotation(c.stored);
        // The value is stored as given and normalised only for the answer: a w of 2 stays 2 here,
        // and GetRotation gives 1.
        EXPECT_EQ(offset->GetStoredRotation().w, c.stored.w);
        const Quaternionf q = offset->GetRotation();
        EXPECT_FLOAT_EQ(q.z, c.answered.z);
        EXPECT_FLOAT_EQ(q.w, c.answered.w);
        motion.RootX = xform();
        const xform& root = Run();
        // This is the squared length, which is 1 exactly when the length is.
        const float length = root.q.x * root.q.x + root.q.y * root.q.y + root.q.z * root.q.z + root.q.w * root.q.w;
        EXPECT_NEAR(length, 1.0f, 1e-5f);
        EXPECT_TRUE(std::isfinite(root.t.x) && std::isfinite(root.t.z));
    }
}

TEST_F(AnimationOffsetPlayableTest, WithoutAMotionRecordItOnlyForwards)
{
    offset->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    pose.m_MotionOutput = nullptr;
    Run();
    // Run still returns the fixture's own record, which the pass could not reach; an applied
    // offset would show as 5.
    EXPECT_EQ(motion.RootX.t.x, 0.0f);
    output.pose = nullptr;
    Run();
}

TEST_F(AnimationOffsetPlayableTest, SettingItsTimeSetsItsInputs)
{
    // The time is set on the offset alone and must arrive at the source connected below it.
    offset->SetTime(2.5);
    EXPECT_EQ(source->GetTime(), 2.5);
}
}
