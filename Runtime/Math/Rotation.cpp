/*
 * Converts rotations between quaternions, matrices, axis and angle, and Euler angles, builds them
 * from directions, and blends or compares them. Angles are in radians. The direction builders make
 * a 3x3 matrix first; their quaternion forms pass it on to Matrix3x3ToQuaternion, which normalizes
 * its result. The quaternion-to-matrix, axis-angle and from-to matrix formulas assume unit input
 * without checking it, while FromToRotationToQuaternion divides by the lengths itself.
 */
#include "Runtime/Math/Rotation.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
// Writes the rotation of q into a matrix with the given column stride (3 or 4).
void WriteQuaternionRotation(const Quaternionf& q, float* m, int stride)
{
    // Needs a unit q, since the diagonal terms 1 - 2(y² + z²) hold only at length 1. A half turn
    // about z, (0, 0, 1, 0), has z2 = 2 and gives the diagonal -1, -1, 1.
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    auto at = [m, stride](int r, int c) -> float& { return m[r + stride * c]; };
    at(0, 0) = 1.0f - (q.y * y2 + q.z * z2);
    at(0, 1) = q.x * y2 - q.w * z2;
    at(0, 2) = q.x * z2 + q.w * y2;
    at(1, 0) = q.x * y2 + q.w * z2;
    at(1, 1) = 1.0f - (q.x * x2 + q.z * z2);
    at(1, 2) = q.y * z2 - q.w * x2;
    at(2, 0) = q.x * z2 - q.w * y2;
    at(2, 1) = q.y * z2 + q.w * x2;
    at(2, 2) = 1.0f - (q.x * x2 + q.y * y2);
}
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    WriteQuaternionRotation(q, out.m_Data, 3);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out)
{
    WriteQuaternionRotation(q, out.m_Data, 4);
    // The writer fills only the upper 3x3 part, so the last row and column are set here to those
    // of a matrix without translation.
    out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
    out.Get(0, 3) = out.Get(1, 3) = out.Get(2, 3) = 0.0f;
    out.Get(3, 3) = 1.0f;
}

void Matrix3x3ToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    Quaternionf q;
    if (trace > 0.0f)
    {
        // For a rotation the trace is 4w² - 1, so r is 2w and s is 1 / (4w); a difference of
        // mirrored elements, such as 4xw, times s gives one component. The identity has trace 3, r
        // = 2 and w = 1.
        float r = std::sqrt(trace + 1.0f);
        float s = 0.5f / r;
        q = Quaternionf((m.Get(2, 1) - m.Get(1, 2)) * s, (m.Get(0, 2) - m.Get(2, 0)) * s, (m.Get(1, 0) - m.Get(0, 1)) * s, r * 0.5f);
    }
    else
    {
        // Build on the largest diagonal element, which keeps r far from 0.
        static const int kNext[3] = {1, 2, 0};
        int i = m.Get(0, 0) < m.Get(1, 1) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k follow i cyclically, which keeps the sign of the difference used for w right. A
        // half turn about x has the diagonal 1, -1, -1: i = 0 and r = 2, so x = 1 and w = 0.
        int j = kNext[i];
        int k = kNext[j];
        float r = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        float s = 0.5f / r;
        q[i] = r * 0.5f;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    // Normalizing removes the length error that a slightly inexact matrix leaves in the
    // components.
    out = Normalize(q);
}

void Matrix4x4fToQuaternion(const Matrix4x4f& m, Quaternionf& out)
{
    Matrix3x3ToQuaternion(Matrix3x3f(m), out);
}

void AxisAngleToMatrix3x3(const Vector3f& axis, float angle, Matrix3x3f& out)
{
    // Rodrigues' formula for a unit axis. A quarter turn about z has s = 1, c = 0 and f = 1, so
    // element (0, 1) is -1 and (1, 0) is 1: x turns to y.
    float s = std::sin(angle), c = std::cos(angle), f = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    out.Get(0, 0) = x * x * f + c;
    out.Get(1, 1) = y * y * f + c;
    out.Get(2, 2) = z * z * f + c;
    out.Get(0, 1) = x * y * f - z * s;
    out.Get(1, 0) = x * y * f + z * s;
    out.Get(0, 2) = x * z * f + y * s;
    out.Get(2, 0) = x * z * f - y * s;
    out.Get(1, 2) = y * z * f - x * s;
    out.Get(2, 1) = y * z * f + x * s;
}

Matrix3x3f AxisAngleToMatrix3x3(const Vector3f& axis, float angle)
{
    Matrix3x3f m;
    AxisAngleToMatrix3x3(axis, angle, m);
    return m;
}

