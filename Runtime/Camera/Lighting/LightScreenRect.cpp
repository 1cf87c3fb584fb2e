// Screen rectangles of light volumes: the box of the projection of the volume's part in front of
// the near plane. The volumes are convex, so that part is bounded by the corners in front and the
// points where edges cross the plane: at most 32 points, projected four at a time.
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Graphics/Light/SharedLightData.h"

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

    TOVAN_RECT_INLINE void Add(const Vector3f& p)
    {
        x[count] = p.x;
        y[count] = p.y;
        z[count] = p.z;
        ++count;
    }
    // Lanes up to the next multiple of four repeat point 0, so they never widen a box.
    TOVAN_RECT_INLINE void PadToFour()
    {
        for (int32_t k = count; count > 0 && (k & 3) != 0; ++k)
        {
            x[k] = x[0];
            y[k] = y[0];
            z[k] = z[0];
        }
    }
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

    TOVAN_RECT_INLINE void StoreTo(VolumePoints& out) const
    {
        for (int32_t half = 0; half < 2; ++half)
        {
            _mm_store_ps(out.x + 4 * half, x[half]);
            _mm_store_ps(out.y + 4 * half, y[half]);
            _mm_store_ps(out.z + 4 * half, z[half]);
        }
        out.count = 8;
    }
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

// The ends of the segments whose crossings with a plane bound a clipped volume, one coordinate
// per array: room for each of a cube's twelve edges from each end.
struct alignas(16) CrossingSegments
{
    float fromX[24], fromY[24], fromZ[24], toX[24], toY[24], toZ[24];
    int32_t count;

    TOVAN_RECT_INLINE void Add(const VolumePoints& corners, int32_t from, int32_t to)
    {
        fromX[count] = corners.x[from], fromY[count] = corners.y[from], fromZ[count] = corners.z[from];
        toX[count] = corners.x[to], toY[count] = corners.y[to], toZ[count] = corners.z[to];
        ++count;
    }
};

// IntersectSegmentPlane for four segments with its arithmetic: the crossing points of the lanes
// whose segment crosses the plane within its ends; the others get `filler`'s coordinates.
TOVAN_RECT_INLINE void AddCrossingPoints(const CrossingSegments& segments, int32_t first, const Plane& plane, const float filler[3], VolumePoints& out)
{
    const __m128 nx = _mm_set1_ps(plane.normal.x), ny = _mm_set1_ps(plane.normal.y), nz = _mm_set1_ps(plane.normal.z);
    const __m128 x0 = _mm_load_ps(segments.fromX + first), y0 = _mm_load_ps(segments.fromY + first), z0 = _mm_load_ps(segments.fromZ + first);
    const __m128 dx = _mm_sub_ps(_mm_load_ps(segments.toX + first), x0);
    const __m128 dy = _mm_sub_ps(_mm_load_ps(segments.toY + first), y0);
    const __m128 dz = _mm_sub_ps(_mm_load_ps(segments.toZ + first), z0);
    const __m128 denominator = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, dx), _mm_mul_ps(ny, dy)), _mm_mul_ps(nz, dz));
    const __m128 startDistance = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, x0), _mm_mul_ps(ny, y0)), _mm_mul_ps(nz, z0));
    const __m128 t = _mm_div_ps(_mm_sub_ps(_mm_xor_ps(startDistance, _mm_set1_ps(-0.0f)), _mm_set1_ps(plane.distance)), denominator);
    // As the scalar form: a parallel segment, or t outside [0, 1], has no crossing; a NaN t has one.
    const __m128 parallel = _mm_cmple_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), denominator), _mm_set1_ps(kParallelSegmentEpsilon));
    const __m128 outside = _mm_or_ps(_mm_cmplt_ps(t, _mm_setzero_ps()), _mm_cmpgt_ps(t, _mm_set1_ps(1.0f)));
    const __m128 missing = _mm_or_ps(parallel, outside);
    const __m128 px = _mm_add_ps(x0, _mm_mul_ps(dx, t)), py = _mm_add_ps(y0, _mm_mul_ps(dy, t)), pz = _mm_add_ps(z0, _mm_mul_ps(dz, t));
    const auto fill = [missing](__m128 point, float value) { return _mm_or_ps(_mm_andnot_ps(missing, point), _mm_and_ps(missing, _mm_set1_ps(value))); };
    _mm_storeu_ps(out.x + out.count, fill(px, filler[0]));
    _mm_storeu_ps(out.y + out.count, fill(py, filler[1]));
    _mm_storeu_ps(out.z + out.count, fill(pz, filler[2]));
    out.count += 4;
}

