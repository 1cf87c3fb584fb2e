#pragma once
// An axis-aligned box as centre and half-size. Serialized with "m_Center" and "m_Extent".
#include "Runtime/Math/Vector3f.h"

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    DECLARE_SERIALIZE_BLITTABLE(AABB)
};

template<class TransferFunction>
void AABB::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Center);
    TRANSFER(m_Extent);
}
