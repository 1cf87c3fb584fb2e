// Cubemap on the recording device with injected capabilities: the creation checks, mip rebuilding,
// the upload as one cube (and its refusal of records that are not six square faces), the faces
// that arrive through the asynchronous path, seam smoothing and the stored form.
#include <cstring>
#include "Runtime/Graphics/Tests/TextureKindTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Image/PixelAccess.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

using namespace texturetest;

namespace
{
typedef TextureKindTest CubemapTest;

void FillCubeWithColor(Cubemap& cube, const ColorRGBAf& color)
{
    for (int face = 0; face < 6; ++face)
        for (int mip = 0; mip < cube.GetMipmapCount(); ++mip)
        {
            ImageReference view;
            ASSERT_TRUE(cube.GetWriteImageReference(view, face, mip));
            for (int y = 0; y < view.GetHeight(); ++y)
                for (int x = 0; x < view.GetWidth(); ++x)
                    view.SetImagePixel(x, y, 1, 1, color);
        }
}
}

TEST_F(CubemapTest, CreationChecks)
{
    struct Case
    {
        int width, height, npotSupport, mipCount, flags;
        const char* message;   // null: accepted
    };
    const Case cases[] = {
        {64, 32, 2, -1, 0, "Cubemap faces must be square"},
        {48, 48, 0, -1, 0, "NPOT Cubemaps are not supported"},
        {48, 48, 1, -1, kTextureCreateMipMaps, nullptr},
        {48, 48, 1, 3, kTextureCreateMipMaps, "NPOT Cubemaps are not supported"},
        {48, 48, 2, 3, kTextureCreateMipMaps, nullptr},
        {64, 64, 0, -1, kTextureCreateMipMaps, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " npot " << c.npotSupport << " mips " << c.mipCount);
        GetGraphicsCaps().npotSupport = c.npotSupport;
        Cubemap* cube = NewKind<Cubemap>();
        LogCapture log;
        const bool accepted = cube->InitTexture(c.width, c.height, TextureFormat::RGBA32, c.flags, 1, c.mipCount);
        EXPECT_EQ(accepted, c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.Count(c.message), 1u) << log.All();
            EXPECT_EQ(cube->GetTextureData(), nullptr);
        }
        else
        {
            // Whatever image count was asked for, a cube holds six.
            ASSERT_NE(cube->GetTextureData(), nullptr);
            EXPECT_EQ(cube->GetTextureData()->imageCount, 6);
            EXPECT_EQ(cube->GetDimension(), kTexDimCUBE);
            EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
        }
        DestroyKind(cube);
    }
}

TEST_F(CubemapTest, MipRebuildRefusesCompressedCubesAndIgnoresSingleLevels)
{
    Cubemap* compressed = NewKind<Cubemap>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, TextureFormat::DXT5, kTextureCreateMipMaps, 6, -1));
    const std::vector<uint8_t> before(compressed->GetTextureData()->data.begin(), compressed->GetTextureData()->data.end());
    {
        LogCapture log;
        compressed->RebuildMipMap();
        EXPECT_EQ(log.Count("Rebuilding mipmaps of compressed textures is not supported"), 1u);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), compressed->GetTextureData()->data.begin()));

    Cubemap* single = NewFilledCube(4, TextureFormat::RGBA32, false);
    LogCapture log;
    single->RebuildMipMap();
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(CubemapTest, MipRebuildWorksFaceByFace)
{
    Cubemap* cube = NewKind<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, TextureFormat::RGBAFloat, kTextureCreateMipMaps, 6, -1));
    for (int face = 0; face < 6; ++face)
    {
        ImageReference top;
        ASSERT_TRUE(cube->GetWriteImageReference(top, face, 0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                top.SetImagePixel(x, y, 1, 1, ColorRGBAf(float(face) / 8.0f, 0, 0, 1));
    }
    cube->RebuildMipMap();
    for (int face = 0; face < 6; ++face)
    {
        ImageReference last;
        ASSERT_TRUE(cube->GetReadImageReference(last, face, 2));
        const ColorRGBAf c = GetImagePixel(last.GetImageData(), 1, 1, TextureFormat::RGBAFloat, 1, 1, 0, 0);
        EXPECT_FLOAT_EQ(c.r, float(face) / 8.0f);
    }
}

TEST_F(CubemapTest, UploadSendsSixFacesAsOneCubeWithClampedWraps)
{
    Cubemap* cube = NewFilledCube(8, TextureFormat::RGBA32, true);
    cube->SetWrapMode(0);
    params.clear();
    cube->UploadTexture();
    ASSERT_EQ(kindUploads.size(), 1u);
    const RecordedKindUpload& up = kindUploads[0];
    EXPECT_STREQ(up.call, "UploadTextureCube");
    EXPECT_EQ(up.id, cube->GetMainTextureID());
    const SharedTextureData& data = *cube->GetTextureData();
    EXPECT_EQ(up.desc.dataSize, uint64_t(data.imageSize) * 6);
    EXPECT_EQ(up.desc.imageSize, uint64_t(data.imageSize));
    EXPECT_EQ(up.desc.width, 8);
    EXPECT_EQ(up.desc.mipCount, 4);
    EXPECT_EQ(up.desc.uploadFlags & kTextureUploadPixelsStayValid, kTextureUploadPixelsStayValid);
    EXPECT_EQ(up.desc.data, data.data.data());
    EXPECT_EQ(uploads.size(), 0u) << "no 2D upload";
    EXPECT_EQ(cube->GetWrapModeU(), 1);
    EXPECT_EQ(cube->GetWrapModeV(), 1);
    EXPECT_EQ(cube->GetWrapModeW(), 1);
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.back().params.dimension, kTexDimCUBE);
    EXPECT_EQ(params.back().params.wrapW, 1);
    EXPECT_EQ(Texture::FindTextureByID(cube->GetMainTextureID()), cube);

    // A non-readable cube lets go of its pixels after the upload.
    cube->SetIsReadable(false);
    cube->UploadTexture();
    EXPECT_EQ(cube->GetTextureData(), nullptr);
}

