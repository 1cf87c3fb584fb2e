/*
 * Checks PrefsStore as a set of typed values, as XML text and as a file on disk. Text tests pair
 * ToXmlText with LoadFromText; file tests use WriteToFile and LoadFromFile inside a
 * TemporaryFolder. Tests of refused input first put a key named "kept" into the store and show
 * that it survives the failed load. A changed store is written to a new file that is renamed over
 * the old one, so a stopped writer can leave a temporary file behind, which RemovePrefsLeftovers
 * deletes.
 */
#include "Platform/Linux/PrefsStore.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
core::string StoreText(const char* text) { return core::string(text); }
// Takes the length along, so text with zero bytes is not cut at the first one as it would be
// through StoreText.
core::string Bytes(const std::string& bytes) { return core::string(bytes.data(), bytes.size()); }

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderEntries(const TemporaryFolder& folder)
{
    std::vector<std::string> names;
    DIR* directory = opendir(folder.Path().c_str());
    if (directory == nullptr)
        return names;
    while (const dirent* entry = readdir(directory))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(directory);
    // readdir gives no fixed order, so the names are sorted to be comparable with a written list.
    std::sort(names.begin(), names.end());
    return names;
}

// The tab in the last key is written as &#x09; because XML turns a raw tab inside an attribute
// into a space. Strings are Base64: "hi" becomes "aGk=". There is no newline after the closing
// tag.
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
    store.SetFloat(StoreText("a"), 0.5f);
    store.SetInt(StoreText("b"), 5);
    store.SetString(StoreText("k<&\"\t"), StoreText("hi"));
    EXPECT_STREQ(store.ToXmlText().c_str(), kExpectedFile);
}

TEST(PrefsStore, ValuesRoundTripThroughTheText)
{
    PrefsStore store;
    store.SetString(StoreText("k<&\"\t'>"), StoreText("hi"));
    // The key itself looks like an escape. If its & were not escaped on writing, it would be read
    // back as "A", which the HasKey check below rules out.
    store.SetString(StoreText("&#x41;"), StoreText("entity-looking key"));
    store.SetString(StoreText("empty"), StoreText(""));
    // Four bytes, among them a zero and 0xff, which plain XML text could not carry.
    store.SetString(StoreText("binary"), Bytes(std::string("a\0b\xff", 4)));
    // Written as a difference because 2147483648 does not fit an int, so the lowest value has no
    // direct literal.
    store.SetInt(StoreText("negative"), -2147483647 - 1);
    store.SetFloat(StoreText("big"), 1234567.0f);
    store.SetFloat(StoreText("tiny"), 1.5e-7f);
    store.SetFloat(StoreText("infinite"), -INFINITY);
    PrefsStore read;
    ASSERT_TRUE(read.LoadFromText(store.ToXmlText()));
    EXPECT_STREQ(read.GetString(StoreText("k<&\"\t'>"), StoreText("")).c_str(), "hi");
    EXPECT_STREQ(read.GetString(StoreText("&#x41;"), StoreText("")).c_str(), "entity-looking key");
    EXPECT_FALSE(read.HasKey(StoreText("A")));
    // An empty string is written without text and still comes back.
    EXPECT_TRUE(read.HasKey(StoreText("empty")));
    EXPECT_STREQ(read.GetString(StoreText("empty"), StoreText("default")).c_str(), "");
    EXPECT_TRUE(read.GetString(StoreText("binary"), StoreText("")) == Bytes(std::string("a\0b\xff", 4)));
    EXPECT_EQ(read.GetInt(StoreText("negative"), 0), -2147483647 - 1);
    // Six significant digits: exponent form reads back as the written value.
    EXPECT_EQ(read.GetFloat(StoreText("big"), 0), 1.23457e+06f);
    EXPECT_EQ(read.GetFloat(StoreText("tiny"), 0), 1.5e-07f);
    EXPECT_EQ(read.GetFloat(StoreText("infinite"), 0), -INFINITY);
    // Loading is not a change: the values came from the text, so nothing needs saving.
    EXPECT_FALSE(read.IsDirty());
}