void FromToRotationToMatrix(const Vector3f& f, const Vector3f& t, Matrix3x3f& out)
{
    // Both vectors must have length 1, as e serves as the cosine of the angle between them.
    float e = Dot(f, t);
    // Nearly equal directions count as no rotation; their cross product would be too short to
    // divide by its square below.
    if (e > 0.999999f)
    {
        out.SetIdentity();
        return;
    }
    if (e < -0.999999f)
    {
        // Opposite directions: a half turn about an axis perpendicular to from.
        Vector3f u(0.0f, f.z, -f.y);
        // u is perpendicular to f but vanishes when f lies along x, hence the second choice. For f
        // = (1, 0, 0), u becomes (0, 0, 1) and v (0, 1, 0), which gives the half turn about y.
        if (u.y * u.y + u.z * u.z < 1e-6f)
            u = Vector3f(-f.z, 0.0f, f.x);
        u = Normalize(u);
        Vector3f v = Cross(u, f);
        // v, f and u are orthonormal; this sum keeps v and negates f and u.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.Get(r, c) = v[r] * v[c] - f[r] * f[c] - u[r] * u[c];
        return;
    }
    Vector3f v = Cross(f, t);
    // |v|² is 1 - e² for unit vectors, so h equals 1 / (1 + e); the exit for opposite directions
    // keeps that finite.
    float h = (1.0f - e) / Dot(v, v);
    out.Get(0, 0) = e + h * v.x * v.x;
    out.Get(1, 1) = e + h * v.y * v.y;
    out.Get(2, 2) = e + h * v.z * v.z;
    out.Get(0, 1) = h * v.x * v.y - v.z;
    out.Get(1, 0) = h * v.x * v.y + v.z;
    out.Get(0, 2) = h * v.x * v.z + v.y;
    out.Get(2, 0) = h * v.x * v.z - v.y;
    out.Get(1, 2) = h * v.y * v.z - v.x;
    out.Get(2, 1) = h * v.y * v.z + v.x;
}

Quaternionf UnitFromToRotationToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotationToMatrix(from, to, m);
    Quaternionf q;
    Matrix3x3ToQuaternion(m, q);
    return q;
}

Quaternionf FromToRotationToQuaternion(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from), toLength = Magnitude(to);
    // Vectors this short have no usable direction, and a zero length would be divided by below.
    if (fromLength < 1e-5f || toLength < 1e-5f)
        return Quaternionf::Identity();
    return UnitFromToRotationToQuaternion(from / fromLength, to / toLength);
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    float forwardLength = Magnitude(forward);
    if (forwardLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    Vector3f z = forward / forwardLength;
    Vector3f x = Cross(up, z);
    float xLength = Magnitude(x);
    // x vanishes when up is parallel to forward or is itself near zero. up is not normalized, so
    // its length counts towards this bound.
    if (xLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    x = x / xLength;
    // x and z are unit and perpendicular, so y has length 1 up to rounding. If the check below
    // fails, out stays unwritten, whereas the two exits above set the identity.
    Vector3f y = Cross(z, x);
    // Written so that a NaN counts as not orthonormal.
    if (!(std::fabs(SqrMagnitude(y) - 1.0f) <= 1e-6f))
        return false;
    out.SetColumns(x, y, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    // On failure out keeps its old value.
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    Matrix3x3ToQuaternion(m, out);
    return true;
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& inB, float t)
{
    float d = Dot(a, inB);
    Quaternionf b = inB;
    // q and -q are the same rotation; flipping b makes the blend take the shorter arc.
    if (d < 0.0f)
    {
        d = -d;
        b = -inB;
    }
    if (d < 0.95f)
    {
        // d is in [0, 0.95) here, so the angle exceeds 0.31 radians and its sine is well away from
        // 0. With d = 0 and t = 0.5 both weights are sin(π/4), about 0.707.
        float angle = std::acos(d);
        return (a * std::sin((1.0f - t) * angle) + b * std::sin(t * angle)) / std::sin(angle);
    }
    // Nearly parallel: the normalized linear blend avoids dividing by a tiny sine.
    return Normalize(a + (b - a) * t);
}

float AngleBetweenQuaternions(const Quaternionf& a, const Quaternionf& b)
{
    // The absolute value treats q and -q as equal, so the result lies between 0 and π; the min
    // keeps a dot product rounded above 1 from giving NaN.
    return 2.0f * std::acos(std::min(std::fabs(Dot(a, b)), 1.0f));
}

void QuaternionProduct3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out)
{
    // The product is complete before out is assigned, so out may be one of the inputs.
    out = (a * b) * c;
}

Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order)
{
    // The rightmost factor acts first, so an order's letters read in the order of application:
    // kOrderZXY turns about z, then x, then y.
    Quaternionf qx(std::sin(euler.x * 0.5f), 0.0f, 0.0f, std::cos(euler.x * 0.5f));
    Quaternionf qy(0.0f, std::sin(euler.y * 0.5f), 0.0f, std::cos(euler.y * 0.5f));
    Quaternionf qz(0.0f, 0.0f, std::sin(euler.z * 0.5f), std::cos(euler.z * 0.5f));
    switch (order)
    {
        case kOrderXYZ: return (qz * qy) * qx;
        case kOrderXZY: return (qy * qz) * qx;
        case kOrderYZX: return (qx * qz) * qy;
        case kOrderYXZ: return (qz * qx) * qy;
        case kOrderZXY: return (qy * qx) * qz;
        case kOrderZYX: return (qx * qy) * qz;
        default: return Quaternionf::Identity(); // a code from damaged data
    }
}

