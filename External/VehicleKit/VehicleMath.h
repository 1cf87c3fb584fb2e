/*
 * Supplies the vector and quaternion arithmetic the vehicle step is built from. Rotate turns a
 * direction by a quaternion and TransformPoint then adds the pose's position, so directions go
 * through the first and points through the second. Rotate expects a unit quaternion, since it
 * never divides by the length.
 */
#pragma once
// Vector helpers over the kit's plain records, for the vehicle model only.
#include <cmath>
#include "External/PhysicsKit/KitMath.h"

namespace pk
{
namespace vehicle
{
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vec3 operator*(const Vec3& a, float s) { return Vec3(a.x * s, a.y * s, a.z * s); }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) { return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
inline Vec3 Normalised(const Vec3& v)
{
    const float length = std::sqrt(Dot(v, v));
    // The length test keeps a near-zero vector from being divided by almost nothing.
    return length > 1e-12f ? v * (1.0f / length) : Vec3();
}
inline Vec3 Rotate(const Quat& q, const Vec3& v)
{
    const Vec3 u(q.x, q.y, q.z);
    const Vec3 t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}
inline Vec3 TransformPoint(const Transform& pose, const Vec3& v) { return Rotate(pose.q, v) + pose.p; }
// The product applies b first, then a.
inline Quat Multiply(const Quat& a, const Quat& b)
{
    return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
// A quarter turn about axis 1 takes +Z to +X.
inline Quat AxisRotation(int axis, float angle)
{
    const float s = std::sin(0.5f * angle), c = std::cos(0.5f * angle);
    return Quat(axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, c);
}
} // namespace vehicle
} // namespace pk