// The volume cut by the plane that some corner lies behind: the corners in front of it (or on
// it) and, for every edge that crosses it, the crossing point computed from each end in turn, as
// clipping each face polygon in its own winding computes it. The box of these points'
// projections is the box of the clipped faces' projections, whatever their order; lanes without
// a crossing repeat a corner in front, which is among the points already.
constexpr uint8_t kCubeEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
constexpr uint8_t kPyramidEdges[8][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {0, 1}, {0, 2}, {0, 3}, {0, 4}};

// For every set of corners behind the plane, bit e: edge e has one end on each side.
template<int32_t kCorners, int32_t kEdges>
struct CrossingEdges
{
    uint16_t bits[1 << kCorners];

    constexpr explicit CrossingEdges(const uint8_t (&edges)[kEdges][2]) : bits()
    {
        for (uint32_t behind = 0; behind < (1u << kCorners); ++behind)
            for (int32_t e = 0; e < kEdges; ++e)
                bits[behind] |= uint16_t(((behind >> edges[e][0] ^ behind >> edges[e][1]) & 1u) << e);
    }
};
constexpr CrossingEdges<8, 12> kCubeCrossings(kCubeEdges);
constexpr CrossingEdges<5, 8> kPyramidCrossings(kPyramidEdges);

TOVAN_RECT_INLINE void CollectClippedVolume(const VolumePoints& corners, int32_t cornerCount, int32_t behind, const Plane& plane, VolumePoints& out)
{
    // Which corners and edges take part depends on where the plane cuts the volume, which follows
    // no pattern from one light to the next: the bits are worked out first and walked in order,
    // instead of a branch per corner and per edge that is mispredicted about every other time.
    out.count = 0;
    for (uint32_t front = ~uint32_t(behind) & ((1u << cornerCount) - 1u); front != 0; front &= front - 1)
    {
        const int32_t k = __builtin_ctz(front);
        out.Add(Vector3f(corners.x[k], corners.y[k], corners.z[k]));
    }
    const bool cube = cornerCount == 8;
    const uint8_t(*edges)[2] = cube ? kCubeEdges : kPyramidEdges;
    uint32_t crossing = cube ? kCubeCrossings.bits[behind] : kPyramidCrossings.bits[behind];
    CrossingSegments segments;
    segments.count = 0;
    for (; crossing != 0; crossing &= crossing - 1)
    {
        const int32_t e = __builtin_ctz(crossing);
        const int32_t i = edges[e][0], j = edges[e][1];
        segments.Add(corners, i, j);
        segments.Add(corners, j, i);
    }
    // An edge crosses only where one of its ends lies in front: there is a corner to fill with.
    if (segments.count != 0)
    {
        const float filler[3] = {out.x[0], out.y[0], out.z[0]};
        // Whole registers: a segment of no length is parallel to every plane, so it has no crossing.
        while ((segments.count & 3) != 0)
            segments.Add(corners, edges[0][0], edges[0][0]);
        for (int32_t k = 0; k < segments.count; k += 4)
            AddCrossingPoints(segments, k, plane, filler, out);
    }
    out.PadToFour();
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

// The plane the volumes are clipped by lies just beyond the near plane, so that a clipped volume
// never projects through w = 0: the camera's near distance moved out by this share of its size
// and of the light's reach.
const float kNearPlaneSlack = 1e-4f;

// The distance term of the camera's near plane (normal = the view direction).
TOVAN_RECT_INLINE float CameraNearDistance(const ShadowCullingInput& input)
{
    const Vector3f& n = input.viewDir;
    return -Dot(input.cameraPosition + n * input.projectionNear, n);
}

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
    VolumePoints stored, clipped;
    corners.StoreTo(stored);
    CollectClippedVolume(stored, cornerCount, behind, nearPlane, clipped);
    StoreEyeRects(input, clipped, rects, eyeMask);
}

