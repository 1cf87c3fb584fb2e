// Screen rectangles of light volumes: the box of the projection of the volume's part in front of
// the near plane. The volumes are convex, so that part is bounded by the corners in front and the
// points where edges cross the plane: at most 32 points, projected four at a time. A list of
// lights is projected a group at a time (LightScreenRectLanes.inc), eight lights a group on
// processors with AVX (LightScreenRectAvx.cpp), four otherwise.
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include "Runtime/Camera/Lighting/LightScreenRectAvx.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Camera/Light/SharedLightData.h"

#include "Runtime/Camera/Lighting/LightScreenRectLanes.inc"

namespace
{
// Everything a rectangle runs is inlined into the entry points, so that the ones built for
// processors with AVX get the three-operand encoding throughout.
#define TOVAN_RECT_INLINE __attribute__((always_inline)) inline

// The points whose projections bound a rectangle, one coordinate per array. Room for the eight
// corners of a cube and a crossing point for each direction of its twelve edges.
struct alignas(16) VolumePoints
{
    float x[32], y[32], z[32];
    int32_t count;
};

// ((a x + b y) + c z) + d per lane: the order of Matrix4x4f::MultiplyPoint3, so the values are
// those of the one-point-at-a-time form.
TOVAN_RECT_INLINE __m128 Affine(__m128 a, __m128 b, __m128 c, __m128 d, __m128 x, __m128 y, __m128 z)
{
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z)), d);
}

// The eight lanes of a volume's corners held in registers: lanes 0-3 and 4-7 of x, y and z.
struct CornerLanes
{
    __m128 x[2], y[2], z[2];
};

// One coordinate of a spot light's pyramid: lanes apex, square 0, 1, 2 and square 3, apex, apex,
// apex, with the arithmetic of ComputeSpotPyramidPoints.
TOVAN_RECT_INLINE void SpotPyramidRow(const float* axes, int32_t row, __m128 sx, __m128 sy, __m128 sz, __m128& low, __m128& high)
{
    const __m128 apex = _mm_set1_ps(axes[9 + row]);
    const __m128 square = Affine(_mm_set1_ps(axes[row]), _mm_set1_ps(axes[3 + row]), _mm_set1_ps(axes[6 + row]), apex, sx, sy, sz);
    const __m128 rotated = _mm_shuffle_ps(square, square, _MM_SHUFFLE(2, 1, 0, 3));
    low = _mm_move_ss(rotated, apex);
    high = _mm_move_ss(apex, rotated);
}

// The corners of a light's volume: a point light's cube (8 corners, in MinMaxAABB::GetCorners
// order) or a spot light's pyramid (apex, then the far square, as ComputeSpotPyramidPoints gives
// them, with the same arithmetic: 5); 0 for other types. Lanes past the corners repeat corner 0.
TOVAN_RECT_INLINE int32_t BuildVolumeCorners(const LightVolume& light, CornerLanes& out)
{
    const float* e = light.axes;
    if (light.type == kLightPoint)
    {
        const float h = light.range;
        const Vector3f c(e[9], e[10], e[11]);
        const Vector3f lo = c - Vector3f(h, h, h), hi = c + Vector3f(h, h, h);
        out.x[0] = out.x[1] = _mm_setr_ps(lo.x, hi.x, hi.x, lo.x);
        out.y[0] = out.y[1] = _mm_setr_ps(lo.y, lo.y, hi.y, hi.y);
        out.z[0] = _mm_set1_ps(lo.z);
        out.z[1] = _mm_set1_ps(hi.z);
        return 8;
    }
    if (light.type == kLightSpot)
    {
        const float d = light.range, h = d / light.spotCotangent;
        const __m128 sx = _mm_setr_ps(-h, h, h, -h), sy = _mm_setr_ps(-h, -h, h, h), sz = _mm_set1_ps(d);
        SpotPyramidRow(e, 0, sx, sy, sz, out.x[0], out.x[1]);
        SpotPyramidRow(e, 1, sx, sy, sz, out.y[0], out.y[1]);
        SpotPyramidRow(e, 2, sx, sy, sz, out.z[0], out.z[1]);
        return 5;
    }
    return 0;
}

