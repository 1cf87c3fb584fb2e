#include "Runtime/Geometry/TriangleTests.h"
#include <cfloat>
#include <cmath>
#include <utility>

namespace
{
// Plane distances below this are taken as exactly on the plane.
const float kPlaneEpsilon = 1e-6f;

// Squared distance from p to the triangle b + s e0 + t e1 (s, t >= 0, s + t <= 1), by the region
// of the (s, t) plane that the unconstrained minimum falls in.
float SqrDistancePointTriangle(const Vector3f& p, const Vector3f& b, const Vector3f& e0, const Vector3f& e1)
{
    const Vector3f diff = b - p;
    const float a00 = Dot(e0, e0), a01 = Dot(e0, e1), a11 = Dot(e1, e1);
    const float b0 = Dot(diff, e0), b1 = Dot(diff, e1), c = Dot(diff, diff);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;
    auto quadratic = [&](float ss, float tt) { return ss * (a00 * ss + a01 * tt + 2.0f * b0) + tt * (a01 * ss + a11 * tt + 2.0f * b1) + c; };
    // Minimum of the edge s = 0 (t in [0, 1]) and of the edge t = 0 (s in [0, 1]).
    auto edgeT = [&]() { return b1 >= 0.0f ? c : (-b1 >= a11 ? a11 + 2.0f * b1 + c : b1 * (-b1 / a11) + c); };
    auto edgeS = [&]() { return b0 >= 0.0f ? c : (-b0 >= a00 ? a00 + 2.0f * b0 + c : b0 * (-b0 / a00) + c); };
    // Minimum of the edge s + t = 1 given the numerator of s along it.
    auto edgeDiagonal = [&](float numer) {
        const float denom = a00 - 2.0f * a01 + a11;
        if (numer >= denom)
            return a00 + 2.0f * b0 + c;
        const float ss = numer / denom;
        return quadratic(ss, 1.0f - ss);
    };

    if (s + t <= det)
    {
        if (s < 0.0f)
            return t < 0.0f ? (b0 < 0.0f ? edgeS() : edgeT()) : edgeT();
        if (t < 0.0f)
            return edgeS();
        if (det == 0.0f)
            return FLT_MAX;
        const float inverse = 1.0f / det;
        s *= inverse;
        t *= inverse;
        return quadratic(s, t);
    }
    if (s < 0.0f)
    {
        const float tmp0 = a01 + b0, tmp1 = a11 + b1;
        if (tmp1 > tmp0)
            return edgeDiagonal(tmp1 - tmp0);
        return tmp1 <= 0.0f ? a11 + 2.0f * b1 + c : edgeT();
    }
    if (t < 0.0f)
    {
        const float tmp0 = a01 + b1, tmp1 = a00 + b0;
        if (tmp1 > tmp0)
        {
            const float numer = tmp1 - tmp0, denom = a00 - 2.0f * a01 + a11;
            if (numer >= denom)
                return a11 + 2.0f * b1 + c;
            const float tt = numer / denom;
            return quadratic(1.0f - tt, tt);
        }
        return tmp1 <= 0.0f ? a00 + 2.0f * b0 + c : edgeS();
    }
    const float numer = a11 + b1 - a01 - b0;
    return numer <= 0.0f ? a11 + 2.0f * b1 + c : edgeDiagonal(numer);
}

struct PlaneDistances
{
    float d[3];
    bool AllOnOneSide() const { return d[0] * d[1] > 0.0f && d[0] * d[2] > 0.0f; }
};

PlaneDistances DistancesToPlane(const Vector3f plane[3], const Vector3f points[3], Vector3f& outNormal)
{
    outNormal = Cross(plane[1] - plane[0], plane[2] - plane[0]);
    const float offset = -Dot(outNormal, plane[0]);
    PlaneDistances out;
    for (int i = 0; i < 3; ++i)
    {
        out.d[i] = Dot(outNormal, points[i]) + offset;
        if (std::fabs(out.d[i]) < kPlaneEpsilon)
            out.d[i] = 0.0f;
    }
    return out;
}

// One triangle's interval on the common line: parameters and the 3D points at its ends.
struct LineInterval
{
    float t[2];
    Vector3f point[2];
};

// The vertex v0 lies alone on its side of the other plane; the interval runs over its two edges.
LineInterval IntervalFromLoneVertex(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, float p0, float p1, float p2, float d0, float d1, float d2)
{
    LineInterval out;
    float f = d0 / (d0 - d1);
    out.t[0] = p0 + (p1 - p0) * f;
    out.point[0] = v0 + (v1 - v0) * f;
    f = d0 / (d0 - d2);
    out.t[1] = p0 + (p2 - p0) * f;
    out.point[1] = v0 + (v2 - v0) * f;
    return out;
}

// False when all three distances are 0: the triangles are coplanar.
bool ComputeInterval(const Vector3f v[3], const float p[3], const float d[3], LineInterval& out)
{
    if (d[0] * d[1] > 0.0f)
        out = IntervalFromLoneVertex(v[2], v[0], v[1], p[2], p[0], p[1], d[2], d[0], d[1]);
    else if (d[0] * d[2] > 0.0f)
        out = IntervalFromLoneVertex(v[1], v[0], v[2], p[1], p[0], p[2], d[1], d[0], d[2]);
    else if (d[1] * d[2] > 0.0f || d[0] != 0.0f)
        out = IntervalFromLoneVertex(v[0], v[1], v[2], p[0], p[1], p[2], d[0], d[1], d[2]);
    else if (d[1] != 0.0f)
        out = IntervalFromLoneVertex(v[1], v[0], v[2], p[1], p[0], p[2], d[1], d[0], d[2]);
    else if (d[2] != 0.0f)
        out = IntervalFromLoneVertex(v[2], v[0], v[1], p[2], p[0], p[1], d[2], d[0], d[1]);
    else
        return false;
    return true;
}

// Sorts the interval ascending; true when its ends were swapped.
bool Sort(LineInterval& interval)
{
    if (interval.t[0] > interval.t[1])
    {
        std::swap(interval.t[0], interval.t[1]);
        return true;
    }
    return false;
}

// The coplanar test works in the axis-aligned plane where the triangles' projection is largest.
struct Projection
{
    int i0, i1;
    float X(const Vector3f& v) const { return v[i0]; }
    float Y(const Vector3f& v) const { return v[i1]; }
};

Projection LargestProjection(const Vector3f& n)
{
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax > ay)
        return ax > az ? Projection{1, 2} : Projection{0, 1};
    return az > ay ? Projection{0, 1} : Projection{0, 2};
}