TEST(PrefsStore, FloatTextHasSixSignificantDigits)
{
    struct Case { float value; const char* text; };
    // The values sit on both sides of the switch to exponent form: 100000 still has six digits and
    // is written plainly, 1234567 needs seven and is rounded to 1.23457e+06. Small values change
    // between 0.0001 and 0.00001.
    const Case cases[] = {{0.1234567f, "0.123457"}, {0.5f, "0.5"}, {100000.0f, "100000"}, {1234567.0f, "1.23457e+06"}, {0.0001f, "0.0001"}, {0.00001f, "1e-05"}, {-2.0f, "-2"}};
    for (const Case& c : cases)
    {
        PrefsStore store;
        store.SetFloat(StoreText("f"), c.value);
        std::string expected = std::string("\t<pref name=\"f\" type=\"float\">") + c.text + "</pref>";
        EXPECT_NE(std::string(store.ToXmlText().c_str()).find(expected), std::string::npos) << c.text;
    }
}

TEST(PrefsStore, TypesReplaceEachOtherAndGettersNeverConvert)
{
    PrefsStore store;
    store.SetFloat(StoreText("k"), 1.5f);
    store.SetInt(StoreText("k"), 7);
    EXPECT_EQ(store.GetInt(StoreText("k"), 0), 7);
    // A key has one value of one type. The int 7 replaced the float 1.5, so the other getters find
    // nothing of their type and give back their defaults, though HasKey is still true.
    EXPECT_EQ(store.GetFloat(StoreText("k"), -1.0f), -1.0f);
    EXPECT_STREQ(store.GetString(StoreText("k"), StoreText("d")).c_str(), "d");
    EXPECT_TRUE(store.HasKey(StoreText("k")));
    EXPECT_EQ(std::string(store.ToXmlText().c_str()).find("type=\"float\""), std::string::npos);
}

TEST(PrefsStore, DeletingNothingLeavesTheStoreClean)
{
    PrefsStore store;
    // Only a real change may mark the store dirty. Deleting an absent key, or everything from an
    // empty store, changes nothing.
    store.DeleteKey(StoreText("absent"));
    store.DeleteAll();
    EXPECT_FALSE(store.IsDirty());
    store.SetInt(StoreText("x"), 1);
    EXPECT_TRUE(store.IsDirty());
}

TEST(PrefsStore, KeysAreOrderedByUnsignedBytesShorterFirst)
{
    PrefsStore store;
    for (const char* key : {"b", "ab", "a", "B", "\xc3\xa9"})
        store.SetInt(StoreText(key), 1);
    std::string text = store.ToXmlText().c_str();
    // The expected order follows the byte values: B is 0x42, a 0x61, b 0x62 and the first byte of
    // the last key 0xc3. With signed characters 0xc3 would be negative and come first. "a" stands
    // before "ab" because it is its beginning.
    size_t B = text.find("\"B\""), a = text.find("\"a\""), ab = text.find("\"ab\""), b = text.find("\"b\""), e = text.find("\xc3\xa9");
    EXPECT_LT(B, a);
    EXPECT_LT(a, ab);
    EXPECT_LT(ab, b);
    EXPECT_LT(b, e);
}

