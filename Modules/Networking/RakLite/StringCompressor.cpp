#include "Modules/Networking/RakLite/StringCompressor.h"
#include <cstring>
#include <mutex>
#include "Modules/Networking/RakLite/BitStream.h"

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
    // The next kPeekBits bits looked up at once: the bytes whose codes they finish (up to three),
    // with the bits those codes use; or, when no code ends within them, the node reached after
    // all of them (count 0).
    static constexpr uint32_t kPeekBits = 12;
    struct Peek
    {
        uint16_t node;
        uint8_t used;
        uint8_t count;
        uint8_t bytes[4];
    };
    Peek peek[1u << kPeekBits];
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
    for (uint32_t pattern = 0; pattern < (1u << HuffmanCode::kPeekBits); ++pattern)
    {
        HuffmanCode::Peek entry = {0, 0, 0, {0, 0, 0, 0}};
        uint16_t node = 0;
        for (uint32_t used = 0; used < HuffmanCode::kPeekBits && entry.count < 3;)
        {
            const uint32_t bit = (pattern >> (HuffmanCode::kPeekBits - 1 - used)) & 1u;
            ++used;
            const uint16_t next = code.child[node][bit];
            if (next >= 256)
            {
                node = uint16_t(next - 256);
                continue;
            }
            entry.bytes[entry.count++] = uint8_t(next);
            entry.used = uint8_t(used);
            node = 0;
        }
        if (entry.count == 0)
        {
            entry.node = node;
            entry.used = uint8_t(HuffmanCode::kPeekBits);
        }
        code.peek[pattern] = entry;
    }
}

const HuffmanCode& Code()
{
    static HuffmanCode code;
    static std::once_flag built;
    std::call_once(built, [] { BuildCode(code); });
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
// Decodes one text into the sink, which is emptied once the bit count is known to fit (begin),
// takes batches of bytes (append) and knows how many it holds of this text (size).
template<class Sink>
bool DecodeInto(BitStream& stream, uint32_t characterLimit, Sink& text)
{
    const uint32_t start = stream.ReadOffset();
    uint32_t bitCount = 0;
    if (!stream.ReadCompressedU32(bitCount) || bitCount > stream.UnreadBits())
    {
        stream.SetReadOffset(start);
        return false;
    }
    const HuffmanCode& code = Code();
    text.begin();
    // The bits are read straight from the stream's bytes: the count was checked against what is
    // left, and the three-byte window of a look-up is taken only inside the written bytes.
    const uint8_t* data = stream.Data();
    const uint32_t bytes = stream.BytesUsed();
    uint32_t position = stream.ReadOffset();
    const uint32_t end = position + bitCount;
    char pending[256];
    uint32_t pendingCount = 0;
    const auto emit = [&](uint16_t byte) {
        if (text.size() + pendingCount + 1 >= characterLimit)
            return;
        pending[pendingCount++] = char(byte);
        if (pendingCount == sizeof(pending))
        {
            text.append(pending, pendingCount);
            pendingCount = 0;
        }
    };
    uint16_t node = 0;
    while (position < end)
    {
        if (node == 0 && end - position >= HuffmanCode::kPeekBits && (position >> 3) + 2 < bytes)
        {
            const uint8_t* at = data + (position >> 3);
            const uint32_t window = (uint32_t(at[0]) << 16) | (uint32_t(at[1]) << 8) | at[2];
            const uint32_t bits = (window >> (24 - HuffmanCode::kPeekBits - (position & 7u))) & ((1u << HuffmanCode::kPeekBits) - 1u);
            const HuffmanCode::Peek& entry = code.peek[bits];
            position += entry.used;
            for (uint32_t i = 0; i < entry.count; ++i)
                emit(entry.bytes[i]);
            node = entry.node;
            continue;
        }
        const uint32_t bit = (data[position >> 3] >> (7u - (position & 7u))) & 1u;
        ++position;
        const uint16_t next = code.child[node][bit];
        if (next >= 256)
        {
            node = uint16_t(next - 256);
            continue;
        }
        emit(next);
        node = 0;
    }
    text.append(pending, pendingCount);
    stream.SetReadOffset(end);
    return true;
}

struct StringSink
{
    core::string& text;
    void begin() { text.clear(); }
    size_t size() const { return text.size(); }
    void append(const char* data, uint32_t length) { text.append(data, length); }
};

// Appends to a byte array, counting only this text's bytes.
struct ByteArraySink
{
    dynamic_array<char>& bytes;
    uint32_t count = 0;
    void begin() {}
    size_t size() const { return count; }
    void append(const char* data, uint32_t length)
    {
        if (length == 0)
            return;
        const size_t at = bytes.size();
        bytes.resize_uninitialized(at + length);
        memcpy(bytes.data() + at, data, length);
        count += length;
    }
};
} // namespace

bool DecodeString(BitStream& stream, uint32_t characterLimit, core::string& text)
{
    StringSink sink{text};
    return DecodeInto(stream, characterLimit, sink);
}

bool DecodeStringAppend(BitStream& stream, uint32_t characterLimit, dynamic_array<char>& bytes, uint32_t& length)
{
    ByteArraySink sink{bytes};
    const bool read = DecodeInto(stream, characterLimit, sink);
    length = sink.count;
    return read;
}
} // namespace raklite
