#pragma once
// Narrowing of UTF-16 text (16-bit units, a count, no terminator) to one byte per unit: the
// fast path for script strings that hold only ASCII.
#include <cstdint>

// True when every unit is below 128; true for a count of 0 or less.
bool IsASCII(const uint16_t* units, int32_t count);
// Copies each unit as one byte; false at the first unit of 128 or above, with the bytes before
// it already written.
bool ConvertUTF16ToASCII(char* out, const uint16_t* units, int32_t count);
// Each unit's low 8 bits, unchecked.
void NarrowUTF16ToBytes(char* out, const uint16_t* units, int32_t count);
