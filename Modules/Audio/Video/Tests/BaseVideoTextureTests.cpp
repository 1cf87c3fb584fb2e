// The video texture base on the recording device: its image with the spare row, the YCbCr and
// YUYV conversions and the list operations.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Modules/Audio/Video/BaseVideoTexture.h"
#include "Modules/Audio/Video/Tests/VideoTextureTestSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

using namespace videotexturetest;

namespace
{
// Adds nothing to the shared device fixture; it only gives the cases below their suite name.
class BaseVideoTextureTest : public VideoTextureDeviceTest
{
};

// Red, green and blue of the pixel at (x, row) of the image, rows counted from the bottom.
struct Rgb
{
    int r, g, b;
    // The YUYV sweep also compares with !=, which C++20 derives from this operator.
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
};

// Row -1 is allowed and reaches the spare row in front of the image; the signed ptrdiff_t product
// keeps that offset negative. In RGBA32 the colour starts at byte 0, in ARGB32 at byte 1, after
// alpha.
Rgb PixelOf(const TestVideoTexture& texture, int x, int row)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(texture.GetImageBuffer() + ptrdiff_t(row) * texture.GetDataWidth() + x);
    if (texture.format == TextureFormat::RGBA32)
        return Rgb{p[0], p[1], p[2]};
    return Rgb{p[1], p[2], p[3]};
}

// The fixed-point BT.601 studio-range colour of one sample, clamped to 0-255.
Rgb FormulaColour(int y, int cb, int cr)
{
    const auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    // Each constant folds in the sample's offset and a rounding half: 298 * 16 - 128 = 4640, 409 *
    // 128 - 128 = 52224. Every term is shifted on its own, so a conversion that sums before
    // shifting could differ by one. For Y 81, Cb 90, Cr 240 luma is 76; red is 76 + 179 = 255,
    // green 76 - 91 + 15 = 0, and blue 76 - 77 = -1, clamped to 0.
    const int luma = (298 * y - 4640) >> 8;
    return Rgb{clamp(luma + ((409 * cr - 52224) >> 8)), clamp(luma - ((208 * cr - 26496) >> 8) - ((100 * cb - 12672) >> 8)), clamp(luma + ((516 * cb - 65920) >> 8))};
}

// A 4:2:0 picture of uniform chroma whose luma is given row by row (rows may be longer than the
// picture: the conversion reads the pair row of an odd height from the coded plane).
struct Picture
{
    std::vector<uint8_t> y, cb, cr;
    YCbCrFrame frame;
};

Picture MakePicture(int width, int height, const std::vector<std::vector<uint8_t>>& lumaRows, uint8_t cb, uint8_t cr)
{
    Picture picture;
    // Rows are padded beyond the picture, so a conversion that steps by width instead of stride
    // reads the wrong samples.
    const int stride = width + 3;
    // May exceed the height: four luma rows with height 3 supply the coded row that completes the
    // last pair.
    const int codedRows = int(lumaRows.size());
    picture.y.assign(size_t(stride) * codedRows, 0);
    for (int row = 0; row < codedRows; ++row)
        for (int x = 0; x < width; ++x)
            picture.y[size_t(row) * stride + x] = lumaRows[row][size_t(x) % lumaRows[row].size()];
    // Chroma width rounds up so that an odd last column has a sample: width 5 needs 3, plus 2 of
    // padding.
    const int uvStride = (width + 1) / 2 + 2;
    picture.cb.assign(size_t(uvStride) * ((codedRows + 1) / 2), cb);
    picture.cr.assign(size_t(uvStride) * ((codedRows + 1) / 2), cr);
    picture.frame.y = picture.y.data();
    picture.frame.cb = picture.cb.data();
    picture.frame.cr = picture.cr.data();
    picture.frame.width = width;
    picture.frame.height = height;
    picture.frame.yStride = stride;
    picture.frame.uvStride = uvStride;
    picture.frame.uvStep = 1;
    return picture;
}
} // namespace

