/*
 * Converts Euler angles to quaternions and back with tables in place of one formula per rotation
 * order. The order picks a row of signs for the forward product, and an axis triple for the
 * inverse, which reads the angles off the rotation matrix of the quaternion. Both tables are
 * indexed by RotationOrder, so their rows must keep the same sequence.
 */
#include "Runtime/Objects/Transform/TransformEuler.h"
#include <cmath>

namespace
{
struct SignRow
{
    float g[4];
    float e[4];
};

// Per order, the signs that turn the products of half-angle sines and cosines into q_c·q_b·q_a.
const SignRow kSigns[kRotationOrderCount] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}},
    {{1, 1, 1, 1}, {1, 1, -1, -1}},
    {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}},
    {{1, -1, 1, 1}, {1, 1, -1, 1}},
    {{1, -1, 1, 1}, {1, 1, 1, -1}},
};

// The axes applied first, second and last, and the handedness of that sequence.
struct AxisOrder
{
    int a, b, c;
    float epsilon;
};
const AxisOrder kAxes[kRotationOrderCount] = {
    {0, 1, 2, 1.0f}, {0, 2, 1, -1.0f}, {1, 2, 0, 1.0f}, {1, 0, 2, -1.0f}, {2, 0, 1, 1.0f}, {2, 1, 0, -1.0f},
};

// The squared sine of about 89.88 degrees. Closer to the pole, the cosine that scales both atan2
// arguments is below about 0.002 and rounding dominates them.
const float kPoleSineSquared = 0.99999595f;
}

Quaternionf EulerToQuaternionFast(const Vector3f& euler, RotationOrder order)
{
    const SignRow& row = kSigns[order >= 0 && order < kRotationOrderCount ? order : 0];
    float sx = std::sin(euler.x * 0.5f), cx = std::cos(euler.x * 0.5f);
    float sy = std::sin(euler.y * 0.5f), cy = std::cos(euler.y * 0.5f);
    float sz = std::sin(euler.z * 0.5f), cz = std::cos(euler.z * 0.5f);
    const float* g = row.g;
    const float* e = row.e;
    // A turn about a single axis gives the same result in every order, since those terms have sign
    // +1 in all rows. In y the roles swap: e signs the single-axis term, g the mixed one.
    return Quaternionf(g[0] * sx * cy * cz + e[0] * cx * sy * sz,
                       e[1] * cx * sy * cz + g[1] * sx * cy * sz,
                       g[2] * cx * cy * sz + e[2] * sx * sy * cz,
                       g[3] * cx * cy * cz + e[3] * sx * sy * sz);
}

Vector3f QuaternionToEulerFast(const Quaternionf& q, RotationOrder order)
{
    if (order < 0 || order >= kRotationOrderCount)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float m[3][3] = {
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y)},
        {2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x)},
        {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y)},
    };
    const AxisOrder& axes = kAxes[order];
    const int a = axes.a, b = axes.b, c = axes.c;
    const float eps = axes.epsilon;
    // Sine of the middle angle. For order 0 it is -m[2][0] = 2(wy - xz).
    float s = -eps * m[c][a];
    float angles[3];
    if (s * s < kPoleSineSquared)
    {
        angles[b] = std::asin(s);
        angles[a] = std::atan2(eps * m[c][b], m[c][c]);
        angles[c] = std::atan2(eps * m[b][a], m[a][a]);
    }
    else
    {
        float qa = q[a];
        // Rounding can push the sine slightly past 1, where asin would give NaN.
        s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
        angles[b] = std::asin(s);
        angles[c] = 0.0f;
        // Double-angle form of 2·atan2(qa, w).
        angles[a] = std::atan2(2.0f * w * qa, w * w - qa * qa);
    }
    return Vector3f(angles[0], angles[1], angles[2]);
}
