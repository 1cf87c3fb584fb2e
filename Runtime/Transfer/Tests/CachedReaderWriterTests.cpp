/*
 * Drives the cached readers and writers over small in-memory sources and compares bytes,
 * positions, lock counts and log messages. A source hands out blocks through a lock call; a
 * CachedReader is started with InitRead on a source, a start and a length, moves a cursor through
 * those blocks and gives its final position from End. Writing runs the other way: InitWrite, the
 * writes, then CompleteWriting, after which the target array is inspected. CountingSource records
 * the traffic, so a test can tell block locks from direct copies.
 */
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/CachedWriter.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
// A source of 16-byte blocks over the bytes 0, 1, 2, ... that counts its lock calls.
class CountingSource : public CacheReaderBase
{
public:
    explicit CountingSource(size_t length) : m_Data(length)
    {
        // The value of a byte equals its position, modulo 256, so an expected result can be worked
        // out from the position alone.
        for (size_t i = 0; i < length; ++i)
            m_Data[i] = uint8_t(i);
    }
    void DirectRead(void* destination, uint64_t position, uint64_t size) override
    {
        ++directReads;
        memcpy(destination, m_Data.data() + position, size);
    }
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override
    {
        ++locks;
        // Both ends are clamped to the data: with 100 bytes block 6 covers 96 to 99, and a block
        // wholly past the data gives an empty range instead of a pointer outside the vector.
        size_t begin = std::min(size_t(block) * 16, m_Data.size());
        *start = m_Data.data() + begin;
        *end = m_Data.data() + std::min(begin + 16, m_Data.size());
    }
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return 16; }
    core::string GetPathName() const override { return core::string("counting"); }
    uint64_t GetFileLength() const override { return m_Data.size(); }

    std::vector<uint8_t> m_Data;
    int locks = 0;
    int directReads = 0;
};
}

