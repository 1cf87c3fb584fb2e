/*
 * Pins the exact output of the hash functions, so that a change in any result shows up as a
 * failure. CityHash64 and SpookyHash are run over a fixed byte pattern and compared with stored
 * references; CRC-32 and FNV-1a are compared with published values and with their own results for
 * split or measured input. The last test covers byte swapping. The tests share the pattern builder
 * but keep no state between them.
 */
#include "Runtime/Core/Hash/CityHash.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Hash/FNV1a.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/Core/Utilities/ByteSwap.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// One row of expected results for the first length bytes of the pattern; the initialisers in the
// included list must follow this field order.
struct HashReference
{
    size_t length;
    uint64_t city64;
    uint64_t spookyZeroSeeds[2];
    uint64_t spookyWithSeeds[2];
};

const HashReference kReferences[] = {
#include "Runtime/Core/Tests/HashReferenceVectors.inc"
};

const uint64_t kSeed1 = 0x0123456789ABCDEFULL;
const uint64_t kSeed2 = 0xFEDCBA9876543210ULL;

// One spare byte in front, so the pattern can also be hashed from an odd address.
std::vector<uint8_t> PatternWithLead(size_t n)
{
    std::vector<uint8_t> bytes(n + 1);
    // The stored references depend on this pattern (7, 38, 69 and so on), so changing the formula
    // invalidates them all.
    for (size_t i = 0; i < n; ++i)
        bytes[i + 1] = static_cast<uint8_t>((i * 31 + 7) & 0xFF);
    return bytes;
}
} // namespace

TEST(Hash, ReferenceVectorsCoverEveryLengthUpTo300)
{
    // Lengths 0 to 300 make 301 rows. The check comes first because the loop takes its lengths
    // from the rows, while the buffer holds 300 pattern bytes.
    ASSERT_EQ(sizeof(kReferences) / sizeof(kReferences[0]), 301u);
    std::vector<uint8_t> buffer = PatternWithLead(300);
    const uint8_t* unaligned = buffer.data() + 1;
    for (const HashReference& ref : kReferences)
    {
        SCOPED_TRACE(ref.length);
        EXPECT_EQ(CityHash64(unaligned, ref.length), ref.city64);

        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(unaligned, ref.length, &h1, &h2);
        EXPECT_EQ(h1, ref.spookyZeroSeeds[0]);
        EXPECT_EQ(h2, ref.spookyZeroSeeds[1]);

        // h1 and h2 carry the seeds in and the hash out, so they must be set again before another
        // call; otherwise the previous result would be the seed.
        h1 = kSeed1;
        h2 = kSeed2;
        SpookyHash::Hash128(unaligned, ref.length, &h1, &h2);
        EXPECT_EQ(h1, ref.spookyWithSeeds[0]);
        EXPECT_EQ(h2, ref.spookyWithSeeds[1]);
    }
}

TEST(Hash, CityHash64OfNothingIsK2)
{
    EXPECT_EQ(CityHash64(nullptr, 0), 0x9AE16A3B2F90404FULL);
}

TEST(Hash, PiecewiseAccumulationDiffersFromOneCall)
{
    std::vector<uint8_t> buffer = PatternWithLead(12);
    const uint8_t* bytes = buffer.data() + 1;

    Hash128 pieces;
    // The result depends on where the input is split: 4 bytes and then 8 do not give the hash of
    // the same 12 bytes appended at once. Code that compares hashes must append in the same
    // pieces.
    SpookyHashAppend(pieces, bytes, 4);
    SpookyHashAppend(pieces, bytes + 4, 8);
    EXPECT_EQ(pieces.GetWord64(0), 0x0450908DB93EA9B2ULL);
    EXPECT_EQ(pieces.GetWord64(1), 0x87053022FAC9ED8FULL);

    Hash128 whole;
    SpookyHashAppend(whole, bytes, 12);
    EXPECT_EQ(whole.GetWord64(0), 0xE1A1E0DA74AE4AA0ULL);
    EXPECT_EQ(whole.GetWord64(1), 0x39D30A6D18E27BE9ULL);
    EXPECT_NE(pieces, whole);
}

