#include "Platform/Linux/PrefsStore.h"
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
core::string Text(const char* text) { return core::string(text); }
core::string Bytes(const std::string& bytes) { return core::string(bytes.data(), bytes.size()); }

const char kExpectedFile[] =
    "<tovan_prefs version_major=\"1\" version_minor=\"1\">\n"
    "\t<pref name=\"a\" type=\"float\">0.5</pref>\n"
    "\t<pref name=\"b\" type=\"int\">5</pref>\n"
    "\t<pref name=\"k&lt;&amp;&quot;&#x09;\" type=\"string\">aGk=</pref>\n"
    "</tovan_prefs>";
} // namespace

TEST(PrefsStore, WritesTheFileFormExactly)
{
    PrefsStore store;
    store.SetFloat(Text("a"), 0.5f);
    store.SetInt(Text("b"), 5);
    store.SetString(Text("k<&\"\t"), Text("hi"));
    EXPECT_STREQ(store.ToXmlText().c_str(), kExpectedFile);
}

TEST(PrefsStore, ValuesRoundTripThroughTheText)
{
    PrefsStore store;
    store.SetString(Text("k<&\"\t'>"), Text("hi"));
    store.SetString(Text("&#x41;"), Text("entity-looking key"));
    store.SetString(Text("empty"), Text(""));
    store.SetString(Text("binary"), Bytes(std::string("a\0b\xff", 4)));
    store.SetInt(Text("negative"), -2147483647 - 1);
    store.SetFloat(Text("big"), 1234567.0f);
    store.SetFloat(Text("tiny"), 1.5e-7f);
    store.SetFloat(Text("infinite"), -INFINITY);
    PrefsStore read;
    ASSERT_TRUE(read.LoadFromText(store.ToXmlText()));
    EXPECT_STREQ(read.GetString(Text("k<&\"\t'>"), Text("")).c_str(), "hi");
    EXPECT_STREQ(read.GetString(Text("&#x41;"), Text("")).c_str(), "entity-looking key");
    EXPECT_FALSE(read.HasKey(Text("A")));
    // An empty string is written without text and still comes back.
    EXPECT_TRUE(read.HasKey(Text("empty")));
    EXPECT_STREQ(read.GetString(Text("empty"), Text("default")).c_str(), "");
    EXPECT_TRUE(read.GetString(Text("binary"), Text("")) == Bytes(std::string("a\0b\xff", 4)));
    EXPECT_EQ(read.GetInt(Text("negative"), 0), -2147483647 - 1);
    // Six significant digits: exponent form reads back as the written value.
    EXPECT_EQ(read.GetFloat(Text("big"), 0), 1.23457e+06f);
    EXPECT_EQ(read.GetFloat(Text("tiny"), 0), 1.5e-07f);
    EXPECT_EQ(read.GetFloat(Text("infinite"), 0), -INFINITY);
    EXPECT_FALSE(read.IsDirty());
}

TEST(PrefsStore, FloatTextHasSixSignificantDigits)
{
    struct Case { float value; const char* text; };
    const Case cases[] = {{0.1234567f, "0.123457"}, {0.5f, "0.5"}, {100000.0f, "100000"}, {1234567.0f, "1.23457e+06"}, {0.0001f, "0.0001"}, {0.00001f, "1e-05"}, {-2.0f, "-2"}};
    for (const Case& c : cases)
    {
        PrefsStore store;
        store.SetFloat(Text("f"), c.value);
        std::string expected = std::string("\t<pref name=\"f\" type=\"float\">") + c.text + "</pref>";
        EXPECT_NE(std::string(store.ToXmlText().c_str()).find(expected), std::string::npos) << c.text;
    }
}

