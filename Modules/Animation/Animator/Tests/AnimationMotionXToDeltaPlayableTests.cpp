/*
 * Checks how a playable turns the absolute motion X written by its input into per-frame
 * velocities. The fixture feeds it from a stub source; each Frame call sets the source's
 * transform, clears the shared motion record, runs one root-motion pass and hands that record
 * back. The playable remembers the last motion X between passes, so the order of the Frame calls
 * within a test decides every expected number.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationMotionXToDeltaPlayable.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Writes an absolute motion X into the record, as a clip's root-motion pass would; `valid` false
// stands for a pass that computed no motion.
class MotionXSource final : public AnimationPlayable
{
public:
    void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        output.pose->m_MotionOutput->MotionX = motionX;
        output.pose->m_MotionFlag = valid;
    }
    xform motionX;
    bool valid = true;
};

class AnimationMotionXToDeltaPlayableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        delta = TOVAN_NEW(AnimationMotionXToDeltaPlayable, kMemDirector)();
        source = TOVAN_NEW(MotionXSource, kMemDirector)();
        graph.AddPlayable(*delta);
        graph.AddPlayable(*source);
        ASSERT_TRUE(Playable::Connect(source, 0, delta, -1));
        frameInput.m_DeltaTime = 0.5f;
        frameInput.m_LinearVelocityBlending = true;
        input.frameInput = &frameInput;
        pose.m_MotionOutput = &motion;
        output.pose = &pose;
    }
    // One frame with the root at x along the axis, turned by yawDegrees about y.
    const MotionOutput& Frame(float x, float yawDegrees = 0.0f, bool valid = true)
    {
        // Half the yaw in radians, as a quaternion needs: 90 degrees gives 0.785, hence (0,
        // 0.7071, 0, 0.7071).
        const float half = yawDegrees * 3.14159265f / 360.0f;
        source->motionX = xform(float3(x, 0.0f, 0.0f), float4(0.0f, std::sin(half), 0.0f, std::cos(half)), float3(1.0f, 1.0f, 1.0f));
        source->valid = valid;
        // Record and flag are cleared first, so what a test reads comes from this pass. The
        // returned reference is to this one record, and the next Frame call overwrites it.
        ClearMotionOutput(motion);
        pose.m_MotionFlag = false;
        delta->ProcessRootMotion(constant, input, output);
        return motion;
    }

    PlayableGraph graph;
    AnimationMotionXToDeltaPlayable* delta = nullptr;
    MotionXSource* source = nullptr;
    MotionOutput motion;
    AnimationNodeOutput pose;
    AvatarInput frameInput;
    AnimationEvaluationConstant constant;
    AnimationEvaluationInput input;
    AnimationEvaluationOutput output;
};

TEST_F(AnimationMotionXToDeltaPlayableTest, TheSecondFrameGivesTheChangeSinceTheFirst)
{
    EXPECT_TRUE(delta->HasMotionXToDelta());
    // With no earlier frame to compare with, standing at x = 1 gives no velocity.
    EXPECT_EQ(Frame(1.0f).Velocity.x, 0.0f);
    EXPECT_TRUE(delta->HasPrevious());
    const MotionOutput& second = Frame(2.0f, 90.0f);
    EXPECT_FLOAT_EQ(second.DeltaTime, 0.5f);
    // One unit in 0.5 s is 2 per second; the 90 degree turn over the same time is pi radians per
    // second.
    EXPECT_FLOAT_EQ(second.Velocity.x, 2.0f);
    EXPECT_NEAR(second.AngularVelocity.y, 3.14159265f, 1e-4f);
    // The third step is seen from the turned root: +x of the animation is +z of a root turned 90°.
    const MotionOutput& third = Frame(3.0f, 90.0f);
    EXPECT_NEAR(third.Velocity.z, 2.0f, 1e-5f);
    EXPECT_NEAR(third.Velocity.x, 0.0f, 1e-5f);
    EXPECT_NEAR(third.AngularVelocity.y, 0.0f, 1e-5f);
}

TEST_F(AnimationMotionXToDeltaPlayableTest, AFrameWithoutMotionXRestartsTheChain)
{
    Frame(1.0f);
    Frame(5.0f, 0.0f, false);
    EXPECT_FALSE(delta->HasPrevious());
    // Neither 1 nor 5 serves as the previous x here: they would give velocities of 2 and -6.
    EXPECT_EQ(Frame(2.0f).Velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(Frame(3.0f).Velocity.x, 2.0f);
}

TEST_F(AnimationMotionXToDeltaPlayableTest, NoTimeGivesNoVelocityAndWithoutBlendingTheVelocityIsTheStep)
{
    Frame(1.0f);
    frameInput.m_DeltaTime = 0.0f;
    const MotionOutput& still = Frame(2.0f, 45.0f);
    EXPECT_EQ(still.Velocity.x, 0.0f);
    EXPECT_EQ(still.AngularVelocity.y, 0.0f);
    EXPECT_TRUE(std::isfinite(still.Velocity.x));

    frameInput.m_DeltaTime = 0.5f;
    frameInput.m_LinearVelocityBlending = false;
    // Makes x = 2 without a turn the previous root, so the next step is 1 along an unturned axis.
    Frame(2.0f);
    // The step of 1 is not divided by the 0.5 s; with blending it would read 2.
    EXPECT_FLOAT_EQ(Frame(3.0f).Velocity.x, 1.0f);
}
}
