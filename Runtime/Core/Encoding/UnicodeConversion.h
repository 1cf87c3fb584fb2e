#pragma once
// Conversion steps between UTF-8, UTF-16 and UTF-32 text in caller-owned memory. Each step reads a
// source range and writes a target range, moving both start pointers forward past what it
// converted; on any result other than kConversionOK the source pointer is left at the first unit
// it did not convert, so a caller can tell how far it got. Pure functions, any thread.
//
// Deliberate departures from a plain UTF-16 converter, relied on by engine text users:
//   - code points above U+FFFF become one U+FFFD when decoding UTF-8 to UTF-16 (the engine's
//     UTF-16 text has no surrogate pairs);
//   - the lenient UTF-16 encoder writes an unpaired surrogate as the 3-byte form of its own value
//     instead of failing, so text taken from scripts always survives a round trip to bytes.
// Every step is bounded by its target end: a full target answers kConversionTargetFull and never
// writes past the end.
#include <cstddef>
#include <cstdint>

enum ConversionResult : int32_t
{
    kConversionOK = 0,
    // The source ends inside a multi-unit sequence.
    kConversionSourceCut = 1,
    kConversionTargetFull = 2,
    kConversionSourceIllegal = 3,
};

// Whether bytes[0 .. length) form one well-formed UTF-8 sequence of 1 to 4 bytes (no overlong
// forms, no encoded surrogates, nothing above U+10FFFF).
bool IsLegalUTF8Sequence(const uint8_t* bytes, int32_t length);

// Whether the whole buffer is made of 1- to 4-byte sequences with the right number of
// continuation bytes and without overlong forms. Looser than IsLegalUTF8Sequence: encoded
// surrogates and lead bytes F0-F7 up to U+1FFFFF are accepted.
bool IsValidUTF8(const uint8_t* bytes, size_t length);

// Results 0, 1, 2, 3. Code points above U+FFFF become one U+FFFD.
ConversionResult ConvertUTF8ToUTF16(const uint8_t*& source, const uint8_t* sourceEnd, uint16_t*& target, uint16_t* targetEnd);
// Results 0, 1, 2, 3. Without lenient a surrogate value or one above U+10FFFF answers 3; with it
// such a value becomes U+FFFD. Otherwise as ConvertUTF8ToUTF16.
ConversionResult ConvertUTF8ToUTF16WithFlags(const uint8_t*& source, const uint8_t* sourceEnd, uint16_t*& target, uint16_t* targetEnd, bool lenient);
// Results 0, 1, 2, 3. One 32-bit unit per code point.
ConversionResult ConvertUTF8ToUTF32(const uint8_t*& source, const uint8_t* sourceEnd, uint32_t*& target, uint32_t* targetEnd);

// Results 0, 2. Lenient: a high surrogate followed by a low one is combined; any other surrogate
// unit is written as the 3-byte sequence of its own value.
ConversionResult ConvertUTF16ToUTF8(const uint16_t*& source, const uint16_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd);
// Results 0, 2, 3. With lenient as ConvertUTF16ToUTF8. Without it an unpaired surrogate answers 3:
// a high surrogate followed by anything but a low one (or by the end of the source), or a lone low
// surrogate.
ConversionResult ConvertUTF16ToUTF8WithFlags(const uint16_t*& source, const uint16_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd, bool lenient);
// Results 0, 2. Values from U+200000 up are written as U+FFFD.
ConversionResult ConvertUTF32ToUTF8(const uint32_t*& source, const uint32_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd);
