/*
 * Cuts a rectangle at its border widths into a grid of three by three and writes the slices as
 * four-point paths, or copies given paths unchanged. Both functions finish their work before
 * returning and set the fence to a default one.
 */
#include "Modules/Physics2D/SpriteTilingOutline2D.h"

#include "Runtime/Geometry/Polygon2D.h"

namespace
{
// The cut positions along one axis: the rectangle's ends with the borders inside them, the
// borders clamped so that they never cross.
void Cuts(float low, float high, float lowBorder, float highBorder, float out[4])
{
    const float size = high - low;
    float a = lowBorder > 0.0f ? lowBorder : 0.0f;
    float b = highBorder > 0.0f ? highBorder : 0.0f;
    // Oversized borders shrink in proportion: size 2 with borders 3 and 1 gives scale 0.5, hence
    // 1.5 and 0.5, and both inner cuts meet at low + 1.5.
    if (a + b > size && a + b > 0.0f)
    {
        const float scale = size / (a + b);
        a *= scale;
        b *= scale;
    }
    out[0] = low;
    out[1] = low + a;
    out[2] = high - b;
    out[3] = high;
}
} // namespace

void GenerateTiledBoxOutline(JobFence& fence, const SpriteTilingProperty& property, float minX, float minY, float maxX, float maxY, Polygon2D& out, float tolerance)
{
    fence = JobFence();
    float xs[4], ys[4];
    Cuts(minX, maxX, property.border.x, property.border.z, xs);
    Cuts(minY, maxY, property.border.y, property.border.w, ys);
    out.SetPathCount(0);
    int32_t path = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
        {
            // `path` advances only for kept slices, so path indexes have no gaps. Without borders
            // only the centre slice has any extent.
            if (xs[i + 1] - xs[i] <= tolerance || ys[j + 1] - ys[j] <= tolerance)
                continue;
            const Vector2f quad[4] = {Vector2f(xs[i], ys[j]), Vector2f(xs[i + 1], ys[j]), Vector2f(xs[i + 1], ys[j + 1]), Vector2f(xs[i], ys[j + 1])};
            out.SetPathCount(path + 1);
            Polygon2DPath points(out.GetMemoryLabel());
            points.assign(quad, quad + 4);
            out.SetPath(path++, points);
        }
}

void GenerateTiledPathsOutline(JobFence& fence, const SpriteTilingProperty&, int32_t, const Polygon2D& input, Polygon2D& out, float)
{
    fence = JobFence();
    out.CopyFrom(input);
}
