#pragma once
// The engine's 128-bit content hash: 16 bytes, produced by SpookyHash V2. The hash reads and
// writes it as two little-endian 64-bit words, first word first. All zero is the starting
// state of an accumulation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct Hash128
{
    uint8_t bytes[16];

    Hash128() : bytes{} {}

    uint64_t GetWord64(int index) const
    {
        uint64_t word;
        memcpy(&word, bytes + 8 * index, sizeof(word));
        return word;
    }
    void SetWord64(int index, uint64_t word) { memcpy(bytes + 8 * index, &word, sizeof(word)); }

    // Key of hash maps over hashes: the XOR of the four 32-bit words, no further mixing.
    uint32_t GetHash32() const
    {
        uint32_t words[4];
        memcpy(words, bytes, sizeof(words));
        return words[0] ^ words[1] ^ words[2] ^ words[3];
    }

    friend bool operator==(const Hash128& a, const Hash128& b) { return memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0; }
    friend bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
    // Orders as the two 64-bit words, first word first.
    friend bool operator<(const Hash128& a, const Hash128& b)
    {
        uint64_t a0 = a.GetWord64(0), b0 = b.GetWord64(0);
        return a0 != b0 ? a0 < b0 : a.GetWord64(1) < b.GetWord64(1);
    }

    // Stored as sixteen one-byte fields, so the bytes keep their order in files of either
    // byte order.
    DECLARE_SERIALIZE_NO_PPTR(Hash128)
};

template<class TransferFunction>
void Hash128::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]",
                                           "bytes[6]", "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]",
                                           "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(bytes[i], kNames[i]);
}

// Copies min(length, 16) bytes and zero-fills the rest.
inline void Hash128FromBytes(Hash128& destination, const void* source, size_t length)
{
    size_t n = length < sizeof(destination.bytes) ? length : sizeof(destination.bytes);
    memset(destination.bytes, 0, sizeof(destination.bytes));
    if (n != 0)
        memcpy(destination.bytes, source, n);
}
