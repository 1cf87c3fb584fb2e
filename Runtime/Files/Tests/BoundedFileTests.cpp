// Bounded whole-file reads, replacement through a temporary file and the cache folder's
// confinement, on the real disk in a temporary folder.
#include "Runtime/Files/BoundedFile.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
// The length comes from size() and not from a terminator, so zero bytes inside the data take part
// in the comparisons.
std::string Bytes(const dynamic_array<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// The "cache" folder is not made here: a test brings it into being by writing a file below it.
// Files written straight under the temporary folder are outside the confinement.
class BoundedFileTest : public ::testing::Test
{
protected:
    core::string Folder() const { return core::string((temp.Path() + "/cache").c_str()); }
    // The name is appended as it stands, so "../elsewhere" reaches the tested code unresolved and
    // an empty name gives the folder's own path with a trailing slash.
    core::string In(const std::string& name) const { return core::string((temp.Path() + "/cache/" + name).c_str()); }
    TemporaryFolder temp;
};
} // namespace

TEST_F(BoundedFileTest, CacheReadsRefuseWhatTheyCannotTrust)
{
    temp.WriteFile("cache/exact-min", std::string(4, 'a'));
    temp.WriteFile("cache/exact-max", std::string(16, 'b'));
    temp.WriteFile("cache/truncated", "abc");
    temp.WriteFile("cache/oversized", std::string(17, 'c'));
    temp.WriteFile("elsewhere", "abcdef");
    struct Case
    {
        const char* name;
        core::string path;
        BoundedReadStatus status;
        std::string bytes;
        // Leaving the folder is logged as one error. A missing file or a wrong size is an ordinary
        // outcome and must stay silent.
        size_t errors;
    };
    // The bounds passed below are 4 and 16, both inclusive: 4 and 16 bytes are read, 3 and 17 are
    // refused.
    const Case cases[] = {
        {"at the minimum", In("exact-min"), BoundedReadStatus::kRead, std::string(4, 'a'), 0},
        {"at the maximum", In("exact-max"), BoundedReadStatus::kRead, std::string(16, 'b'), 0},
        {"missing", In("absent"), BoundedReadStatus::kMissing, "", 0},
        {"truncated", In("truncated"), BoundedReadStatus::kTooSmall, "", 0},
        {"oversized", In("oversized"), BoundedReadStatus::kTooLarge, "", 0},
        {"beside the folder", core::string((temp.Path() + "/elsewhere").c_str()), BoundedReadStatus::kOutsideFolder, "", 1},
        {"climbing out", In("../elsewhere"), BoundedReadStatus::kOutsideFolder, "", 1},
        {"a prefix of the folder's name", core::string((temp.Path() + "/cache-other/x").c_str()), BoundedReadStatus::kOutsideFolder, "", 1},
        {"the folder itself", In(""), BoundedReadStatus::kOutsideFolder, "", 1},
    };
    for (const Case& c : cases)
    {
        // Each row has its own capture, so one row's errors cannot count towards the next.
        LogCapture log;
        dynamic_array<uint8_t> out(kMemTempAlloc);
        out.push_back(7);  // whatever was there goes on every path but a read
        EXPECT_EQ(ReadCacheFile(Folder(), c.path, 4, 16, out), c.status) << c.name;
        EXPECT_EQ(Bytes(out), c.bytes) << c.name;
        EXPECT_EQ(log.CountOfType(kLogTypeError), c.errors) << c.name << ": " << log.All();
    }
}

TEST_F(BoundedFileTest, KeepFirstCutsAtTheBoundAndFilesWithoutASizeReadWhole)
{
    temp.WriteFile("long", "0123456789");
    dynamic_array<uint8_t> out(kMemTempAlloc);
    // Ten bytes against a bound of 4 still answer kRead, so the status alone does not tell the
    // caller that six bytes were dropped.
    EXPECT_EQ(ReadBoundedFile(temp.Join("long").c_str(), 0, 4, out, OversizedFile::kKeepFirst), BoundedReadStatus::kRead);
    EXPECT_EQ(Bytes(out), "0123");
    // /proc reports a size of 0: the bytes are read to the end regardless.
    core::string status(kMemTempAlloc);
    EXPECT_EQ(ReadBoundedTextFile("/proc/self/status", 1 << 20, status), BoundedReadStatus::kRead);
    EXPECT_NE(strstr(status.c_str(), "Pid:"), nullptr);
}

TEST_F(BoundedFileTest, WritesReplaceWholeOrLeaveTheOldFile)
{
    temp.WriteFile("cache/file", "old");
    // The parts are joined in array order, 4 + 5 = 9 bytes. The sizes leave out the literals'
    // terminators.
    const FilePart parts[2] = {{"head", 4}, {"-body", 5}};
    EXPECT_EQ(WriteCacheFile(Folder(), In("file"), parts, 2), FileWriteStatus::kWritten);
    EXPECT_EQ(temp.ReadFile("cache/file"), "head-body");
    EXPECT_FALSE(Exists(temp.Path() + "/cache/file.tmp"));

    {
        LogCapture log;
        // The path resolves to "file" beside the cache folder, which is why that is the place
        // checked for a stray file.
        EXPECT_EQ(WriteCacheFile(Folder(), In("../file"), parts, 2), FileWriteStatus::kOutsideFolder);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
        EXPECT_FALSE(Exists(temp.Path() + "/file"));
    }
    // A folder that is not there: nothing is made and the old file elsewhere is untouched.
    EXPECT_EQ(WriteCacheFile(Folder(), In("missing/file"), parts, 2), FileWriteStatus::kOpenFailed);
    // The rename cannot replace a directory: the write fails and leaves no temporary file.
    temp.WriteFile("cache/dir/inner", "x");
    // The status is kWriteFailed and not kOpenFailed because "dir.tmp" can be opened beside the
    // directory; only the last step fails.
    EXPECT_EQ(WriteCacheFile(Folder(), In("dir"), parts, 2), FileWriteStatus::kWriteFailed);
    EXPECT_FALSE(Exists(temp.Path() + "/cache/dir.tmp"));
    EXPECT_EQ(temp.ReadFile("cache/dir/inner"), "x");
}
