/*
 * Checks the DXT encoder in two ways: exact bytes where the answer can be worked out by hand, and
 * decoded picture quality against stb_dxt where it cannot. Small images go through
 * CompressDXTImage and their output is compared byte by byte or through the little-endian readers
 * below. The photo test decodes both encoders' output with the same block decoder before it
 * measures PSNR, so only the encoders differ. The last test runs the encoder on four threads at
 * once and wants equal output from each.
 */
#include "Runtime/Image/DXTCompression.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Testing/Image/PhotoLikeImage.h"

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>

namespace
{
std::vector<uint8_t> FlatBlock(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> block(64);
    for (int i = 0; i < 16; ++i)
    {
        block[size_t(i) * 4] = r;
        block[size_t(i) * 4 + 1] = g;
        block[size_t(i) * 4 + 2] = b;
        block[size_t(i) * 4 + 3] = a;
    }
    return block;
}

// Block words are stored low byte first, so they are put together by hand and do not depend on the
// host's byte order.
uint16_t Word16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Word32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

TEST(DXTCompression, FlatBlocksUseTheSingleColourTables)
{
    uint8_t out[8];
    // Alpha varies while the expected bytes stay the same: with the first flag false the output is
    // an 8-byte colour block, and alpha 0 must not turn into DXT1's transparent index.
    for (uint8_t alpha : {0, 128, 255})
    {
        CompressDXTImage(4, 4, FlatBlock(255, 255, 255, alpha).data(), out, false, false);
        // Byte 0xAA is the 2-bit index 2 four times over. With equal endpoints index 2 decodes to
        // that same colour, whereas index 3 would decode to black.
        const uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(0, memcmp(out, white, 8));
    }
    CompressDXTImage(4, 4, FlatBlock(128, 128, 128, 255).data(), out, false, false);
    // No 5-bit or 6-bit level gives 128 exactly, so the endpoints straddle it. Red 23 and 1 expand
    // to 189 and 8, and index 2 gives (2 * 189 + 8) / 3 = 128; green 47 and 1 expand to 190 and 4,
    // which gives 128 as well.
    EXPECT_EQ(Word16(out), 0xBDF7);
    EXPECT_EQ(Word16(out + 2), 0x0821);
    EXPECT_EQ(Word32(out + 4), 0xAAAAAAAAu);
    CompressDXTImage(4, 4, FlatBlock(0, 0, 0, 255).data(), out, false, false);
    const uint8_t black[8] = {0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(0, memcmp(out, black, 8));
    // Dithering does not change a flat block.
    uint8_t dithered[8];
    CompressDXTImage(4, 4, FlatBlock(37, 150, 201, 255).data(), out, false, false);
    CompressDXTImage(4, 4, FlatBlock(37, 150, 201, 255).data(), dithered, false, true);
    EXPECT_EQ(0, memcmp(out, dithered, 8));
}

TEST(DXTCompression, AlphaBlocks)
{
    uint8_t out[16];
    // With the first flag true a block takes 16 bytes: two alpha endpoints, 48 bits of 3-bit
    // indices, then the colour block.
    CompressDXTImage(4, 4, FlatBlock(10, 20, 30, 77).data(), out, true, false);
    EXPECT_EQ(out[0], 77);
    EXPECT_EQ(out[1], 77);
    // Index 1 sixteen times: the bit pattern 001 repeated fills three bytes as 0x49, 0x92, 0x24,
    // and then starts again.
    const uint8_t ones[6] = {0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    EXPECT_EQ(0, memcmp(out + 2, ones, 6));

    std::vector<uint8_t> ramp = FlatBlock(10, 20, 30, 0);
    for (int i = 0; i < 16; ++i)
        ramp[size_t(i) * 4 + 3] = uint8_t(17 * i);
    // Alphas run from 0 to 255 in steps of 17. With the larger endpoint first the block has eight
    // levels: index 0 is 255, index 1 is 0, and 2 to 7 step down between them by 255 / 7, about
    // 36.4.
    CompressDXTImage(4, 4, ramp.data(), out, true, false);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(out[2 + i]) << (8 * i);
    // Nearest level by pixel: alpha 17 is closer to 0 than to 36.4, so it takes index 1, while 34
    // takes index 7. At the other end 221 takes index 2 (218.6) and 238 takes index 0.
    const int expected[16] = {1, 1, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 0, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(int((bits >> (3 * i)) & 7), expected[i]) << i;
}

TEST(DXTCompression, PartialBlocksRepeatTheirPixels)
{
    // A 3 x 3 image: column 3 repeats column 1, row 3 repeats row 0. Compare with the full block.
    std::vector<uint8_t> image(3 * 3 * 4);
    // 23 is odd, so the 36 bytes are all different modulo 256 and a wrongly repeated pixel cannot
    // go unnoticed.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 23);
    std::vector<uint8_t> full(64);
    const int columnOf[4] = {0, 1, 2, 1};
    const int rowOf[4] = {0, 1, 2, 0};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            memcpy(&full[size_t(y * 4 + x) * 4], &image[size_t(rowOf[y] * 3 + columnOf[x]) * 4], 4);
    uint8_t fromImage[16], fromBlock[16];
    CompressDXTImage(3, 3, image.data(), fromImage, true, false);
    CompressDXTBlock(fromBlock, full.data(), true, false);
    EXPECT_EQ(0, memcmp(fromImage, fromBlock, 16));

    // A 1 x 1 image is a flat block.
    uint8_t single[8];
    const uint8_t pixel[4] = {128, 128, 128, 9};
    CompressDXTImage(1, 1, pixel, single, false, false);
    EXPECT_EQ(Word32(single + 4), 0xAAAAAAAAu);
    uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A width of zero must write nothing, so the first byte of the buffer keeps its value.
    CompressDXTImage(0, 4, pixel, untouched, false, false);
    EXPECT_EQ(untouched[0], 1);
}

TEST(DXTCompression, PhotoLikeImageMatchesTheReferenceEncoder)
{
    const int side = 256;
    std::vector<uint8_t> image = imagetests::PhotoLikeImage(side, 1234, 1.0);
    // 64 x 64 blocks of 8 bytes each, stored row by row.
    const size_t blocks = size_t(side / 4) * (side / 4);
    std::vector<uint8_t> ours(blocks * 8), reference(blocks * 8);
    CompressDXTImage(side, side, image.data(), ours.data(), false, false);
    for (int by = 0; by < side / 4; ++by)
        for (int bx = 0; bx < side / 4; ++bx)
        {
            uint8_t block[64];
            for (int y = 0; y < 4; ++y)
                memcpy(block + y * 16, &image[(size_t(by * 4 + y) * side + bx * 4) * 4], 16);
            // The zero argument leaves out stb's alpha block, so it too writes 8 bytes per block.
            stb_compress_dxt_block(&reference[(size_t(by) * (side / 4) + bx) * 8], block, 0, STB_DXT_NORMAL);
        }
    // c0 above c1 selects DXT1's four-colour palette. The other order would turn index 3 into
    // black.
    for (size_t b = 0; b < blocks; ++b)
        ASSERT_GE(Word16(&ours[b * 8]), Word16(&ours[b * 8 + 2])) << "block " << b;

    std::vector<uint8_t> decodedOurs(image.size()), decodedReference(image.size());
    ASSERT_TRUE(DecompressTextureBlocks(TextureFormat::DXT1, TextureFormat::RGBA32, side, side, ours.data(), side, side, decodedOurs.data()));
    ASSERT_TRUE(DecompressTextureBlocks(TextureFormat::DXT1, TextureFormat::RGBA32, side, side, reference.data(), side, side,
                                        decodedReference.data()));
    double ourPsnr = imagetests::ColorPsnr(image, decodedOurs), referencePsnr = imagetests::ColorPsnr(image, decodedReference);
    // The limit is relative: at most 0.5 dB below stb on the same picture.
    EXPECT_GT(ourPsnr, referencePsnr - 0.5) << ourPsnr << " against " << referencePsnr;

    // Dithered output keeps c0 >= c1 and stays close in error (dithering trades PSNR for banding).
    CompressDXTImage(side, side, image.data(), ours.data(), false, true);
    for (size_t b = 0; b < blocks; ++b)
        ASSERT_GE(Word16(&ours[b * 8]), Word16(&ours[b * 8 + 2])) << "block " << b;
    ASSERT_TRUE(DecompressTextureBlocks(TextureFormat::DXT1, TextureFormat::RGBA32, side, side, ours.data(), side, side, decodedOurs.data()));
    EXPECT_GT(imagetests::ColorPsnr(image, decodedOurs), ourPsnr - 1.5);
}

TEST(DXTCompression, FirstCallsOnSeveralThreadsAgree)
{
    // The tables are built once; racing first calls must all see them complete.
    std::vector<uint8_t> image = imagetests::PhotoLikeImage(16, 5, 1.0);
    std::vector<std::vector<uint8_t>> results(4, std::vector<uint8_t>(16 * 16));
    std::vector<std::thread> threads;
    // Each thread writes only its own vector. These were sized beforehand to 16 blocks of 16
    // bytes, so nothing reallocates while the threads run.
    for (auto& result : results)
        threads.emplace_back([&] { CompressDXTImage(16, 16, image.data(), result.data(), true, true); });
    for (std::thread& t : threads)
        t.join();
    for (auto& result : results)
        EXPECT_EQ(result, results[0]);
}
}
