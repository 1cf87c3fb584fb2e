/*
 * Gives the cloth code inline arithmetic on the pk vectors, quaternions and poses. Points pass
 * through a pose by rotation and then translation, and the inverse undoes these in the opposite
 * order. The rotations assume unit quaternions, since the conjugate serves as the inverse. Nothing
 * here keeps state.
 */
#pragma once
// Vector helpers over the kit's plain records, for the cloth solver and cooker only.
#include <cmath>
#include "External/PhysicsKit/KitMath.h"

namespace ck
{
namespace math
{
using pk::Quat;
using pk::Transform;
using pk::Vec3;

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vec3 operator*(const Vec3& a, float s) { return Vec3(a.x * s, a.y * s, a.z * s); }
inline Vec3 Scale(const Vec3& a, const Vec3& b) { return Vec3(a.x * b.x, a.y * b.y, a.z * b.z); }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }
inline Vec3 Cross(const Vec3& a, const Vec3& b) { return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
inline Vec3 Normalised(const Vec3& v)
{
    // A vector too short to have a direction yields Vec3() and avoids a huge scale factor. A NaN
    // length fails the comparison and ends up there too.
    const float length = Length(v);
    return length > 1e-12f ? v * (1.0f / length) : Vec3();
}
inline Quat Conjugate(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }
// Hamilton product: rotating by the result applies b first, then a.
inline Quat Multiply(const Quat& a, const Quat& b)
{
    return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline Vec3 Rotate(const Quat& q, const Vec3& v)
{
    // Expands q * v * conjugate(q) into two cross products, which holds only for unit length.
    const Vec3 u(q.x, q.y, q.z);
    const Vec3 t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}
inline Vec3 RotateInverse(const Quat& q, const Vec3& v) { return Rotate(Conjugate(q), v); }
inline Vec3 TransformPoint(const Transform& pose, const Vec3& v) { return Rotate(pose.q, v) + pose.p; }
inline Vec3 InverseTransformPoint(const Transform& pose, const Vec3& v) { return RotateInverse(pose.q, v - pose.p); }
// Normalised linear blend along the shorter arc: close enough for the small turns of one step.
inline Quat Nlerp(const Quat& a, const Quat& b, float t)
{
    // q and -q are the same rotation, so b is flipped when the dot product is negative.
    const float sign = (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) < 0.0f ? -1.0f : 1.0f;
    Quat q(a.x + (b.x * sign - a.x) * t, a.y + (b.y * sign - a.y) * t, a.z + (b.z * sign - a.z) * t, a.w + (b.w * sign - a.w) * t);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return length > 0.0f ? Quat(q.x / length, q.y / length, q.z / length, q.w / length) : a;
}
inline Transform Lerp(const Transform& a, const Transform& b, float t)
{
    return Transform(a.p + (b.p - a.p) * t, Nlerp(a.q, b.q, t));
}
inline bool SamePose(const Transform& a, const Transform& b)
{
    // Exact comparison: q and -q count as different, and a pose holding NaN does not even match
    // itself.
    return a.p == b.p && a.q.x == b.q.x && a.q.y == b.q.y && a.q.z == b.q.z && a.q.w == b.q.w;
}
} // namespace math
} // namespace ck
