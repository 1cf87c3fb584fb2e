/*
 * Checks a table, indexed by a float's eight exponent bits, that turns floats into 16-bit halves:
 * some rows are compared directly, then rows are used through a small converter whose results are
 * compared with known halves.
 */
#include "Runtime/Core/Math/HalfConversionTable.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The converter the table is made for.
uint16_t ToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const HalfConversionEntry& entry = HalfConversionTable[exponent];
    uint32_t v = entry.base | (mantissa >> entry.shift);
    // NaN skips the rounding: with every mantissa bit set v is 0xFFFF, and adding 1 would carry to
    // 0x10000 and lose the exponent. The 0x200 bit keeps the half's mantissa nonzero if the shift
    // drops the set bits.
    if (exponent == 255 && mantissa != 0)
        return uint16_t(sign | ((v | 0x200) >> 1));
    // v has one bit more than a half, so adding 1 rounds ties up in magnitude: 65520 gives 0xF7FF,
    // then 0xF800 >> 1 = 0x7C00 (infinity); 65504 gives 0xF7FE and stays 0x7BFF.
    return uint16_t(sign | ((v + 1) >> 1));
}
}

TEST(HalfConversionTable, Entries)
{
    struct Case
    {
        int index;
        uint16_t base;
        uint8_t shift;
    };
    const Case cases[] = {
        {0, 0, 24}, {101, 0, 24}, {102, 1, 23}, {112, 0x400, 13}, {113, 0x0800, 12},
        {127, 0x7800, 12}, {142, 0xF000, 12}, {143, 0xF800, 24}, {254, 0xF800, 24}, {255, 0xF800, 12},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HalfConversionTable[c.index].base, c.base) << c.index;
        EXPECT_EQ(HalfConversionTable[c.index].shift, c.shift) << c.index;
    }
}

TEST(HalfConversionTable, ConvertsWithRounding)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00}, {-2.0f, 0xC000}, {65504.0f, 0x7BFF}, {65520.0f, 0x7C00}, {1e10f, 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -14), 0x0400}, {1e-10f, 0x0000}, {-0.0f, 0x8000},
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToHalf(c.value), c.half) << c.value;
    uint16_t nan = ToHalf(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
}
