#pragma once
// Chooses an atlas size for a set of images and places them on it: a start size from their total
// area, then three sort orders tried at each size, growing the atlas up to the maximum and then
// shrinking the images by a quarter per round. Positions and sizes are in pixels.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"

// The order in which images are offered to the packing tree.
enum AtlasSortOrder : int32_t
{
    kAtlasSortByArea = 0,    // largest area first
    kAtlasSortByWidth = 1,   // widest first, then tallest
    kAtlasSortByHeight = 2,  // tallest first, then widest
};

struct AtlasImageSize
{
    int32_t width;
    int32_t height;
};

// The requested maximum rounded up to a power of two, at least 8.
int32_t AtlasMaximumSize(int32_t requested);
// Halves each dimension above the maximum (and above 4) until it fits or reaches 4. True when
// any dimension was reduced.
bool ReduceToAtlasMaximum(AtlasImageSize* sizes, size_t count, int32_t maxSize);

struct AtlasLayout
{
    int32_t width = 0;
    int32_t height = 0;
    // 0 once any image had to shrink: the images no longer match their block data.
    int32_t copyMode = 0;
};

// The first size tried: powers of two from the total area and the widest and tallest image, at
// most the maximum.
void AtlasStartSize(const AtlasImageSize* sizes, size_t count, int32_t maxSize, AtlasLayout& layout);

// Places the images; sizes receive their final (possibly shrunk) sizes and positions their
// corners. With copyMode not 0 cuts fall on multiples of 4 (block copies). False after 100
// shrink rounds without a fit.
[[nodiscard]] bool LayoutAtlas(int32_t maxSize, int32_t padding, int32_t copyMode, AtlasImageSize* sizes, size_t count, Vector2f* positions,
                               AtlasLayout& layout);