TEST_F(CubemapTest, RecordsThatAreNotSixFacesAreNotUploaded)
{
    // The Texture2D initialisation can leave a cube object with five images.
    Cubemap* cube = NewKind<Cubemap>();
    ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, TextureFormat::RGBA32, 0, 5, -1));
    LogCapture log;
    cube->UploadTexture();
    EXPECT_EQ(log.Count("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"), 1u);
    EXPECT_EQ(kindUploads.size(), 0u);
    EXPECT_FALSE(cube->IsUploaded());

    {
        LogCapture rebuild;
        Cubemap* mipped = NewKind<Cubemap>();
        ASSERT_TRUE(mipped->Texture2D::InitTexture(4, 4, TextureFormat::RGBA32, kTextureCreateMipMaps, 5, -1));
        mipped->RebuildMipMap();
        EXPECT_EQ(rebuild.Count("Cubemap must have 6 faces"), 1u);
    }
}

TEST_F(CubemapTest, FacesFromTheAsynchronousPath)
{
    std::vector<uint8_t> pixels(6 * 16 * 4, 7);
    ASSERT_TRUE(UploadCubemapFaces(42, pixels.data(), pixels.size(), 16 * 4, 4, 4, 1, TextureFormat::RGBA32, kTextureUploadPixelsStayValid, 1, device));
    ASSERT_EQ(kindUploads.size(), 1u);
    EXPECT_EQ(kindUploads[0].id, 42);
    EXPECT_EQ(kindUploads[0].desc.imageSize, 64u);
    EXPECT_EQ(kindUploads[0].desc.dataSize, pixels.size());
    EXPECT_EQ(kindUploads[0].desc.graphicsFormat, GetGraphicsFormatForTexture(TextureFormat::RGBA32, 1));

    // A crunched stream that does not unpack reports failure and reaches no device.
    std::vector<uint8_t> garbage(64, 0x5A);
    LogCapture log;
    EXPECT_FALSE(UploadCubemapFaces(43, garbage.data(), garbage.size(), 0, 4, 4, 1, TextureFormat::DXT1Crunched, 1, 0, device));
    EXPECT_EQ(kindUploads.size(), 1u);
}

TEST_F(CubemapTest, SmoothingKeepsWhiteAndBlackExactInSRGB)
{
    for (float value : {1.0f, 0.0f})
    {
        Cubemap* cube = NewKind<Cubemap>();
        ASSERT_TRUE(cube->InitTexture(8, 8, TextureFormat::RGBAFloat, kTextureCreateMipMaps, 6, -1));
        cube->SetColorSpaceNoApply(1);
        FillCubeWithColor(*cube, ColorRGBAf(value, value, value, value));
        cube->SmoothEdges(4);
        const SharedTextureData& data = *cube->GetTextureData();
        const float* floats = reinterpret_cast<const float*>(data.data.data());
        const size_t count = size_t(data.imageSize * 6) / sizeof(float);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(floats[i], value) << "float " << i;
    }
}

