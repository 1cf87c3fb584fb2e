/*
 * Checks streams that carry commands from one writer to one reader through a fixed ring, a
 * growable buffer, a read-only view of existing memory or a list of chunks. Reserve calls hand out
 * space inside the stream, which is passed on with WriteSubmit or given back with ReadRelease;
 * WriteData and ReadData copy whole blocks led by a length word. The reader has to repeat the
 * writer's sizes, alignments and piece sizes in the same order, or the two sides lose step. In the
 * two-thread tests the writer runs on a helper thread and the test's own thread reads.
 */
#include "Runtime/Jobs/ChunkedCommandStream.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Jobs/ThreadedCommandStream.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <vector>
#include "Runtime/Threads/ThreadSanitizer.h"

namespace
{
// Fills a buffer from a small linear congruential generator whose arithmetic wraps at 32 bits. The
// same size and seed give the same bytes again, so a test can rebuild or compare data without
// storing it.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes)
    {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// Lets a test start both sides at any total, to cross the points where 32-bit totals wrap.
class StreamAtTotal : public ThreadedCommandStream
{
public:
    StreamAtTotal(uint32_t size, uint32_t total) : ThreadedCommandStream(kModeThreaded, size, kMemUtility)
    {
        // The base constructor has already set up an empty ring. Both sides and both shared
        // counters get the same total, so the ring still counts as empty; this has to happen
        // before a second thread touches the stream.
        m_Reader.base = m_Writer.base = total;
        m_ReaderReleased.store(total);
        m_WriterCommitted.store(total);
    }
};

// What the writer thread needs for one RoundTrip. The pointers are borrowed, so the stream and the
// source must live until that thread has been joined.
struct Transfer
{
    ThreadedCommandStream* stream;
    const std::vector<uint8_t>* source;
    uint32_t pieceSize;
    uint32_t blockSize;
};

// Takes blockSize bytes on every turn, the last one included, so the source size must be a
// multiple of blockSize or the final write would read past its end. The tests use 1 MiB as one
// block, 512 KiB as eight and 300 KiB as ten.
void* WriteBlocks(void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    for (size_t offset = 0; offset < t.source->size(); offset += t.blockSize)
        t.stream->WriteData(t.source->data() + offset, t.blockSize, 16, t.pieceSize);
    return nullptr;
}

// Writes source on a thread of its own in blocks of blockSize and reads it back here.
std::vector<uint8_t> RoundTrip(ThreadedCommandStream& stream, const std::vector<uint8_t>& source, uint32_t blockSize, uint32_t pieceSize)
{
    // Lives in this frame while the writer uses it, which is why the join below comes before the
    // return.
    Transfer transfer{&stream, &source, pieceSize, blockSize};
    Thread writer;
    EXPECT_TRUE(writer.Run(&WriteBlocks, &transfer));
    std::vector<uint8_t> received(source.size());
    // Reads while the writer is still writing. A source larger than the ring gets through only
    // because reading frees space for the rest.
    for (size_t offset = 0; offset < source.size(); offset += blockSize)
        EXPECT_TRUE(stream.ReadData(received.data() + offset, blockSize, 16, pieceSize));
    writer.WaitForExit(false);
    return received;
}
}

TEST(ThreadedCommandStream, OneMegabyteThroughAQuarterMegabyteRingArrivesIntact)
{
    ThreadedCommandStream stream(ThreadedCommandStream::kModeThreaded, 256 * 1024, kMemUtility);
    EXPECT_EQ(stream.GetHalfSize(), 128u * 1024);
    std::vector<uint8_t> source = Pattern(1024 * 1024, 1);
    // One block four times the size of the ring, moved in pieces of 128 KiB, exactly the half size
    // checked above.
    EXPECT_TRUE(RoundTrip(stream, source, 1024 * 1024, 128 * 1024) == source);
}

TEST(ThreadedCommandStream, TotalsThatPassTheSignedAndUnsignedLimitsKeepWorking)
{
    // Each total starts 64 KiB below a limit, 0x80000000 or 2^32. The 512 KiB sent through the
    // ring therefore carry the counters across it early in the transfer.
    for (uint32_t total : {0x7FFF0000u, 0xFFFF0000u})
    {
        StreamAtTotal stream(64 * 1024, total);
        std::vector<uint8_t> source = Pattern(512 * 1024, total);
        EXPECT_TRUE(RoundTrip(stream, source, 64 * 1024, 16 * 1024) == source) << std::hex << total;
    }
}

namespace
{
std::atomic<int> s_WriterSleeps{0};
std::atomic<int> s_ReaderSleeps{0};
// The hook's argument is nonzero when the side goes to sleep, and just those calls are counted.
// The counters are atomic because the other thread polls them.
void CountWriterSleep(int sleeping) { if (sleeping) s_WriterSleeps.fetch_add(1); }
void CountReaderSleep(int sleeping) { if (sleeping) s_ReaderSleeps.fetch_add(1); }

// At least one byte after the index, which carries the fill value.
uint32_t CommandSize(uint32_t i) { return 5 + (i * 37) % 600; }

struct Commands
{
    ThreadedCommandStream* stream;
    uint32_t count;
    // The writer stops at command 250 until the reader has gone to sleep on an empty ring, so at
    // least one reader sleep happens whatever the scheduler does.
    bool waitForReaderSleep;
};

// Writes numbered commands of varying size and gives up if a reservation fails. The reader can
// work out each size from the index alone, so no size is sent.
void* WriteCommands(void* user)
{
    Commands& c = *static_cast<Commands*>(user);
    for (uint32_t i = 0; i < c.count; ++i)
    {
        // Sizes run from 5 to 604 bytes: command 0 has 5, and command 20 has 5 + 740 % 600 = 145.
        uint32_t size = CommandSize(i);
        uint8_t* p = static_cast<uint8_t*>(c.stream->WriteReserve(size));
        if (p == nullptr)
            return nullptr;
        // The fill goes in first and the index then covers the first four bytes. With at least 5
        // bytes, the last one still holds the fill value, so the reader can check both ends.
        memset(p, static_cast<int>(i & 0xFF), size);
        memcpy(p, &i, sizeof(i));
        c.stream->WriteSubmit();
        // This wait comes after WriteSubmit, so the reader can get through command 250, find the
        // ring empty and go to sleep.
        if (i == 250 && c.waitForReaderSleep)
            while (s_ReaderSleeps.load() == 0)
                Thread::Sleep(0.0001);
        if (i % 500 == 250)
            Thread::Sleep(0.001);   // lets the reader run dry and sleep
    }
    return nullptr;
}
}

// Both sides take turns being slow, so each one in turn spins out and sleeps on its semaphore.
TEST(ThreadedCommandStream, SlowReaderAndSlowWriterNeverDeadlock)
{
#if TOVAN_THREAD_SANITIZER
    const int kRuns = 20;
#else
    const int kRuns = 100;
#endif
    const uint32_t kCommands = 2000;
    // Cleared once and not for each run, so the checks at the end cover all runs together.
    s_WriterSleeps = 0;
    s_ReaderSleeps = 0;
    for (int run = 0; run < kRuns; ++run)
    {
        ThreadedCommandStream stream(ThreadedCommandStream::kModeThreaded, 4096, kMemUtility);
        // Both hooks are set before the writer starts, so that no sleep goes uncounted.
        stream.SetWriterWaitHook(&CountWriterSleep);
        stream.SetReaderWaitHook(&CountReaderSleep);
        // The first run makes each side sleep for certain: the reader reads nothing until the
        // writer has filled the ring and gone to sleep, and the writer then waits for the reader
        // to sleep on an empty ring. Later runs leave the turns to the pauses and the scheduler.
        Commands commands{&stream, kCommands, run == 0};
        Thread writer;
        ASSERT_TRUE(writer.Run(&WriteCommands, &commands));
        // The wait ends because nothing is being read: the first 16 commands add up to 4,520
        // bytes, more than the 4,096-byte ring, so the writer blocks long before its own stop at
        // command 250.
        if (run == 0)
            while (s_WriterSleeps.load() == 0)
                Thread::Sleep(0.0001);
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < kCommands; ++i)
        {
            uint32_t size = CommandSize(i);
            const uint8_t* p = static_cast<const uint8_t*>(stream.ReadReserve(size));
            ASSERT_NE(p, nullptr);
            uint32_t index;
            memcpy(&index, p, sizeof(index));
            // Checked before ReadRelease, since the writer may overwrite the space as soon as it
            // is released.
            wrong += index != i || p[size - 1] != static_cast<uint8_t>(i & 0xFF);
            stream.ReadRelease();
            // The reader pauses at 0, 500, 1000 and 1500 and the writer at 250, 750, 1250 and
            // 1750, so the slow side changes over and over.
            if (i % 500 == 0)
                Thread::Sleep(0.001);   // lets the writer fill the ring and sleep
        }
        writer.WaitForExit(false);
        ASSERT_EQ(wrong, 0u) << "run " << run;
    }
    EXPECT_GT(s_WriterSleeps.load(), 0);
    EXPECT_GT(s_ReaderSleeps.load(), 0);
}