TEST(PrefsStore, TypesReplaceEachOtherAndGettersNeverConvert)
{
    PrefsStore store;
    store.SetFloat(Text("k"), 1.5f);
    store.SetInt(Text("k"), 7);
    EXPECT_EQ(store.GetInt(Text("k"), 0), 7);
    EXPECT_EQ(store.GetFloat(Text("k"), -1.0f), -1.0f);
    EXPECT_STREQ(store.GetString(Text("k"), Text("d")).c_str(), "d");
    EXPECT_TRUE(store.HasKey(Text("k")));
    EXPECT_EQ(std::string(store.ToXmlText().c_str()).find("type=\"float\""), std::string::npos);
}

TEST(PrefsStore, DeletingNothingLeavesTheStoreClean)
{
    PrefsStore store;
    store.DeleteKey(Text("absent"));
    store.DeleteAll();
    EXPECT_FALSE(store.IsDirty());
    store.SetInt(Text("x"), 1);
    EXPECT_TRUE(store.IsDirty());
}

TEST(PrefsStore, KeysAreOrderedByUnsignedBytesShorterFirst)
{
    PrefsStore store;
    for (const char* key : {"b", "ab", "a", "B", "\xc3\xa9"})
        store.SetInt(Text(key), 1);
    std::string text = store.ToXmlText().c_str();
    size_t B = text.find("\"B\""), a = text.find("\"a\""), ab = text.find("\"ab\""), b = text.find("\"b\""), e = text.find("\xc3\xa9");
    EXPECT_LT(B, a);
    EXPECT_LT(a, ab);
    EXPECT_LT(ab, b);
    EXPECT_LT(b, e);
}

TEST(PrefsStore, ReadsForeignAndOddFiles)
{
    PrefsStore store;
    ASSERT_TRUE(store.LoadFromText(Text(
        "<other version_major=\"1\" version_minor=\"1\">"
        "<pref name=\"i\" type=\"INT\">12abc</pref>"
        "<note>ignored</note>"
        "<pref name=\"wrap\" type=\"int\">4294967297</pref>"
        "<pref name=\"none\" type=\"int\">abc</pref>"
        "<pref name=\"f\" type=\"Float\">2.5xyz</pref>"
        "<pref name=\"unknown\" type=\"bool\">1</pref>"
        "<pref type=\"int\">3</pref>"
        "<pref name=\"notype\">3</pref>"
        "<pref name=\"i2\" type=\"int\"/>"
        "<pref name=\"dup\" type=\"int\">1</pref><pref name=\"dup\" type=\"int\">2</pref>"
        "</other>")));
    EXPECT_EQ(store.GetInt(Text("i"), 0), 12);
    EXPECT_EQ(store.GetInt(Text("wrap"), 0), 1);
    EXPECT_EQ(store.GetInt(Text("none"), -1), 0);
    EXPECT_EQ(store.GetFloat(Text("f"), 0), 2.5f);
    EXPECT_FALSE(store.HasKey(Text("unknown")));
    EXPECT_FALSE(store.HasKey(Text("notype")));
    EXPECT_FALSE(store.HasKey(Text("i2")));
    EXPECT_EQ(store.GetInt(Text("dup"), 0), 2);
}

TEST(PrefsStore, OldFilesKeepStringsAsRawText)
{
    for (const char* root : {"<tovan_prefs>", "<tovan_prefs version_major=\"1\" version_minor=\"0\">"})
    {
        PrefsStore store;
        std::string text = std::string(root) + "<pref name=\"s\" type=\"string\">aGk=</pref></tovan_prefs>";
        ASSERT_TRUE(store.LoadFromText(Text(text.c_str())));
        EXPECT_STREQ(store.GetString(Text("s"), Text("")).c_str(), "aGk=") << root;
    }
}

