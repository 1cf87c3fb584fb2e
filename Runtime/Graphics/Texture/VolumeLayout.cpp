/*
 * Sizes, allocates and checks the mip chains of volume textures. CheckStoredVolumeLayout tests the
 * format, then the sides, then the mip count, and then asks CalculateVolumeChainSize for the exact
 * byte count that the stored numbers have to match. AllocateVolumeBuffer takes such a chain size
 * and adds one texel to it. The functions share no state, so they can be called in any order.
 */
#include "Runtime/Graphics/Texture/VolumeLayout.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"

uint64_t CalculateVolumeChainSize(int width, int height, int depth, TextureFormat format, int mipCount)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return 0;
    // A negative answer of the byte query counts as 0: cast to unsigned as it is, it would become
    // a huge size. Such a format gives a chain of 0 bytes.
    const uint64_t texelBytes = uint64_t(std::max(GetBytesFromTextureFormat(format), 0));
    uint64_t total = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        // A shift by 31 or more is undefined; such a level is one texel on that side anyway.
        const uint64_t w = uint64_t(std::max(1, level < 31 ? width >> level : 0));
        const uint64_t h = uint64_t(std::max(1, level < 31 ? height >> level : 0));
        const uint64_t d = uint64_t(std::max(1, level < 31 ? depth >> level : 0));
        // A 4x2x1 volume of 4 bytes a texel with 3 mips adds 32, 8 and 4 bytes, 44 in all. The
        // sides that reach 1 stay there while the others go on halving.
        total += texelBytes * w * h * d;
    }
    return total;
}

uint8_t* AllocateVolumeBuffer(uint64_t chainSize, TextureFormat format)
{
    const size_t kVolumeBufferAlignment = 32;
    // The spare texel keeps filters that read one texel ahead inside the buffer.
    const uint64_t bytes = chainSize + uint64_t(std::max(GetBytesFromTextureFormat(format), 1));
    return static_cast<uint8_t*>(AllocateMemory(size_t(bytes), kVolumeBufferAlignment, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory,
                                                __FILE__, __LINE__));
}

bool IsVolumeCompressedFormat(TextureFormat format)
{
    const int32_t code = int32_t(format);
    if ((code >= 10 && code <= 12) || (code >= 24 && code <= 36) || (code >= 41 && code <= 59))
        return true;
    // Block formats outside those ranges (the 8 x 8 ETC codes) have no bytes per texel either:
    // texel arithmetic on them would size nothing.
    return IsValidTextureFormat(format) && (IsCompressedTextureFormat(format) || GetBytesFromTextureFormat(format) <= 0);
}

bool CheckStoredVolumeLayout(const StoredVolumeLayout& layout, const char* textureName, int32_t instanceID)
{
    const char* problem = nullptr;
    const auto inRange = [](int32_t side) { return side >= 1 && side <= kMaxVolumeTextureSide; };
    // The order of the tests matters: the mip limit is computed from sides already known to be in
    // range, and the chain size from a mip count already bounded, which also bounds the loop over
    // the levels.
    if (!IsValidTextureFormat(layout.format) || IsVolumeCompressedFormat(layout.format))
        problem = "invalid or compressed texture format";
    else if (!inRange(layout.width) || !inRange(layout.height) || !inRange(layout.depth))
        problem = "width, height or depth out of range";
    else if (layout.mipCount < 1 || layout.mipCount > CalculateMipMapCount3D(layout.width, layout.height, layout.depth))
        problem = "mip count out of range";
    else
    {
        // Streamed bytes count when nothing is stored. With 44 expected, 44 stored bytes pass
        // whatever the stream size says, 0 stored bytes need 44 streamed ones, and 40 stored bytes
        // fail even beside 44 streamed ones.
        const uint64_t expected = CalculateVolumeChainSize(layout.width, layout.height, layout.depth, layout.format, layout.mipCount);
        if (expected > kMaxVolumeTextureBytes)
            problem = "larger than 2 GB";
        else if (uint64_t(layout.dataSize) != expected)
            problem = "data size does not match the size, format and mip count";
        else if (!(layout.storedBytes == expected || (layout.storedBytes == 0 && layout.streamedBytes == expected)))
            problem = "image data length does not match the data size";
    }
    if (problem == nullptr)
        return true;
    ErrorStringObjectFormat(instanceID,
                            "Texture3D '%s' has inconsistent stored data (%s: %dx%dx%d format %d mips %d data size %u bytes %llu); it is left without data",
                            textureName, problem, layout.width, layout.height, layout.depth, int32_t(layout.format), layout.mipCount, layout.dataSize,
                            (unsigned long long)(layout.storedBytes != 0 ? layout.storedBytes : layout.streamedBytes));
    return false;
}
