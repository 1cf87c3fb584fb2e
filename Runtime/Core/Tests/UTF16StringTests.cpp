// The UTF-16 string: decoding UTF-8 (replacement of astral code points, ill-formed and cut text),
// the empty string, owning copies and self-assignment.
#include "Runtime/Core/Encoding/UTF16String.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
std::vector<uint16_t> UnitsOf(const UTF16String& text)
{
    // An empty string has a null text pointer and length 0; null plus 0 is a valid empty range, so
    // the result is an empty vector.
    return std::vector<uint16_t>(text.GetText(), text.GetText() + text.GetLength());
}
}

TEST(UTF16String, DecodesUTF8OneUnitPerCodePoint)
{
    struct Case
    {
        const char* utf8;
        std::vector<uint16_t> units;
        // Expected OwnsText. Ill-formed text still leaves an owned buffer with no units in it;
        // only the empty source owns nothing.
        bool owns;
    };
    const Case cases[] = {
        {"A\xC3\xA9", {0x0041, 0x00E9}, true},
        {"\xF0\x9F\x98\x80", {0xFFFD}, true},          // U+1F600 has no single unit
        {"\xE2\x82\xAC", {0x20AC}, true},
        {"\x80", {}, true},                            // a lone continuation byte: ill-formed
        {"ab\xED\xA0\x80", {}, true},                  // an encoded surrogate fails the whole text
        {"ab\xE2\x82", {'a', 'b'}, true},              // cut inside the last sequence
        {"", {}, false},
    };
    for (const Case& c : cases)
    {
        UTF16String text(c.utf8, kMemUTF16String);
        EXPECT_EQ(UnitsOf(text), c.units) << c.utf8;
        EXPECT_EQ(text.OwnsText(), c.owns) << c.utf8;
    }
    UTF16String empty("", kMemUTF16String);
    EXPECT_EQ(empty.GetText(), nullptr);
    EXPECT_EQ(empty.GetLength(), 0);
}

TEST(UTF16String, CopiesOwnTheirUnitsAndSelfAssignmentKeepsTheText)
{
    uint16_t borrowed[2] = {'h', 'i'};
    UTF16String source(kMemUTF16String);
    // AllocateText counts bytes and TakeOwnership counts units: 4 bytes here, 2 units.
    source.TakeOwnership(UTF16String::AllocateText(sizeof(borrowed), kMemUTF16String), 2);
    const_cast<uint16_t*>(source.GetText())[0] = borrowed[0];
    const_cast<uint16_t*>(source.GetText())[1] = borrowed[1];

    UTF16String copy(source, kMemString);
    // Both strings own their units, so a shared pointer would have two owners.
    EXPECT_NE(copy.GetText(), source.GetText());
    EXPECT_TRUE(copy.OwnsText());
    EXPECT_EQ(UnitsOf(copy), UnitsOf(source));
    EXPECT_EQ(copy.GetMemoryLabel(), kMemString);

    UTF16String& alias = copy;
    // Through the reference this is a self-assignment; releasing the old units before copying
    // would lose the text.
    copy = alias;
    EXPECT_EQ(UnitsOf(copy), (std::vector<uint16_t>{'h', 'i'}));

    copy = UTF16String(kMemUTF16String);
    EXPECT_EQ(copy.GetText(), nullptr);
    EXPECT_FALSE(copy.OwnsText());
    EXPECT_EQ(copy.GetMemoryLabel(), kMemString) << "assignment keeps the label";

    copy = "\xC3\xA9";
    EXPECT_EQ(UnitsOf(copy), (std::vector<uint16_t>{0x00E9}));
}

TEST(UTF16String, ConvertsBackToUTF8CombiningOnlyPairedSurrogates)
{
    struct Case
    {
        std::vector<uint16_t> units;
        const char* utf8;
    };
    // The pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and takes four bytes. Alone,
    // 0xD83D is written as an ordinary three-byte form.
    const Case cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xD83D}, "\xED\xA0\xBD"},
        {{'h', 0x00E9}, "h\xC3\xA9"},
        {{}, ""},
    };
    for (const Case& c : cases)
    {
        UTF16String text(kMemUTF16String);
        // The empty row never gets a buffer, so ToUTF8String must also succeed on a string without
        // text.
        if (!c.units.empty())
        {
            // Two bytes for each 16-bit unit; from TakeOwnership on, the string owns the block.
            uint16_t* units = UTF16String::AllocateText(c.units.size() * 2, kMemUTF16String);
            std::copy(c.units.begin(), c.units.end(), units);
            text.TakeOwnership(units, int32_t(c.units.size()));
        }
        core::string out(kMemString);
        EXPECT_TRUE(text.ToUTF8String(out));
        EXPECT_STREQ(out.c_str(), c.utf8);
    }
}