TEST(Hash, Hash128WordsAreLittleEndianFirstWordFirst)
{
    Hash128 hash;
    hash.SetWord64(0, 0x0807060504030201ULL);
    hash.SetWord64(1, 0x100F0E0D0C0B0A09ULL);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(hash.bytes[i], i + 1);
    // The 32-bit form is the XOR of the four 32-bit words, each read little-endian from the bytes.
    EXPECT_EQ(hash.GetHash32(), 0x04030201u ^ 0x08070605u ^ 0x0C0B0A09u ^ 0x100F0E0Du);

    // A short input also overwrites the rest with zeros: byte 3 held 4 and byte 15 held 16 before
    // this call.
    Hash128FromBytes(hash, "abc", 3);
    EXPECT_EQ(hash.bytes[2], 'c');
    EXPECT_EQ(hash.bytes[3], 0);
    EXPECT_EQ(hash.bytes[15], 0);
}

TEST(Hash, CRC32KnownValues)
{
    // 0xCBF43926 is the standard check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(ComputeCRC32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC32End(CRC32Begin()), 0u);
    EXPECT_EQ(ComputeCRC32("a", 1), 0xE8B7BE43u);
}

TEST(Hash, CRC32OfTextEqualsTheCallOverItsLength)
{
    // Lengths around the byte-wise start and the eight-byte steps after it, from a running state.
    const char* texts[] = {"", "a", "Hips", "0123456789abcde", "0123456789abcdef", "0123456789abcdefg",
        "mixamorig:LeftHandIndex1/mixamorig:LeftHandIndex2"};
    for (const char* text : texts)
        for (uint32_t start : {CRC32Begin(), 0x12345678u})
            EXPECT_EQ(CRC32UpdateText(start, text), CRC32Update(start, text, std::strlen(text))) << text;
}

TEST(Hash, CRC32InPiecesEqualsOneCall)
{
    // Splits at every offset cross the eight-byte fast path and the byte loop.
    std::vector<uint8_t> buffer = PatternWithLead(100);
    const uint8_t* bytes = buffer.data() + 1;
    uint32_t whole = ComputeCRC32(bytes, 100);
    for (size_t split = 0; split <= 100; ++split)
    {
        // The running state passes from one update to the next; Begin and End are applied once
        // around all the pieces. Splits 0 and 100 also cover an empty piece.
        uint32_t crc = CRC32Update(CRC32Begin(), bytes, split);
        crc = CRC32Update(crc, bytes + split, 100 - split);
        EXPECT_EQ(CRC32End(crc), whole) << split;
    }
}

TEST(Hash, FNV1aMatchesThePublishedVectorsForTextAndBytes)
{
    struct Case { const char* text; uint32_t hash; };
    const Case cases[] = {{"", 0x811c9dc5u}, {"a", 0xe40c292cu}, {"foobar", 0xbf9cf968u}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(HashFNV1a32(c.text), c.hash) << c.text;
        EXPECT_EQ(HashFNV1a32(c.text, strlen(c.text)), c.hash) << c.text;
    }
    // Bytes above 127 hash as unsigned values.
    const char high[] = "\xff";
    // The offset basis is XORed with the byte, then multiplied by the FNV prime. A sign-extended
    // char would XOR in 0xFFFFFFFF instead.
    EXPECT_EQ(HashFNV1a32(high), (0x811c9dc5u ^ 0xffu) * 16777619u);
}

TEST(ByteSwap, ReversesTwoFourAndEightByteValuesAndLeavesSingleBytes)
{
    EXPECT_EQ(EndianSwapped(uint16_t(0x1234)), uint16_t(0x3412));
    EXPECT_EQ(EndianSwapped(uint32_t(0x12345678u)), 0x78563412u);
    EXPECT_EQ(EndianSwapped(uint64_t(0x0102030405060708ull)), 0x0807060504030201ull);
    EXPECT_EQ(EndianSwapped(uint8_t(0xab)), uint8_t(0xab));
    // 1.0f has the bits 0x3F800000, which become 0x0000803F when swapped in place. The result is
    // compared as an integer, since the swapped bits no longer mean 1.0.
    float value = 1.0f;
    SwapEndianBytes(value);
    uint32_t bits;
    memcpy(&bits, &value, 4);
    EXPECT_EQ(bits, 0x0000803fu);
}