__attribute__((target("avx"), noinline)) void VolumeScreenRectAvx(const ShadowCullingInput& input, const LightVolume& light, Rectf rects[2],
                                                                  int32_t& eyeMask)
{
    VolumeScreenRect(input, light, rects, eyeMask);
}
}

void ComputeLightScreenRect(const ShadowCullingInput& input, const SharedLightData& light, Rectf rects[2], int32_t& eyeMask)
{
    ComputeLightVolumeScreenRect(input, MakeLightVolume(light), rects, eyeMask);
}

void ComputeLightVolumeScreenRect(const ShadowCullingInput& input, const LightVolume& light, Rectf rects[2], int32_t& eyeMask)
{
    VolumeScreenRect(input, light, rects, eyeMask);
}

// ---------------------------------------------------------------------------------------------
// Four lights of one type at a time: lane j of every register belongs to light j, so each
// light's box is built in its own lane, without a horizontal step, a branch on its type or the
// unused lanes a spot light's five corners leave in two registers of four. Every lane runs the
// arithmetic of the one-light form above in the same order, so the rectangles are the same bits;
// a light whose volume crosses the near plane takes the one-light form, which clips it.
namespace
{
// The volumes' fields 4 * row to 4 * row + 3, one register per field, lane j from volume j.
TOVAN_RECT_INLINE void LoadFieldRow(const LightVolume* const volumes[4], int32_t row, __m128 fields[4])
{
    __m128 a = _mm_load_ps(volumes[0]->axes + 4 * row), b = _mm_load_ps(volumes[1]->axes + 4 * row);
    __m128 c = _mm_load_ps(volumes[2]->axes + 4 * row), d = _mm_load_ps(volumes[3]->axes + 4 * row);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    fields[0] = a, fields[1] = b, fields[2] = c, fields[3] = d;
}
static_assert(alignof(LightVolume) >= 16 && offsetof(LightVolume, range) == 12 * sizeof(float), "volumes load as four rows of four floats");

// What every group of four lights in a list shares, set up once per list: each eye's matrix rows
// for clip x, y and w and the camera's near plane, every factor in all four lanes. The groups
// read them from memory as operands, so that the registers hold only the lights' own values.
struct FourLaneEye
{
    __m128 x[4], y[4], w[4];
};

struct FourLaneView
{
    FourLaneEye eyes[2];
    // The near plane's normal and distance term, and the distance term's size.
    __m128 nearNormal[3];
    __m128 nearDistance, nearSize;
    bool stereo;

    TOVAN_RECT_INLINE explicit FourLaneView(const ShadowCullingInput& input)
    {
        stereo = input.stereo;
        for (int32_t e = 0; e < (stereo ? 2 : 1); ++e)
        {
            const float* m = (stereo ? input.stereoWorldToClip[e] : input.worldToClip).m_Data;
            for (int32_t c = 0; c < 4; ++c)
            {
                eyes[e].x[c] = _mm_set1_ps(m[4 * c]);
                eyes[e].y[c] = _mm_set1_ps(m[4 * c + 1]);
                eyes[e].w[c] = _mm_set1_ps(m[4 * c + 3]);
            }
        }
        const Vector3f& n = input.viewDir;
        const float distance = CameraNearDistance(input);
        nearNormal[0] = _mm_set1_ps(n.x), nearNormal[1] = _mm_set1_ps(n.y), nearNormal[2] = _mm_set1_ps(n.z);
        nearDistance = _mm_set1_ps(distance);
        nearSize = _mm_set1_ps(std::fabs(distance));
    }
};

// Four point lights' cubes: corner k takes the high x for k in {1, 2, 5, 6}, the high y for k in
// {2, 3, 6, 7} and the high z for k >= 4, the order of MinMaxAABB::GetCorners. Each corner is
// the one-light form's sum; the products of a row with one side of the cube are the same in every
// corner that shares the side, so the compiler makes each only once, and only the six sides stay
// in registers between corners.
struct FourCubes
{
    static const int32_t kCorners = 8;
    __m128 range;
    __m128 lowX, lowY, lowZ, highX, highY, highZ;

