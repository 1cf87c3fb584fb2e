#pragma once
// Hex digits in either case.
#include <cstdint>

// 0 to 15, or -1 for a byte that is no hex digit.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Forgiving hex reading for the byte-level text codecs of this folder: their hex input is
// never validated, and a byte that is not a hex digit reads as 0. (HexToBytes of the text
// helpers refuses such input instead.)
inline uint8_t HexDigitValueOrZero(char c)
{
    const int value = HexDigitValue(c);
    return static_cast<uint8_t>(value < 0 ? 0 : value);
}

// High digit first.
inline uint8_t HexPairValueOrZero(char high, char low)
{
    return static_cast<uint8_t>((HexDigitValueOrZero(high) << 4) | HexDigitValueOrZero(low));
}

