/*
 * Tests for pixel views over borrowed memory and for images that own their block. They pin down
 * which formats can hold pixels, and that a refused layout shows up as null image data while size
 * and format can still be read. From there they go through clipping, reformatting, copying,
 * converting and comparing, down to channel helpers on raw bytes. Expected values are worked out
 * from byte offsets, so they depend on channel order and on rows without padding.
 */
#include "Runtime/Image/ImageReference.h"
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <vector>
#include "Runtime/Testing/LogCapture.h"

TEST(ImageReference, HeldFormats)
{
    uint8_t memory[64] = {};
    for (int code = -1; code <= 1003; ++code)
    {
        // Codes outside these ranges drop the pixel pointer, yet the view still reports the format
        // and row bytes it was given. The loop starts at -1 and ends at 1003 to cover values just
        // beyond both ends.
        bool held = (code >= 1 && code <= 8) || (code >= 13 && code <= 23) || code == 62 || code == 63 || code == 1000 || code == 1002;
        ImageReference image(2, 2, 8, TextureFormat(code), memory);
        EXPECT_EQ(image.GetImageData() != nullptr, held) << code;
        EXPECT_EQ(image.GetFormat(), TextureFormat(code));
        EXPECT_EQ(image.GetRowBytes(), 8);
    }
    EXPECT_EQ(ImageReference(0, 16, 0, TextureFormat::RGBA32, memory).GetImageData(), nullptr);
    Image empty(0, 16, TextureFormat::RGBA32);
    EXPECT_EQ(empty.GetImageData(), nullptr);
    Image dxt(4, 4, TextureFormat::DXT1);
    EXPECT_EQ(dxt.GetImageData(), nullptr);
    EXPECT_EQ(dxt.GetWidth(), 4);

    ImageReference noPixels(3, 2, TextureFormat::RGB24);
    EXPECT_EQ(noPixels.GetRowBytes(), 9);
    EXPECT_FALSE(noPixels.IsValidImage());
    EXPECT_TRUE(IsValidImageFormatAndSize(1, 1, TextureFormat::R8));
    EXPECT_FALSE(IsValidImageFormatAndSize(1, 1, TextureFormat::Luminance8));
}

// A row whose bytes do not fit the 32-bit row bytes cannot be addressed: the image is refused
// with an error (it used to stay silently empty), and a view of such a row holds no pixels.
TEST(ImageReference, RowsTooLongForThirtyTwoBitsAreRefused)
{
    const int wide = 600000000; // 2.4 GB per RGBA32 row
    uint8_t memory[16] = {};
    EXPECT_EQ(ImageReference(wide, 1, 0, TextureFormat::RGBA32, memory).GetImageData(), nullptr);
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(wide, TextureFormat::RGBA32), 0);
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(INT_MAX, TextureFormat::RGBAFloat), 0);
    // One byte per pixel makes the row exactly INT_MAX bytes, the largest that still fits; 0 is
    // the answer for a row that does not.
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(INT_MAX, TextureFormat::Alpha8), INT_MAX);

    // The count runs on through the test: one error from the constructor, a second from
    // ReformatImage, which also gives up the pixels the small image had.
    LogCapture log;
    Image image(wide, 1, TextureFormat::RGBA32);
    EXPECT_EQ(image.GetImageData(), nullptr);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_TRUE(log.Contains("a row of 2400000000 bytes does not fit in 32 bits")) << log.All();

    Image small(2, 2, TextureFormat::RGBA32);
    small.ReformatImage(wide, 2, TextureFormat::RGBA32, false);
    EXPECT_EQ(small.GetImageData(), nullptr);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);
}

TEST(ImageReference, OwnedImageHasZeroedTail)
{
    Image image(3, 5, TextureFormat::RGB24);
    ASSERT_NE(image.GetImageData(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetImageData()) % 16, 0u);
    EXPECT_EQ(image.GetRowBytes(), 9);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(image.GetImageData()[45 + i], 0);
}

