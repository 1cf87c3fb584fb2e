/*
 * Checks the records that animation evaluation works on: motion outputs, velocities and dampers,
 * clip constants, avatar memory, workspaces and node outputs. The motion tests build a
 * MotionOutput from one seed, run the copy, blend, accumulate or normalise functions on it, and
 * compare the result with values worked out by hand. The clip and avatar tests create their
 * records through a LabelAllocator and give them back with the matching Destroy call, users before
 * the things they point at. No state is shared between tests, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/MotionVelocity.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Testing/Animation/BlobTransferHelpers.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"

namespace
{
// Signs count here: q and -q are the same rotation but fail this comparison. EXPECT rather than
// ASSERT lets the loop report each lane that is off, not just the first.
void ExpectNearLanes(const float4& actual, const float4& expected, float tolerance, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " lane " << i;
}

// The four parts must not all be zero, or 0 / 0 gives NaN. Sample passes w = 1, which keeps the
// length at 1 or more.
float4 Normalised(float x, float y, float z, float w)
{
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    return float4(x / n, y / n, z / n, w / n);
}

// Exact comparison, with no tolerance: it suits values that were copied, not values that were
// computed along two different paths.
bool SameXform(const xform& a, const xform& b) { return a.t == b.t && a.q == b.q && a.s == b.s; }

// Field by field: the padding after DeltaTime holds nothing.
bool SameFields(const MotionOutput& a, const MotionOutput& b)
{
    // Pointers to members let one loop cover the nine transforms. A transform added to
    // MotionOutput has to be added here as well, or a difference in it goes unnoticed.
    const xform MotionOutput::*xforms[] = {&MotionOutput::RootX, &MotionOutput::MotionX, &MotionOutput::MotionStartX, &MotionOutput::MotionStopX,
        &MotionOutput::LeftFootX, &MotionOutput::RightFootX, &MotionOutput::LeftFootDeltaX, &MotionOutput::RightFootDeltaX, &MotionOutput::TargetX};
    for (auto x : xforms)
        if (!SameXform(a.*x, b.*x))
            return false;
    return a.DeltaTime == b.DeltaTime && a.Velocity == b.Velocity && a.AngularVelocity == b.AngularVelocity &&
        a.LeftFootSpeedT == b.LeftFootSpeedT && a.LeftFootSpeedQ == b.LeftFootSpeedQ && a.RightFootSpeedT == b.RightFootSpeedT &&
        a.RightFootSpeedQ == b.RightFootSpeedQ && a.GravityWeight == b.GravityWeight && a.MotionXZWeight == b.MotionXZWeight;
}

// Distinct values in every field.
MotionOutput Sample(float seed)
{
    // The tests below count on these numbers. Seed 2, for example, gives a DeltaTime of 0.2, a
    // Velocity of (2, 4, 6, 0), positions of (2, -2, 1), a gravity weight of 2 and an XZ weight of
    // 1.
    MotionOutput m;
    m.DeltaTime = 0.1f * seed;
    m.Velocity = float4(seed, 2 * seed, 3 * seed, 0);
    m.AngularVelocity = float4(0, seed, 0, 0);
    // The nine transforms get one and the same value, which is what lets the accumulation test
    // compare the root with the motion.
    xform* all[] = {&m.RootX, &m.MotionX, &m.MotionStartX, &m.MotionStopX, &m.LeftFootX, &m.RightFootX, &m.LeftFootDeltaX, &m.RightFootDeltaX, &m.TargetX};
    for (xform* x : all)
    {
        x->t = float3(seed, -seed, 0.5f * seed);
        // The seed scales only x and z. If it scaled all four parts, normalising would cancel it
        // and every positive seed would give the same rotation.
        x->q = Normalised(0.1f * seed, 0.2f, -0.3f * seed, 1.0f);
    }
    m.LeftFootSpeedT = m.RightFootSpeedQ = seed;
    m.GravityWeight = seed;
    m.MotionXZWeight = 0.5f * seed;
    return m;
}
}

TEST(MotionOutputRecords, AccumulatingTwoHalvesAndNormalisingFillsTheMissingWeightWithIdentity)
{
    const HumanPoseMask all = HumanPoseMask::Full();
    MotionOutput a = Sample(1.0f), b = Sample(2.0f);
    // Negating all four parts keeps the rotation but moves it to the opposite hemisphere from a's.
    // Added lane by lane as it stands, it would largely cancel a's rotation instead of reinforcing
    // it.
    b.RootX.q = float4(-b.RootX.q.x, -b.RootX.q.y, -b.RootX.q.z, -b.RootX.q.w);
    MotionOutput sum;
    // A marker set before the clearing: the check for 7 below shows that neither zeroing,
    // accumulating nor normalising writes the delta time.
    sum.DeltaTime = 7.0f;
    ZeroMotionOutput(sum);
    AccumulateMotionOutput(sum, a, true, true, all, 0.25f);
    AccumulateMotionOutput(sum, b, true, true, all, 0.25f);
    // The two contributions weigh 0.25 + 0.25 = 0.5. The total is passed in because the record
    // itself does not say how much weight went into it.
    NormalizeMotionOutput(sum, true, true, all, 0.5f);

    EXPECT_EQ(sum.DeltaTime, 7.0f);
    // The gravity and XZ weights are averaged over the weight that arrived: (0.25 * 1 + 0.25 * 2)
    // / 0.5 = 1.5, and (0.25 * 0.5 + 0.25 * 1) / 0.5 = 0.75.
    EXPECT_NEAR(sum.GravityWeight, 1.5f, 1e-6f);
    EXPECT_NEAR(sum.MotionXZWeight, 0.75f, 1e-6f);
    // Velocities and positions are not divided by the total, so the missing half counts as no
    // movement: 0.5 + 1 = 1.5 here, where an average would give 3.
    EXPECT_NEAR(sum.Velocity.y, 0.25f * 2 + 0.25f * 4, 1e-6f);
    // Foot speeds are not mixed by weight. The inputs are 1 and 2, and the result is exactly 2,
    // not their mean of 1.5.
    EXPECT_EQ(sum.RightFootSpeedQ, 2.0f);
    EXPECT_NEAR(sum.MotionX.t.x, 0.25f * 1 + 0.25f * 2, 1e-6f);
    const float4 q1 = a.MotionX.q, q2 = Sample(2.0f).MotionX.q;
    // The expected rotation is the weighted sum of both quaternions plus 0.5 in w, the share of
    // the identity (0, 0, 0, 1), brought back to unit length.
    ExpectNearLanes(sum.MotionX.q, Normalised(0.25f * (q1.x + q2.x), 0.25f * (q1.y + q2.y), 0.25f * (q1.z + q2.z), 0.25f * (q1.w + q2.w) + 0.5f), 1e-5f, "motion");
    // The negated second root rotation was summed in the first one's hemisphere.
    ExpectNearLanes(sum.RootX.q, sum.MotionX.q, 1e-6f, "root");
}

TEST(MotionOutputRecords, FlagsAndMaskSelectTheGroups)
{
    // The source has seed 3 and the targets seed 1, so a group was written exactly when its value
    // has moved away from that of seed 1.
    const MotionOutput source = Sample(3.0f);
    struct Case
    {
        const char* what;
        bool motion, goals, rootBit, leftBit;
        bool rootChanges, leftChanges, rightChanges, xzChanges;
    };
    // The rows show how the flags and the mask combine. The root is written by the motion flag
    // even with its mask bit off, or by the goals flag with the bit on. The left foot needs the
    // goals flag and its own bit. The XZ weight follows the goals flag whatever the root bit says.
    const Case cases[] = {
        {"nothing", false, false, true, true, false, false, false, false},
        {"motion only", true, false, false, false, true, false, false, false},
        {"goals without the root bit", false, true, false, true, false, true, false, true},
        {"goals with the root bit", false, true, true, false, true, false, false, true},
    };
    for (const Case& c : cases)
    {
        // The right foot's bit is not set in any row, so the right foot has to stay as it was
        // throughout.
        HumanPoseMask mask;
        mask.Set(HumanPoseMask::kRootBit, c.rootBit);
        mask.Set(HumanPoseMask::kFirstGoalBit, c.leftBit);
        MotionOutput copied = Sample(1.0f), accumulated = Sample(1.0f);
        CopyMotionOutput(copied, source, c.motion, c.goals, mask);
        AccumulateMotionOutput(accumulated, source, c.motion, c.goals, mask, 0.5f);
        // Copying and accumulating must choose the same groups, so both results go through the
        // same checks. Only the amounts differ: a copied position becomes 3, an accumulated one 1
        // + 0.5 * 3 = 2.5.
        for (const MotionOutput* m : {&copied, &accumulated})
        {
            EXPECT_EQ(m->RootX.t.x != 1.0f, c.rootChanges) << c.what;
            EXPECT_EQ(m->LeftFootX.t.x != 1.0f, c.leftChanges) << c.what;
            EXPECT_EQ(m->RightFootX.t.x != 1.0f, c.rightChanges) << c.what;
            EXPECT_EQ(m->MotionXZWeight != 0.5f, c.xzChanges) << c.what;
            EXPECT_EQ(m->DeltaTime, 0.1f) << c.what;
        }
    }
}

TEST(MotionOutputRecords, BlendingAtWeightOneCopiesAndOnlyTheClearsTouchTheDeltaTime)
{
    const HumanPoseMask all = HumanPoseMask::Full();
    const MotionOutput source = Sample(2.0f);
    MotionOutput blended = Sample(1.0f);
    BlendMotionOutput(blended, source, true, true, all, 1.0f);
    MotionOutput copied = Sample(1.0f);
    CopyMotionOutput(copied, source, true, true, all);
    // The comparison is exact, so at weight 1 the blend may not leave even a rounding error
    // behind. Both targets started from seed 1, so their delta times agree too.
    EXPECT_TRUE(SameFields(blended, copied));
    // The target keeps its own 0.1; the source's 0.2 is not taken over even at full weight.
    EXPECT_EQ(blended.DeltaTime, 0.1f);

    MotionOutput half = Sample(1.0f);
    BlendMotionOutput(half, source, true, true, all, 0.5f);
    // Halfway between the target's 1 and the source's 2.
    EXPECT_NEAR(half.MotionX.t.x, 1.5f, 1e-6f);
    EXPECT_EQ(half.DeltaTime, 0.1f);
    NormalizeMotionOutput(half, true, true, all, 1.0f);
    EXPECT_EQ(half.DeltaTime, 0.1f);

    MotionOutput reset = source;
    // Resetting drops the delta time and the foot transform but keeps the motion transform and the
    // gravity weight. The clear that follows wipes those kept parts too and leaves an identity
    // rotation, not four zeros.
    ResetMotionOutput(reset);
    EXPECT_EQ(reset.DeltaTime, 0.0f);
    EXPECT_EQ(reset.GravityWeight, source.GravityWeight);
    EXPECT_EQ(reset.MotionX.t, source.MotionX.t);
    EXPECT_EQ(reset.LeftFootX.t, float3(0, 0, 0));
    ClearMotionOutput(reset);
    EXPECT_EQ(reset.MotionXZWeight, 0.0f);
    EXPECT_EQ(reset.MotionX.q, float4(0, 0, 0, 1));
}

TEST(MotionVelocityHelpers, RotationsAndVelocitiesConvertBothWays)
{
    // The sine and cosine of 45 degrees, so (0, h, 0, h) is a quarter turn about y.
    const float h = std::sqrt(0.5f);
    MotionVelocity v;
    v.DeltaTime = 0.5f;
    // A quarter turn, pi / 2 radians, within 0.5 s gives pi radians per second about y.
    float4 w = SetAngularVelocityFromRotation(v, float4(0, h, 0, h));
    EXPECT_NEAR(w.y, 3.14159265f, 1e-4f);
    EXPECT_NEAR(w.x, 0.0f, 1e-6f);
    // Negative w: the same rotation.
    SetAngularVelocityFromRotation(v, float4(0, h, 0, -h));
    EXPECT_NEAR(v.AngularVelocity.y, 3.14159265f, 1e-4f);
    // The way back: pi radians per second for 0.5 s is a quarter turn again, with y and w both
    // equal to h.
    float4 step = GetRotationStep(v);
    EXPECT_NEAR(step.y, h, 1e-5f);
    EXPECT_NEAR(step.w, h, 1e-5f);

    v.Velocity = float4(2, 0, -4, 0);
    EXPECT_EQ(GetMotionStep(v).t, float3(1, 0, -2));
    // A zero angular velocity has no axis to turn about, so the step must come out as exactly the
    // identity.
    v.AngularVelocity = float4();
    EXPECT_EQ(GetMotionStep(v).q, float4(0, 0, 0, 1));
    // With no time passed a speed cannot be had by division. The velocity still holds (2, 0, -4)
    // from above, so the check also shows that it is overwritten with zero, not just left alone.
    v.DeltaTime = 0.0f;
    SetMotionVelocity(v, xform(float3(1, 1, 1), float4(0, h, 0, h), float3(1, 1, 1)));
    EXPECT_EQ(v.Velocity, float4());
    EXPECT_EQ(v.AngularVelocity, float4());
}

TEST(MotionVelocityHelpers, DampersMoveByStepOverStepPlusDampTime)
{
    struct Case
    {
        float dampTime, dt, expected;
    };
    // Starting from 0 with a target of 10, a step gives 10 * dt / (dt + dampTime): 10 * 1 / (1 +
    // 1) = 5 and 10 * 1 / (1 + 3) = 2.5. A negative dt acts like its absolute value, and a damp
    // time of zero or less jumps straight to the target.
    for (const Case& c : {Case{1.0f, 1.0f, 5.0f}, Case{1.0f, -1.0f, 5.0f}, Case{0.0f, 0.25f, 10.0f}, Case{-1.0f, 0.25f, 10.0f}, Case{3.0f, 1.0f, 2.5f}})
    {
        FloatDamper damper{c.dampTime, 0.0f};
        EXPECT_FLOAT_EQ(damper.Update(10.0f, c.dt), c.expected) << c.dampTime << " " << c.dt;
        // The result is also kept as the starting point of the next update.
        EXPECT_FLOAT_EQ(damper.PreviousValue, c.expected);
        VectorDamper vector{c.dampTime, float4()};
        vector.Update(float4(10, 20, 0, 0), c.dt);
        // The y lane aims at 20, twice the float damper's target, and so ends at twice its value.
        EXPECT_FLOAT_EQ(vector.PreviousValue.y, 2 * c.expected);
    }
}

TEST(ClipMuscleConstantSetup, ANewConstantMapsNoSlotAndHasAZeroedDeltaPerCurve)
{
    LabelAllocator allocator(kMemAnimation);
    dynamic_array<StreamedKey> keys;
    // One key at time 0 for each of three curves, with the curve's own number as its value, so a
    // sampled value tells which curve it came from.
    for (int32_t c = 0; c < 3; ++c)
        keys.push_back({0.0f, c, 0, 0, 0, float(c)});
    dynamic_array<uint32_t> words = PackStreamedKeys(keys);
    const float dense[4] = {1, 2, 3, 4};
    const float constants[4] = {5, 6, 7, 8};
    TestClipDefinition d;
    // The definition only points at these arrays, so they have to stay alive at least until
    // CreateTestClip has run.
    d.streamWords = words.data();
    d.streamWordCount = uint32_t(words.size());
    d.streamCurveCount = 3;
    // Two frames of two curves, stored frame after frame: (1, 2), then (3, 4).
    d.denseSamples = dense;
    d.denseFrameCount = 2;
    d.denseCurveCount = 2;
    d.constants = constants;
    d.constantCount = 4;
    Clip* clip = CreateTestClip(d, allocator);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_FALSE(HasMotionCurves(*constant));
    EXPECT_FALSE(HasRootCurves(*constant));
    EXPECT_FALSE(HasHumanCurves(*constant));
    EXPECT_EQ(constant->m_StopTime, 1.0f);
    EXPECT_TRUE(constant->m_KeepOriginalPositionY);
    EXPECT_TRUE(constant->m_StartAtOrigin);
    EXPECT_EQ(constant->m_Clip.Get(), clip);
    // Curves are numbered through the three kinds in turn: streamed 0 to 2, dense 3 and 4,
    // constant 5 to 8, which makes 3 + 2 + 4 = 9.
    EXPECT_EQ(GetClipCurveCount(*constant), 9u);
    ASSERT_EQ(constant->m_ValueArrayDeltaCount, 9u);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(constant->m_ValueArrayDelta[i].m_Start + constant->m_ValueArrayDelta[i].m_Stop, 0.0f);

    // Start and stop values come from sampling the clip (dense frames 0 and 1 at 30 per second).
    constant->m_StopTime = 1.0f / 30.0f;
    // Slot 9 feeds the root's z. Pointing it at curve 4, the second dense curve, makes the start
    // and stop transforms below read 2 and 4.
    constant->m_IndexArray[9] = 4;
    // Must run after the stop time and the slot are set, since it samples the clip with both.
    InitClipMuscleConstant(*constant, false);
    EXPECT_EQ(constant->m_ValueArrayDelta[2].m_Start, 2.0f);
    EXPECT_EQ(constant->m_ValueArrayDelta[4].m_Stop, 4.0f);
    EXPECT_EQ(constant->m_ValueArrayDelta[8].m_Stop, 8.0f);
    EXPECT_EQ(constant->m_StartX.t.z, 2.0f);
    EXPECT_EQ(constant->m_StopX.t.z, 4.0f);
    EXPECT_TRUE(HasRootCurves(*constant));
    // The constant goes first because it points at the clip. It does not free the clip, which has
    // its own call.
    DestroyClipMuscleConstant(constant, allocator);
    DestroyClip(clip, allocator);
}

TEST(ClipMuscleConstantSetup, AverageSpeedIsZeroWithoutStepsAndDropsBakedAxes)
{
    LabelAllocator allocator(kMemAnimation);
    // Root z from 0 to 4 over 2 s: frames 0 to 2 of a dense clip at 1 frame per second.
    const float dense[3] = {0, 2, 4};
    TestClipDefinition d;
    d.denseSamples = dense;
    d.denseFrameCount = 3;
    d.denseCurveCount = 1;
    d.denseSampleRate = 1.0f;
    Clip* clip = CreateTestClip(d, allocator);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    // The clip's only curve drives the root's z; the other slots stay unmapped, so no turn can be
    // measured.
    constant->m_IndexArray[9] = 0;
    constant->m_StopTime = 2.0f;
    struct Case
    {
        int32_t samples;
        bool bakeXZ;
        float z;
    };
    // 4 units in 2 s give a speed of 2. Baking XZ into the pose takes that movement out of the
    // root and leaves 0, and a sample count of zero or less gives 0 too. The cases share one
    // constant, so the second also shows that the 2 left by the first is overwritten.
    for (const Case& c : {Case{4, false, 2.0f}, Case{4, true, 0.0f}, Case{0, false, 0.0f}, Case{-1, false, 0.0f}})
    {
        constant->m_LoopBlendPositionXZ = c.bakeXZ;
        ComputeClipAverageSpeed(*constant, c.samples);
        EXPECT_NEAR(constant->m_AverageSpeed.z, c.z, 1e-5f) << c.samples;
        EXPECT_EQ(constant->m_AverageAngularSpeed, 0.0f) << c.samples;
    }
    DestroyClipMuscleConstant(constant, allocator);
    DestroyClip(clip, allocator);
}

TEST(AvatarRecordSet, MemoryStartsAsAFirstEvaluationUntilTimePasses)
{
    LabelAllocator allocator(kMemAnimation);
    AvatarMemory* memory = CreateAvatarMemory(allocator);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    memory->UpdateFirstEval(0.0f);
    EXPECT_TRUE(memory->m_FirstEval);
    memory->UpdateFirstEval(0.02f);
    // A step of zero after time has passed must not bring the first evaluation back.
    memory->UpdateFirstEval(0.0f);
    EXPECT_FALSE(memory->m_FirstEval);

    memory->m_SkeletonPoseOutputReady = true;
    memory->m_Pivot = float3(1, 2, 3);
    // Stored without padding, a transform is 10 floats or 40 bytes: 3 * 40 + 12 for the pivot + 4
    // for its weight + 2 flags = 138, rounded up to a multiple of 4.
    EXPECT_EQ(Write(*memory, allocator).size(), 140u);
    dynamic_array<uint8_t> blob;
    BlobWrite writer(blob);
    writer.Transfer(*memory, "Base");
    // The blob keeps the memory layout, where a transform takes 48 bytes and the pivot 16: 3 * 48
    // + 16 + 4 + 2 = 166 bytes of fields, padded to 176. Only those 166 are compared, as the
    // padding has no defined content.
    ASSERT_EQ(blob.size(), 176u);
    EXPECT_EQ(memcmp(blob.data(), memory, 166), 0);
    AvatarMemory back;
    ASSERT_TRUE(Read(Write(*memory, allocator), back, allocator));
    EXPECT_FALSE(back.m_FirstEval);
    EXPECT_TRUE(back.m_SkeletonPoseOutputReady);
    EXPECT_EQ(back.m_Pivot, float3(1, 2, 3));
    TypeTree tree;
    Describe(back, tree);
    std::string fields;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        fields += std::string(child.GetName()) + ":" + child.GetType() + " ";
    // Names, types and order are all part of the stored layout; the two flags appear as UInt8.
    EXPECT_EQ(fields, "m_AvatarX:xform m_LeftFootX:xform m_RightFootX:xform m_Pivot:float3 m_PivotWeight:float "
                      "m_FirstEval:UInt8 m_SkeletonPoseOutputReady:UInt8 ");
    DestroyAvatarMemory(memory, allocator);
}

TEST(AvatarRecordSet, PosesExistOnlyForWhatTheAvatarHas)
{
    LabelAllocator allocator(kMemAnimation);
    Skeleton* rig = CreateSkeleton(3, 0, allocator);
    Skeleton* humanSkeleton = CreateSkeleton(2, 0, allocator);
    SkeletonPose* humanPose = CreateSkeletonPose(*humanSkeleton, allocator);
    Human* human = CreateHuman(humanSkeleton, humanPose, 0, 0, allocator);
    // Both avatars share the three-node rig; only the second has a human, with a two-node skeleton
    // of its own.
    AvatarConstant* generic = CreateAvatarConstant(rig, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
    AvatarConstant* humanoid = CreateAvatarConstant(rig, nullptr, nullptr, human, nullptr, -1, xform(), allocator);

    AvatarOutput* output = CreateAvatarOutput(*generic, allocator);
    EXPECT_EQ(output->m_LocalPose, nullptr);
    EXPECT_EQ(output->m_WorkPose, nullptr);
    DestroyAvatarOutput(output, allocator);
    output = CreateAvatarOutput(*humanoid, allocator);
    ASSERT_NE(output->m_GlobalPose, nullptr);
    // The output poses follow the human's skeleton with 2 nodes, not the rig with 3.
    EXPECT_EQ(output->m_GlobalPose->m_Count, 2u);
    DestroyAvatarOutput(output, allocator);

    struct Case
    {
        const AvatarConstant* avatar;
        bool hierarchy, rigPose, matrixPose, humanPoses;
    };
    // With a transform hierarchy no matrix pose is needed. The rig pose is then left out as well,
    // unless the avatar has a human.
    for (const Case& c : {Case{generic, true, false, false, false}, Case{generic, false, true, true, false},
             Case{humanoid, true, true, false, true}, Case{humanoid, false, true, true, true}})
    {
        AvatarWorkspace* workspace = CreateAvatarWorkspace(*c.avatar, c.hierarchy, allocator);
        EXPECT_EQ(workspace->m_RigPose != nullptr, c.rigPose);
        EXPECT_EQ(workspace->m_RigMatrixPose != nullptr, c.matrixPose);
        EXPECT_EQ(workspace->m_HumanPose != nullptr, c.humanPoses);
        EXPECT_EQ(workspace->m_BaseHumanPose != nullptr, c.humanPoses);
        DestroyAvatarWorkspace(workspace, allocator);
    }

    const uint32_t types[] = {kFloatType, kPositionType};
    ValueArrayConstant* values = CreateValueArrayConstantFromTypes(types, 2, allocator);
    struct NodeCase
    {
        bool motion, human, massCentre;
        bool hasMotion, hasPose, hasBase;
    };
    // Asking for a human brings the motion output along even when motion is not asked for. The
    // mass centre option keeps the human pose but drops the base pose.
    for (const NodeCase& c : {NodeCase{false, false, false, false, false, false}, NodeCase{true, false, false, true, false, false},
             NodeCase{false, true, false, true, true, true}, NodeCase{false, true, true, true, true, false}})
    {
        AnimationNodeOutput* node = CreateAnimationNodeOutput(*values, c.motion, c.human, c.massCentre, allocator);
        ASSERT_NE(node->m_ValueArray, nullptr);
        EXPECT_EQ(node->m_ValueArray->m_PositionCount, 1u);
        EXPECT_EQ(node->m_MotionOutput != nullptr, c.hasMotion);
        EXPECT_EQ(node->m_HumanPose != nullptr, c.hasPose);
        EXPECT_EQ(node->m_BaseHumanPose != nullptr, c.hasBase);
        // The flags are raised first so that the resets have something to clear. The first row has
        // neither a motion output nor a pose, so both resets must also cope with null records.
        node->m_MotionFlag = node->m_HumanPoseFlag = true;
        node->ResetMotion();
        node->ResetHumanPoses();
        EXPECT_FALSE(node->m_MotionFlag || node->m_HumanPoseFlag);
        DestroyAnimationNodeOutput(node, allocator);
    }

    // Copies between nodes: values and mask, and the motion only where both carry one.
    AnimationNodeOutput* from = CreateAnimationNodeOutput(*values, true, false, false, allocator);
    AnimationNodeOutput* to = CreateAnimationNodeOutput(*values, true, false, false, allocator);
    AnimationNodeOutput* bare = CreateAnimationNodeOutput(*values, false, false, false, allocator);
    from->m_ValueArray->m_FloatValues[0] = 4.0f;
    from->m_ValueArrayMask->m_FloatValues[0] = true;
    from->m_MotionOutput->DeltaTime = 0.5f;
    from->m_MotionOutput->GravityWeight = 0.75f;
    CopyAnimationNodeOutput(*from, *to, true, false, HumanPoseMask());
    EXPECT_EQ(to->m_ValueArray->m_FloatValues[0], 4.0f);
    EXPECT_TRUE(to->m_ValueArrayMask->m_FloatValues[0]);
    EXPECT_EQ(to->m_MotionOutput->GravityWeight, 0.75f);
    // The delta time stays behind: the target keeps its 0 although the source has 0.5.
    EXPECT_EQ(to->m_MotionOutput->DeltaTime, 0.0f);
    // Motion is asked for, but this target has no motion output; the values must still arrive.
    CopyAnimationNodeOutput(*from, *bare, true, false, HumanPoseMask());
    EXPECT_EQ(bare->m_ValueArray->m_FloatValues[0], 4.0f);
    DestroyAnimationNodeOutput(bare, allocator);
    DestroyAnimationNodeOutput(to, allocator);
    DestroyAnimationNodeOutput(from, allocator);

    AvatarWorkspace* workspace = CreateAvatarWorkspace(*generic, true, allocator);
    ASSERT_TRUE(CreateAvatarWorkspaceValues(*workspace, true, *values, allocator));
    EXPECT_NE(workspace->m_MotionOutput, nullptr);
    // The values are released separately and before the workspace that holds them, and their
    // pointers are null afterwards.
    DestroyAvatarWorkspaceValues(*workspace, allocator);
    EXPECT_EQ(workspace->m_ValueArray, nullptr);
    DestroyAvatarWorkspace(workspace, allocator);

    // The avatars go before the human and the rig they refer to, and the human before its pose and
    // skeleton. Each is freed by its own call.
    DestroyValueArrayConstant(values, allocator);
    DestroyAvatarConstant(humanoid, allocator);
    DestroyAvatarConstant(generic, allocator);
    DestroyHuman(human, allocator);
    DestroySkeletonPose(humanPose, allocator);
    DestroySkeleton(humanSkeleton, allocator);
    DestroySkeleton(rig, allocator);
}
