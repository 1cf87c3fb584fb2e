/*
 * Fixes the cache's layout on disk: the names of version folders in the new and the legacy scheme,
 * the lines of the two kinds of "__info" file, and how folders are moved and cleaned. The name
 * tests only work on strings and stay in the test process. Those that touch files run in a child
 * with its own cache home and gather their checks in one flag. The table tests write each row over
 * the same "__info" file, read it back and print the rows that differ.
 */
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "Modules/AssetBundle/Tests/CacheTestSupport.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Every byte is different, so a swapped or dropped one shows in the text: byte 10, for instance,
// must appear as "0a".
Hash128 CountingHash()
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<uint8_t>(i);
    return hash;
}

const char kCountingHashText[] = "000102030405060708090a0b0c0d0e0f";

// Replaces the whole file, so no text of an earlier row remains. The result of fclose counts
// because buffered bytes may reach the disk only there. A folder that doesn't exist gives false.
bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    fwrite(text.data(), 1, text.size(), file);
    return fclose(file) == 0;
}
} // namespace

TEST(CacheLayout, VersionFolderNamesFollowTheBundleNameOrTheUrl)
{
    struct Case
    {
        const char* url;
        const char* bundleName;
        const char* expectedFolder;
    };
    // A bundle name wins over the URL and keeps its folders, losing only the extension. From a URL
    // only the last part counts: "bundle.data?v=3" loses its query, then its extension, and gives
    // "bundle". Backslashes separate parts too, and the dot in the folder "a.b" is not taken for
    // an extension.
    const Case cases[] = {
        {"", "Levels/level1.bundle", "Levels/level1"},
        {"http://host/path/bundle.data?v=3", "", "bundle"},
        {"http:\\\\host\\path\\bundle.data", "", "bundle"},
        {"http://host/a.b/plain", "", "plain"},
        {"ignored://x/y.z", "name", "name"},
    };
    for (const Case& c : cases)
    {
        core::string folder = GetVersionFolderName(core::string(c.url), core::string(c.bundleName), CountingHash());
        EXPECT_EQ(std::string(folder.c_str()), std::string(c.expectedFolder) + "/" + kCountingHashText) << c.url << " " << c.bundleName;
    }
    // A zero hash still gets its 32 digits here, whereas in the legacy name it adds nothing.
    EXPECT_EQ(std::string(GetVersionFolderName(core::string(), core::string("b"), Hash128()).c_str()), "b/00000000000000000000000000000000");
}

TEST(CacheLayout, NamesThatWouldLeaveTheCacheAreRefused)
{
    // Refused are absolute paths, "." and ".." parts, empty parts such as the end of "a/", and
    // control characters. Backslashes are checked as separators as well. The answer is an empty
    // string, so a caller must test for it before joining it to the cache path, or it would end up
    // with the cache folder itself.
    const char* refused[] = {"../x", "/abs", "a/../../b", "a\\..\\..\\b", "./a", "a//b", "a/./b", "x\x01y", "..", "a/"};
    for (const char* name : refused)
    {
        LogCapture log;
        EXPECT_TRUE(GetVersionFolderName(core::string(), core::string(name), CountingHash()).empty()) << name;
        EXPECT_TRUE(log.Contains("Invalid asset bundle cache name")) << name;
    }
    // A URL with nothing after its last '/' names no bundle.
    LogCapture log;
    EXPECT_TRUE(GetVersionFolderName(core::string("http://host/"), core::string(), CountingHash()).empty());
    EXPECT_TRUE(IsPlainCacheFileName(core::string("__data")));
    EXPECT_FALSE(IsPlainCacheFileName(core::string("a/b")));
}

// Unlike the new layout, the legacy one keeps the extension: "bundle.data" is hashed, not
// "bundle", though the path and the query are dropped here too.
TEST(CacheLayout, LegacyFolderNameIsTheSha1OfTheNameAndHashText)
{
    // hashlib.sha1(b"bundle.data" + b"000102030405060708090a0b0c0d0e0f").hexdigest()
    EXPECT_STREQ(GetLegacyVersionFolderName(core::string("http://host/bundle.data?v=3"), CountingHash()).c_str(),
                 "4f756d266190a21badad443676e0dfe21a1685a5");
    // The zero hash adds no text.
    EXPECT_STREQ(GetLegacyVersionFolderName(core::string("x/bundle.data"), Hash128()).c_str(),
                 GetLegacyVersionFolderName(core::string("bundle.data"), Hash128()).c_str());
}

TEST(CacheLayout, CacheInfoFileLines)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        struct Case
        {
            const char* text;
            bool expected;
            int64_t expiration;
            int64_t leastRecentlyUsed;
        };
        // The first line is the expiration, and a file may end there. If a second line follows, it
        // must be 1 and have a time after it. A refused file still hands out what was read before
        // the fault, so "77\n1\n" answers false but sets the expiration to 77.
        const Case cases[] = {
            {"77\n0\n5\n", false, 77, -1},
            {"77\n", true, 77, -1},
            {"77\n1\n5\n", true, 77, 5},
            {"77\n1\n", false, 77, -1},
            {"", false, -1, -1},
        };
        for (const Case& c : cases)
        {
            ok = cachetest::Check(WriteText(home + "/__info", c.text), "write") && ok;
            // Both start at -1 so that a value the reader left alone can be told from one it
            // wrote.
            int64_t expiration = -1;
            int64_t leastRecentlyUsed = -1;
            bool result = ReadCacheInfoFile(core::string(home.c_str()), expiration, leastRecentlyUsed);
            if (result != c.expected || expiration != c.expiration || leastRecentlyUsed != c.leastRecentlyUsed)
            {
                fprintf(stderr, "'%s': %d %lld %lld\n", c.text, result, (long long)expiration, (long long)leastRecentlyUsed);
                ok = false;
            }
        }
        return ok;
    });
}

