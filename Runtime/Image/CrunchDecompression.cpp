/*
 * Unpacks a crunched stream level by level into one allocation. DecompressCrunchedData opens a kit
 * context, checks the stream's description against the arguments, sizes the buffer, then has the
 * kit write each level for all images in one call. Once a context has been asked for, each exit
 * passes through CrunchEndUnpacking, either in Fail or at the end, and a failure after the
 * allocation also frees the buffer.
 */
#include "Runtime/Image/CrunchDecompression.h"
#include <algorithm>
#include "External/CrunchStandIn/CrunchStandIn.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const char kInfoFailed[] = "Failed getting crunch texture info.";
const char kLevelFailed[] = "Failed unpacking crunch mip level.";

TextureFormat OutputFormat(uint32_t crunchFormat, TextureFormat current)
{
    switch (crunchFormat)
    {
        case kCrunchFormatDXT1: return TextureFormat::DXT1;
        case kCrunchFormatDXT3: return TextureFormat::DXT3;
        case kCrunchFormatDXT5: return TextureFormat::DXT5;
        default: return current;
    }
}

uint32_t RowPitch(uint32_t crunchFormat, int levelWidth)
{
    // Formats the kit does not describe get its own pitch.
    if (crunchFormat >= kCrunchFormatCount)
        return 0;
    return CrunchBytesPerBlock(crunchFormat) * uint32_t((levelWidth + 3) / 4);
}

// The stream's own description must match what the caller will lay out, so that no face, level
// or row can land outside the buffer sized from the arguments.
bool MatchesArguments(const CrunchTextureInfo& info, int mipCount, int width, int height, int imageCount)
{
    // Faces and size must match exactly, while extra levels in the stream are accepted and stay
    // packed.
    return int64_t(info.faces) == imageCount && int64_t(info.width) == width && int64_t(info.height) == height &&
           int64_t(info.levels) >= mipCount;
}

void* Fail(CrunchUnpackContext* context, const char* message)
{
    ErrorString(message);
    (void)CrunchEndUnpacking(context);
    return nullptr;
}
}

void* DecompressCrunchedData(const void* data, size_t& size, TextureFormat& format, int mipCount, int width, int height,
                             int imageCount, MemLabelIdentifier memoryLabel)
{
    CrunchUnpackContext* context = CrunchBeginUnpacking(data, size);
    CrunchTextureInfo info = {};
    info.structSize = sizeof(info);
    if (context == nullptr || !CrunchGetTextureInfo(data, size, &info) || !MatchesArguments(info, mipCount, width, height, imageCount))
        return Fail(context, kInfoFailed);
    // No level requested would hand back a buffer that nothing wrote.
    if (mipCount < 1)
        return Fail(context, kLevelFailed);

    const TextureFormat outputFormat = OutputFormat(info.format, format);
    // Images lie a full mip chain apart even when mipCount asks for fewer levels. With DXT1 at 8 x
    // 8 a chain is 32 + 8 + 8 + 8 = 56 bytes, so level 1 of image 1 starts at 56 + 32 = 88.
    const int64_t imageSize = CalculateImageFullMipMapSize(width, height, outputFormat);
    if (imageSize <= 0)
        return Fail(context, kLevelFailed);
    const int64_t totalSize = imageSize * imageCount;
    uint8_t* buffer = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(memoryLabel, size_t(totalSize), 16));

    void* destinations[kCrunchMaxFaces] = {};
    int64_t levelOffset = 0;
    int levelWidth = width, levelHeight = height;
    for (int level = 0; level < mipCount; ++level)
    {
        const int64_t levelSize = CalculateImageSize(levelWidth, levelHeight, outputFormat);
        for (int i = 0; i < imageCount; ++i)
            destinations[i] = buffer + i * imageSize + levelOffset;
        if (!CrunchUnpackLevel(context, destinations, size_t(levelSize), RowPitch(info.format, levelWidth), uint32_t(level)))
        {
            TOVAN_FREE(memoryLabel, buffer);
            return Fail(context, kLevelFailed);
        }
        levelOffset += levelSize;
        // Stops at 1 so that narrow images keep valid levels: 8 x 2 goes to 4 x 1, 2 x 1, then 1 x
        // 1.
        levelWidth = std::max(levelWidth / 2, 1);
        levelHeight = std::max(levelHeight / 2, 1);
    }
    // Fail is not used here, as it would end the same context a second time.
    if (!CrunchEndUnpacking(context))
    {
        ErrorString("Failed crunch end.");
        TOVAN_FREE(memoryLabel, buffer);
        return nullptr;
    }
    // Both are also inputs, so they are replaced only once nothing can fail any more.
    size = size_t(totalSize);
    format = outputFormat;
    return buffer;
}
