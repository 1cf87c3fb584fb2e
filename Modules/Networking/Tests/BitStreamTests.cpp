/*
 * Pins down the exact wire bits of BitStream and the behaviour of the string compressor built on
 * it. The stream tests compare written bits with literal patterns, read them back, and check that
 * failed reads do not move the offset. The compressor tests round-trip texts at all eight bit
 * offsets, then compare the decoder with a slow reference decoder on chosen texts and on random
 * bits. Reads continue from where the last one stopped, so the order of the calls inside a test
 * matters.
 */
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/StringCompressor.h"
#include "Modules/Networking/Tests/BitText.h"
#include <gtest/gtest.h>
#include <array>
#include <random>
#include <string>
#include <vector>

using raklite::BitStream;

// The leading 1 puts the 14 bits off a byte boundary. Byte 0xBC goes out whole as 10111100, then
// the low six bits of 0x2A (00101010) as 101010. Reading puts those six back at the low end, so
// the second byte is 0x2A again.
TEST(BitStream, RightAlignedWritesPutWholeBytesFirstThenTheLowBitsOfTheNext)
{
    BitStream stream;
    stream.Write1();
    const uint8_t value[2] = {0xBC, 0x2A};  // 0x2ABC, little-endian
    stream.WriteBits(value, 14);
    EXPECT_EQ(BitText(stream), "1" "10111100" "101010");

    uint8_t back[2] = {0, 0};
    bool first = false;
    ASSERT_TRUE(stream.ReadBit(first));
    ASSERT_TRUE(stream.ReadBits(back, 14));
    EXPECT_TRUE(first);
    EXPECT_EQ(back[0], 0xBC);
    EXPECT_EQ(back[1], 0x2A);
    EXPECT_EQ(stream.UnreadBits(), 0u);
}

// The single 0 written first shifts every number by one bit, and substr(1, 32) skips it. The most
// significant byte comes first: 0x12 appears as 00010010. Exact float equality is fine because
// 1.0f travels as its bits.
TEST(BitStream, NumbersTravelBigEndianAtAnyBitPosition)
{
    BitStream stream;
    stream.Write0();
    stream.WriteU32(0x12345678u);
    stream.WriteU16(0xBEEF);
    stream.WriteFloat(1.0f);
    stream.WriteU64(0x0102030405060708ull);
    EXPECT_EQ(BitText(stream).substr(1, 32), "00010010001101000101011001111000");

    bool bit;
    uint32_t word = 0;
    uint16_t half = 0;
    float real = 0;
    uint64_t wide = 0;
    ASSERT_TRUE(stream.ReadBit(bit));
    ASSERT_TRUE(stream.ReadU32(word));
    ASSERT_TRUE(stream.ReadU16(half));
    ASSERT_TRUE(stream.ReadFloat(real));
    ASSERT_TRUE(stream.ReadU64(wide));
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(half, 0xBEEF);
    EXPECT_EQ(real, 1.0f);
    EXPECT_EQ(wide, 0x0102030405060708ull);
}

// Five bytes are 40 bits, so only the lead adds to the count. The mix of 0xFF, 0x00 and
// alternating patterns would show bits leaking between neighbouring bytes.
TEST(BitStream, ByteRunsStartAtAnyBit)
{
    const uint8_t bytes[5] = {0xFF, 0x00, 0xA5, 0x5A, 0x81};
    for (uint32_t lead = 0; lead < 8; ++lead)
    {
        BitStream stream;
        for (uint32_t i = 0; i < lead; ++i)
            stream.Write1();
        stream.WriteBytes(bytes, 5);
        EXPECT_EQ(stream.BitsUsed(), lead + 40);
        ASSERT_TRUE(stream.IgnoreBits(lead));
        uint8_t back[5] = {};
        ASSERT_TRUE(stream.ReadBytes(back, 5));
        EXPECT_EQ(memcmp(back, bytes, 5), 0) << "lead " << lead;
    }
}

