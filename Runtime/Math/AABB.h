#pragma once
// An axis-aligned box as centre and half-size. Serialized with "m_Center" and "m_Extent".
#include "Runtime/Math/Vector3f.h"

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    // Corner k takes +extent on x when bit 0 of k is set, on y for bit 1, on z for bit 2.
    void GetCorners(Vector3f outCorners[8]) const
    {
        for (int k = 0; k < 8; ++k)
            outCorners[k] = Vector3f(m_Center.x + ((k & 1) ? m_Extent.x : -m_Extent.x),
                                     m_Center.y + ((k & 2) ? m_Extent.y : -m_Extent.y),
                                     m_Center.z + ((k & 4) ? m_Extent.z : -m_Extent.z));
    }
    // Faces included; a NaN coordinate fails no comparison, so it counts as contained.
    bool Contains(const Vector3f& p) const
    {
        const Vector3f lo = m_Center - m_Extent, hi = m_Center + m_Extent;
        return !(p.x < lo.x || p.x > hi.x || p.y < lo.y || p.y > hi.y || p.z < lo.z || p.z > hi.z);
    }
    // This box lies within other; shared faces allowed.
    bool IsInside(const AABB& other) const
    {
        const Vector3f lo = m_Center - m_Extent, hi = m_Center + m_Extent;
        const Vector3f otherLo = other.m_Center - other.m_Extent, otherHi = other.m_Center + other.m_Extent;
        for (int i = 0; i < 3; ++i)
            if (otherLo[i] > lo[i] || hi[i] > otherHi[i])
                return false;
        return true;
    }

    DECLARE_SERIALIZE_BLITTABLE(AABB)
};

template<class TransferFunction>
void AABB::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Center);
    TRANSFER(m_Extent);
}
