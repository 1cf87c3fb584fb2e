/*
 * Checks the conversion between muscle values and joint rotations, and the setup of the axes
 * behind it. Apart from the Euler check, which needs only quaternions, the tests build a small
 * chain skeleton, write or read muscles through a local pose and compare with the input, a
 * hand-made quaternion or a second call path. Axes entry i belongs to node i here, so editing one
 * entry affects that node alone. Random engines have fixed seeds.
 */
#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/Tests/SkeletonTestHelpers.h"
#include "Runtime/Testing/Animation/EstimateTolerance.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Works on a copy, so the shared bone default keeps its values. The ranges differ between lanes
// and z is lopsided (-60 to 100), so swapped lanes or swapped minimum and maximum would not cancel
// out in a round trip.
HumanBoneDefault RoundTripRecord(int32_t type)
{
    HumanBoneDefault record = *GetHumanBoneDefault(kLeftUpperArm);
    record.m_AxesType = type;
    record.m_MinDegrees = float4(-90, -100, -60, 0);
    record.m_MaxDegrees = float4(90, 100, 100, 0);
    return record;
}

// AxisAngle divides by the axis length, and the 0.01 keeps the axis non-zero even when all three
// draws are 0. Angles stay within 3 radians either way. The order in which the arguments draw is
// up to the compiler, so a failing trial may not recur under another one.
float4 RandomRotation(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return AxisAngle(unit(random), unit(random), unit(random) + 0.01f, 3.0f * unit(random));
}
}

TEST(SkeletonAxes, MusclesRoundTripOnBuiltAxes)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(3, heap, true);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, heap);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, heap);
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int32_t type : {0, 1, 2})
    {
        HumanBoneDefault record = RoundTripRecord(type);
        for (int trial = 0; trial < 1000; ++trial)
        {
            // Axes are rebuilt at trials 0, 50, 100 and so on, which gives 20 frames per type. The
            // trial % 100 flag is true at 0 and false at 50, so both settings get ten frames.
            if (trial % 50 == 0)
            {
                for (uint32_t i = 0; i < 3; ++i)
                {
                    global->m_X[i].t = float3(unit(random), unit(random), unit(random));
                    global->m_X[i].q = RandomRotation(random);
                }
                SetupAxes(*skeleton, *global, record, 1, 2, trial % 100 == 0, 1.0f);
            }
            float4 muscles(unit(random), unit(random), unit(random), 0.0f);
            SkeletonSetDoF(*skeleton, *local, muscles, 1);
            float4 back = SkeletonGetDoF(*skeleton, *local, 1);
            for (int lane = 0; lane < 3; ++lane)
                ASSERT_NEAR(back[lane], muscles[lane], 1e-5f) << "type " << type << " trial " << trial << " lane " << lane;
        }
    }
    DestroySkeletonPose(local, heap);
    DestroySkeletonPose(global, heap);
    DestroySkeleton(skeleton, heap);
}

TEST(SkeletonAxes, LimitsTurnTheAxesByTheirAngles)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(2, heap, true);
    Axes& axes = skeleton->m_AxesArray[0];
    axes.m_Type = 0;
    // Minimum and maximum differ in size, so the cases tell which one was used: muscle -1 in x
    // must give -0.7 radians and muscle 1 in y must give 0.9.
    axes.m_Limit.m_Min = float3(-0.7f, -0.7f, 0.0f);
    axes.m_Limit.m_Max = float3(0.9f, 0.9f, 0.0f);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, heap);
    struct Case { float4 muscles; float4 expected; } cases[] = {
        {float4(-1, 0, 0, 0), AxisAngle(1, 0, 0, -0.7f)},
        {float4(0, 1, 0, 0), AxisAngle(0, 1, 0, 0.9f)},
        {float4(0, 0, 0.8f, 0), float4(0, 0, 0, 1)},  // a limit of 0 holds the axis
    };
    for (const Case& c : cases)
    {
        SkeletonSetDoF(*skeleton, *local, c.muscles, 0);
        EXPECT_LT(QuatDifference(local->m_X[0].q, c.expected), 1e-6f) << c.muscles.x << c.muscles.y << c.muscles.z;
    }
    // The default frame (Euler, pass-through limits) at zero is the identity.
    SkeletonSetDoF(*skeleton, *local, float4(0, 0, 0, 0), 1);
    // Only entry 0 was edited above, so node 1 still uses its axes as they were created.
    EXPECT_LT(QuatDifference(local->m_X[1].q, float4(0, 0, 0, 1)), kEstimateTolerance);
    DestroySkeletonPose(local, heap);
    DestroySkeleton(skeleton, heap);
}

