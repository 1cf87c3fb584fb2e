/*
 * Tests the helpers that join, trim, replace and split strings. Most cases are tables of input and
 * expected text. Beside the text, many check the memory label of the result, because some helpers
 * pass on the label of their input while others return a string with the default one. The split
 * tests convert their parts to standard strings first, so that whole lists can be compared at
 * once.
 */
#include "Runtime/Core/Strings/StringBuild.h"
#include "Runtime/Core/Strings/StringSplit.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Copies each part by its size, so that nothing depends on a terminator.
static std::vector<std::string> ToStd(const StringArray& parts)
{
    std::vector<std::string> out;
    for (const core::string& p : parts)
        out.emplace_back(p.c_str(), p.size());
    return out;
}

TEST(StringBuild, Concatenation)
{
    EXPECT_STREQ(ConcatCStrings("ab", "cd").c_str(), "abcd");
    EXPECT_STREQ(ConcatCStringAndString("ab", core::string("this is a long text")).c_str(), "abthis is a long text");
    core::string a("x", kMemDefault);
    // Plain concatenation does not pass on the label of its argument, whereas ConcatWithSeparator
    // below keeps the label of its first string.
    EXPECT_EQ(ConcatStringAndCString(a, "y").get_memory_label(), kMemString);

    core::string slash("/");
    // The separator appears only between two non-empty texts, so an empty side leaves no stray
    // slash.
    EXPECT_STREQ(ConcatWithSeparator(core::string("a"), slash, core::string()).c_str(), "a");
    EXPECT_STREQ(ConcatWithSeparator(core::string(), slash, core::string("b")).c_str(), "b");
    EXPECT_STREQ(ConcatWithSeparator(a, slash, core::string("b")).c_str(), "x/b");
    EXPECT_EQ(ConcatWithSeparator(a, slash, core::string("b")).get_memory_label(), kMemDefault);
}

TEST(StringBuild, TrimString)
{
    core::string text("  x y  ", kMemDefault);
    core::string trimmed = TrimString(text, core::string(" "));
    EXPECT_STREQ(trimmed.c_str(), "x y");
    EXPECT_EQ(trimmed.get_memory_label(), kMemDefault);

    core::string spaces("   ", kMemDefault);
    // When nothing is left after trimming, the result is a new empty string that has the default
    // label, not that of the input.
    core::string empty = TrimString(spaces, core::string(" "));
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.get_memory_label(), kMemString);

    EXPECT_STREQ(TrimString(text, core::string()).c_str(), "  x y  ");
    // The second argument is a set of characters, not a sequence: tab, dash and newline are
    // removed in whatever order they occur at the ends.
    EXPECT_STREQ(TrimString(core::string("\t-a-\n"), core::string("\t\n-")).c_str(), "a");
}

TEST(StringBuild, RemoveWhitespace)
{
    EXPECT_STREQ(RemoveWhitespace(core::string(" a\tb\nc\v\f\rd ")).c_str(), "abcd");
    core::string plain("plain", kMemDefault);
    EXPECT_EQ(RemoveWhitespace(plain).get_memory_label(), kMemDefault);
    EXPECT_TRUE(RemoveWhitespace(core::string(" \t ")).empty());
}

TEST(StringBuild, ReplaceAllTable)
{
    // Matches are taken from left to right without overlap: in "aaa" the first two letters become
    // "b" and one "a" remains. The start is a position in the text, so "abab" from 1 skips the
    // match at 0 and replaces the one at 2.
    struct Case { const char* text; const char* find; const char* replacement; size_t start; const char* expected; } cases[] = {
        {"aaa", "aa", "b", 0, "ba"},
        {"abc", "b", "xy", 2, "abc"},
        {"abcb", "b", "x", 2, "abcx"},
        {"abc", "", "x", 0, "abc"},
        {"a.b.c", ".", "::", 0, "a::b::c"},
        {"xx", "x", "xx", 0, "xxxx"},       // inserted text is not searched again
        {"abc", "bc", "", 0, "a"},
        {"abc", "ab", "z", 10, "abc"},      // start past the end
        {"abab", "ab", "c", 1, "abc"},
    };
    for (const Case& c : cases)
    {
        core::string text(c.text, kMemDefault);
        ReplaceAll(text, core::string(c.find), core::string(c.replacement), c.start);
        EXPECT_STREQ(text.c_str(), c.expected) << c.text << " " << c.find;
        EXPECT_EQ(text.get_memory_label(), kMemDefault);

        // The Temp variant must give the same text, but its label is not checked.
        core::string temp(c.text);
        ReplaceAllTemp(temp, core::string(c.find), core::string(c.replacement), c.start);
        EXPECT_STREQ(temp.c_str(), c.expected);
    }
}

TEST(StringSplit, SplitStringTable)
{
    // Empty parts are dropped, and a limit of 0 or less means no limit. With a limit the last part
    // takes the rest unsplit: "a,,b," with limit 2 gives "a" and then ",b,". An empty rest is not
    // added, so "a," with limit 2 gives one part.
    struct Case { const char* text; int32_t limit; std::vector<std::string> parts; } cases[] = {
        {"a,,b,", 0, {"a", "b"}},
        {"a,,b,", 2, {"a", ",b,"}},
        {",a", 1, {",a"}},
        {"", 0, {}},
        {",,,", 0, {}},
        {"abc", 0, {"abc"}},
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {"a,b", -1, {"a", "b"}},
        {"a,", 2, {"a"}},
    };
    for (const Case& c : cases)
    {
        StringArray parts;
        SplitString(core::string(c.text), ',', parts, c.limit);
        EXPECT_EQ(ToStd(parts), c.parts) << c.text << " limit " << c.limit;
    }
}

TEST(StringSplit, AppendsAndKeepsTheLabel)
{
    StringArray parts;
    parts.push_back(core::string("keep"));
    // Both ';' and the space separate here, and the new parts go after the existing "keep".
    SplitStringAtAnyOf(core::string("a;b c", kMemDefault), "; ", parts);
    EXPECT_EQ(ToStd(parts), (std::vector<std::string>{"keep", "a", "b", "c"}));
    EXPECT_EQ(parts[1].get_memory_label(), kMemDefault);

    StringArray whole;
    // With no separator characters the text comes back as a single part.
    SplitStringAtAnyOf(core::string("a;b"), "", whole);
    EXPECT_EQ(ToStd(whole), (std::vector<std::string>{"a;b"}));
}

TEST(StringSplit, CommandLineText)
{
    // Quotes group characters and are removed, even in the middle of a word. An empty pair still
    // makes an empty word, and an unclosed quote runs to the end of the text.
    struct Case { const char* text; std::vector<std::string> words; } cases[] = {
        {"-a \"b c\" d", {"-a", "b c", "d"}},
        {"  x\t\ty  ", {"x", "y"}},
        {"-p \"unclosed text", {"-p", "unclosed text"}},
        {"a \"\" b", {"a", "", "b"}},
        {"pre\"fix mid\"post", {"prefix midpost"}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        StringArray parts;
        SplitCommandLineText(core::string(c.text), parts);
        EXPECT_EQ(ToStd(parts), c.words) << c.text;
    }
}
