#include "Runtime/Camera/Lighting/LightSphereCulling.h"
#include <algorithm>
#include <cmath>
#include <xmmintrin.h>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Lighting/LightCullingRecord.h"

namespace
{
// Everything the stage runs is inlined into its two entry points below, so that the one built for
// processors with AVX gets the three-operand encoding throughout.
#define TOVAN_SPHERES_INLINE __attribute__((always_inline)) inline

// Each plane's four values, each repeated over the four lanes.
struct BroadcastPlanes
{
    __m128 x[kMaxCullingPlanes], y[kMaxCullingPlanes], z[kMaxCullingPlanes], distance[kMaxCullingPlanes];
    int32_t count;
};

TOVAN_SPHERES_INLINE void Broadcast(const Plane* planes, int32_t count, BroadcastPlanes& out)
{
    out.count = count;
    for (int32_t p = 0; p < count; ++p)
    {
        out.x[p] = _mm_set1_ps(planes[p].normal.x);
        out.y[p] = _mm_set1_ps(planes[p].normal.y);
        out.z[p] = _mm_set1_ps(planes[p].normal.z);
        out.distance[p] = _mm_set1_ps(planes[p].distance);
    }
}

// The largest negative signed distance of four centres over the planes, -inf where a centre is
// behind none. The sum runs in the order of Plane::GetDistanceToPoint, so the depths are the
// ones a plane-by-plane test gives.
// kPlaneCount: the number of planes when fixed at compile time (the loop then unrolls), else -1.
template<int32_t kPlaneCount>
TOVAN_SPHERES_INLINE __m128 DeepestNegativeDistance(const BroadcastPlanes& planes, __m128 x, __m128 y, __m128 z)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 minusInfinity = _mm_set1_ps(-INFINITY);
    __m128 deepest = minusInfinity;
    const int32_t count = kPlaneCount >= 0 ? kPlaneCount : planes.count;
#pragma GCC unroll 10
    for (int32_t p = 0; p < count; ++p)
    {
        __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(planes.x[p], x), _mm_mul_ps(planes.y[p], y)), _mm_mul_ps(planes.z[p], z));
        s = _mm_add_ps(s, planes.distance[p]);
        const __m128 behind = _mm_cmplt_ps(s, zero);
        deepest = _mm_max_ps(deepest, _mm_or_ps(_mm_and_ps(behind, s), _mm_andnot_ps(behind, minusInfinity)));
    }
    return deepest;
}

// The sphere stage over lights [first, first + count) against the broadcast planes (kPlaneCount
// of them when not -1); sphereOf(i) is light i's sphere.
template<int32_t kPlaneCount, class SphereOf>
TOVAN_SPHERES_INLINE LightSphereCounts CullSpheresAgainst(const BroadcastPlanes& broadcast, const SphereOf& sphereOf, int32_t first, int32_t count,
                                                          int32_t* visible, int32_t* nearMiss, float* fades)
{
    LightSphereCounts counts = {0, 0};

    const __m128 minusInfinity = _mm_set1_ps(-INFINITY);
    for (int32_t block = 0; block < count; block += 4)
    {
        // The last block repeats its last sphere; only the real lanes are sorted.
        const int32_t lanes = std::min(count - block, 4);
        const int32_t s = first + block;
        __m128 x = _mm_loadu_ps(&sphereOf(s).x);
        __m128 y = _mm_loadu_ps(&sphereOf(s + std::min(1, lanes - 1)).x);
        __m128 z = _mm_loadu_ps(&sphereOf(s + std::min(2, lanes - 1)).x);
        __m128 r = _mm_loadu_ps(&sphereOf(s + std::min(3, lanes - 1)).x);
        _MM_TRANSPOSE4_PS(x, y, z, r);

        const __m128 deepest = DeepestNegativeDistance<kPlaneCount>(broadcast, x, y, z);
        // d = -deepest where some plane has the centre behind it, else 0.
        const __m128 depth = _mm_and_ps(_mm_cmpneq_ps(deepest, minusInfinity), _mm_sub_ps(_mm_setzero_ps(), deepest));

        const __m128 isVisible = _mm_cmpgt_ps(r, depth);
        const __m128 isNearMiss = _mm_andnot_ps(isVisible, _mm_cmplt_ps(depth, _mm_mul_ps(_mm_set1_ps(2.0f), r)));
        alignas(16) float fade[4];
        _mm_store_ps(fade, _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(_mm_sub_ps(depth, r), r)));
        const int32_t realLanes = (1 << lanes) - 1;
        for (int32_t bits = _mm_movemask_ps(isVisible) & realLanes; bits != 0; bits &= bits - 1)
            visible[counts.visible++] = first + block + __builtin_ctz(uint32_t(bits));
        for (int32_t bits = _mm_movemask_ps(isNearMiss) & realLanes; bits != 0; bits &= bits - 1)
        {
            const int32_t lane = __builtin_ctz(uint32_t(bits));
            nearMiss[counts.nearMiss] = first + block + lane;
            fades[counts.nearMiss++] = fade[lane];
        }
    }
    return counts;
}