TEST(ThreadedCommandStream, ReservationThatDoesNotFitBeforeTheEndStartsTheNextPass)
{
    ThreadedCommandStream stream(ThreadedCommandStream::kModeThreaded, 256, kMemUtility);
    // After these 200 bytes just 56 of the 256 are left, too few for the later reservation of 100.
    // That one has to skip the tail and start at the front again.
    uint8_t* first = static_cast<uint8_t*>(stream.WriteReserve(200));
    memset(first, 1, 200);
    stream.WriteSubmit();
    const uint8_t* read = static_cast<const uint8_t*>(stream.ReadReserve(200));
    EXPECT_EQ(read, first);
    // The release is needed here: writer and reader share one thread, so a writer waiting for
    // space would never be woken.
    stream.ReadRelease();

    uint8_t* wrapped = static_cast<uint8_t*>(stream.WriteReserve(100));
    EXPECT_EQ(wrapped, first);
    memset(wrapped, 2, 100);
    stream.WriteSubmit();
    // The reader has to skip the same unused tail, or it would look for the command at offset 200.
    const uint8_t* readWrapped = static_cast<const uint8_t*>(stream.ReadReserve(100));
    EXPECT_EQ(readWrapped, first);
    EXPECT_EQ(readWrapped[99], 2);
    stream.ReadRelease();
}

