// Texture2D's pixel operations: checks and messages, whole-level transfers, read-back through the
// device's read-back call, Resize and Compress.
#include <vector>
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises the pixel calls of Texture2D on the fixture's test device. Valid calls are judged by
// the pixels they leave, refused ones by the captured log and by what stayed unchanged. For
// ReadPixels the device's answers are replaced by lambdas that note each request, so the clipping
// can be seen in the arguments that reach the device. The Compress test counts entries in the
// fixture's uploads list and switches the DXT5 entry of the graphics caps.
typedef texturetest::TextureDeviceTest Texture2DPixelTest;

TEST_F(Texture2DPixelTest, SinglePixelsWrapAndUndefinedImagesAnswerWhite)
{
    Texture2D* texture = NewTexture("pixels");
    ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1));
    texture->SetPixel(0, 5, 1, ColorRGBAf(1, 0, 0, 1));   // wraps to x = 1
    const ColorRGBAf red = texture->GetPixel(0, 1, 1);
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.g, 0.0f);

    LogCapture log;
    // Image 1 of a texture with a single image: the call logs the valid range and answers opaque
    // white.
    const ColorRGBAf white = texture->GetPixel(1, 0, 0);
    EXPECT_TRUE(log.Contains("GetPixel called on an undefined image (valid values are 0 - 0")) << log.All();
    EXPECT_EQ(white.r, 1.0f);
    EXPECT_EQ(white.g, 1.0f);
    EXPECT_EQ(white.b, 1.0f);
    EXPECT_EQ(white.a, 1.0f);
}

TEST_F(Texture2DPixelTest, EmptyBlocksDoNothingEvenWhenNotReadable)
{
    Texture2D* texture = NewTexture("unreadable");
    texture->SetIsReadable(false);
    LogCapture log;
    // Width 0 here and height 0 in the next call. Such a block is answered before the readable
    // check and before the null pointer is used, so nothing is logged.
    texture->SetPixels(0, 0, 0, 4, nullptr, 0, 0, 0);
    EXPECT_TRUE(texture->GetPixels(0, 0, 4, 0, 0, nullptr, 0));
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    // One pixel is not an empty block, so this call does reach the readable check.
    texture->SetPixel(0, 0, 0, ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(log.Contains("Texture 'unreadable' is not readable")) << log.All();
}

TEST_F(Texture2DPixelTest, BlockOperationsCheckMipThenImage)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::RGBA32, kTextureCreateMipMaps, 1, -1));
    std::vector<ColorRGBAf> colors(4, ColorRGBAf(0, 1, 0, 1));
    LogCapture log;
    // A 4 x 4 chain has the levels 0 to 2 (4, 2 and 1 wide), so 3 is the first invalid one.
    texture->SetPixels(0, 0, 2, 2, colors.data(), 4, 3, 0);
    EXPECT_TRUE(log.Contains("Invalid mip level"));
    texture->SetPixels(0, 0, 2, 2, colors.data(), 4, 0, 2);
    EXPECT_TRUE(log.Contains("SetPixels called on an undefined image (valid values are 0 - 0"));
    // From here the log must stay empty, which shows that the valid calls below raise nothing.
    log.Clear();
    // Level 1 is 2 x 2, so the four colours fill it, and level[3] below is its last pixel.
    texture->SetPixels(0, 0, 2, 2, colors.data(), 4, 1, 0);
    std::vector<ColorRGBA32> level(4);
    ASSERT_TRUE(texture->GetPixels32(1, level.data(), 4));
    EXPECT_EQ(level[3].g, 255);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}

TEST_F(Texture2DPixelTest, GetPixels32OfBlockLevelsRaisesTheSizeAndRefusesUndecodableFormats)
{
    Texture2D* dxt = NewTexture();
    ASSERT_TRUE(dxt->InitTexture(8, 8, TextureFormat::DXT1, kTextureCreateMipMaps, 1, -1));
    // A fill that no decode can produce: DXT1 yields an alpha of 0 or 255 but not 4, so a pixel
    // that was skipped stays recognisable.
    std::vector<ColorRGBA32> buffer(16, ColorRGBA32(1, 2, 3, 4));
    LogCapture log;
    // Level 2 is 2 x 2 but is stored as one 4 x 4 block, so the buffer must hold 16 pixels; 15 is
    // one too few.
    EXPECT_FALSE(dxt->GetPixels32(2, buffer.data(), 15));
    EXPECT_TRUE(log.Contains("insufficent pixel buffer size (15), must be at least 4 x 4")) << log.All();
    EXPECT_TRUE(dxt->GetPixels32(2, buffer.data(), 16));
    for (const ColorRGBA32& c : buffer)
        EXPECT_FALSE(c.r == 1 && c.g == 2 && c.b == 3 && c.a == 4);   // every pixel decoded

    Texture2D* etc = NewTexture();
    ASSERT_TRUE(etc->InitTexture(8, 8, TextureFormat::ETC_RGB4, 0, 1, -1));
    log.Clear();
    EXPECT_FALSE(etc->GetPixels32(0, buffer.data(), 64 + 16));
    EXPECT_TRUE(log.Contains("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or "
                             "one of supported compressed formats."))
        << log.All();
}

