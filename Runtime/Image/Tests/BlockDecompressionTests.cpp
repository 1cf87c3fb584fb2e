/*
 * Decodes small hand-built blocks and compares the pixels with values that can be worked out on
 * paper. Two builders pack end points and per-pixel indices into 8-byte colour and channel blocks,
 * which are joined in pairs for the 16-byte formats, alpha or red half first. The common path is a
 * 4 x 4 decode into a buffer prefilled with 0xCD, so a byte the decoder skips shows up as a wrong
 * value. The last test checks the float-to-byte conversion on its own.
 */
#include "Runtime/Image/BlockDecompression.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Image/HalfFloat.h"

namespace
{
// The block must hold the full 8 or 16 bytes of its format, since its length is not passed on.
std::vector<uint8_t> DecodeRGBA32(TextureFormat format, const std::vector<uint8_t>& block)
{
    std::vector<uint8_t> out(64, 0xCD);
    EXPECT_TRUE(DecompressTextureBlocks(format, TextureFormat::RGBA32, 4, 4, block.data(), 4, 4, out.data()));
    return out;
}

std::vector<uint8_t> Pixel(const std::vector<uint8_t>& image, int p)
{
    return std::vector<uint8_t>(image.begin() + p * 4, image.begin() + p * 4 + 4);
}

// A colour block whose pixel p takes index indices[p].
std::vector<uint8_t> ColorBlock(uint16_t c0, uint16_t c1, const int (&indices)[16])
{
    std::vector<uint8_t> block = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0, 0, 0, 0};
    // Each index byte holds one row of four pixels, the leftmost in the lowest two bits, so kRamp4
    // gives 0xE4 in every row.
    for (int p = 0; p < 16; ++p)
        block[4 + p / 4] |= uint8_t(indices[p] << (2 * (p % 4)));
    return block;
}

// An 8-byte channel block: two end points, then 16 indices of 3 bits. The 48 index bits are
// gathered in one integer first because an index can straddle two bytes, as that of pixel 2 does
// with bits 6 to 8.
std::vector<uint8_t> ChannelBlock(uint8_t a0, uint8_t a1, const int (&indices)[16])
{
    std::vector<uint8_t> block = {a0, a1, 0, 0, 0, 0, 0, 0};
    uint64_t bits = 0;
    for (int p = 0; p < 16; ++p)
        bits |= uint64_t(indices[p]) << (3 * p);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(bits >> (8 * i));
    return block;
}

