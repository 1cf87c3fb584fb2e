#pragma once
// The small per-slot math shared by the world-space kernels: a slot's T·R·S as three columns and
// a translation, its inverse, and the sign flips that negative scales apply to rotations and
// directions. Inline, because every kernel runs them once per level of a parent chain.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include <cmath>

namespace TransformMath
{
struct Mat3
{
    Vector3f x, y, z; // columns
};

struct Affine
{
    Vector3f x, y, z; // rotation-scale columns
    Vector3f t;       // translation
};

inline Vector3f MultiplyColumns(const Vector3f& cx, const Vector3f& cy, const Vector3f& cz, const Vector3f& v)
{
    return Vector3f(cx.x * v.x + cy.x * v.y + cz.x * v.z, cx.y * v.x + cy.y * v.y + cz.y * v.z, cx.z * v.x + cy.z * v.y + cz.z * v.z);
}

// The rotation matrix of q as columns.
inline Mat3 RotationColumns(const Quaternionf& q)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Mat3 m;
    m.x = Vector3f(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w));
    m.y = Vector3f(2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w));
    m.z = Vector3f(2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y));
    return m;
}

inline Mat3 RotationScale(const TransformTRS& trs)
{
    Mat3 r = RotationColumns(trs.rotation);
    return Mat3{r.x * trs.scale.x, r.y * trs.scale.y, r.z * trs.scale.z};
}

inline Affine LocalAffine(const TransformTRS& trs)
{
    Mat3 m = RotationScale(trs);
    return Affine{m.x, m.y, m.z, trs.position};
}

// S⁻¹·R⁻¹·T⁻¹ with the safe reciprocal scale.
inline Affine InverseLocalAffine(const TransformTRS& trs)
{
    Mat3 r = RotationColumns(trs.rotation);
    Vector3f rs = SafeReciprocalScale(trs.scale);
    // Row i of R⁻¹ is column i of R; scaling rows by rs gives the columns below.
    Affine a;
    a.x = Vector3f(r.x.x * rs.x, r.y.x * rs.y, r.z.x * rs.z);
    a.y = Vector3f(r.x.y * rs.x, r.y.y * rs.y, r.z.y * rs.z);
    a.z = Vector3f(r.x.z * rs.x, r.y.z * rs.y, r.z.z * rs.z);
    a.t = MultiplyColumns(a.x, a.y, a.z, trs.position) * -1.0f;
    return a;
}

inline Mat3 Multiply(const Mat3& a, const Mat3& b)
{
    return Mat3{MultiplyColumns(a.x, a.y, a.z, b.x), MultiplyColumns(a.x, a.y, a.z, b.y), MultiplyColumns(a.x, a.y, a.z, b.z)};
}

inline Affine Multiply(const Affine& a, const Affine& b)
{
    return Affine{MultiplyColumns(a.x, a.y, a.z, b.x), MultiplyColumns(a.x, a.y, a.z, b.y), MultiplyColumns(a.x, a.y, a.z, b.z),
                  MultiplyColumns(a.x, a.y, a.z, b.t) + a.t};
}

inline void StoreMatrix3(const Mat3& m, Matrix3x3f& out)
{
    const Vector3f* columns[3] = {&m.x, &m.y, &m.z};
    for (int c = 0; c < 3; ++c)
    {
        out.Get(0, c) = columns[c]->x;
        out.Get(1, c) = columns[c]->y;
        out.Get(2, c) = columns[c]->z;
    }
}

inline Mat3 LoadMatrix3(const Matrix3x3f& m)
{
    return Mat3{Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0)), Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1)),
                Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2))};
}

// R(S⊙p) + T.
inline Vector3f ApplyTRS(const TransformTRS& trs, const Vector3f& p)
{
    return RotateVectorByQuaternion(trs.rotation, Scale(trs.scale, p)) + trs.position;
}

// R⁻¹(p − T) ⊙ S⁻¹.
inline Vector3f ApplyInverseTRS(const TransformTRS& trs, const Vector3f& p)
{
    return Scale(RotateVectorByQuaternion(Conjugate(trs.rotation), p - trs.position), SafeReciprocalScale(trs.scale));
}

// A mirroring scale turns a rotation's sense: x flips when sy·sz is negative, y when sx·sz, z
// when sx·sy (sign bits, so −0 counts as negative); w never.
inline Quaternionf MirrorByScaleSigns(const Quaternionf& q, const Vector3f& scale)
{
    bool sx = std::signbit(scale.x), sy = std::signbit(scale.y), sz = std::signbit(scale.z);
    return Quaternionf((sy != sz) ? -q.x : q.x, (sx != sz) ? -q.y : q.y, (sx != sy) ? -q.z : q.z, q.w);
}

// Negates the components on the axes whose scale is negative (a zero scale flips nothing).
inline Vector3f NegateByScaleSigns(const Vector3f& d, const Vector3f& scale)
{
    return Vector3f(scale.x < 0.0f ? -d.x : d.x, scale.y < 0.0f ? -d.y : d.y, scale.z < 0.0f ? -d.z : d.z);
}

// Visits slot 0 first and the given slot last, for the conversions that undo a chain from the
// root down. The chain is collected once (deep chains in temporary memory), never recursed.
template<class Visit>
void ForChainFromRoot(const TransformHierarchy& h, int32_t slot, Visit visit)
{
    int32_t inlineSlots[64];
    dynamic_array<int32_t> heapSlots(kMemTempAlloc);
    int32_t count = 0;
    for (int32_t s = slot; s != -1; s = h.parentIndices[s])
        ++count;
    int32_t* slots = inlineSlots;
    if (count > 64)
    {
        heapSlots.resize_uninitialized(size_t(count));
        slots = heapSlots.data();
    }
    int32_t at = count;
    for (int32_t s = slot; s != -1; s = h.parentIndices[s])
        slots[--at] = s;
    for (int32_t i = 0; i < count; ++i)
        visit(slots[i]);
}
}
