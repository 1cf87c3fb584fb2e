#include "Runtime/Geometry/CapsuleTests.h"
#include <algorithm>

namespace
{
// Segments shorter than this (squared) are treated as a point, and direction pairs whose
// cross-product length squared is below it as parallel.
const float kDegenerateEpsilon = 1e-5f;

float Clamp01(float t) { return std::min(std::max(t, 0.0f), 1.0f); }

Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return a * (1.0f - t) + b * t; }

Vector3f ClosestPointOnSegment(const Capsule& capsule, const Vector3f& q)
{
    const Vector3f d = capsule.p1 - capsule.p0;
    const float sqrLength = SqrMagnitude(d);
    const float t = sqrLength >= kDegenerateEpsilon ? Clamp01(Dot(q - capsule.p0, d) / sqrLength) : 0.0f;
    return Lerp(capsule.p0, capsule.p1, t);
}

// The closest points of two segments by region analysis of their parameters s (on a), t (on b).
void ClosestPointsOfSegments(const Capsule& a, const Capsule& b, Vector3f& outA, Vector3f& outB)
{
    const Vector3f da = a.p1 - a.p0;
    const Vector3f db = b.p1 - b.p0;
    const Vector3f r = a.p0 - b.p0;
    const float lengthA = SqrMagnitude(da);
    const float lengthB = SqrMagnitude(db);
    const float f = Dot(db, r);
    float s = 0.0f, t = 0.0f;
    if (lengthA < kDegenerateEpsilon)
        t = lengthB < kDegenerateEpsilon ? 0.0f : Clamp01(f / lengthB);
    else
    {
        const float c = Dot(da, r);
        if (lengthB < kDegenerateEpsilon)
            s = Clamp01(-c / lengthA);
        else
        {
            const float dab = Dot(da, db);
            const float denom = lengthA * lengthB - dab * dab;
            // Parallel segments: start at a's first end and clamp along b, then back along a.
            s = denom > kDegenerateEpsilon ? Clamp01((dab * f - c * lengthB) / denom) : 0.0f;
            t = (dab * s + f) / lengthB;
            if (t < 0.0f)
            {
                t = 0.0f;
                s = Clamp01(-c / lengthA);
            }
            else if (t > 1.0f)
            {
                t = 1.0f;
                s = Clamp01((dab - c) / lengthA);
            }
        }
    }
    outA = Lerp(a.p0, a.p1, s);
    outB = Lerp(b.p0, b.p1, t);
}
}

bool IntersectCapsulePoint(const Capsule& capsule, const Vector3f& p)
{
    return capsule.radius * capsule.radius > SqrMagnitude(p - ClosestPointOnSegment(capsule, p));
}

bool IntersectCapsuleSphere(const Capsule& capsule, const Sphere& sphere)
{
    const float r = capsule.radius + sphere.radius;
    return r * r >= SqrMagnitude(sphere.center - ClosestPointOnSegment(capsule, sphere.center));
}

bool IntersectCapsuleCapsule(const Capsule& a, const Capsule& b)
{
    Vector3f onA, onB;
    ClosestPointsOfSegments(a, b, onA, onB);
    const float r = a.radius + b.radius;
    return r * r >= SqrMagnitude(onA - onB);
}
