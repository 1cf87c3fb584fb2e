// Texture copies and conversions on the recording device: the argument checks with their
// messages, the region rule at the level's edge and near the 32-bit limit, the CPU copy kept in
// step, and the conversions that are refused before anything is drawn.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/RenderTextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Adds the temporary render texture pool and texture copy support to the render texture fixture.
// Textures made by a test go into objects, which TearDown destroys.
class TextureCopyTest : public rttest::RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        CreateTempRenderTexturePool();
        GetGraphicsCaps().copyTextureSupport = 31;
    }
    void TearDown() override
    {
        // The objects go first, while the pool and the base fixture's set-up are still there.
        for (Object* object : objects)
            DestroySingleObject(object);
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        DeleteTempRenderTexturePool();
        // The capabilities outlive the fixture, so the value from SetUp must not leak into later
        // tests.
        GetGraphicsCaps().copyTextureSupport = 0;
        RenderTextureTest::TearDown();
    }

    // A readable RGBA32 texture without mips, every byte `fill`.
    Texture2D* NewFilled(int size, uint8_t fill, TextureFormat format = TextureFormat::RGBA32, bool mips = false)
    {
        Texture2D* texture = NewObject<Texture2D>();
        objects.push_back(texture);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(texture->InitTexture(size, size, format, mips ? kTextureCreateMipMaps : 0, 1, -1));
        SharedTextureData* data = texture->GetWritableTextureData();
        // imageSize takes in the whole mip chain, so with mips each level gets the fill byte too.
        memset(data->data.data(), fill, size_t(data->imageSize));
        return texture;
    }

    // Holds whatever TearDown must destroy; a test that creates an object without NewFilled has to
    // add it here itself.
    std::vector<Object*> objects;
};

TEST_F(TextureCopyTest, RegionMustFitBothLevelsCheckedWithoutWrapping)
{
    struct Case
    {
        int32_t srcX, srcY, width, height, dstX, dstY;
        bool copies;
        const char* message;
    };
    // The large rows guard against 32-bit wrapping: 2147483632 + 32 is 2147483664, which would
    // wrap to -2147483632 and seem to fit a 16-wide level. Where both sides are out of range, as
    // with width 32 and dstX 0x7FFFFFF0, the source is the one reported.
    const Case cases[] = {
        {8, 0, 8, 8, 0, 0, true, nullptr},   // ends exactly at the edge
        {4, 4, 0, 0, 16, 16, true, nullptr}, // empty region inside the bounds
        {9, 0, 8, 8, 0, 0, false, "region not fitting in source element (srcX 9, srcY 0, srcWidth 8, srcHeight 8, srcMip 0)"},
        {0x7FFFFFF0, 0, 32, 8, 0, 0, false, "region not fitting in source element (srcX 2147483632, srcY 0, srcWidth 32, srcHeight 8, srcMip 0)"},
        {0, 0, 0x7FFFFFF0, 8, 0, 0, false, "region not fitting in source element"},
        {0, 0, 8, 8, 9, 0, false, "region not fitting in destination element (dstX 9, dstY 0, srcWidth 8, srcHeight 8, dstMip 0)"},
        {0, 0, 32, 8, 0x7FFFFFF0, 0, false, "region not fitting in source element"},
        {0, 0, 8, 8, 0x7FFFFFF0, 0, false, "region not fitting in destination element (dstX 2147483632"},
        {-1, 0, 8, 8, 0, 0, false, "negative region coordinate or size (srcX -1, srcY 0, srcWidth 8, srcHeight 8, dstX 0, dstY 0)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.srcX << " " << c.width << " " << c.dstX);
        Texture2D* source = NewFilled(16, 0xAA);
        Texture2D* destination = NewFilled(16, 0x11);
        // Drops the calls made while creating the two textures, so the count below belongs to this
        // copy alone.
        device->ClearCalls();
        LogCapture log;
        EXPECT_EQ(CopyTexture(source, 0, 0, c.srcX, c.srcY, c.width, c.height, destination, 0, 0, c.dstX, c.dstY), c.copies);
        // A refused region must not reach the device; an empty one that fits still does.
        EXPECT_EQ(device->Count("CopyTextureRegion"), c.copies ? 1u : 0u);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << (log.Entries().empty() ? "" : log.Entries()[0].message);
        }
        const SharedTextureData& written = *destination->GetTextureData();
        size_t changed = 0;
        // The source byte 0xAA differs from the fill 0x11, so each copied byte counts as one
        // change. An 8 x 8 region gives 8 * 8 * 4 = 256, while the empty region and the refused
        // ones give 0.
        for (size_t i = 0; i < size_t(written.imageSize); ++i)
            changed += written.data[i] != 0x11;
        EXPECT_EQ(changed, c.copies ? size_t(c.width) * size_t(c.height) * 4 : 0u);
    }
}

