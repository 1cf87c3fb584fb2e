#pragma once
// The four-planes-at-a-time box terms behind the plane-array culling tests of PlaneCulling.h,
// inline so that a loop over many boxes keeps the planes' loads and masks out of its body.
#include <emmintrin.h>
#include "Runtime/Math/AABB.h"
#include "Runtime/Geometry/Plane.h"

namespace plane_box_lanes
{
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
} // namespace plane_box_lanes
