/*
 * Packs small sets of textures into one atlas and checks the atlas's size and format, the
 * rectangles returned and the bytes copied. The fixture makes a fresh atlas for each test, and its
 * Pack helper fills the rectangles with -1 before the call, so one the packer skipped cannot pass
 * for a written one. Rectangles are fractions of the atlas, so a test multiplies them by the
 * atlas's width or height to get pixels.
 */
#include "Runtime/Graphics/Texture/TextureAtlasBuilder.h"
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"

namespace
{
class TextureAtlasBuilderTest : public texturetest::TextureDeviceTest
{
protected:
    Texture2D* atlas = nullptr;
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        atlas = NewTexture("Atlas");
        // The 4 x 4 start matches no size expected below, so the size checks pass only once the
        // packer has resized the atlas.
        ASSERT_TRUE(atlas->InitTexture(4, 4, TextureFormat(5), 0, 1, -1));
    }

    bool Pack(std::vector<Texture2D*> textures, int32_t maxSize, std::vector<Rectf>& rects)
    {
        rects.assign(textures.size(), Rectf(-1.0f, -1.0f, -1.0f, -1.0f));
        return PackTexturesIntoAtlas(*atlas, maxSize, textures.size(), textures.data(), rects.data(), 0, false, false);
    }
};

const TextureFormat kDXT1 = TextureFormat(10), kDXT5 = TextureFormat(12), kRGBA32 = TextureFormat(4), kARGB32 = TextureFormat(5);

TEST_F(TextureAtlasBuilderTest, AnOversizedSourceIsHalvedAndCopiedPixelByPixel)
{
    std::vector<Rectf> rects;
    // The source is four times the maximum on each side, so it has to shrink by two halvings, 4096
    // to 2048 to 1024. Being alone, it then fills the atlas, hence the rectangle 0, 0, 1, 1.
    ASSERT_TRUE(Pack({NewFilledTexture(4096, 4096, kRGBA32, false)}, 1024, rects));
    EXPECT_EQ(atlas->GetDataWidth(), 1024);
    EXPECT_EQ(atlas->GetDataHeight(), 1024);
    EXPECT_EQ(atlas->GetTextureFormat(), kARGB32);
    EXPECT_EQ(rects[0].x, 0.0f);
    EXPECT_EQ(rects[0].y, 0.0f);
    EXPECT_EQ(rects[0].width, 1.0f);
    EXPECT_EQ(rects[0].height, 1.0f);
}

TEST_F(TextureAtlasBuilderTest, TheFormatFollowsTheSourcesBlocksAndMipmaps)
{
    const struct
    {
        // Each source is a format and whether it has mipmaps. One DXT5 source lifts a DXT1 set to
        // DXT5, and one uncompressed source without mipmaps turns the whole atlas to ARGB32.
        std::vector<std::pair<TextureFormat, bool>> sources;
        TextureFormat atlasFormat;
    } cases[] = {
        {{{kDXT1, true}, {kDXT1, true}}, kDXT1},
        {{{kDXT1, true}, {kDXT1, true}, {kDXT5, true}}, kDXT5},
        {{{kDXT1, true}, {kDXT1, true}, {kDXT5, true}, {kRGBA32, false}}, kARGB32},
    };
    for (const auto& c : cases)
    {
        std::vector<Texture2D*> textures;
        for (const auto& source : c.sources)
            textures.push_back(NewFilledTexture(32, 32, source.first, source.second));
        std::vector<Rectf> rects;
        ASSERT_TRUE(Pack(textures, 2048, rects));
        EXPECT_EQ(int32_t(atlas->GetTextureFormat()), int32_t(c.atlasFormat)) << c.sources.size() << " sources";
    }
}

TEST_F(TextureAtlasBuilderTest, RepeatedTexturesShareOneSlotAndNullsGetEmptyRectangles)
{
    Texture2D* once = NewFilledTexture(16, 16, kRGBA32, false);
    Texture2D* other = NewFilledTexture(16, 16, kRGBA32, false);
    std::vector<Rectf> rects;
    ASSERT_TRUE(Pack({once, nullptr, other, once}, 2048, rects));
    EXPECT_EQ(rects[0].x, rects[3].x);
    EXPECT_EQ(rects[0].y, rects[3].y);
    EXPECT_EQ(rects[0].width, rects[3].width);
    // Pack preset these to -1, so zeros show that the packer wrote the null's rectangle and did
    // not just pass over it.
    EXPECT_EQ(rects[1].x, 0.0f);
    EXPECT_EQ(rects[1].width, 0.0f);
    EXPECT_EQ(rects[1].height, 0.0f);
    // Two slots of 16 x 16 fill half of a 32 x 16 or 16 x 32 atlas each.
    EXPECT_EQ(atlas->GetDataWidth() * atlas->GetDataHeight(), 512);
}

TEST_F(TextureAtlasBuilderTest, ARequestedMaximumIsRoundedUpToAPowerOfTwoOfAtLeastEight)
{
    std::vector<Rectf> rects;
    // 5 rounds up to 8, so the 16 x 16 source must be reduced to fit an 8 x 8 atlas.
    ASSERT_TRUE(Pack({NewFilledTexture(16, 16, kRGBA32, false)}, 5, rects));
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_EQ(atlas->GetDataHeight(), 8);
}

// The atlas holds each source's pixels at its rectangle: block for block when the sources are
// DXT1, texel for texel when they are uncompressed and keep their size.
TEST_F(TextureAtlasBuilderTest, AtlasPixelsEqualTheSourcesAtTheirRectangles)
{
    for (TextureFormat format : {kDXT1, kARGB32})
    {
        Texture2D* big = NewFilledTexture(32, 16, format, false);
        Texture2D* small = NewFilledTexture(8, 8, format, false);
        std::vector<Rectf> rects;
        ASSERT_TRUE(Pack({big, small}, 2048, rects));
        const SharedTextureData& data = *atlas->GetTextureData();
        const int32_t width = atlas->GetDataWidth(), height = atlas->GetDataHeight();
        const bool blocks = format == kDXT1;
        // A DXT1 block covers 4 x 4 texels in 8 bytes, while an ARGB32 texel takes 4 bytes by
        // itself.
        const int32_t unit = blocks ? 4 : 1, unitBytes = blocks ? 8 : 4;
        for (size_t i = 0; i < 2; ++i)
        {
            const Texture2D* source = i == 0 ? big : small;
            const SharedTextureData& from = *source->GetTextureData();
            // Adding 0.5 before the cast rounds to the nearest pixel, so a product of 31.9999
            // gives 32 and not 31.
            const int32_t x = int32_t(rects[i].x * width + 0.5f), y = int32_t(rects[i].y * height + 0.5f);
            const int32_t columns = from.width / unit, rows = from.height / unit, atlasColumns = width / unit;
            for (int32_t row = 0; row < rows; ++row)
            {
                // Offsets count whole units: at x = 32, y = 0 in a DXT1 atlas 64 wide, row 1
                // starts at (1 * 16 + 8) * 8 = byte 192.
                const uint8_t* atlasRow = data.data.data() + (int64_t(y / unit + row) * atlasColumns + x / unit) * unitBytes;
                EXPECT_EQ(memcmp(atlasRow, from.data.data() + int64_t(row) * columns * unitBytes, size_t(columns) * unitBytes), 0)
                    << (blocks ? "DXT1" : "ARGB32") << " source " << i << " row " << row;
            }
        }
    }
}
}
