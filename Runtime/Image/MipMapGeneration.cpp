/*
 * Builds each smaller mip level from the one before it, inside one caller-owned block of memory.
 * GenerateMipMaps walks the chain with a pointer to the previous level and derives the next
 * level's address from that level's size, so levels must be produced in order. ReduceSlice does
 * the 2D shrinking through BlitImage, and AverageSlices merges pairs of slices while the previous
 * level still has depth.
 */
#include "Runtime/Image/MipMapGeneration.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/HalfFloat.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Both images are described with tightly packed rows (width * bpp), which matches how the chain
// lays out its levels.
void ReduceSlice(uint8_t* from, int width, int height, uint8_t* to, int newWidth, int newHeight, TextureFormat format, int bpp)
{
    ImageReference source(width, height, width * bpp, format, from);
    ImageReference destination(newWidth, newHeight, newWidth * bpp, format, to);
    BlitImage(destination, source, kImageBlitBilinear);
}

// Element-wise mean of two reduced slices into the first.
void AverageSlices(uint8_t* target, const uint8_t* other, int64_t bytes, TextureFormat format)
{
    // Halves can't be averaged as integers, so they are widened to float and converted back. The
    // memcpy calls keep the access valid at any alignment.
    if (IsHalfTextureFormat(format))
    {
        for (int64_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t a, b;
            std::memcpy(&a, target + i, 2);
            std::memcpy(&b, other + i, 2);
            uint16_t mean = FloatToHalf((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
            std::memcpy(target + i, &mean, 2);
        }
        return;
    }
    if (IsFloatTextureFormat(format))
    {
        for (int64_t i = 0; i + 4 <= bytes; i += 4)
        {
            float a, b;
            std::memcpy(&a, target + i, 4);
            std::memcpy(&b, other + i, 4);
            float mean = (a + b) * 0.5f;
            std::memcpy(target + i, &mean, 4);
        }
        return;
    }
    // The sum is computed as an int, so 255 + 255 doesn't wrap before the shift. Odd sums round
    // down: 3 and 4 give 3.
    for (int64_t i = 0; i < bytes; ++i)
        target[i] = uint8_t((target[i] + other[i]) >> 1);
}
}

void GenerateMipMaps(void* chain, int width, int height, int depth, TextureFormat format)
{
    // Negative sizes are refused the same way: they would walk the chain backwards.
    if (width <= 0 || height <= 0)
    {
        WarningStringFormat("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    const int bpp = GetBytesFromTextureFormat(format);
    const int levels = CalculateMipMapCount3D(width, height, depth);
    if (levels < 2 || chain == nullptr)
        return;
    uint8_t* previous = static_cast<uint8_t*>(chain);
    uint8_t* scratch = nullptr;
    int w = width, h = height, d = std::max(depth, 1);
    for (int level = 1; level < levels; ++level)
    {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2), nd = std::max(1, d / 2);
        // The 64-bit product is the byte size of the previous level. An 8x4x1 level at 4 bytes per
        // pixel puts the next one 128 bytes further on.
        uint8_t* next = previous + int64_t(w) * h * d * bpp;
        if (d < 2)
            ReduceSlice(previous, w, h, next, nw, nh, format, bpp);
        else
        {
            const int64_t sliceBytes = int64_t(w) * h * bpp;
            const int64_t newSliceBytes = int64_t(nw) * nh * bpp;
            // Allocated once, at the first level that needs it. Later slices are never larger, so
            // the same buffer serves them all.
            if (scratch == nullptr)
                scratch = static_cast<uint8_t*>(TOVAN_MALLOC(kMemTempAlloc, size_t((int64_t(nw) * nh + 1) * bpp)));
            // Here d is at least 2 and nd is d / 2, so slice 2j + 1 stays inside the previous
            // level.
            for (int j = 0; j < nd; ++j)
            {
                uint8_t* target = next + j * newSliceBytes;
                ReduceSlice(previous + 2 * j * sliceBytes, w, h, target, nw, nh, format, bpp);
                ReduceSlice(previous + (2 * j + 1) * sliceBytes, w, h, scratch, nw, nh, format, bpp);
                AverageSlices(target, scratch, newSliceBytes, format);
            }
        }
        previous = next;
        w = nw;
        h = nh;
        d = nd;
    }
    if (scratch != nullptr)
        TOVAN_FREE(kMemTempAlloc, scratch);
}
