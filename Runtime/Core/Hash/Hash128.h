#pragma once
// The engine's 128-bit content hash: 16 bytes, produced by SpookyHash V2. The hash reads and
// writes it as two little-endian 64-bit words, first word first. All zero is the starting
// state of an accumulation.
#include <cstddef>
#include <cstdint>
#include <cstring>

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
};

// Copies min(length, 16) bytes and zero-fills the rest.
inline void Hash128FromBytes(Hash128& destination, const void* source, size_t length)
{
    size_t n = length < sizeof(destination.bytes) ? length : sizeof(destination.bytes);
    memset(destination.bytes, 0, sizeof(destination.bytes));
    if (n != 0)
        memcpy(destination.bytes, source, n);
}
