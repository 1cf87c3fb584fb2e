/*
 * Checks the root motion that ComputeClipMotion derives from two sets of curve values, and the
 * helpers that wrap clip time, add loop cycles and turn a sine into an angle. The fixture binds
 * the root slots to curves 0 to 6, and tests change its flags, offset or bindings before they call
 * Evaluate. Curve values are handed in directly, so they must agree with the times in the input:
 * the step's length comes from the times, its displacement from the values. The humanoid test
 * builds its own 21-curve constant, since feet need goal curves the fixture lacks.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/ClipMotion.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Animation/Internal/XformKernels.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"

namespace
{
// Compares x, y and z only, also for a quaternion, so w needs its own check. A tolerance of 0
// demands equal values.
template<class V>
void ExpectNear4(const V& actual, float x, float y, float z, float tolerance, const char* what = "")
{
    EXPECT_NEAR(actual.x, x, tolerance) << what;
    EXPECT_NEAR(actual.y, y, tolerance) << what;
    EXPECT_NEAR(actual.z, z, tolerance) << what;
}

void ExpectIdentity(const xform& x)
{
    EXPECT_EQ(x.t, float3(0, 0, 0));
    EXPECT_EQ(x.q, float4(0, 0, 0, 1));
    EXPECT_EQ(x.s, float3(1, 1, 1));
}

// A generic clip whose only curves are the seven root slots (curves 0 to 6), 2 seconds long,
// the root moving +1 m/s along z: at normalised time n it stands at z = 2 n.
class RootMotionClip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Entries 0 to 2 are the translation and 3 to 6 the rotation; the final 1 is the w of an
        // identity quaternion.
        const float constants[7] = {0, 0, 0, 0, 0, 0, 1};
        TestClipDefinition d;
        d.constants = constants;
        d.constantCount = 7;
        clip = CreateTestClip(d, allocator);
        constant = CreateClipMuscleConstant(clip, allocator);
        for (int32_t k = 0; k < 7; ++k)
            constant->m_IndexArray[kRootSlot + k] = k;
        constant->m_StopTime = 2.0f;
        // Start and stop describe one whole cycle: w is 1 at both ends, so a cycle does not turn,
        // and z stops at 2. This has to agree with At(), which gives z = 2 at n = 1, or the
        // looping test would see a jump at the seam.
        ValueDelta* deltas = constant->m_ValueArrayDelta.Get();
        deltas[6].m_Start = deltas[6].m_Stop = 1.0f;
        deltas[2].m_Stop = 2.0f;
    }
    void TearDown() override
    {
        DestroyClipMuscleConstant(constant, allocator);
        DestroyClip(clip, allocator);
    }
    // Root values at normalised time n, optionally turned about y.
    struct Values
    {
        float v[7];
    };
    static Values At(float n, float yawRadians = 0.0f)
    {
        // A quaternion takes half the angle: a yaw of 0.5 rad gives y = sin(0.25) and w =
        // cos(0.25).
        return {{0.0f, 0.0f, 2.0f * n, 0.0f, std::sin(yawRadians / 2), 0.0f, std::cos(yawRadians / 2)}};
    }
    MotionOutput Evaluate(const ClipMuscleInput& input, const Values& previous, const Values& current)
    {
        MotionOutput out;
        // The final false selects a generic clip; the humanoid test passes true, which also fills
        // the feet.
        ComputeClipMotion(*constant, input, previous.v, current.v, out, false);
        return out;
    }

    LabelAllocator allocator{kMemAnimation};
    Clip* clip = nullptr;
    ClipMuscleConstant* constant = nullptr;
};
}

TEST_F(RootMotionClip, MovesForwardAtOneMetrePerSecondWithoutTurningOrFeet)
{
    ClipMuscleInput input;
    input.PreviousTime = 0.25f;
    input.Time = 0.5f;
    MotionOutput out = Evaluate(input, At(0.25f), At(0.5f));
    EXPECT_FLOAT_EQ(out.DeltaTime, 0.5f);
    ExpectNear4(out.Velocity, 0, 0, 1, 1e-4f);
    ExpectNear4(out.AngularVelocity, 0, 0, 0, 0.0f);
    EXPECT_EQ(out.MotionXZWeight, 1.0f);
    // MotionX is where the root stands at the current time, 2 * 0.5 = 1, and not the step, which
    // is only 0.5 long.
    ExpectNear4(out.MotionX.t, 0, 0, 1, 1e-5f);
    ExpectIdentity(out.LeftFootX);
    ExpectIdentity(out.RightFootX);
    ExpectIdentity(out.LeftFootDeltaX);
}

TEST_F(RootMotionClip, AnOrientationOffsetOf270TurnsTheMotionMinus90DegreesAboutY)
{
    constant->m_OrientationOffsetY = 270.0f;
    ClipMuscleInput input;
    input.PreviousTime = 0.25f;
    input.Time = 0.5f;
    input.StartRelative = false;
    MotionOutput out = Evaluate(input, At(0.25f), At(0.5f));
    const float h = std::sqrt(0.5f);
    // The offset wraps: -270 degrees is +90.
    ExpectNear4(OrientationOffsetY(-270.0f), 0, h, 0, 1e-5f);
    ExpectNear4(OrientationOffsetY(90.0f), 0, h, 0, 1e-5f);
    ExpectNear4(OrientationOffsetY(-90.0f), 0, -h, 0, 1e-5f);
    // Half of 270 degrees gives y = sin(135) = h and w = cos(135) = -h. The expected value is the
    // same rotation with both signs turned, so w is positive.
    ExpectNear4(out.MotionX.q, 0, -h, 0, 1e-5f);
    EXPECT_NEAR(out.MotionX.q.w, h, 1e-5f);
    // The velocity is expressed in the turned frame: undoing a turn of -90 degrees about y takes
    // the world's +z to +x.
    ExpectNear4(out.Velocity, 1, 0, 0, 1e-4f);
}

TEST_F(RootMotionClip, ALoopingClipAddsOneCycleWhenItsTimeCrossesTheEnd)
{
    constant->m_LoopTime = true;
    struct Case
    {
        const char* what;
        float speed;
        float previousN, currentN;
        float velocityZ;
    };
    // Backwards the clip is sampled at 1 - t, and the cycle runs from stop to start.
    const Case cases[] = {{"forward", 1.0f, 0.9f, 0.1f, 1.0f}, {"backward", -1.0f, 0.1f, 0.9f, -1.0f}};
    // Forward, z goes from 1.8 to 0.2, and the added cycle of 2 makes that 2.2, a step of +0.4.
    // Backward, it goes from 0.2 to 1.8, and the cycle taken off leaves -0.2, a step of -0.4. Over
    // 0.4 s that is +1 and -1 m/s; DeltaTime itself stays positive for both.
    for (const Case& c : cases)
    {
        ClipMuscleInput input;
        input.PreviousTime = 0.9f;
        input.Time = 1.1f;
        input.Speed = c.speed;
        MotionOutput out = Evaluate(input, At(c.previousN), At(c.currentN));
        EXPECT_NEAR(out.DeltaTime, 0.4f, 1e-6f) << c.what;
        ExpectNear4(out.Velocity, 0, 0, c.velocityZ, 1e-4f, c.what);
    }
}

TEST(ClipMotion, LoopCyclesComposeTheCycleForwardAndItsInverseBackward)
{
    const float h = std::sqrt(0.5f);
    const xform start(float3(1, 0, 0), float4(0, 0, 0, 1), float3(1, 1, 1));
    // The cycle turns 90 degrees about y as well as moving, so composing in the wrong order gives
    // another result. Forward, it is that turn followed by a move of (1, 0, 3), which takes x from
    // (0, 1, 1) to (2, 1, 3).
    const xform stop(float3(1, 0, 2), float4(0, h, 0, h), float3(1, 1, 1));
    const xform x(float3(0, 1, 1), float4(0, 0, 0, 1), float3(1, 1, 1));
    struct Case
    {
        int32_t cycles;
        float speed;
        const xform& from;
        const xform& to;
    };
    // Forward one cycle is (stop inverse(start)) x; backward (start inverse(stop)) x.
    for (const Case& c : {Case{1, 1.0f, start, stop}, Case{1, -1.0f, stop, start}, Case{-1, 1.0f, stop, start}})
    {
        xform inverseFrom, cycle, expected, out;
        // The identity taken relative to a transform is that transform's inverse.
        math::RelativeXform(c.from, xform(), inverseFrom);
        math::ComposeXform(c.to, inverseFrom, cycle);
        math::ComposeXform(cycle, x, expected);
        AddLoopCycles(out, x, start, stop, c.cycles, c.speed);
        ExpectNear4(out.t, expected.t.x, expected.t.y, expected.t.z, 1e-5f);
        ExpectNear4(out.q, expected.q.x, expected.q.y, expected.q.z, 1e-5f);
        EXPECT_NEAR(out.q.w, expected.q.w, 1e-5f);
    }
    xform same;
    AddLoopCycles(same, x, start, stop, 0, 1.0f);
    EXPECT_EQ(same.t, x.t);

    // Three cycles are one cycle applied three times.
    xform once = x, thrice;
    // Input and output are the same object here, so AddLoopCycles must not overwrite x before it
    // has finished reading it.
    for (int i = 0; i < 3; ++i)
        AddLoopCycles(once, once, start, stop, 1, 1.0f);
    AddLoopCycles(thrice, x, start, stop, 3, 1.0f);
    ExpectNear4(thrice.t, once.t.x, once.t.y, once.t.z, 1e-5f);
    ExpectNear4(thrice.q, once.q.x, once.q.y, once.q.z, 1e-5f);
    EXPECT_NEAR(thrice.q.w, once.q.w, 1e-5f);

    // A loop count in the billions (a stored cycle offset can ask for one) costs no more than a
    // few compositions.
    const xform straight(float3(0, 0, 2), float4(0, 0, 0, 1), float3(1, 1, 1));
    xform far;
    AddLoopCycles(far, xform(), xform(), straight, 1 << 30, 1.0f);
    // The result is 2 to the power 31, which a float holds exactly.
    EXPECT_FLOAT_EQ(far.t.z, 2.0f * float(1 << 30));
}

TEST_F(RootMotionClip, BakingRotationHeightAndHorizontalMotionLeavesAnIdentityDelta)
{
    constant->m_LoopBlendOrientation = constant->m_LoopBlendPositionY = constant->m_LoopBlendPositionXZ = true;
    ClipMuscleInput input;
    input.PreviousTime = 0.25f;
    input.Time = 0.5f;
    // Yaw, height and z all change over this step, so each of the three flags has something to
    // remove. The zero tolerances below mean nothing may be left over.
    Values previous = At(0.25f, 0.2f), current = At(0.5f, 0.7f);
    previous.v[1] = 0.3f;
    MotionOutput out = Evaluate(input, previous, current);
    EXPECT_EQ(out.MotionXZWeight, 0.0f);
    ExpectNear4(out.Velocity, 0, 0, 0, 0.0f);
    ExpectNear4(out.AngularVelocity, 0, 0, 0, 0.0f);
}

TEST_F(RootMotionClip, ZeroSpeedOrNoRootCoversNoTime)
{
    ClipMuscleInput input;
    input.PreviousTime = 0.25f;
    input.Time = 0.5f;
    // The values still differ between the two times, so dividing that change by a step of no
    // length would give infinite velocities. They must come out as 0.
    input.Speed = 0.0f;
    MotionOutput out = Evaluate(input, At(0.25f, 0.1f), At(0.5f, 0.4f));
    EXPECT_EQ(out.DeltaTime, 0.0f);
    ExpectNear4(out.Velocity, 0, 0, 0, 0.0f);
    ExpectNear4(out.AngularVelocity, 0, 0, 0, 0.0f);

    // Without motion or root curves a generic clip gives the cleared record.
    for (int32_t k = 0; k < 7; ++k)
        constant->m_IndexArray[kRootSlot + k] = -1;
    // The speed is back to 1, so a DeltaTime of 0 can now only come from the missing root curves.
    input.Speed = 1.0f;
    out.DeltaTime = 5.0f;
    out = Evaluate(input, At(0.25f), At(0.5f));
    EXPECT_EQ(out.DeltaTime, 0.0f);
    EXPECT_EQ(out.MotionXZWeight, 0.0f);
}

TEST_F(RootMotionClip, TurningGivesTheAngularVelocityOfTheYaw)
{
    ClipMuscleInput input;
    input.PreviousTime = 0.25f;
    input.Time = 0.5f;
    // 0.5 rad of yaw over the 0.5 s step.
    MotionOutput out = Evaluate(input, At(0.25f, 0.0f), At(0.5f, 0.5f));
    // Radians per second: 0.5 / 0.5 = 1.
    ExpectNear4(out.AngularVelocity, 0, 1, 0, 1e-4f);
}

TEST(ClipMotion, ClipTimeWrapsLoopsAndClampsOtherClips)
{
    struct Case
    {
        bool loop;
        float time, cycleOffset, speed;
        float normalized, loops, clipTime;
    };
    // The clip runs from 0 to 2 s, so clipTime is twice the normalised time. A looping time of
    // 1.25 gives 0.25 and one loop, and a cycle offset of 0.25 moves 0.5 to 0.75. A negative speed
    // mirrors 0.25 to 0.75, and a speed of -0.0 does so too: the sign bit counts, not a comparison
    // with zero.
    const Case cases[] = {
        {true, -0.3f, 0.0f, 1.0f, 0.7f, -0.0f, 1.4f},
        {true, 1.25f, 0.0f, 1.0f, 0.25f, 1.0f, 0.5f},
        {true, 0.5f, 0.25f, 1.0f, 0.75f, 0.0f, 1.5f},
        {true, 0.25f, 0.0f, -1.0f, 0.75f, 0.0f, 1.5f},
        {false, 1.5f, 0.25f, 1.0f, 1.0f, 0.0f, 2.0f},
        {false, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {false, 0.25f, 0.0f, -0.0f, 0.75f, 0.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        // No case expects -1, so an output that was not written fails.
        float normalized = -1.0f, loops = -1.0f;
        float clipTime = ComputeClipTime(c.loop, normalized, loops, c.time < 0.0f, c.time, 0.0f, 2.0f, c.cycleOffset, c.speed);
        EXPECT_NEAR(normalized, c.normalized, 1e-6f) << c.time;
        EXPECT_EQ(loops, c.loops) << c.time;
        // -0.0f equals 0.0f, so only the sign bit tells the first case's loop count from the
        // others.
        EXPECT_EQ(std::signbit(loops), std::signbit(c.loops)) << c.time;
        EXPECT_NEAR(clipTime, c.clipTime, 1e-6f) << c.time;
    }
}

TEST(ClipMotion, TheAngleOfARotationWhoseSineRoundsAboveOneStaysFinite)
{
    // The angle is twice the arcsine, so a sine of 1 gives pi. The argument is just above 1, where
    // std::asin returns NaN.
    EXPECT_NEAR(RotationAngleOverSine(1.0000001f), 3.14159265f, 1e-5f);
    EXPECT_NEAR(RotationAngleOverSine(std::sin(0.25f)), 0.5f / std::sin(0.25f), 1e-5f);
}

TEST(ClipMotion, AHumanoidClipPutsTheFeetInTheMotionFrameAndMirroringSwapsThem)
{
    LabelAllocator allocator(kMemAnimation);
    // Root (curves 0-6), left foot goal (7-13), right foot goal (14-20).
    float values[21] = {};
    // These three are the w of the root and of the two foot goals, each an identity rotation.
    values[6] = values[13] = values[20] = 1.0f;
    values[7] = 0.1f;
    values[14] = -0.2f;
    values[15] = 0.05f;
    TestClipDefinition d;
    d.constants = values;
    d.constantCount = 21;
    Clip* clip = CreateTestClip(d, allocator);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    for (int32_t k = 0; k < 21; ++k)
        constant->m_IndexArray[kRootSlot + k] = k;
    for (uint32_t i = 0; i < 21; ++i)
        constant->m_ValueArrayDelta[i] = ValueDelta{values[i], values[i]};
    ClipMuscleInput input;
    input.PreviousTime = 0.25f;
    input.Time = 0.5f;
    MotionOutput plain, mirrored;
    // The same values serve as previous and current, so nothing moves over the step.
    ComputeClipMotion(*constant, input, values, values, plain, true);
    input.Mirror = true;
    ComputeClipMotion(*constant, input, values, values, mirrored, true);
    MotionOutput generic;
    // Mirror is still set and the foot curves are still bound; the false alone keeps the feet
    // cleared.
    ComputeClipMotion(*constant, input, values, values, generic, false);

    ExpectNear4(plain.LeftFootX.t, 0.1f, 0, 0, 1e-6f);
    ExpectNear4(plain.RightFootX.t, -0.2f, 0.05f, 0, 1e-6f);
    // Mirroring swaps the feet and negates x: the right goal (-0.2, 0.05, 0) becomes the left foot
    // at (0.2, 0.05, 0).
    ExpectNear4(mirrored.LeftFootX.t, 0.2f, 0.05f, 0, 1e-6f);
    ExpectNear4(mirrored.RightFootX.t, -0.1f, 0, 0, 1e-6f);
    // With y at 1 the w of a unit quaternion is 0, so the mirrored foot is turned half a circle
    // about y.
    ExpectNear4(mirrored.LeftFootX.q, 0, 1, 0, 1e-6f);
    // Standing still: the feet do not move over the step.
    EXPECT_NEAR(plain.LeftFootSpeedT, 0.0f, 1e-6f);
    ExpectIdentity(generic.LeftFootX);
    EXPECT_EQ(generic.LeftFootSpeedT, 0.0f);
    DestroyClipMuscleConstant(constant, allocator);
    DestroyClip(clip, allocator);
}
