#pragma once
// Forgiving hex reading for the byte-level text codecs of this folder: their hex input is
// never validated, and a byte that is not a hex digit reads as 0. (HexToBytes of the text
// helpers refuses such input instead.)
#include <cstdint>

inline uint8_t HexDigitValueOrZero(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

// High digit first.
inline uint8_t HexPairValueOrZero(char high, char low)
{
    return static_cast<uint8_t>((HexDigitValueOrZero(high) << 4) | HexDigitValueOrZero(low));
}

