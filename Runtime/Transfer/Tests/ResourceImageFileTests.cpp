/*
 * Checks how the companion files beside a serialized file are loaded into the slots of a
 * ResourceImageGroup and how a CachedReader hands out ranges of them. Files are put into a memory
 * file system or into a handler whose reads fail, then loaded by path. The loaded group is given
 * to a reader, which answers a pointer into the image or null with a logged error. A missing
 * companion is silent, while one that exists but cannot be read whole is logged.
 */
#include "Runtime/Transfer/ResourceImageFile.h"
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/FileCacher.h"
#include "Runtime/Testing/Transfer/FailingReadFileSystem.h"

namespace
{
class ResourceImageFileTest : public ::testing::Test
{
protected:
    // The file system must exist before the memory file system is acquired and the failing handler
    // mounted; the async read manager comes last. TearDown undoes these steps in reverse, so the
    // handler is unmounted before the fixture member it points to is gone.
    void SetUp() override
    {
        if (!IsFileSystemCreated())
            CreateFileSystem();
        memory = GetFileSystem()->AcquireMemoryFileSystem();
        ASSERT_TRUE(GetFileSystem()->MountHandler(&broken));
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        GetFileSystem()->UnmountHandler(&broken);
        GetFileSystem()->ReleaseMemoryFileSystem();
        DestroyFileSystem();
    }
    void Put(MemoryFileSystem& fileSystem, const char* path, const char* text)
    {
        // The length leaves out the terminating zero, so "image bytes" is stored as 11 bytes.
        ASSERT_TRUE(fileSystem.SetFileData(path, const_cast<char*>(text), strlen(text), false));
    }

    MemoryFileSystem* memory = nullptr;
    FailingReadFileSystem broken{"broken:", ".res"};
};
} // namespace

TEST_F(ResourceImageFileTest, CompanionsFillTheirSlotsAndFetchesStayInside)
{
    Put(*memory, "mem:/x", "serialized");
    Put(*memory, "mem:/x.resG", "image bytes");
    ResourceImageGroup group;
    LoadResourceImageCompanions("mem:/x", group);
    ASSERT_NE(group.images[0], nullptr);
    EXPECT_EQ(group.images[0]->size, 11u);
    EXPECT_EQ(memcmp(group.images[0]->data, "image bytes", 11), 0);
    EXPECT_EQ(group.images[1], nullptr);
    EXPECT_EQ(group.images[2], nullptr);

    FileCacher cacher(kMemFile, "mem:/x", 7168, false);
    CachedReader reader;
    reader.InitRead(cacher, 0, 10);
    reader.SetResourceImages(group);
    // Offset 6 plus size 5 ends exactly at 11, the last range that fits. The answer points into
    // the loaded image and is not a copy, so the group has to outlive its use.
    EXPECT_EQ(reader.FetchResourceImageData(0, 6, 5), group.images[0]->data + 6);
    EXPECT_NE(reader.FetchResourceImageData(0, 11, 0), nullptr); // an empty range at the very end
    struct Fetch
    {
        int slot;
        uint64_t offset;
        uint64_t size;
    };
    // In order: an empty slot, an empty slot even for zero bytes, an end at 12 past the 11 bytes,
    // a start past the end, a size whose sum with the offset wraps to 0, and slots on either side
    // of 0 to 2. The wrapping case is why a bare offset + size comparison would not do.
    const Fetch refused[] = {{1, 0, 1}, {2, 0, 0}, {0, 7, 5}, {0, 12, 0}, {0, 1, ~uint64_t(0)}, {-1, 0, 0}, {3, 0, 0}};
    for (const Fetch& fetch : refused)
    {
        LogCapture log;
        EXPECT_EQ(reader.FetchResourceImageData(fetch.slot, fetch.offset, fetch.size), nullptr) << fetch.slot << " " << fetch.offset;
        EXPECT_TRUE(log.Contains("Resource image for 'mem:/x' couldn't be loaded!"));
    }
    reader.End();
    // Destroying the group also clears its slots, so no stale pointer stays behind.
    DestroyResourceImages(group);
    EXPECT_EQ(group.images[0], nullptr);
}

TEST_F(ResourceImageFileTest, FileWithoutCompanionsGivesAnEmptyGroup)
{
    Put(*memory, "mem:/plain", "serialized");
    LogCapture log;
    ResourceImageGroup group;
    LoadResourceImageCompanions("mem:/plain", group);
    for (ResourceImage* image : group.images)
        EXPECT_EQ(image, nullptr);
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(ResourceImageFileTest, UnreadableOrOversizedCompanionsLeaveTheirSlotEmpty)
{
    Put(*memory, "mem:/y.resG", "graphics");
    // This file exists, but its reads fail under the broken handler, so slot 1 stays empty and an
    // error is logged.
    Put(broken, "broken:/y.res", "resource");
    {
        LogCapture log;
        ResourceImageGroup group;
        LoadResourceImageCompanions("broken:/y", group);
        EXPECT_EQ(group.images[1], nullptr);
        EXPECT_TRUE(log.Contains("Resource image couldn't be loaded completely"));
    }
    {
        // A size that 32 bits cannot hold is refused before anything is allocated.
        broken.claimedSize = kMaxResourceImageSize + 1;
        LogCapture log;
        EXPECT_EQ(LoadResourceImage("broken:/y.res"), nullptr);
        EXPECT_TRUE(log.Contains("Resource image couldn't be loaded completely"));
        broken.claimedSize = 0;
    }
    LogCapture quiet;
    // Unlike the failures above, a file that is not there gives null without a log line, since
    // companions are optional.
    EXPECT_EQ(LoadResourceImage("mem:/missing.resG"), nullptr);
    EXPECT_EQ(quiet.Entries().size(), 0u);
    ResourceImage* graphics = LoadResourceImage("mem:/y.resG");
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->size, 8u);
    // An image loaded on its own belongs to no group, so the caller destroys it.
    DestroyResourceImage(graphics);
}
