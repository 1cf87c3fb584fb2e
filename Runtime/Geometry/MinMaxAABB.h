#pragma once
// An axis-aligned box as its minimum and maximum corners.
#include "Runtime/Math/Vector3f.h"

struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;

    constexpr MinMaxAABB() = default;
    constexpr MinMaxAABB(const Vector3f& inMin, const Vector3f& inMax) : m_Min(inMin), m_Max(inMax) {}

    // Grows the box to hold p (componentwise minimum and maximum).
    void Encapsulate(const Vector3f& p);
    // Grows the box to hold `other`: the componentwise minimum of the minima and maximum of the
    // maxima. An empty box (minimum +infinity, maximum -infinity) leaves this one unchanged.
    void Encapsulate(const MinMaxAABB& other);

    // Corner order differs from AABB::GetCorners, and callers that read single corners rely on it:
    // (min.x, min.y, min.z), (max.x, min.y, min.z), (max.x, max.y, min.z), (min.x, max.y, min.z),
    // then the same four with max.z.
    void GetCorners(Vector3f outCorners[8]) const;

    // min <= p <= max on every axis, faces included. A NaN coordinate fails no comparison, so it
    // counts as contained.
    bool Contains(const Vector3f& p) const;
};
