/*
 * Steps, turns and blends vectors, and builds perpendicular unit vectors. Turning and blending
 * treat direction and length separately: a rotation matrix moves the unit direction and the result
 * is scaled afterwards. Where a direction is missing or an axis is poorly defined, the functions
 * fall back to straight-line movement or to OrthoNormalVector.
 */
#include "Runtime/Math/VectorUtility.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/Vector3f.h"

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    Vector3f diff = target - current;
    float sqrDistance = SqrMagnitude(diff);
    // Written so that a NaN comparison also answers the target.
    if (!(sqrDistance > maxDistance * maxDistance))
        return target;
    float length = std::sqrt(sqrDistance);
    // Reached with a tiny length only if the allowed step is smaller still; current is then kept
    // rather than divided by almost nothing.
    if (length > 1e-5f)
        return current + diff / length * maxDistance;
    return current;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxAngle, float maxLengthChange)
{
    float currentLength = Magnitude(current);
    float targetLength = Magnitude(target);
    if (!(currentLength > 1e-5f && targetLength > 1e-5f))
        return MoveTowards(current, target, maxLengthChange);
    Vector3f currentDirection = current / currentLength;
    Vector3f targetDirection = target / targetLength;
    float k = Dot(currentDirection, targetDirection);
    // Within about a quarter of a degree the cross product is too short to give a reliable axis,
    // so a straight step is taken.
    if (k > 0.99999f)
        return MoveTowards(current, target, maxLengthChange);
    Vector3f axis;
    float angle;
    if (k < -0.99999f)
    {
        // Opposite directions also have a vanishing cross product, so any perpendicular serves as
        // the axis.
        axis = OrthoNormalVector(currentDirection);
        angle = maxAngle;
    }
    else
    {
        axis = Normalize(Cross(currentDirection, targetDirection));
        // Capped at the angle between the two, so the turn stops at the target direction.
        angle = std::min(std::acos(k), maxAngle);
    }
    Matrix3x3f rotation = AxisAngleToMatrix3x3(axis, angle);
    float delta = targetLength - currentLength;
    // Approaches the target length without passing it: from 3 towards 2 by at most 0.5 gives 2.5.
    float length = delta > 0.0f ? currentLength + std::min(maxLengthChange, delta)
                                : currentLength - std::min(maxLengthChange, currentLength - targetLength);
    return rotation.MultiplyVector3(currentDirection) * length;
}

Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    float s = 1.0f - t;
    float aLength = Magnitude(a);
    float bLength = Magnitude(b);
    if (aLength < 1e-5f || bLength < 1e-5f)
        return a * s + b * t;
    float k = Dot(a, b) / (aLength * bLength);
    if (k > 0.99999f)
        return a * s + b * t;
    // Length is blended linearly while the direction follows the arc; t outside 0 to 1
    // extrapolates both.
    float length = bLength * t + aLength * s;
    Vector3f aDirection = a / aLength;
    Matrix3x3f rotation;
    if (!(k < -0.99999f))
        AxisAngleToMatrix3x3(Normalize(Cross(a, b)), std::acos(k) * t, rotation);
    else
        AxisAngleToMatrix3x3(OrthoNormalVector(aDirection), 3.1415927f * t, rotation);
    return rotation.MultiplyVector3(aDirection) * length;
}

namespace
{
void NormalizeFirst(Vector3f& a)
{
    float length = Magnitude(a);
    a = length > 1e-5f ? a / length : Vector3f(1.0f, 0.0f, 0.0f);
}
}

// The order matters: b is cleared of the finished a, then c of both. If nothing usable is left of
// c, the cross product completes the basis and has unit length because a and b are already
// orthonormal.
void OrthoNormalize(Vector3f& a, Vector3f& b, Vector3f& c)
{
    NormalizeFirst(a);
    b = b - a * Dot(a, b);
    float bLength = Magnitude(b);
    b = bLength > 1e-5f ? b / bLength : OrthoNormalVector(a);
    c = c - b * Dot(b, c) - a * Dot(a, c);
    float cLength = Magnitude(c);
    c = cLength > 1e-5f ? c / cLength : Cross(a, b);
}

void OrthoNormalize(Vector3f& a, Vector3f& b)
{
    NormalizeFirst(a);
    b = b - a * Dot(a, b);
    float bLength = Magnitude(b);
    b = bLength < 1e-5f ? OrthoNormalVector(a) : b / bLength;
}

// Has no fallbacks: the inputs must be non-zero and linearly independent, or components become
// non-finite.
void OrthoNormalizeFast(Vector3f& a, Vector3f& b, Vector3f& c)
{
    a = Normalize(a);
    b = Normalize(b - a * Dot(a, b));
    c = Normalize(c - b * Dot(b, c) - a * Dot(a, c));
}

Vector3f OrthoNormalVector(const Vector3f& n)
{
    // n must have unit length. If |z| is at most √½, x² + y² is at least ½; otherwise y² + z² is
    // above ½, so neither root comes near zero.
    if (std::fabs(n.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f NormalizeWithInverseLength(const Vector3f& v, float epsilon, float& inverseLength)
{
    float magnitudes[3];
    // Components no larger than epsilon count as zero, one by one.
    for (int i = 0; i < 3; ++i)
        magnitudes[i] = std::fabs(v[i]) > epsilon ? std::fabs(v[i]) : 0.0f;
    int chosen = 0;
    if (magnitudes[1] > magnitudes[chosen])
        chosen = 1;
    if (magnitudes[2] > magnitudes[chosen])
        chosen = 2;
    if (magnitudes[chosen] == 0.0f)
    {
        // An inverse length of 0 tells the caller that v was too short and the direction is the
        // default.
        inverseLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }
    // Dividing by the largest component first keeps every square near 1.
    int other1 = (chosen + 1) % 3, other2 = (chosen + 2) % 3;
    float p = (magnitudes[other1] == 0.0f ? 0.0f : v[other1]) / magnitudes[chosen];
    float q = (magnitudes[other2] == 0.0f ? 0.0f : v[other2]) / magnitudes[chosen];
    // f is the size of the largest component in the result. For (3, 0, -4), p = 0.75 and f = 1 /
    // √1.5625 = 0.8, giving (0.6, 0, -0.8) and the inverse length 0.8 / 4 = 0.2.
    float f = float(1.0 / std::sqrt(double(p * p + q * q + 1.0f)));
    Vector3f result;
    result[chosen] = v[chosen] < 0.0f ? -f : f;
    result[other1] = f * p;
    result[other2] = f * q;
    inverseLength = f / magnitudes[chosen];
    return result;
}

Vector3f NormalizeRobust(const Vector3f& v)
{
    float inverseLength;
    return NormalizeWithInverseLength(v, 1e-5f, inverseLength);
}
