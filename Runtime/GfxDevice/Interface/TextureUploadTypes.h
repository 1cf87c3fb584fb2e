#pragma once
// The records the texture operations of the device take: the sampling parameters of one texture
// and the description of a whole-texture upload.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

// Sampling parameters handed to SetTextureParams; 40 bytes, copied as they are into threaded
// command streams.
struct GfxTextureParams
{
    int32_t dimension;        // 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array
    int32_t filterMode;       // 0 point, 1 bilinear, 2 trilinear
    int32_t wrapU;            // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int32_t wrapV;
    int32_t wrapW;
    int32_t anisoLevel;
    float mipBias;
    uint8_t hasMipMaps;
    int32_t colorSpace;       // 0 linear, 1 sRGB
    int32_t shadowSamplingMode;
};
static_assert(sizeof(GfxTextureParams) == 40, "the threaded command stream copies 40 bytes");

// Upload flag bit 0: the pixels stay valid after the call, so the device may keep the pointer.
enum : uint32_t
{
    kTextureUploadPixelsStayValid = 1,
    kTextureUploadKeepCpuCopy = 2,
};

// One whole-texture upload: every given mip level of the images, largest level first.
struct TextureUploadDesc
{
    int32_t dimension;
    const void* data;
    uint64_t dataSize;
    int32_t width;
    int32_t height;
    int32_t graphicsFormat;
    int32_t mipCount;
    uint32_t uploadFlags;
    int32_t usageMode;
    // Arrays and cubes: the slice or cube count, and the bytes of one slice or face with its mips.
    int32_t depth;
    uint64_t imageSize;
};

// A rectangle of one 2D texture level.
struct TextureSubUploadDesc
{
    const void* data;
    uint64_t dataSize;
    int32_t mipLevel;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t graphicsFormat;
    uint32_t uploadFlags;
    int32_t reserved;
};

// One element and mip level's rectangle copied between two textures.
struct TextureCopyRegion
{
    TextureID source;
    int32_t sourceElement;
    int32_t sourceMip;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    TextureID destination;
    int32_t destinationElement;
    int32_t destinationMip;
    int32_t destinationX;
    int32_t destinationY;
};

// One tile of a sparse texture; null data releases the tile's pages.
struct SparseTextureTile
{
    int32_t tileX;
    int32_t tileY;
    int32_t mipLevel;
    int32_t reserved;
    const void* data;
    uint64_t dataSize;
};
