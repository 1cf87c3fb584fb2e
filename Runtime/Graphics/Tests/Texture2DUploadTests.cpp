// Texture2D uploads on the recording device with injected capabilities: the master texture limit,
// the device's maximum size, sizes the device cannot take (scaled plus padded, or padded only),
// block rounding, the CPU copy of non-readable textures and the creation checks.
#include <cmath>
#include <cstdlib>
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

using namespace texturetest;

namespace
{
// Each test builds a texture, uploads it and then reads the fixture's uploads and params lists.
// Entries stay in call order, so with two device textures index 0 is the main texture and index 1
// the unscaled one.
typedef TextureDeviceTest Texture2DUploadTest;
}

TEST_F(Texture2DUploadTest, MasterTextureLimitNeverSkipsBelowEightTexels)
{
    // The longer side sets the chain length: 64, 32, 16, 8, 4, 2, 1 makes seven levels.
    Texture2D* texture = NewFilledTexture(64, 16, TextureFormat::RGBA32, true);
    ASSERT_EQ(texture->GetMipmapCount(), 7);
    // A limit of 3 alone would start at 8 x 2. Skipping one level already brings the height from
    // 16 to 8, and a second skip would make it 4, so the upload starts at 32 x 8 with the six
    // levels left.
    Texture::SetMasterTextureLimit(3, false);
    texture->UploadTexture();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].desc.width, 32);
    EXPECT_EQ(uploads[0].desc.height, 8);
    EXPECT_EQ(uploads[0].desc.mipCount, 6);
    const SharedTextureData& data = *texture->GetTextureData();
    // The skipped level 0 takes 64 * 16 * 4 = 4096 bytes. Comparing addresses, not contents, is
    // what shows that the device got a pointer into the record itself.
    EXPECT_EQ(uploads[0].desc.data, data.data.data() + 64 * 16 * 4) << "uploaded from the record without a copy";
}

TEST_F(Texture2DUploadTest, TexturesLargerThanTheDeviceTakes)
{
    GetGraphicsCaps().maxTextureSize = 2048;
    Texture2D* single = NewTexture();
    // Created without mips, so there is no smaller level to fall back on when 4096 exceeds the
    // device's 2048. The device gets a single 1 x 1 texel instead, whose four bytes are checked
    // below.
    ASSERT_TRUE(single->InitTexture(4096, 4096, TextureFormat::RGBA32, 0, 1, -1));
    single->UploadTexture();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].desc.width, 1);
    EXPECT_EQ(uploads[0].desc.height, 1);
    EXPECT_EQ(uploads[0].desc.graphicsFormat, GetGraphicsFormatForTexture(TextureFormat::ARGB32, 0));
    ASSERT_EQ(uploads[0].firstLevel.size(), 4u);
    EXPECT_EQ(uploads[0].firstLevel, (std::vector<uint8_t>{0xff, 0x80, 0x80, 0xff}));
    DestroyTexture(single);

    // The list must start empty again, or the checks below would read the 1 x 1 upload of the
    // first half.
    uploads.clear();
    Texture2D* mipped = NewTexture();
    // With mips the oversized top level is left out. 4096 gives 13 levels, so the chain starts at
    // 2048 and keeps 12.
    ASSERT_TRUE(mipped->InitTexture(4096, 4096, TextureFormat::Alpha8, kTextureCreateMipMaps, 1, -1));
    mipped->UploadTexture();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].desc.width, 2048);
    EXPECT_EQ(uploads[0].desc.mipCount, 12);
}

