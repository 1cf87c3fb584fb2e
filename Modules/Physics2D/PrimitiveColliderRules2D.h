#pragma once
// The rules the primitive colliders share: size changes within 1e-5 are ignored, components are
// kept at least 1e-4, and the old "m_Center" field of the first stored forms becomes the offset.
#include <cmath>
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Transfer/TransferFlags.h"

namespace primitive2d
{
const float kMinExtent = 0.0001f;
const float kSizeToleranceSquared = 1e-10f;
const float kScalarTolerance = 0.000001f;
const float kWeldDistanceSquared = 6.25e-6f;
// Set on every stored Vector2f node of the colliders.
const TransferMetaFlags kVectorMetaFlag = 0x200000;

inline float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }
inline bool IsFinite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool SameSize(const Vector2f& a, const Vector2f& b)
{
    const Vector2f d = a - b;
    return d.x * d.x + d.y * d.y <= kSizeToleranceSquared;
}
inline Vector2f AtLeastMinimum(const Vector2f& v) { return Vector2f(v.x < kMinExtent ? kMinExtent : v.x, v.y < kMinExtent ? kMinExtent : v.y); }
// A stored size: non-finite becomes the fallback, else components are raised to the minimum.
inline Vector2f ConsistentSize(const Vector2f& v, const Vector2f& fallback) { return IsFinite(v) ? AtLeastMinimum(v) : fallback; }

// The first stored forms kept the offset as "m_Center"; a non-finite one reads as no offset.
template<class TransferFunction>
void TransferOldCenter(TransferFunction& transfer, Vector2f& offset)
{
    if (!transfer.IsVersionSmallerOrEqual(1))
        return;
    transfer.Transfer(offset, "m_Center");
    if (!IsFinite(offset))
        offset = Vector2f(0.0f, 0.0f);
}
} // namespace primitive2d