TEST_F(Texture2DPixelTest, Pixels32CountsAndBlockBounds)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 2, TextureFormat::RGB24, 0, 1, -1));
    std::vector<ColorRGBA32> colors(8, ColorRGBA32(10, 20, 30, 40));
    LogCapture log;
    // The level has 4 * 2 = 8 pixels, and a count of 7 is refused without writing.
    texture->SetAllPixels32(0, colors.data(), 7);
    EXPECT_EQ(log.Count("SetPixels32 called with invalid number of pixels in the array"), 1u);
    // Two pixels from x = 3 would end at 5 in a texture 4 wide. A block out of bounds gives the
    // same message as a wrong count, so the total rises to 2.
    texture->SetBlockOfPixels32(3, 0, 2, 1, 0, colors.data());
    EXPECT_EQ(log.Count("SetPixels32 called with invalid number of pixels in the array"), 2u);
    texture->SetAllPixels32(0, colors.data(), 8);
    // Changed after the full write, so 99 can only reach the texture through the block call;
    // out[0] keeps its 10.
    colors[0] = ColorRGBA32(99, 98, 97, 96);
    texture->SetBlockOfPixels32(2, 1, 1, 1, 0, colors.data());
    std::vector<ColorRGBA32> out(8);
    ASSERT_TRUE(texture->GetPixels32(0, out.data(), 8));
    EXPECT_EQ(out[0].r, 10);
    EXPECT_EQ(out[0].a, 255);   // RGB24 holds no alpha
    // Pixel (2, 1) is at index 1 * 4 + 2 = 6.
    EXPECT_EQ(out[6].r, 99);
}

// The arguments of one request to the device's ReadbackImage, after Texture2D has clipped them.
struct ReadbackCall
{
    int x, y, width, height, destX, destY;
};

TEST_F(Texture2DPixelTest, ReadPixelsClipsToTextureAndTarget)
{
    std::vector<ReadbackCall> calls;
    device->answers.ReadbackImage = [&](ImageReference& image, int x, int y, int w, int h, int dx, int dy) {
        calls.push_back({x, y, w, h, dx, dy});
        // Fill the rectangle so that the flip can be seen.
        for (int row = 0; row < h; ++row)
            memset(image.GetRowPtr(dy + row) + dx * 4, row, size_t(w) * 4);
        return true;
    };
    // Captured by reference, so each case can change the width that the device reports. With 0, as
    // in the first three cases, the read is not clipped to the target.
    int targetWidth = 0;
    device->answers.GetActiveRenderTargetWidth = [&] { return targetWidth; };
    device->answers.GetActiveRenderTargetHeight = [&] { return 0; };
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(128, 4, TextureFormat::RGBA32, 0, 1, -1));

    struct Case
    {
        // The expected width follows from the clipping: 100 from x = -10 leaves 90, destX 100 in a
        // 128 wide texture leaves 28, and x = 20 in a target 50 wide leaves 30.
        int x, width, destX, target;
        bool reads;
        int readX, readWidth;
    } cases[] = {
        {-10, 100, 3, 0, true, 0, 90},     // the part left of the target is dropped
        {-200, 100, 0, 0, false, 0, 0},    // nothing left: no read at all
        {0, 100, 100, 0, true, 0, 28},     // clipped to the texture
        {20, 100, 0, 50, true, 20, 30},    // clipped to the target
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        calls.clear();
        targetWidth = c.target;
        texture->ReadPixels(0, c.x, 0, c.width, 2, c.destX, 1, false, false);
        ASSERT_EQ(calls.size(), c.reads ? 1u : 0u);
        if (c.reads)
        {
            EXPECT_EQ(calls[0].x, c.readX);
            EXPECT_EQ(calls[0].width, c.readWidth);
            // The destination does not move when the left part is cut off: the first case still
            // writes at 3.
            EXPECT_EQ(calls[0].destX, c.destX);
            EXPECT_EQ(calls[0].destY, 1);
        }
    }

    // Flip turns the read rectangle upside down in place.
    texture->ReadPixels(0, 0, 0, 4, 3, 0, 1, true, false);
    const SharedTextureData* data = texture->GetTextureData();
    // The three rows read were filled with 0, 1 and 2 and placed in texture rows 1 to 3. After the
    // flip row 1 holds 2 and row 3 holds 0; a row is 128 * 4 bytes.
    EXPECT_EQ(data->data[1 * 128 * 4], 2);
    EXPECT_EQ(data->data[3 * 128 * 4], 0);

    LogCapture log;
    calls.clear();
    // destX 128 equals the texture's width, so no column is left to write.
    texture->ReadPixels(0, 0, 0, 10, 1, 128, 0, false, false);
    EXPECT_TRUE(log.Contains("Trying to read pixels out of bounds"));
    texture->ReadPixels(0, 0, 0, -1, 1, 0, 0, false, false);
    EXPECT_TRUE(log.Contains("Negative read pixels rectangle width"));
    texture->ReadPixels(1, 0, 0, 1, 1, 0, 0, false, false);
    EXPECT_TRUE(log.Contains("ReadPixels called on undefined image 1 (valid values are 0 - 0"));
    // All three refusals have to happen before the device is asked.
    EXPECT_TRUE(calls.empty());
}

