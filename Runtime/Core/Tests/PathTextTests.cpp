/*
 * Tests joining, prefix replacement, scheme detection, root removal and normalization of path
 * text. Backslashes are accepted as input in several cases, but the expected results use forward
 * slashes. Where a function returns or fills a string, some tests also check which memory label
 * the result carries.
 */
#include "Runtime/Core/Paths/PathText.h"
#include <gtest/gtest.h>

namespace
{
struct ThreeTexts { const char* a; const char* b; const char* expected; };
struct TwoTexts { const char* input; const char* expected; };
}

TEST(PathText, JoinPathPutsExactlyOneSlashAtTheSeam)
{
    // The slash is added or dropped only at the seam, so "a//" keeps its double slash. An empty
    // side adds no slash.
    const ThreeTexts cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"a//", "/b", "a//b"}, {"", "b", "b"},
        {"a", "", "a"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"", "", ""},
    };
    for (const ThreeTexts& c : cases)
    {
        EXPECT_EQ(JoinPath(c.a, c.b), c.expected) << c.a << " + " << c.b;
        EXPECT_EQ(JoinPath(core::string(c.a), core::string(c.b)), c.expected);
    }
}

TEST(PathText, JoinPathIntoMayWriteOverAnInputAndKeepsTheOutputLabel)
{
    core::string a("dir/with/a/fairly/long/name", kMemTempAlloc);
    // The first input is also the output, so its characters must not be lost before they are read.
    JoinPathInto(a, core::string("file"), a);
    EXPECT_EQ(a, "dir/with/a/fairly/long/name/file");
    EXPECT_EQ(a.get_memory_label(), kMemTempAlloc);
}

TEST(PathText, ReplacePathPrefixConvertsBackslashesAndCutsByLength)
{
    // The prefix contributes only its length: four characters are cut, and the remaining "\y"
    // becomes "/y". A prefix longer than the text cuts everything, even though "ab" does not begin
    // with "abcdef".
    EXPECT_EQ(ReplacePathPrefix("C:\\x\\y", "C:\\x", "/data"), "/data/y");
    EXPECT_EQ(ReplacePathPrefix("ab", "abcdef", "/n"), "/n");
}

TEST(PathText, HasURLScheme)
{
    EXPECT_TRUE(HasURLScheme("ab://c"));
    EXPECT_TRUE(HasURLScheme("c://x"));
    // Only letters may stand before "://", so digits and '+' rule a scheme out, and both slashes
    // are required.
    const char* notSchemes[] = {"1ab://c", "c:/x", "a1://c", "a+b://c", "", "abc", "a:"};
    for (const char* text : notSchemes)
        EXPECT_FALSE(HasURLScheme(text)) << text;
}

TEST(PathText, PathContainsComponent)
{
    EXPECT_TRUE(PathContainsComponent("a//b/c", "b"));
    // The empty piece between two slashes does not count as a component.
    EXPECT_FALSE(PathContainsComponent("a//b/c", ""));
    EXPECT_FALSE(PathContainsComponent("a/bc", "b"));
}

TEST(PathText, RemoveRootName)
{
    // For a server path the cut falls at the slash after the share; with nothing after the share,
    // only the server is removed. A colon ends the root even in a later component, so "a/b:c"
    // gives "c".
    const TwoTexts cases[] = {
        {"C:\\dir\\file", "/dir/file"}, {"//server/share/dir", "/dir"}, {"//server/share", "/share"},
        {"//?/UNC/server/share/dir", "/dir"}, {"//?/C:/dir", "/dir"}, {"//./COM1", "COM1"},
        {"/usr/lib", "/usr/lib"}, {"a/b:c", "c"}, {"", ""}, {"//", ""},
    };
    for (const TwoTexts& c : cases)
        EXPECT_EQ(RemoveRootName(c.input), c.expected) << c.input;
}

TEST(PathText, NormalizePath)
{
    // With false, a leading slash and unmatched ".." segments stay. In "a/../../b" the first ".."
    // cancels "a" and the second remains. A trailing slash is kept, but a lone "/" becomes empty.
    const TwoTexts absolute[] = {
        {"a/./b/../c/", "a/c/"}, {"//a//b/../c", "/a/c"}, {"/", ""}, {"a/..", ""}, {"/../a", "/../a"},
        {"", ""}, {"a\\b\\..\\c", "a/c"},
        // Leading ".." segments are kept: one ".." never cancels another.
        {"../../a", "../../a"}, {"a/../../b", "../b"}, {"../x/../y", "../y"},
    };
    for (const TwoTexts& c : absolute)
        EXPECT_EQ(NormalizePath(c.input, false), c.expected) << c.input;

    // With true, the leading slash and leading ".." segments are dropped.
    const TwoTexts relative[] = {{"/../a", "a"}, {"../../a", "a"}, {"/a/b/", "a/b/"}};
    for (const TwoTexts& c : relative)
        EXPECT_EQ(NormalizePath(c.input, true), c.expected) << c.input;
}

TEST(PathText, NormalizeKeepsTheInputLabel)
{
    core::string path("a/b/../c", kMemTempAlloc);
    EXPECT_EQ(NormalizePath(path, false).get_memory_label(), kMemTempAlloc);
    EXPECT_EQ(RemoveRootName(path).get_memory_label(), kMemTempAlloc);
    // The drive is removed first, leaving a rooted path in which ".." cancels "a".
    EXPECT_EQ(NormalizePathWithoutRootName("C:\\a\\..\\b", false), "/b");
}
