#pragma once
// Hex digits for the byte-level text codecs of this folder. Their hex input is never
// validated: a byte that is not a hex digit reads as 0.
#include <cstdint>

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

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

// Two lower-case characters, high nibble first; no terminator.
inline void WriteLowerHexByte(uint8_t value, char* out)
{
    out[0] = kLowerHexDigits[value >> 4];
    out[1] = kLowerHexDigits[value & 0xF];
}