TEST_F(Texture2DUploadTest, WithoutNonPowerOfTwoSupportAScaledAndAPaddedTextureAreUploaded)
{
    // The capability has to be lowered before the texture is made and asked for its GPU size. At
    // level 0 a side of 100 goes up to the next power of two, 128.
    GetGraphicsCaps().npotSupport = 0;
    Texture2D* texture = NewFilledTexture(100, 100, TextureFormat::RGBA32, true);
    EXPECT_EQ(texture->GetGPUWidth(), 128);
    texture->UploadTexture();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].id, texture->GetMainTextureID());
    EXPECT_EQ(uploads[0].desc.width, 128);
    EXPECT_EQ(uploads[1].id, texture->GetUnscaledTextureID());
    EXPECT_EQ(uploads[1].desc.width, 128);
    // Once both device textures exist, the plain texture ID is the unscaled one, so a caller that
    // must have the scaled image has to ask for the main ID.
    EXPECT_EQ(texture->GetTextureID(), texture->GetUnscaledTextureID());
    // The texel size still comes from the 100 texel source (1 / 100) and not from the 128 texel
    // GPU image.
    EXPECT_FLOAT_EQ(texture->GetTexelSize().x, 0.01f);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().y, 0.01f);

    // The unscaled texture holds the image in its top-left corner, row by row.
    const SharedTextureData& data = *texture->GetTextureData();
    // A source row is 100 * 4 = 400 bytes while an uploaded row is 128 * 4 = 512. The second row
    // therefore starts at byte 400 in the record but at byte 512 in the upload, which is what the
    // next check compares.
    EXPECT_EQ(memcmp(uploads[1].firstLevel.data(), data.data.data(), 100 * 4), 0);
    EXPECT_EQ(memcmp(uploads[1].firstLevel.data() + 128 * 4, data.data.data() + 100 * 4, 100 * 4), 0);
}

TEST_F(Texture2DUploadTest, PaddedUsageModeUploadsOneTexture)
{
    GetGraphicsCaps().npotSupport = 0;
    Texture2D* texture = NewFilledTexture(100, 100, TextureFormat::RGBA32, true);
    // The usage mode decides how many device textures are needed, so it is set before the upload.
    texture->SetUsageModeNoApply(kTexUsageAlwaysPadded);
    texture->UploadTexture();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].desc.width, 128);
    EXPECT_FALSE(texture->HasUnscaledTexture());
    // With only the padded image the texel size follows the GPU width, 1 / 128, unlike the 0.01 of
    // the two-texture case.
    EXPECT_FLOAT_EQ(texture->GetTexelSize().x, 1.0f / 128.0f);
}

TEST_F(Texture2DUploadTest, BlockFormatsRoundUpAndScaleInRGBA32)
{
    Texture2D* texture = NewTexture();
    // DXT5 stores blocks of 4 x 4 texels, so 30 is rounded up to 32, which is eight whole blocks
    // per side.
    ASSERT_TRUE(texture->InitTexture(30, 30, TextureFormat::DXT5, 0, 1, -1));
    EXPECT_EQ(texture->GetGPUWidth(), 32);
    EXPECT_EQ(texture->GetGPUHeight(), 32);
    texture->UploadTexture();
    ASSERT_EQ(uploads.size(), 2u);
    // The scaled main texture is uploaded as RGBA32, while the unscaled one keeps the DXT5 format
    // of the source.
    EXPECT_EQ(uploads[0].desc.graphicsFormat, GetGraphicsFormatForTexture(TextureFormat::RGBA32, 0));
    EXPECT_EQ(uploads[1].desc.graphicsFormat, GetGraphicsFormatForTexture(TextureFormat::DXT5, 0));
}

TEST_F(Texture2DUploadTest, NonReadableTextureDropsItsCpuCopyAfterUpload)
{
    Texture2D* texture = NewFilledTexture(8, 8, TextureFormat::RGBA32, false);
    // Readability is read during the upload, so it has to be cleared first. Without it the upload
    // goes out with the keep flag unset and the record is gone afterwards.
    texture->SetIsReadable(false);
    texture->UploadTexture();
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(uploads[0].desc.uploadFlags & kTextureUploadKeepCpuCopy, 0u);
}

TEST_F(Texture2DUploadTest, ApplyMakingNoLongerReadableUploadsOnceAndKeepsTheGpuCopy)
{
    Texture2D* texture = NewFilledTexture(8, 8, TextureFormat::RGBA32, true);
    // The second argument gives up readability in the same call that uploads. From then on the
    // device holds the only copy.
    texture->Apply(false, true);
    EXPECT_EQ(uploads.size(), 1u);
    EXPECT_FALSE(texture->CanBeReuploaded());
    // An unforced unload must not destroy a texture that can't be uploaded again, so it stays
    // uploaded.
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(texture->IsUploaded());
    // There are no CPU pixels left to send, so this call has to leave the upload count at one.
    texture->UploadToGfxDevice();
    EXPECT_EQ(uploads.size(), 1u);
}