    TOVAN_RECT_INLINE explicit FourCubes(const LightVolume* const volumes[4])
    {
        __m128 position[4], extra[4];
        LoadFieldRow(volumes, 2, position);
        LoadFieldRow(volumes, 3, extra);
        range = extra[0];
        lowX = _mm_sub_ps(position[1], range), highX = _mm_add_ps(position[1], range);
        lowY = _mm_sub_ps(position[2], range), highY = _mm_add_ps(position[2], range);
        lowZ = _mm_sub_ps(position[3], range), highZ = _mm_add_ps(position[3], range);
    }
    // Affine(row[0], row[1], row[2], row[3], corner k).
    TOVAN_RECT_INLINE __m128 At(const __m128 row[4], int32_t k) const
    {
        return Affine(row[0], row[1], row[2], row[3], ((k + 1) & 2) != 0 ? highX : lowX, (k & 2) != 0 ? highY : lowY, k >= 4 ? highZ : lowZ);
    }
};

// Four spot lights' pyramids: the apex, then the far square's corners (-h, -h), (h, -h), (h, h),
// (-h, h), summed as ComputeSpotPyramidPoints sums them. The corners are built once, for both eyes;
// a product with -h is the negated product with h, bit for bit.
struct FourPyramids
{
    static const int32_t kCorners = 5;
    __m128 x[kCorners], y[kCorners], z[kCorners];
    __m128 range;

    TOVAN_RECT_INLINE explicit FourPyramids(const LightVolume* const volumes[4])
    {
        __m128 axes[12], extra[4];
#pragma GCC unroll 3
        for (int32_t row = 0; row < 3; ++row)
            LoadFieldRow(volumes, row, axes + 4 * row);
        LoadFieldRow(volumes, 3, extra);
        range = extra[0];
        const __m128 half = _mm_div_ps(range, extra[1]), sign = _mm_set1_ps(-0.0f);
        __m128* out[3] = {x, y, z};
#pragma GCC unroll 3
        for (int32_t row = 0; row < 3; ++row)
        {
            const __m128 apex = axes[9 + row];
            const __m128 sx = _mm_mul_ps(axes[row], half), sy = _mm_mul_ps(axes[3 + row], half), sz = _mm_mul_ps(axes[6 + row], range);
            const __m128 minusSx = _mm_xor_ps(sx, sign), minusSy = _mm_xor_ps(sy, sign);
            // Corners 1 to 4: (-h, -h), (h, -h), (h, h), (-h, h).
            out[row][0] = apex;
            out[row][1] = _mm_add_ps(_mm_add_ps(_mm_add_ps(minusSx, minusSy), sz), apex);
            out[row][2] = _mm_add_ps(_mm_add_ps(_mm_add_ps(sx, minusSy), sz), apex);
            out[row][3] = _mm_add_ps(_mm_add_ps(_mm_add_ps(sx, sy), sz), apex);
            out[row][4] = _mm_add_ps(_mm_add_ps(_mm_add_ps(minusSx, sy), sz), apex);
        }
    }
    // Affine(row[0], row[1], row[2], row[3], corner k).
    TOVAN_RECT_INLINE __m128 At(const __m128 row[4], int32_t k) const { return Affine(row[0], row[1], row[2], row[3], x[k], y[k], z[k]); }
};

// The lanes with a corner behind the near plane, its distance term per lane as
// ComputeLightVolumeScreenRect moves it out.
template<class Volumes>
TOVAN_RECT_INLINE int32_t LanesCrossingNear(const Volumes& volumes, const FourLaneView& view)
{
    const __m128 slack = _mm_mul_ps(_mm_set1_ps(kNearPlaneSlack), _mm_add_ps(view.nearSize, volumes.range));
    const __m128 plane[4] = {view.nearNormal[0], view.nearNormal[1], view.nearNormal[2], _mm_sub_ps(view.nearDistance, slack)};
    const __m128 zero = _mm_setzero_ps();
    __m128 behind = zero;
#pragma GCC unroll 8
    for (int32_t k = 0; k < Volumes::kCorners; ++k)
        behind = _mm_or_ps(behind, _mm_cmplt_ps(volumes.At(plane, k), zero));
    return _mm_movemask_ps(behind);
}

// The lanes' boxes in one eye, clamped to [-1, 1], with ProjectedBox's per-point arithmetic,
// corner by corner in its order, so that only one corner's w is live at a time.
struct FourBoxes
{
    __m128 minX, minY, maxX, maxY;

