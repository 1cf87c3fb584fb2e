// Texture2D to and from PNG, JPG and EXR files, with the fixtures of tools/image-fixtures.
#include <cstring>
#include <vector>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Image/ImageFileCodecs.h"
#include "Runtime/Testing/Image/ImageFileFixtures.h"
#include "Runtime/Testing/Memory/AddressSpaceLimit.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises Texture2D's conversion to and from image files: EncodeTo on one side, LoadImage and
// LoadImageNoUpload on the other. The tests take textures from the fixture, run one conversion and
// compare format, size, pixels, log messages and the fixture's uploads list, which is cleared
// right before a load whose uploads matter. Undecodable input is expected to end in a fixed error
// image, which HoldsErrorImage recognises. Settings that outlast a test are handled with care: the
// graphics caps entry is put back, and the address space limit is applied in a child process.
typedef texturetest::TextureDeviceTest Texture2DImageFileTest;

// Size and format are compared before the bytes, so a texture without data answers false and a
// buffer of another layout cannot match by its first bytes alone.
bool HoldsErrorImage(const Texture2D& texture)
{
    const SharedTextureData* data = texture.GetTextureData();
    if (data == nullptr || data->width != 8 || data->height != 8 || data->format != TextureFormat::RGB24)
        return false;
    uint8_t expected[kErrorImageBytes];
    WriteErrorImage(expected);
    return memcmp(data->data.data(), expected, sizeof(expected)) == 0;
}

// Success is expected exactly where the message is null. DXT5 to EXR breaks two rules, being
// compressed and not HDR, and must report the compressed one, so that check has to win.
TEST_F(Texture2DImageFileTest, EncodeToChecksTheFormatForEachKind)
{
    struct Case
    {
        TextureFormat format;
        TextureEncodeKind kind;
        const char* message;   // null: the encode succeeds
    } cases[] = {
        {TextureFormat::RGB24, kTextureEncodePNG, nullptr},
        {TextureFormat::Alpha8, kTextureEncodePNG, nullptr},
        {TextureFormat::ARGB32, kTextureEncodeJPG, nullptr},
        {TextureFormat::RGBAHalf, kTextureEncodeEXR, nullptr},
        {TextureFormat::RGBA32, kTextureEncodeEXR,
         "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format."},
        {TextureFormat::DXT5, kTextureEncodePNG,
         "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats."},
        {TextureFormat::DXT5, kTextureEncodeEXR,
         "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        Texture2D* texture = NewTexture("encoded");
        ASSERT_TRUE(texture->InitTexture(8, 4, c.format, 0, 1, -1));
        dynamic_array<uint8_t> file;
        // A new capture for each case, made after InitTexture, so a message from an earlier step
        // cannot satisfy this case.
        LogCapture log;
        EXPECT_EQ(texture->EncodeTo(file, c.kind, 0), c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.All();
            // A refused encode must also leave the output array empty, not half written.
            EXPECT_TRUE(file.empty());
        }
        else
            EXPECT_FALSE(file.empty());
    }
}

TEST_F(Texture2DImageFileTest, PNGColourTypeFollowsTheTextureFormat)
{
    Texture2D* rgb = NewTexture();
    ASSERT_TRUE(rgb->InitTexture(3, 2, TextureFormat::RGB24, 0, 1, -1));
    Texture2D* alpha = NewTexture();
    ASSERT_TRUE(alpha->InitTexture(3, 2, TextureFormat::Alpha8, 0, 1, -1));
    dynamic_array<uint8_t> rgbFile, alphaFile;
    ASSERT_TRUE(rgb->EncodeTo(rgbFile, kTextureEncodePNG, 0));
    ASSERT_TRUE(alpha->EncodeTo(alphaFile, kTextureEncodePNG, 0));
    // Byte 25 of a PNG is the colour type: 8 signature bytes, 4 of chunk length, 4 of chunk type,
    // 4 of width, 4 of height and 1 of bit depth come before it. Type 2 is RGB and 6 is RGBA, so
    // Alpha8 is widened to four channels.
    EXPECT_EQ(rgbFile[25], 2);
    EXPECT_EQ(alphaFile[25], 6);
}

TEST_F(Texture2DImageFileTest, UndecodableBytesLeaveTheErrorImageAndAnswerTrue)
{
    ASSERT_FALSE(ImageFixtureFolder().empty());
    // The GIF89a signature and a 1 x 1 size: the start of an image file that is neither PNG nor
    // JPG.
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"gif", gif},
        {"empty", {}},
        {"bad crc", ReadImageFixture("bad_crc.png")},
        {"cut", ReadImageFixture("cut_idat.png")},
        {"16385 wide", ReadImageFixture("wide.png")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = NewTexture();
        // Starts as 4 x 4 RGBA32, which differs from the error image in size and format, so a
        // match below can only come from the load.
        ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1));
        uploads.clear();
        LogCapture log;
        // True means here that the texture holds an image, not that the bytes were decoded. In the
        // empty case the size is 0 and the pointer may be null.
        EXPECT_TRUE(texture->LoadImage(c.bytes.data(), c.bytes.size(), 0, false));
        EXPECT_TRUE(HoldsErrorImage(*texture));
        // Bad input counts as a warning and must not raise an error; the error image itself is
        // uploaded once.
        EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
        EXPECT_EQ(uploads.size(), 1u);
    }
}