TEST_F(TextureCopyTest, IdenticalSourceAndDestinationAreRefused)
{
    // Mips are needed for the last check, which copies level 0 (16 x 16) to level 1 (8 x 8) of the
    // same texture.
    Texture2D* texture = NewFilled(16, 0x20, TextureFormat::RGBA32, true);
    LogCapture log;
    EXPECT_FALSE(CopyTexture(texture, texture));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."));
    log.Clear();
    // The element overload has its own check and message, which names the element and mip of both
    // sides.
    EXPECT_FALSE(CopyTexture(texture, 0, 0, texture, 0, 0));
    EXPECT_TRUE(log.Contains("identical source and destination element (srcElement 0, srcMip 0, dstElement 0, dstMip 0)."));
    // Into its own next level: not identical, but the sizes differ.
    log.Clear();
    EXPECT_FALSE(CopyTexture(texture, 0, 0, texture, 0, 1));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching sizes (src 16x16 dst 8x8)"));
    // Counted over all three attempts: none of them got as far as a device call.
    EXPECT_EQ(device->Count("CopyTexture") + device->Count("CopyTextureElement"), 0u);
}

TEST_F(TextureCopyTest, WholeAndElementCopiesKeepTheCpuDataInStep)
{
    Texture2D* source = NewFilled(8, 0x5A, TextureFormat::RGBA32, true);
    Texture2D* destination = NewFilled(8, 0x00, TextureFormat::RGBA32, true);
    ASSERT_TRUE(CopyTexture(source, destination));
    // The comparison runs over imageSize, so the smaller levels must match as well as level 0.
    EXPECT_EQ(memcmp(source->GetTextureData()->data.data(), destination->GetTextureData()->data.data(), size_t(source->GetTextureData()->imageSize)), 0);
    EXPECT_EQ(device->Count("CopyTexture"), 1u);

    // A new zeroed destination, so matching bytes can only come from the copy by element.
    Texture2D* other = NewFilled(8, 0x00, TextureFormat::RGBA32, true);
    ASSERT_TRUE(CopyTexture(source, 0, other, 0));
    // Copying an element without naming a mip issues one device call per level: an 8 x 8 texture
    // has levels 8, 4, 2 and 1, so four calls.
    EXPECT_EQ(device->Count("CopyTextureElement"), size_t(source->GetMipmapCount()));
    EXPECT_EQ(memcmp(source->GetTextureData()->data.data(), other->GetTextureData()->data.data(), size_t(source->GetTextureData()->imageSize)), 0);

    LogCapture log;
    Texture2D* wider = NewFilled(16, 0x00);
    EXPECT_FALSE(CopyTexture(source, wider));
    EXPECT_TRUE(log.Contains("mismatching texture sizes (src 8x8x1 dst 16x16x1)"));
}