TEST_F(Texture2DUploadTest, ApplyOnACompressedTextureDoesNotRebuildMips)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(16, 16, TextureFormat::DXT1, kTextureCreateMipMaps, 1, -1));
    LogCapture log;
    // A mip rebuild is requested on block-compressed data. The request must not log an error and
    // must not stop the upload.
    texture->Apply(true, false);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
    EXPECT_EQ(uploads.size(), 1u);
}

TEST_F(Texture2DUploadTest, SharedRecordIsCopiedBeforeAWrite)
{
    Texture2D* first = NewFilledTexture(4, 4, TextureFormat::RGBA32, false);
    Texture2D* second = NewFilledTexture(4, 4, TextureFormat::RGBA32, false);
    // The reference taken here is the caller's own and is released below. Both textures still
    // point at the same record after that release, so sharing doesn't depend on the caller's
    // reference.
    SharedTextureData* shared = first->GetSharedTextureData();
    ASSERT_TRUE(second->ShareTextureData(shared));
    ReleaseSharedTextureData(shared);
    EXPECT_EQ(first->GetTextureData(), second->GetTextureData());
    // While two textures use one record, asking for writable data gives the second its own copy.
    // Writing through the plain shared record would change the first texture too.
    SharedTextureData* written = second->GetWritableTextureData();
    EXPECT_NE(written, first->GetTextureData());
    written->data[0] = 0x42;
    EXPECT_NE(first->GetTextureData()->data[0], 0x42);
}

TEST_F(Texture2DUploadTest, InitTextureRefusesWhatItCannotHold)
{
    // The format is kept as an int so that the table can hold 37, which is not a valid format.
    struct Case { int width, height, format; const char* message; };
    // 16385 is one past the largest side. The last case uses 16384 and is refused for its format,
    // which shows that this width passes the size check.
    const Case cases[] = {
        {16385, 4, int(TextureFormat::RGBA32), "Texture has out of range width / height"},
        {-1, 4, int(TextureFormat::RGBA32), "Texture has out of range width / height"},
        {16384, 4, 37, "TextureFormat is invalid!"},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = NewTexture();
        LogCapture log;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, TextureFormat(c.format), 0, 1, -1));
        // The message must appear exactly once, and the refused texture must be left without a
        // record.
        EXPECT_EQ(log.Count(c.message), 1u) << log.All();
        EXPECT_EQ(texture->GetTextureData(), nullptr);
    }
    // The format itself is valid here and only the device lacks it. The support table is indexed
    // by the format's number, and the same number, 17, appears in the message.
    GetGraphicsCaps().textureFormatSupport[int(TextureFormat::RGBAHalf)] = false;
    Texture2D* texture = NewTexture();
    LogCapture log;
    EXPECT_FALSE(texture->InitTexture(4, 4, TextureFormat::RGBAHalf, 0, 1, -1));
    EXPECT_EQ(log.Count("TextureFormat 17 is not supported on this platform"), 1u) << log.All();
}