// PNG becomes ARGB32 and JPG becomes RGB24, unless the texture was DXT1 before and DXT5 is
// supported: then both become DXT5, the JPG without alpha included. Without that support the DXT1
// rows fall back to the uncompressed formats.
TEST_F(Texture2DImageFileTest, DecodedFilesSetTheFormatAndSize)
{
    ASSERT_FALSE(ImageFixtureFolder().empty());
    struct Case
    {
        const char* file;
        bool dxtSupport;
        TextureFormat before;
        TextureFormat after;
        int width;
        int height;
    } cases[] = {
        {"rgba.png", true, TextureFormat::RGBA32, TextureFormat::ARGB32, 5, 3},
        {"baseline.jpg", true, TextureFormat::RGBA32, TextureFormat::RGB24, 16, 16},
        {"palette_trns.png", true, TextureFormat::DXT1, TextureFormat::DXT5, 5, 3},
        {"baseline.jpg", true, TextureFormat::DXT1, TextureFormat::DXT5, 16, 16},
        {"rgba.png", false, TextureFormat::DXT1, TextureFormat::ARGB32, 5, 3},
        {"baseline.jpg", false, TextureFormat::DXT1, TextureFormat::RGB24, 16, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        GetGraphicsCaps().textureFormatSupport[int(TextureFormat::DXT5)] = c.dxtSupport;
        Texture2D* texture = NewTexture();
        ASSERT_TRUE(texture->InitTexture(4, 4, c.before, 0, 1, -1));
        std::vector<uint8_t> bytes = ReadImageFixture(c.file);
        // The mode goes with the starting format: 2 for the rows that begin as DXT1, 0 for the
        // others.
        const int mode = c.before == TextureFormat::DXT1 ? 2 : 0;
        uploads.clear();
        EXPECT_TRUE(texture->LoadImage(bytes.data(), bytes.size(), mode, false));
        EXPECT_EQ(texture->GetTextureFormat(), c.after);
        EXPECT_EQ(texture->GetDataWidth(), c.width);
        EXPECT_EQ(texture->GetDataHeight(), c.height);
        EXPECT_TRUE(texture->IsReadable());
        EXPECT_FALSE(uploads.empty());
    }
    // The caps are global, so the entry that the last rows switched off has to be switched on
    // again for later tests.
    GetGraphicsCaps().textureFormatSupport[int(TextureFormat::DXT5)] = true;
}

TEST_F(Texture2DImageFileTest, DecodedPixelsAreFlippedIntoTheTexture)
{
    std::vector<uint8_t> bytes = ReadImageFixture("palette_trns.png");
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->LoadImageNoUpload(bytes.data(), bytes.size(), 0, false));
    const SharedTextureData* data = texture->GetTextureData();
    ASSERT_NE(data, nullptr);
    // File row 0 (index (x + y) % 3, alphas 0, 128, 255) is the texture's last row; ARGB32.
    const uint8_t alphaOfIndex[3] = {0, 128, 255};
    // Byte 0 of an ARGB32 texel is its alpha. For file row 0 and x = 1 the offset is (2 * 5 + 1) *
    // 4 = 44, and the palette index 1 gives 128.
    for (int fileRow = 0; fileRow < 3; ++fileRow)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(data->data[((2 - fileRow) * 5 + x) * 4], alphaOfIndex[(x + fileRow) % 3]);

    // Not readable afterwards: the upload drops the CPU copy.
    Texture2D* unreadable = NewTexture();
    ASSERT_TRUE(unreadable->LoadImage(bytes.data(), bytes.size(), 0, true));
    EXPECT_FALSE(unreadable->IsReadable());
    // The size is still answered once the pixels are gone.
    EXPECT_EQ(unreadable->GetDataWidth(), 5);
}

TEST_F(Texture2DImageFileTest, DecompressionBombFallsBackToTheErrorImage)
{
#if defined(TOVAN_SYSTEM_ALLOCATOR)
    // Sanitizer builds: the sanitizers reserve more address space than the limit allows, and
    // their allocators abort instead of answering null.
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    std::vector<uint8_t> bytes = ReadImageFixture("bomb.png");
    // The bounds show that the fixture was really read and that it is small, under 65536 bytes, so
    // the memory is needed for decoding and not for the file.
    ASSERT_GT(bytes.size(), 1000u);
    ASSERT_LT(bytes.size(), 64u * 1024);
    Texture2D* texture = NewTexture();
    // The limit holds for a whole process, hence the child. Its exit code names the step that
    // failed: 2 for a load that answered false, 3 for a missing error image, 4 for a missing log
    // message.
    ChildResult result = RunInChild([&] {
        // The 1 GiB decode target is refused as on a machine without the memory.
        LimitAddressSpace(size_t(256) << 20);
        LogCapture log;
        if (!texture->LoadImageNoUpload(bytes.data(), bytes.size(), 0, false))
            return 2;
        if (!HoldsErrorImage(*texture))
            return 3;
        return log.Contains("not enough memory") ? 0 : 4;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
#endif
}
} // namespace
