#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/Tests/SkeletonTestHelpers.h"
#include <gtest/gtest.h>
#include <random>

namespace
{
HumanBoneDefault RoundTripRecord(int32_t type)
{
    HumanBoneDefault record = *GetHumanBoneDefault(kLeftUpperArm);
    record.m_AxesType = type;
    record.m_MinDegrees = float4(-90, -100, -60, 0);
    record.m_MaxDegrees = float4(90, 100, 100, 0);
    return record;
}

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
    EXPECT_LT(QuatDifference(local->m_X[1].q, float4(0, 0, 0, 1)), 1e-7f);
    DestroySkeletonPose(local, heap);
    DestroySkeleton(skeleton, heap);
}

TEST(SkeletonAxes, ANodeWithoutAxesReadsTangentsDirectly)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(1, heap, false);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, heap);
    SkeletonSetDoF(*skeleton, *local, float4(0, 0, 0, 5), 0);
    EXPECT_EQ(local->m_X[0].q, float4(0, 0, 0, 1));
    float4 read = SkeletonGetDoF(*skeleton, *local, 0);
    EXPECT_EQ(read, float4(0, 0, 0, 1));
    DestroySkeletonPose(local, heap);
    DestroySkeleton(skeleton, heap);
}

TEST(SkeletonAxes, EulerAngles)
{
    const float kPi = 3.14159265f;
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
