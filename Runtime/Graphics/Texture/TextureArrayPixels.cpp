/*
 * Handles the bytes behind a texture array: allocating them, finding one mip of one image, reading
 * and writing whole mips, and checking a stored description. Images lie back to back, imageSize
 * bytes apart, each followed through its own mip chain from the largest level down.
 * GetTextureArrayMip turns an image and level into a TextureArrayMip, which the get and set
 * functions work on without seeing the array. CheckStoredTextureArrayLayout yields the imageSize
 * that this addressing depends on.
 */
#include "Runtime/Graphics/Texture/TextureArrayPixels.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureSizes.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/PixelAccess.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const uint32_t kShaderFeature2DArrays = 0x400;
const uint32_t kShaderFeatureCubemapArrays = 0x2000;
const size_t kTextureArrayAlignment = 32;
// The arrays are addressed with 32-bit sizes on some devices: 2 GB is the most one may hold.
const uint64_t kMaxTextureArrayBytes = uint64_t(INT32_MAX);
}

// The caller owns the result; no TextureArrayPixels object is changed here.
uint8_t* TextureArrayPixels::AllocateBuffer(uint64_t bytes)
{
    if (bytes > kMaxTextureArrayBytes)
        return nullptr;
    // A request for 0 bytes is raised to 1, so null means a refused size or lack of memory, not an
    // empty array.
    return static_cast<uint8_t*>(AllocateMemory(size_t(std::max<uint64_t>(bytes, 1)), kTextureArrayAlignment, kMemTexture,
                                                kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
}

void TextureArrayPixels::FreeBuffer()
{
    if (data != nullptr)
        TOVAN_FREE(kMemTexture, data);
    // Clearing the pointer makes a second call harmless.
    data = nullptr;
    dataSize = 0;
}

TextureArrayMip GetTextureArrayMip(const TextureArrayPixels& pixels, int image, int width, int height, TextureFormat format,
                                   int level, int32_t instanceID)
{
    TextureArrayMip mip;
    // Called with level as its count, CalculateImageMipMapSize gives the bytes of the levels in
    // front of this one.
    mip.pixels = pixels.data + uint64_t(image) * pixels.imageSize + uint64_t(CalculateImageMipMapSize(width, height, format, level));
    // Sides halve per level and stop at 1: an 8x2 image is 2x1 at level 2, where 2 >> 2 alone
    // would give 0.
    mip.width = std::max(1, width >> level);
    mip.height = std::max(1, height >> level);
    mip.format = format;
    mip.instanceID = instanceID;
    return mip;
}

void SetTextureArrayMipPixels(const TextureArrayMip& mip, int count, const ColorRGBAf* colors)
{
    (void)SetImagePixels(mip.pixels, mip.width, mip.height, mip.format, 0, 0, mip.width, mip.height, count, colors);
}

void SetTextureArrayMipPixels32(const TextureArrayMip& mip, int count, const ColorRGBA32* colors)
{
    // The count must match exactly, while the getters accept a larger buffer. The product is taken
    // in 64 bits so that large sides cannot overflow int.
    if (int64_t(count) != int64_t(mip.width) * mip.height)
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", mip.instanceID);
        return;
    }
    // Wraps the caller's colours in place, 4 bytes a pixel without row padding. The const_cast is
    // for the constructor; the blit reads from this side.
    ImageReference source(mip.width, mip.height, mip.width * 4, TextureFormat::RGBA32, const_cast<ColorRGBA32*>(colors));
    ImageReference destination(mip.width, mip.height, GetRowBytesFromWidthAndFormat(mip.width, mip.format), mip.format, mip.pixels);
    destination.BlitImage(0, 0, source, 0, kImageBlitCopy, false);
}

bool GetTextureArrayMipPixels(const TextureArrayMip& mip, int bufferSize, ColorRGBAf* colors)
{
    if (int64_t(bufferSize) < int64_t(mip.width) * mip.height)
    {
        ErrorStringObjectFormat(mip.instanceID, "GetPixels called with insufficient pixel buffer size (%d), must be at least %dx%d", bufferSize,
                                mip.width, mip.height);
        return false;
    }
    return GetImagePixels(mip.pixels, mip.width, mip.height, mip.format, 0, 0, mip.width, mip.height, colors);
}

bool GetTextureArrayMipPixels32(const TextureArrayMip& mip, int bufferSize, ColorRGBA32* colors)
{
    if (int64_t(bufferSize) < int64_t(mip.width) * mip.height)
    {
        ErrorStringObjectFormat(mip.instanceID, "GetPixels32 called with insufficient pixel buffer size (%d), must be at least %dx%d", bufferSize,
                                mip.width, mip.height);
        return false;
    }
    return GetImagePixels32(mip.pixels, mip.width, mip.height, mip.format, 0, 0, mip.width, mip.height, colors);
}

bool DeviceSupportsTexture2DArrays(const GraphicsCaps& caps) { return (caps.shaderCaps & kShaderFeature2DArrays) != 0; }
bool DeviceSupportsCubemapArrays(const GraphicsCaps& caps) { return (caps.shaderCaps & kShaderFeatureCubemapArrays) != 0; }

bool CheckStoredTextureArrayLayout(const StoredTextureArrayLayout& layout, const char* className, const char* textureName,
                                   int32_t instanceID, uint64_t& imageSize)
{
    imageSize = 0;
    const char* problem = nullptr;
    uint64_t expected = 0;
    // The order matters: format and dimensions are settled before FullMipChainCount and the size
    // calculation use them.
    if (!IsValidTextureFormat(layout.format) || IsCrunchedTextureFormat(layout.format))
        problem = "invalid texture format";
    else if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxTextureDimension || layout.height > kMaxTextureDimension)
        problem = "width or height out of range";
    else if (layout.layers < 1)
        problem = "layer count below 1";
    else if (layout.mipCount < 1 || layout.mipCount > FullMipChainCount(layout.width, layout.height))
        problem = "mip count out of range";
    else
    {
        imageSize = uint64_t(CalculateImageMipMapSize(layout.width, layout.height, layout.format, layout.mipCount));
        // With 64 bytes per image, 2 layers and 6 images per layer this is 768. Then dataSize must
        // be 768, and so must storedBytes, or streamedBytes when storedBytes is 0.
        expected = imageSize * uint64_t(layout.layers) * uint64_t(layout.imagesPerLayer);
        if (expected > kMaxTextureArrayBytes)
            problem = "larger than 2 GB";
        else if (uint64_t(layout.dataSize) != expected)
            problem = "data size does not match the size, format, mip count and layers";
        else if (!(layout.storedBytes == expected || (layout.storedBytes == 0 && layout.streamedBytes == expected)))
            problem = "image data length does not match the data size";
    }
    if (problem == nullptr)
        return true;
    // A late check can fail after the size was computed, so it is cleared again and a refused
    // layout reports 0.
    imageSize = 0;
    ErrorStringObjectFormat(instanceID, "%s '%s' has inconsistent stored data (%s: %dx%d layers %d format %d mips %d data size %u bytes %llu); it is left without data",
                            className, textureName, problem, layout.width, layout.height, layout.layers, int32_t(layout.format), layout.mipCount,
                            layout.dataSize, (unsigned long long)(layout.storedBytes != 0 ? layout.storedBytes : layout.streamedBytes));
    return false;
}
