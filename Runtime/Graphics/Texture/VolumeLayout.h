#pragma once
// Size arithmetic of volume textures: a mip chain in which every level halves width, height and
// depth (never below 1), stored level after level, each level slice after slice. All sizes are
// 64-bit so that no product of three 2048-texel sides can wrap.
#include <cstdint>
#include "Runtime/Image/TextureFormat.h"

// Volume sides run from 1 to this, inclusive.
constexpr int32_t kMaxVolumeTextureSide = 2048;
// The largest chain a volume texture may hold, in bytes.
constexpr uint64_t kMaxVolumeTextureBytes = uint64_t(INT32_MAX);

// Bytes of levels 0 .. mipCount - 1 of an uncompressed format; 0 for non-positive sides.
uint64_t CalculateVolumeChainSize(int width, int height, int depth, TextureFormat format, int mipCount);

// A buffer for a chain under the texture label, 32-byte aligned, with one spare texel past the
// chain; null (and no message) when the memory is not there.
[[nodiscard]] uint8_t* AllocateVolumeBuffer(uint64_t chainSize, TextureFormat format);

// Codes that hold blocks rather than texels (10 to 12, 24 to 36, 41 to 59, and any other block
// format): a volume refuses them.
bool IsVolumeCompressedFormat(TextureFormat format);

// A stored volume description, as the reader meets it before any pixel byte.
struct StoredVolumeLayout
{
    int32_t width;
    int32_t height;
    int32_t depth;
    TextureFormat format;
    int32_t mipCount;
    uint32_t dataSize;        // "m_DataSize"
    uint64_t storedBytes;     // the byte count of "image data"
    uint64_t streamedBytes;   // the size of "m_StreamData" (what counts when no bytes are stored)
};

// True when the description is whole: sides 1 .. 2048, a valid uncompressed format, a mip count
// within the full chain, "m_DataSize" equal to the chain size and the stored (or, with no stored
// bytes, the streamed) byte count equal to it. Otherwise one error naming the texture and false.
bool CheckStoredVolumeLayout(const StoredVolumeLayout& layout, const char* textureName, int32_t instanceID);