TEST(SkeletonAxes, ANodeWithoutAxesReadsTangentsDirectly)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(1, heap, false);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, heap);
    SkeletonSetDoF(*skeleton, *local, float4(0, 0, 0, 5), 0);
    ExpectLanesNear(local->m_X[0].q, float4(0, 0, 0, 1));
    float4 read = SkeletonGetDoF(*skeleton, *local, 0);
    // The w of 5 passed in does not come back: the read gives exactly 1 there.
    EXPECT_EQ(read, float4(0, 0, 0, 1));
    DestroySkeletonPose(local, heap);
    DestroySkeleton(skeleton, heap);
}

TEST(SkeletonAxes, EulerAngles)
{
    const float kPi = 3.14159265f;
    // A quarter turn about y is the pole of an XYZ decomposition, where a sine rounded past 1
    // turns an arcsine into NaN. The arcsine is also steep there: an error of 1e-7 in the sine
    // moves the angle by about sqrt(2e-7), or 4.5e-4, hence the loose 1e-3 below.
    struct Case { float4 q; float3 angles; } cases[] = {
        {AxisAngle(0, 1, 0, kPi / 2), float3(0, kPi / 2, 0)},
        {AxisAngle(1, 0, 0, kPi / 6), float3(kPi / 6, 0, 0)},
        {AxisAngle(0, 0, 1, -0.5f), float3(0, 0, -0.5f)},
        {float4(0, 0, 0, 1), float3(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        float4 angles = QuatToEulerXYZ(c.q);
        for (int lane = 0; lane < 3; ++lane)
            EXPECT_NEAR(angles[lane], c.angles[lane], 1e-3f) << lane;
        EXPECT_FALSE(std::isnan(angles.y));
    }
}

TEST(SkeletonAxes, SetupWithoutAReferenceKeepsTheScaleAsLength)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(2, heap, true);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, heap);
    HumanBoneDefault record = *GetHumanBoneDefault(kHips);
    // The reference index -1 means there is none. The negative scale shows that the length takes
    // the magnitude, so -0.25 gives 0.25.
    for (float scale : {-0.25f, 2.0f})
    {
        SetupAxes(*skeleton, *global, record, 1, -1, true, scale);
        EXPECT_FLOAT_EQ(skeleton->m_AxesArray[1].m_Length, std::fabs(scale));
        // The fallback frame (m = x, h = z, o = y) reads as the identity under the identity pose.
        EXPECT_LT(QuatDifference(skeleton->m_AxesArray[1].m_PostQ, float4(0, 0, 0, 1)), 1e-6f);
    }
    // With a reference at a distance the length is that distance times the scale.
    global->m_X[0].t = float3(0, 1, 0);
    SetupAxes(*skeleton, *global, record, 1, 0, true, 2.0f);
    EXPECT_NEAR(skeleton->m_AxesArray[1].m_Length, 4.0f, 1e-5f);
    EXPECT_NEAR(AxisEndPosition(*skeleton, 1, *global).y, 4.0f, 1e-4f);
    DestroySkeletonPose(global, heap);
    DestroySkeleton(skeleton, heap);
}