// Bit k: corner k lies behind the plane.
TOVAN_RECT_INLINE int32_t CornersBehind(const CornerLanes& corners, const Plane& plane)
{
    const __m128 a = _mm_set1_ps(plane.normal.x), b = _mm_set1_ps(plane.normal.y), c = _mm_set1_ps(plane.normal.z);
    const __m128 d = _mm_set1_ps(plane.distance), zero = _mm_setzero_ps();
    const __m128 low = Affine(a, b, c, d, corners.x[0], corners.y[0], corners.z[0]);
    const __m128 high = Affine(a, b, c, d, corners.x[1], corners.y[1], corners.z[1]);
    return _mm_movemask_ps(_mm_cmplt_ps(low, zero)) | _mm_movemask_ps(_mm_cmplt_ps(high, zero)) << 4;
}

// IntersectSegmentPlane's test for a segment parallel to the plane.
const float kParallelSegmentEpsilon = 1e-6f;

// Four points, one register per coordinate.
struct PointLanes
{
    __m128 x, y, z;
};

// The same lanes of every coordinate rearranged by one shuffle.
template<int kImmediate>
TOVAN_RECT_INLINE PointLanes Shuffled(const PointLanes& a, const PointLanes& b)
{
    return {_mm_shuffle_ps(a.x, b.x, kImmediate), _mm_shuffle_ps(a.y, b.y, kImmediate), _mm_shuffle_ps(a.z, b.z, kImmediate)};
}

TOVAN_RECT_INLINE __m128 Select(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

// IntersectSegmentPlane for four segments from `from` to `to` with its arithmetic, appended to
// `out`: the crossing points of the lanes set in `crosses` whose segment crosses the plane within
// its ends; the other lanes get `filler`.
TOVAN_RECT_INLINE void AddCrossingPoints(const PointLanes& from, const PointLanes& to, __m128 crosses, const Plane& plane, const PointLanes& filler,
                                         VolumePoints& out)
{
    const __m128 nx = _mm_set1_ps(plane.normal.x), ny = _mm_set1_ps(plane.normal.y), nz = _mm_set1_ps(plane.normal.z);
    const __m128 dx = _mm_sub_ps(to.x, from.x), dy = _mm_sub_ps(to.y, from.y), dz = _mm_sub_ps(to.z, from.z);
    const __m128 denominator = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, dx), _mm_mul_ps(ny, dy)), _mm_mul_ps(nz, dz));
    const __m128 startDistance = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, from.x), _mm_mul_ps(ny, from.y)), _mm_mul_ps(nz, from.z));
    const __m128 t = _mm_div_ps(_mm_sub_ps(_mm_xor_ps(startDistance, _mm_set1_ps(-0.0f)), _mm_set1_ps(plane.distance)), denominator);
    // As the scalar form: a parallel segment, or t outside [0, 1], has no crossing; a NaN t has one.
    const __m128 parallel = _mm_cmple_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), denominator), _mm_set1_ps(kParallelSegmentEpsilon));
    const __m128 outside = _mm_or_ps(_mm_cmplt_ps(t, _mm_setzero_ps()), _mm_cmpgt_ps(t, _mm_set1_ps(1.0f)));
    const __m128 found = _mm_andnot_ps(_mm_or_ps(parallel, outside), crosses);
    _mm_store_ps(out.x + out.count, Select(found, _mm_add_ps(from.x, _mm_mul_ps(dx, t)), filler.x));
    _mm_store_ps(out.y + out.count, Select(found, _mm_add_ps(from.y, _mm_mul_ps(dy, t)), filler.y));
    _mm_store_ps(out.z + out.count, Select(found, _mm_add_ps(from.z, _mm_mul_ps(dz, t)), filler.z));
    out.count += 4;
}

