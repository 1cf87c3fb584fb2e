/*
 * Vectors convert component by component and poses as position plus quaternion; only the pose
 * conversion into the library normalizes the rotation.
 */
#pragma once
// Conversions between the kit's records and the library's.
#include <btBulletDynamicsCommon.h>
#include "External/PhysicsKit/KitMath.h"

namespace pk
{
inline btVector3 ToBullet(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBullet(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btTransform ToBullet(const Transform& t)
{
    btQuaternion q(t.q.x, t.q.y, t.q.z, t.q.w);
    // Divides by the length, so (0, 0, 0, 2) becomes (0, 0, 0, 1); a zero quaternion has no valid
    // result.
    q.normalize();
    return btTransform(q, ToBullet(t.p));
}
inline Transform FromBullet(const btTransform& t)
{
    const btQuaternion q = t.getRotation();
    return Transform(FromBullet(t.getOrigin()), Quat(q.x(), q.y(), q.z(), q.w()));
}
} // namespace pk