TEST_F(BaseVideoTextureTest, FreshTextureIsSixteenSquareStoppedAndWithoutImage)
{
    TestVideoTexture* texture = NewVideoTexture();
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetDataHeight(), 16);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().x, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().y, 1.0f / 16.0f);
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    // An exact count, so it holds only if no other video texture is alive when the test starts.
    EXPECT_EQ(GetVideoTextureCount(), 1u);
}

TEST_F(BaseVideoTextureTest, InitVideoMemoryMakesOpaqueBlackImageAndUploadsIt)
{
    for (TextureFormat format : {TextureFormat::ARGB32, TextureFormat::RGBA32})
    {
        TestVideoTexture* texture = NewVideoTexture();
        texture->format = format;
        // The second format's pass would otherwise still find the first one's upload and fail the
        // count of one.
        uploads.clear();
        texture->InitVideoMemory(320, 240);
        ASSERT_NE(texture->GetImageBuffer(), nullptr);
        // Alpha is the first byte in memory for ARGB32 and the fourth for RGBA32. Read as a
        // little-endian word, opaque black is therefore 255 in one and 0xFF000000 in the other.
        const uint32_t black = format == TextureFormat::ARGB32 ? 255u : 0xFF000000u;
        EXPECT_EQ(texture->GetImageBuffer()[0], black);
        EXPECT_EQ(texture->GetImageBuffer()[320 * 240 - 1], black);
        EXPECT_TRUE(texture->DidUpdateThisFrame());
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].desc.width, 320);
        EXPECT_EQ(uploads[0].desc.height, 240);
        EXPECT_EQ(uploads[0].desc.dataSize, 320u * 240u * 4u);
        ASSERT_FALSE(params.empty());
        EXPECT_EQ(params.back().params.filterMode, 1);
        EXPECT_EQ(params.back().params.wrapU, 1);
        EXPECT_FLOAT_EQ(texture->GetTexelSize().x, 1.0f / 320.0f);
    }
}

TEST_F(BaseVideoTextureTest, SizesThatCannotHoldAnImageAreRefused)
{
    // The two large sizes hit different checks. Height 2147483647 overflows a 32-bit int as soon
    // as the spare row is added, while 65536 by 65536 survives the addition but exceeds 32 bits
    // when multiplied out.
    struct Case
    {
        int width, height;
        const char* message;
    } cases[] = {
        {0, 16, "is not valid"},
        {16, 0, "is not valid"},
        {-4, 4, "is not valid"},
        {4, 2147483647, "integer overflow in addition"},
        {65536, 65536, "integer overflow in multiplication"},
    };
    for (const Case& c : cases)
    {
        // A new texture per case, so a null image cannot be the result of an earlier refusal.
        TestVideoTexture* texture = NewVideoTexture();
        LogCapture log;
        texture->InitVideoMemory(c.width, c.height);
        EXPECT_EQ(texture->GetImageBuffer(), nullptr) << c.width << " x " << c.height;
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
    }
}

TEST_F(BaseVideoTextureTest, DeviceWithoutNonPowerOfTwoSupportWarnsOnceAndStillMakesTheImage)
{
    GetGraphicsCaps().npotSupport = 0;
    TestVideoTexture* texture = NewVideoTexture();
    LogCapture log;
    texture->InitVideoMemory(320, 240);
    // Both 320 and 240 are not powers of two, so a count of one also shows that the warning is not
    // given per dimension.
    EXPECT_EQ(log.Count("Warning! Video texture requires non-power-of-two-textures support in hardware."), 1u);
    EXPECT_NE(texture->GetImageBuffer(), nullptr);
    // The upload keeps its width of 320 instead of being rounded to a power of two.
    EXPECT_EQ(uploads.back().desc.width, 320);
}