TEST(PrefsStore, ReadsForeignAndOddFiles)
{
    PrefsStore store;
    // The root's name does not matter, and type names ignore case. Numbers are read up to the
    // first character that does not fit: 12abc gives 12, and abc gives 0 rather than the default.
    // 4294967297 is 2^32 + 1 and wraps to 1. Entries without a name, a known type or any number
    // text are dropped, and the last of two equal names wins.
    ASSERT_TRUE(store.LoadFromText(StoreText(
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
    EXPECT_EQ(store.GetInt(StoreText("i"), 0), 12);
    EXPECT_EQ(store.GetInt(StoreText("wrap"), 0), 1);
    EXPECT_EQ(store.GetInt(StoreText("none"), -1), 0);
    EXPECT_EQ(store.GetFloat(StoreText("f"), 0), 2.5f);
    EXPECT_FALSE(store.HasKey(StoreText("unknown")));
    EXPECT_FALSE(store.HasKey(StoreText("notype")));
    EXPECT_FALSE(store.HasKey(StoreText("i2")));
    EXPECT_EQ(store.GetInt(StoreText("dup"), 0), 2);
}

TEST(PrefsStore, OldFilesKeepStringsAsRawText)
{
    // Base64 strings came with version 1.1. Without a version, or with 1.0, the text is the value
    // itself, so "aGk=" must not be decoded to "hi".
    for (const char* root : {"<tovan_prefs>", "<tovan_prefs version_major=\"1\" version_minor=\"0\">"})
    {
        PrefsStore store;
        std::string text = std::string(root) + "<pref name=\"s\" type=\"string\">aGk=</pref></tovan_prefs>";
        ASSERT_TRUE(store.LoadFromText(StoreText(text.c_str())));
        EXPECT_STREQ(store.GetString(StoreText("s"), StoreText("")).c_str(), "aGk=") << root;
    }
}

TEST(PrefsStore, BadFilesLeaveTheStoreAlone)
{
    TemporaryFolder folder;
    folder.WriteFile("empty", "");
    // The closing root tag is missing. The entry for "a" is complete, yet it must not reach the
    // store, so values may only be taken over once the whole text has parsed.
    folder.WriteFile("broken", "<tovan_prefs><pref name=\"a\" type=\"int\">1</pref>");
    folder.WriteFile("text", "not xml at all");
    for (const char* name : {"missing", "empty", "broken", "text"})
    {
        PrefsStore store;
        store.SetInt(StoreText("kept"), 3);
        EXPECT_FALSE(store.LoadFromFile(StoreText(folder.Join(name).c_str()))) << name;
        EXPECT_EQ(store.GetInt(StoreText("kept"), 0), 3);
        EXPECT_FALSE(store.HasKey(StoreText("a")));
    }
}

// Texts the XML parser must never see: it recurses once per nested element and, reading UTF-8,
// steps over a character's whole length. Each is refused with one warning, the store untouched.
TEST(PrefsStore, TextThatWouldBreakTheParserIsRefused)
{
    const std::string deepFile = ReadFileText(TOVAN_PREFS_REPRODUCERS "/prefs-deep-nesting");
    const std::string truncatedFile = ReadFileText(TOVAN_PREFS_REPRODUCERS "/prefs-truncated-utf8");
    // The sizes are checked because ReadFileText gives "" for a missing file, and the cases below
    // would then not test what they name.
    ASSERT_GT(deepFile.size(), 100000u);
    ASSERT_EQ(truncatedFile.size(), 4u);
    const std::string pref = "<pref name=\"a\" type=\"int\">1</pref>";
    struct Case { const char* name; std::string text; const char* why; };
    // The deepest form allowed is a root with entries in it, so an element inside an entry is
    // refused. In the quoted-value case a count that took "/>" inside the quotes for the end of an
    // element would see q at a lower level and let it pass. The overlong case writes a slash in
    // two bytes, and the lead byte 0xf0 announces four bytes where only two follow.
    const Case cases[] = {
        {"nested 50,000 deep", deepFile, "nest deeper"},
        {"cut inside a character", truncatedFile, "not valid UTF-8"},
        {"a third level", "<r>" + pref.substr(0, pref.size() - 7) + "<x/></pref></r>", "nest deeper"},
        {"invalid byte mid-text", "<r>\xff" + pref + "</r>", "not valid UTF-8"},
        {"overlong form", "<r>\xc0\xaf" + pref + "</r>", "not valid UTF-8"},
        {"lead byte before the end of the text", "<r>" + pref + "</r>\xf0\x9f", "not valid UTF-8"},
        // Markers inside quoted values, declarations and unknown nodes hide no nesting.
        {"empty-element marker in a quoted value", "<r a=\"/>\"><p b='/>'><q/></p></r>", "nest deeper"},
        {"end tag in a declaration's value", "<r><?xml version=\"</r>\"?><p><q/></p></r>", "nest deeper"},
        {"end tags in an unknown node", "<r><!x </r</r</r><p><q/></p></r>", "nest deeper"},
        {"non-ASCII declaration", "<?xml version=\"1\xc3\xa9\"?><r/>", "declaration"},
    };
    for (const Case& c : cases)
    {
        PrefsStore store;
        store.SetInt(StoreText("kept"), 3);
        LogCapture log;
        // LoadFromText demands valid UTF-8 even without a declaration; only LoadFromFile accepts
        // other bytes, as the next test shows.
        EXPECT_FALSE(store.LoadFromText(Bytes(c.text))) << c.name;
        EXPECT_EQ(log.Entries().size(), 1u) << c.name;
        EXPECT_TRUE(log.Contains(c.why)) << c.name << ": " << log.All();
        EXPECT_EQ(store.GetInt(StoreText("kept"), 0), 3) << c.name;
        EXPECT_FALSE(store.HasKey(StoreText("a"))) << c.name;
    }
}

// A file is read as UTF-8, and so must be valid UTF-8, only when it says so; otherwise any bytes
// are kept as they are (the writer stores keys of any bytes without a declaration).
TEST(PrefsStore, FilesAreCheckedAsUtf8OnlyWhenTheySaySo)
{
    // 0xe9 is a whole character in Latin-1, but in UTF-8 it announces two more bytes. The quote
    // that follows is not one of them, so this key is invalid there.
    const std::string pref = "<pref name=\"k\xe9\" type=\"int\">5</pref>";
    struct Case { const char* name; std::string text; bool loads; };
    // A declaration without an encoding means UTF-8, as does a byte order mark. The nesting limit
    // holds in either reading. In the last case the tags inside the comment and the character data
    // are not elements and add no depth.
    const Case cases[] = {
        {"no declaration", "<r>" + pref + "</r>", true},
        {"a Latin-1 declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>" + pref + "</r>", true},
        {"a declaration without encoding", "<?xml version=\"1.0\"?><r>" + pref + "</r>", false},
        {"a UTF-8 declaration", "<?xml version=\"1.0\" encoding='utf-8' ?><r>" + pref + "</r>", false},
        {"a byte order mark", "\xef\xbb\xbf<r>" + pref + "</r>", false},
        {"the truncated reproducer under a UTF-8 declaration", "<?xml version=\"1.0\"?>" + ReadFileText(TOVAN_PREFS_REPRODUCERS "/prefs-truncated-utf8"), false},
        {"the deep reproducer", ReadFileText(TOVAN_PREFS_REPRODUCERS "/prefs-deep-nesting"), false},
        {"markers in comments and character data", "<r><!-- <a><a><a> --><![CDATA[<b><b><b>]]>" + pref + "</r>", true},
    };
    TemporaryFolder folder;
    for (const Case& c : cases)
    {
        folder.WriteFile("prefs", c.text);
        PrefsStore store;
        store.SetInt(StoreText("kept"), 3);
        LogCapture log;
        // With c.loads the entry joins the values already in the store; otherwise the key is
        // absent, the default -1 comes back, and there is one warning.
        EXPECT_EQ(store.LoadFromFile(StoreText(folder.Join("prefs").c_str())), c.loads) << c.name;
        EXPECT_EQ(store.GetInt(Bytes("k\xe9"), -1), c.loads ? 5 : -1) << c.name;
        EXPECT_EQ(store.GetInt(StoreText("kept"), 0), 3) << c.name;
        EXPECT_EQ(log.Entries().size(), c.loads ? 0u : 1u) << c.name << ": " << log.All();
    }
}

TEST(PrefsStore, MergeDecidesWhoWinsTheSameKey)
{
    const char* file = "<tovan_prefs version_major=\"1\" version_minor=\"1\"><pref name=\"k\" type=\"int\">1</pref><pref name=\"f\" type=\"int\">2</pref></tovan_prefs>";
    // Both stores hold k = 9 and read k = 1. Only the shared key depends on the mode; f is in the
    // file alone and is taken over either way.
    PrefsStore fileWins, storeWins;
    fileWins.SetInt(StoreText("k"), 9);
    storeWins.SetInt(StoreText("k"), 9);
    ASSERT_TRUE(fileWins.LoadFromText(StoreText(file), kPrefsFileWins));
    ASSERT_TRUE(storeWins.LoadFromText(StoreText(file), kPrefsStoreWins));
    EXPECT_EQ(fileWins.GetInt(StoreText("k"), 0), 1);
    EXPECT_EQ(storeWins.GetInt(StoreText("k"), 0), 9);
    EXPECT_EQ(storeWins.GetInt(StoreText("f"), 0), 2);
}

TEST(PrefsStore, WritesAPrivateFileAndReplacesItWhole)
{
    TemporaryFolder folder;
    core::string path(folder.Join("prefs").c_str());
    // The old content is much longer than the new, so any of it left behind would show in the
    // comparison below.
    folder.WriteFile("prefs", std::string(10000, 'x'));
    PrefsStore store;
    store.SetInt(StoreText("a"), 1);
    ASSERT_EQ(store.WriteToFile(path), kPrefsWritten);
    EXPECT_EQ(ReadFileText(path.c_str()), store.ToXmlText().c_str());
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the owner may read or write the result, whatever mode the replaced file had.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The writer does not create missing folders; that is left to its caller.
    EXPECT_EQ(store.WriteToFile(core::string(folder.Join("missing/prefs").c_str())), kPrefsCannotCreate);
}

// A write of what the file holds already leaves the file itself in place; any change replaces it.
TEST(PrefsStore, RewritingTheSameBytesLeavesTheFileAlone)
{
    TemporaryFolder folder;
    core::string path(folder.Join("prefs").c_str());
    PrefsStore store;
    store.SetInt(StoreText("a"), 1);
    ASSERT_EQ(store.WriteToFile(path), kPrefsWritten);
    struct stat first, second, third;
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    ASSERT_EQ(store.WriteToFile(path), kPrefsWritten);
    ASSERT_EQ(stat(path.c_str(), &second), 0);
    // The same inode number means the same file. A replacement exists beside the old file until
    // the rename, so it cannot have the same number, which is what the check after the next write
    // relies on.
    EXPECT_EQ(second.st_ino, first.st_ino);
    store.SetInt(StoreText("a"), 2);
    ASSERT_EQ(store.WriteToFile(path), kPrefsWritten);
    ASSERT_EQ(stat(path.c_str(), &third), 0);
    EXPECT_NE(third.st_ino, first.st_ino);
    EXPECT_EQ(ReadFileText(path.c_str()), store.ToXmlText().c_str());
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"prefs"});
}

// The writer is killed only once its write has reached the folder: the test watches for the
// first sign of it (a new file beside the prefs, or the prefs file itself changed) and kills the
// writer at once or a little later, inside its writing, syncing or renaming. Whatever the moment,
// the prefs file holds the old store or the new one, whole.
TEST(PrefsStore, AWriterKilledMidWriteLeavesACompleteFile)
{
    TemporaryFolder folder;
    core::string path(folder.Join("prefs").c_str());
    PrefsStore old;
    old.SetInt(StoreText("old"), 1);
    // Every writer writes the same store: it is filled once, and each forked writer has its copy.
    PrefsStore big;
    for (int i = 0; i < 200000; ++i)
        big.SetInt(core::string(std::to_string(i).c_str()), i);
    for (int delayMicroseconds : {0, 0, 0, 100, 400, 1500, 6000})
    {
        // Each round starts from the old store, since the writer of the round before may have
        // finished its rename. Its leftovers go too, because the check for a started write expects
        // exactly one name in the folder.
        ASSERT_EQ(old.WriteToFile(path), kPrefsWritten);
        RemovePrefsLeftovers(path);
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        // The folder's changes wake the watch rather than a loop that asks without pause, which
        // would take a processor from the writer it waits for.
        const int changes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(changes, 0);
        ASSERT_GE(inotify_add_watch(changes, folder.Path().c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_ATTRIB | IN_DELETE), 0);
        // The watch is already in place, so changes made by the child right after the fork are
        // queued and not lost.
        pid_t writer = fork();
        if (writer == 0)
        {
            (void)big.WriteToFile(path);
            // The child must not return into the test framework, where it would run the rest of
            // the tests a second time. It waits here to be killed, even if its write is already
            // complete.
            for (;;)
                pause();
        }
        const auto started = [&] {
            struct stat now;
            // A second name in the folder is the temporary file. A missing prefs file, or another
            // size or inode, means that the file itself was touched or has already been replaced.
            return FolderEntries(folder).size() != 1 || stat(path.c_str(), &now) != 0 || now.st_size != before.st_size || now.st_ino != before.st_ino;
        };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!started() && std::chrono::steady_clock::now() < giveUp)
        {
            // The 100 ms limit makes the loop look at the folder again even if no event arrives,
            // and lets it reach its time limit.
            pollfd watch{changes, POLLIN, 0};
            (void)poll(&watch, 1, 100);
            char events[4096];
            // Empties the queue, since unread events would make the next poll return at once. The
            // descriptor does not block, so read fails when nothing is left and ends the loop.
            while (read(changes, events, sizeof events) > 0)
            {
            }
        }
        close(changes);
        usleep(useconds_t(delayMicroseconds));
        kill(writer, SIGKILL);
        // Waiting for the child's end ensures that it no longer touches the folder when the file
        // is read and the next round begins.
        waitpid(writer, nullptr, 0);
        PrefsStore read;
        ASSERT_TRUE(read.LoadFromFile(path)) << delayMicroseconds << " us after the write began";
        // Key 199999 is only in the new store and "old" only in the old one, so exactly one of
        // them must be there. Both or neither would mean a mixed or cut file.
        const bool isNew = read.GetInt(StoreText("199999"), 0) == 199999;
        EXPECT_NE(isNew, read.HasKey(StoreText("old"))) << "a mixture " << delayMicroseconds << " us after the write began";
    }
    // A writer killed before its rename leaves its temporary file; the next start removes it.
    RemovePrefsLeftovers(path);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"prefs"});
}

