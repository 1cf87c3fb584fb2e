#pragma once
// The lookup table behind float-to-half conversion, indexed by the biased exponent field of a
// 32-bit float (0 to 255). Each entry holds the half bit pattern shifted left by one (so with one
// extra low bit) and the shift that brings the float's 23-bit mantissa to that width. A converter
// forms v = base | (mantissa >> shift) and writes sign | ((v + 1) >> 1), which rounds on the extra
// bit; for a NaN it writes sign | ((v | 0x200) >> 1) so that the result stays a NaN.
#include <array>
#include <cstdint>

struct HalfConversionEntry
{
    uint16_t base;
    uint8_t shift;
};

// Constant data built at compile time, so it is complete before any static initialiser or thread
// can read it.
extern const std::array<HalfConversionEntry, 256> HalfConversionTable;
