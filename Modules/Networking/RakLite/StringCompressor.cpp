#include "Modules/Networking/RakLite/StringCompressor.h"
#include <algorithm>
#include <cstring>
#include "Modules/Networking/RakLite/BitStream.h"
#include "Runtime/Core/Utilities/ByteSwap.h"

namespace raklite
{
namespace
{
struct HuffmanCode
{
    uint32_t bits[256];    // code of each byte, in its low `lengths` bits, first bit most significant
    uint8_t lengths[256];
    // Decoding tree: node n has children child[n][0] and child[n][1]; a value >= 256 is node
    // (value - 256), a value below 256 is a leaf for that byte. Node 0 is the root.
    uint16_t child[255][2];
    // The next kPeekBits bits looked up at once, in four bytes so that the table stays in the
    // nearest cache: the bits those codes use (low 4 bits, PeekUsed) and how many bytes their
    // codes finish (next 2, up to three, PeekCount), then those bytes from the second byte on;
    // or, when no code ends within them (count 0), the node reached after all of them
    // (PeekNode).
    static constexpr uint32_t kPeekBits = 13;
    static_assert(kPeekBits <= 15, "the bits a look-up uses are kept in four bits");
    using Peek = uint32_t;
    static uint32_t PeekUsed(Peek entry) { return entry & 15u; }
    static uint32_t PeekCount(Peek entry) { return (entry >> 4) & 3u; }
    static uint16_t PeekNode(Peek entry) { return uint16_t(entry >> 8); }
    Peek peek[1u << kPeekBits];
    uint32_t shortest;  // the shortest code's length in bits
    uint64_t perShortest;  // 2^32 / shortest, rounded up: a bit count times it, over 2^32, bounds the bytes
};

// Relative weights of the bytes: rarely sent bytes weigh 1, so every byte keeps a code.
uint32_t ByteWeight(int byte)
{
    static const char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";
    static const uint32_t kLetterWeights[26] = {1270, 906, 817, 751, 697, 675, 633, 609, 599, 425, 403, 278, 276,
                                                241, 236, 223, 202, 197, 193, 149, 98, 77, 15, 15, 10, 7};
    if (byte == ' ')
        return 1800;
    for (int i = 0; i < 26; ++i)
    {
        if (byte == kLetters[i])
            return kLetterWeights[i];
        if (byte == kLetters[i] - 'a' + 'A')
            return kLetterWeights[i] / 8 + 1;
    }
    if (byte >= '0' && byte <= '9')
        return 60;
    switch (byte)
    {
        case '.': case ',': return 80;
        case '\n': case '-': case '_': case ':': case '/': case '\'': case '"': return 30;
        default: return 1;
    }
}

void AssignCodes(HuffmanCode& code, uint16_t node, uint32_t bits, uint8_t length)
{
    for (int side = 0; side < 2; ++side)
    {
        const uint16_t next = code.child[node][side];
        const uint32_t nextBits = (bits << 1) | uint32_t(side);
        if (next >= 256)
            AssignCodes(code, uint16_t(next - 256), nextBits, uint8_t(length + 1));
        else
        {
            code.bits[next] = nextBits;
            code.lengths[next] = uint8_t(length + 1);
        }
    }
}

// Classic Huffman build over 256 leaves. Ties go to the entry made first, so the code is the same
// on every machine.
void BuildCode(HuffmanCode& code)
{
    struct Entry { uint64_t weight; uint16_t id; uint16_t order; };
    Entry pending[256];
    int count = 256;
    for (int i = 0; i < 256; ++i)
        pending[i] = {ByteWeight(i), uint16_t(i), uint16_t(i)};
    uint16_t nextNode = 254;  // the root is made last and becomes node 0
    uint16_t order = 256;
    while (count > 1)
    {
        Entry picked[2];
        for (int p = 0; p < 2; ++p)
        {
            int best = 0;
            for (int i = 1; i < count; ++i)
                if (pending[i].weight < pending[best].weight ||
                    (pending[i].weight == pending[best].weight && pending[i].order < pending[best].order))
                    best = i;
            picked[p] = pending[best];
            pending[best] = pending[--count];
        }
        code.child[nextNode][0] = picked[0].id;
        code.child[nextNode][1] = picked[1].id;
        pending[count++] = {picked[0].weight + picked[1].weight, uint16_t(256 + nextNode), order++};
        --nextNode;
    }
    // The nodes were numbered downwards from 254; the last one made (the root) is node 0
    // after the loop, because 255 joins are made.
    AssignCodes(code, 0, 0, 0);
    code.shortest = *std::min_element(code.lengths, code.lengths + 256);
    code.perShortest = ((uint64_t(1) << 32) + code.shortest - 1) / code.shortest;
    for (uint32_t pattern = 0; pattern < (1u << HuffmanCode::kPeekBits); ++pattern)
    {
        uint32_t used = 0, count = 0, bytes = 0;
        uint16_t node = 0;
        for (uint32_t bit = 0; bit < HuffmanCode::kPeekBits && count < 3;)
        {
            const uint32_t value = (pattern >> (HuffmanCode::kPeekBits - 1 - bit)) & 1u;
            ++bit;
            const uint16_t next = code.child[node][value];
            if (next >= 256)
            {
                node = uint16_t(next - 256);
                continue;
            }
            bytes |= uint32_t(next) << (8u * count++);
            used = bit;
            node = 0;
        }
        const HuffmanCode::Peek entry = count == 0 ? (uint32_t(node) << 8) | HuffmanCode::kPeekBits : (bytes << 8) | (count << 4) | used;
        code.peek[pattern] = entry;
    }
}

const HuffmanCode& Code()
{
    static HuffmanCode code;
    static const bool built = (BuildCode(code), true);  // once, and thread-safe, as any local static
    (void)built;
    return code;
}
} // namespace

void EncodeString(const char* text, uint32_t length, uint32_t characterLimit, BitStream& stream)
{
    if (text == nullptr || characterLimit == 0)
    {
        stream.WriteCompressedU32(0);
        return;
    }
    if (length >= characterLimit)
        length = characterLimit - 1;
    const HuffmanCode& code = Code();
    uint32_t bitCount = 0;
    for (uint32_t i = 0; i < length; ++i)
        bitCount += code.lengths[uint8_t(text[i])];
    stream.WriteCompressedU32(bitCount);
    for (uint32_t i = 0; i < length; ++i)
    {
        const uint8_t byte = uint8_t(text[i]);
        const uint32_t bits = code.bits[byte];
        for (int bit = code.lengths[byte] - 1; bit >= 0; --bit)
            stream.WriteBit(((bits >> bit) & 1u) != 0);
    }
}

namespace
{
// Room past the kept bytes that the decoder may write into: a look-up stores its four byte slots
// at once, of which up to three count.
constexpr uint32_t kDecodeSlack = 4;

// 64 bits of the stream from bit `position` on, the first of them most significant; bytes past
// the written ones read as zero.
inline uint64_t WindowAt(const uint8_t* data, uint32_t byteCount, uint32_t position)
{
    const uint32_t first = position >> 3;
    uint64_t window = 0;
    if (first + 8u <= byteCount)
    {
        memcpy(&window, data + first, 8);
        window = ByteSwap64(window);
    }
    else
        for (uint32_t i = 0; i < 8u; ++i)
            window = (window << 8) | (first + i < byteCount ? data[first + i] : 0u);
    return window << (position & 7u);
}

// Decodes the code bits [position, end) and keeps the first `keep` bytes they give in `out`, which
// has room for keep + kDecodeSlack. The code is complete, so any bits decode: a code cut off by
// the end is dropped, and once `keep` bytes are kept the rest need not be looked at.
uint32_t DecodeBits(const HuffmanCode& code, const uint8_t* data, uint32_t byteCount, uint32_t position,
                    uint32_t end, char* out, uint32_t keep)
{
    char* const first = out;
    char* const stop = out + keep;
    while (out < stop && end - position >= HuffmanCode::kPeekBits)
    {
        // One load serves four look-ups: it holds at least 57 bits from the position on.
        static_assert(4 * HuffmanCode::kPeekBits <= 57, "four look-ups fit in one load");
        uint64_t window = WindowAt(data, byteCount, position);
        if (end - position >= 4 * HuffmanCode::kPeekBits && stop - out >= 12)
        {
            // Far from both ends: four look-ups with no check between them but for a long code,
            // which the look-ups below then meet.
            int lookUp = 0;
            for (; lookUp < 4; ++lookUp)
            {
                const HuffmanCode::Peek entry = code.peek[window >> (64u - HuffmanCode::kPeekBits)];
                if (HuffmanCode::PeekCount(entry) == 0)
                    break;
                const uint32_t bytes = entry >> 8;
                memcpy(out, &bytes, 4);
                out += HuffmanCode::PeekCount(entry);
                position += HuffmanCode::PeekUsed(entry);
                window <<= HuffmanCode::PeekUsed(entry);
            }
            if (lookUp == 4)
                continue;
            window = WindowAt(data, byteCount, position);
        }
        for (int lookUp = 0; lookUp < 4; ++lookUp)
        {
            const HuffmanCode::Peek entry = code.peek[window >> (64u - HuffmanCode::kPeekBits)];
            if (HuffmanCode::PeekCount(entry) == 0)
            {
                // A code longer than the look-up: the tree is walked on from where it ended.
                position += HuffmanCode::kPeekBits;
                uint16_t node = HuffmanCode::PeekNode(entry);
                while (position < end)
                {
                    const uint32_t bit = (data[position >> 3] >> (7u - (position & 7u))) & 1u;
                    ++position;
                    const uint16_t next = code.child[node][bit];
                    if (next < 256)
                    {
                        *out++ = char(next);
                        break;
                    }
                    node = uint16_t(next - 256);
                }
                break;
            }
            const uint32_t bytes = entry >> 8;
            memcpy(out, &bytes, 4);  // little-endian: the first byte decoded goes first
            out += HuffmanCode::PeekCount(entry);
            position += HuffmanCode::PeekUsed(entry);
            window <<= HuffmanCode::PeekUsed(entry);
            if (out >= stop || end - position < HuffmanCode::kPeekBits)
                break;
        }
    }
    // The last bits, fewer than a look-up takes: the look-up's bytes whose codes end within them,
    // then one tree step a bit for a code it does not finish.
    if (out < stop && position < end)
    {
        const uint32_t left = end - position;
        const HuffmanCode::Peek entry = code.peek[WindowAt(data, byteCount, position) >> (64u - HuffmanCode::kPeekBits)];
        uint32_t codeEnd = 0;
        for (uint32_t i = 0; i < HuffmanCode::PeekCount(entry) && out < stop; ++i)
        {
            const uint8_t byte = uint8_t(entry >> (8u + 8u * i));
            codeEnd += code.lengths[byte];
            if (codeEnd > left)
                break;
            *out++ = char(byte);
            position = end - left + codeEnd;
        }
    }
    uint16_t node = 0;
    while (out < stop && position < end)
    {
        const uint32_t bit = (data[position >> 3] >> (7u - (position & 7u))) & 1u;
        ++position;
        const uint16_t next = code.child[node][bit];
        if (next >= 256)
        {
            node = uint16_t(next - 256);
            continue;
        }
        *out++ = char(next);
        node = 0;
    }
    return out < stop ? uint32_t(out - first) : keep;
}

// The bits of one text found: its code bits and the most bytes they can give within the limit (no
// more than its bits hold at the shortest code).
struct TextBits
{
    uint32_t begin = 0;
    uint32_t bitCount = 0;
    uint32_t keep = 0;
};

[[gnu::always_inline]] inline bool ReadTextHeader(const uint8_t* data, uint32_t storedBytes, uint32_t bitsUsed, uint32_t position, uint32_t characterLimit, TextBits& text)
{
    if (!ReadCompressedU32At(data, storedBytes, bitsUsed, position, text.bitCount) || text.bitCount > bitsUsed - position)
        return false;
    text.begin = position;
    const uint32_t mostBytes = uint32_t((uint64_t(text.bitCount) * Code().perShortest) >> 32);  // no division per text
    text.keep = characterLimit == 0 ? 0 : std::min(characterLimit - 1, mostBytes);
    return true;
}
} // namespace

bool DecodeString(BitStream& stream, uint32_t characterLimit, core::string& text)
{
    TextBits bits;
    if (!ReadTextHeader(stream.Data(), stream.BytesUsed(), stream.BitsUsed(), stream.ReadOffset(), characterLimit, bits))
        return false;
    text.resize(bits.keep + kDecodeSlack);
    if (text.size() != bits.keep + kDecodeSlack)
        return false;
    const uint32_t end = bits.begin + bits.bitCount;
    text.resize(DecodeBits(Code(), stream.Data(), stream.BytesUsed(), bits.begin, end, text.mutable_data(), bits.keep));
    stream.SetReadOffset(end);
    return true;
}

bool DecodeStringAppendAt(const uint8_t* data, uint32_t bitsUsed, uint32_t& position, uint32_t characterLimit, dynamic_array<char>& bytes, uint32_t& length)
{
    length = 0;
    const uint32_t storedBytes = (bitsUsed + 7u) / 8u;
    TextBits bits;
    if (!ReadTextHeader(data, storedBytes, bitsUsed, position, characterLimit, bits))
        return false;
    const size_t at = bytes.size();
    const size_t room = at + bits.keep + kDecodeSlack;
    // Grown by doubling: the texts of a table are appended one after the other.
    if (room > bytes.capacity() && !bytes.reserve(std::max(room, bytes.capacity() * 2)))
        return false;
    bytes.resize_uninitialized(room);
    const uint32_t end = bits.begin + bits.bitCount;
    length = DecodeBits(Code(), data, storedBytes, bits.begin, end, bytes.data() + at, bits.keep);
    bytes.resize_uninitialized(at + length);
    position = end;
    return true;
}

bool DecodeStringAppend(BitStream& stream, uint32_t characterLimit, dynamic_array<char>& bytes, uint32_t& length)
{
    uint32_t position = stream.ReadOffset();
    if (!DecodeStringAppendAt(stream.Data(), stream.BitsUsed(), position, characterLimit, bytes, length))
        return false;
    stream.SetReadOffset(position);
    return true;
}
} // namespace raklite