TEST(BitStream, ReadsPastTheEndFailAndLeaveTheOutputAlone)
{
    BitStream stream;
    stream.WriteU16(7);
    uint32_t word = 99;
    // Only 16 bits are there for a 32-bit read. The failure must consume none of them, otherwise
    // the 16-bit read that follows could not succeed and empty the stream.
    EXPECT_FALSE(stream.ReadU32(word));
    EXPECT_EQ(word, 99u);
    EXPECT_EQ(stream.ReadOffset(), 0u);
    uint16_t half = 0;
    EXPECT_TRUE(stream.ReadU16(half));
    bool bit = true;
    EXPECT_FALSE(stream.ReadBit(bit));
    EXPECT_FALSE(stream.IgnoreBits(1));
}

// Each leading 1 drops a zero low byte, up to three, and a 0 ends the run early. 0x12340000 has
// two such bytes: 11, 0, then the 16 bits of 0x1234, 19 bits in all. When three are dropped, one
// more bit tells whether the top byte fits in four bits: 0x05 gives 1 and 0101, 0xA0 gives 0 and
// all eight bits. A word with a nonzero low byte costs 33 bits.
TEST(BitStream, CompressedWordsDropZeroLowBytes)
{
    struct Case { uint32_t value; const char* bits; };
    const Case cases[] = {
        {0x00000000u, "111" "1" "0000"},
        {0x05000000u, "111" "1" "0101"},
        {0xA0000000u, "111" "0" "10100000"},
        {0x12340000u, "11" "0" "0001001000110100"},
        {0x00000001u, "0" "00000000000000000000000000000001"},
    };
    for (const Case& c : cases)
    {
        BitStream stream;
        stream.WriteCompressedU32(c.value);
        EXPECT_EQ(BitText(stream), c.bits) << std::hex << c.value;
        uint32_t back = 0xDEAD;
        ASSERT_TRUE(stream.ReadCompressedU32(back));
        EXPECT_EQ(back, c.value);
    }
    // The 0 announces a full 32-bit word but only 16 bits follow. The offset must return to 0,
    // before the prefix bit.
    BitStream cut;
    cut.Write0();
    cut.WriteU16(1);
    uint32_t value = 0;
    EXPECT_FALSE(cut.ReadCompressedU32(value));
    EXPECT_EQ(cut.ReadOffset(), 0u);
}

TEST(StringCompressor, EveryByteRoundTripsAndCommonTextIsSmallerThanItsBytes)
{
    std::string all;
    for (int i = 1; i < 256; ++i)
        all += char(i);
    // The zero byte goes in as well, so the texts must be handled by length and not as terminated
    // strings.
    all += '\0';
    const std::string english = "the quick brown fox jumps over the lazy dog, and then it rests.";
    std::string longer;  // longer than the decoder's batch of 256 bytes
    // A start below 200 keeps all seven characters inside the 256 of all.
    while (longer.size() < 1000)
        longer += english + all.substr(longer.size() % 200, 7);
    for (const std::string& text : {all, english, longer, std::string()})
        for (uint32_t offset = 0; offset < 8; ++offset)  // every position within a byte
        {
            BitStream stream;
            for (uint32_t i = 0; i < offset; ++i)
                stream.Write1();
            raklite::EncodeString(text.data(), uint32_t(text.size()), 4096, stream);
            ASSERT_TRUE(stream.IgnoreBits(offset));
            core::string back;
            ASSERT_TRUE(raklite::DecodeString(stream, 4096, back));
            EXPECT_EQ(std::string(back.data(), back.size()), text) << offset;
            EXPECT_EQ(stream.UnreadBits(), 0u);
        }
    BitStream stream;
    raklite::EncodeString(english.data(), uint32_t(english.size()), 4096, stream);
    // Under 6 bits a character on average, with the bit count included, against 8 uncompressed.
    EXPECT_LT(stream.BitsUsed(), english.size() * 6);
}

// A limit of 4 keeps 4 - 1 = 3 characters, "abc". A null pointer with length 0 is a valid empty
// text. The three texts lie back to back, so each decode must stop exactly where the next begins;
// the last keeps only "ab" yet must still consume the bits of all six characters.
TEST(StringCompressor, TheLimitKeepsTheFirstLimitMinusOneCharacters)
{
    BitStream stream;
    raklite::EncodeString("abcdef", 6, 4, stream);
    raklite::EncodeString(nullptr, 0, 4, stream);
    raklite::EncodeString("abcdef", 6, 4096, stream);
    core::string back;
    ASSERT_TRUE(raklite::DecodeString(stream, 4096, back));
    EXPECT_STREQ(back.c_str(), "abc");
    ASSERT_TRUE(raklite::DecodeString(stream, 4096, back));
    EXPECT_STREQ(back.c_str(), "");
    ASSERT_TRUE(raklite::DecodeString(stream, 3, back));  // the reader's limit cuts as well
    EXPECT_STREQ(back.c_str(), "ab");
    EXPECT_EQ(stream.UnreadBits(), 0u);
}

