#pragma once
// What the flare quad writers share: the values every element of one flare uses, the atlas
// lookup set up once per flare, and the fixed layouts' images.
#include <cstdint>
#include <xmmintrin.h>
#include "Runtime/Camera/HalosAndFlares/FlareGeometry.h"

namespace flarequads
{
// The source in camera space, the direction from the screen centre toward it, the intensity
// after fog and its brightness.
struct FlareSource
{
    float x, y, z;
    float dx, dy;
    float intensity;
    float brightness;
};

// The layout, the grid's cells per row with their width, the last image it holds and the insets
// (hx, -hx, hy, -hy): made once per flare so that the per-element lookup has no division and no
// branch but the layout's kind.
struct FlareAtlas
{
    int32_t layout;
    uint32_t cellsPerRow;
    float cellSize;
    double rowsPerImage;
    uint32_t lastImage;
    __m128 insets;
};

const uint32_t kLayout0Images = 5;
const uint32_t kLayout1Images = 11;

// The fixed layouts' images as (x0, x1, y0, y1) and, per edge, whether the half-texel inset
// applies: layout 0 is one large image over the top half and four small ones below it; layout 1
// one large image, two medium ones below it on the left and eight small ones on the right, the
// three larger ones without inset at their left and top edges.
struct FixedLayoutImage
{
    float edges[4];
    float inset[4];
};
inline constexpr FixedLayoutImage kFixedLayoutImages[2][kLayout1Images] = {
    {
        {{0.0f, 1.0f, 0.0f, 0.5f}, {1, 1, 1, 1}},
        {{0.0f, 0.5f, 0.5f, 0.75f}, {1, 1, 1, 1}},
        {{0.5f, 1.0f, 0.5f, 0.75f}, {1, 1, 1, 1}},
        {{0.0f, 0.5f, 0.75f, 1.0f}, {1, 1, 1, 1}},
        {{0.5f, 1.0f, 0.75f, 1.0f}, {1, 1, 1, 1}},
    },
    {
        {{0.0f, 1.0f, 0.0f, 0.5f}, {0, 1, 0, 1}},
        {{0.0f, 0.5f, 0.5f, 0.75f}, {0, 1, 0, 1}},
        {{0.0f, 0.5f, 0.75f, 1.0f}, {0, 1, 0, 1}},
        {{0.5f, 0.75f, 0.5f, 0.625f}, {1, 1, 1, 1}},
        {{0.75f, 1.0f, 0.5f, 0.625f}, {1, 1, 1, 1}},
        {{0.5f, 0.75f, 0.625f, 0.75f}, {1, 1, 1, 1}},
        {{0.75f, 1.0f, 0.625f, 0.75f}, {1, 1, 1, 1}},
        {{0.5f, 0.75f, 0.75f, 0.875f}, {1, 1, 1, 1}},
        {{0.75f, 1.0f, 0.75f, 0.875f}, {1, 1, 1, 1}},
        {{0.5f, 0.75f, 0.875f, 1.0f}, {1, 1, 1, 1}},
        {{0.75f, 1.0f, 0.875f, 1.0f}, {1, 1, 1, 1}},
    },
};

// The colour bytes of a linear-space target: red, green and blue through the gamma curve, alpha
// as it is.
uint32_t LinearBytes(uint32_t packed);

// Writes the screen quads of the record's elements in groups of eight, from the first element,
// when the processor has 256-bit integer vectors; returns how many elements it wrote (a multiple
// of eight, 0 on other processors). The same bits as the four-element writer wherever a result is a
// number; a NaN may come out with another sign, as it may between the four- and one-element writers.
uint32_t WriteScreenQuadsEightAtATime(const FlareDrawRecord& record, const FlareSource& source, const FlareAtlas& atlas, uint8_t* out);
}