// The file of a writer stopped between its write and its rename: the old file stays whole, the
// next start removes the temporary one and nothing else.
TEST(PrefsStore, LeftoversOfAStoppedWriterAreRemovedAtTheNextStart)
{
    TemporaryFolder folder;
    core::string path(folder.Join("prefs").c_str());
    PrefsStore old;
    old.SetInt(StoreText("old"), 1);
    ASSERT_EQ(old.WriteToFile(path), kPrefsWritten);
    // The text breaks off inside an attribute, as after an unfinished write.
    folder.WriteFile("prefs.Ab12Cd", "<tovan_prefs version_major=\"1\" version_minor=\"1\">\n\t<pref name=\"new\" ty");
    // A leftover is the file's own name, a dot and six letters or digits. These miss that by
    // length (4 and 7 characters), by name, or by the hyphen. The folder prefs.Fold3r fits the
    // pattern but is not a file, so it must stay as well.
    for (const char* unrelated : {"prefs.keep", "prefs.Ab12Cd7", "other.Ab12Cd", "prefs.Ab-2Cd"})
        folder.WriteFile(unrelated, "x");
    ASSERT_EQ(mkdir(folder.Join("prefs.Fold3r").c_str(), 0700), 0);

    EXPECT_EQ(RemovePrefsLeftovers(path), 1);
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"other.Ab12Cd", "prefs", "prefs.Ab-2Cd", "prefs.Ab12Cd7", "prefs.Fold3r", "prefs.keep"}));
    PrefsStore read;
    ASSERT_TRUE(read.LoadFromFile(path));
    EXPECT_EQ(read.GetInt(StoreText("old"), 0), 1);
    EXPECT_FALSE(read.HasKey(StoreText("new")));
}

