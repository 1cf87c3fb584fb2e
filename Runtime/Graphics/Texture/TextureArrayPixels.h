#pragma once
// What the texture arrays (2D arrays and cube arrays) share: one owned pixel buffer of equal
// images (slices or cube faces) with their mip chains, whole-mip pixel access for scripts, and the
// checks that tie a stored description to the stored bytes before anything is allocated.
#include <cstdint>
#include "Runtime/Image/TextureFormat.h"

struct ColorRGBAf;
struct ColorRGBA32;
struct GraphicsCaps;

struct TextureArrayPixels
{
    uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    uint64_t imageSize = 0;   // one slice or face with its whole mip chain

    // A new buffer under the texture label, 32-byte aligned; null (and no message) when the
    // memory is not there.
    [[nodiscard]] static uint8_t* AllocateBuffer(uint64_t bytes);
    // Frees the buffer; the image size stays.
    void FreeBuffer();
};

// One mip level of one image, as the pixel operations see it.
struct TextureArrayMip
{
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    TextureFormat format;
    int32_t instanceID;
};

// The level's size and start; the caller has checked image and level.
TextureArrayMip GetTextureArrayMip(const TextureArrayPixels& pixels, int image, int width, int height, TextureFormat format,
                                   int level, int32_t instanceID);
void SetTextureArrayMipPixels(const TextureArrayMip& mip, int count, const ColorRGBAf* colors);
void SetTextureArrayMipPixels32(const TextureArrayMip& mip, int count, const ColorRGBA32* colors);
[[nodiscard]] bool GetTextureArrayMipPixels(const TextureArrayMip& mip, int bufferSize, ColorRGBAf* colors);
[[nodiscard]] bool GetTextureArrayMipPixels32(const TextureArrayMip& mip, int bufferSize, ColorRGBA32* colors);

// Capability bits of the shader feature word that the arrays need.
bool DeviceSupportsTexture2DArrays(const GraphicsCaps& caps);
bool DeviceSupportsCubemapArrays(const GraphicsCaps& caps);

// A stored array description: layers are slices (imagesPerLayer 1) or cubes (imagesPerLayer 6).
struct StoredTextureArrayLayout
{
    int32_t width;
    int32_t height;
    int32_t layers;
    int32_t imagesPerLayer;
    TextureFormat format;
    int32_t mipCount;
    uint32_t dataSize;        // "m_DataSize"
    uint64_t storedBytes;     // the byte count of "image data"
    uint64_t streamedBytes;   // the size of "m_StreamData" (checked when no bytes are stored)
};

// True when the description is whole: a valid uncompressed-or-block format, sizes within the
// creation limits, at least one layer, a mip count within the full chain, "m_DataSize" equal to
// the chain size times the images, and the stored (or streamed) bytes equal to it. Otherwise one
// error naming the texture and false. All in 64-bit arithmetic. imageSize receives one image's
// bytes.
bool CheckStoredTextureArrayLayout(const StoredTextureArrayLayout& layout, const char* className, const char* textureName,
                                   int32_t instanceID, uint64_t& imageSize);