    template<class Volumes>
    TOVAN_RECT_INLINE void Project(const Volumes& volumes, const FourLaneEye& eye)
    {
        minX = minY = _mm_set1_ps(INFINITY);
        maxX = maxY = _mm_set1_ps(-INFINITY);
#pragma GCC unroll 8
        for (int32_t k = 0; k < Volumes::kCorners; ++k)
        {
            const __m128 wk = volumes.At(eye.w, k);
            const __m128 divisible = _mm_cmpgt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), wk), _mm_set1_ps(1e-7f));
            const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), wk);
            const __m128 px = _mm_and_ps(divisible, _mm_mul_ps(volumes.At(eye.x, k), inverse));
            const __m128 py = _mm_and_ps(divisible, _mm_mul_ps(volumes.At(eye.y, k), inverse));
            minX = _mm_min_ps(px, minX);
            maxX = _mm_max_ps(px, maxX);
            minY = _mm_min_ps(py, minY);
            maxY = _mm_max_ps(py, maxY);
        }
        // No side holds a NaN (a NaN point never replaces one, and they start infinite), so these
        // clamps are ProjectedBox::Box's.
        minX = _mm_max_ps(minX, _mm_set1_ps(-1.0f));
        minY = _mm_max_ps(minY, _mm_set1_ps(-1.0f));
        maxX = _mm_min_ps(maxX, _mm_set1_ps(1.0f));
        maxY = _mm_min_ps(maxY, _mm_set1_ps(1.0f));
    }

    // Lane j's rectangle (x, y, width, height) in viewport fractions as StoreEyeRects makes it,
    // zeros where the box is empty; returns the lanes whose box is not.
    TOVAN_RECT_INLINE int32_t Rects(__m128 rects[4]) const
    {
        const __m128 filled = _mm_and_ps(_mm_cmplt_ps(minX, maxX), _mm_cmplt_ps(minY, maxY));
        const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
        rects[0] = _mm_and_ps(filled, _mm_mul_ps(_mm_add_ps(one, minX), half));
        rects[1] = _mm_and_ps(filled, _mm_mul_ps(_mm_add_ps(one, minY), half));
        rects[2] = _mm_and_ps(filled, _mm_mul_ps(_mm_sub_ps(maxX, minX), half));
        rects[3] = _mm_and_ps(filled, _mm_mul_ps(_mm_sub_ps(maxY, minY), half));
        _MM_TRANSPOSE4_PS(rects[0], rects[1], rects[2], rects[3]);
        return _mm_movemask_ps(filled);
    }
};

// The rectangles of `lanes` lights (1 to 4) of one type, light j at index lights[j]; kAvx: in the
// three-operand encoding.
template<class Volumes, bool kAvx>
TOVAN_RECT_INLINE void StoreFourLightRects(const ShadowCullingInput& input, const FourLaneView& view, const LightVolume* const volumes[4],
                                         const int32_t lights[4], int32_t lanes, Rectf* screenRects, int32_t* eyeMasks)
{
    const Volumes four(volumes);
    const int32_t clipped = LanesCrossingNear(four, view);
    FourBoxes boxes;
    boxes.Project(four, view.eyes[0]);
    __m128 eye0[4], eye1[4];
    int32_t filled = boxes.Rects(eye0);
    if (view.stereo)
    {
        boxes.Project(four, view.eyes[1]);
        filled |= boxes.Rects(eye1) << 4;
    }
    else
    {
        eye1[0] = eye1[1] = eye1[2] = eye1[3] = _mm_setzero_ps();
    }
    // Lane by lane with the lane known, so that its rectangles go straight from the registers.
#pragma GCC unroll 4
    for (int32_t j = 0; j < 4; ++j)
    {
        if (j == lanes)
            break;
        const int32_t i = lights[j];
        if ((clipped >> j & 1) != 0)
        {
            (kAvx ? VolumeScreenRectAvx : ComputeLightVolumeScreenRect)(input, *volumes[j], &screenRects[2 * i], eyeMasks[i]);
            continue;
        }
        _mm_storeu_ps(&screenRects[2 * i].x, eye0[j]);
        _mm_storeu_ps(&screenRects[2 * i + 1].x, eye1[j]);
        eyeMasks[i] = (filled >> j & 1) | (filled >> (3 + j) & 2);
    }
}

