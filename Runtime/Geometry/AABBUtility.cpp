#include "Runtime/Geometry/AABBUtility.h"
#include <cmath>
#include <limits>
#include <math.h>
#include <xmmintrin.h>
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"

namespace
{
// Half sizes of the box spanned by the columns of L scaled by the extent: Σ_j |L_ij e_j|.
Vector3f RotatedExtent(const Matrix3x3f& l, const Vector3f& e)
{
    Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(l.Get(i, 0) * e.x) + std::fabs(l.Get(i, 1) * e.y) + std::fabs(l.Get(i, 2) * e.z);
    return out;
}

template<class Box>
MinMaxAABB BoundTransformedCorners(const Box& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB bounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(m.MultiplyPoint3(corner));
    return bounds;
}
}

AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    return AABB(m.MultiplyPoint3(box.m_Center), RotatedExtent(Matrix3x3f(m), box.m_Extent));
}

AABB TransformAABBCorners(const AABB& box, const Matrix4x4f& m)
{
    const MinMaxAABB bounds = BoundTransformedCorners(box, m);
    return AABB((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
}

MinMaxAABB TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m)
{
    return BoundTransformedCorners(box, m);
}

AABB TransformAABBPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    return AABB(r.MultiplyVector3(box.m_Center) + position, RotatedExtent(r, box.m_Extent));
}

AABB InverseTransformAABBPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    return AABB(r.MultiplyVector3(box.m_Center - position), RotatedExtent(r, box.m_Extent));
}

void ClosestPointOnAABB(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    Vector3f d = p - box.m_Center;
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float e = box.m_Extent[i];
        if (d[i] < -e)
        {
            sqrDistance += (d[i] + e) * (d[i] + e);
            d[i] = -e;
        }
        else if (d[i] > e)
        {
            sqrDistance += (d[i] - e) * (d[i] - e);
            d[i] = e;
        }
    }
    // Inside or on the surface the caller gets its own point back, not a rebuilt centre + offset.
    if (sqrDistance == 0.0f)
    {
        outPoint = p;
        outSqrDistance = 0.0f;
        return;
    }
    outPoint = box.m_Center + d;
    outSqrDistance = sqrDistance;
}

float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    const __m128 d = _mm_sub_ps(_mm_setr_ps(p.x, p.y, p.z, 0.0f), _mm_setr_ps(box.m_Center.x, box.m_Center.y, box.m_Center.z, 0.0f));
    const __m128 e = _mm_setr_ps(box.m_Extent.x, box.m_Extent.y, box.m_Extent.z, 0.0f);
    const __m128 negE = _mm_sub_ps(_mm_setzero_ps(), e);
    const __m128 below = _mm_and_ps(_mm_cmplt_ps(d, negE), _mm_add_ps(d, e));
    const __m128 above = _mm_and_ps(_mm_cmpgt_ps(d, e), _mm_sub_ps(d, e));
    // At most one of the two is non-zero per lane; the fourth lane is masked out before the sum.
    const __m128 lanes = _mm_and_ps(_mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), _mm_add_ps(below, above));
    const __m128 squares = _mm_mul_ps(lanes, lanes);
    alignas(16) float s[4];
    _mm_store_ps(s, squares);
    return s[0] + s[1] + s[2];
}

float SqrDistancePointLine(const Vector3f& origin, const Vector3f& direction, const Vector3f& p)
{
    const float t = Dot(p - origin, direction) / Dot(direction, direction);
    return SqrMagnitude(p - (origin + direction * t));
}

namespace
{
// The bounds of every receiver grow through these each frame, so the common case stays inline.
// The answers are those of the C library's fmin and fmax called with the incoming value first,
// the order its compiled calls have always used: between ordered values the smaller (larger) one, a tie
// (-0 against +0) keeps the box's own value, and anything with a NaN is answered by the library.
// The library is reached through a pointer there, because the compiler treats its calls as
// commutative and would otherwise choose the operand order itself.
float (*const volatile s_LibraryMin)(float, float) = &fminf;
float (*const volatile s_LibraryMax)(float, float) = &fmaxf;

[[gnu::always_inline]] inline float GrowMin(float own, float incoming)
{
    if (__builtin_expect(!__builtin_isunordered(own, incoming), 1))
        return incoming < own ? incoming : own;
    return s_LibraryMin(incoming, own);
}

[[gnu::always_inline]] inline float GrowMax(float own, float incoming)
{
    if (__builtin_expect(!__builtin_isunordered(own, incoming), 1))
        return incoming > own ? incoming : own;
    return s_LibraryMax(incoming, own);
}
}

void MinMaxAABB::Encapsulate(const Vector3f& p)
{
    for (int i = 0; i < 3; ++i)
    {
        m_Min[i] = GrowMin(m_Min[i], p[i]);
        m_Max[i] = GrowMax(m_Max[i], p[i]);
    }
}

void MinMaxAABB::Encapsulate(const MinMaxAABB& other)
{
    for (int i = 0; i < 3; ++i)
    {
        m_Min[i] = GrowMin(m_Min[i], other.m_Min[i]);
        m_Max[i] = GrowMax(m_Max[i], other.m_Max[i]);
    }
}

void MinMaxAABB::GetCorners(Vector3f out[8]) const
{
    out[0] = Vector3f(m_Min.x, m_Min.y, m_Min.z);
    out[1] = Vector3f(m_Max.x, m_Min.y, m_Min.z);
    out[2] = Vector3f(m_Max.x, m_Max.y, m_Min.z);
    out[3] = Vector3f(m_Min.x, m_Max.y, m_Min.z);
    out[4] = Vector3f(m_Min.x, m_Min.y, m_Max.z);
    out[5] = Vector3f(m_Max.x, m_Min.y, m_Max.z);
    out[6] = Vector3f(m_Max.x, m_Max.y, m_Max.z);
    out[7] = Vector3f(m_Min.x, m_Max.y, m_Max.z);
}

bool MinMaxAABB::Contains(const Vector3f& p) const
{
    return !(p.x < m_Min.x || p.x > m_Max.x || p.y < m_Min.y || p.y > m_Max.y || p.z < m_Min.z || p.z > m_Max.z);
}
