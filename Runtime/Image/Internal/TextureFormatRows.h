#pragma once
// The rows of TextureFormatTable.inc as constant data, shared by the format predicates, the size
// arithmetic and the pixel layout descriptors.
#include "Runtime/Image/PixelFormatDesc.h"

namespace TextureFormatRows
{
enum Flags : uint32_t
{
    kAlpha = 1 << 0,
    kFloat = 1 << 1,
    kHalf = 1 << 2,
    kHDR = 1 << 3,
    kCompressed = 1 << 4,
    kCrunched = 1 << 5,
    kHeld = 1 << 6,
    kRegionBlock4 = 1 << 7,
    kMip4x4 = 1 << 8,
    kMip8x8 = 1 << 9,
    kMip16x8 = 1 << 10,
};

enum class Storage : uint8_t
{
    kPixels,
    kBlocks,
    kBitsPerPixel,
    kCrunched,
};

struct Row
{
    const char* displayName;
    const char* kindName;
    int32_t bytesPerPixel;
    Storage storage;
    // Block edge and bytes per block, or bits per pixel with the minimum width and height.
    int32_t storageA;
    int32_t storageB;
    int32_t storageC;
    uint32_t flags;
    bool hasDesc;
    PixelFormatDesc desc;
};

// The row of a code, or null for codes outside the table (0, 37-40, negative, 64-999, >1002).
const Row* Find(TextureFormat format);
}