// The crossings of four edges, from each end in turn, as clipping each face polygon in its own
// winding computes them; nothing when no edge of the four has one end on each side.
TOVAN_RECT_INLINE void AddEdgeCrossings(const PointLanes& a, const PointLanes& b, __m128 aBehind, __m128 bBehind, const Plane& plane,
                                        const PointLanes& filler, VolumePoints& out)
{
    const __m128 crosses = _mm_xor_ps(aBehind, bBehind);
    if (_mm_movemask_ps(crosses) == 0)
        return;
    AddCrossingPoints(a, b, crosses, plane, filler, out);
    AddCrossingPoints(b, a, crosses, plane, filler, out);
}

// (v1, v2, v3, v0): lane k and lane k + 1 of a cycle of four corners.
const int kNextInCycle = _MM_SHUFFLE(0, 3, 2, 1);

// The volume cut by the plane that some corner (not all) lies behind: the box of the projections
// of the corners in front of it (or on it) and of the points where edges with one end on each side
// cross it. The box is the box of the clipped faces' projections, whatever the points' order, so
// every lane that holds no such point repeats a corner in front, which is among them already.
// Corners and edges go through in whole registers, so no lane is written alone and read back.
TOVAN_RECT_INLINE void CollectClippedVolume(const CornerLanes& corners, int32_t cornerCount, int32_t behind, const Plane& plane, VolumePoints& out)
{
    const __m128 a = _mm_set1_ps(plane.normal.x), b = _mm_set1_ps(plane.normal.y), c = _mm_set1_ps(plane.normal.z);
    const __m128 d = _mm_set1_ps(plane.distance), zero = _mm_setzero_ps();
    // CornersBehind's test lane by lane; a pyramid's lanes past its corners repeat the apex.
    const __m128 behindLanes[2] = {_mm_cmplt_ps(Affine(a, b, c, d, corners.x[0], corners.y[0], corners.z[0]), zero),
                                   _mm_cmplt_ps(Affine(a, b, c, d, corners.x[1], corners.y[1], corners.z[1]), zero)};
    alignas(16) float stored[3][8];
    for (int32_t half = 0; half < 2; ++half)
    {
        _mm_store_ps(stored[0] + 4 * half, corners.x[half]);
        _mm_store_ps(stored[1] + 4 * half, corners.y[half]);
        _mm_store_ps(stored[2] + 4 * half, corners.z[half]);
    }
    const int32_t first = __builtin_ctz(~uint32_t(behind));
    const PointLanes filler = {_mm_set1_ps(stored[0][first]), _mm_set1_ps(stored[1][first]), _mm_set1_ps(stored[2][first])};
    out.count = 8;
    for (int32_t half = 0; half < 2; ++half)
    {
        _mm_store_ps(out.x + 4 * half, Select(behindLanes[half], filler.x, corners.x[half]));
        _mm_store_ps(out.y + 4 * half, Select(behindLanes[half], filler.y, corners.y[half]));
        _mm_store_ps(out.z + 4 * half, Select(behindLanes[half], filler.z, corners.z[half]));
    }
    const PointLanes low = {corners.x[0], corners.y[0], corners.z[0]}, high = {corners.x[1], corners.y[1], corners.z[1]};
    if (cornerCount == 8)
    {
        // The cube's faces z low (corners 0-3) and z high (4-7) as cycles, and the four edges
        // between them.
        const PointLanes lowNext = Shuffled<kNextInCycle>(low, low), highNext = Shuffled<kNextInCycle>(high, high);
        AddEdgeCrossings(low, lowNext, behindLanes[0], _mm_shuffle_ps(behindLanes[0], behindLanes[0], kNextInCycle), plane, filler, out);
        AddEdgeCrossings(high, highNext, behindLanes[1], _mm_shuffle_ps(behindLanes[1], behindLanes[1], kNextInCycle), plane, filler, out);
        AddEdgeCrossings(low, high, behindLanes[0], behindLanes[1], plane, filler, out);
        return;
    }
    // The pyramid's far square (corners 1-4) as a cycle, and the edges from the apex to it.
    const int kThirdFourthFirst = _MM_SHUFFLE(0, 0, 3, 2), kSecondToFifth = _MM_SHUFFLE(2, 1, 2, 1);
    const PointLanes square = Shuffled<kSecondToFifth>(low, Shuffled<kThirdFourthFirst>(low, high));
    const __m128 squareBehind = _mm_shuffle_ps(behindLanes[0], _mm_shuffle_ps(behindLanes[0], behindLanes[1], kThirdFourthFirst), kSecondToFifth);
    const PointLanes apex = Shuffled<0>(low, low);
    AddEdgeCrossings(square, Shuffled<kNextInCycle>(square, square), squareBehind, _mm_shuffle_ps(squareBehind, squareBehind, kNextInCycle), plane,
                     filler, out);
    AddEdgeCrossings(apex, square, _mm_shuffle_ps(behindLanes[0], behindLanes[0], 0), squareBehind, plane, filler, out);
}