TEST(ThreadedCommandStream, ReservationLargerThanTheRingIsRefusedInsteadOfHanging)
{
    ThreadedCommandStream stream(ThreadedCommandStream::kModeThreaded, 256, kMemUtility);
    LogCapture log;
    // 300 bytes cannot fit in 256 however much is read, so waiting for space would never end.
    EXPECT_EQ(stream.WriteReserve(300), nullptr);
    EXPECT_TRUE(log.Contains("exceeds the 256-byte ring buffer"));
    // The stream is still usable.
    EXPECT_NE(stream.WriteReserve(64), nullptr);
}

TEST(ThreadedCommandStream, GrowableBufferGrowsAndKeepsItsContents)
{
    ThreadedCommandStream stream(kMemUtility);
    stream.Create(ThreadedCommandStream::kModeGrowable, 0);
    uint8_t* p = static_cast<uint8_t*>(stream.WriteReserve(5000));
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> first = Pattern(5000, 7);
    memcpy(p, first.data(), first.size());
    stream.WriteSubmit();
    EXPECT_EQ(stream.GetWrittenSize(), 5000u);
    EXPECT_EQ(stream.GetHalfSize(), 2500u);   // the buffer is exactly 5,000 bytes

    std::vector<uint8_t> second = Pattern(3000, 8);
    // The buffer is already full with 5,000 bytes, so this write makes it grow, and the first
    // block must survive the move.
    EXPECT_TRUE(stream.WriteData(second.data(), 3000, 4, 0));
    EXPECT_GE(stream.GetHalfSize(), 5000u);   // grown to at least twice its size
    uint32_t written = stream.GetWrittenSize();

    ThreadedCommandStream view(kMemUtility);
    // The view reads the stream's own memory. The pointer is fetched after the last write, because
    // growing can move the buffer.
    view.InitReadOnly(stream.GetReadBuffer(), written);
    EXPECT_EQ(memcmp(view.ReadReserve(5000), first.data(), 5000), 0);
    std::vector<uint8_t> back(3000);
    EXPECT_TRUE(view.ReadData(back.data(), 3000, 4, 0));
    EXPECT_TRUE(back == second);

    LogCapture log;
    // Both blocks have been read and the view ends at the written size, so even 4 more bytes are
    // refused.
    EXPECT_EQ(view.ReadReserve(4), nullptr);
    EXPECT_TRUE(log.Contains("Read past the end of a command buffer"));

    stream.ResetGrowable();
    EXPECT_EQ(stream.GetWrittenSize(), 0u);
}

