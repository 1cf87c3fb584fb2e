// The kit stream over engine files: the read window, reads that bypass it, short reads and
// failures, and buffered writes.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Files/File.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"

namespace
{
// Changes bytes of the file on disk in place, so a read shows whether it came from the file or
// from the stream's window.
void Overwrite(const std::string& path, size_t offset, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    fseek(f, static_cast<long>(offset), SEEK_SET);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
    return bytes;
}

class GIFileStreamTest : public LocalDiskFixture
{
protected:
    void Open(const std::string& name, const std::string& bytes)
    {
        folder.WriteFile(name, bytes);
        ASSERT_TRUE(file->Open(At(name).c_str(), kFileOpenRead));
    }
    void TearDown() override
    {
        // The file's entry must go before the file system does.
        file.reset();
        LocalDiskFixture::TearDown();
    }
    std::unique_ptr<File> file = std::make_unique<File>();
};
}  // namespace

TEST_F(GIFileStreamTest, SmallReadsComeFromOnePageAndStraddlingReadsGoStraightToTheFile)
{
    const std::string bytes = Pattern(10000);
    Open("data.bin", bytes);
    GIFileStream stream(*file);
    uint8_t value[8];
    ASSERT_EQ(stream.Read(value, 4, 1), 1u);
    EXPECT_EQ(memcmp(value, bytes.data(), 4), 0);
    // The first page is in the window now; change the file beneath it.
    Overwrite(At("data.bin"), 100, "ABCDEFGH");
    Overwrite(At("data.bin"), 4094, "WXYZ");
    ASSERT_TRUE(stream.SetPosition(100));
    ASSERT_EQ(stream.Read(value, 8, 1), 1u);
    EXPECT_EQ(memcmp(value, bytes.data() + 100, 8), 0) << "served from the window, no file read";
    // 4 bytes at 4,094 cross the page's end: read from the file, the window left as it was.
    ASSERT_TRUE(stream.SetPosition(4094));
    ASSERT_EQ(stream.Read(value, 4, 1), 1u);
    EXPECT_EQ(memcmp(value, "WXYZ", 4), 0);
    EXPECT_EQ(stream.GetPosition(), 4098u);
    ASSERT_TRUE(stream.SetPosition(100));
    ASSERT_EQ(stream.Read(value, 8, 1), 1u);
    EXPECT_EQ(memcmp(value, bytes.data() + 100, 8), 0);
    EXPECT_TRUE(stream.IsOk());
    EXPECT_FALSE(stream.IsEof());
}

TEST_F(GIFileStreamTest, ShortReadsDeliverWhatThereIsAndCountOnlyWholeElements)
{
    struct Case
    {
        size_t fileSize;
        uint64_t elementSize, elementCount;
        uint64_t answer;
        uint64_t delivered;
    } cases[] = {
        {10, 12, 1, 0, 10},             // one 12-byte element from 10 bytes: none whole
        {10, 4, 3, 2, 10},              // 3 ints from 10 bytes: 2 whole
        {60000, 100000, 1, 0, 60000},   // a read that fits no page, cut by the file's end
        {60000, 4, 25000, 15000, 60000},
    };
    for (bool preload : {false, true})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fileSize);
        SCOPED_TRACE(preload ? "preloaded" : "through the window");
        std::string name = "short" + std::to_string(c.fileSize) + "_" + std::to_string(c.elementSize) + ".bin";
        const std::string bytes = Pattern(c.fileSize);
        folder.WriteFile(name, bytes);
        File shortFile;
        ASSERT_TRUE(shortFile.Open(At(name).c_str(), kFileOpenRead));
        GIFileStream stream(shortFile);
        if (preload)
        {
            ASSERT_TRUE(stream.Preload(c.fileSize));
        }
        std::vector<uint8_t> destination(c.elementSize * c.elementCount, 0xee);
        EXPECT_EQ(stream.Read(destination.data(), c.elementSize, c.elementCount), c.answer);
        EXPECT_EQ(stream.GetPosition(), c.delivered);
        EXPECT_EQ(memcmp(destination.data(), bytes.data(), c.delivered), 0);
        EXPECT_TRUE(stream.IsEof());
        EXPECT_TRUE(stream.IsOk());
        shortFile.Close();
    }
}

// A preloaded file is read once: later reads, anywhere, come from memory; a size above the
// limit is refused and the stream keeps reading through its window.
TEST_F(GIFileStreamTest, APreloadedFileIsReadOnceAndTooLargeAPreloadIsRefused)
{
    const std::string bytes = Pattern(20000);
    Open("whole.bin", bytes);
    GIFileStream stream(*file);
    EXPECT_FALSE(stream.Preload(GIFileStream::kMaxPreload + 1));
    ASSERT_TRUE(stream.Preload(bytes.size()));
    EXPECT_FALSE(stream.Preload(bytes.size())) << "only once";
    Overwrite(At("whole.bin"), 0, std::string(20000, 'x'));
    std::vector<uint8_t> read(9000);
    ASSERT_TRUE(stream.SetPosition(11000));
    ASSERT_EQ(stream.Read(read.data(), 9000, 1), 1u);
    EXPECT_EQ(memcmp(read.data(), bytes.data() + 11000, 9000), 0);
    ASSERT_TRUE(stream.SetPosition(3));
    ASSERT_EQ(stream.Read(read.data(), 4, 1), 1u);
    EXPECT_EQ(memcmp(read.data(), bytes.data() + 3, 4), 0);
    EXPECT_TRUE(stream.IsOk());
}

TEST_F(GIFileStreamTest, WritesAreBufferedAndReadBack)
{
    File out;
    ASSERT_TRUE(out.Open(At("written.bin").c_str(), kFileOpenReadWrite));
    const std::string big = Pattern(9000);
    {
        GIFileStream stream(out);
        int32_t header[2] = {7, 9};
        ASSERT_EQ(stream.Write(header, 4, 2), 2u);
        ASSERT_EQ(stream.Write(big.data(), 1, big.size()), big.size());
        ASSERT_TRUE(stream.Flush());
        ASSERT_TRUE(stream.SetPosition(0));
        int32_t readBack[2];
        ASSERT_EQ(stream.Read(readBack, 4, 2), 2u);
        EXPECT_EQ(readBack[1], 9);
    }
    out.Close();
    std::string contents = folder.ReadFile("written.bin");
    ASSERT_EQ(contents.size(), 8 + big.size());
    EXPECT_EQ(contents.substr(8), big);
}
