/*
 * Checks how reads through a script-side stream become calls on that stream. A fake stream serves
 * bytes from memory and notes its seeks, reads, length queries and release in a record owned by
 * the test, so a test can check the cost of an operation as well as its bytes. The fixture builds
 * the stream and the file around it. Tests then drive the file and compare the record, the
 * returned bytes or the captured log. The last test sends the same fake through an entry and the
 * general file class.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Files/File.h"
#include "Runtime/Files/ManagedStream.h"
#include "Runtime/Files/ManagedStreamFile.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A script stream over bytes in memory, standing in for a managed Stream. Like a moving
// collector, it gives its read buffer a new address on every read, so a stale pointer is caught.
struct StreamRecord
{
    // Holds the offsets as passed, without their origin, so a seek from the end would appear here
    // as its raw offset.
    std::vector<int64_t> seeks;
    std::vector<int32_t> reads;
    int lengthQueries = 0;
    bool released = false;
};

// Keeps a reference to the record, so the record must outlive the stream: Release still writes to
// it, and tests look at it after the file is closed. The three public flags switch on one failure
// each and may be set after the file has been built.
class FakeScriptStream : public ManagedStream
{
public:
    FakeScriptStream(std::string bytes, StreamRecord& record) : m_Bytes(std::move(bytes)), m_Record(record) {}

    bool claimsMore = false;
    bool refuseBuffer = false;
    bool withoutRead = false;

    // Once released, the stream reports every method as missing. That is how the tests get the
    // "not valid" messages from a closed file.
    bool HasMethod(ManagedStreamMethod method) override { return !m_Record.released && !(withoutRead && method == kManagedStreamRead); }
    bool Seek(int64_t offset, ManagedSeekOrigin origin, int64_t& newPosition) override
    {
        m_Record.seeks.push_back(offset);
        int64_t base = origin == kManagedSeekBegin ? 0 : origin == kManagedSeekCurrent ? m_Position : int64_t(m_Bytes.size());
        m_Position = base + offset;
        newPosition = m_Position;
        return true;
    }
    bool CreateReadBuffer(uint32_t size) override
    {
        if (refuseBuffer)
            return false;
        m_Buffer = std::make_unique<std::vector<uint8_t>>(size);
        return true;
    }
    bool HasReadBuffer() override { return m_Buffer != nullptr; }
    bool Read(int32_t count, int32_t& bytesRead) override
    {
        m_Record.reads.push_back(count);
        // The new buffer is allocated while the old one is still alive, so the two addresses must
        // differ. Freeing the old one first could hand the same address back and hide a stale
        // pointer.
        auto moved = std::make_unique<std::vector<uint8_t>>(m_Buffer->size());
        m_Buffer = std::move(moved);
        // A seek may leave the position past the end. The clamp turns the negative remainder into
        // 0 bytes, which is how the stream reports its end.
        int64_t available = std::max<int64_t>(0, int64_t(m_Bytes.size()) - m_Position);
        bytesRead = int32_t(std::min<int64_t>(available, std::min<int64_t>(count, int64_t(m_Buffer->size()))));
        // The source offset is capped at the string's size so that the pointer stays within it, or
        // one past it, when the position lies beyond the end and bytesRead is 0.
        memcpy(m_Buffer->data(), m_Bytes.data() + std::min<int64_t>(m_Position, int64_t(m_Bytes.size())), size_t(bytesRead));
        m_Position += bytesRead;
        // Only the reported count is wrong, not the copy: for a request of 32768 the caller is
        // told 32769.
        if (claimsMore)
            bytesRead = count + 1;
        return true;
    }
    const uint8_t* GetReadBufferData() override { return m_Buffer ? m_Buffer->data() : nullptr; }
    bool Length(int64_t& length) override
    {
        ++m_Record.lengthQueries;
        length = int64_t(m_Bytes.size());
        return true;
    }
    void Release() override
    {
        m_Record.released = true;
        m_Buffer.reset();
    }

private:
    std::string m_Bytes;
    StreamRecord& m_Record;
    std::unique_ptr<std::vector<uint8_t>> m_Buffer;
    int64_t m_Position = 0;
};

// The i / 251 term shifts the sequence as it goes on, because i * 7 alone repeats every 256 bytes.
// Offset 0 holds 0 and offset 256 holds 1793 mod 256 = 1, so bytes taken from the wrong block show
// up as a mismatch.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

struct StreamFileTest : ::testing::Test
{
    StreamRecord record;
    FakeScriptStream* stream = nullptr;
    std::unique_ptr<ManagedStreamFile> file;

    // Drops the old file before the record is cleared, so that anything its stream still notes on
    // the way out cannot land in the new record. A bufferSize of 0 selects the default block,
    // which the first test shows to be 32768 bytes.
    void Make(const std::string& bytes, uint32_t bufferSize = 0)
    {
        file.reset();
        record = StreamRecord();
        stream = TOVAN_NEW(FakeScriptStream, kMemFile)(bytes, record);
        file = std::make_unique<ManagedStreamFile>(kMemFile, stream, bufferSize);
    }
};
} // namespace

TEST_F(StreamFileTest, SequentialReadsCostOneSeekAndOneReadPerBlock)
{
    const std::string bytes = Pattern(100 * 1024);
    Make(bytes);
    char buffer[100];
    uint64_t read = 0;
    ASSERT_TRUE(file->Read(100, buffer, &read));
    ASSERT_EQ(read, 100u);
    ASSERT_TRUE(file->Read(100, buffer, &read));
    EXPECT_EQ(std::string(buffer, 100), bytes.substr(100, 100));
    // Both 100-byte reads are served from one block: a single seek to 0 and a single request for
    // 32768 bytes.
    EXPECT_EQ(record.seeks, std::vector<int64_t>({0}));
    EXPECT_EQ(record.reads, std::vector<int32_t>({32768}));

    // A read across block ends continues without a seek.
    std::string all(bytes.size(), '\0');
    ASSERT_TRUE(file->ReadAt(200, bytes.size() - 200, &all[0], &read));
    EXPECT_EQ(read, bytes.size() - 200);
    EXPECT_EQ(all.substr(0, read), bytes.substr(200));
    EXPECT_EQ(record.seeks.size(), 1u);
    // The 102400 bytes take three full blocks of 32768 and a last one of 4096. The first was
    // fetched by the small reads above, so this read adds three. It begins at 200, where the file
    // already stood, and needs no seek.
    EXPECT_EQ(record.reads.size(), 4u);
}

TEST_F(StreamFileTest, ReadsAfterASeekGetTheBytesOfTheNewPosition)
{
    const std::string bytes = Pattern(5000);
    Make(bytes, 1024);
    char buffer[64];
    uint64_t read = 0;
    ASSERT_TRUE(file->Read(10, buffer, &read));
    // Back inside the block: no managed call; then far ahead and back again.
    for (int64_t position : {int64_t(3), int64_t(4000), int64_t(1500), int64_t(1000)})
    {
        ASSERT_TRUE(file->Seek(position, kFileSeekBegin));
        ASSERT_TRUE(file->Read(64, buffer, &read));
        ASSERT_EQ(read, 64u);
        EXPECT_EQ(std::string(buffer, 64), bytes.substr(size_t(position), 64)) << position;
        EXPECT_EQ(file->GetPosition(), uint64_t(position) + 64);
    }
    // Blocks start at the requested position and are not aligned. Position 3 lies in the first
    // block, 0 to 1023, and costs no seek. Position 1000 comes after a block that began at 1500,
    // so it lies before the buffered bytes and needs a seek of its own.
    EXPECT_EQ(record.seeks, std::vector<int64_t>({0, 4000, 1500, 1000}));
}

// A read that gets some bytes succeeds even if it falls short: 5 of 10 here. At the end a
// non-empty request answers false, while a request for 0 bytes succeeds. The count is written in
// each case, replacing the initial 99.
TEST_F(StreamFileTest, ShortStreams)
{
    Make("12345");
    char buffer[10];
    uint64_t read = 99;
    EXPECT_TRUE(file->ReadAt(0, 10, buffer, &read));
    EXPECT_EQ(read, 5u);
    EXPECT_FALSE(file->ReadAt(5, 10, buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(file->ReadAt(2, 0, buffer, &read));
    EXPECT_EQ(read, 0u);
}

// The cases run in order on one file of 100 bytes, so a relative case starts where the one before
// it stopped: 30, then 30 + 5 = 35, then 35 - 100 clamped to 0. The unknown origin 9 answers true
// without applying its offset, and 100 + INT64_MAX saturates at INT64_MAX instead of overflowing.
TEST_F(StreamFileTest, SeekMovesOnlyTheFilePosition)
{
    Make(Pattern(100));
    struct Case { int64_t offset; int32_t origin; uint64_t expected; };
    const Case cases[] = {
        {-10, kFileSeekEnd, 90}, {-200, kFileSeekEnd, 0}, {30, kFileSeekBegin, 30}, {5, kFileSeekCurrent, 35},
        {-100, kFileSeekCurrent, 0}, {7, 9, 0}, {INT64_MAX, kFileSeekEnd, uint64_t(INT64_MAX)},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(file->Seek(c.offset, c.origin));
        EXPECT_EQ(file->GetPosition(), c.expected) << c.offset << " from " << c.origin;
    }
    EXPECT_TRUE(record.seeks.empty());
    // Three cases seek from the end but the length is asked once, so a non-zero length is
    // remembered.
    EXPECT_EQ(record.lengthQueries, 1);
}

TEST_F(StreamFileTest, IsAReadOnlyStream)
{
    Make("");
    uint64_t n = 0;
    EXPECT_FALSE(file->Write(1, "x", &n));
    EXPECT_FALSE(file->WriteAt(0, 1, "x", &n));
    EXPECT_FALSE(file->SetSize(1));
    EXPECT_FALSE(file->IsRandomAccess());
    // An empty stream's length is asked again each time.
    EXPECT_EQ(file->GetSize(), 0u);
    EXPECT_EQ(file->GetSize(), 0u);
    EXPECT_EQ(record.lengthQueries, 2);
}

TEST_F(StreamFileTest, FailuresAreLoggedAndAnswered)
{
    LogCapture log;
    char buffer[16];
    uint64_t read = 0;

    Make(Pattern(100));
    // Setting the flag after construction is early enough, because the buffer and the stream's
    // methods are first used by the read itself.
    stream->claimsMore = true;
    EXPECT_FALSE(file->Read(16, buffer, &read));
    EXPECT_TRUE(log.Contains("ManagedStreamFile: stream Read returned more bytes read 32769 than requested 32768"));

    Make(Pattern(100), 2048);
    stream->refuseBuffer = true;
    EXPECT_FALSE(file->Read(16, buffer, &read));
    EXPECT_TRUE(log.Contains("ManagedStreamFile: failed to allocate managed read buffer 2KB 2048B"));

    Make(Pattern(100));
    stream->withoutRead = true;
    EXPECT_FALSE(file->Read(16, buffer, &read));
    EXPECT_TRUE(log.Contains("ManagedStreamFile: Stream Read method is not valid"));

    Make(Pattern(100));
    EXPECT_TRUE(file->IsOpen());
    EXPECT_TRUE(file->Close());
    EXPECT_TRUE(record.released);
    EXPECT_FALSE(file->IsOpen());
    // Messages from the earlier cases are dropped, so the two checks below can be met only by
    // calls made after Close.
    log.Clear();
    EXPECT_FALSE(file->Read(16, buffer, &read));
    EXPECT_EQ(file->GetSize(), 0u);
    // A read has to position the stream before it fetches a block, so on a released stream the
    // missing Seek is reported first. In the withoutRead case above Seek still exists, and the
    // message names Read.
    EXPECT_TRUE(log.Contains("ManagedStreamFile: Stream Seek method is not valid"));
    EXPECT_TRUE(log.Contains("ManagedStreamFile: Stream Size method is not valid"));
}

// 40000 bytes exceed the default block of 32768, so reading the whole file has to cross a block
// boundary. The record is declared before the file and so outlives it.
TEST(ManagedStreamAccessor, OpensAsAFile)
{
    StreamRecord record;
    const std::string bytes = Pattern(40000);
    FileEntryData entry;
    CreateManagedStreamAccessor(entry, kMemFile, TOVAN_NEW(FakeScriptStream, kMemFile)(bytes, record), 0);
    File file;
    ASSERT_TRUE(file.OpenEntry(entry, kFileOpenRead));
    EXPECT_EQ(file.GetSize(), bytes.size());
    std::string all(bytes.size(), '\0');
    uint64_t read = 0;
    ASSERT_TRUE(file.Read(all.size(), &all[0], &read));
    EXPECT_EQ(all, bytes);
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(record.released);
}
