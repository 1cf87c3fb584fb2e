// Screen rectangles of light volumes: the box of the projection of the volume's part in front of
// the near plane. The volumes are convex, so that part is bounded by the corners in front and the
// points where edges cross the plane: at most 32 points, projected four at a time.
#include "Runtime/Camera/Lighting/LightCulling.h"
#include <algorithm>
#include <cmath>
#include <xmmintrin.h>
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Geometry/RayQueries.h"
#include "Runtime/Graphics/Light/SharedLightData.h"

namespace
{
// The points whose projections bound a rectangle, one coordinate per array. Room for the eight
// corners of a cube and a crossing point for each direction of its twelve edges.
struct alignas(16) VolumePoints
{
    float x[32], y[32], z[32];
    int32_t count;

    void Add(const Vector3f& p)
    {
        x[count] = p.x;
        y[count] = p.y;
        z[count] = p.z;
        ++count;
    }
    // Lanes up to the next multiple of four repeat point 0, so they never widen a box.
    void PadToFour()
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
inline __m128 Affine(__m128 a, __m128 b, __m128 c, __m128 d, __m128 x, __m128 y, __m128 z)
{
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z)), d);
}

// The corners of a light's volume: a point light's cube (8 corners, in MinMaxAABB::GetCorners
// order) or a spot light's pyramid (apex, then the far square, as ComputeSpotPyramidPoints gives
// them, with the same arithmetic: 5); 0 for other types. Lanes past the corners repeat corner 0.
int32_t BuildVolumeCorners(const SharedLightData& light, VolumePoints& out)
{
    const Matrix4x4f& m = light.m_LocalToWorld;
    const float* e = m.m_Data;
    if (light.m_Type == kLightPoint)
    {
        const float h = light.m_Range;
        const Vector3f c(e[12], e[13], e[14]);
        const Vector3f lo = c - Vector3f(h, h, h), hi = c + Vector3f(h, h, h);
        const __m128 x = _mm_setr_ps(lo.x, hi.x, hi.x, lo.x), y = _mm_setr_ps(lo.y, lo.y, hi.y, hi.y);
        _mm_store_ps(out.x, x);
        _mm_store_ps(out.x + 4, x);
        _mm_store_ps(out.y, y);
        _mm_store_ps(out.y + 4, y);
        _mm_store_ps(out.z, _mm_set1_ps(lo.z));
        _mm_store_ps(out.z + 4, _mm_set1_ps(hi.z));
        out.count = 8;
        return 8;
    }
    if (light.m_Type == kLightSpot)
    {
        const float d = light.m_Range, h = d / light.m_SpotCotangent;
        const __m128 sx = _mm_setr_ps(-h, h, h, -h), sy = _mm_setr_ps(-h, -h, h, h), sz = _mm_set1_ps(d);
        float* axes[3] = {out.x, out.y, out.z};
        for (int32_t row = 0; row < 3; ++row)
        {
            // Whole aligned stores only: the projection reads these lanes straight back.
            const __m128 apex = _mm_set1_ps(e[12 + row]);
            const __m128 square = Affine(_mm_set1_ps(e[row]), _mm_set1_ps(e[4 + row]), _mm_set1_ps(e[8 + row]), apex, sx, sy, sz);
            const __m128 rotated = _mm_shuffle_ps(square, square, _MM_SHUFFLE(2, 1, 0, 3));
            _mm_store_ps(axes[row], _mm_move_ss(rotated, apex));
            _mm_store_ps(axes[row] + 4, _mm_move_ss(apex, rotated));
        }
        out.count = 8;
        return 5;
    }
    return 0;
}

// Bit k: corner k lies behind the plane.
int32_t CornersBehind(const VolumePoints& corners, const Plane& plane)
{
    const __m128 a = _mm_set1_ps(plane.normal.x), b = _mm_set1_ps(plane.normal.y), c = _mm_set1_ps(plane.normal.z);
    const __m128 d = _mm_set1_ps(plane.distance), zero = _mm_setzero_ps();
    const __m128 low = Affine(a, b, c, d, _mm_load_ps(corners.x), _mm_load_ps(corners.y), _mm_load_ps(corners.z));
    const __m128 high = Affine(a, b, c, d, _mm_load_ps(corners.x + 4), _mm_load_ps(corners.y + 4), _mm_load_ps(corners.z + 4));
    return _mm_movemask_ps(_mm_cmplt_ps(low, zero)) | _mm_movemask_ps(_mm_cmplt_ps(high, zero)) << 4;
}

