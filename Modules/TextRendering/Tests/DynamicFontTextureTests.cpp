// The dynamic font texture on the recording device: its first size and pages, where glyphs go
// and how their cells and texture coordinates look, turned glyphs, growth, the size limit, and
// that no upload ever leaves the texture.
#include <gtest/gtest.h>
#include <vector>
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/TextFormatChange.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The tests ask a FontImpl for characters and then compare three things: the uploads the fixture
// records in subUploads, the texture and page sizes, and the records that lookups find. subUploads
// grows through a whole test and already holds the clearing upload once a dynamic font exists, so
// tests that count or index uploads from a request empty it first. Device limits come from the
// global graphics caps and are set before the font is made, because the texture is created with
// it.
class DynamicFontTextureTest : public texttest::FontTest
{
protected:
    // Compares every recorded upload with the texture size at the time of the call. The sums are
    // done in 64 bits, so a huge offset cannot wrap around and pass.
    void ExpectUploadsInside(const FontImpl& impl)
    {
        for (const texttest::UploadedRect& upload : subUploads)
        {
            EXPECT_GE(upload.x, 0);
            EXPECT_GE(upload.y, 0);
            EXPECT_LE(int64_t(upload.x) + upload.width, int64_t(impl.textureWidth));
            EXPECT_LE(int64_t(upload.y) + upload.height, int64_t(impl.textureHeight));
        }
    }
    // Meant for counts up to 52: 0 to 25 give 'A' to 'Z', 26 to 51 give 'a' to 'z', and beyond
    // that the codes run into punctuation.
    std::vector<uint16_t> Letters(int count)
    {
        std::vector<uint16_t> codes;
        for (int i = 0; i < count; ++i)
            codes.push_back(uint16_t(i < 26 ? 'A' + i : 'a' + (i - 26)));
        return codes;
    }
};
} // namespace

TEST_F(DynamicFontTextureTest, ANewFontStartsWithFourPagesAndAClearedTexture)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    const FontImpl& impl = font->GetImpl();
    EXPECT_EQ(impl.textureWidth, 256u);
    EXPECT_EQ(impl.textureHeight, 256u);
    // Pages of 128 in a 256 x 256 texture make two by two, the four of the test's name.
    EXPECT_EQ(impl.pageSize, 128u);
    Texture2D* texture = static_cast<Texture2D*>(font->m_Texture.Get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 256);
    EXPECT_EQ(texture->GetTextureFormat(), TextureFormat::Alpha8);
    // Creating the font makes exactly one upload, the whole texture as zeros, so texels no glyph
    // has written read as empty.
    ASSERT_EQ(subUploads.size(), 1u);
    EXPECT_EQ(subUploads[0].width, 256);
    EXPECT_EQ(subUploads[0].bytes, std::vector<uint8_t>(256 * 256, 0));

    Font* large = NewDynamicFont("TovanTest-Regular.ttf", 40, "Large");
    EXPECT_EQ(large->GetImpl().pageSize, 256u) << "one page";
}

TEST_F(DynamicFontTextureTest, AGlyphTakesAPaddedCellAndItsTextureCoordinates)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    FontImpl& impl = font->GetImpl();
    // Drops the clearing upload, so that entry 0 below is 'A' and entry 1 is 'W'.
    subUploads.clear();
    const uint16_t text[] = {'A', 'W'};
    ASSERT_TRUE(impl.RequestCharactersInTexture(text, 2, 16, 0, nullptr, 1.0f));
    ASSERT_EQ(subUploads.size(), 2u);
    // 'A' is a 10 x 12 box: a 12 x 14 cell at (0, 0), the bitmap one texel in.
    EXPECT_EQ(subUploads[0].x, 1);
    EXPECT_EQ(subUploads[0].y, 1);
    EXPECT_EQ(subUploads[0].width, 10);
    EXPECT_EQ(subUploads[0].height, 12);
    Rectf vert, uv;
    bool flipped = true;
    impl.GetCharacterRects('A', 16, 0, vert, uv, 1.0f, flipped);
    EXPECT_FALSE(flipped);
    EXPECT_FLOAT_EQ(uv.x, 0.0f);
    // The rectangle starts at the cell's far edge, row 14, and its negative height leads back to
    // row 0.
    EXPECT_FLOAT_EQ(uv.y, 14.0f / 256.0f);
    EXPECT_FLOAT_EQ(uv.width, 12.0f / 256.0f);
    EXPECT_FLOAT_EQ(uv.height, -14.0f / 256.0f);
    // The quad grows with the padding: the bare glyph is at x 2, y 12, 10 wide and -12 high, so
    // one unit on each side gives 1, 13, 12 and -14.
    EXPECT_FLOAT_EQ(vert.x, 1.0f);
    EXPECT_FLOAT_EQ(vert.y, 13.0f);
    EXPECT_FLOAT_EQ(vert.width, 12.0f);
    EXPECT_FLOAT_EQ(vert.height, -14.0f);
    // 'W' is 12 x 10, wider than tall: stored turned as 10 x 12, beside 'A'.
    impl.GetCharacterRects('W', 16, 0, vert, uv, 1.0f, flipped);
    EXPECT_TRUE(flipped);
    EXPECT_EQ(subUploads[1].width, 10);
    EXPECT_EQ(subUploads[1].height, 12);
    // The cell of 'A' takes columns 0 to 11, so the next cell starts at 12 and its bitmap one
    // texel further in.
    EXPECT_EQ(subUploads[1].x, 12 + 1);
    EXPECT_EQ(subUploads[1].y, 1);
    EXPECT_EQ(subUploads[1].bytes, std::vector<uint8_t>(120, 255));
    // Asked again, nothing is uploaded.
    ASSERT_TRUE(impl.RequestCharactersInTexture(text, 2, 16, 0, nullptr, 1.0f));
    EXPECT_EQ(subUploads.size(), 2u);
}

TEST_F(DynamicFontTextureTest, SizeTagsRequestTheirCharactersAtTheirSize)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    FontImpl& impl = font->GetImpl();
    // "AB<size=30>CD</size>E": the tag texts themselves are not requested.
    const std::vector<uint16_t> text = {'A', 'B', '<', 's', 'i', 'z', 'e', '=', '3', '0', '>', 'C', 'D', '<', '/', 's', 'i', 'z', 'e', '>', 'E'};
    dynamic_array<TextFormatChange, 16> changes(kMemTempAlloc);
    TextFormatChange open;
    // Position and length count code units of the whole text: the opening tag covers 2 to 10, 'C'
    // and 'D' are 11 and 12, the closing tag covers 13 to 19, and 'E' is 20.
    open.position = 2;
    open.length = 9;
    open.size = 30;
    open.flags = kTextFormatSize;
    TextFormatChange close;
    close.position = 13;
    close.length = 7;
    // The closing change carries no size of its own. What follows it goes back to the request's
    // 16, as the check on 'E' shows.
    close.flags = kTextFormatSize | kTextFormatClosing;
    changes.push_back(open);
    changes.push_back(close);
    ASSERT_TRUE(impl.RequestCharactersInTexture(text.data(), int32_t(text.size()), 16, 0, &changes, 1.0f));
    EXPECT_TRUE(impl.IsCharacterInTexture('A', 16, 0));
    EXPECT_TRUE(impl.IsCharacterInTexture('C', 30, 0));
    EXPECT_FALSE(impl.IsCharacterInTexture('C', 16, 0));
    EXPECT_TRUE(impl.IsCharacterInTexture('E', 16, 0));
    EXPECT_FALSE(impl.IsCharacterInTexture('s', 16, 0)) << "tag characters are not text";
    // 'A', 'B' and 'E' at 16 plus 'C' and 'D' at 30. A sixth record would mean that a tag
    // character or a second size had slipped in.
    EXPECT_EQ(impl.characterCache.size(), 5u);
}

TEST_F(DynamicFontTextureTest, TheTextureGrowsAlternatelyAndPagesStayInside)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    FontImpl& impl = font->GetImpl();
    // From 256 x 256 the height doubles first, then the width catches up, and so on.
    const std::pair<uint32_t, uint32_t> sizes[] = {{256, 512}, {512, 512}, {512, 1024}};
    for (const auto& [width, height] : sizes)
    {
        impl.GrowTexture(100);
        EXPECT_EQ(impl.textureWidth, width);
        EXPECT_EQ(impl.textureHeight, height);
        // A page larger than the shorter side would stick out of the texture, and glyphs placed in
        // it could be uploaded outside.
        EXPECT_LE(impl.pageSize, std::min(impl.textureWidth, impl.textureHeight));
    }
}

TEST_F(DynamicFontTextureTest, ManyCharactersRebuildLargerWithTheCharactersOfTheFrame)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 64);
    FontImpl& impl = font->GetImpl();
    const std::vector<uint16_t> first = {'A', 'B'};
    ASSERT_TRUE(impl.RequestCharactersInTexture(first.data(), 2, 64, 0, nullptr, 1.0f));
    const std::vector<uint16_t> many = Letters(52);
    // 'A' and 'B' are already in the texture and are asked for again here, so after the rebuild
    // they must be found along with the other fifty.
    ASSERT_TRUE(impl.RequestCharactersInTexture(many.data(), int32_t(many.size()), 64, 0, nullptr, 1.0f));
    EXPECT_GT(uint64_t(impl.textureWidth) * impl.textureHeight, 256u * 256u);
    for (uint16_t code : many)
        EXPECT_TRUE(impl.IsCharacterInTexture(code, 64, 0)) << char(code);
    ExpectUploadsInside(impl);
}

TEST_F(DynamicFontTextureTest, GrowingPastTheDeviceLimitFailsWithTheErrorAndUploadsNothingOutside)
{
    // At size 500 a glyph shaped like 'A' (10 x 12 at 16) is about 313 x 375, so at most about
    // thirty of that shape fit into 2048 x 2048. The 52 letters are too many, the four asked for
    // at the end are not.
    GetGraphicsCaps().maxTextureSize = 2048;
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 500);
    FontImpl& impl = font->GetImpl();
    LogCapture log;
    const std::vector<uint16_t> many = Letters(52);
    EXPECT_FALSE(impl.RequestCharactersInTexture(many.data(), int32_t(many.size()), 500, 0, nullptr, 1.0f));
    EXPECT_EQ(log.Count("Failed to update dynamic font (TovanTest) texture; all the needed characters do not fit onto a single texture (max "
                        "size 2048). Try using less text or a smaller font size."),
              1u);
    EXPECT_LE(impl.textureWidth, 2048u);
    EXPECT_LE(impl.textureHeight, 2048u);
    EXPECT_LE(impl.pageSize, impl.textureWidth);
    // The sides stay at the limit: the same text fails again, a few characters fit, and nothing
    // is ever uploaded outside the texture.
    EXPECT_FALSE(impl.RequestCharactersInTexture(many.data(), int32_t(many.size()), 500, 0, nullptr, 1.0f));
    // The capture counts over the whole test, so 2 means that the second failure logged the error
    // once more.
    EXPECT_EQ(log.Count("Failed to update dynamic font (TovanTest)"), 2u);
    EXPECT_TRUE(impl.RequestCharactersInTexture(many.data(), 4, 500, 0, nullptr, 1.0f));
    EXPECT_EQ(impl.textureWidth, 2048u);
    EXPECT_EQ(static_cast<Texture2D*>(font->m_Texture.Get())->GetDataWidth(), 2048);
    ExpectUploadsInside(impl);
}

TEST_F(DynamicFontTextureTest, BadSizesAndScalesRenderAtTheFontSizeAndScaleOne)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    FontImpl& impl = font->GetImpl();
    const uint16_t text[] = {'A'};
    // The lookup below with size 16 and scale 1 must find the record, so the bad values have to be
    // replaced before the character is stored and not just while it is drawn.
    ASSERT_TRUE(impl.RequestCharactersInTexture(text, 1, -5, 0, nullptr, NAN));
    EXPECT_TRUE(impl.IsCharacterInTexture('A', 16, 0, nullptr, 1.0f));
    ASSERT_FALSE(subUploads.empty());
    // The last upload is the one to look at, because the list still begins with the clearing of
    // the texture.
    EXPECT_EQ(subUploads.back().width, 10);
    EXPECT_EQ(subUploads.back().height, 12);
}

TEST_F(DynamicFontTextureTest, WholeTextureDevicesBlitIntoTheReadableImage)
{
    GetGraphicsCaps().wholeTextureUploadsOnly = true;
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    FontImpl& impl = font->GetImpl();
    subUploads.clear();
    const uint16_t text[] = {'A'};
    ASSERT_TRUE(impl.RequestCharactersInTexture(text, 1, 16, 0, nullptr, 1.0f));
    // Put back before the checks that follow, since the caps are shared and a failed ASSERT leaves
    // the test at once.
    GetGraphicsCaps().wholeTextureUploadsOnly = false;
    EXPECT_TRUE(subUploads.empty());
    Texture2D* texture = static_cast<Texture2D*>(font->m_Texture.Get());
    ASSERT_TRUE(texture->IsReadable());
    ImageReference image;
    ASSERT_TRUE(texture->GetReadImageReference(image, 0, 0));
    // The cell is 12 x 14 at (0, 0), so the bitmap covers columns 1 to 10 and rows 1 to 12. The
    // four texels read are its first and last corner and the padding corners just outside them.
    EXPECT_EQ(image.GetRowPtr(1)[1], 255);
    EXPECT_EQ(image.GetRowPtr(0)[0], 0) << "the padding stays clear";
    EXPECT_EQ(image.GetRowPtr(12)[10], 255);
    EXPECT_EQ(image.GetRowPtr(13)[11], 0);
}

TEST_F(DynamicFontTextureTest, ATextureOfAnotherKindGetsNoUploads)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    Texture3D* volume = NewObject<Texture3D>();
    // The font's pointer accepts any Texture, so the code has to check for a 2D one before it
    // uploads. Both calls must report failure instead of treating the volume as a Texture2D.
    font->m_Texture = volume;
    subUploads.clear();
    const uint16_t text[] = {'A'};
    EXPECT_FALSE(font->GetImpl().RequestCharactersInTexture(text, 1, 16, 0, nullptr, 1.0f));
    EXPECT_FALSE(font->GetImpl().ResetCachedTexture());
    EXPECT_TRUE(subUploads.empty());
    // The pointer is cleared before the volume is destroyed, so the font never refers to a dead
    // object.
    font->m_Texture = PPtr<Texture>();
    DestroySingleObject(volume);
}

TEST_F(DynamicFontTextureTest, AStaticFontsRequestTouchesNothing)
{
    Font* font = NewStaticFont(16, {});
    subUploads.clear();
    const uint16_t text[] = {'A'};
    // The result is true although the font has no record of 'A': for a static font it says that
    // there was nothing to do, not that the characters exist.
    EXPECT_TRUE(font->GetImpl().RequestCharactersInTexture(text, 1, 16, 0, nullptr, 1.0f));
    EXPECT_TRUE(subUploads.empty());
}