TEST_F(BaseVideoTextureTest, StudioRangeLumaGivesFullBlackAndWhite)
{
    // Luma 0 and 255 lie outside the studio range and exercise the clamp: the formula gives -19
    // and 278 before clamping, hence 0 and 255.
    struct Case
    {
        uint8_t y, cb, cr;
        Rgb expected;
    } cases[] = {
        {16, 128, 128, {0, 0, 0}},
        {235, 128, 128, {255, 255, 255}},
        {0, 128, 128, {0, 0, 0}},
        {255, 128, 128, {255, 255, 255}},
        // Pure red in studio range: Y 81, Cb 90, Cr 240.
        {81, 90, 240, {255, 0, 0}},
    };
    for (TextureFormat format : {TextureFormat::ARGB32, TextureFormat::RGBA32})
        for (const Case& c : cases)
        {
            TestVideoTexture* texture = NewVideoTexture();
            texture->format = format;
            // The smallest picture with a full block: four pixels sharing one chroma sample.
            texture->InitVideoMemory(2, 2);
            Picture picture = MakePicture(2, 2, {{c.y}, {c.y}}, c.cb, c.cr);
            texture->ConvertYCbCr420(picture.frame);
            const Rgb got = PixelOf(*texture, 1, 1);
            EXPECT_NEAR(got.r, c.expected.r, 1) << int(c.y) << " " << int(c.cb) << " " << int(c.cr);
            EXPECT_NEAR(got.g, c.expected.g, 1);
            EXPECT_NEAR(got.b, c.expected.b, 1);
            // The alpha byte is never written by the conversion.
            const uint8_t* p = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer());
            EXPECT_EQ(p[format == TextureFormat::ARGB32 ? 0 : 3], 255);
        }
}

// Every pixel of a picture whose samples sweep all values (wide enough for whole blocks of
// sixteen pixels and an odd tail) is the fixed-point BT.601 formula, clamped, in both layouts,
// and the alpha bytes keep their opaque value.
TEST_F(BaseVideoTextureTest, EveryPixelIsTheFixedPointFormulaInBothLayouts)
{
    // 269 pixels: sixteen blocks of sixteen, then a tail of 13 whose last pixel has no partner.
    const int width = 16 * 16 + 13;
    const int height = 512;
    const int chromaWidth = (width + 1) / 2;
    Picture picture;
    picture.y.resize(size_t(width) * height);
    picture.cb.resize(size_t(chromaWidth) * height / 2);
    picture.cr.resize(picture.cb.size());
    // The sum wraps at 256. As 3 is odd, 512 rows take every column through each luma value twice.
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            picture.y[size_t(row) * width + x] = uint8_t(x + 3 * row);
    for (int row = 0; row < height / 2; ++row)
        for (int x = 0; x < chromaWidth; ++x)
        {
            // The multipliers differ so that Cb and Cr do not move together. Down the 256 chroma
            // rows each column meets every value of both, since the row factors 1 and 7 are odd.
            picture.cb[size_t(row) * chromaWidth + x] = uint8_t(5 * x + row);
            picture.cr[size_t(row) * chromaWidth + x] = uint8_t(x + 7 * row);
        }
    // Strides equal the widths here, so rows follow one another without padding, unlike in
    // MakePicture.
    picture.frame = YCbCrFrame{picture.y.data(), picture.cb.data(), picture.cr.data(), width, height, width, chromaWidth, 0, 0, 1};
    for (TextureFormat format : {TextureFormat::ARGB32, TextureFormat::RGBA32})
    {
        TestVideoTexture* texture = NewVideoTexture();
        texture->format = format;
        texture->InitVideoMemory(width, height);
        texture->ConvertYCbCr420(picture.frame);
        int wrong = 0;
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
            {
                const int y = picture.y[size_t(row) * width + x];
                // One chroma sample serves two columns and two rows: pixel 5 of row 3 uses sample
                // 2 of chroma row 1.
                const int cb = picture.cb[size_t(row / 2) * chromaWidth + x / 2];
                const int cr = picture.cr[size_t(row / 2) * chromaWidth + x / 2];
                const Rgb expected = FormulaColour(y, cb, cr);
                // Source row 0 is the image's top row.
                const int imageRow = height - 1 - row;
                const uint8_t* p = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer() + ptrdiff_t(imageRow) * texture->GetDataWidth() + x);
                const bool same = PixelOf(*texture, x, imageRow) == expected && p[format == TextureFormat::ARGB32 ? 0 : 3] == 255;
                // Counts every wrong pixel but describes only the first three, so a broken
                // conversion does not flood the log.
                if (!same && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << row << " of y " << y << " cb " << cb << " cr " << cr;
            }
        EXPECT_EQ(wrong, 0) << (format == TextureFormat::ARGB32 ? "ARGB32" : "RGBA32");
    }
}

