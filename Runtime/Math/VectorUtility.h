#pragma once
// Moving and turning vectors towards targets, arc interpolation, orthonormalisation and a
// normalisation that survives extreme magnitudes.
struct Vector3f;

// Moves current towards target by at most maxDistance; target itself when that reaches it.
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);
// Turns current towards target by at most maxAngle radians and changes its length towards the
// target's by at most maxLengthChange.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxAngle, float maxLengthChange);
// Interpolates along the arc between a and b, length interpolated linearly; t is not clamped.
Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t);
// Makes a unit, then b and c unit and perpendicular to the vectors before them. Degenerate
// inputs fall back to (1, 0, 0), OrthoNormalVector(a) and a × b.
void OrthoNormalize(Vector3f& a, Vector3f& b, Vector3f& c);
void OrthoNormalize(Vector3f& a, Vector3f& b);
// The same without fallbacks: a zero length gives non-finite results.
void OrthoNormalizeFast(Vector3f& a, Vector3f& b, Vector3f& c);
// A unit vector perpendicular to n.
Vector3f OrthoNormalVector(const Vector3f& n);
// A unit vector along v computed without overflow or underflow; (0, 1, 0) when every component
// is at most 1e-5 in magnitude.
Vector3f NormalizeRobust(const Vector3f& v);
// A unit vector along v and the inverse of v's length. Components of magnitude at most epsilon
// count as 0; when all do, the answer is (0, 1, 0) with inverse length 0.
Vector3f NormalizeWithInverseLength(const Vector3f& v, float epsilon, float& inverseLength);
