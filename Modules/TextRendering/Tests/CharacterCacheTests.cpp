// The character cache: its order, how codes become indices, the normalised size and style of a
// static font with the flags that say so, the cache build, and width measuring.
#include <gtest/gtest.h>
#include <vector>
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TextRenderingInterface.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Core/Encoding/UTF16String.h"

namespace
{
// Each test makes its own font, a static one from hand-written records or a dynamic one from a
// test font file, and then queries its FontImpl directly. Static records pass through the cache
// build first, so what a lookup finds is the sorted and normalised copy, not the list given. The
// last test makes the same width query twice, on the FontImpl and through the module's interface,
// which has to be initialised before it and cleaned up after.
class CharacterCacheTest : public texttest::FontTest
{
};

// The default size 0 is filled in by the cache build with the font's own size, so most callers
// leave it out.
CharacterInfo Record(uint32_t index, float advance, int size = 0, uint32_t style = 0)
{
    CharacterInfo record;
    record.index = index;
    record.advance = advance;
    record.size = size;
    record.style = style;
    record.vert = Rectf(0, 0, advance, -1);
    return record;
}
} // namespace

TEST_F(CharacterCacheTest, AStaticFontAnswersAtItsOwnSizeAndFlagsOtherSizesAndStyles)
{
    Font* font = NewStaticFont(16, {Record('A', 7.0f)});
    FontImpl& impl = font->GetImpl();
    struct Case
    {
        int size;
        uint32_t style;
        float advance;
        uint32_t flags;
    };
    // Sizes 0 and -5 both count as the font's 16 and raise no flag. Size 20 gives advance 0 along
    // with its flag, while style 1 still gets the 7 of the plain record.
    const Case cases[] = {{0, 0, 7.0f, 0}, {16, 0, 7.0f, 0}, {20, 0, 0.0f, kCharacterQueryOtherSize}, {16, 1, 7.0f, kCharacterQueryOtherStyle},
                          {-5, 0, 7.0f, 0}};
    for (const Case& c : cases)
    {
        uint32_t flags = 0;
        EXPECT_EQ(impl.GetCharacterAdvance('A', c.size, c.style, &flags), c.advance) << c.size << " " << c.style;
        EXPECT_EQ(flags, c.flags) << c.size << " " << c.style;
    }
    // Tracking multiplies the advance: 7 * 2 = 14, where adding would give 9.
    impl.m_Tracking = 2.0f;
    float advance = 0.0f;
    EXPECT_NE(impl.LookupCharacter('A', 16, 0, advance), nullptr);
    EXPECT_EQ(advance, 14.0f);
}

TEST_F(CharacterCacheTest, CaseConvertingFontsLookUpSingleByteLetters)
{
    // The only record is 33, which all three codes must reach: 'a' (97) becomes 'A' (65), and 65 -
    // 32 = 33. 0x161 gets there through its low byte, 0x61, which is 'a'.
    Font* font = NewStaticFont(16, {Record(33, 5.0f)});
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = 1;
    impl.m_AsciiStartOffset = 32;
    for (uint32_t code : {uint32_t('a'), uint32_t(0x161), uint32_t('A')})
        EXPECT_TRUE(impl.HasCharacter(code, 0)) << code;
    EXPECT_FALSE(impl.HasCharacter(0xE9, 0)) << "above 127 becomes negative and is not found";
}

TEST_F(CharacterCacheTest, TheCacheKeepsTheFirstOfEqualRecordsInKeyOrder)
{
    CharacterInfo unindexed = Record(0xFFFFFFFFu, 1.0f);
    // Six records go in and five come out, ordered by rising index and, within an index, by
    // falling style: 1, 5, then 9 with styles 3, 1 and 0.
    Font* font = NewStaticFont(16, {Record(9, 1.0f, 16, 0), Record(9, 2.0f, 16, 1), Record(9, 3.0f, 16, 3), Record(9, 4.0f, 16, 0),
                                    Record(1, 1.0f), unindexed});
    const FontImpl& impl = font->GetImpl();
    ASSERT_EQ(impl.characterCache.size(), 5u);
    EXPECT_EQ(impl.characterCache[0].index, 1u);
    EXPECT_EQ(impl.characterCache[1].index, 5u) << "an all-ones index is the record's position";
    // m_CharacterRects keeps the order of the input, so positions 5 and 4 here are those of the
    // list above, with the build's index and size written back.
    EXPECT_EQ(impl.m_CharacterRects[5].index, 5u);
    EXPECT_EQ(impl.m_CharacterRects[4].size, 16) << "size 0 becomes the font's";
    EXPECT_EQ(impl.characterCache[2].style, 3u);
    EXPECT_EQ(impl.characterCache[3].style, 1u);
    EXPECT_EQ(impl.characterCache[4].style, 0u);
    EXPECT_EQ(impl.characterCache[4].advance, 1.0f) << "the first of two equal records stays";
}

TEST_F(CharacterCacheTest, DynamicFontsHaveEveryPrintableCodeAndCapSizes)
{
    Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
    FontImpl& impl = font->GetImpl();
    EXPECT_FALSE(impl.HasCharacter('\t', 0));
    EXPECT_TRUE(impl.HasCharacter(0x4E00, 0)) << "whether or not a face has it";
    impl.AddCharacterInfo(Rectf(), Rectf(), 'Q', false, 500, 3.0f, 1.0f, 0);
    EXPECT_EQ(impl.GetCharacterAdvance('Q', 600, 0), 3.0f) << "600 is looked up as 500";
}

TEST_F(CharacterCacheTest, CharactersThatFitAWidthCountTheirAdvances)
{
    Font* font = NewStaticFont(16, {Record('a', 5.0f), Record('b', 6.0f)});
    const uint16_t text[] = {'a', 'b'};
    const uint16_t unknown[] = {'a', 'z'};
    FontImpl& impl = font->GetImpl();
    // The advances add up to 5 and then 11. A limit of 10 stops after one character, and a limit
    // of exactly 11 still takes both.
    EXPECT_EQ(impl.GetNumCharactersThatFitWithinWidth(text, 2, 16, 0, 10.0f), 1);
    EXPECT_EQ(impl.GetNumCharactersThatFitWithinWidth(text, 2, 16, 0, 11.0f), 2);
    EXPECT_EQ(impl.GetNumCharactersThatFitWithinWidth(text, 2, 16, 0, 4.0f), 0);
    // One unknown character makes the whole answer -1, even though 'a' before it fits.
    EXPECT_EQ(impl.GetNumCharactersThatFitWithinWidth(unknown, 2, 16, 0, 100.0f), -1);

    // Through the module's interface, which the immediate-mode GUI may hand no font.
    InitializeTextRenderingModule();
    TextRenderingInterface* interface = GetTextRenderingInterface();
    ASSERT_NE(interface, nullptr);
    const UTF16String ab("ab", kMemTempAlloc);
    EXPECT_EQ(interface->GetNumCharactersThatFitWithinWidth(font, ab, 16, 0, 11.0f), 2);
    EXPECT_EQ(interface->GetNumCharactersThatFitWithinWidth(nullptr, ab, 16, 0, 11.0f), 0);
    CleanupTextRenderingModule();
}
