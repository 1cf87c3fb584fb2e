/*
 * Tests comparison and search on C strings, and the substring search of the string class. The
 * cases centre on the borders: the sign of a result, bytes above 127, zero lengths, and needles
 * longer than the text that is left.
 */
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include <gtest/gtest.h>

TEST(StringCompare, CaseFoldingIsAsciiOnlyAndBytesAreUnsigned)
{
    EXPECT_LT(StrICmp("ABC", "abd"), 0);
    EXPECT_EQ(StrICmp("HeLLo", "hello"), 0);
    // '[' and '{' sit between the letter ranges: no folding, the plain difference.
    EXPECT_EQ(StrICmp("a[", "A{"), '[' - '{');
    // These bytes differ by 0x20, just as ASCII letter pairs do, but must not be folded.
    EXPECT_NE(StrICmp("\xC4", "\xE4"), 0);
    // Compared as signed characters, 0xFF would be -1 and sort before 'a'.
    EXPECT_GT(StrCmp("\xFF", "a"), 0);
    EXPECT_EQ(StrCmp("abc", "abc"), 0);
    EXPECT_LT(StrCmp("ab", "abc"), 0);
}

TEST(StringCompare, BoundedComparisons)
{
    EXPECT_EQ(StrNICmp("abc", "xyz", 0), 0);
    EXPECT_EQ(StrNCmp("ab", "ab", 10), 0);
    EXPECT_EQ(StrNICmp("abX", "ABy", 2), 0);
    // The third character compared is the terminator of "ab" against 'c'.
    EXPECT_NE(StrNICmp("ab", "abc", 3), 0);
    EXPECT_EQ(StrNCmp("abX", "abY", 2), 0);
}

TEST(StringCompare, PrefixAndSuffix)
{
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_FALSE(StartsWith("ab", "abc"));
    EXPECT_TRUE(StartsWith("abc", "ab"));
    EXPECT_TRUE(StartsWithIgnoreCase("ABC", "ab"));
    EXPECT_FALSE(StartsWithIgnoreCase("ab", "ABC"));

    EXPECT_FALSE(EndsWith("abc", 3, "xabc", 4));
    EXPECT_TRUE(EndsWith("abc", 3, "bc", 2));
    EXPECT_FALSE(EndsWith("abc", 3, "BC", 2));
    EXPECT_TRUE(EndsWithIgnoreCase("image.PNG", 9, ".png", 4));
    EXPECT_FALSE(EndsWithIgnoreCase("png", 3, ".png", 4));
}

TEST(StringCompare, SubstringSearch)
{
    const char* text = "aaab";
    // At offset 0 the text reads "aaa", so the first match begins at offset 1.
    EXPECT_EQ(StrIStr(text, "AAB"), text + 1);
    EXPECT_EQ(StrIStr(text, ""), text);
    EXPECT_EQ(StrIStr(text, nullptr), text);
    EXPECT_EQ(StrIStr(text, "abc"), nullptr);
    EXPECT_EQ(StrStr(text, "ab"), text + 2);
    EXPECT_EQ(StrStr(text, "AB"), nullptr);
}

TEST(StringFindSubstring, FindsAtOrAfterStartAndNeedsNCharactersLeft)
{
    core::string s("abcabc");
    EXPECT_EQ(s.FindSubstring("bc", 0, 2), 1u);
    EXPECT_EQ(s.FindSubstring("bc", 2, 2), 4u);
    // From position 5 one character is left, fewer than the two needed.
    EXPECT_EQ(s.FindSubstring("bc", 5, 2), core::string::npos);
    EXPECT_EQ(s.FindSubstring("c", 6, 1), core::string::npos);
    EXPECT_EQ(s.FindSubstring("abcabcx", 0, 7), core::string::npos);
    EXPECT_EQ(s.FindSubstring("c", 99, 1), core::string::npos);
}
