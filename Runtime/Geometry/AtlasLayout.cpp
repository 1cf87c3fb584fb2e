/*
 * Places images in one atlas by trial: it estimates a start size, tries three insertion orders,
 * and when none fits doubles a side or, with both sides at the maximum, shrinks the images.
 * LayoutAtlas drives this and changes the caller's sizes, positions and layout as it goes, so
 * after success the sizes are the ones packed. It does not call AtlasMaximumSize or
 * ReduceToAtlasMaximum; a caller that wants their limits applies them first.
 */
#include "Runtime/Geometry/AtlasLayout.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Geometry/RectanglePacker.h"

namespace
{
const int kMaxShrinkRounds = 100;

// A power of two stays as it is: 8 gives 8, 5 gives 8, and 0 gives 1.
uint64_t NextPowerOfTwo(uint64_t value)
{
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

void SortAtlasOrder(const AtlasImageSize* sizes, dynamic_array<uint32_t>& order, AtlasSortOrder sort)
{
    auto byArea = [sizes](uint32_t a, uint32_t b) {
        return int64_t(sizes[a].width) * sizes[a].height > int64_t(sizes[b].width) * sizes[b].height;
    };
    auto byWidth = [sizes](uint32_t a, uint32_t b) {
        return sizes[a].width != sizes[b].width ? sizes[a].width > sizes[b].width : sizes[a].height > sizes[b].height;
    };
    auto byHeight = [sizes](uint32_t a, uint32_t b) {
        return sizes[a].height != sizes[b].height ? sizes[a].height > sizes[b].height : sizes[a].width > sizes[b].width;
    };
    if (sort == kAtlasSortByArea)
        std::sort(order.begin(), order.end(), byArea);
    else if (sort == kAtlasSortByWidth)
        std::sort(order.begin(), order.end(), byWidth);
    else
        std::sort(order.begin(), order.end(), byHeight);
}

bool TryOrder(const AtlasImageSize* sizes, size_t count, AtlasSortOrder sort, const AtlasLayout& layout, float padding, Vector2f* positions,
              dynamic_array<uint32_t>& order, PackerNode& root)
{
    // All attempts share one root, so each must reset it to the current atlas size first.
    root.Reset(float(layout.width), float(layout.height));
    SortAtlasOrder(sizes, order, sort);
    for (size_t k = 0; k < count; ++k)
    {
        const uint32_t i = order[k];
        float w = float(sizes[i].width), h = float(sizes[i].height);
        const PackerNode* leaf = root.Insert(w, h, layout.copyMode != 0, false, padding, padding);
        if (leaf == nullptr)
            return false;
        // Stored under the image's own index, not its place in the sort, so positions line up with
        // sizes. A failed attempt leaves some entries written; the next one overwrites them.
        positions[i] = Vector2f(leaf->x, leaf->y);
    }
    return true;
}

// Grows the smaller side first; at the maximum on both sides the images shrink instead.
bool Grow(AtlasLayout& layout, int32_t maxSize)
{
    // A square grows in height first: 256 x 256, 256 x 512, 512 x 512. The limit should be a power
    // of two, as AtlasMaximumSize returns, because a side of 512 under a limit of 600 would double
    // to 1024.
    if (layout.width < maxSize && (layout.height >= maxSize || layout.width < layout.height))
        layout.width *= 2;
    else if (layout.height < maxSize)
        layout.height *= 2;
    else
        return false;
    return true;
}
}

int32_t AtlasMaximumSize(int32_t requested)
{
    // Requests below 8, negative ones included, count as 8, and 1000 gives 1024. The cap of 2^30
    // is the largest power of two an int32_t holds.
    const uint64_t rounded = NextPowerOfTwo(uint64_t(std::max(requested, 8)));
    return int32_t(std::min<uint64_t>(rounded, uint64_t(1) << 30));
}

bool ReduceToAtlasMaximum(AtlasImageSize* sizes, size_t count, int32_t maxSize)
{
    bool reduced = false;
    for (size_t i = 0; i < count; ++i)
    {
        for (int32_t* side : {&sizes[i].width, &sizes[i].height})
        {
            // Each side is halved on its own, so proportions can change: under a limit of 1024,
            // 3000 x 100 becomes 750 x 100.
            while (*side > maxSize && *side > 4)
            {
                *side /= 2;
                reduced = true;
            }
        }
    }
    return reduced;
}

void AtlasStartSize(const AtlasImageSize* sizes, size_t count, int32_t maxSize, AtlasLayout& layout)
{
    // The total area is summed in 64 bits: a wrapped 32-bit sum would start far too small and
    // send the images through shrink rounds they do not need.
    uint64_t totalArea = 0;
    int32_t widest = 0, tallest = 0;
    for (size_t i = 0; i < count; ++i)
    {
        totalArea += uint64_t(std::max(sizes[i].width, 0)) * uint64_t(std::max(sizes[i].height, 0));
        widest = std::max(widest, sizes[i].width);
        tallest = std::max(tallest, sizes[i].height);
    }
    const uint64_t maximum = uint64_t(maxSize);
    const uint64_t side = uint64_t(std::sqrt(double(totalArea)));
    // Three 100 x 100 images have an area of 30000 and a side of 173, so the width is 256; 30000 /
    // 256 leaves 117 rows, so the height is 128.
    layout.width = int32_t(std::min(NextPowerOfTwo(std::min(std::max(side, uint64_t(widest)), maximum)), maximum));
    const uint64_t rows = totalArea / uint64_t(std::max(layout.width, 1));
    layout.height = int32_t(std::min(NextPowerOfTwo(std::min(std::max(rows, uint64_t(tallest)), maximum)), maximum));
}

bool LayoutAtlas(int32_t maxSize, int32_t padding, int32_t copyMode, AtlasImageSize* sizes, size_t count, Vector2f* positions, AtlasLayout& layout)
{
    AtlasStartSize(sizes, count, maxSize, layout);
    layout.copyMode = copyMode;

    dynamic_array<uint32_t> order(kMemTempAlloc);
    order.resize_uninitialized(count);
    PackerNode root;
    for (int shrinkRounds = 0; shrinkRounds < kMaxShrinkRounds;)
    {
        for (AtlasSortOrder sort : {kAtlasSortByArea, kAtlasSortByWidth, kAtlasSortByHeight})
        {
            // Refilled before each sort, so the result for one order does not depend on the sort
            // before it.
            for (size_t i = 0; i < count; ++i)
                order[i] = uint32_t(i);
            if (TryOrder(sizes, count, sort, layout, float(padding), positions, order, root))
                return true;
        }
        // Growing does not use up a shrink round; it ends by itself once both sides reach the
        // maximum.
        if (Grow(layout, maxSize))
            continue;
        for (size_t i = 0; i < count; ++i)
        {
            // Scales by three quarters, rounding down: 100 x 60 becomes 75 x 45. An image with
            // either side at 4 or less keeps its size, and the 64-bit product keeps a large side
            // from overflowing.
            if (sizes[i].width > 4 && sizes[i].height > 4)
                sizes[i] = AtlasImageSize{int32_t((3 * int64_t(sizes[i].width)) / 4), int32_t((3 * int64_t(sizes[i].height)) / 4)};
        }
        // Later attempts pack with copyMode 0, and the caller finds that 0 in the layout.
        layout.copyMode = 0;
        ++shrinkRounds;
    }
    return false;
}