const int kRamp4[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
const int kRamp8[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
}

TEST(BlockDecompression, DXT1Palettes)
{
    // Pure red (31, 0, 0) and pure blue (0, 0, 31): c0 > c1, four colours.
    std::vector<uint8_t> four = DecodeRGBA32(TextureFormat::DXT1, ColorBlock(0xF800, 0x001F, kRamp4));
    EXPECT_EQ(Pixel(four, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(four, 1), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(four, 2), (std::vector<uint8_t>{170, 0, 85, 255}));
    EXPECT_EQ(Pixel(four, 3), (std::vector<uint8_t>{85, 0, 170, 255}));

    // Equal end points: three colours and transparent black.
    std::vector<uint8_t> three = DecodeRGBA32(TextureFormat::DXT1, ColorBlock(0x07E0, 0x07E0, kRamp4));
    EXPECT_EQ(Pixel(three, 2), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(three, 3), (std::vector<uint8_t>{0, 0, 0, 0}));

    // The same colour bytes inside DXT3 decode in four-colour mode with the block's alpha.
    std::vector<uint8_t> dxt3(8, 0);
    dxt3[6] = 0x1F; // pixels 12 and 13: nibbles 15 and 1
    std::vector<uint8_t> color = ColorBlock(0x001F, 0xF800, kRamp4);
    dxt3.insert(dxt3.end(), color.begin(), color.end());
    std::vector<uint8_t> decoded = DecodeRGBA32(TextureFormat::DXT3, dxt3);
    // c0 is below c1 here, which would select three colours in DXT1. Index 3 still mixes one third
    // blue with two thirds red, 85 and 170, and the alpha of 0 comes from the nibble of pixel 3.
    EXPECT_EQ(Pixel(decoded, 3), (std::vector<uint8_t>{170, 0, 85, 0}));
    EXPECT_EQ(decoded[12 * 4 + 3], 255);
    EXPECT_EQ(decoded[13 * 4 + 3], 17);
}

TEST(BlockDecompression, InterpolatedChannels)
{
    std::vector<uint8_t> dxt5 = ChannelBlock(255, 0, kRamp8);
    std::vector<uint8_t> color = ColorBlock(0, 0, kRamp4);
    dxt5.insert(dxt5.end(), color.begin(), color.end());
    std::vector<uint8_t> decoded = DecodeRGBA32(TextureFormat::DXT5, dxt5);
    // 255 > 0 selects the eight-value palette: index 2 is 255 x 6 / 7 = 218.6, rounded to 219, and
    // index 7 is 255 / 7 = 36.4, rounded to 36.
    EXPECT_EQ(decoded[2 * 4 + 3], 219);
    EXPECT_EQ(decoded[7 * 4 + 3], 36);

    std::vector<uint8_t> bc4 = DecodeRGBA32(TextureFormat::BC4, ChannelBlock(0, 255, kRamp8));
    // With the first end point not above the second, indices 2 to 5 step by fifths, 255 / 5 = 51
    // apart, and indices 6 and 7 are the constants 0 and 255.
    const uint8_t expected[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(Pixel(bc4, p), (std::vector<uint8_t>{expected[p], 0, 0, 0})) << p;

    std::vector<uint8_t> bc5 = ChannelBlock(10, 20, kRamp8);
    std::vector<uint8_t> green = ChannelBlock(200, 100, kRamp8);
    bc5.insert(bc5.end(), green.begin(), green.end());
    std::vector<uint8_t> rg = DecodeRGBA32(TextureFormat::BC5, bc5);
    EXPECT_EQ(Pixel(rg, 0), (std::vector<uint8_t>{10, 200, 0, 0}));
    EXPECT_EQ(Pixel(rg, 9), (std::vector<uint8_t>{20, 100, 0, 0}));
}

TEST(BlockDecompression, WholeBlocksAndUnsupportedFormats)
{
    // A 1 x 1 image writes a whole block into a 4-pixel-wide destination.
    std::vector<uint8_t> block = ColorBlock(0xFFFF, 0, kRamp4);
    std::vector<uint8_t> out(64, 0xCD);
    ASSERT_TRUE(DecompressTextureBlocksForMip(TextureFormat::DXT1, TextureFormat::RGBA32, 1, 1, 3, block.data(), 4, 4, out.data()));
    EXPECT_EQ(Pixel(out, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(out, 15)[3], 255);

    // destFormat is ignored outside BC6H.
    std::vector<uint8_t> dxt5(16, 0);
    // There is room for 16 float pixels, so byte 64 still holding 0xCD shows that the output
    // stopped after 4 bytes per pixel.
    std::vector<uint8_t> asFloat(16 * 16, 0xCD);
    ASSERT_TRUE(DecompressTextureBlocks(TextureFormat::DXT5, TextureFormat::RGBAFloat, 4, 4, dxt5.data(), 4, 4, asFloat.data()));
    EXPECT_EQ(asFloat[64], 0xCD);

    for (TextureFormat format : {TextureFormat::ETC_RGB4, TextureFormat::ASTC_RGB_4x4, TextureFormat::PVRTC_RGB4, TextureFormat::DXT1Crunched})
    {
        std::vector<uint8_t> untouched(64, 0xCD);
        EXPECT_FALSE(DecompressTextureBlocks(format, TextureFormat::RGBA32, 4, 4, block.data(), 4, 4, untouched.data()));
        EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xCD));
    }
}

TEST(BlockDecompression, BC7FixedBlocks)
{
    // A first byte of 0 has no mode bit set, which is the reserved BC7 mode. It must write zero to
    // every channel, alpha included.
    std::vector<uint8_t> reserved(16, 0xFF);
    reserved[0] = 0;
    EXPECT_EQ(DecodeRGBA32(TextureFormat::BC7, reserved), std::vector<uint8_t>(64, 0));

    // Mode 6 with equal end points: every pixel is that end point whatever the indices.
    // Fields after the mode bit: R0 R1 G0 G1 B0 B1 A0 A1 (7 bits each), P0 P1, indices.
    uint8_t block[16] = {};
    // Fields follow the seven mode bits, lowest bit first: 7 + 8 x 7 + 2 + 63 index bits fill the
    // 128 bits exactly.
    int position = 7;
    auto put = [&](uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i, ++position)
            block[position / 8] |= uint8_t(((value >> i) & 1) << (position % 8));
    };
    block[0] = 0x40;
    const int component[4] = {100, 20, 70, 127};
    for (int c = 0; c < 4; ++c)
    {
        put(uint32_t(component[c]), 7);
        put(uint32_t(component[c]), 7);
    }
    put(1, 1);
    put(1, 1);
    put(0x5A5A5A5A, 31);
    put(0x12345678, 32);
    std::vector<uint8_t> decoded = DecodeRGBA32(TextureFormat::BC7, std::vector<uint8_t>(block, block + 16));
    // An end point is the 7-bit value with its P bit below it: 100 x 2 + 1 = 201, and likewise 20
    // gives 41, 70 gives 141 and 127 gives 255.
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(Pixel(decoded, p), (std::vector<uint8_t>{201, 41, 141, 255})) << p;
}

TEST(BlockDecompression, BC6HFixedBlocks)
{
    for (uint8_t code : {0x13, 0x17, 0x1B, 0x1F})
    {
        std::vector<uint8_t> block(16, 0xA5);
        // Replaces just the five-bit mode code, so the rest of the block is non-zero data that
        // must not reach the output.
        block[0] = uint8_t((block[0] & 0xE0) | code);
        float pixels[16 * 4];
        ASSERT_TRUE(DecompressTextureBlocks(TextureFormat::BC6H, TextureFormat::RGBAFloat, 4, 4, block.data(), 4, 4, pixels));
        for (int p = 0; p < 16; ++p)
        {
            EXPECT_EQ(pixels[p * 4], 0.0f);
            EXPECT_EQ(pixels[p * 4 + 3], 1.0f);
        }
    }

    // Mode 11 with both end points at the largest 10-bit value: 0xFFFF unquantised, finished as
    // (0xFFFF x 31) >> 6 = 0x7BFF, the largest finite half.
    std::vector<uint8_t> bright(16, 0xFF);
    // The low five bits of 0xE3 are 00011, the code of mode 11; all other bits of the block stay
    // 1.
    bright[0] = 0xE3;
    uint16_t halves[16 * 4];
    ASSERT_TRUE(DecompressTextureBlocks(TextureFormat::BC6H, TextureFormat::RGBAHalf, 4, 4, bright.data(), 4, 4, halves));
    EXPECT_EQ(halves[0], 0x7BFF);
    EXPECT_EQ(halves[3], 0x3C00);
    std::vector<uint8_t> clipped = DecodeRGBA32(TextureFormat::BC6H, bright);
    EXPECT_EQ(Pixel(clipped, 5), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(BlockDecompression, FloatColorToRGBA32)
{
    // Values outside 0 to 1 are clamped, NaN gives 0, and 0.5 gives 127 although 0.5 x 255 is
    // 127.5.
    const float colors[][4] = {{-1.0f, 0.0f, 1.0f, 2.0f}, {0.5f, 1.0f / 255.0f, 254.0f / 255.0f, std::nanf("")}};
    const uint8_t expected[][4] = {{0, 0, 255, 255}, {127, 1, 254, 0}};
    for (int i = 0; i < 2; ++i)
    {
        uint8_t out[4];
        FloatColorToRGBA32(out, colors[i]);
        EXPECT_EQ(std::memcmp(out, expected[i], 4), 0) << i;
    }
    // 0.003921569 is 1/255 to float precision, so a byte value scaled to float must come back
    // unchanged.
    for (int v = 0; v < 256; ++v)
    {
        float c[4] = {float(v) * 0.003921569f, 0, 0, 0};
        uint8_t out[4];
        FloatColorToRGBA32(out, c);
        EXPECT_EQ(out[0], v);
    }
}