// The count can be read, but only 32 bits stand behind it. Failure must undo the reading of the
// count too and leave the caller's text as it was.
TEST(StringCompressor, ABitCountBeyondTheStreamFailsWithoutMoving)
{
    BitStream stream;
    stream.WriteCompressedU32(0x7FFF0000u);  // far more code bits than follow
    stream.WriteU32(0);
    core::string back("kept");
    EXPECT_FALSE(raklite::DecodeString(stream, 4096, back));
    EXPECT_EQ(stream.ReadOffset(), 0u);
    EXPECT_STREQ(back.c_str(), "kept");
}

namespace
{
// A decoder kept as plain as can be, one tree step a code bit, with the tree learnt from the
// encoder's code of each byte: the table-driven decoder must give its bytes for any bits at all.
class BitByBitDecoder
{
public:
    // Encodes each byte value alone and walks its code into the tree. Limit 2 lets exactly one
    // character through, so the bit count in front is the length of that character's code.
    BitByBitDecoder()
    {
        for (int byte = 0; byte < 256; ++byte)
        {
            BitStream one;
            const char text = char(byte);
            raklite::EncodeString(&text, 1, 2, one);
            uint32_t length = 0;
            EXPECT_TRUE(one.ReadCompressedU32(length));
            int node = 0;
            for (uint32_t i = 0; i < length; ++i)
            {
                bool bit = false;
                EXPECT_TRUE(one.ReadBit(bit));
                const size_t side = bit ? 1 : 0;
                if (i + 1 == length)
                {
                    EXPECT_EQ(m_Nodes[size_t(node)][side], 0) << "codes must not share a prefix";
                    // Negative entries are leaves: byte 0 is stored as -1, byte 65 as -66, and
                    // Decode recovers 65 as -1 - (-66). The offset of one keeps byte 0 apart from
                    // 0, which marks an empty slot.
                    m_Nodes[size_t(node)][side] = -1 - byte;
                    break;
                }
                if (m_Nodes[size_t(node)][side] == 0)
                {
                    // The push may move the vector's storage, so the parent is indexed afresh
                    // afterwards rather than held by reference.
                    m_Nodes.push_back({0, 0});
                    m_Nodes[size_t(node)][side] = int(m_Nodes.size() - 1);
                }
                node = m_Nodes[size_t(node)][side];
            }
        }
    }
    // Returns false where the fast decoder must fail: no bit count, or more than the bits left.
    bool Decode(BitStream& stream, uint32_t characterLimit, std::string& text) const
    {
        uint32_t bitCount = 0;
        // Unlike the decoder under test, this does not rewind on failure, so callers compare
        // offsets only after a success.
        if (!stream.ReadCompressedU32(bitCount) || bitCount > stream.UnreadBits())
            return false;
        text.clear();
        int node = 0;
        for (uint32_t i = 0; i < bitCount; ++i)
        {
            bool bit = false;
            EXPECT_TRUE(stream.ReadBit(bit));
            node = m_Nodes[size_t(node)][bit ? 1 : 0];
            EXPECT_NE(node, 0) << "the code leaves no bit pattern undecoded";
            if (node >= 0)
                continue;
            // Characters past the limit are dropped but their bits are still consumed. Adding one
            // on the left avoids the wrap of limit - 1 at 0; limits 0 and 1 both give an empty
            // text.
            if (text.size() + 1 < characterLimit)
                text += char(-1 - node);
            node = 0;
        }
        // A code cut off by the end of the count yields no character and is not an error.
        return true;
    }

private:
    // Index 0 is the root. No node has it as a child, which frees 0 to mean an empty slot.
    std::vector<std::array<int, 2>> m_Nodes{{0, 0}};
};
} // namespace