TEST(ThreadedCommandStream, BlockReadWithTheWrongSizeIsReportedAndTheStreamStaysInStep)
{
    ThreadedCommandStream stream(ThreadedCommandStream::kModeGrowable, 0, kMemUtility);
    std::vector<uint8_t> a = Pattern(100, 1);
    std::vector<uint8_t> b = Pattern(40, 2);
    stream.WriteData(a.data(), 100, 16, 32);
    stream.WriteData(b.data(), 40, 16, 32);

    ThreadedCommandStream view(kMemUtility);
    view.InitReadOnly(stream.GetReadBuffer(), stream.GetWrittenSize());
    LogCapture log;
    std::vector<uint8_t> shortRead(60);
    // The length word says 100, the caller asks for 60. The read fails but still copies the first
    // 60 bytes and steps over the whole block, so the next read starts at the second one.
    EXPECT_FALSE(view.ReadData(shortRead.data(), 60, 16, 32));
    EXPECT_TRUE(log.Contains("Command stream block of 100 bytes read as 60 bytes"));
    EXPECT_EQ(memcmp(shortRead.data(), a.data(), 60), 0);
    std::vector<uint8_t> next(40);
    EXPECT_TRUE(view.ReadData(next.data(), 40, 16, 32));
    EXPECT_TRUE(next == b);
}

namespace
{
// Atomic because the writer thread allocates while the test's thread reads the count. Freeing does
// not lower it, so it is a total of allocations.
std::atomic<int> s_ChunksAllocated{0};
void* AllocateChunk(uint64_t size)
{
    s_ChunksAllocated.fetch_add(1);
    return TOVAN_MALLOC_ALIGNED(kMemUtility, size, 64);
}
void FreeChunk(void* chunk, uint64_t) { TOVAN_FREE(kMemUtility, chunk); }

// Both patterns are built before the writer starts and stay unchanged, so the two threads can read
// them without a lock.
struct ChunkWrites
{
    ChunkedCommandStream* stream;
    std::vector<uint8_t> small = Pattern(10 * 1024, 3);
    std::vector<uint8_t> large = Pattern(100 * 1024, 4);
};
}

TEST(ChunkedCommandStream, LargeReservationGetsAChunkOfItsOwnAndTheReaderFollows)
{
    ChunkedCommandStream stream;
    // Chunks hold 64 KiB. The 10 KiB command fits in one, the 100 KiB command does not and gets a
    // chunk large enough for it, which makes two.
    stream.Reset(64 * 1024, &AllocateChunk, &FreeChunk);
    s_ChunksAllocated = 0;
    ChunkWrites writes;
    writes.stream = &stream;
    Thread writer;
    ASSERT_TRUE(writer.Run([](void* user) -> void* {
        ChunkWrites& w = *static_cast<ChunkWrites*>(user);
        memcpy(w.stream->WriteReserve(10 * 1024), w.small.data(), w.small.size());
        w.stream->WriteSubmit();
        memcpy(w.stream->WriteReserve(100 * 1024), w.large.data(), w.large.size());
        w.stream->WriteSubmit();
        return nullptr;
    }, &writes));

    // The writer may not have submitted yet, so ReadReserve has to wait for the data.
    EXPECT_EQ(memcmp(stream.ReadReserve(10 * 1024), writes.small.data(), writes.small.size()), 0);
    stream.ReadRelease();
    EXPECT_EQ(memcmp(stream.ReadReserve(100 * 1024), writes.large.data(), writes.large.size()), 0);
    stream.ReadRelease();
    writer.WaitForExit(false);
    EXPECT_EQ(stream.GetChunkCount(), 2u);
    EXPECT_EQ(s_ChunksAllocated.load(), 2);

    // Cleared and reused: leftovers of the first use do not leak into the second.
    stream.ClearChunks();
    EXPECT_EQ(stream.GetChunkCount(), 0u);
    std::vector<uint8_t> source = Pattern(300 * 1024, 5);
    // 300 KiB do not fit in fewer than five chunks of 64 KiB, so the reader has to follow the
    // writer from chunk to chunk several times.
    EXPECT_TRUE(RoundTrip(stream, source, 30 * 1024, 8 * 1024) == source);
}