// Light i's slot in the manager's arrays; no slot list means slot i.
TOVAN_RECT_INLINE int32_t RecordSlotOf(const int32_t* recordSlots, int32_t i)
{
    return recordSlots != nullptr ? recordSlots[i] : i;
}

// The lights of one type in a slice of the list, with their volumes: room for the slice and for
// the lanes past its last light, which repeat its first light, their results dropped.
struct LightsOfType
{
    static const int32_t kSlice = 64;
    const LightVolume* volumes[kSlice + 3];
    int32_t lights[kSlice + 3];
    int32_t count;

    TOVAN_RECT_INLINE void Add(const LightVolume* volume, int32_t light)
    {
        volumes[count] = volume;
        lights[count] = light;
        ++count;
    }
    // Four at a time.
    template<class Volumes, bool kAvx>
    TOVAN_RECT_INLINE void StoreRects(const ShadowCullingInput& input, const FourLaneView& view, Rectf* screenRects, int32_t* eyeMasks)
    {
        for (int32_t k = count; k > 0 && (k & 3) != 0; ++k)
        {
            volumes[k] = volumes[0];
            lights[k] = lights[0];
        }
        for (int32_t k = 0; k < count; k += 4)
            StoreFourLightRects<Volumes, kAvx>(input, view, volumes + k, lights + k, std::min(count - k, 4), screenRects, eyeMasks);
    }
};

template<bool kAvx>
TOVAN_RECT_INLINE void ComputeRectsOfList(const ShadowCullingInput& input, const LightVolume* volumes, const int32_t* recordSlots, const int32_t* lights,
                                        int32_t count, Rectf* screenRects, int32_t* eyeMasks)
{
    // The list is sorted by type a slice at a time; other types get the one-light form's zeros.
    LightsOfType points, spots;
    const FourLaneView view(input);
    for (int32_t start = 0; start < count; start += LightsOfType::kSlice)
    {
        const int32_t end = std::min(count, start + LightsOfType::kSlice);
        points.count = spots.count = 0;
        for (int32_t k = start; k < end; ++k)
        {
            const int32_t i = lights[k];
            const LightVolume& volume = volumes[RecordSlotOf(recordSlots, i)];
            const int32_t type = volume.type;
            if (type == kLightPoint)
                points.Add(&volume, i);
            else if (type == kLightSpot)
                spots.Add(&volume, i);
            else
                (kAvx ? VolumeScreenRectAvx : ComputeLightVolumeScreenRect)(input, volume, &screenRects[2 * i], eyeMasks[i]);
        }
        points.StoreRects<FourCubes, kAvx>(input, view, screenRects, eyeMasks);
        spots.StoreRects<FourPyramids, kAvx>(input, view, screenRects, eyeMasks);
    }
}

__attribute__((target("avx"))) void ComputeRectsOfListAvx(const ShadowCullingInput& input, const LightVolume* volumes, const int32_t* recordSlots,
                                                            const int32_t* lights, int32_t count, Rectf* screenRects, int32_t* eyeMasks)
{
    ComputeRectsOfList<true>(input, volumes, recordSlots, lights, count, screenRects, eyeMasks);
}

void ComputeRectsOfListSse(const ShadowCullingInput& input, const LightVolume* volumes, const int32_t* recordSlots, const int32_t* lights, int32_t count,
                           Rectf* screenRects, int32_t* eyeMasks)
{
    ComputeRectsOfList<false>(input, volumes, recordSlots, lights, count, screenRects, eyeMasks);
}
#undef TOVAN_RECT_INLINE
}

void ComputeLightVolumeScreenRects(const ShadowCullingInput& input, const LightVolume* volumes, const int32_t* recordSlots, const int32_t* lights,
                                   int32_t count, Rectf* screenRects, int32_t* eyeMasks)
{
    // The same operations in either encoding, so the same rectangles.
    static const bool s_Avx = __builtin_cpu_supports("avx");
    if (s_Avx)
        ComputeRectsOfListAvx(input, volumes, recordSlots, lights, count, screenRects, eyeMasks);
    else
        ComputeRectsOfListSse(input, volumes, recordSlots, lights, count, screenRects, eyeMasks);
}