TEST(ImageReference, Clipping)
{
    Image image(100, 100, TextureFormat::RGBA32);
    struct Case
    {
        int x, y, width, height;
        int expectedWidth, expectedHeight;
        int originX, originY;
    };
    // A negative origin moves to 0 and the size is kept, so -5 with width 10 still gives 10, not
    // 5. An origin past the far edge stops at the edge with size 0, and a negative size counts as
    // 0.
    const Case cases[] = {
        {-5, -5, 10, 10, 10, 10, 0, 0},
        {95, 0, 10, 10, 5, 10, 95, 0},
        {100, 0, 10, 10, 0, 10, 100, 0},
        {10, 20, -3, 5, 0, 5, 10, 20},
        // Far edges near the 32-bit limit are cut, never wrapped back inside.
        {0x7FFFFFF0, 0, 32, 1, 0, 1, 100, 0},
        {10, 10, INT_MAX, INT_MAX, 90, 90, 10, 10},
        {INT_MIN, INT_MIN, INT_MAX, 50, 100, 50, 0, 0},
    };
    for (const Case& c : cases)
    {
        ImageReference clip = image.ClipImage(c.x, c.y, c.width, c.height);
        EXPECT_EQ(clip.GetWidth(), c.expectedWidth) << c.x << "," << c.y;
        EXPECT_EQ(clip.GetHeight(), c.expectedHeight) << c.x << "," << c.y;
        EXPECT_EQ(clip.GetRowBytes(), image.GetRowBytes());
        // An empty clip has no pixel address, though it keeps the parent's row bytes. Otherwise
        // the pointer moves within the parent's block: origin (95, 0) is 95 * 4 = 380 bytes in.
        if (clip.GetWidth() > 0 && clip.GetHeight() > 0)
            EXPECT_EQ(clip.GetImageData(), image.GetImageData() + c.originX * 4 + c.originY * image.GetRowBytes());
        else
            EXPECT_EQ(clip.GetImageData(), nullptr);
    }
    ImageReference none = ImageReference(10, 10, TextureFormat::RGBA32).ClipImage(0, 0, 5, 5);
    EXPECT_EQ(none.GetWidth(), 0);
    EXPECT_EQ(none.GetRowBytes(), 0);
}

TEST(ImageReference, ReformatKeepsOrReplacesTheBlock)
{
    Image image(64, 64, TextureFormat::RGBA32);
    uint8_t* block = image.GetImageData();
    // 32 * 32 * 4 = 4096 bytes fit in the 16384 already held, so the block stays and pointers into
    // it remain valid; the row bytes shrink to 128.
    image.ReformatImage(32, 32, TextureFormat::RGBA32, false);
    EXPECT_EQ(image.GetImageData(), block);
    EXPECT_EQ(image.GetRowBytes(), 128);

    Image exact(64, 64, TextureFormat::RGBA32);
    exact.ReformatImage(32, 32, TextureFormat::RGBA32, true);
    EXPECT_EQ(exact.GetWidth(), 32);
    EXPECT_NE(exact.GetImageData(), nullptr);

    Image small(2, 2, TextureFormat::RGBA32);
    small.ReformatImage(100, 100, TextureFormat::Luminance8, false);
    EXPECT_EQ(small.GetImageData(), nullptr) << "a new block for a layout that cannot be held";
}

TEST(ImageReference, CopyConvertAndCompare)
{
    Image source(3, 2, TextureFormat::RGBA32);
    // The largest value is 23 * 7 = 161, so no byte wraps and all 24 differ, which makes a swapped
    // channel visible.
    for (int i = 0; i < 24; ++i)
        source.GetImageData()[i] = uint8_t(i * 7);
    Image copy;
    copy.CopyFrom(source);
    EXPECT_TRUE(copy.IsEqual(source));
    copy.GetImageData()[23] ^= 1;
    EXPECT_FALSE(copy.IsEqual(source));
    EXPECT_TRUE(ImageReference(3, 2, TextureFormat::RGBA32).IsEqual(ImageReference(3, 2, TextureFormat::RGBA32)));

    Image owned(3, 2, 12, TextureFormat::RGBA32, source.GetImageData());
    EXPECT_TRUE(owned.IsEqual(source));
    owned.ConvertTo(3, 2, TextureFormat::ARGB32, kImageBlitCopy);
    EXPECT_EQ(owned.GetFormat(), TextureFormat::ARGB32);
    // ARGB puts alpha first: byte 0 becomes source byte 3 (21) and red moves from byte 0 to byte
    // 1.
    EXPECT_EQ(owned.GetImageData()[0], source.GetImageData()[3]);
    EXPECT_EQ(owned.GetImageData()[1], source.GetImageData()[0]);
    EXPECT_FALSE(owned.NeedsReformat(3, 2, TextureFormat::ARGB32));
}