// The edge from v0 with direction (ax, ay) against the edge u0-u1, both orientations of the
// denominator.
bool EdgeEdgeTest(const Projection& pr, const Vector3f& v0, float ax, float ay, const Vector3f& u0, const Vector3f& u1)
{
    const float bx = pr.X(u0) - pr.X(u1), by = pr.Y(u0) - pr.Y(u1);
    const float cx = pr.X(v0) - pr.X(u0), cy = pr.Y(v0) - pr.Y(u0);
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if ((f > 0.0f && d >= 0.0f && d <= f) || (f < 0.0f && d <= 0.0f && d >= f))
    {
        const float e = ax * cy - ay * cx;
        if (f > 0.0f)
            return e >= 0.0f && e <= f;
        return e <= 0.0f && e >= f;
    }
    return false;
}

bool EdgeAgainstTriangleEdges(const Projection& pr, const Vector3f& v0, const Vector3f& v1, const Vector3f u[3])
{
    const float ax = pr.X(v1) - pr.X(v0), ay = pr.Y(v1) - pr.Y(v0);
    return EdgeEdgeTest(pr, v0, ax, ay, u[0], u[1]) || EdgeEdgeTest(pr, v0, ax, ay, u[1], u[2]) || EdgeEdgeTest(pr, v0, ax, ay, u[2], u[0]);
}

