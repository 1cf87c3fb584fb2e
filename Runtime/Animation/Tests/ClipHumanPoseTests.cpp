/*
 * Follows clip values on their way into a human pose and back out by slot. A constant's index
 * array says which sampled value feeds which slot; ValuesToHumanPose fills the pose from it,
 * ComputeClipHumanPose adds loop blending, mirroring and the motion's root, and HumanPoseFromClip
 * can make the result relative to a reference. MappedConstant supplies the mapping and the values
 * together, so most tests need no real clip. The last test builds one from dense samples and
 * checks the loop delta and starting feet derived from it.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/ClipHumanPose.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ClipMotion.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "Runtime/Testing/Animation/EstimateTolerance.h"

namespace
{
// The first slot of the muscles; the two below are the first of the left hand's fingers and of the
// translation freedoms. Tests add an offset to reach a certain entry.
const int32_t kMuscleSlot = 42;
const int32_t kLeftFingerSlot = 97;
const int32_t kTDoFSlot = 137;

void ExpectNear3(const float3& actual, const float3& expected, const char* what)
{
    // Only x, y and z are compared; the w lane is ignored.
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// A constant whose slots map onto `values` one curve per listed slot.
struct MappedConstant
{
    ClipMuscleConstant constant;
    // Room for eight mapped slots. Map does not check this, so a test that needs more has to
    // enlarge the array.
    float values[8] = {};
    int32_t used = 0;

    void Map(int32_t slot, float value)
    {
        // Curves are numbered in the order of the calls: the first slot mapped reads values[0].
        // Tests that set up reference or delta arrays have to use the same order.
        constant.m_IndexArray[slot] = used;
        values[used++] = value;
    }
};

HumanPose ClearedPose()
{
    HumanPose pose;
    pose.Clear();
    return pose;
}
}

TEST(HumanPoseSlots, MaskBitsFollowTheSlotGroups)
{
    struct Case
    {
        int32_t slot;
        int32_t bit;
    };
    // Root, each goal's first and last slot, the muscles, both hands, the translation freedoms.
    const Case cases[] = {{7, 0}, {13, 0}, {14, 56}, {20, 56}, {21, 57}, {41, 59}, {42, 1}, {96, 55},
        {97, 60}, {116, 60}, {117, 61}, {136, 61}, {137, 62}, {139, 62}, {140, 63}, {160, 69}};
    for (const Case& c : cases)
    {
        HumanPoseMask mask;
        // An empty mask answers no; setting the one bit must turn that into yes.
        EXPECT_FALSE(GetHumanPoseMaskBit(mask, c.slot)) << c.slot;
        mask.Set(uint32_t(c.bit), true);
        EXPECT_TRUE(GetHumanPoseMaskBit(mask, c.slot)) << c.slot;
        // No other slot group answers to that bit.
        HumanPoseMask others = HumanPoseMask::Full();
        // A full mask with only this bit cleared must answer no, which shows that no second bit
        // can let the slot through.
        others.Set(uint32_t(c.bit), false);
        EXPECT_FALSE(GetHumanPoseMaskBit(others, c.slot)) << c.slot;
    }
    // The motion's own slots, 0 to 6, have no bit and pass even an empty mask.
    for (int32_t slot : {0, 3, 6})
        EXPECT_TRUE(GetHumanPoseMaskBit(HumanPoseMask(), slot)) << slot;
    // Slots outside the range are refused even by a full mask.
    EXPECT_FALSE(GetHumanPoseMaskBit(HumanPoseMask::Full(), 161));
    EXPECT_FALSE(GetHumanPoseMaskBit(HumanPoseMask::Full(), -1));

    // Slots 7 to 41 are groups of seven, three translation and four rotation lanes. Slot 20 gives
    // (20 - 7) % 7 = 6, the w lane. From 42 on there are no such groups, hence -1.
    EXPECT_EQ(GetTQComponent(20), 6);
    EXPECT_EQ(GetTQComponent(7), 0);
    EXPECT_EQ(GetTQComponent(41), 6);
    EXPECT_EQ(GetTQComponent(42), -1);
}

TEST(HumanPoseSlots, UnmappedSlotsLeaveAClearedPoseNeutral)
{
    ClipMuscleConstant constant;
    HumanPose pose = ClearedPose();
    // A leftover value, which has to be overwritten with 0 although its slot is not mapped.
    pose.m_DoFArray[5] = 0.5f;
    // The values may be null here because no slot is mapped, so none is read.
    ValuesToHumanPose(constant, nullptr, pose);
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_EQ(pose.m_DoFArray[i], 0.0f) << i;
    ExpectLanesNear(pose.m_RootX.q, float4(0, 0, 0, 1));
    EXPECT_EQ(pose.m_RootX.t, float3(0, 0, 0));
    ExpectLanesNear(pose.m_GoalArray[2].m_X.q, float4(0, 0, 0, 1));

    // Rotation slots but the w one mapped: w reads 1, and the rotation is normalised.
    MappedConstant m;
    // Slot 10 is the root's rotation x. With w defaulting to 1 the rotation is (1, 0, 0, 1), of
    // length sqrt(2), so both lanes become 0.7071.
    m.Map(10, 1.0f);
    ValuesToHumanPose(m.constant, m.values, pose);
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(pose.m_RootX.q.x, h, 1e-6f);
    EXPECT_NEAR(pose.m_RootX.q.w, h, 1e-6f);
}

TEST(HumanPoseSlots, EveryGroupReadsBackThroughItsSlot)
{
    MappedConstant m;
    // Root y, left foot z, the second goal's rotation w, a muscle, the last left finger, a right
    // finger and the z of translation freedom 7.
    const int32_t slots[] = {8, 16, 21 + 6, kMuscleSlot + 7, kLeftFingerSlot + 19, 117 + 3, kTDoFSlot + 3 * 7 + 2};
    for (int32_t i = 0; i < int32_t(std::size(slots)); ++i)
        m.Map(slots[i], 0.25f * float(i + 1));
    HumanPose pose = ClearedPose();
    pose.m_GoalArray[0].m_X.s = float3(2, 2, 2);
    ValuesToHumanPose(m.constant, m.values, pose);
    for (int32_t i = 0; i < int32_t(std::size(slots)); ++i)
    {
        const int32_t slot = slots[i];
        // Components 3 to 6 are rotation lanes. Slot 27 is given 0.75 but is the only lane of its
        // rotation that is not zero, so it reads back as 1.
        const float expected = GetTQComponent(slot) >= 3 ? 1.0f : 0.25f * float(i + 1);
        // A lone rotation lane normalises to 1.
        EXPECT_NEAR(GetHumanPoseSlotValue(pose, xform(), slot), expected, 1e-6f) << slot;
    }
    // The goal's scale is the caller's; the root's becomes 1.
    EXPECT_EQ(pose.m_GoalArray[0].m_X.s, float3(2, 2, 2));
    EXPECT_EQ(pose.m_TDoFArray[7].w, 0.0f);

    const xform motion(float3(1, 2, 3), float4(0, 0, 0, 1), float3(1, 1, 1));
    // Slots 0 to 6 are taken from the motion passed in, not from the pose: 1 is its translation y
    // and 6 its rotation w. Indices out of range read as 0.
    EXPECT_EQ(GetHumanPoseSlotValue(pose, motion, 1), 2.0f);
    EXPECT_EQ(GetHumanPoseSlotValue(pose, motion, 6), 1.0f);
    EXPECT_EQ(GetHumanPoseSlotValue(pose, motion, 161), 0.0f);
    EXPECT_EQ(GetXformComponent(motion, 7), 0.0f);
    EXPECT_EQ(GetFloat3Component(motion.t, 3), 0.0f);
}

TEST(ClipHumanPose, LoopBlendSpreadsTheMismatchOverTheCycle)
{
    MappedConstant m;
    m.Map(kMuscleSlot + 3, 0.1f);
    m.constant.m_LoopTime = true;
    m.constant.m_LoopBlend = true;
    m.constant.m_DeltaPose.Clear();
    // The pose gets this delta times the normalised time: 0.1 + 0.4 * 0.5 = 0.3 half way, and the
    // full 0.5 at the end of the cycle.
    m.constant.m_DeltaPose.m_DoFArray[3] = 0.4f;
    struct Case
    {
        float time;
        float speed;
        float expected;
    };
    // Time 0 backwards is normalised time 1.
    for (const Case& c : {Case{0.0f, 1.0f, 0.1f}, Case{0.5f, 1.0f, 0.3f}, Case{0.0f, -1.0f, 0.5f}})
    {
        ClipMuscleInput input;
        input.Time = c.time;
        input.Speed = c.speed;
        HumanPose pose = ClearedPose();
        ComputeClipHumanPose(m.constant, input, m.values, MotionOutput(), pose);
        EXPECT_NEAR(pose.m_DoFArray[3], c.expected, 1e-6f) << c.time << " " << c.speed;
    }
    // Without loop blend the delta pose is not applied.
    m.constant.m_LoopBlend = false;
    ClipMuscleInput input;
    input.Time = 0.5f;
    HumanPose pose = ClearedPose();
    ComputeClipHumanPose(m.constant, input, m.values, MotionOutput(), pose);
    EXPECT_NEAR(pose.m_DoFArray[3], 0.1f, 1e-6f);
}

TEST(ClipHumanPose, MirrorsWhenExactlyOneSideAsks)
{
    MappedConstant m;
    // "Spine Left-Right" changes sign under mirroring.
    m.Map(kMuscleSlot + 1, 0.3f);
    // The two bits run through all four combinations. With both set the mirrorings cancel, and the
    // value stays 0.3.
    for (int both = 0; both < 4; ++both)
    {
        const bool request = (both & 1) != 0;
        const bool clip = (both & 2) != 0;
        m.constant.m_Mirror = clip;
        ClipMuscleInput input;
        input.Mirror = request;
        HumanPose pose = ClearedPose();
        ComputeClipHumanPose(m.constant, input, m.values, MotionOutput(), pose);
        EXPECT_FLOAT_EQ(pose.m_DoFArray[1], request != clip ? -0.3f : 0.3f) << request << clip;
    }
}

TEST(ClipHumanPose, GoalsAreCarriedIntoTheFrameOfTheMotionsRoot)
{
    MappedConstant m;
    m.Map(14 + 2, 1.0f);
    MotionOutput motion;
    const float h = std::sqrt(0.5f);
    // A quarter turn about y placed at x = 1. It turns the foot's local (0, 0, 1) into (1, 0, 0),
    // and adding the root's position gives (2, 0, 0).
    motion.RootX = xform(float3(1, 0, 0), float4(0, h, 0, h), float3(1, 1, 1));
    HumanPose pose = ClearedPose();
    ComputeClipHumanPose(m.constant, ClipMuscleInput(), m.values, motion, pose);
    ExpectNear3(pose.m_GoalArray[0].m_X.t, float3(2, 0, 0), "left foot");
    EXPECT_NEAR(pose.m_GoalArray[0].m_X.q.y, h, 1e-6f);
    ExpectNear3(pose.m_RootX.t, float3(1, 0, 0), "root");
    // An unmapped goal sits on the root.
    ExpectNear3(pose.m_GoalArray[3].m_X.t, float3(1, 0, 0), "right hand");
}

TEST(ClipHumanPose, AnAdditivePoseIsRelativeToTheReferenceWithItsGoalsAtRest)
{
    MappedConstant m;
    m.Map(kMuscleSlot, 0.7f);
    m.Map(14, 0.3f);
    MotionOutput motion;
    motion.RootX.t = float3(0, 0, 1);
    HumanPose pose = ClearedPose();
    // Not additive: the goal is the clip's 0.3 in x carried by the root at z = 1, and the muscle
    // keeps its sampled value.
    HumanPoseFromClip(m.constant, ClipMuscleInput(), m.values, motion, false, pose);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[0], 0.7f);
    ExpectNear3(pose.m_GoalArray[0].m_X.t, float3(0.3f, 0, 1), "left foot as it plays");

    struct Case
    {
        const char* name;
        bool referenceValues;
        float expectedMuscle;
    };
    // The reference values when the clip has them, else the clip's start values.
    const Case cases[] = {{"reference values", true, 0.5f}, {"start values", false, 0.3f}};
    float reference[2] = {0.2f, 0.1f};
    // The first number of each pair is the curve's start value. Against the reference values the
    // muscle is 0.7 - 0.2 = 0.5, against the start values 0.7 - 0.4 = 0.3.
    ValueDelta deltas[2] = {{0.4f, 0.0f}, {0.0f, 0.0f}};
    m.constant.m_ValueArrayDelta.Set(deltas);
    m.constant.m_ValueArrayDeltaCount = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m.constant.m_ValueArrayReferencePose.Set(c.referenceValues ? reference : nullptr);
        m.constant.m_ValueArrayReferencePoseCount = c.referenceValues ? 2 : 0;
        pose = ClearedPose();
        HumanPoseFromClip(m.constant, ClipMuscleInput(), m.values, motion, true, pose);
        EXPECT_NEAR(pose.m_DoFArray[0], c.expectedMuscle, 1e-6f);
        // Every goal is at identity, even though the left foot has a curve and the root is moved,
        // so an additive pose carries no goal offset.
        for (const HumanGoal& goal : pose.m_GoalArray)
        {
            ExpectNear3(goal.m_X.t, float3(0, 0, 0), "goal at rest");
            EXPECT_EQ(goal.m_X.q, float4(0, 0, 0, 1));
        }
    }
    // Both arrays are locals declared after the constant and go out of scope before it, so its
    // pointers are cleared first.
    m.constant.m_ValueArrayReferencePose.Set(nullptr);
    m.constant.m_ValueArrayDelta.Set(nullptr);
}

TEST(ClipMuscleConstantSetup, AHumanoidClipStoresItsLoopDeltaAndStartingFeet)
{
    LabelAllocator allocator(kMemAnimation);
    // Three curves over two dense frames: root x 1 -> 3, a muscle 0.2 -> 0.5, left foot z 0.4 -> 0.
    const float dense[6] = {1.0f, 0.2f, 0.4f, 3.0f, 0.5f, 0.0f};
    TestClipDefinition d;
    d.denseSamples = dense;
    d.denseFrameCount = 2;
    d.denseCurveCount = 3;
    d.denseSampleRate = 1.0f;
    Clip* clip = CreateTestClip(d, allocator);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    ASSERT_NE(constant, nullptr);
    // The mapping has to be in place before InitClipMuscleConstant, which finds the root, muscle
    // and foot curves through it.
    constant->m_IndexArray[7] = 0;
    constant->m_IndexArray[kMuscleSlot + 9] = 1;
    constant->m_IndexArray[14 + 2] = 2;

    // A generic clip leaves the humanoid fields.
    constant->m_DeltaPose.m_DoFArray[9] = 7.0f;
    constant->m_LeftFootStartX.t = float3(5, 5, 5);
    InitClipMuscleConstant(*constant, false);
    EXPECT_EQ(constant->m_DeltaPose.m_DoFArray[9], 7.0f);
    EXPECT_EQ(constant->m_LeftFootStartX.t, float3(5, 5, 5));
    EXPECT_EQ(constant->m_StopX.t.x, 3.0f);

    InitClipMuscleConstant(*constant, true);
    // The delta is start minus stop, here -0.3. Loop blending adds all of it at the end of the
    // cycle, and 0.5 - 0.3 leads back to the starting 0.2.
    EXPECT_NEAR(constant->m_DeltaPose.m_DoFArray[9], 0.2f - 0.5f, 1e-6f);
    ExpectNear3(constant->m_DeltaPose.m_RootX.t, float3(1 - 3, 0, 0), "root delta");
    // Goals are relative to the root, so the delta is the goal's own change.
    ExpectNear3(constant->m_DeltaPose.m_GoalArray[0].m_X.t, float3(0, 0, 0.4f), "left foot delta");
    // Scales are not subtracted, so the delta's stays 1 and not 0.
    EXPECT_EQ(constant->m_DeltaPose.m_RootX.s, float3(1, 1, 1));
    ExpectNear3(constant->m_LeftFootStartX.t, float3(0, 0, 0.4f), "left foot start");
    ExpectNear3(constant->m_RightFootStartX.t, float3(0, 0, 0), "right foot start");

    // Between any two times, into the outputs only.
    HumanPose delta = ClearedPose();
    xform firstRoot, secondRoot, leftFoot, rightFoot;
    // The first time is 1, the second 0.5, half way between the two frames, where the muscle is
    // 0.35 and root x is 2. The delta is first minus second. The feet are those of the first time:
    // left foot z is 0, whereas at 0.5 it would be 0.2.
    ComputeClipDeltaPose(*constant, delta, firstRoot, secondRoot, leftFoot, rightFoot, 1.0f, 0.5f, allocator);
    EXPECT_NEAR(delta.m_DoFArray[9], 0.5f - 0.35f, 1e-5f);
    EXPECT_NEAR(firstRoot.t.x, 3.0f, 1e-6f);
    EXPECT_NEAR(secondRoot.t.x, 2.0f, 1e-5f);
    EXPECT_NEAR(leftFoot.t.z, 0.0f, 1e-6f);
    // Still the value from the setup, so computing another delta has not touched the stored one.
    EXPECT_NEAR(constant->m_DeltaPose.m_DoFArray[9], -0.3f, 1e-6f);
    // The constant does not take the clip with it; each is destroyed on its own, and the constant
    // goes first because it was made from the clip.
    DestroyClipMuscleConstant(constant, allocator);
    DestroyClip(clip, allocator);
}
