#include "Runtime/Geometry/TriangleBarycentric.h"
#include <cmath>
#include "Runtime/Math/Vector3f.h"

namespace
{
struct ProjectionAxes
{
    int a, b;
    float d;
};

// Ties go to the earlier axis. The sign of d keeps the two remaining axes right-handed.
ProjectionAxes ChooseProjection(const Vector3f& n)
{
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az)
        return {1, 2, n.x};
    if (ay >= az)
        return {0, 2, -n.y};
    return {0, 1, n.z};
}
}

void CalculateTriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p, float out[3])
{
    // Written per component, in this order, so that the results do not depend on how a cross
    // product helper groups its terms.
    Vector3f n;
    n.x = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
    n.y = (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
    n.z = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
    const ProjectionAxes axes = ChooseProjection(n);
    if (axes.d == 0.0f)
    {
        out[0] = out[1] = out[2] = 1.0f / 3.0f;
        return;
    }
    const int i = axes.a, j = axes.b;
    const float wB = ((p[i] - c[i]) * (c[j] - a[j]) - (p[j] - c[j]) * (c[i] - a[i])) / axes.d;
    const float wA = ((p[i] - b[i]) * (b[j] - c[j]) - (b[i] - c[i]) * (p[j] - b[j])) / axes.d;
    out[0] = wA;
    out[1] = wB;
    out[2] = 1.0f - wA - wB;
}
