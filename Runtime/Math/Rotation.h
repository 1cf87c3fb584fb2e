#pragma once
// Conversions between quaternions, rotation matrices and Euler angles, the rotation turning one
// direction into another, look rotations and spherical interpolation. Angles in radians. Pure
// functions: they allocate nothing, keep no state and may run on any thread.
#include <cstddef>
#include <cstdint>

struct Vector3f;
struct Quaternionf;
struct Matrix3x3f;
struct Matrix4x4f;

// The order in which the three axis rotations of Euler angles are applied, first to last. Codes
// come from files and scripts as i32; one outside 0 to 5 is never used as an index (see below).
enum RotationOrder : int32_t
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4, // the script API's Euler angles and the default of curves
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    kOrderDefault = kOrderZXY,
};

// q need not be unit (a non-unit q gives a scaled, skewed matrix).
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
// Rotation in the upper 3x3, zero translation, last row 0, 0, 0, 1.
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);
// m must be a rotation; the result is normalized.
void Matrix3x3ToQuaternion(const Matrix3x3f& m, Quaternionf& out);
// Of the upper-left 3x3 block.
void Matrix4x4fToQuaternion(const Matrix4x4f& m, Quaternionf& out);
// axis: unit.
void AxisAngleToMatrix3x3(const Vector3f& axis, float angle, Matrix3x3f& out);
Matrix3x3f AxisAngleToMatrix3x3(const Vector3f& axis, float angle);

// Turns the unit vector from onto the unit vector to (non-unit input gives a non-rotation).
void FromToRotationToMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out);
// Any lengths; either shorter than 1e-5 gives the identity.
Quaternionf FromToRotationToQuaternion(const Vector3f& from, const Vector3f& to);
Quaternionf UnitFromToRotationToQuaternion(const Vector3f& from, const Vector3f& to);

// The rotation whose z axis is forward and whose y axis leans towards up. False with the
// identity written for a zero forward or an up parallel to it; false with out untouched when
// the basis does not come out orthonormal.
[[nodiscard]] bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
// As above; out is untouched whenever the answer is false.
[[nodiscard]] bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);

// t is not clamped. b is negated first when it lies in the other hemisphere.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// out[i] = Slerp(a[i], b[i], t) for each i, to the bit, four at a time where the pair is nearly
// parallel (the normalised linear blend, the common case between two steps). out may be a or b.
void SlerpEach(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out, size_t count);
// 0 to π.
float AngleBetweenQuaternions(const Quaternionf& a, const Quaternionf& b);
// (a·b)·c.
void QuaternionProduct3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out);

// An order outside 0 to 5 gives the identity.
Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order);
// Angles whose EulerToQuaternion for the same order gives back q or -q (the same rotation at the
// gimbal poles). An order outside 0 to 5 gives the zero vector.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order);
