/*
 * Decides overlap by comparing per-axis gaps or squared distances, which spares the simple tests a
 * square root. The transformed-box test chooses its route from the flags: without non-uniform
 * scale it brings the sphere into the box's local space, otherwise it works in world space with
 * the box's own axes. There a nearly orthogonal box gets a true distance test, and a sheared one
 * is checked only against its three pairs of faces.
 */
#include "Runtime/Geometry/BoundsOverlap.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// The transform flag that marks a non-uniform scale.
const uint32_t kNonUniformScaleFlag = 1u << 1;
// Column pairs closer to orthogonal than this are treated as an unsheared box.
const float kOrthogonalTolerance = 1e-4f;
// A face normal of the sheared box shorter than this is dropped.
const float kMinNormalLength = 1e-5f;

Vector3f Column(const Matrix4x4f& m, int c) { return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c)); }

// Radius against the per-axis excesses of the sphere centre beyond the box's half sizes.
Vector3f AxisExcess(const Vector3f normals[3], const Vector3f& halfSizes, const Vector3f& d)
{
    // A component is 0 while the centre lies between that pair of faces. The absolute half size
    // keeps a negative value, as from a mirrored basis, from widening the gap.
    Vector3f g;
    for (int i = 0; i < 3; ++i)
        g[i] = std::max(0.0f, std::fabs(Dot(normals[i], d)) - std::fabs(halfSizes[i]));
    return g;
}

bool IntersectUnscaledOrUniform(const AABB& box, const Matrix4x4f& m, uint32_t transformType, const Sphere& sphere)
{
    // Under uniform scale L the inverse is the transpose divided by L^2, hence the s * s below.
    // With scale 2, s is 0.5: an offset of 4 along the first axis gives a dot product of 8, times
    // 0.25 is 2, and a world radius of 1 becomes 0.5.
    const float s = transformType == 0 ? 1.0f : 1.0f / Magnitude(Column(m, 0));
    const Vector3f offset = sphere.center - Column(m, 3);
    const Vector3f local(Dot(Column(m, 0), offset) * (s * s), Dot(Column(m, 1), offset) * (s * s), Dot(Column(m, 2), offset) * (s * s));
    const float radius = sphere.radius * s;
    return radius * radius > SqrDistancePointAABB(local, box);
}

bool IntersectNonUniform(const AABB& box, const Matrix4x4f& m, const Sphere& sphere)
{
    const Vector3f worldCenter = Column(m, 0) * box.m_Center.x + Column(m, 1) * box.m_Center.y + Column(m, 2) * box.m_Center.z + Column(m, 3);
    const Vector3f d = sphere.center - worldCenter;
    const float sqrRadius = sphere.radius * sphere.radius;
    // A sphere that holds the box's centre overlaps it, whatever the scale or shear.
    if (sqrRadius > SqrMagnitude(d))
        return true;

    Vector3f axes[3], unit[3];
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        axes[i] = Column(m, i);
        lengths[i] = Magnitude(axes[i]);
        // A column scaled to zero stays a zero vector, because dividing by its length would give
        // NaN.
        unit[i] = lengths[i] > 0.0f ? axes[i] / lengths[i] : axes[i];
    }
    // The largest absolute cosine between two axes; 0 means all three are perpendicular.
    const float skew = std::max(std::max(std::fabs(Dot(unit[0], unit[1])), std::fabs(Dot(unit[1], unit[2]))), std::fabs(Dot(unit[0], unit[2])));

    if (skew <= kOrthogonalTolerance)
    {
        const Vector3f halfSizes(lengths[0] * box.m_Extent.x, lengths[1] * box.m_Extent.y, lengths[2] * box.m_Extent.z);
        return sqrRadius > SqrMagnitude(AxisExcess(unit, halfSizes, d));
    }

    // A sheared box: its face normals are the columns of the inverse transpose of the basis.
    Matrix4x4f basis, inverse;
    basis.SetBasis(unit[0], unit[1], unit[2]);
    (void)basis.InvertAffine(inverse);
    inverse.Transpose();
    Vector3f normals[3];
    Vector3f halfSizes;
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f n = Column(inverse, i);
        const float length = Magnitude(n);
        // A zero normal yields a zero half size and zero excess, so a dropped axis can never
        // separate.
        normals[i] = length > kMinNormalLength ? n / length : Vector3f();
        // The box's other two edge directions lie in this face, so only axis i contributes to the
        // distance from the centre to the face.
        halfSizes[i] = box.m_Extent[i] * Dot(axes[i], normals[i]);
    }
    const Vector3f g = AxisExcess(normals, halfSizes, d);
    // The real distance is at least the largest excess, so no overlap is missed. Near an edge it
    // can be larger, and a sphere that stays clear may still be reported.
    return sphere.radius > std::max(std::max(g.x, g.y), g.z);
}
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // The strict comparison also means that two boxes both flat on one axis and level there do not
    // overlap, since 0 > 0 fails.
    for (int i = 0; i < 3; ++i)
        if (!(a.m_Extent[i] + b.m_Extent[i] > std::fabs(b.m_Center[i] - a.m_Center[i])))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(a.m_Extent[i] + b.m_Extent[i] >= std::fabs(b.m_Center[i] - a.m_Center[i])))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    return true;
}

bool GetIntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!IntersectMinMaxAABB(a, b))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        // Ranges 0..4 and 3..9 give 3..4. Each bound is read before it is written, so out may be
        // one of the inputs.
        out.m_Min[i] = std::max(a.m_Min[i], b.m_Min[i]);
        out.m_Max[i] = std::min(a.m_Max[i], b.m_Max[i]);
    }
    return true;
}

bool IntersectSphereSphere(const Sphere& a, const Sphere& b)
{
    // Squaring drops the sign, so the sum of the radii must not be negative.
    const float r = a.radius + b.radius;
    return r * r > SqrMagnitude(a.center - b.center);
}

bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b)
{
    const float r = a.radius + b.radius;
    return r * r >= SqrMagnitude(a.center - b.center);
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // A sphere of radius 0 never passes this strict test, even inside the box; the inclusive form
    // can accept it.
    return sphere.radius * sphere.radius > SqrDistancePointAABB(sphere.center, box);
}

bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& sphere)
{
    return sphere.radius * sphere.radius >= SqrDistancePointAABB(sphere.center, box);
}

bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& localToWorld, uint32_t transformType, const Sphere& sphere)
{
    // Only the non-uniform bit decides, so it wins over any other flag set beside it.
    if ((transformType & kNonUniformScaleFlag) == 0)
        return IntersectUnscaledOrUniform(localBox, localToWorld, transformType, sphere);
    return IntersectNonUniform(localBox, localToWorld, sphere);
}
