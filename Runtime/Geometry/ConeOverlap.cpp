#include "Runtime/Geometry/ConeOverlap.h"
#include <algorithm>
#include <cmath>

namespace
{
struct Point2
{
    double x, y;
};

double SquaredDistanceToSegment(Point2 p, Point2 a, Point2 b)
{
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double lengthSquared = ex * ex + ey * ey;
    double t = lengthSquared > 0.0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = p.x - (a.x + t * ex), dy = p.y - (a.y + t * ey);
    return dx * dx + dy * dy;
}
}

bool SpheresOverlap(const Sphere& a, const Sphere& b)
{
    const float reach = a.radius + b.radius;
    return SqrMagnitude(a.center - b.center) <= reach * reach;
}

bool ConeOverlapsSphere(const Cone& cone, const Sphere& sphere)
{
    // The cone is the revolution of the triangle apex (0, 0), base centre (L, 0), rim (L, R) in
    // the half-plane of (distance along the axis, distance from the axis); the sphere's centre
    // lies in one such half-plane, and the cone's point nearest to it lies in the same one.
    const Vector3f offset = sphere.center - cone.apex;
    const double along = Dot(offset, cone.axis);
    const double aside = std::sqrt(std::max(0.0, double(SqrMagnitude(offset)) - along * along));
    const double length = cone.length, radius = cone.baseRadius;
    const bool inside = along >= 0.0 && along <= length && aside * length <= radius * along;
    if (inside)
        return true;
    const Point2 p = {along, aside}, apex = {0.0, 0.0}, base = {length, 0.0}, rim = {length, radius};
    const double nearest = std::min(SquaredDistanceToSegment(p, apex, rim), SquaredDistanceToSegment(p, base, rim));
    return nearest <= double(sphere.radius) * double(sphere.radius);
}

bool ConesOverlap(const Cone& a, const Sphere& aBounds, const Cone& b, const Sphere& bBounds)
{
    return SpheresOverlap(aBounds, bBounds) && ConeOverlapsSphere(a, bBounds) && ConeOverlapsSphere(b, aBounds);
}