// Every damaged string value is dropped with one warning naming its key; the others load.
TEST(PrefsStore, StringValuesThatAreNotBase64AreRefusedByKey)
{
    // In order: padding missing, a space, a character outside the alphabet, too much padding,
    // padding in front, padding in the middle, and a newline in place of the padding. Nothing is
    // repaired or skipped, so even "aGk", one sign short of "hi", is refused.
    const char* const damaged[] = {"aGk", "a Gk=", "aG!k", "a===", "=aGk", "aGk=aGk=", "aGk\n"};
    for (const char* value : damaged)
    {
        std::string text = std::string("<tovan_prefs version_major=\"1\" version_minor=\"1\"><pref name=\"bad&lt;key\" type=\"string\">") + value +
                           "</pref><pref name=\"good\" type=\"string\">aGk=</pref><pref name=\"empty\" type=\"string\"></pref></tovan_prefs>";
        PrefsStore store;
        LogCapture log;
        ASSERT_TRUE(store.LoadFromText(StoreText(text.c_str()))) << value;
        EXPECT_FALSE(store.HasKey(StoreText("bad<key"))) << value;
        EXPECT_STREQ(store.GetString(StoreText("good"), StoreText("")).c_str(), "hi") << value;
        // An empty value is valid Base64 for an empty string and must not count as damaged.
        EXPECT_TRUE(store.HasKey(StoreText("empty"))) << value;
        EXPECT_EQ(log.Entries().size(), 1u) << value;
        // The warning shows the key as the file spells it, still escaped.
        EXPECT_TRUE(log.Contains("bad&lt;key")) << value;
    }
}

