#include "Runtime/Core/Utilities/BoundedByteReader.h"
#include "Runtime/Core/Utilities/ByteWriter.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{
// A big-endian record written into a block that is exactly its size, and into blocks one byte and
// more too short: a short block fails the writer and nothing lands past its end.
TEST(ByteWriterTest, BlockWritesFitOrFailWithoutWritingPastTheEnd)
{
    struct Case
    {
        size_t room;
        bool fits;
        size_t written;
    };
    const Case cases[] = {{7, true, 7}, {6, false, 3}, {3, false, 3}, {2, false, 2}, {0, false, 0}};
    for (const Case& c : cases)
    {
        uint8_t block[8];
        memset(block, 0xAA, sizeof(block));
        ByteWriter writer(block, block + c.room, true);
        writer.Put<uint16_t>(0x0102);
        writer.Put<uint8_t>(0x03);
        writer.Put<uint32_t>(0x04050607);
        EXPECT_EQ(writer.Failed(), !c.fits) << c.room;
        EXPECT_EQ(writer.Size(), c.written) << c.room;
        const uint8_t expected[7] = {1, 2, 3, 4, 5, 6, 7};
        EXPECT_EQ(memcmp(block, expected, c.written), 0) << c.room;
        for (size_t i = c.written; i < sizeof(block); ++i)
            EXPECT_EQ(block[i], 0xAA) << c.room << " byte " << i;
    }
}

// A failed block writer stays failed: padding after it cannot loop for room it will never get.
TEST(ByteWriterTest, AlignOnAFailedBlockEnds)
{
    uint8_t block[3];
    ByteWriter writer(block, block + sizeof(block), false);
    writer.Put<uint32_t>(1);
    ASSERT_TRUE(writer.Failed());
    writer.Align(8);
    writer.Put<uint8_t>(1);
    EXPECT_TRUE(writer.Failed());
    EXPECT_EQ(writer.Size(), 0u);
}

TEST(ByteWriterTest, ArrayWriterAppendsAndAlignsFromItsOrigin)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.push_back(9);
    ByteWriter writer(out, true, out.size());
    writer.Put<uint16_t>(0x0A0B);
    writer.PutBytes("xyz", 3);
    writer.Align(4);
    const uint8_t expected[] = {9, 0x0A, 0x0B, 'x', 'y', 'z', 0, 0, 0};
    ASSERT_EQ(out.size(), sizeof(expected));
    EXPECT_EQ(memcmp(out.data(), expected, sizeof(expected)), 0);
    EXPECT_FALSE(writer.Failed());
}

// Raw bytes and seeks, as the codec sources use them: a seek past the end is refused without
// failing the reader, a raw read past the end fails it and zeroes the destination.
TEST(BoundedByteReaderTest, SeeksAndRawReadsAreHeldToTheBlock)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    BoundedByteReader<false> reader(bytes, bytes + sizeof(bytes));
    uint8_t two[2] = {};
    ASSERT_TRUE(reader.ReadBytes(two, 2));
    EXPECT_EQ(two[1], 2);
    EXPECT_EQ(reader.Offset(), 2u);

    struct SeekCase
    {
        uint64_t offset;
        bool taken;
        uint64_t after;
    };
    const SeekCase seeks[] = {{6, true, 6}, {0, true, 0}, {7, false, 0}, {~0ull, false, 0}, {4, true, 4}};
    for (const SeekCase& c : seeks)
    {
        EXPECT_EQ(reader.Seek(c.offset), c.taken) << c.offset;
        EXPECT_EQ(reader.Offset(), c.after) << c.offset;
        EXPECT_FALSE(reader.Failed()) << c.offset;
    }

    uint8_t three[3] = {7, 7, 7};
    EXPECT_FALSE(reader.ReadBytes(three, 3));
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(three[0] | three[1] | three[2], 0);
    EXPECT_FALSE(reader.Seek(0));
    EXPECT_EQ(reader.Size(), 6u);
}
}  // namespace
