/*
 * Computes a 64-bit hash with a separate mixing routine for each length range: up to 16, 32 and 64
 * bytes, and longer. The short routines read from both ends of the input and let the reads
 * overlap, so every byte counts without a tail loop. Longer inputs seed a running state from their
 * last 64 bytes and then fold in chunks from the front. Constants, rotations and the order of
 * steps all shape the value, so changing any of them changes stored hashes.
 */
#include "Runtime/Core/Hash/CityHash.h"
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/Core/Utilities/UnalignedAccess.h"
#include <cstring>
#include <utility>

namespace
{
const uint64_t k0 = 0xC3A5C85C97CB3127ULL;
const uint64_t k1 = 0xB492B66FBE98F273ULL;
const uint64_t k2 = 0x9AE16A3B2F90404FULL;
const uint64_t kMul = 0x9DDFEA08EB382D69ULL;

// A rotation by 0 must return the value itself (a shift by 64 would be undefined).
inline uint64_t Rotate(uint64_t value, int shift)
{
    return shift == 0 ? value : ((value >> shift) | (value << (64 - shift)));
}

inline uint64_t ShiftMix(uint64_t value) { return value ^ (value >> 47); }

// Multiplication carries bits only upward, so each shift by 47 brings the high bits back down
// before the next multiply.
inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul)
{
    uint64_t a = (u ^ v) * mul;
    a ^= (a >> 47);
    uint64_t b = (v ^ a) * mul;
    b ^= (b >> 47);
    b *= mul;
    return b;
}

// The fixed multiplier serves inputs above 64 bytes; shorter ones pass a multiplier derived from
// their length.
inline uint64_t HashLen16(uint64_t u, uint64_t v) { return HashLen16(u, v, kMul); }

uint64_t HashLen0to16(const uint8_t* s, size_t len)
{
    if (len >= 8)
    {
        uint64_t mul = k2 + len * 2;
        uint64_t a = LoadUnaligned<uint64_t>(s) + k2;
        // The last 8 bytes: at length 8 this is the same word as the first, at 16 the two just
        // meet.
        uint64_t b = LoadUnaligned<uint64_t>(s + len - 8);
        uint64_t c = Rotate(b, 37) * mul + a;
        uint64_t d = (Rotate(a, 25) + b) * mul;
        return HashLen16(c, d, mul);
    }
    if (len >= 4)
    {
        uint64_t mul = k2 + len * 2;
        // Widened to 64 bits before the shift below, so its top three bits are not lost.
        uint64_t a = LoadUnaligned<uint32_t>(s);
        return HashLen16(len + (a << 3), LoadUnaligned<uint32_t>(s + len - 4), mul);
    }
    if (len > 0)
    {
        uint8_t a = s[0];
        // Lengths 1 to 3 are covered by the first, middle and last byte, which may coincide. For
        // "abc", y is 0x6261 and z is 3 + (0x63 << 2) = 399.
        uint8_t b = s[len >> 1];
        uint8_t c = s[len - 1];
        uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
        uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
        return ShiftMix(y * k2 ^ z * k0) * k2;
    }
    // Empty input gives a constant and never touches the pointer.
    return k2;
}

uint64_t HashLen17to32(const uint8_t* s, size_t len)
{
    uint64_t mul = k2 + len * 2;
    uint64_t a = LoadUnaligned<uint64_t>(s) * k1;
    uint64_t b = LoadUnaligned<uint64_t>(s + 8);
    // The two words from the end overlap the first two unless the length is 32: at 17 they start
    // at offsets 9 and 1.
    uint64_t c = LoadUnaligned<uint64_t>(s + len - 8) * mul;
    uint64_t d = LoadUnaligned<uint64_t>(s + len - 16) * k2;
    return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + k2, 18) + c, mul);
}

// Folds 32 bytes into two seeds with additions and rotations only; the multiplying is left to the
// callers.
std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a, uint64_t b)
{
    a += w;
    b = Rotate(b + a + z, 21);
    // Keeps the sum before x and y are added, since the second result needs that earlier value.
    uint64_t c = a;
    a += x;
    a += y;
    b += Rotate(a, 44);
    return std::make_pair(a + z, b + c);
}

std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(const uint8_t* s, uint64_t a, uint64_t b)
{
    return WeakHashLen32WithSeeds(LoadUnaligned<uint64_t>(s), LoadUnaligned<uint64_t>(s + 8), LoadUnaligned<uint64_t>(s + 16), LoadUnaligned<uint64_t>(s + 24), a, b);
}

uint64_t HashLen33to64(const uint8_t* s, size_t len)
{
    uint64_t mul = k2 + len * 2;
    uint64_t a = LoadUnaligned<uint64_t>(s) * k2;
    uint64_t b = LoadUnaligned<uint64_t>(s + 8);
    // The last 32 bytes start at offset 1 for length 33 and at 32 for length 64, so they leave no
    // gap after the first 32.
    uint64_t c = LoadUnaligned<uint64_t>(s + len - 24);
    uint64_t d = LoadUnaligned<uint64_t>(s + len - 32);
    uint64_t e = LoadUnaligned<uint64_t>(s + 16) * k2;
    uint64_t f = LoadUnaligned<uint64_t>(s + 24) * 9;
    uint64_t g = LoadUnaligned<uint64_t>(s + len - 8);
    uint64_t h = LoadUnaligned<uint64_t>(s + len - 16) * mul;
    uint64_t u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
    uint64_t v = ((a + g) ^ d) + f + 1;
    uint64_t w = ByteSwap64((u + v) * mul) + h;
    uint64_t x = Rotate(e + f, 42) + c;
    uint64_t y = (ByteSwap64((v + w) * mul) + g) * mul;
    uint64_t z = e + f + c;
    // The names a and b are reused here; this step still needs the old b, so it must come before b
    // is replaced.
    a = ByteSwap64((x + z) * mul + y) + b;
    b = ShiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}
} // namespace

uint64_t CityHash64(const void* data, size_t length)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    size_t len = length;
    if (len <= 32)
        return len <= 16 ? HashLen0to16(s, len) : HashLen17to32(s, len);
    if (len <= 64)
        return HashLen33to64(s, len);

    // Longer inputs: 56 bytes of state, seeded from the last 64 bytes, then 64-byte chunks.
    uint64_t x = LoadUnaligned<uint64_t>(s + len - 40);
    uint64_t y = LoadUnaligned<uint64_t>(s + len - 16) + LoadUnaligned<uint64_t>(s + len - 56);
    uint64_t z = HashLen16(LoadUnaligned<uint64_t>(s + len - 48) + len, LoadUnaligned<uint64_t>(s + len - 24));
    std::pair<uint64_t, uint64_t> v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    std::pair<uint64_t, uint64_t> w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + LoadUnaligned<uint64_t>(s);

    // Rounds down to whole chunks but leaves 1 to 64 tail bytes to the seeding above: 128 gives
    // 64, 129 gives 128. Lengths here start at 65, so the loop has at least one chunk.
    len = (len - 1) & ~static_cast<size_t>(63);
    do
    {
        x = Rotate(x + y + v.first + LoadUnaligned<uint64_t>(s + 8), 37) * k1;
        y = Rotate(y + v.second + LoadUnaligned<uint64_t>(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + LoadUnaligned<uint64_t>(s + 40);
        z = Rotate(z + w.first, 33) * k1;
        // Here x and z are already updated, while w still holds the previous round's pair;
        // computing w first would change the hash.
        v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + LoadUnaligned<uint64_t>(s + 16));
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    // Both halves of v and w are condensed separately, then joined with x, y and z so that the
    // whole state reaches the result.
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}
