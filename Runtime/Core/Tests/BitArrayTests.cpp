/*
 * Checks the bit array helpers, which number bits from the lowest bit of word 0 upwards. Fixed
 * cases cover sizing, allocation, range setting and whole-array operations. Copies and moves run
 * on pseudo-random words and are compared with a slow bit-by-bit copy or with memmove, over the
 * entire buffer, so a stray write outside the range also shows up.
 */
#include "Runtime/Core/Utilities/BitArray.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The same seed gives the same words on each run, so a failing case can be repeated.
std::vector<uint32_t> RandomWords(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> words(count);
    for (uint32_t& w : words)
        w = random();
    return words;
}

// One bit at a time: the reference the word-wise paths are checked against.
void CopyBitByBit(const uint32_t* source, size_t sourceFirst, size_t count, uint32_t* destination, size_t destinationFirst)
{
    for (size_t i = 0; i < count; ++i)
        SetBit(destination, destinationFirst + i, GetBit(source, sourceFirst + i));
}
}

TEST(BitArray, WordCountForBits)
{
    // Bits are rounded up to whole 32-bit words: 32 bits fit one word, 33 need two.
    const size_t cases[][2] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(GetWordCountForBits(c[0]), c[1]) << c[0];
}

TEST(BitArray, AllocateIsZeroedAndFreeNullsThePointer)
{
    uint32_t* words = AllocateBitArray(100, kMemDefault);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(words) % 16, 0u);
    for (size_t i = 0; i < GetWordCountForBits(100); ++i)
        EXPECT_EQ(words[i], 0u);
    FreeBitArray(words, kMemDefault);
    EXPECT_EQ(words, nullptr);
}

TEST(BitArray, SetBitRangeTouchesOnlyTheRange)
{
    struct Case
    {
        size_t first, count;
        std::vector<uint32_t> expectedSet; // words after setting on zeros
    };
    // Bits 30 to 33 are the top two of word 0 and the lowest two of word 1, hence 0xC0000000 and
    // 3. The last case takes one bit, a full word and one more bit.
    const Case cases[] = {
        {30, 4, {0xC0000000u, 0x00000003u, 0}},
        {0, 0, {0, 0, 0}},
        {0, 96, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {33, 1, {0, 0x2u, 0}},
        {31, 34, {0x80000000u, 0xFFFFFFFFu, 0x1u}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> words(3, 0);
        SetBitRange(words.data(), c.first, c.count, true);
        EXPECT_EQ(words, c.expectedSet) << c.first << "+" << c.count;

        // Clearing the same range from all ones must give the exact complement of setting it on
        // zeros.
        std::vector<uint32_t> cleared(3, 0xFFFFFFFFu);
        SetBitRange(cleared.data(), c.first, c.count, false);
        for (size_t w = 0; w < 3; ++w)
            EXPECT_EQ(cleared[w], ~c.expectedSet[w]);
    }
}

TEST(BitArray, WholeArrayOperations)
{
    std::vector<uint32_t> source = RandomWords(3, 1);
    std::vector<uint32_t> copy(3, 0);
    CopyBitArray(source.data(), 70, copy.data());
    EXPECT_EQ(copy, source); // 70 bits use all three words

    std::vector<uint32_t> mask = {0xFFFF0000u, 0x0000FFFFu, 0xFFFFFFFFu};
    std::vector<uint32_t> target = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x12345678u};
    // 64 bits cover two words, so the third stays 0x12345678 although its mask is all ones. In
    // word 0 the mask clears the upper half and leaves 0x0000FFFF.
    ClearBitsOf(mask.data(), 64, target.data());
    EXPECT_EQ(target, (std::vector<uint32_t>{0x0000FFFFu, 0xFFFF0000u, 0x12345678u}));

    // 33 bits round up to two words, and both are cleared whole, including bits 33 to 63.
    ClearBitArray(target.data(), 33);
    EXPECT_EQ(target, (std::vector<uint32_t>{0, 0, 0x12345678u}));
}

TEST(BitArray, CopyBitsMatchesABitByBitCopy)
{
    struct Case
    {
        size_t sourceFirst, count, destinationFirst;
    };
    // Same position within the word with and without the word-wise path, and unaligned copies.
    const Case cases[] = {{5, 100, 37}, {0, 64, 32}, {31, 65, 63}, {3, 63, 35}, {1, 100, 2}, {7, 0, 9}};
    for (const Case& c : cases)
    {
        // Source and destination use different seeds, so a bit that was missed or copied too many
        // is likely to differ from the expected words.
        std::vector<uint32_t> source = RandomWords(8, 2);
        std::vector<uint32_t> destination = RandomWords(8, 3);
        std::vector<uint32_t> expected = destination;
        CopyBitByBit(source.data(), c.sourceFirst, c.count, expected.data(), c.destinationFirst);
        EXPECT_EQ(CopyBits(source.data(), c.sourceFirst, c.count, destination.data(), c.destinationFirst), destination.data());
        EXPECT_EQ(destination, expected) << c.sourceFirst << " " << c.count << " " << c.destinationFirst;
    }
}

TEST(BitArray, MoveBitsBehavesLikeMemmove)
{
    // Byte-aligned moves can be checked against memmove on the same bytes.
    struct Case
    {
        size_t sourceFirst, count, destinationFirst;
    };
    // Offsets and counts are in bits and must be multiples of 8 here. The first case moves bytes 0
    // to 4 onto bytes 1 to 5. The byte view matches the bit numbering only where words are stored
    // low byte first.
    const Case cases[] = {{0, 40, 8}, {8, 40, 0}, {16, 64, 24}, {24, 64, 16}, {0, 96, 0}};
    for (const Case& c : cases)
    {
        std::vector<uint32_t> words = RandomWords(4, 4);
        std::vector<uint32_t> expected = words;
        std::memmove(reinterpret_cast<uint8_t*>(expected.data()) + c.destinationFirst / 8,
                     reinterpret_cast<uint8_t*>(expected.data()) + c.sourceFirst / 8, c.count / 8);
        MoveBits(words.data(), c.sourceFirst, c.count, c.destinationFirst);
        EXPECT_EQ(words, expected) << c.sourceFirst << " -> " << c.destinationFirst;
    }
}

TEST(BitArray, MoveBitsOfOverlappingUnalignedRanges)
{
    // Any move equals copying from a snapshot of the source taken before the move.
    const size_t cases[][3] = {{3, 50, 5}, {5, 50, 3}, {1, 90, 33}, {33, 90, 1}, {10, 1, 11}};
    for (const auto& c : cases)
    {
        std::vector<uint32_t> words = RandomWords(4, 5);
        std::vector<uint32_t> snapshot = words;
        std::vector<uint32_t> expected = words;
        CopyBitByBit(snapshot.data(), c[0], c[1], expected.data(), c[2]);
        MoveBits(words.data(), c[0], c[1], c[2]);
        EXPECT_EQ(words, expected) << c[0] << " -> " << c[2];
    }
}