// The volume cut by the plane that some corner lies behind: the corners in front of it (or on
// it) and, for every edge that crosses it, the crossing point computed from each end in turn, as
// clipping each face polygon in its own winding computes it. The box of these points'
// projections is the box of the clipped faces' projections.
void CollectClippedVolume(const VolumePoints& corners, int32_t cornerCount, int32_t behind, const Plane& plane, VolumePoints& out)
{
    static const uint8_t kCubeEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    static const uint8_t kPyramidEdges[8][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {0, 1}, {0, 2}, {0, 3}, {0, 4}};
    out.count = 0;
    Vector3f p[8];
    for (int32_t k = 0; k < cornerCount; ++k)
    {
        p[k] = Vector3f(corners.x[k], corners.y[k], corners.z[k]);
        if ((behind >> k & 1) == 0)
            out.Add(p[k]);
    }
    const bool cube = cornerCount == 8;
    const uint8_t(*edges)[2] = cube ? kCubeEdges : kPyramidEdges;
    const int32_t edgeCount = cube ? 12 : 8;
    for (int32_t e = 0; e < edgeCount; ++e)
    {
        const int32_t i = edges[e][0], j = edges[e][1];
        if ((behind >> i & 1) == (behind >> j & 1))
            continue;
        Vector3f hit;
        if (IntersectSegmentPlane(p[i], p[j], plane, hit))
            out.Add(hit);
        if (IntersectSegmentPlane(p[j], p[i], plane, hit))
            out.Add(hit);
    }
    out.PadToFour();
}

inline float HorizontalMin(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}

inline float HorizontalMax(__m128 v)
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}

// The box of the points' projections in clip x and y, clamped to [-1, 1]; inverted without
// points. A point whose w is too close to 0 to divide by projects to (0, 0).
MinMaxAABB ProjectedBox(const VolumePoints& points, const Matrix4x4f& worldToClip)
{
    const float* m = worldToClip.m_Data;
    const __m128 x0 = _mm_set1_ps(m[0]), x1 = _mm_set1_ps(m[4]), x2 = _mm_set1_ps(m[8]), x3 = _mm_set1_ps(m[12]);
    const __m128 y0 = _mm_set1_ps(m[1]), y1 = _mm_set1_ps(m[5]), y2 = _mm_set1_ps(m[9]), y3 = _mm_set1_ps(m[13]);
    const __m128 w0 = _mm_set1_ps(m[3]), w1 = _mm_set1_ps(m[7]), w2 = _mm_set1_ps(m[11]), w3 = _mm_set1_ps(m[15]);
    const __m128 signBit = _mm_set1_ps(-0.0f), tiny = _mm_set1_ps(1e-7f), one = _mm_set1_ps(1.0f);
    __m128 minX = _mm_set1_ps(INFINITY), minY = minX, maxX = _mm_set1_ps(-INFINITY), maxY = maxX;
    for (int32_t k = 0; k < points.count; k += 4)
    {
        const __m128 x = _mm_load_ps(points.x + k), y = _mm_load_ps(points.y + k), z = _mm_load_ps(points.z + k);
        const __m128 w = Affine(w0, w1, w2, w3, x, y, z);
        const __m128 divisible = _mm_cmpgt_ps(_mm_andnot_ps(signBit, w), tiny);
        const __m128 inverse = _mm_div_ps(one, w);
        const __m128 px = _mm_and_ps(divisible, _mm_mul_ps(Affine(x0, x1, x2, x3, x, y, z), inverse));
        const __m128 py = _mm_and_ps(divisible, _mm_mul_ps(Affine(y0, y1, y2, y3, x, y, z), inverse));
        minX = _mm_min_ps(px, minX);
        minY = _mm_min_ps(py, minY);
        maxX = _mm_max_ps(px, maxX);
        maxY = _mm_max_ps(py, maxY);
    }
    return MinMaxAABB(Vector3f(std::max(HorizontalMin(minX), -1.0f), std::max(HorizontalMin(minY), -1.0f), 0.0f),
                      Vector3f(std::min(HorizontalMax(maxX), 1.0f), std::min(HorizontalMax(maxY), 1.0f), 0.0f));
}
}

void ComputeLightScreenRect(const ShadowCullingInput& input, const SharedLightData& light, Rectf rects[2], int32_t& eyeMask)
{
    eyeMask = 0;
    rects[0] = rects[1] = Rectf();
    VolumePoints corners;
    const int32_t cornerCount = BuildVolumeCorners(light, corners);
    if (cornerCount == 0)
        return;

    // Just beyond the near plane, so that the clipped volume never projects through w = 0.
    const Vector3f& n = input.viewDir;
    float w = -Dot(input.cameraPosition + n * input.projectionNear, n);
    const float reach = light.m_Type == kLightArea ? light.m_AreaSize.y : light.m_Range;
    w -= 1e-4f * (std::fabs(w) + reach);
    const Plane nearPlane(n, w);
    // Most volumes lie wholly beyond the near plane: their corners are the points to project.
    const int32_t behind = CornersBehind(corners, nearPlane) & ((1 << cornerCount) - 1);
    VolumePoints clipped;
    if (behind != 0)
        CollectClippedVolume(corners, cornerCount, behind, nearPlane, clipped);
    const VolumePoints& points = behind != 0 ? clipped : corners;

    const int32_t eyes = input.stereo ? 2 : 1;
    for (int32_t e = 0; e < eyes; ++e)
    {
        const MinMaxAABB box = ProjectedBox(points, input.stereo ? input.stereoWorldToClip[e] : input.worldToClip);
        if (box.m_Min.x < box.m_Max.x && box.m_Min.y < box.m_Max.y)
        {
            rects[e] = Rectf((1.0f + box.m_Min.x) * 0.5f, (1.0f + box.m_Min.y) * 0.5f, (box.m_Max.x - box.m_Min.x) * 0.5f,
                             (box.m_Max.y - box.m_Min.y) * 0.5f);
            eyeMask |= 1 << e;
        }
    }
}