TOVAN_RECT_INLINE float HorizontalMin(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}

TOVAN_RECT_INLINE float HorizontalMax(__m128 v)
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}

// The box of points' projections in clip x and y, four points at a time, clamped to [-1, 1];
// inverted without points. A point whose w is too close to 0 to divide by projects to (0, 0).
class ProjectedBox
{
public:
    TOVAN_RECT_INLINE explicit ProjectedBox(const Matrix4x4f& worldToClip)
    {
        const float* m = worldToClip.m_Data;
        m_X[0] = _mm_set1_ps(m[0]), m_X[1] = _mm_set1_ps(m[4]), m_X[2] = _mm_set1_ps(m[8]), m_X[3] = _mm_set1_ps(m[12]);
        m_Y[0] = _mm_set1_ps(m[1]), m_Y[1] = _mm_set1_ps(m[5]), m_Y[2] = _mm_set1_ps(m[9]), m_Y[3] = _mm_set1_ps(m[13]);
        m_W[0] = _mm_set1_ps(m[3]), m_W[1] = _mm_set1_ps(m[7]), m_W[2] = _mm_set1_ps(m[11]), m_W[3] = _mm_set1_ps(m[15]);
        m_MinX = m_MinY = _mm_set1_ps(INFINITY);
        m_MaxX = m_MaxY = _mm_set1_ps(-INFINITY);
    }

    TOVAN_RECT_INLINE void Add(__m128 x, __m128 y, __m128 z)
    {
        const __m128 w = Affine(m_W[0], m_W[1], m_W[2], m_W[3], x, y, z);
        const __m128 divisible = _mm_cmpgt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), w), _mm_set1_ps(1e-7f));
        const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), w);
        const __m128 px = _mm_and_ps(divisible, _mm_mul_ps(Affine(m_X[0], m_X[1], m_X[2], m_X[3], x, y, z), inverse));
        const __m128 py = _mm_and_ps(divisible, _mm_mul_ps(Affine(m_Y[0], m_Y[1], m_Y[2], m_Y[3], x, y, z), inverse));
        m_MinX = _mm_min_ps(px, m_MinX);
        m_MinY = _mm_min_ps(py, m_MinY);
        m_MaxX = _mm_max_ps(px, m_MaxX);
        m_MaxY = _mm_max_ps(py, m_MaxY);
    }
    TOVAN_RECT_INLINE void Add(const CornerLanes& corners)
    {
        Add(corners.x[0], corners.y[0], corners.z[0]);
        Add(corners.x[1], corners.y[1], corners.z[1]);
    }
    TOVAN_RECT_INLINE void Add(const VolumePoints& points)
    {
        for (int32_t k = 0; k < points.count; k += 4)
            Add(_mm_load_ps(points.x + k), _mm_load_ps(points.y + k), _mm_load_ps(points.z + k));
    }

    TOVAN_RECT_INLINE MinMaxAABB Box() const
    {
        return MinMaxAABB(Vector3f(std::max(HorizontalMin(m_MinX), -1.0f), std::max(HorizontalMin(m_MinY), -1.0f), 0.0f),
                          Vector3f(std::min(HorizontalMax(m_MaxX), 1.0f), std::min(HorizontalMax(m_MaxY), 1.0f), 0.0f));
    }

