#pragma once
// Helpers shared by the human pose operations: the transforms of a pose by number and the
// rotation normalisation.
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/Internal/XformKernels.h"

namespace humanpose
{
inline __m128 IdentityRotation4() { return _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f); }

// A rotation scaled to unit length with the fast estimate and one Newton step. A rotation of
// (near) zero length or with a non-finite lane has no direction: it becomes the identity, so a
// zero rotation from a loaded constant or a script cannot turn a whole pose non-finite.
inline __m128 NormalizeRotation4(__m128 q)
{
    float squared = _mm_cvtss_f32(math::Dot4(q, q));
    if (!(squared >= 1e-12f) || !std::isfinite(squared))
        return IdentityRotation4();
    return math::Normalize4(q);
}

// Lanes x, y, z of v, lane w zero.
inline __m128 ZeroW4(__m128 v) { return math::SelectXYZ(v, _mm_setzero_ps()); }

inline __m128 UnitScale4() { return _mm_set1_ps(1.0f); }

// The root (0) and the four goal transforms (1 to 4), the parts that hold rotations.
const uint32_t kRootAndGoals = 1 + kHumanGoalCount;
inline xform& TransformAt(HumanPose& pose, uint32_t i) { return i == 0 ? pose.m_RootX : pose.m_GoalArray[i - 1].m_X; }
inline const xform& TransformAt(const HumanPose& pose, uint32_t i) { return i == 0 ? pose.m_RootX : pose.m_GoalArray[i - 1].m_X; }
}