namespace
{
// ± the arc sine of a clamped to [-1, 1], evaluated in double precision.
float ClampedArcSine(float a)
{
    // Rounding can push the argument slightly past ±1, where asin would return NaN.
    return float(std::asin(std::clamp(double(a), -1.0, 1.0)));
}
}

Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, xy = x * y, xz = x * z, xw = x * w;
    const float yy = y * y, yz = y * z, yw = y * w;
    const float zz = z * z, zw = z * w, ww = w * w;
    // In each case c is half the sine of the middle angle, up to sign, so it reaches ±0.5 at a
    // quarter turn. There the first and last axes coincide and the regular atan2 arguments
    // approach 0, so beyond this bound (about 89.9 degrees) the angle applied first is set to 0
    // and the last one carries both turns.
    const float kPole = 0.499999f;
    switch (order)
    {
        case kOrderXYZ:
        {
            // Matrix element (2, 0) is 2c and equals -sin y in this order, hence the minus before
            // the arc sine.
            float c = xz - yw;
            if (std::fabs(c) >= kPole)
                return Vector3f(0.0f, -ClampedArcSine(2.0f * c),
                                std::atan2(c * (xw - yz) + (xw + yz) * (yw + xz), (xw - yz) * (xw + yz) - (yw + xz) * c));
            return Vector3f(std::atan2(2.0f * (xw + yz), ww - xx - yy + zz), -ClampedArcSine(2.0f * c),
                            std::atan2(2.0f * (xy + zw), ww + xx - yy - zz));
        }
        case kOrderXZY:
        {
            float c = xy + zw;
            if (std::fabs(c) >= kPole)
                return Vector3f(0.0f, std::atan2(c * (xw + yz) + (xw - yz) * (xy - zw), (xw + yz) * (xw - yz) - (xy - zw) * c),
                                ClampedArcSine(2.0f * c));
            return Vector3f(std::atan2(2.0f * (xw - yz), ww - xx + yy - zz), std::atan2(2.0f * (yw - xz), ww + xx - yy - zz),
                            ClampedArcSine(2.0f * c));
        }
        case kOrderYZX:
        {
            float c = xy - zw;
            if (std::fabs(c) >= kPole)
                return Vector3f(std::atan2((xz + yw) * (zw + xy) + c * (yw - xz), (yw - xz) * (xz + yw) - (zw + xy) * c), 0.0f,
                                -ClampedArcSine(2.0f * c));
            return Vector3f(std::atan2(2.0f * (xw + yz), ww - xx + yy - zz), std::atan2(2.0f * (xz + yw), ww + xx - yy - zz),
                            -ClampedArcSine(2.0f * c));
        }
        case kOrderYXZ:
        {
            float c = xw + yz;
            if (std::fabs(c) >= kPole)
                return Vector3f(ClampedArcSine(2.0f * c), 0.0f,
                                std::atan2(c * (xz + yw) + (yw - xz) * (yz - xw), (xz + yw) * (yw - xz) - (yz - xw) * c));
            return Vector3f(ClampedArcSine(2.0f * c), std::atan2(2.0f * (yw - xz), ww - xx - yy + zz),
                            std::atan2(2.0f * (zw - xy), ww - xx + yy - zz));
        }
        case kOrderZXY:
        {
            // A quarter turn about x, (0.7071, 0, 0, 0.7071), gives c = -0.5 and takes the pole
            // branch: x = π/2, y = atan2(0, 0.25) = 0, z = 0.
            float c = yz - xw;
            if (std::fabs(c) >= kPole)
                return Vector3f(-ClampedArcSine(2.0f * c),
                                std::atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy - zw) * (xy + zw)), 0.0f);
            return Vector3f(-ClampedArcSine(2.0f * c), std::atan2(2.0f * (xz + yw), ww - xx - yy + zz),
                            std::atan2(2.0f * (xy + zw), ww - xx + yy - zz));
        }
        case kOrderZYX:
        {
            float c = xz + yw;
            if (std::fabs(c) >= kPole)
                return Vector3f(std::atan2((zw - xy) * (xz - yw) + c * (xy + zw), (xy + zw) * (zw - xy) - (xz - yw) * c),
                                ClampedArcSine(2.0f * c), 0.0f);
            return Vector3f(std::atan2(2.0f * (xw - yz), ww - xx - yy + zz), ClampedArcSine(2.0f * c),
                            std::atan2(2.0f * (zw - xy), ww + xx - yy - zz));
        }
        default:
            return Vector3f(); // a code from damaged data
    }
}