private:
    __m128 m_X[4], m_Y[4], m_W[4];
    __m128 m_MinX, m_MinY, m_MaxX, m_MaxY;
};

// The rectangles of the points per eye.
template<class Points>
TOVAN_RECT_INLINE void StoreEyeRects(const ShadowCullingInput& input, const Points& points, Rectf rects[2], int32_t& eyeMask)
{
    const int32_t eyes = input.stereo ? 2 : 1;
    for (int32_t e = 0; e < eyes; ++e)
    {
        ProjectedBox projection(input.stereo ? input.stereoWorldToClip[e] : input.worldToClip);
        projection.Add(points);
        const MinMaxAABB box = projection.Box();
        if (box.m_Min.x < box.m_Max.x && box.m_Min.y < box.m_Max.y)
        {
            rects[e] = Rectf((1.0f + box.m_Min.x) * 0.5f, (1.0f + box.m_Min.y) * 0.5f, (box.m_Max.x - box.m_Min.x) * 0.5f,
                             (box.m_Max.y - box.m_Min.y) * 0.5f);
            eyeMask |= 1 << e;
        }
    }
}

TOVAN_RECT_INLINE void VolumeScreenRect(const ShadowCullingInput& input, const LightVolume& light, Rectf rects[2], int32_t& eyeMask)
{
    eyeMask = 0;
    rects[0] = rects[1] = Rectf();
    CornerLanes corners;
    const int32_t cornerCount = BuildVolumeCorners(light, corners);
    if (cornerCount == 0)
        return;

    const float w = CameraNearDistance(input);
    // Only point and spot volumes get here: their reach is the range.
    const Plane nearPlane(input.viewDir, w - kNearPlaneSlack * (std::fabs(w) + light.range));
    // Most volumes lie wholly beyond the near plane: their corners are the points to project,
    // straight from the registers.
    const int32_t behind = CornersBehind(corners, nearPlane) & ((1 << cornerCount) - 1);
    if (behind == 0)
    {
        StoreEyeRects(input, corners, rects, eyeMask);
        return;
    }
    // A volume wholly behind projects to nothing.
    if (behind == (1 << cornerCount) - 1)
        return;
    VolumePoints clipped;
    CollectClippedVolume(corners, cornerCount, behind, nearPlane, clipped);
    StoreEyeRects(input, clipped, rects, eyeMask);
}

}
#undef TOVAN_RECT_INLINE

__attribute__((target("avx"))) void ComputeLightVolumeScreenRectAvx(const ShadowCullingInput& input, const LightVolume& light, Rectf rects[2],
                                                                    int32_t& eyeMask)
{
    VolumeScreenRect(input, light, rects, eyeMask);
}

void ComputeLightScreenRect(const ShadowCullingInput& input, const SharedLightData& light, Rectf rects[2], int32_t& eyeMask)
{
    ComputeLightVolumeScreenRect(input, MakeLightVolume(light), rects, eyeMask);
}

void ComputeLightVolumeScreenRect(const ShadowCullingInput& input, const LightVolume& light, Rectf rects[2], int32_t& eyeMask)
{
    VolumeScreenRect(input, light, rects, eyeMask);
}

void ComputeLightVolumeScreenRects(const ShadowCullingInput& input, const LightVolume* volumes, const int32_t* recordSlots, const int32_t* lights,
                                   int32_t count, Rectf* screenRects, int32_t* eyeMasks)
{
    // The same operations in either width and encoding, so the same rectangles.
    static const bool s_Avx = __builtin_cpu_supports("avx");
    if (s_Avx)
        ComputeLightVolumeScreenRectsAvx(input, volumes, recordSlots, lights, count, screenRects, eyeMasks);
    else
        ComputeRectsInLanes<RectLanes4, ComputeLightVolumeScreenRect>(input, volumes, recordSlots, lights, count, screenRects, eyeMasks);
}