TEST_F(Texture2DPixelTest, ResizeRefusesCompressedFormatsAndUnreadableTextures)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1));
    LogCapture log;
    EXPECT_FALSE(texture->Resize(8, 8, TextureFormat::DXT1, false));
    EXPECT_TRUE(log.Contains("Can't resize to a compressed texture format"));
    // The refused call must leave the old texture whole.
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_TRUE(texture->Resize(8, 2, TextureFormat::RGB24, true));
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetTextureFormat(), TextureFormat::RGB24);
    EXPECT_GT(texture->GetMipmapCount(), 1);
    // The format asked for below is one that Resize accepts, so the refusal can only come from
    // this flag.
    texture->SetIsReadable(false);
    EXPECT_FALSE(texture->Resize(2, 2, TextureFormat::RGB24, false));
    EXPECT_TRUE(log.Contains("Texture is not readable."));
}

TEST_F(Texture2DPixelTest, CompressTurnsUncompressedTexturesIntoDXTAndUploads)
{
    Texture2D* rgb = NewTexture();
    ASSERT_TRUE(rgb->InitTexture(8, 8, TextureFormat::RGB24, 0, 1, -1));
    uploads.clear();
    rgb->Compress(false);
    // RGB24 has no alpha and goes to DXT1, while RGBA32 below goes to DXT5.
    EXPECT_EQ(rgb->GetTextureFormat(), TextureFormat::DXT1);
    EXPECT_EQ(rgb->GetMipmapCount(), 1);
    EXPECT_EQ(uploads.size(), 1u);

    Texture2D* withAlpha = NewTexture();
    ASSERT_TRUE(withAlpha->InitTexture(8, 8, TextureFormat::RGBA32, kTextureCreateMipMaps, 1, -1));
    withAlpha->Compress(true);
    EXPECT_EQ(withAlpha->GetTextureFormat(), TextureFormat::DXT5);
    // The chain is kept through the compression: 8, 4, 2 and 1.
    EXPECT_EQ(withAlpha->GetMipmapCount(), 4);

    uploads.clear();
    withAlpha->Compress(false);   // already compressed
    EXPECT_TRUE(uploads.empty());

    // Only the DXT5 entry is switched off, yet the RGB24 texture, which would become DXT1, stays
    // uncompressed too: the one entry decides for both.
    GetGraphicsCaps().textureFormatSupport[int(TextureFormat::DXT5)] = false;
    Texture2D* noSupport = NewTexture();
    ASSERT_TRUE(noSupport->InitTexture(8, 8, TextureFormat::RGB24, 0, 1, -1));
    noSupport->Compress(false);
    EXPECT_EQ(noSupport->GetTextureFormat(), TextureFormat::RGB24);
}
} // namespace