TEST_F(BaseVideoTextureTest, OddHeightPutsFirstRowOnTopAndThePairRowInTheSpareRow)
{
    TestVideoTexture* texture = NewVideoTexture();
    // With height 3 the second row pair consists of source rows 2 and 3, and row 3 has no place in
    // the image itself. It lands in row -1, which is why the image needs its spare row.
    texture->InitVideoMemory(4, 3);
    // Grey levels 16 + 20 k give distinct luma per source row (the fourth is the coded row
    // beyond the picture).
    Picture picture = MakePicture(4, 3, {{36}, {76}, {116}, {156}}, 128, 128);
    texture->ConvertYCbCr420(picture.frame);
    // The formula for neutral chroma, with 16 already taken off the luma: 36, 76, 116 and 156
    // become 23, 70, 116 and 163. Four distinct greys reveal any swapped row.
    const int grey[4] = {(298 * 20 + 128) >> 8, (298 * 60 + 128) >> 8, (298 * 100 + 128) >> 8, (298 * 140 + 128) >> 8};
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_EQ(PixelOf(*texture, x, 2).r, grey[0]);
        EXPECT_EQ(PixelOf(*texture, x, 1).r, grey[1]);
        EXPECT_EQ(PixelOf(*texture, x, 0).r, grey[2]);
        EXPECT_EQ(PixelOf(*texture, x, -1).r, grey[3]);
    }
}

