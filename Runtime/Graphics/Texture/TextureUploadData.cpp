// The common 2D upload: crunch decompression, the master texture limit, the device's maximum size
// and the choice of graphics format.
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Image/CrunchDecompression.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
struct GraphicsFormatPair
{
    // The value for color space 0, and also the fallback when srgb is 0.
    int16_t linear;
    int16_t srgb;
};

// Indexed by texture format code 0..63; 0 means none.
const GraphicsFormatPair kGraphicsFormats[64] = {
    {0, 0},     {61, 0},    {75, 0},    {7, 3},     {8, 4},     {85, 84},   {86, 0},    {53, 0},
    {65, 63},   {62, 0},    {94, 93},   {96, 95},   {98, 97},   {55, 0},    {66, 64},   {45, 0},
    {46, 0},    {48, 0},    {49, 0},    {50, 0},    {52, 0},    {140, 0},   {59, 0},    {51, 0},
    {103, 0},   {106, 105}, {99, 0},    {101, 0},   {94, 93},   {98, 97},   {108, 107}, {112, 111},
    {110, 109}, {114, 113}, {117, 118}, {115, 0},   {116, 0},   {0, 0},     {0, 0},     {0, 0},
    {0, 0},     {124, 0},   {125, 0},   {126, 0},   {127, 0},   {119, 118}, {121, 120}, {123, 122},
    {129, 128}, {131, 130}, {133, 132}, {135, 134}, {137, 136}, {139, 138}, {129, 128}, {131, 130},
    {133, 132}, {135, 134}, {137, 136}, {139, 138}, {117, 0},   {123, 0},   {6, 2},     {5, 1},
};

const uint8_t kTooLargeStandInPixel[4] = {0xff, 0x80, 0x80, 0xff};

// Bytes of one level, as the image code counts them.
uint64_t LevelSize(int width, int height, TextureFormat format)
{
    // Sides are raised to 1 because halving a narrow texture reaches 0 before its longer side is
    // done.
    return uint64_t(CalculateImageSize(std::max(1, width), std::max(1, height), format));
}
}

int32_t GetGraphicsFormatForTexture(TextureFormat format, int32_t colorSpace)
{
    const int32_t code = int32_t(format);
    // Codes outside the table give 0, the same answer as an entry without a format.
    if (code < 0 || code >= 64)
        return 0;
    const GraphicsFormatPair pair = kGraphicsFormats[code];
    // Code 4 holds the pair 8 and 4, so color space 0 gives 8 and any other gives 4. Code 9 holds
    // 62 and 0, so it gives 62 in both cases.
    return colorSpace != 0 && pair.srgb != 0 ? pair.srgb : pair.linear;
}

bool UploadTexture2DData(const TextureUploadInstruction& instruction)
{
    GfxDevice* device = instruction.device != nullptr ? instruction.device : GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return false;
    const uint8_t* data = instruction.data;
    uint64_t dataSize = instruction.dataSize;
    TextureFormat format = instruction.format;
    uint32_t uploadFlags = instruction.uploadFlags;
    int width = instruction.width;
    int height = instruction.height;
    int mipCount = std::max(1, instruction.mipCount);

    void* decrunched = nullptr;
    if (IsCrunchedTextureFormat(format))
    {
        if (data == nullptr)
            return false;
        // The size goes in as the crunched byte count and is read back below as the decompressed
        // one. The format is passed as a local too, which is why the error message takes the
        // original from the instruction.
        size_t size = size_t(dataSize);
        decrunched = DecompressCrunchedData(data, size, format, mipCount, width, height, 1, kMemTempAlloc);
        if (decrunched == nullptr)
        {
            ErrorStringFormat("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", width, height,
                              int(instruction.format), mipCount);
            return false;
        }
        data = static_cast<const uint8_t*>(decrunched);
        dataSize = size;
        // The pixels now sit in a temporary block freed at the end of this function, so the
        // promise that they stay valid no longer holds.
        uploadFlags &= ~uint32_t(kTextureUploadPixelsStayValid);
    }

    // At least one level has to remain, so the skip stops at mipCount - 1. It is then lowered
    // until both sides keep 8 pixels: 64x16 with a skip of 3 would give 8x2, then 16x4, and
    // settles on 1 with 32x8.
    int skip = std::min(std::max(instruction.mipsToSkip, 0), mipCount - 1);
    while (skip > 0 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    // Levels lie one after another, largest first, so the bytes of the dropped levels are the
    // offset of the first one kept. Dropping the top of a 64x64 texture at 4 bytes per pixel adds
    // 16384.
    uint64_t skipped = 0;
    for (int i = 0; i < skip; ++i)
    {
        skipped += LevelSize(width, height, format);
        width = std::max(1, width >> 1);
        height = std::max(1, height >> 1);
    }
    mipCount -= skip;
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // The device limit is applied after the requested skip and ignores the 8 pixel floor. With a
    // limit of 4096, an 8192x4096 texture loses one level and starts at 4096x2048.
    while ((width > maxSize || height > maxSize) && mipCount > 1)
    {
        skipped += LevelSize(width, height, format);
        width = std::max(1, width >> 1);
        height = std::max(1, height >> 1);
        --mipCount;
    }

    TextureUploadDesc desc = {};
    desc.dimension = kTexDim2D;
    desc.usageMode = instruction.usageMode;
    if (width > maxSize || height > maxSize)
    {
        // Nothing fits the device: a 1 x 1 neutral texture stands in, without a message.
        format = TextureFormat::ARGB32;
        desc.data = kTooLargeStandInPixel;
        desc.dataSize = sizeof(kTooLargeStandInPixel);
        width = height = 1;
        mipCount = 1;
    }
    else
    {
        desc.data = data + skipped;
        // The sizes are unsigned, so the subtraction is capped to end at 0 instead of wrapping to
        // a huge count.
        desc.dataSize = dataSize - std::min(dataSize, skipped);
    }
    desc.width = width;
    desc.height = height;
    desc.graphicsFormat = GetGraphicsFormatForTexture(format, instruction.colorSpace);
    desc.mipCount = mipCount;
    desc.uploadFlags = uploadFlags;
    device->UploadTexture2D(instruction.textureId, desc);
    // The block must outlive the upload call, because desc.data points into it.
    if (decrunched != nullptr)
        TOVAN_FREE(kMemTempAlloc, decrunched);
    return true;
}