TEST(ImageReference, ExtendEdges)
{
    Image image(4, 3, TextureFormat::Alpha8);
    std::memset(image.GetImageData(), 0, 12);
    image.GetImageData()[0] = 1;
    image.GetImageData()[1] = 2;
    image.GetRowPtr(1)[0] = 3;
    image.GetRowPtr(1)[1] = 4;
    // The 2 x 2 corner is the valid part: column 1 spreads right over columns 2 and 3, and row 1
    // is repeated in row 2.
    image.ExtendEdges(2, 2);
    const uint8_t expected[12] = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
    EXPECT_EQ(std::memcmp(image.GetImageData(), expected, 12), 0);
    image.ExtendEdges(0, 0);
    EXPECT_EQ(std::memcmp(image.GetImageData(), expected, 12), 0);
}

TEST(ImageReference, PremultiplyAndChannelUtilities)
{
    Image rgba(1, 1, TextureFormat::RGBA32);
    const uint8_t pixel[4] = {255, 128, 10, 128};
    std::memcpy(rgba.GetImageData(), pixel, 4);
    rgba.PremultiplyAlpha();
    // Each colour is multiplied by 128 / 255: 128 becomes 64.25, stored as 64, and 10 becomes
    // 5.02, stored as 5. Alpha keeps its value.
    EXPECT_EQ(rgba.GetImageData()[0], 128);
    EXPECT_EQ(rgba.GetImageData()[1], 64);
    EXPECT_EQ(rgba.GetImageData()[2], 5);
    EXPECT_EQ(rgba.GetImageData()[3], 128);

    Image rgb(1, 1, TextureFormat::RGB24);
    LogCapture log;
    rgb.PremultiplyAlpha();
    EXPECT_TRUE(log.Contains("Unsupported"));

    uint8_t argb[4] = {200, 100, 50, 0};
    SetAlphaChannel32(1, 1, argb, 4, TextureFormat::ARGB32, 7);
    EXPECT_EQ(argb[0], 7);
    CopyRedToAlpha32(1, 1, argb, 4, TextureFormat::ARGB32);
    EXPECT_EQ(argb[0], 100);
    uint8_t scaled[4] = {255, 100, 0, 51}; // RGBA32: alpha 255
    scaled[3] = 255;
    // A scale of 2 at full alpha does not brighten: 100 stays 100 rather than becoming 200.
    ScaleColorByAlpha32(1, 1, scaled, 4, TextureFormat::RGBA32, 2.0f);
    EXPECT_EQ(scaled[0], 255);
    EXPECT_EQ(scaled[1], 100);
    EXPECT_EQ(scaled[3], 255);

    uint16_t alpha16[2] = {0xAB00, 0x12FF};
    uint8_t out[8];
    // The high byte is taken as it is: 0x12FF gives 0x12, with no rounding up to 0x13.
    ConvertToRGBA32(alpha16, TextureFormat::Alpha16, out, 2, 1, 8);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[4], 0x12);
    uint8_t bgr[3] = {1, 2, 3};
    ConvertToRGBA32(bgr, TextureFormat::BGR24, out, 1, 1, 4);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 255);
    uint8_t row[6] = {9, 8, 7, 6, 5, 4};
    uint8_t rowOut[8] = {};
    ConvertPixelRow(row, TextureFormat::RGB24, rowOut, TextureFormat::RGBA32, 2);
    EXPECT_EQ(rowOut[4], 6);
    EXPECT_EQ(rowOut[7], 255);
}