TEST(ThreadedCommandStream, LengthWordsNearTheTopOfTheRangeFailTheReadWithNothingCopied)
{
    // A 16-byte view at the start of a larger block, so that a read past the view would find
    // readable bytes and show up as copied data rather than only under the address sanitizer.
    struct Case { uint32_t length; uint32_t alignment; };
    // The large lengths are picked so that 32-bit sums wrap. Rounding 0xFFFFFFFF up to a multiple
    // of 4 gives 0; 0xFFFFFFF9 rounds to 0xFFFFFFFC, and adding the 4-byte length word gives 0.
    // The last case has no wrap: 17 bytes are simply more than the 12 left after the length word.
    const Case cases[] = {{0xFFFFFFFFu, 4}, {0xFFFFFFF9u, 4}, {0xFFFFFFFFu, 16}, {0xFFFFFFF9u, 16}, {17, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " alignment " << c.alignment);
        alignas(16) uint8_t backing[256];
        memset(backing, 0xAB, sizeof(backing));
        memcpy(backing, &c.length, sizeof(c.length));
        ThreadedCommandStream view(kMemUtility);
        view.InitReadOnly(backing, 16);
        uint8_t destination[64] = {};
        LogCapture log;
        EXPECT_FALSE(view.ReadData(destination, sizeof(destination), c.alignment, 0));
        EXPECT_GE(log.CountOfType(kLogTypeError), 1u);
        // The bytes after the length word are 0xAB, so any copied byte would differ from zero.
        for (uint8_t byte : destination)
            ASSERT_EQ(byte, 0);
    }
}

TEST(ThreadedCommandStream, ReservationsThatWrapTheirEndAreRefused)
{
    ThreadedCommandStream growable(ThreadedCommandStream::kModeGrowable, 0, kMemUtility);
    ASSERT_NE(growable.WriteReserve(8), nullptr);
    LogCapture log;
    // With 8 bytes written, the end would be 8 + 0xFFFFFFFC, which wraps to 4 and would seem to
    // fit. The refusal must also leave the written size at 8.
    EXPECT_EQ(growable.WriteReserve(0xFFFFFFFCu), nullptr);
    EXPECT_EQ(growable.GetWrittenSize(), 8u);

    uint8_t bytes[16] = {};
    ThreadedCommandStream view(kMemUtility);
    view.InitReadOnly(bytes, sizeof(bytes));
    ASSERT_NE(view.ReadReserve(4), nullptr);
    // Here the end would be 4 + 0xFFFFFFFE, which wraps to 2, inside the 16-byte view.
    EXPECT_EQ(view.ReadReserve(0xFFFFFFFEu), nullptr);
    // One error from each refused reservation.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);
}

TEST(ThreadedCommandStream, FramedBlockAfterAnOddSizedReservationRoundTrips)
{
    // The length word then sits at an odd position; both sides must copy it, not load it.
    for (uint32_t odd : {1u, 3u, 5u})
    {
        ThreadedCommandStream stream(ThreadedCommandStream::kModeGrowable, 0, kMemUtility);
        // These bytes just shift what follows; they are neither filled nor compared.
        ASSERT_NE(stream.WriteReserve(odd), nullptr);
        std::vector<uint8_t> block = Pattern(37, odd);
        ASSERT_TRUE(stream.WriteData(block.data(), 37, 4, 0));

        ThreadedCommandStream view(kMemUtility);
        view.InitReadOnly(stream.GetReadBuffer(), stream.GetWrittenSize());
        // The reader passes over the same odd bytes first, or it would take the length word from
        // the wrong offset.
        ASSERT_NE(view.ReadReserve(odd), nullptr);
        std::vector<uint8_t> back(37);
        EXPECT_TRUE(view.ReadData(back.data(), 37, 4, 0));
        EXPECT_TRUE(back == block);
    }
}