TEST(CacheLayout, VersionInfoFileAcceptsOnlyCompleteLists)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        struct Case
        {
            const char* text;
            bool expected;
        };
        // The lines are a negative number, the last-used time, the count of names and then the
        // names. "-1\n5\n3\na\nb\n" is refused because it promises three names and holds two. A
        // count of zero is refused as well, and so are names that lead out of the version folder.
        const Case cases[] = {
            {"-1\n5\n2\na\nb\n", true},
            {"-7\n5\n1\n__data\n", true},
            {"1\n5\n1\na\n", false},
            {"-1\n5\n3\na\nb\n", false},
            {"-1\n5\n0\n", false},
            {"-1\n5\n", false},
            {"-1\n5\n1\n../outside\n", false},
            {"-1\n5\n1\n/etc/passwd\n", false},
        };
        for (const Case& c : cases)
        {
            ok = cachetest::Check(WriteText(home + "/__info", c.text), "write") && ok;
            dynamic_array<core::string> names(kMemDynamicArray);
            if (ReadVersionInfoFile(core::string(home.c_str()), nullptr, &names) != c.expected)
            {
                fprintf(stderr, "'%s' answered %d\n", c.text, !c.expected);
                ok = false;
            }
        }
        return ok;
    });
}

TEST(CacheLayout, VersionInfoFileRoundTripsTimesPast2038)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        dynamic_array<core::string> names(kMemDynamicArray);
        names.push_back(core::string("__data"));
        names.push_back(core::string("extra"));
        // This is 2147483653, above the signed 32-bit maximum of 2147483647; cut to 32 bits it
        // would come back as -2147483643.
        const int64_t late = (int64_t(1) << 31) + 5;
        int32_t written = WriteVersionInfoFile(core::string(home.c_str()), names, late);
        // The result is the number of bytes written, here 3 + 11 + 2 + 7 + 6 = 29; MakeVersion
        // relies on it to pad a version to an exact size.
        CACHE_CHECK(written == static_cast<int32_t>(strlen("-1\n2147483653\n2\n__data\nextra\n")));
        int64_t time = 0;
        dynamic_array<core::string> read(kMemDynamicArray);
        CACHE_CHECK(ReadVersionInfoFile(core::string(home.c_str()), &time, &read));
        CACHE_CHECK(time == late);
        CACHE_CHECK(read.size() == 2 && read[0] == "__data" && read[1] == "extra");
        // The writer doesn't create the folder; it answers 0, which callers take as failure.
        CACHE_CHECK(WriteVersionInfoFile(core::string((home + "/missing").c_str()), names, late) == 0);
        return ok;
    });
}

TEST(CacheLayout, MovingOntoAnExistingPathFailsAndKeepsBoth)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        std::string from = home + "/from";
        std::string to = home + "/to";
        CACHE_CHECK(WriteText(from, "a") && WriteText(to, "b"));
        LogCapture log;
        // A POSIX rename silently replaces an existing file, so the move must look for the
        // destination and refuse by itself.
        CACHE_CHECK(!MoveCacheEntry(core::string(from.c_str()), core::string(to.c_str())));
        std::string message = "Unable to move cache file '" + from + "' to '" + to + "': destination exists";
        CACHE_CHECK(log.Contains(message.c_str()));
        struct stat info;
        CACHE_CHECK(stat(from.c_str(), &info) == 0 && stat(to.c_str(), &info) == 0);
        std::string moved = home + "/deep/er/moved";
        // The parents "deep/er" don't exist yet, so the call has to make them before it moves
        // anything.
        CACHE_CHECK(ReplaceCacheFolder(core::string(from.c_str()), core::string(moved.c_str())));
        CACHE_CHECK(stat(moved.c_str(), &info) == 0 && stat(from.c_str(), &info) != 0);
        return ok;
    });
}

TEST(CacheLayout, TempFoldersWithoutAHeldLockAreCleaned)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        core::string made = CreateCacheTempFolder();
        std::string temp = home + "/tovan3d/Temp/";
        CACHE_CHECK(!made.empty() && std::string(made.c_str()).compare(0, temp.size(), temp) == 0);
        // The file exists but nobody holds a lock on it, and its presence alone must not protect
        // the folder. Cleaning removes what is inside Temp and keeps Temp itself.
        CACHE_CHECK(WriteText(std::string(made.c_str()) + "/__lock", ""));
        CleanCacheTempFolder();
        struct stat info;
        CACHE_CHECK(stat(made.c_str(), &info) != 0);
        CACHE_CHECK(stat(temp.c_str(), &info) == 0);
        return ok;
    });
}
