/*
 * Checks helpers that take path strings apart, edit them and judge file names, mostly through
 * tables of input and expected text. The rows concentrate on trailing and doubled slashes, dots in
 * odd places and empty input, where the helpers differ from one another. A few checks also compare
 * memory labels, since some functions keep the label of their input and others do not.
 */
#include "Runtime/Core/Paths/PathNameUtility.h"
#include <gtest/gtest.h>

namespace
{
struct NameCase { const char* input; const char* expected; };
}

TEST(PathNameUtility, GetParentPath)
{
    // A trailing slash does not count as a component, so "a/b/c/" gives "a/b". A run of slashes
    // before the last component is dropped whole, except that a path directly under the root keeps
    // one.
    const NameCase cases[] = {
        {"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//b", "a"}, {"/a", "/"}, {"a", ""},
        {"/", ""}, {"/a/", "/"}, {"a/", ""}, {"", ""}, {"//a", "/"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(GetParentPath(c.input), c.expected) << c.input;
}

TEST(PathNameUtility, LastComponentAndAfterFirstSeparator)
{
    // Unlike GetParentPath, a trailing slash matters here: the component after it is empty.
    EXPECT_EQ(GetLastPathComponent("a/b/"), "");
    EXPECT_EQ(GetLastPathComponent("abc"), "abc");
    EXPECT_EQ(GetLastPathComponent("a/bc"), "bc");
    core::string temp("abc", kMemTempAlloc);
    // The copying variant keeps the input's label, while the plain one returns kMemString even for
    // this temporary string.
    EXPECT_EQ(GetLastPathComponentCopy(temp).get_memory_label(), kMemTempAlloc);
    EXPECT_EQ(GetLastPathComponent(temp).get_memory_label(), kMemString);
    EXPECT_EQ(GetPathAfterFirstSeparator("a/b/c"), "b/c");
    EXPECT_EQ(GetPathAfterFirstSeparator("abc"), "");
}

TEST(PathNameUtility, Extensions)
{
    // The extension follows the last dot of the last component, so the dot in "dir.d" is ignored.
    // A leading dot counts too, which is why ".bashrc" has an extension and becomes empty when it
    // is removed below.
    const NameCase extension[] = {{"dir.d/file", ""}, {"a/b.tar.gz", "gz"}, {".bashrc", "bashrc"}, {"file.", ""}, {"a/", ""}};
    for (const NameCase& c : extension)
        EXPECT_EQ(GetPathExtension(c.input), c.expected) << c.input;

    const NameCase removed[] = {{"dir/.hidden", "dir/"}, {"file.", "file"}, {".bashrc", ""}, {"dir.d/file", "dir.d/file"}, {"a/b.tar.gz", "a/b.tar"}};
    for (const NameCase& c : removed)
        EXPECT_EQ(RemovePathExtension(c.input), c.expected) << c.input;

    EXPECT_EQ(AppendPathNameExtension("file", "txt"), "file.txt");
    EXPECT_EQ(AppendPathNameExtension("file", ""), "file");
    // The comparison ignores case and leaves the existing spelling. A different extension is kept
    // and the wanted one added after it.
    EXPECT_EQ(EnsurePathNameExtension("file.TXT", "txt"), "file.TXT");
    EXPECT_EQ(EnsurePathNameExtension("file.png", "txt"), "file.png.txt");
    EXPECT_EQ(EnsurePathNameExtension("", "txt"), "");
}

TEST(PathNameUtility, SplitDropsEmptyRuns)
{
    // The length is passed separately. The empty pieces before, between and after the slashes are
    // dropped, leaving two.
    dynamic_array<core::string> parts = SplitStringByCharacter("/a//b/", 6, '/');
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], "a");
    EXPECT_EQ(parts[1], "b");
    EXPECT_TRUE(SplitPathComponents("///", 3).empty());
}

