/*
 * Fixes the text form of a GUID made of four 32-bit words, in which each word is printed from its
 * lowest nibble to its highest. Parsing reverses this, and ordering follows the printed text and
 * not the word values. Malformed input gives the null GUID, which IsValid reports as false.
 * Generated GUIDs are checked through their text.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include "Runtime/Core/Guid/GUID.h"

TEST(GUID, TextWritesEachWordLowNibbleFirst)
{
    EXPECT_EQ(std::string(GUIDToString(GUID(0x2F, 0, 0, 0)).c_str()), "f2" + std::string(30, '0'));
    GUID one(1, 0, 0, 0);
    EXPECT_EQ(std::string(GUIDToString(one).c_str()), "1" + std::string(31, '0'));
    core::string dashed = GUIDToDashedString(one);
    EXPECT_EQ(dashed.size(), 36u);
    EXPECT_EQ(std::string(dashed.c_str()).substr(0, 14), "10000000-0000-");
    // Word 0x12345678 prints as "87654321". The dashes are put into the finished text and don't
    // change the order of the digits.
    GUID mixed(0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321);
    EXPECT_EQ(GUIDToString(mixed), "87654321" "0fedcba9" "9abcdef0" "12345678");
    EXPECT_EQ(GUIDToDashedString(mixed), "87654321-0fed-cba9-9abc-def012345678");
}

TEST(GUID, ParsesEitherCaseAndPrintsLowerCase)
{
    const char* text = "0123456789abcdef0123456789ABCDEF";
    GUID guid = StringToGUID(text, strlen(text));
    EXPECT_TRUE(guid.IsValid());
    EXPECT_EQ(GUIDToString(guid), "0123456789abcdef0123456789abcdef");
    GUID mixed(0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321);
    EXPECT_EQ(StringToGUID(GUIDToString(mixed)), mixed);
}

TEST(GUID, MalformedTextGivesTheNullGUID)
{
    const std::string good = "0123456789abcdef0123456789abcdef";
    // Wrong lengths of 31, 33 and 0 come first, then 32-character texts with one bad character: a
    // letter past f, a space, a byte above ASCII and a zero byte.
    const std::string cases[] = {
        good.substr(0, 31),
        good + "0",
        "",
        "g" + good.substr(1),
        good.substr(0, 16) + " " + good.substr(17),
        good.substr(0, 31) + "\x80",
        good.substr(0, 10) + std::string(1, '\0') + good.substr(11),
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(StringToGUID(text.data(), text.size()).IsValid()) << text;
    // A null pointer is refused even when the length given is the right one.
    EXPECT_FALSE(StringToGUID(nullptr, 32).IsValid());
}

TEST(GUID, OrdersByCanonicalText)
{
    // Word 0 = 0x10 prints "01...", word 0 = 0x01 prints "10...": the text decides, not the value.
    GUID a(0x10, 0, 0, 0), b(0x01, 0, 0, 0);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
}

TEST(GUID, NewGUIDsAreVersionFourAndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i)
    {
        GUID guid = CreateGUID();
        std::string text = GUIDToString(guid).c_str();
        ASSERT_EQ(text.size(), 32u);
        // The version and variant digits stand second in their groups, at 13 and 17, because the
        // low nibble of each byte is printed before the high one.
        ASSERT_EQ(text[13], '4') << text;
        ASSERT_NE(std::string("89ab").find(text[17]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 10000u);
}

TEST(GUID, GenerationLeavesTheCLibraryGeneratorAlone)
{
    srand(1234);
    int expected = rand();
    // The same seed must give the same first number. If CreateGUID drew from rand, the sequence
    // would have moved on and the values would differ.
    srand(1234);
    CreateGUID();
    EXPECT_EQ(rand(), expected);
}