TEST_F(CubemapTest, SmoothingJoinsTheSeams)
{
    Cubemap* cube = NewKind<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(8, 8, TextureFormat::RGBAFloat, kTextureCreateMipMaps, 6, -1));
    for (int face = 0; face < 6; ++face)
    {
        ImageReference top;
        ASSERT_TRUE(cube->GetWriteImageReference(top, face, 0));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                top.SetImagePixel(x, y, 1, 1, ColorRGBAf(float(face), float(x), float(y), 1));
    }
    cube->SmoothEdges(2);
    // Face 0's left column meets face 4's right column, row for row.
    ImageReference face0, face4;
    ASSERT_TRUE(cube->GetReadImageReference(face0, 0, 0));
    ASSERT_TRUE(cube->GetReadImageReference(face4, 4, 0));
    for (int y = 1; y < 7; ++y)
    {
        const ColorRGBAf a = GetImagePixel(face0.GetImageData(), 8, 8, TextureFormat::RGBAFloat, 1, 1, 0, y);
        const ColorRGBAf b = GetImagePixel(face4.GetImageData(), 8, 8, TextureFormat::RGBAFloat, 1, 1, 7, y);
        EXPECT_EQ(a.r, b.r);
        EXPECT_EQ(a.r, 2.0f);
        EXPECT_EQ(a.g, b.g);
    }
}

TEST_F(CubemapTest, SmoothingWithoutPixelsChangesNothing)
{
    Cubemap* cube = NewFilledCube(8, TextureFormat::RGBA32, true);
    cube->SetIsReadable(false);
    cube->UploadTexture();
    ASSERT_EQ(cube->GetTextureData(), nullptr);
    device->ClearCalls();
    LogCapture log;
    cube->SmoothEdges(2);
    EXPECT_EQ(log.Count("Can't draw into cubemap"), 4u) << "once per level";
    EXPECT_EQ(log.Entries().size(), 4u);
    EXPECT_EQ(cube->GetTextureData(), nullptr);
    EXPECT_EQ(device->Calls().size(), 0u);

    // Width 0 and a single level do nothing at all.
    Cubemap* single = NewFilledCube(8, TextureFormat::RGBA32, false);
    const std::vector<uint8_t> before(single->GetTextureData()->data.begin(), single->GetTextureData()->data.end());
    single->SmoothEdges(4);
    Cubemap* mipped = NewFilledCube(8, TextureFormat::RGBA32, true);
    const std::vector<uint8_t> mippedBefore(mipped->GetTextureData()->data.begin(), mipped->GetTextureData()->data.end());
    mipped->SmoothEdges(0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), single->GetTextureData()->data.begin()));
    EXPECT_TRUE(std::equal(mippedBefore.begin(), mippedBefore.end(), mipped->GetTextureData()->data.begin()));
}

TEST_F(CubemapTest, StoredFormKeepsTheSourceTextures)
{
    Cubemap* source = NewFilledCube(4, TextureFormat::RGBA32, true);
    Texture2D* face = NewTexture("face");
    source->SetSourceTexture(2, PPtr<Texture2D>(face));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);

    Cubemap* streamed = NewKind<Cubemap>();
    ASSERT_TRUE(ReadObjectFromByteArray(*streamed, bytes));
    storedlayout::StoredObject stored;
    storedlayout::Store(*source, stored);
    Cubemap* typeTreeRead = NewKind<Cubemap>();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *typeTreeRead));
    for (Cubemap* read : {streamed, typeTreeRead})
    {
        ASSERT_EQ(read->GetSourceTextureCount(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(read->GetSourceTexture(i).GetInstanceID(), i == 2 ? face->GetInstanceID() : 0) << i;
        ASSERT_NE(read->GetTextureData(), nullptr);
        EXPECT_EQ(read->GetTextureData()->imageCount, 6);
        EXPECT_EQ(memcmp(read->GetTextureData()->data.data(), source->GetTextureData()->data.data(), size_t(source->GetTextureData()->imageSize * 6)), 0);
    }
}

TEST_F(CubemapTest, StoredCubesThatAreNotSixSquareFacesAreRefused)
{
    // Written through the Texture2D layout, which allows any count and shape.
    struct Case { int width, height, images; };
    const Case cases[] = {{4, 4, 5}, {8, 4, 6}};
    for (const Case& c : cases)
    {
        Cubemap* source = NewKind<Cubemap>();
        ASSERT_TRUE(source->Texture2D::InitTexture(c.width, c.height, TextureFormat::RGBA32, 0, c.images, -1));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToByteArray(*source, bytes);
        Cubemap* read = NewKind<Cubemap>();
        LogCapture log;
        (void)ReadObjectFromByteArray(*read, bytes);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_TRUE(log.Contains("needs six square faces"));
        EXPECT_EQ(read->GetTextureData(), nullptr);
        read->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(kindUploads.size(), 0u);
    }
}