TEST_F(TextureCopyTest, WholeVolumeCopiesKeepTheCpuDataInStep)
{
    Texture3D* volumes[3];
    // Width, height and depth. The first two volumes match and the third is twice as deep, so
    // level 0 alone is 4 * 4 * 2 * 4 = 128 bytes against 256.
    const int sides[3][3] = {{4, 4, 2}, {4, 4, 2}, {4, 4, 4}};
    for (int i = 0; i < 3; ++i)
    {
        volumes[i] = NewObject<Texture3D>();
        objects.push_back(volumes[i]);
        ASSERT_TRUE(volumes[i]->InitTexture(sides[i][0], sides[i][1], sides[i][2], TextureFormat::RGBA32, true));
    }
    // Fills the whole chain of the source, since GetDataSize is also the length compared after the
    // copy.
    memset(volumes[0]->GetWritablePixelData(), 0x3C, size_t(volumes[0]->GetDataSize()));
    ASSERT_TRUE(CopyTexture(volumes[0], volumes[1]));
    EXPECT_EQ(memcmp(volumes[0]->GetPixelData(), volumes[1]->GetPixelData(), size_t(volumes[0]->GetDataSize())), 0);
    EXPECT_EQ(device->Count("CopyTexture"), 1u);

    // A deeper volume has a larger chain: the CPU copy stops rather than overrun either buffer.
    LogCapture log;
    EXPECT_FALSE(CopyTexture(volumes[0], volumes[2]));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching texture data sizes")) << log.All();
    // The test never writes to this volume, so 0xCD is what it held from its creation; a copied
    // byte would be 0x3C.
    EXPECT_EQ(volumes[2]->GetPixelData()[0], 0xCD);
}

TEST_F(TextureCopyTest, ConversionsThatCannotBeDrawnAreRefused)
{
    LogCapture log;
    Texture2D* source = NewFilled(8, 0x40);
    Texture2D* compressed = NewFilled(8, 0x00, TextureFormat::DXT5);
    // Converting draws into the destination's format, and a block-compressed format such as DXT5
    // cannot be a render target. The 12 in the message is the format's number.
    EXPECT_FALSE(ConvertTexture(source, compressed));
    EXPECT_TRUE(log.Contains("Unsupported destination format in Graphics.ConvertTexture (12). This is likely because the device does not support this format as a rendertarget format."));

    log.Clear();
    GraphicsCaps& caps = GetGraphicsCaps();
    // A copy, not a reference, so the two fields changed below can be put back to their earlier
    // values.
    const GraphicsCaps saved = caps;
    caps.maxTextureArraySlices = 16;
    caps.shaderCaps |= 0x400u | 0x2000u;   // the abilities 2D arrays need
    Texture2DArray* arraySource = NewObject<Texture2DArray>();
    Texture2DArray* arrayDestination = NewObject<Texture2DArray>();
    objects.push_back(arraySource);
    objects.push_back(arrayDestination);
    // The raised slice limit and ability bits have to be in place before the arrays are
    // initialised.
    ASSERT_TRUE(arraySource->InitTexture(8, 8, 2, TextureFormat::RGBA32, false));
    ASSERT_TRUE(arrayDestination->InitTexture(8, 8, 2, TextureFormat::RGBA32, false));
    // Both arrays are RGBA32, a format that can be drawn to, so the refusal here comes from the
    // texture type and not from the format.
    EXPECT_FALSE(ConvertTexture(arraySource, arrayDestination));
    EXPECT_TRUE(log.Contains("Graphics.ConvertTexture called with unsupported source and destination texture types (src=5 dst=5)"));
    EXPECT_EQ(device->Count("CopyTexture"), 0u);
    caps.maxTextureArraySlices = saved.maxTextureArraySlices;
    caps.shaderCaps = saved.shaderCaps;

    log.Clear();
    // The source is null as well, yet the message is about the destination: a RenderTexture
    // destination is reported whatever the source is.
    EXPECT_FALSE(ConvertTexture(nullptr, NewRenderTexture()));
    EXPECT_TRUE(log.Contains("Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead."));
}
}