TEST(PrefsStore, BadFilesLeaveTheStoreAlone)
{
    TemporaryFolder folder;
    folder.WriteFile("empty", "");
    folder.WriteFile("broken", "<tovan_prefs><pref name=\"a\" type=\"int\">1</pref>");
    folder.WriteFile("text", "not xml at all");
    for (const char* name : {"missing", "empty", "broken", "text"})
    {
        PrefsStore store;
        store.SetInt(Text("kept"), 3);
        EXPECT_FALSE(store.LoadFromFile(Text(folder.Join(name).c_str()))) << name;
        EXPECT_EQ(store.GetInt(Text("kept"), 0), 3);
        EXPECT_FALSE(store.HasKey(Text("a")));
    }
}

TEST(PrefsStore, MergeDecidesWhoWinsTheSameKey)
{
    const char* file = "<tovan_prefs version_major=\"1\" version_minor=\"1\"><pref name=\"k\" type=\"int\">1</pref><pref name=\"f\" type=\"int\">2</pref></tovan_prefs>";
    PrefsStore fileWins, storeWins;
    fileWins.SetInt(Text("k"), 9);
    storeWins.SetInt(Text("k"), 9);
    ASSERT_TRUE(fileWins.LoadFromText(Text(file), kPrefsFileWins));
    ASSERT_TRUE(storeWins.LoadFromText(Text(file), kPrefsStoreWins));
    EXPECT_EQ(fileWins.GetInt(Text("k"), 0), 1);
    EXPECT_EQ(storeWins.GetInt(Text("k"), 0), 9);
    EXPECT_EQ(storeWins.GetInt(Text("f"), 0), 2);
}

TEST(PrefsStore, WritesAPrivateFileAndReplacesItWhole)
{
    TemporaryFolder folder;
    core::string path(folder.Join("prefs").c_str());
    folder.WriteFile("prefs", std::string(10000, 'x'));
    PrefsStore store;
    store.SetInt(Text("a"), 1);
    ASSERT_EQ(store.WriteToFile(path), kPrefsWritten);
    EXPECT_EQ(ReadFileText(path.c_str()), store.ToXmlText().c_str());
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(store.WriteToFile(core::string(folder.Join("missing/prefs").c_str())), kPrefsCannotCreate);
}

TEST(PrefsStore, AWriterKilledMidWriteLeavesACompleteFile)
{
    TemporaryFolder folder;
    core::string path(folder.Join("prefs").c_str());
    PrefsStore old;
    old.SetInt(Text("old"), 1);
    ASSERT_EQ(old.WriteToFile(path), kPrefsWritten);
    for (int delayMicroseconds : {0, 2000, 8000, 30000})
    {
        pid_t writer = fork();
        if (writer == 0)
        {
            PrefsStore big;
            for (int i = 0; i < 200000; ++i)
                big.SetInt(core::string(std::to_string(i).c_str()), i);
            for (;;)
                (void)big.WriteToFile(path);
        }
        usleep(useconds_t(delayMicroseconds));
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        PrefsStore read;
        ASSERT_TRUE(read.LoadFromFile(path)) << "after " << delayMicroseconds << " us";
        EXPECT_TRUE(read.HasKey(Text("old")) || read.GetInt(Text("199999"), 0) == 199999);
    }
}

TEST(PrefsStore, KeysOfAnyBytesComeBack)
{
    const std::string keys[] = {"\xff", "a\xc3", "\xc3\"x", "\x80\x80", "\xe2\x82", "\xf0", std::string("n\0l", 3), "\x01\x1f"};
    PrefsStore store;
    for (const std::string& key : keys)
        store.SetInt(Bytes(key), int32_t(key.size()));
    store.SetInt(Text("after"), 1);
    TemporaryFolder folder;
    core::string path(folder.Join("prefs").c_str());
    ASSERT_EQ(store.WriteToFile(path), kPrefsWritten);
    PrefsStore read;
    ASSERT_TRUE(read.LoadFromFile(path));
    for (const std::string& key : keys)
        EXPECT_EQ(read.GetInt(Bytes(key), -1), int32_t(key.size())) << key;
    EXPECT_EQ(read.GetInt(Text("after"), 0), 1);
}