// Textures are made before the device exists (loading); a float format then is not refused, and
// the check does not read capabilities that are not there.
TEST_F(Texture2DUploadTest, InitTextureBeforeTheCapabilitiesExistTakesAFloatFormat)
{
    // The body runs in a death test child process, so destroying the capabilities there doesn't
    // take them from the tests that follow. Exit code 0 stands for a created texture that has its
    // data.
    EXPECT_EXIT(
        {
            Texture2D* texture = NewTexture();
            DestroyGraphicsCapsInstance();
            const bool made = texture->InitTexture(4, 4, TextureFormat::RGBAHalf, 0, 1, -1);
            std::_Exit(made && texture->GetTextureData() != nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Texture2DUploadTest, GpuSizeFollowsTheNonPowerOfTwoLevel)
{
    struct Case { int npot; bool mips; int expected; };
    // Level 0 rounds 100 up to 128 with or without mips, level 1 only with mips, and level 2 keeps
    // 100 even with mips.
    const Case cases[] = {{0, true, 128}, {0, false, 128}, {1, true, 128}, {1, false, 100}, {2, true, 100}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npotSupport = c.npot;
        EXPECT_EQ(Texture2D::GetGPUSize(100, c.mips, TextureFormat::RGBA32), c.expected) << c.npot << " " << c.mips;
    }
    // Stored sizes reach this before they are checked.
    EXPECT_EQ(Texture2D::GetGPUSize(INT32_MAX, true, TextureFormat::DXT1), 1 << 30);
    // A negative size gives 0 and is not rounded to a block or a power of two.
    EXPECT_EQ(Texture2D::GetGPUSize(-5, false, TextureFormat::DXT1), 0);
}

TEST_F(Texture2DUploadTest, SettingsReachTheDeviceForBothTextures)
{
    GetGraphicsCaps().npotSupport = 0;
    Texture2D* texture = NewFilledTexture(100, 100, TextureFormat::RGBA32, false);
    texture->GetSettingsForWriting().m_FilterMode = kTexFilterTrilinear;
    texture->UploadTexture();
    // Each of the two device textures gets its own settings, since sampling may go through either
    // ID.
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].id, texture->GetMainTextureID());
    EXPECT_EQ(params[1].id, texture->GetUnscaledTextureID());
    EXPECT_EQ(params[0].params.filterMode, kTexFilterBilinear) << "trilinear without mips";
}

TEST_F(Texture2DUploadTest, StreamedRequestSkipsTopLevelsAndFlagsConversion)
{
    Texture2D* texture = NewFilledTexture(64, 16, TextureFormat::RGBA32, true);
    AsyncTextureUploadRequest request;
    // The second argument is the number of levels to skip. As with the master limit, 3 is cut to 1
    // for a 64 x 16 texture.
    texture->FillAsyncUploadRequest(request, 3);
    EXPECT_EQ(request.width, 32) << "never below 8 texels";
    EXPECT_EQ(request.height, 8);
    EXPECT_EQ(GetRequestMipCount(request), 6);
    // The offset passes over level 0, 64 * 16 * 4 = 4096 bytes. The size covers the six levels
    // that follow, 256 + 64 + 16 + 4 + 2 + 1 = 343 texels or 1372 bytes.
    EXPECT_EQ(request.streamOffset, uint64_t(64 * 16 * 4));
    EXPECT_EQ(request.dataSize, uint64_t(CalculateImageMipMapSize(32, 8, TextureFormat::RGBA32, 6)));
    EXPECT_FALSE(request.needsConversion);

    // From here on the device needs power of two sizes, so the 100 x 100 textures below can't be
    // sent as they are stored.
    GetGraphicsCaps().npotSupport = 0;
    Texture2D* npot = NewFilledTexture(100, 100, TextureFormat::RGBA32, false);
    AsyncTextureUploadRequest converted;
    npot->FillAsyncUploadRequest(converted, 0);
    EXPECT_TRUE(converted.needsConversion);
    EXPECT_EQ(converted.gpuWidth, 128);
    EXPECT_TRUE(converted.hasUnscaledTexture);
    EXPECT_EQ(converted.unscaledTextureId, npot->GetUnscaledTextureID());
    // Filling the request is enough to make the unscaled ID the current one. No direct upload is
    // made in this test.
    EXPECT_EQ(npot->GetTextureID(), npot->GetUnscaledTextureID());
    // The conversion makes both images at the GPU size: scaled for the main texture, padded for
    // the unscaled one.
    for (const DerivedUploadImage* image : {&converted.derivedA, &converted.derivedB})
    {
        EXPECT_EQ(image->width, 128);
        EXPECT_EQ(image->height, 128);
        EXPECT_EQ(image->mipCount, 1);
        EXPECT_EQ(image->imageSize, uint64_t(128 * 128 * 4));
        EXPECT_EQ(image->format, TextureFormat::RGBA32);
    }

    // An always padded texture needs only the padded image.
    Texture2D* padded = NewFilledTexture(100, 100, TextureFormat::RGBA32, false);
    // As in the direct upload, this mode drops the scaled image, so only derivedB is filled.
    padded->SetUsageModeNoApply(kTexUsageAlwaysPadded);
    AsyncTextureUploadRequest paddedRequest;
    padded->FillAsyncUploadRequest(paddedRequest, 0);
    EXPECT_FALSE(paddedRequest.derivedA.IsUsed());
    EXPECT_TRUE(paddedRequest.derivedB.IsUsed());
}
