#include "Runtime/Geometry/PlaneCulling.h"
#include <cmath>
#include <limits>
#include <emmintrin.h>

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

// The plane arrays are tested four planes at a time straight from their (normal, distance) layout:
// per plane one multiply-add of (normal, distance) with (centre, 1) and of |normal| with (extent,
// 0), then one transposed sum gives s + r for all four, and one exit test follows. (Without the
// exit test the loop runs twice as fast over boxes out of cache, where mispredicted exits stall the
// loads of the next boxes, but half as fast over boxes in cache.)
struct BoxLanes
{
    __m128 centerOne;
    __m128 extentZero;
};

inline __m128 FirstThreeLanesMask() { return _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)); }

// Two unaligned loads inside the box record: (cx, cy, cz, ex) and (cz, ex, ey, ez).
inline BoxLanes LoadBox(const AABB& box)
{
    static_assert(sizeof(AABB) == 24, "the loads below stay inside the record");
    const __m128 mask = FirstThreeLanesMask();
    const __m128 center = _mm_or_ps(_mm_and_ps(_mm_loadu_ps(&box.m_Center.x), mask), _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
    const __m128 tail = _mm_loadu_ps(&box.m_Center.z);
    const __m128 extent = _mm_and_ps(_mm_shuffle_ps(tail, tail, _MM_SHUFFLE(3, 3, 2, 1)), mask);
    return {center, extent};
}

// |normal| with the distance lane cleared, so that an infinite distance never meets the zero.
inline __m128 AbsNormal(__m128 p)
{
    return _mm_and_ps(p, _mm_castsi128_ps(_mm_setr_epi32(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0)));
}

inline __m128 PlaneTerms(const Plane& plane, const BoxLanes& box)
{
    const __m128 p = _mm_loadu_ps(&plane.normal.x);
    return _mm_add_ps(_mm_mul_ps(p, box.centerOne), _mm_mul_ps(AbsNormal(p), box.extentZero));
}

// s + r of four planes, one per lane: the lanes of each plane's term vector summed.
inline __m128 SumsOfFour(const Plane& a, const Plane& b, const Plane& c, const Plane& d, const BoxLanes& box)
{
    const __m128 t0 = PlaneTerms(a, box), t1 = PlaneTerms(b, box), t2 = PlaneTerms(c, box), t3 = PlaneTerms(d, box);
    const __m128 s01 = _mm_add_ps(_mm_unpacklo_ps(t0, t1), _mm_unpackhi_ps(t0, t1));
    const __m128 s23 = _mm_add_ps(_mm_unpacklo_ps(t2, t3), _mm_unpackhi_ps(t2, t3));
    return _mm_add_ps(_mm_movelh_ps(s01, s23), _mm_movehl_ps(s23, s01));
}

// s + r of two planes in lanes 0 and 1, repeated in lanes 2 and 3.
inline __m128 SumsOfTwo(const Plane& a, const Plane& b, const BoxLanes& box)
{
    const __m128 t0 = PlaneTerms(a, box), t1 = PlaneTerms(b, box);
    const __m128 s01 = _mm_add_ps(_mm_unpacklo_ps(t0, t1), _mm_unpackhi_ps(t0, t1));
    const __m128 sums = _mm_add_ps(s01, _mm_movehl_ps(s01, s01));
    return _mm_movelh_ps(sums, sums);
}

inline __m128 Rejects(__m128 sums) { return _mm_cmplt_ps(sums, _mm_setzero_ps()); }
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    const BoxLanes lanes = LoadBox(box);
    if (_mm_movemask_ps(Rejects(SumsOfFour(planes[0], planes[1], planes[2], planes[3], lanes))) != 0)
        return false;
    return _mm_movemask_ps(Rejects(SumsOfTwo(planes[4], planes[5], lanes))) == 0;
}

bool IntersectAABBPlaneList(const AABB& box, const Plane* planes, int32_t count)
{
    const BoxLanes lanes = LoadBox(box);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        if (_mm_movemask_ps(Rejects(SumsOfFour(planes[i], planes[i + 1], planes[i + 2], planes[i + 3], lanes))) != 0)
            return false;
    // The last one to three planes, the last repeated to fill the lanes.
    const int32_t last = count - 1;
    if (i + 2 < count)
        return _mm_movemask_ps(Rejects(SumsOfFour(planes[i], planes[i + 1], planes[last], planes[last], lanes))) == 0;
    if (i < count)
        return _mm_movemask_ps(Rejects(SumsOfTwo(planes[i], planes[last], lanes))) == 0;
    return true;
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