// A frustum's six planes, the common case, take a form whose plane loop is unrolled.
template<class SphereOf>
TOVAN_SPHERES_INLINE LightSphereCounts CullSpheresOf(const Plane* planes, int32_t planeCount, const SphereOf& sphereOf, int32_t first, int32_t count,
                                                     int32_t* visible, int32_t* nearMiss, float* fades)
{
    BroadcastPlanes broadcast;
    Broadcast(planes, std::clamp(planeCount, 0, kMaxCullingPlanes), broadcast);
    if (broadcast.count == 6)
        return CullSpheresAgainst<6>(broadcast, sphereOf, first, count, visible, nearMiss, fades);
    return CullSpheresAgainst<-1>(broadcast, sphereOf, first, count, visible, nearMiss, fades);
}

template<class SphereOf>
__attribute__((target("avx"))) LightSphereCounts CullSpheresAvx(const Plane* planes, int32_t planeCount, const SphereOf& sphereOf, int32_t first,
                                                                 int32_t count, int32_t* visible, int32_t* nearMiss, float* fades)
{
    return CullSpheresOf(planes, planeCount, sphereOf, first, count, visible, nearMiss, fades);
}

template<class SphereOf>
LightSphereCounts CullSpheresSse(const Plane* planes, int32_t planeCount, const SphereOf& sphereOf, int32_t first, int32_t count, int32_t* visible,
                                 int32_t* nearMiss, float* fades)
{
    return CullSpheresOf(planes, planeCount, sphereOf, first, count, visible, nearMiss, fades);
}

// The same operations in either encoding, so the same lists and fades.
template<class SphereOf>
LightSphereCounts CullSpheres(const Plane* planes, int32_t planeCount, const SphereOf& sphereOf, int32_t first, int32_t count, int32_t* visible,
                              int32_t* nearMiss, float* fades)
{
    static const bool s_Avx = __builtin_cpu_supports("avx");
    if (s_Avx)
        return CullSpheresAvx(planes, planeCount, sphereOf, first, count, visible, nearMiss, fades);
    return CullSpheresSse(planes, planeCount, sphereOf, first, count, visible, nearMiss, fades);
}
#undef TOVAN_SPHERES_INLINE
}

LightSphereCounts CullLightSpheres(const Plane* planes, int32_t planeCount, const Vector4f* spheres, int32_t first, int32_t count,
                                   int32_t* visible, int32_t* nearMiss, float* fades)
{
    const auto sphereOf = [spheres](int32_t i) __attribute__((always_inline)) -> const Vector4f& { return spheres[i]; };
    return CullSpheres(planes, planeCount, sphereOf, first, count, visible, nearMiss, fades);
}

LightSphereCounts CullLightRecordSpheres(const Plane* planes, int32_t planeCount, const LightCullingRecord* records, const int32_t* recordSlots,
                                         int32_t first, int32_t count, int32_t* visible, int32_t* nearMiss, float* fades)
{
    if (recordSlots == nullptr)
    {
        const auto sphereOf = [records](int32_t i) __attribute__((always_inline)) -> const Vector4f& { return records[i].sphere; };
        return CullSpheres(planes, planeCount, sphereOf, first, count, visible, nearMiss, fades);
    }
    const auto sphereOf = [records, recordSlots](int32_t i) __attribute__((always_inline)) -> const Vector4f& { return records[recordSlots[i]].sphere; };
    return CullSpheres(planes, planeCount, sphereOf, first, count, visible, nearMiss, fades);
}
