#pragma once
// Little-endian words read from any address; the hashes take their input at arbitrary alignment.
#include <cstdint>
#include <cstring>

inline uint64_t ReadUnaligned64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline uint32_t ReadUnaligned32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}
