#include "Runtime/Core/Math/HalfConversionTable.h"

namespace
{
constexpr HalfConversionEntry BuildHalfConversionEntry(int biasedExponent)
{
    int e = biasedExponent - 127;
    if (e < -25)
        return {0, 24}; // flushes to a signed zero
    if (e <= -15)
        return {uint16_t(0x400 >> (-15 - e)), uint8_t(-e - 2)}; // subnormal halves
    if (e <= 15)
        return {uint16_t((e + 15) << 11), 12};
    if (e <= 127)
        return {0xF800, 24}; // beyond the half range: infinity
    return {0xF800, 12};     // infinity and NaN keep their top mantissa bits
}

constexpr std::array<HalfConversionEntry, 256> BuildHalfConversionTable()
{
    std::array<HalfConversionEntry, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = BuildHalfConversionEntry(i);
    return table;
}
}

constinit const std::array<HalfConversionEntry, 256> HalfConversionTable = BuildHalfConversionTable();
