// Byte sizes of images and mip chains, and moves of whole compressed blocks.
#include <algorithm>
#include <cstring>
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/Internal/TextureFormatRows.h"

namespace
{
// Rounds up, so a partly covered block counts whole: CeilDiv(5, 4) is 8 / 4 = 2. It expects a
// value of at least 0 and a positive divisor.
int64_t CeilDiv(int64_t value, int64_t divisor)
{
    return (value + divisor - 1) / divisor;
}
}

// Returns 0 for an empty image, an unknown format and crunched data, so callers cannot tell these
// cases apart by the result.
int64_t CalculateImageSize(int width, int height, TextureFormat format)
{
    using TextureFormatRows::Storage;
    if (width <= 0 || height <= 0)
        return 0;
    const TextureFormatRows::Row* row = TextureFormatRows::Find(format);
    if (row == nullptr)
        return 0;
    switch (row->storage)
    {
        case Storage::kBlocks:
            // Here storageA is the block edge in pixels and storageB the bytes per block: 5x5
            // pixels in 4x4 blocks of 8 bytes take 2 * 2 * 8 = 32 bytes.
            return CeilDiv(width, row->storageA) * CeilDiv(height, row->storageA) * row->storageB;
        case Storage::kBitsPerPixel:
            // Here storageA is bits per pixel, and storageB and storageC are the smallest width
            // and height stored. With 2, 16 and 8, a 4x4 image counts as 16x8: 256 bits, or 32
            // bytes.
            return (int64_t(std::max(width, row->storageB)) * std::max(height, row->storageC) * row->storageA + 7) / 8;
        case Storage::kCrunched:
            // Crunched data is variable in length, so its size does not follow from the
            // dimensions.
            return 0;
        case Storage::kPixels:
            break;
    }
    // Widened before multiplying: 32768x32768 at 4 bytes is 2^32, too large for an int.
    return int64_t(width) * row->bytesPerPixel * height;
}

// Counts the bits of the largest side, which equals the halvings down to 1: 5 gives 3 levels (5,
// 2, 1) and 256 gives 9.
int CalculateMipMapCount3D(int width, int height, int depth)
{
    // The extra 0 turns all-negative sizes into no levels; cast to unsigned, they would count 32.
    uint32_t largest = uint32_t(std::max({width, height, depth, 0}));
    int count = 0;
    while (largest != 0)
    {
        ++count;
        largest >>= 1;
    }
    return count;
}

// Each side stops at 1, so level 3 of an 8x2 image is 1x1. The level must be below 32, the width
// of the shifted int.
int64_t CalculateImageMipLevelSize(int width, int height, TextureFormat format, int level)
{
    return CalculateImageSize(std::max(width >> level, 1), std::max(height >> level, 1), format);
}

int64_t CalculateImageMipMapSize(int width, int height, TextureFormat format, int levelCount)
{
    // Needed because the level size raises a side of 0 to 1, which would give an empty image a
    // size.
    if (width == 0 || height == 0)
        return 0;
    int64_t total = 0;
    for (int level = 0; level < levelCount; ++level)
        total += CalculateImageMipLevelSize(width, height, format, level);
    return total;
}

int64_t CalculateImageFullMipMapSize(int width, int height, TextureFormat format)
{
    return CalculateImageMipMapSize(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

namespace
{
// Indexed by distance from ASTC_RGB_5x5, so the table must follow the enum's order without gaps.
// Codes outside that range get an edge of 4.
int PaddingBlockEdge(TextureFormat format)
{
    static const int kAstcEdges[] = {5, 6, 8, 10, 12, 4, 5, 6, 8, 10, 12};
    int code = int(format);
    if (code >= int(TextureFormat::ASTC_RGB_5x5) && code <= int(TextureFormat::ASTC_RGBA_12x12))
        return kAstcEdges[code - int(TextureFormat::ASTC_RGB_5x5)];
    return 4;
}

// Uncompressed formats are not refused but get 16 as well, so callers must pass a block format.
int PaddingBlockBytes(TextureFormat format)
{
    switch (format)
    {
        case TextureFormat::DXT1:
        case TextureFormat::BC4:
        case TextureFormat::ETC_RGB4:
        case TextureFormat::ATC_RGB4:
        case TextureFormat::EAC_R:
        case TextureFormat::EAC_R_SIGNED:
        case TextureFormat::ETC2_RGB:
        case TextureFormat::ETC2_RGBA1: return 8;
        default: return 16;
    }
}
}

// Copies the source blocks into the top left corner of a larger block grid. The destination must
// be at least as large in blocks both ways, and the buffers must not overlap. For DXT1, 5x5 into
// 16x16 copies 2 rows of 16 bytes into rows of 32. Without zeroFill the added blocks keep their
// old bytes.
void PadCompressedImageData(TextureFormat format, const void* source, int sourceWidth, int sourceHeight,
                            void* destination, int destinationWidth, int destinationHeight, bool zeroFill)
{
    int edge = PaddingBlockEdge(format);
    int64_t blockBytes = PaddingBlockBytes(format);
    int64_t sourceRowBytes = CeilDiv(sourceWidth, edge) * blockBytes;
    int64_t destinationRowBytes = CeilDiv(destinationWidth, edge) * blockBytes;
    int64_t sourceRows = CeilDiv(sourceHeight, edge);
    int64_t destinationRows = CeilDiv(destinationHeight, edge);
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    for (int64_t row = 0; row < sourceRows; ++row)
    {
        std::memcpy(dst + row * destinationRowBytes, src + row * sourceRowBytes, size_t(sourceRowBytes));
        if (zeroFill && destinationRowBytes > sourceRowBytes)
            std::memset(dst + row * destinationRowBytes + sourceRowBytes, 0, size_t(destinationRowBytes - sourceRowBytes));
    }
    if (zeroFill)
    {
        for (int64_t row = sourceRows; row < destinationRows; ++row)
            std::memset(dst + row * destinationRowBytes, 0, size_t(destinationRowBytes));
    }
}

// The source is read as tightly packed blocks, while destinationWidth sets the destination's row
// pitch and may exceed width.
void ConvertDXT1BlocksToDXT5(const void* source, int width, int height, void* destination, int destinationWidth)
{
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    int64_t blocksX = CeilDiv(width, 4);
    int64_t blocksY = CeilDiv(height, 4);
    int64_t destinationRowBytes = CeilDiv(destinationWidth, 4) * 16;
    for (int64_t by = 0; by < blocksY; ++by)
    {
        uint8_t* out = dst + by * destinationRowBytes;
        for (int64_t bx = 0; bx < blocksX; ++bx, src += 8, out += 16)
        {
            // Both alpha end points 255 with every index 7 decodes as fully opaque.
            std::memset(out, 0xFF, 8);
            // The second half of a DXT5 block has the layout of a DXT1 block, so the colours are
            // copied without decoding.
            std::memcpy(out + 8, src, 8);
        }
    }
}
