/*
 * Draws random poses from a generator and measures how far two vectors or rotations lie apart.
 * MakeFilledPose seeds one generator and hands it to the other helpers, which all advance its
 * state, so adding or moving a draw changes the values drawn after it.
 */
#pragma once
// Filled human poses and comparisons for the pose algebra and blending tests.
#include "Runtime/Animation/HumanPose.h"
#include <cmath>
#include <random>

inline float4 RandomUnitRotation(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The offset puts w between 0.5 and 2.5, so the length is at least about 0.5 and the division
    // below cannot hit zero; w also stays positive.
    float4 q(unit(random), unit(random), unit(random), unit(random) + 1.5f);
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return float4(q.x / length, q.y / length, q.z / length, q.w / length);
}

inline xform RandomXform(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return xform(float3(unit(random), unit(random), unit(random)), RandomUnitRotation(random), float3(1, 1, 1));
}

// A cleared pose with every body and finger muscle drawn from [-1, 1].
inline void SetRandomMuscles(HumanPose& pose, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    pose.Clear();
    for (float& value : pose.m_DoFArray)
        value = unit(random);
    for (HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
        for (float& value : hand->m_DoFArray)
            value = unit(random);
}

// Every part filled with distinct values: unit rotations, unit scales, values in (-1, 1).
inline HumanPose MakeFilledPose(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    HumanPose pose;
    // Has to come first, because it clears the pose before drawing the muscles.
    SetRandomMuscles(pose, random);
    pose.m_RootX = RandomXform(random);
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = RandomXform(random);
        goal.m_WeightT = 0.25f;
        goal.m_WeightR = 0.5f;
        goal.m_HintT = float3(1, 2, 3);
        goal.m_HintWeightT = 0.75f;
    }
    for (float3& value : pose.m_TDoFArray)
        value = float3(unit(random), unit(random), unit(random));
    return pose;
}

inline float MaxDifference(const float3& a, const float3& b)
{
    return std::fmax(std::fabs(a.x - b.x), std::fmax(std::fabs(a.y - b.y), std::fabs(a.z - b.z)));
}

// Compares components, not rotations: (0, 0, 0, 1) and (0, 0, 0, -1) turn alike but differ by 2
// here.
inline float MaxDifference(const float4& a, const float4& b)
{
    return std::fmax(MaxDifference(float3(a.x, a.y, a.z), float3(b.x, b.y, b.z)), std::fabs(a.w - b.w));
}

inline bool IsFinite(const float4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }
