// Faces and glyphs through real FreeType: the box glyphs of the test family as FreeType itself
// draws them, the synthetic styles and scales, the style words in names, embedded faces without a
// name, and a FreeType that could not start.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cmath>
#include <vector>
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/Fonts/FreeTypeLibrary.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The rendering tests call RenderGlyph on a font's FontImpl and check the bitmap, the quad and the
// advance, once against FreeType driven directly by the test. Two helpers bring both bitmaps into
// one form, tightly packed bytes with the top row first, so they compare as plain vectors. The
// other tests look at the step before rendering: how names and styles become keys of the face
// cache, and which face a search returns. The last one restarts the font engine with failing
// allocations and follows the missing library through the same calls.
class FontFacesTest : public texttest::FontTest
{
};

// FreeType's own rendering of a character of a test font file, top row first.
std::vector<uint8_t> FreeTypeBitmap(const char* file, uint32_t code, int size, int& width, int& rows)
{
    // A library of its own keeps the reference independent of the font engine under test.
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    const std::string path = texttest::TestFontsFolder() + "/" + file;
    std::vector<uint8_t> bytes;
    // Sizes are in 1/64 point, hence size * 64, and at 72 dpi a point is a pixel. If a step fails,
    // the rest is skipped: the result is empty, and width and rows keep the caller's values.
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0 && FT_Set_Char_Size(face, 0, size * 64, 72, 72) == 0 &&
        FT_Load_Char(face, code, FT_LOAD_RENDER) == 0)
    {
        // The bitmap belongs to the face's glyph slot, so it is copied out before the face is
        // closed. Rows lie pitch bytes apart, which can be more than the width.
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        width = int(bitmap.width);
        rows = int(bitmap.rows);
        for (unsigned r = 0; r < bitmap.rows; ++r)
            for (unsigned c = 0; c < bitmap.width; ++c)
                bytes.push_back(bitmap.buffer[r * bitmap.pitch + c]);
    }
    // The face goes before its library, which would otherwise take the face down with it.
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return bytes;
}

// Fetching each row through GlyphRow and copying just width bytes makes the result independent of
// how RenderGlyph orders and pads its rows.
std::vector<uint8_t> TopRowFirst(const uint8_t* bits, const RenderedGlyph& glyph)
{
    std::vector<uint8_t> bytes;
    for (uint32_t r = 0; r < glyph.rows; ++r)
    {
        const uint8_t* row = GlyphRow(bits, glyph, r);
        bytes.insert(bytes.end(), row, row + glyph.width);
    }
    return bytes;
}
} // namespace

TEST_F(FontFacesTest, TheBoxGlyphRendersAsFreeTypeDrawsIt)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    RenderedGlyph glyph;
    const uint8_t* bits = RenderGlyph(font->GetImpl(), glyph, 1.0f, 'A', 16, 0);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(glyph.width, 10u);
    EXPECT_EQ(glyph.rows, 12u);
    int width = 0, rows = 0;
    const std::vector<uint8_t> reference = FreeTypeBitmap("TovanTest-Regular.ttf", 'A', 16, width, rows);
    // The reference size is checked first, since a font file that failed to open leaves 0 here and
    // an empty reference.
    ASSERT_EQ(width, 10);
    ASSERT_EQ(rows, 12);
    EXPECT_EQ(TopRowFirst(bits, glyph), reference);
    for (uint8_t texel : reference)
        EXPECT_EQ(texel, 255) << "a box on whole pixels is fully covered";
    // The quad is left, top, width and a negative height: it starts 12 above the baseline and runs
    // down 12, ending on it.
    EXPECT_EQ(glyph.quad[0], 2.0f);
    EXPECT_EQ(glyph.quad[1], 12.0f);
    EXPECT_EQ(glyph.quad[2], 10.0f);
    EXPECT_EQ(glyph.quad[3], -12.0f);
    EXPECT_EQ(glyph.advance, 10.0f);
}

TEST_F(FontFacesTest, SyntheticStylesWidenAndShearAnUprightFaceAndScaleKeepsTheUnits)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    RenderedGlyph plain, bold, italic, scaled, sizeZero;
    ASSERT_NE(RenderGlyph(font->GetImpl(), plain, 1.0f, 'A', 16, kFontStyleNormal), nullptr);
    ASSERT_NE(RenderGlyph(font->GetImpl(), bold, 1.0f, 'A', 16, kFontStyleBold), nullptr);
    // 1.25 * 10 = 12.5, so 12 or 13 texels pass. The widening is horizontal only, which is why the
    // rows must stay equal.
    EXPECT_NEAR(double(bold.width), 1.25 * plain.width, 1.0);
    EXPECT_EQ(bold.rows, plain.rows);
    ASSERT_NE(RenderGlyph(font->GetImpl(), italic, 1.0f, 'A', 16, kFontStyleItalic), nullptr);
    // The shear moves the top by a quarter of the height: 10 + 0.25 * 12 = 13, give or take one
    // for rounding.
    EXPECT_NEAR(double(italic.width), plain.width + 0.25 * plain.rows, 1.0);
    ASSERT_NE(RenderGlyph(font->GetImpl(), scaled, 2.0f, 'A', 16, kFontStyleNormal), nullptr);
    // Scale 2 doubles the bitmap to 20 x 24, while quad and advance stay in unscaled units. Text
    // keeps its layout and only gains texels.
    EXPECT_EQ(scaled.width, 2 * plain.width);
    EXPECT_EQ(scaled.rows, 2 * plain.rows);
    EXPECT_EQ(scaled.quad[2], plain.quad[2]);
    EXPECT_EQ(scaled.quad[3], plain.quad[3]);
    EXPECT_EQ(scaled.advance, plain.advance);
    // Size 0 is the font's own; a bad scale or size renders at 1 and the font size.
    for (const auto& [scale, size] : std::vector<std::pair<float, int>>{{0.0f, 0}, {NAN, 16}, {-1.0f, -5}, {INFINITY, 0}})
    {
        ASSERT_NE(RenderGlyph(font->GetImpl(), sizeZero, scale, 'A', size, kFontStyleNormal), nullptr) << scale << " " << size;
        EXPECT_EQ(sizeZero.width, plain.width) << scale << " " << size;
        EXPECT_EQ(sizeZero.advance, plain.advance) << scale << " " << size;
    }
}

TEST_F(FontFacesTest, ABoldFaceAskedForBoldIsNotWidenedAgain)
{
    Font* regular = NewDynamicFont("TovanTest-Regular.ttf", 16);
    Font* boldFace = NewDynamicFont("TovanTest-Bold.ttf", 16, "TovanBold");
    RenderedGlyph plain, bold;
    ASSERT_NE(RenderGlyph(regular->GetImpl(), plain, 1.0f, 'A', 16, 0), nullptr);
    ASSERT_NE(RenderGlyph(boldFace->GetImpl(), bold, 1.0f, 'A', 16, kFontStyleBold), nullptr);
    // Widening a face that is already bold would give about 12.5 instead of 10.
    EXPECT_EQ(bold.width, plain.width);
    // The bold face is registered twice: as itself and as the family's regular entry.
    EXPECT_EQ(boldFace->GetImpl().faceCache->faces.count(FontRef(core::string("TovanTest"), kFontStyleBold)), 1u);
    EXPECT_EQ(boldFace->GetImpl().faceCache->faces.count(FontRef(core::string("TovanTest"), kFontStyleNormal)), 1u);
}

TEST_F(FontFacesTest, StyleWordsStripOnceEachInOrder)
{
    struct Case
    {
        const char* name;
        int style;
        const char* family;
        int strippedStyle;
    };
    // A style word counts only with a space before it, so "Bold Foo" stays whole, but it need not
    // end there: " Bold" is cut out of "Foo Bolder" and leaves "Fooer". Its bit is added to the
    // style passed in, here 2 | 1 = 3.
    const Case cases[] = {
        {"Foo Bold Italic", 0, "Foo", 3},
        {"Foo Italic Bold", 0, "Foo", 3},
        {"My Bold Font", 0, "My Font", 1},
        {"Foo Bolder", 2, "Fooer", 3},
        {"Bold Foo", 0, "Bold Foo", 0},
        {"Foo", 1, "Foo", 1},
    };
    for (const Case& c : cases)
    {
        const FontRef stripped = StripStyleWords(core::string(c.name), c.style);
        EXPECT_STREQ(stripped.family.c_str(), c.family) << c.name;
        EXPECT_EQ(stripped.style, c.strippedStyle) << c.name;
    }
}

TEST_F(FontFacesTest, AFamilyNamedWithAStyleWordFindsTheStyledSystemFace)
{
    // The tree registers {TovanTest, 0} and {TovanTest, 3}.
    Font* font = NewDynamicFont("", 16, "Named");
    FontImpl& impl = font->GetImpl();
    // With its list replaced, the font has just the styled name to search by. The request asks for
    // style 0, so the 3 of the face found can come only from the words in the name.
    impl.m_FontNames.clear();
    impl.m_FontNames.push_back(core::string("TovanTest Bold Italic"));
    FT_FaceRec_* face = GetFontFaceForCharacter(*impl.faceCache, impl.m_FontNames, impl.m_FallbackFonts, 0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(GetFaceStyle(face), kFontStyleBoldAndItalic);
    EXPECT_EQ(GetFontFaceForCharacter(*impl.faceCache, impl.m_FontNames, impl.m_FallbackFonts, 0, 0x4E00), nullptr)
        << "a character no face has";
}

TEST_F(FontFacesTest, AnEmbeddedFaceWithoutAFamilyNameIsNamedAndSearchedFirst)
{
    Font* font = NewDynamicFont("Nameless.ttf", 16, "Nameless");
    const FontImpl& impl = font->GetImpl();
    ASSERT_FALSE(impl.m_FontNames.empty());
    // The spelling is part of the key: the same string stands first in the name list and in the
    // face cache, and a search by name reaches the embedded face only while the two agree.
    EXPECT_STREQ(impl.m_FontNames[0].c_str(), "Unreadeable font name.");
    EXPECT_EQ(impl.faceCache->faces.count(FontRef(core::string("Unreadeable font name."), 0)), 1u);
}

TEST_F(FontFacesTest, EmbeddedFacesGiveTheMetrics)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    // Ascender 800 and line height 1000 of a 1000-unit em at 16 pixels.
    EXPECT_FLOAT_EQ(font->GetAscent(), 12.8f);
    EXPECT_FLOAT_EQ(font->m_LineSpacing, 16.0f);
}

TEST_F(FontFacesTest, AFreeTypeThatCannotStartOpensNoFace)
{
    // The engine is shut down first, so that the initialisation below really starts FreeType
    // again, this time with allocations that fail.
    CleanupFontEngine();
    LogCapture log;
    SetFreeTypeAllocationsFailForTests(true);
    InitializeFontEngine();
    // Switched off again at once, so everything after this fails for want of a library and not
    // because an allocation fails.
    SetFreeTypeAllocationsFailForTests(false);
    EXPECT_EQ(log.Count("Could not initialize FreeType"), 1u);
    EXPECT_EQ(GetFreeTypeLibrary(), nullptr);
    // The font object is still made, just without faces, and rendering from it answers null.
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    EXPECT_TRUE(font->GetImpl().faceCache->faces.empty());
    RenderedGlyph glyph;
    EXPECT_EQ(RenderGlyph(font->GetImpl(), glyph, 1.0f, 'A', 16, 0), nullptr);
    // Registering a good file must leave no entry behind, because without a library its family
    // name cannot be read.
    RegisterOSFontFile((texttest::TestFontsFolder() + "/TovanTest-Regular.ttf").c_str());
    core::string path;
    int32_t index = 0;
    EXPECT_FALSE(FindOSFontFile(FontRef(core::string("TovanTest"), 0), path, index));
}
