#pragma once
// 32-bit FNV-1a: hash = (hash XOR byte) * 16777619 for each byte, from 2166136261. Cheap and
// good enough for short names in hash tables; not for data from outside that an attacker could
// aim at one bucket.
#include <cstddef>
#include <cstdint>

const uint32_t kFNV1aOffsetBasis32 = 2166136261u;
const uint32_t kFNV1aPrime32 = 16777619u;

inline uint32_t HashFNV1a32(const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t hash = kFNV1aOffsetBasis32;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * kFNV1aPrime32;
    return hash;
}

// Over the bytes of a NUL-terminated text, without the terminator.
inline uint32_t HashFNV1a32(const char* text)
{
    uint32_t hash = kFNV1aOffsetBasis32;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        hash = (hash ^ *p) * kFNV1aPrime32;
    return hash;
}

// 64-bit FNV-1a, continued from `hash` (the offset basis for a fresh hash), for keys where 32 bits
// would collide too soon.
const uint64_t kFNV1aOffsetBasis64 = 14695981039346656037ull;
const uint64_t kFNV1aPrime64 = 1099511628211ull;

inline uint64_t HashFNV1a64(const void* data, size_t size, uint64_t hash = kFNV1aOffsetBasis64)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * kFNV1aPrime64;
    return hash;
}
