/*
 * Expands 4 x 4 texel blocks into plain pixels. DecompressTextureBlocks derives the block counts,
 * then picks one DecodeBlocks instantiation or hands BC6H and BC7 to their own decoders.
 * DecodeBlocks walks the tightly packed source front to back, has the color and channel decoders
 * fill a local 16-pixel array, and lets StoreBlock copy that to the block's place in the image.
 */
#include "Runtime/Image/BlockDecompression.h"
#include <cstring>

namespace
{
struct Rgba8
{
    uint8_t r, g, b, a;
};

// Writes 16 pixels of 4 bytes each at the block's place; rows are destWidth pixels apart.
void StoreBlock(uint8_t* dest, int64_t destWidth, const Rgba8 pixels[16])
{
    for (int row = 0; row < 4; ++row)
        std::memcpy(dest + row * destWidth * 4, pixels + row * 4, 16);
}

void DecodeColorBlock(const uint8_t* block, bool alwaysFourColors, Rgba8 out[16])
{
    uint32_t c0 = uint32_t(block[0] | block[1] << 8);
    uint32_t c1 = uint32_t(block[2] | block[3] << 8);
    // Widens 5:6:5 to 8 bits by repeating the top bits in the low ones, so 0 stays 0 and the
    // maximum becomes 255: red 16 gives 128 | 4 = 132, red 31 gives 248 | 7 = 255.
    auto expand = [](uint32_t c) {
        uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        return Rgba8{uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((b << 3) | (b >> 2)), 255};
    };
    Rgba8 palette[4] = {expand(c0), expand(c1)};
    const Rgba8& p0 = palette[0];
    const Rgba8& p1 = palette[1];
    // The order of the endpoints selects the mode: c0 above c1 gives two blends at thirds;
    // otherwise, equality included, one midpoint and a transparent black. DXT3 and DXT5 force the
    // first mode, as their alpha is stored apart.
    if (c0 > c1 || alwaysFourColors)
    {
        palette[2] = {uint8_t((2 * p0.r + p1.r) / 3), uint8_t((2 * p0.g + p1.g) / 3), uint8_t((2 * p0.b + p1.b) / 3), 255};
        palette[3] = {uint8_t((p0.r + 2 * p1.r) / 3), uint8_t((p0.g + 2 * p1.g) / 3), uint8_t((p0.b + 2 * p1.b) / 3), 255};
    }
    else
    {
        palette[2] = {uint8_t((p0.r + p1.r) >> 1), uint8_t((p0.g + p1.g) >> 1), uint8_t((p0.b + p1.b) >> 1), 255};
        palette[3] = {0, 0, 0, 0};
    }
    // Two bits per pixel, one byte per row, lowest bits first: pixel 6 reads byte 5 shifted right
    // by 4.
    for (int p = 0; p < 16; ++p)
        out[p] = palette[(block[4 + p / 4] >> (2 * (p % 4))) & 3];
}

// The interpolated single-channel block of DXT5 alpha, BC4 and BC5.
void DecodeChannelBlock(const uint8_t* block, uint8_t out[16])
{
    int a0 = block[0], a1 = block[1];
    uint8_t palette[8] = {uint8_t(a0), uint8_t(a1)};
    if (a0 > a1)
    {
        // The weights add up to 7 and the 3 rounds to nearest: with a0 = 255 and a1 = 0, entry 2
        // is 1533 / 7 = 219 and entry 7 is 258 / 7 = 36.
        for (int i = 2; i < 8; ++i)
            palette[i] = uint8_t((a0 * (8 - i) + a1 * (i - 1) + 3) / 7);
    }
    else
    {
        // Only four entries are blended here, with weights adding up to 5, which leaves room for
        // exact 0 and 255 whatever the endpoints are.
        for (int i = 2; i < 6; ++i)
            palette[i] = uint8_t((a0 * (6 - i) + a1 * (i - 1) + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    // The 3-bit indices cross byte borders, pixel 5 taking bits 15 to 17, so the six bytes are
    // joined first; the result needs 64 bits because the shifts reach 45.
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= uint64_t(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p)
        out[p] = palette[(indices >> (3 * p)) & 7];
}

enum class BlockKind
{
    kDXT1,
    kDXT3,
    kDXT5,
    kBC4,
    kBC5,
};

template<BlockKind kKind>
void DecodeBlocks(int blocksX, int blocksY, int64_t destWidth, const uint8_t* source, uint8_t* dest)
{
    const int blockBytes = kKind == BlockKind::kDXT1 || kKind == BlockKind::kBC4 ? 8 : 16;
    Rgba8 pixels[16];
    for (int by = 0; by < blocksY; ++by)
    {
        uint8_t* rowStart = dest + int64_t(by) * 4 * destWidth * 4;
        for (int bx = 0; bx < blocksX; ++bx, source += blockBytes)
        {
            if constexpr (kKind == BlockKind::kDXT1)
                DecodeColorBlock(source, false, pixels);
            else if constexpr (kKind == BlockKind::kDXT3 || kKind == BlockKind::kDXT5)
            {
                // Must run before the alpha loop below, because it fills in alpha 255 for every
                // pixel.
                DecodeColorBlock(source + 8, true, pixels);
                uint8_t alpha[16];
                if constexpr (kKind == BlockKind::kDXT3)
                {
                    // Multiplying by 17 spreads 4 bits over the full range: 15 gives 255, 8 gives
                    // 136. Even pixels use the low half of each byte.
                    for (int p = 0; p < 16; ++p)
                        alpha[p] = uint8_t(((source[p / 2] >> (4 * (p % 2))) & 15) * 17);
                }
                else
                    DecodeChannelBlock(source, alpha);
                for (int p = 0; p < 16; ++p)
                    pixels[p].a = alpha[p];
            }
            else
            {
                uint8_t red[16], green[16] = {};
                DecodeChannelBlock(source, red);
                if constexpr (kKind == BlockKind::kBC5)
                    DecodeChannelBlock(source + 8, green);
                for (int p = 0; p < 16; ++p)
                    pixels[p] = {red[p], green[p], 0, 0};
            }
            StoreBlock(rowStart + int64_t(bx) * 16, destWidth, pixels);
        }
    }
}
}

bool DecompressTextureBlocks(TextureFormat sourceFormat, TextureFormat destFormat, int width, int height,
                             const void* source, int destWidth, int destHeight, void* dest)
{
    // Rounds up so that a partial block counts: width 5 gives 2. Zero or negative sizes give no
    // blocks, and the formats handled by DecodeBlocks then return true with nothing written.
    int blocksX = width > 0 ? (width + 3) / 4 : 0;
    int blocksY = height > 0 ? (height + 3) / 4 : 0;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(dest);
    switch (sourceFormat)
    {
        case TextureFormat::DXT1: DecodeBlocks<BlockKind::kDXT1>(blocksX, blocksY, destWidth, src, dst); return true;
        case TextureFormat::DXT3: DecodeBlocks<BlockKind::kDXT3>(blocksX, blocksY, destWidth, src, dst); return true;
        case TextureFormat::DXT5: DecodeBlocks<BlockKind::kDXT5>(blocksX, blocksY, destWidth, src, dst); return true;
        case TextureFormat::BC4: DecodeBlocks<BlockKind::kBC4>(blocksX, blocksY, destWidth, src, dst); return true;
        case TextureFormat::BC5: DecodeBlocks<BlockKind::kBC5>(blocksX, blocksY, destWidth, src, dst); return true;
        case TextureFormat::BC6H: DecodeBC6HBlocks(blocksX, blocksY, destWidth, src, dst, destFormat); return true;
        case TextureFormat::BC7: DecodeBC7Blocks(blocksX, blocksY, destWidth, src, dst); return true;
        default: return false;
    }
}

bool DecompressTextureBlocksForMip(TextureFormat sourceFormat, TextureFormat destFormat, int width, int height,
                                   int mipLevel, const void* source, int destWidth, int destHeight, void* dest)
{
    return DecompressTextureBlocks(sourceFormat, destFormat, width, height, source, destWidth, destHeight, dest);
}