bool PointInTriangle(const Projection& pr, const Vector3f& p, const Vector3f u[3])
{
    float d[3];
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f& from = u[i];
        const Vector3f& to = u[(i + 1) % 3];
        const float a = pr.Y(to) - pr.Y(from);
        const float b = -(pr.X(to) - pr.X(from));
        const float c = -a * pr.X(from) - b * pr.Y(from);
        d[i] = a * pr.X(p) + b * pr.Y(p) + c;
    }
    return d[0] * d[1] > 0.0f && d[0] * d[2] > 0.0f;
}

bool CoplanarTrianglesIntersect(const Vector3f& normal, const Vector3f v[3], const Vector3f u[3])
{
    const Projection pr = LargestProjection(normal);
    for (int i = 0; i < 3; ++i)
        if (EdgeAgainstTriangleEdges(pr, v[i], v[(i + 1) % 3], u))
            return true;
    return PointInTriangle(pr, v[0], u) || PointInTriangle(pr, u[0], v);
}
}

bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& v0, const Vector3f& v1, const Vector3f& v2)
{
    const float sqrRadius = sphere.radius * sphere.radius;
    if (sqrRadius >= SqrMagnitude(v1 - sphere.center) || sqrRadius >= SqrMagnitude(v2 - sphere.center) || sqrRadius >= SqrMagnitude(v0 - sphere.center))
        return true;
    return sqrRadius >= std::fabs(SqrDistancePointTriangle(sphere.center, v0, v1 - v0, v2 - v0));
}

bool IntersectTriangleTriangle(const Vector3f u[3], const Vector3f w[3], int32_t& outCoplanar, Vector3f& outSegmentStart, Vector3f& outSegmentEnd)
{
    // The published test's first triangle is the one whose plane is tried first: here w.
    const Vector3f* v = w;
    Vector3f normalV, normalU;
    const PlaneDistances du = DistancesToPlane(v, u, normalV);
    if (du.AllOnOneSide())
        return false;
    const PlaneDistances dv = DistancesToPlane(u, v, normalU);
    if (dv.AllOnOneSide())
        return false;

    // Project onto the coordinate axis closest to the direction of the planes' common line.
    const Vector3f direction = Cross(normalV, normalU);
    int axis = 0;
    float largest = std::fabs(direction.x);
    if (std::fabs(direction.y) > largest)
    {
        largest = std::fabs(direction.y);
        axis = 1;
    }
    if (std::fabs(direction.z) > largest)
        axis = 2;
    const float pv[3] = {v[0][axis], v[1][axis], v[2][axis]};
    const float pu[3] = {u[0][axis], u[1][axis], u[2][axis]};

    LineInterval a, b;
    if (!ComputeInterval(v, pv, dv.d, a))
    {
        outCoplanar = 1;
        return CoplanarTrianglesIntersect(normalV, v, u);
    }
    outCoplanar = 0;
    (void)ComputeInterval(u, pu, du.d, b);
    const int smallestA = Sort(a) ? 1 : 0;
    const int smallestB = Sort(b) ? 1 : 0;
    if (a.t[1] < b.t[0] || b.t[1] < a.t[0])
        return false;

    // The overlap starts at the later start and ends at the earlier end of the two intervals.
    if (b.t[0] < a.t[0])
    {
        outSegmentStart = a.point[smallestA];
        outSegmentEnd = b.t[1] < a.t[1] ? b.point[1 - smallestB] : a.point[1 - smallestA];
    }
    else
    {
        outSegmentStart = b.point[smallestB];
        outSegmentEnd = b.t[1] > a.t[1] ? a.point[1 - smallestA] : b.point[1 - smallestB];
    }
    return true;
}

bool IntersectTriangleTriangle(const Vector3f u[3], const Vector3f w[3], bool& outCoplanar, Vector3f& outSegmentStart, Vector3f& outSegmentEnd)
{
    int32_t coplanar = 0;
    const bool hit = IntersectTriangleTriangle(u, w, coplanar, outSegmentStart, outSegmentEnd);
    outCoplanar = coplanar != 0;
    return hit;
}