// Many nodes at once give each node's bits of one call per node: the three composition types
// mixed within the groups of four, limits that pass values through or hold an axis, a group
// holding an Euler frame or a node without one, lists of every length up to two groups (the
// last partial group overlaps the one before) and a node listed twice, where the later entry wins.
TEST(SkeletonAxes, ManyNodesAtOnceMatchOneCallEach)
{
    LabelAllocator heap(kMemAnimation);
    const uint32_t count = 12;
    Skeleton* skeleton = MakeChainSkeleton(count, heap, true);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, heap);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (uint32_t i = 0; i < count; ++i)
    {
        global->m_X[i].t = float3(unit(random), unit(random), unit(random));
        global->m_X[i].q = RandomRotation(random);
    }
    // Stops at node 10 because each node takes the next one as its reference. Node 10 gets the
    // Euler type and the others cycle through 1, 2, 0, so neighbours in a group differ in type.
    for (uint32_t node = 1; node + 1 < count; ++node)
        SetupAxes(*skeleton, *global, RoundTripRecord(node == 10 ? int32_t(Axes::kEulerType) : int32_t(node % 3)), int32_t(node), int32_t(node + 1), node % 2 == 0, 1.0f);
    skeleton->m_AxesArray[3].m_Limit.m_Max.y = 0.0f;
    skeleton->m_AxesArray[4].m_Limit.m_Min.x = 0.5f;
    skeleton->m_Node[11].m_AxesId = -1;

    // The first list repeats node 2 within one group of four. The second has 11 entries, so its
    // last group starts again at entry 7 and covers nodes 8 to 11, which include the Euler node
    // and the one without axes.
    std::vector<std::vector<int32_t>> lists = {{2, 3, 2, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    for (uint32_t length = 0; length <= 9; ++length)
    {
        lists.emplace_back();
        for (uint32_t k = 0; k < length; ++k)
            lists.back().push_back(int32_t(1 + k));
    }
    SkeletonPose* one = CreateSkeletonPose(*skeleton, heap);
    SkeletonPose* many = CreateSkeletonPose(*skeleton, heap);
    for (const std::vector<int32_t>& nodes : lists)
    {
        const uint32_t n = uint32_t(nodes.size());
        std::vector<float4> muscles(n), expected(n), read(n);
        // Values reach 1.5 either way, so inputs beyond the -1 to 1 range are compared too.
        for (float4& m : muscles)
            m = float4(1.5f * unit(random), 1.5f * unit(random), 1.5f * unit(random), 0.0f);
        // Both poses start from the same rotations in all nodes, listed or not, or the whole-pose
        // comparison below would fail.
        for (uint32_t i = 0; i < count; ++i)
            one->m_X[i].q = many->m_X[i].q = RandomRotation(random);
        for (uint32_t i = 0; i < n; ++i)
            expected[i] = SkeletonGetDoF(*skeleton, *one, nodes[i]);
        SkeletonGetDoFs(*skeleton, *many, nodes.data(), n, read.data());
        // An empty vector may return a null data pointer, which memcmp must not be given even for
        // zero bytes.
        EXPECT_EQ(n == 0 ? 0 : std::memcmp(read.data(), expected.data(), n * sizeof(float4)), 0) << "read, " << n << " nodes";
        for (uint32_t i = 0; i < n; ++i)
            SkeletonSetDoF(*skeleton, *one, muscles[i], nodes[i]);
        SkeletonSetDoFs(*skeleton, *many, muscles.data(), nodes.data(), n);
        // Compares every node, so a write to a node outside the list also fails.
        EXPECT_EQ(std::memcmp(many->m_X.Get(), one->m_X.Get(), count * sizeof(xform)), 0) << "set, " << n << " nodes";
    }
    for (SkeletonPose* pose : {global, one, many})
        DestroySkeletonPose(pose, heap);
    DestroySkeleton(skeleton, heap);
}