TEST(PathNameUtility, SkipPathPrefix)
{
    // The last argument ties the match to the start of the text; with false the prefix may be
    // found further in. Slashes after the prefix are skipped but not required, so "datax" also
    // gives "x". Text without a match comes back whole.
    EXPECT_STREQ(SkipPathPrefix("data/x", "data", 4, true), "x");
    EXPECT_STREQ(SkipPathPrefix("datax", "data", 4, true), "x");
    EXPECT_STREQ(SkipPathPrefix("other/data//x", "data", 4, true), "other/data//x");
    EXPECT_STREQ(SkipPathPrefix("other/data//x", "data", 4, false), "x");
    EXPECT_STREQ(SkipPathPrefix("DATA/x", "data", 4, true), "DATA/x");
    EXPECT_STREQ(SkipPathPrefixIgnoreCase("DATA//x", "data", 4, true), "x");
    EXPECT_STREQ(SkipPathPrefixIgnoreCase("o/DaTa/x", "data", 4, false), "x");
}

TEST(PathNameUtility, StripLeadingSlashAndDotComponents)
{
    // One leading slash is removed only when something other than another slash follows it.
    EXPECT_EQ(StripLeadingSlash("/"), "/");
    EXPECT_EQ(StripLeadingSlash("//a"), "//a");
    EXPECT_EQ(StripLeadingSlash("/a"), "a");
    EXPECT_FALSE(HasNoDotComponent(""));
    EXPECT_FALSE(HasNoDotComponent(".git"));
    EXPECT_FALSE(HasNoDotComponent("a/.b/c"));
    EXPECT_TRUE(HasNoDotComponent("a/b.c"));
    // A writable array, because the conversion works in place.
    char text[] = "a\\b\\c";
    ConvertBackslashesToSlashes(text);
    EXPECT_STREQ(text, "a/b/c");
}

TEST(PathNameUtility, CheckValidFileName)
{
    struct Case { const char* name; FileNameValidity expected; };
    // Separators report an invalid name although both are in the list of invalid characters, so
    // the name check decides first. A trailing space is an invalid name, but a leading one is an
    // invalid character. "com" needs a single digit to be refused, so "comx" and "com10" pass.
    const Case cases[] = {
        {"a/b", kFileNameInvalidName}, {"nul.txt", kFileNameInvalidName}, {"com1.txt", kFileNameInvalidName},
        {"lpt9.log", kFileNameInvalidName}, {"name.", kFileNameInvalidName}, {"name ", kFileNameInvalidName},
        {"a\\b", kFileNameInvalidName}, {" name", kFileNameInvalidCharacters}, {"a:b", kFileNameInvalidCharacters},
        {"a?", kFileNameInvalidCharacters}, {"con", kFileNameValid}, {"CON.txt", kFileNameValid},
        {"aux.txt", kFileNameValid}, {"", kFileNameValid}, {"comx.txt", kFileNameValid}, {"com10.txt", kFileNameValid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckValidFileName(c.name), c.expected) << c.name;
    EXPECT_TRUE(IsValidFileName("level1.bytes"));
    EXPECT_STREQ(GetInvalidFileNameCharacters(), "/?<>\\:*|\"");
    EXPECT_FALSE(IsValidFileNameCharacter('*'));
    EXPECT_TRUE(IsValidFileNameCharacter('-'));
}

TEST(PathNameUtility, UnescapeUnderscoreHex)
{
    // An underscore takes up to two following characters as hex: "_2F" is 0x2F, a slash, and "_4"
    // is 0x04. Without valid digits it becomes a space, and "_zz1" loses both z's as well.
    const NameCase cases[] = {{"a_2Fb", "a/b"}, {"_41", "A"}, {"x_", "x "}, {"_4", "\x04"}, {"_zz1", " 1"}, {"plain", "plain"}};
    for (const NameCase& c : cases)
        EXPECT_EQ(UnescapeUnderscoreHex(c.input), c.expected) << c.input;
}

TEST(PathNameUtility, ToLowerFoldsOnlyAscii)
{
    // The literal is split because 'f' is a hex digit and would otherwise join the \xa9 escape.
    core::string mixed("ABC-D\xc3\xa9" "f", kMemTempAlloc);
    core::string lower = ToLower(mixed);
    EXPECT_EQ(lower, "abc-d\xc3\xa9" "f");
    EXPECT_EQ(lower.get_memory_label(), kMemTempAlloc);
    const char external[] = "EXTERNAL";
    // The string refers to the constant array, so lowering must happen in separate storage; the
    // last check confirms that the array is unchanged.
    core::string shared = core::string::create_external(external, 8);
    EXPECT_EQ(ToLower(shared), "external");
    EXPECT_STREQ(external, "EXTERNAL");
}