TEST(PrefsStore, KeysOfAnyBytesComeBack)
{
    // These include lone lead and continuation bytes, cut characters, a zero byte and control
    // characters. In the third key a quote follows a lead byte: a writer that skipped over the
    // supposed character would leave that quote unescaped and end the attribute early.
    const std::string keys[] = {"\xff", "a\xc3", "\xc3\"x", "\x80\x80", "\xe2\x82", "\xf0", std::string("n\0l", 3), "\x01\x1f"};
    PrefsStore store;
    // The length serves as the value, so a key that was cut or mixed up with one of another length
    // shows a wrong number.
    for (const std::string& key : keys)
        store.SetInt(Bytes(key), int32_t(key.size()));
    store.SetInt(StoreText("after"), 1);
    TemporaryFolder folder;
    core::string path(folder.Join("prefs").c_str());
    ASSERT_EQ(store.WriteToFile(path), kPrefsWritten);
    PrefsStore read;
    ASSERT_TRUE(read.LoadFromFile(path));
    for (const std::string& key : keys)
        EXPECT_EQ(read.GetInt(Bytes(key), -1), int32_t(key.size())) << key;
    // Written beside the odd keys, this plain one shows that none of them damaged its neighbours
    // in the file.
    EXPECT_EQ(read.GetInt(StoreText("after"), 0), 1);
}