TEST(CachedReader, ReadsWithinAcrossAndAtTheEndOfBlocks)
{
    CountingSource source(64);
    CachedReader reader;
    reader.InitRead(source, 0, 64);
    uint8_t bytes[12];
    reader.Read(bytes, 12);
    uint32_t value = 0;
    reader.Read(value); // bytes 12..15 end exactly at the block end and stay in block 0
    // The integer is assembled in little-endian order, so byte 12 (0x0C) is the lowest.
    EXPECT_EQ(value, 0x0F0E0D0Cu);
    EXPECT_EQ(source.locks, 1);
    // Moves from 16 to 30, which leaves two bytes of block 1 for the next four-byte read.
    reader.Skip(14);
    reader.Read(value); // bytes 30..33 straddle blocks 1 and 2
    EXPECT_EQ(value, 0x21201F1Eu);
    EXPECT_EQ(reader.End(), 34u);
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST(CachedReader, ReadLargeCopiesWholeBlocksStraightFromTheSource)
{
    CountingSource source(100);
    CachedReader reader;
    // The arguments are start and length: the range runs from 3 up to 100, the end of the source.
    reader.InitRead(source, 3, 97);
    std::vector<uint8_t> out(90);
    reader.ReadLarge(out.data(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], uint8_t(i + 3));
    // Bytes 3 to 92 are the tail of block 0, the whole blocks 1 to 4 and the head of block 5. One
    // direct read for the whole middle means the blocks are not fetched one at a time.
    EXPECT_EQ(source.directReads, 1);
    EXPECT_EQ(reader.GetAbsolutePosition(), 93u);
    uint32_t value = 0;
    // Bytes 93 to 96 straddle blocks 5 and 6, so the cursor must be usable again after the direct
    // copy.
    reader.Read(value);
    EXPECT_EQ(value, 0x605F5E5Du);
    EXPECT_EQ(reader.End(), 97u);
}

TEST(CachedReader, ReadingPastTheRangeGivesZerosAndOneMessage)
{
    CountingSource source(64);
    LogCapture log;
    CachedReader reader;
    // The range ends at 20, inside block 1, before the end of the source.
    reader.InitRead(source, 8, 12);
    uint32_t first = 0;
    reader.Read(first);
    uint8_t past[12];
    // Filled with 0xFF so that the zeros checked below can only come from the reader.
    memset(past, 0xFF, sizeof(past));
    // The cursor is at 12 and the range ends at 20, so 12 bytes do not fit. The whole destination
    // is zeroed, including the part for which 8 bytes were left.
    reader.Read(past, sizeof(past));
    EXPECT_EQ(past[0], 0);
    EXPECT_EQ(past[11], 0);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(log.Count("The file 'counting' is corrupted! Remove it and launch tovan again!\n[Position out of bounds!]"), 1u);
    // The position did not move; a read that stays in the locked block works on the real bytes.
    uint8_t b = 0;
    reader.Read(b);
    EXPECT_EQ(b, 12);
    EXPECT_EQ(reader.End(), 13u);
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST(CachedReader, AlignMovesToTheNextMultipleOfFour)
{
    CountingSource source(32);
    CachedReader reader;
    reader.InitRead(source, 0, 32);
    // An aligned position stays put; from 5 the cursor goes to 8.
    reader.Align();
    EXPECT_EQ(reader.GetAbsolutePosition(), 0u);
    reader.Skip(5);
    reader.Align();
    EXPECT_EQ(reader.GetAbsolutePosition(), 8u);
    reader.End();
}

TEST(CachedReader, StartOutsideTheSourceReadsZeros)
{
    CountingSource source(16);
    LogCapture log;
    CachedReader reader;
    // Position 40 lies past the 16 bytes, so the source answers with an empty block. InitRead and
    // the read after it together log one message.
    reader.InitRead(source, 40, 4);
    uint32_t value = 7;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(log.Entries().size(), 1u);
    reader.End();
}

TEST(CachedWriter, DataEndingOnABlockBoundaryGivesTheExactTotal)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    CachedWriter writer;
    writer.InitWrite(target);
    std::vector<uint8_t> data(256, 0xAB);
    // The 256 bytes fill their last block exactly, the case where a total derived from the
    // cursor's place in a block could come out one block off.
    writer.Write(data.data(), data.size());
    EXPECT_EQ(writer.GetPosition(), 256u);
    writer.Align(); // already aligned: writes nothing
    EXPECT_EQ(writer.GetPosition(), 256u);
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(bytes.size(), 256u);
    // No spare capacity may remain in the target once writing is complete.
    EXPECT_EQ(bytes.capacity(), 256u);
}

TEST(CachedWriter, ValuesStraddlingBlocksAndLargeWritesComeBackWhole)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    CachedWriter writer;
    writer.InitWrite(target);
    std::vector<uint8_t> head(254, 1);
    writer.Write(head.data(), head.size());
    uint32_t straddling = 0xA1B2C3D4;
    // Starts at 254 and ends at 258, so the value is split over two blocks.
    writer.Write(straddling);
    std::vector<uint8_t> large(1000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = uint8_t(i);
    writer.WriteLarge(large.data(), large.size());
    uint8_t one = 9;
    writer.Write(one);
    // 254 + 4 + 1000 + 1 gives 1259, and one byte of padding brings the total to 1260.
    writer.Align();
    EXPECT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(bytes.size(), 1260u);

    ByteArrayCacheReader source(bytes);
    CachedReader reader;
    reader.InitRead(source, 0, bytes.size());
    reader.Skip(254);
    uint32_t back = 0;
    reader.Read(back);
    EXPECT_EQ(back, straddling);
    std::vector<uint8_t> largeBack(1000);
    reader.ReadLarge(largeBack.data(), largeBack.size());
    EXPECT_EQ(largeBack, large);
    // The cursor stops before the single byte and its padding, which are not read back.
    EXPECT_EQ(reader.End(), 1258u);
}

TEST(MemoryCacheReader, ShortLastBlockAndReadFileCache)
{
    std::vector<uint8_t> a(8, 1), b(8, 2), c(3, 3);
    uint8_t* blocks[] = {a.data(), b.data(), c.data()};
    // 19 bytes in blocks of 8 leave 3 for the last block, which must not be reported as 8 long.
    MemoryCacheReader source(blocks, 19, 8);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    source.LockCacheBlock(2, &start, &end);
    EXPECT_EQ(end - start, 3);
    EXPECT_STREQ(source.GetPathName().c_str(), "none");
    std::vector<uint8_t> out(6);
    // Position 6 and size 6 take two bytes from the first block and four from the second.
    ReadFileCache(source, out.data(), 6, 6);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 2, 2, 2, 2}));

    CountingSource counting(64);
    // Bytes 18 to 23 lie inside block 1, so one lock is enough.
    ReadFileCache(counting, out.data(), 18, 6);
    EXPECT_EQ(counting.locks, 1);
}

TEST(CacheReaderBase, AddressOfMemoryIsUnsupportedByDefault)
{
    CountingSource source(4);
    LogCapture log;
    // CountingSource does not override this call, so the base class answers with null and a
    // message.
    EXPECT_EQ(source.GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheReaderBase which does not support it"));
}

TEST(CachedReader, ReadingToTheEndOfABlockListLocksNoBlockPastIt)
{
    std::vector<uint8_t> a(8, 1), b(8, 2);
    uint8_t* blocks[] = {a.data(), b.data()};
    MemoryCacheReader source(blocks, 16, 8);
    CachedReader reader;
    reader.InitRead(source, 0, 16);
    uint64_t first = 0, second = 0;
    reader.Read(first);
    reader.Read(second);
    // Position 16 is the end of the range and a legal place for the cursor. Locking a block for it
    // would index a third entry that the two-entry list does not have.
    reader.SetAbsolutePosition(16);
    EXPECT_EQ(second, 0x0202020202020202u);
    EXPECT_EQ(reader.End(), 16u);
    EXPECT_FALSE(reader.IsOutOfBounds());

    LogCapture log;
    CachedReader outside;
    outside.InitRead(source, 24, 8);
    // The failure is known straight after InitRead, before a read is tried.
    EXPECT_TRUE(outside.IsOutOfBounds());
    outside.End();
}
