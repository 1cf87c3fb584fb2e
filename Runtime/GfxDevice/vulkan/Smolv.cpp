/*
 * Converts SPIR-V modules to and from a compact byte stream and keeps no state between calls.
 * Encoding walks the instruction chain once to validate it and a second time to write it. Decoding
 * lets SmolvDecodedSize vet the header, rebuilds the five SPIR-V header words, then reads
 * instructions until the announced size is filled. Both directions map opcodes through one swap
 * table, so changing a pair makes streams already encoded decode to different opcodes.
 */
#include "Runtime/GfxDevice/vulkan/Smolv.h"

#include <cstring>

namespace
{
const size_t kHeaderBytes = 24;

// Exchanges each listed opcode with its partner (an involution: encoding and decoding share it).
uint32_t SwapOpcode(uint32_t opcode)
{
    // An opcode may stand in one pair at most, or the first match would win and the mapping would
    // no longer undo itself. Opcode 248 needs two varint bytes, but its partner 8 needs one.
    static const uint16_t kPairs[][2] = {
        {0, 71}, {1, 61}, {2, 62}, {3, 65}, {4, 79}, {7, 72}, {8, 248}, {9, 59}, {10, 133}, {11, 129}, {14, 32}, {15, 127},
    };
    for (const auto& pair : kPairs)
    {
        if (opcode == pair[0])
            return pair[1];
        if (opcode == pair[1])
            return pair[0];
    }
    return opcode;
}

uint32_t ReadWord(const uint8_t* bytes)
{
    // The copy avoids a misaligned load, since the stream pointer carries no alignment promise.
    uint32_t word;
    memcpy(&word, bytes, 4);
    return word;
}

void PutVarint(dynamic_array<uint8_t>& out, uint32_t value)
{
    while (value >= 0x80)
    {
        // The cast keeps the low eight bits: 300 goes out as 0xAC, then 0x02.
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

void PutWord(dynamic_array<uint8_t>& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(word >> (8 * i)));
}

// A varint of at most five bytes whose value fits 32 bits; false at the end of the stream.
bool ReadVarint(const uint8_t*& at, const uint8_t* end, uint32_t& value)
{
    value = 0;
    for (uint32_t shift = 0; shift < 35; shift += 7)
    {
        if (at == end)
            return false;
        const uint8_t byte = *at++;
        // The fifth byte supplies bits 28 to 31, so its bits 4 to 6 would fall outside the word.
        if (shift == 28 && (byte & 0x70) != 0)
            return false;
        value |= uint32_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}
} // namespace

uint32_t SmolvDecodedSize(const void* stream, size_t size)
{
    if (stream == nullptr || size < kHeaderBytes)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(stream);
    const uint32_t version = ReadWord(bytes + 4);
    if (ReadWord(bytes) != kSmolvMagic || (version != kSmolvVersion && version != kSmolvVersionFirst))
        return 0;
    return ReadWord(bytes + 20);
}

bool SmolvDecode(const void* stream, size_t size, uint32_t* words, size_t capacity)
{
    const uint32_t decodedSize = SmolvDecodedSize(stream, size);
    if (decodedSize < 20 || decodedSize % 4 != 0 || capacity < decodedSize || words == nullptr)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(stream);
    const uint8_t* at = bytes + kHeaderBytes;
    const uint8_t* end = bytes + size;
    const size_t total = decodedSize / 4;
    words[0] = kSpirvMagic;
    words[1] = ReadWord(bytes + 8);
    words[2] = ReadWord(bytes + 12);
    words[3] = ReadWord(bytes + 16);
    if (!ReadVarint(at, end, words[4]))
        return false;
    size_t written = 5;
    while (written < total)
    {
        uint32_t opcode = 0;
        uint32_t count = 0;
        // Bounding count by the words left, before storing anything, keeps the operand loop inside
        // the output.
        if (!ReadVarint(at, end, opcode) || !ReadVarint(at, end, count) || opcode > 0xFFFF || count == 0 || count > 0xFFFF ||
            count > total - written)
            return false;
        words[written++] = (count << 16) | SwapOpcode(opcode);
        for (uint32_t i = 1; i < count; ++i)
        {
            if (!ReadVarint(at, end, words[written++]))
                return false;
        }
    }
    // Bytes left over after the last instruction also make the stream malformed.
    return at == end;
}

bool SmolvEncode(const uint32_t* words, size_t size, dynamic_array<uint8_t>& out)
{
    if (words == nullptr || size < 20 || size % 4 != 0 || size > 0xFFFFFFFFu || words[0] != kSpirvMagic)
        return false;
    const size_t total = size / 4;
    // This pass runs before the first append, so a refused module leaves out untouched.
    for (size_t at = 5; at < total;)
    {
        const uint32_t count = words[at] >> 16;
        if (count == 0 || count > total - at)
            return false;
        at += count;
    }
    PutWord(out, kSmolvMagic);
    PutWord(out, kSmolvVersion);
    PutWord(out, words[1]);
    PutWord(out, words[2]);
    PutWord(out, words[3]);
    PutWord(out, uint32_t(size));
    PutVarint(out, words[4]);
    for (size_t at = 5; at < total;)
    {
        const uint32_t count = words[at] >> 16;
        PutVarint(out, SwapOpcode(words[at] & 0xFFFF));
        PutVarint(out, count);
        for (uint32_t i = 1; i < count; ++i)
            PutVarint(out, words[at + i]);
        at += count;
    }
    return true;
}
