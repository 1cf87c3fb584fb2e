#include "Runtime/Geometry/PlaneCulling.h"
#include <cmath>
#include <limits>

namespace
{
// A mask reaches planes 0 .. 31 only; longer plane sets go through the list form.
const int32_t kMaskPlaneLimit = 32;

inline bool PlaneRejectsBox(const Plane& p, const Vector3f& c, const Vector3f& e)
{
    const float s = p.normal.x * c.x + p.normal.y * c.y + p.normal.z * c.z + p.distance;
    const float r = std::fabs(p.normal.x) * e.x + std::fabs(p.normal.y) * e.y + std::fabs(p.normal.z) * e.z;
    return s + r < 0.0f;
}
}

bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // The pointer advances one plane per bit; the loop ends after the highest set bit.
    for (const Plane* p = planes; mask != 0; mask >>= 1, ++p)
        if ((mask & 1u) != 0 && PlaneRejectsBox(*p, box.m_Center, box.m_Extent))
            return false;
    return true;
}

bool TestPlanesAABB(const Plane* planes, int32_t count, const AABB& box)
{
    if (count <= 0)
        return true;
    // Shifting a bit past 31 would be undefined and would skip planes; every plane must be tested.
    if (count > kMaskPlaneLimit)
        return IntersectAABBPlaneList(box, planes, count);
    const uint32_t mask = count == 6 ? 0x3Fu : (count == kMaskPlaneLimit ? ~0u : (1u << count) - 1u);
    return IntersectAABBPlaneMask(box, planes, mask);
}

float DistanceBehindPlanes(const Vector3f& p, const Plane* planes, int32_t count)
{
    float closestBehind = -std::numeric_limits<float>::infinity();
    bool behindAny = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const float s = planes[i].GetDistanceToPoint(p);
        if (s < 0.0f)
        {
            behindAny = true;
            if (s > closestBehind)
                closestBehind = s;
        }
    }
    return behindAny ? -closestBehind : 0.0f;
}
