/*
 * Checks how sampled curve values become typed animation values, how those move to and from
 * skeleton poses, and how Euler angles become quaternions. The main fixture gives curve i the
 * value i, so a result shows which curve was read, and Fill runs ValuesFromClip with its bindings,
 * defaults and masks. The binding arrays belong to the fixture and must outlive the calls that use
 * them. Further tests read start, stop and reference values from a muscle constant, walk parent
 * chains between two nodes, and create and free a binding table.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Animation/ClipValues.h"
#include "Runtime/Animation/Internal/XformKernels.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Testing/Animation/EstimateTolerance.h"

namespace
{
const uint32_t kTypes[] = {kPositionType, kQuaternionType, kQuaternionType, kScaleType, kFloatType, kIntType, kIntType};

// One value of each kind bound to a clip of 16 curves: position 0-2, quaternion 3-6, Euler 7-9
// (order 5), scale 10-12, float 13, ints 14 and 15; the second int is unbound.
class ClipValuesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        constant = CreateValueArrayConstantFromTypes(kTypes, 7, allocator);
        defaults = CreateValueArray(*constant, allocator);
        output = CreateValueArray(*constant, allocator);
        written = CreateValueArrayMask(*constant, allocator);
        read = CreateValueArrayMask(*constant, allocator);
        // The mask starts with everything to be read; tests clear entries to see what is then left
        // alone.
        SetValueArrayMask(*read, true);
        // Negative defaults cannot be mistaken for curve values or table entries, which are
        // positive or 0.
        defaults->m_IntValues[0] = defaults->m_IntValues[1] = -7;
        defaults->m_FloatValues[0] = -3.0f;
        // An index is the first curve of its value, and -1 means the value has no such curve. The
        // two rotations use one way each: rotation 0 has four quaternion curves from 3, rotation 1
        // has three Euler curves from 7.
        bindings.m_PositionIndex = position;
        bindings.m_QuaternionIndex = quaternion;
        bindings.m_EulerIndex = euler;
        bindings.m_RotationOrder = order;
        bindings.m_ScaleIndex = scale;
        bindings.m_FloatIndex = floats;
        bindings.m_IntIndex = ints;
        bindings.m_IntTable = table;
        bindings.m_IntTableCount = 4;
        for (int i = 0; i < 16; ++i)
            values[i] = float(i);
    }
    void TearDown() override
    {
        DestroyValueArrayMask(read, allocator);
        DestroyValueArrayMask(written, allocator);
        DeallocateWithAllocator(output, allocator);
        DeallocateWithAllocator(defaults, allocator);
        // The constant goes last, since the arrays and masks were made from it.
        DestroyValueArrayConstant(constant, allocator);
    }
    // Without a read mask, every entry is filled. `defaultFlag` is what an unbound entry gets in
    // the written mask.
    void Fill(const ValueArrayMask* readMask = nullptr, bool defaultFlag = false)
    {
        ValuesFromClip(*defaults, values, bindings, sizeof(int32_t), *output, *written, defaultFlag, readMask);
    }

    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    ValueArray* output = nullptr;
    ValueArrayMask* written = nullptr;
    ValueArrayMask* read = nullptr;
    int16_t position[1] = {0};
    int16_t quaternion[2] = {3, -1};
    int16_t euler[2] = {-1, 7};
    int16_t order[2] = {0, 5};
    int16_t scale[1] = {10};
    int16_t floats[1] = {13};
    int16_t ints[2] = {14, -1};
    int32_t table[4] = {100, 101, 102, 103};
    ClipBindings bindings;
    float values[16];
};

// Deterministic triples in [-360, 360) degrees.
struct TripleSource
{
    uint32_t state = 12345u;
    float Next()
    {
        // The state wraps modulo 2^32, as unsigned arithmetic does. Dropping the low 8 bits leaves
        // 24, which a float holds exactly, so the fraction stays below 1.
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24) * 720.0f - 360.0f;
    }
};

float4 AxisRotation(int axis, float degrees)
{
    // The number turns degrees into radians, and a quaternion takes half the angle: 90 degrees
    // about axis 0 gives x and w of about 0.707.
    const float half = degrees * 0.017453292f * 0.5f;
    float4 q(0, 0, 0, _mm_cvtss_f32(math::Cos4(math::Splat(half))));
    q[axis] = _mm_cvtss_f32(math::Sin4(math::Splat(half)));
    return q;
}
}

TEST_F(ClipValuesFixture, CurveValuesFillBoundEntriesAndDefaultsTheRest)
{
    // The fraction is cut off, not rounded: 2.9 gives table entry 2, which is 102.
    values[14] = 2.9f;
    Fill(nullptr, false);
    EXPECT_EQ(output->m_PositionValues[0], float3(0, 1, 2));
    // Curves 3 to 6 hold 3, 4, 5 and 6, which is no unit quaternion; the result has to be divided
    // by its length, the root of 86.
    const float n = std::sqrt(9.0f + 16 + 25 + 36);
    EXPECT_NEAR(output->m_QuaternionValues[0].x, 3.0f / n, 1e-6f);
    EXPECT_EQ(output->m_ScaleValues[0], float3(10, 11, 12));
    EXPECT_EQ(output->m_FloatValues[0], 13.0f);
    EXPECT_EQ(output->m_IntValues[0], 102);
    EXPECT_EQ(output->m_IntValues[1], -7);
    EXPECT_TRUE(written->m_IntValues[0]);
    EXPECT_FALSE(written->m_IntValues[1]);
    const float4 e = EulerToQuaternion(7, 8, 9, 5);
    ExpectLanesNear(output->m_QuaternionValues[1], math::Normalize(e));

    // Four zero quaternion values: the identity.
    values[3] = values[4] = values[5] = values[6] = 0.0f;
    Fill();
    // A quaternion of length zero cannot be normalised, so without a special case the division
    // would give NaN.
    EXPECT_EQ(output->m_QuaternionValues[0], float4(0, 0, 0, 1));
}

TEST_F(ClipValuesFixture, IntValuesOutsideTheTableOrNotFiniteGiveTheDefault)
{
    struct Case
    {
        float value;
        int32_t expected;
        bool written;
    };
    // The table has four entries, so 3.99 still gives the last one while 4.0 is outside. NaN and
    // the infinities must be caught before the conversion to an integer, which is undefined for
    // them.
    const Case cases[] = {{2.9f, 102, true}, {0.0f, 100, true}, {3.99f, 103, true}, {4.0f, -7, false}, {1e9f, -7, false},
        {-1.0f, -7, false}, {std::nanf(""), -7, false}, {INFINITY, -7, false}, {-INFINITY, -7, false}};
    for (const Case& c : cases)
    {
        values[14] = c.value;
        // The flag starts as the opposite of what is expected, so the call must write it in both
        // cases.
        written->m_IntValues[0] = !c.written;
        Fill(nullptr, false);
        EXPECT_EQ(output->m_IntValues[0], c.expected) << c.value;
        EXPECT_EQ(written->m_IntValues[0], c.written) << c.value;
    }
}

TEST_F(ClipValuesFixture, EntriesTheReadMaskLeavesOutKeepTheirValuesButIntsAreAlwaysWritten)
{
    SetValueArrayMask(*read, false);
    SetValueArrayMask(*written, false);
    // The 9s stand neither in the defaults nor in the curves read for these entries, so they
    // survive only if the call leaves the entries alone.
    output->m_PositionValues[0] = float3(9, 9, 9);
    output->m_FloatValues[0] = 9.0f;
    values[14] = 1.0f;
    Fill(read, false);
    EXPECT_EQ(output->m_PositionValues[0], float3(9, 9, 9));
    EXPECT_EQ(output->m_FloatValues[0], 9.0f);
    EXPECT_FALSE(written->m_PositionValues[0]);
    EXPECT_FALSE(written->m_QuaternionValues[1]);
    // The ints ignore the read mask: the bound one reads table entry 1 and the unbound one gets
    // its default.
    EXPECT_EQ(output->m_IntValues[0], 101);
    EXPECT_TRUE(written->m_IntValues[0]);
    EXPECT_EQ(output->m_IntValues[1], -7);
    EXPECT_FALSE(written->m_IntValues[1]);

    // The unbound int gets the default and the default flag.
    Fill(read, true);
    EXPECT_TRUE(written->m_IntValues[1]);
    // The float is left out by the mask, so the default flag does not reach it.
    EXPECT_FALSE(written->m_FloatValues[0]);
}

TEST_F(ClipValuesFixture, DeltasReadStartStopAndReferenceWhichFallsBackToTheStart)
{
    LabelAllocator heap(kMemAnimation);
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(nullptr, heap);
    ValueDelta deltas[16];
    // Start i and stop i + 100 keep the two apart: a position bound to curve 0 starts at (0, 1, 2)
    // and stops at (100, 101, 102).
    for (int i = 0; i < 16; ++i)
        deltas[i] = ValueDelta{float(i), float(i) + 100.0f};
    muscle->m_ValueArrayDelta.Set(deltas);
    muscle->m_ValueArrayDeltaCount = 16;
    ValueArray* start = CreateValueArray(*constant, heap);
    ValueArray* stop = CreateValueArray(*constant, heap);
    ValueArray* reference = CreateValueArray(*constant, heap);
    // The scale is the one entry left out. It must come out as (1, 1, 1), since a zero scale would
    // collapse whatever it is applied to.
    read->m_ScaleValues[0] = false;
    DeltasFromClip(*muscle, bindings, *read, *start, *stop, *reference);
    EXPECT_EQ(start->m_PositionValues[0], float3(0, 1, 2));
    EXPECT_EQ(stop->m_PositionValues[0], float3(100, 101, 102));
    // No reference pose is set yet, so the start values stand in for it.
    EXPECT_EQ(reference->m_PositionValues[0], start->m_PositionValues[0]);
    // Unlike ValuesFromClip, the deltas hand quaternions over as stored, without normalising them.
    EXPECT_EQ(stop->m_QuaternionValues[0], float4(103, 104, 105, 106));
    EXPECT_EQ(start->m_QuaternionValues[1], EulerToQuaternion(7, 8, 9, 5));
    EXPECT_EQ(reference->m_FloatValues[0], 13.0f);
    EXPECT_EQ(stop->m_FloatValues[0], 113.0f);
    EXPECT_EQ(start->m_ScaleValues[0], float3(1, 1, 1));

    float pose[16];
    for (int i = 0; i < 16; ++i)
        pose[i] = -float(i);
    muscle->m_ValueArrayReferencePose.Set(pose);
    muscle->m_ValueArrayReferencePoseCount = 16;
    xform s, p, r;
    // The outputs come in the order start, stop, reference. With a pose now set, the reference is
    // read from it and no longer falls back to the start.
    TransformDeltasFromClip(0, 0, 0, *muscle, bindings, *read, s, p, r);
    EXPECT_EQ(r.t, float3(0, -1, -2));
    EXPECT_EQ(p.q, float4(103, 104, 105, 106));
    EXPECT_EQ(s.s, float3(1, 1, 1));
    FloatDeltasFromClip(*muscle, bindings, *read, *start, *stop, *reference);
    EXPECT_EQ(reference->m_FloatValues[0], -13.0f);

    // The deltas and the pose are arrays on the stack, so they are detached before the constant is
    // destroyed.
    muscle->m_ValueArrayDelta.Set(nullptr);
    muscle->m_ValueArrayDeltaCount = 0;
    muscle->m_ValueArrayReferencePose.Set(nullptr);
    DeallocateWithAllocator(reference, heap);
    DeallocateWithAllocator(stop, heap);
    DeallocateWithAllocator(start, heap);
    DestroyClipMuscleConstant(muscle, heap);
}

TEST(EulerRotations, EveryOrderIsItsHamiltonProduct)
{
    const float h = std::sqrt(0.5f);
    // Axis order of each rotation order, left to right.
    const int kOrders[6][3] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
    TripleSource source;
    for (int order = 0; order < 6; ++order)
    {
        // With only the x angle set the other two factors are the identity, so the six orders must
        // agree on (h, 0, 0, h).
        float4 q = EulerToQuaternion(90, 0, 0, order);
        EXPECT_NEAR(q.x, h, 1e-6f) << order;
        EXPECT_NEAR(q.w, h, 1e-6f) << order;
        EXPECT_NEAR(q.y * q.y + q.z * q.z, 0.0f, 1e-12f) << order;
        for (int i = 0; i < 100; ++i)
        {
            // A braced list is evaluated from left to right, unlike function arguments, so the
            // triples are the same with any compiler.
            const float angles[3] = {source.Next(), source.Next(), source.Next()};
            float4 expected(0, 0, 0, 1);
            for (int axis : kOrders[order])
                expected = math::QuatMul(expected, AxisRotation(axis, angles[axis]));
            // The lanes are compared one by one, so the sign must match too: q and -q are the same
            // rotation but would fail here.
            float4 actual = EulerToQuaternion(angles[0], angles[1], angles[2], order);
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_NEAR(actual[lane], expected[lane], 1e-6f) << "order " << order << " triple " << i;
        }
    }
}

TEST(ClipValuePoses, ChainsSetAncestorsFirstAndStopAtTheStopNode)
{
    LabelAllocator allocator(kMemAnimation);
    // 0 <- 1 <- 2 <- 3
    Skeleton* skeleton = CreateSkeleton(4, 0, allocator);
    for (int32_t i = 1; i < 4; ++i)
        skeleton->m_Node[i].m_ParentId = i - 1;
    SkeletonPose* defaults = CreateSkeletonPose(*skeleton, allocator);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
    // The defaults lie along z and the values along x, so a position shows which of the two it
    // came from.
    for (uint32_t i = 0; i < 4; ++i)
        defaults->m_X[i].t = float3(0, 0, float(i));
    const uint32_t types[] = {kPositionType, kPositionType, kPositionType, kPositionType, kScaleType};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 5, allocator);
    ValueArray* values = CreateValueArray(*constant, allocator);
    for (uint32_t i = 0; i < 4; ++i)
        values->m_PositionValues[i] = float3(float(i), 0, 0);
    values->m_ScaleValues[0] = float3(2, 2, 2);
    // Node 1 is the only one with a scale; -1 marks a part with no value.
    ValueIndexTriple triples[4] = {{0, -1, -1}, {1, -1, 0}, {2, -1, -1}, {3, -1, -1}};
    const int32_t map[4] = {0, 1, 2, 3};

    // The chain starts and stops at node 3, and the stop node is not written: the pose keeps (0,
    // 0, 0), neither the default (0, 0, 3) nor the value (3, 0, 0).
    ValuesToSkeletonPoseChain(*skeleton, *defaults, *values, triples, map, *pose, 3, 3);
    EXPECT_EQ(pose->m_X[3].t, float3(0, 0, 0));
    ValuesToSkeletonPoseChain(*skeleton, *defaults, *values, triples, map, *pose, 3, 1);
    EXPECT_EQ(pose->m_X[3].t, float3(3, 0, 0));
    EXPECT_EQ(pose->m_X[2].t, float3(2, 0, 0));
    // Going from 3 up to 1 writes nodes 3 and 2 and leaves 1 untouched.
    EXPECT_EQ(pose->m_X[1].t, float3(0, 0, 0));

    // Whole poses: node 0 is left to the caller, node 2 skipped; the scale comes from the values.
    const int32_t skip[4] = {-1, -1, 5, -1};
    ValuesToSkeletonPose(*skeleton, *defaults, *values, triples, *pose, skip, 1);
    EXPECT_EQ(pose->m_X[1].t, float3(1, 0, 0));
    EXPECT_EQ(pose->m_X[1].s, float3(2, 2, 2));
    // Node 3 has no scale value, so it takes the scale of the default pose.
    EXPECT_EQ(pose->m_X[3].s, float3(1, 1, 1));

    pose->m_X[0].t = float3(7, 7, 7);
    // With a stop of -1 the chain runs through the root, so a start at node 1 also writes value 0.
    SkeletonPoseChainToValues(*skeleton, *pose, triples, map, *values, 1, -1);
    EXPECT_EQ(values->m_PositionValues[0], float3(7, 7, 7));
    SkeletonPoseToValues(*skeleton, *pose, triples, *values);
    EXPECT_EQ(values->m_PositionValues[3], float3(3, 0, 0));

    DeallocateWithAllocator(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
    DestroySkeletonPose(pose, allocator);
    DestroySkeletonPose(defaults, allocator);
    DestroySkeleton(skeleton, allocator);
}

TEST(ClipValuePoses, BindingTablesAreCreatedZeroedAndFreedWithTheirArrays)
{
    LabelAllocator allocator(kMemAnimation);
    ClipBindingTable* table = CreateClipBindingTable(2, allocator);
    ASSERT_NE(table, nullptr);
    // Zero would be a valid index, so the gravity weight starts at -1 even though the rest of the
    // table is zeroed.
    EXPECT_EQ(table->m_GravityWeightIndex, -1);
    EXPECT_EQ(table->m_Bindings[1].m_FloatIndex, nullptr);
    // The array comes from the allocator later passed to DestroyClipBindingTable, which frees it
    // together with the table.
    table->m_Bindings[1].m_FloatIndex = AnimationNewArray<int16_t>(allocator, 3);
    table->m_ValueConstant = CreateValueArrayConstant(kFloatType, 3, allocator);
    DestroyClipBindingTable(table, allocator);
    DestroyClipBindingTable(nullptr, allocator);
}