TEST(StringCompressor, TheTableDecoderGivesTheBitByBitDecodersBytesForAnyBits)
{
    const BitByBitDecoder reference;
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(255 - i);
    std::string longer;
    for (int i = 0; longer.size() < 70000; ++i)
        longer += "Game number " + std::to_string(i) + all.substr(size_t(i) % 250, 6);
    // A fixed seed gives the same noise and the same random rounds on every run.
    std::mt19937 random(306);
    std::string noise(3000, '\0');
    for (char& byte : noise)
        byte = char(random());
    struct Case
    {
        std::string text;
        uint32_t encodeLimit;
        uint32_t decodeLimit;
    };
    // The limits cover both sides: "the host" decoded with 5 gives "the ", and the text of at
    // least 70000 characters is cut by the encoder in one case and by the decoder in the other.
    const Case cases[] = {
        {"", 65535, 65535},         {"a", 65535, 65535},       {all, 65535, 65535},   {all, 65535, 1},
        {all, 65535, 0},            {all, 65535, 100},         {longer, 65535, 65535}, {longer, 70001, 65535},
        {noise, 65535, 65535},      {"the host", 65535, 5},    {std::string(500, '\x01'), 65535, 65535},
    };
    for (const Case& c : cases)
        for (uint32_t offset = 0; offset < 8; ++offset)
        {
            BitStream stream;
            for (uint32_t i = 0; i < offset; ++i)
                stream.Write1();
            raklite::EncodeString(c.text.data(), uint32_t(c.text.size()), c.encodeLimit, stream);
            stream.WriteU8(0x5A);  // bits after the text are left alone
            ASSERT_TRUE(stream.IgnoreBits(offset));
            BitStream copy(stream.Data(), stream.BytesUsed());
            ASSERT_TRUE(copy.IgnoreBits(offset));
            std::string expected;
            ASSERT_TRUE(reference.Decode(copy, c.decodeLimit, expected));
            core::string back;
            ASSERT_TRUE(raklite::DecodeString(stream, c.decodeLimit, back));
            EXPECT_EQ(std::string(back.data(), back.size()), expected) << c.text.size() << " " << offset;
            EXPECT_EQ(stream.ReadOffset(), copy.ReadOffset());
            // Starting with an x shows that the append form keeps what the array holds, and that
            // length counts only the new characters.
            dynamic_array<char> bytes(kMemNetwork);
            bytes.push_back('x');
            uint32_t length = 0;
            // Goes back to the start of the text, which the first decode has already consumed.
            stream.SetReadOffset(offset);
            ASSERT_TRUE(raklite::DecodeStringAppend(stream, c.decodeLimit, bytes, length));
            EXPECT_EQ(std::string(bytes.data(), bytes.size()), "x" + expected);
            EXPECT_EQ(length, expected.size());
        }
    // Random bits behind random bit counts: codes the encoder never makes, cut off anywhere.
    for (int round = 0; round < 400; ++round)
    {
        BitStream stream;
        const uint32_t bitCount = random() % 600;
        stream.WriteCompressedU32(bitCount);
        // Even rounds write 0 to 79 bits more than announced, so they are readable. Odd rounds
        // range from 40 too few to 39 too many. A negative result wraps: count 10 and draw 5 give
        // 15 - 40, a huge unsigned number, and the cap of 1000 in the loop ends it. Unwrapped
        // values reach 678 at most.
        const uint32_t written = bitCount + random() % 80 - (round % 2 == 0 ? 0 : 40);
        for (uint32_t i = 0; i < written && i < 1000; ++i)
            stream.WriteBit((random() & 1u) != 0);
        BitStream copy(stream.Data(), stream.BytesUsed());
        // The copy is made of whole bytes. Without the cut, 13 used bits would become 16, and the
        // reference could accept a count the real stream is too short for.
        copy.Truncate(stream.BitsUsed());
        std::string expected;
        const bool readable = reference.Decode(copy, 65535, expected);
        core::string back("kept");
        ASSERT_EQ(raklite::DecodeString(stream, 65535, back), readable) << round;
        if (!readable)
        {
            EXPECT_EQ(stream.ReadOffset(), 0u);
            EXPECT_STREQ(back.c_str(), "kept");
            continue;
        }
        EXPECT_EQ(std::string(back.data(), back.size()), expected) << round;
        EXPECT_EQ(stream.ReadOffset(), copy.ReadOffset());
    }
}