TEST_F(BaseVideoTextureTest, OddWidthWritesItsLastColumnInsideTheRow)
{
    TestVideoTexture* texture = NewVideoTexture();
    // Width 5 leaves the fifth pixel without a partner. In the top row it is the last pixel of the
    // whole image, so writing a full pair there would run past the end.
    texture->InitVideoMemory(5, 2);
    // Row memory right after the image is owned by nothing; ASan reports a write past the row.
    Picture picture = MakePicture(5, 2, {{16, 16, 16, 16, 235}, {16, 16, 16, 16, 235}}, 128, 128);
    texture->ConvertYCbCr420(picture.frame);
    EXPECT_EQ(PixelOf(*texture, 4, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(PixelOf(*texture, 4, 1), (Rgb{255, 255, 255}));
    // The neighbour has to stay black, which shows that the white of the last column did not spill
    // backwards.
    EXPECT_EQ(PixelOf(*texture, 3, 1), (Rgb{0, 0, 0}));
}

TEST_F(BaseVideoTextureTest, YuyvGivesOpaqueArgbWithTheFirstRowOnTop)
{
    TestVideoTexture* texture = NewVideoTexture();
    texture->InitVideoMemory(4, 2);
    // Row 0 white, row 1 black; each row is Y0 Cb Y1 Cr twice.
    const uint8_t yuyv[] = {235, 128, 235, 128, 235, 128, 235, 128, 16, 128, 16, 128, 16, 128, 16, 128};
    // The overload without a row length takes the texture's width, here 4 pixels or 8 source bytes
    // per row.
    texture->ConvertYUYV(yuyv);
    const uint8_t* image = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer());
    for (int x = 0; x < 4; ++x)
    {
        // The image is stored bottom row first, so the top row starts 4 pixels in. Byte 0 is
        // alpha, byte 1 red and byte 3 blue.
        const uint8_t* top = image + (4 + x) * 4;
        const uint8_t* bottom = image + x * 4;
        EXPECT_EQ(top[0], 255);
        EXPECT_EQ(top[1], 255);
        EXPECT_EQ(top[3], 255);
        EXPECT_EQ(bottom[0], 255);
        EXPECT_EQ(bottom[1], 0);
        EXPECT_EQ(bottom[3], 0);
    }
}

// A captured YUYV picture whose bytes sweep all values, in rows long enough for whole blocks of
// pairs and a tail, gives the formula's colour with opaque alpha at every pixel.
TEST_F(BaseVideoTextureTest, EveryYuyvPixelIsTheFixedPointFormula)
{
    // 54 pixels, or 27 pairs: 16, then 8, then a tail of 3, so that runs of different lengths are
    // all needed to finish a row.
    const int width = 2 * (16 + 8 + 3);
    const int height = 256;
    std::vector<uint8_t> yuyv(size_t(width) * 2 * height);
    for (size_t i = 0; i < yuyv.size(); ++i)
        yuyv[i] = uint8_t(i * 7 + i / 512);
    TestVideoTexture* texture = NewVideoTexture();
    texture->InitVideoMemory(width, height);
    texture->ConvertYUYV(yuyv.data(), width);
    int wrong = 0;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* pair = yuyv.data() + (size_t(row) * width + (x & ~1)) * 2;
            // Both pixels of a pair share its Cb and Cr. Pixel 5 belongs to the pair starting at
            // pixel 4, byte 8 of the row, and takes its luma from byte 2 of that pair.
            const Rgb expected = FormulaColour(pair[(x & 1) * 2], pair[1], pair[3]);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer() + ptrdiff_t(height - 1 - row) * texture->GetDataWidth() + x);
            if ((Rgb{p[1], p[2], p[3]} != expected || p[0] != 255) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << row;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(BaseVideoTextureTest, UploadTextureDataSendsTheWholeImageAndFlagsTheFrame)
{
    TestVideoTexture* texture = NewVideoTexture();
    // Without an image the call must leave the frame flag alone, so nobody takes an empty texture
    // for a new frame.
    texture->UploadTextureData();
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    texture->InitVideoMemory(8, 4);
    // InitVideoMemory already uploads once and sets the flag. Both traces are cleared so that the
    // checks below see only the explicit upload.
    texture->SetDidUpdateThisFrame(false);
    device->ClearCalls();
    texture->UploadTextureData();
    EXPECT_TRUE(texture->DidUpdateThisFrame());
    EXPECT_EQ(device->Count("UploadTextureSubData2D"), 1u);
}

TEST_F(BaseVideoTextureTest, ListUpdatesOnlyPlayingTexturesAndForgetsDestroyedOnes)
{
    TestVideoTexture* playing = NewVideoTexture();
    TestVideoTexture* stopped = NewVideoTexture();
    TestVideoTexture* destroyed = NewVideoTexture();
    playing->Play();
    // Destroyed while playing, so a list that still held it would try to update it.
    destroyed->Play();
    // Raised by hand to show that the list update lowers the flag of a texture that is not
    // playing, too.
    stopped->SetDidUpdateThisFrame(true);
    DestroyVideoTexture(destroyed);
    EXPECT_EQ(GetVideoTextureCount(), 2u);
    UpdateVideoTextures();
    EXPECT_EQ(playing->updates, 1);
    EXPECT_EQ(stopped->updates, 0);
    EXPECT_FALSE(stopped->DidUpdateThisFrame());

    PauseVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    // Started again because the pause has already cleared the flag; without this the check after
    // the stop would pass by itself.
    playing->Play();
    StopVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
}
