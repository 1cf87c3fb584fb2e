/*
 * Handles runs of 16-bit units meant to fit in single bytes: a test, a checked copy and an
 * unchecked one.
 */
#include "Runtime/Core/Encoding/UTF16Narrowing.h"

bool IsASCII(const uint16_t* units, int32_t count)
{
    // OR-ing the units keeps the loop branch-free; only the final test matters.
    uint32_t seen = 0;
    for (int32_t i = 0; i < count; ++i)
        seen |= units[i];
    // A bit at position 7 or higher in any unit survives the OR: 0x41 | 0xE9 is 0xE9, so the
    // answer is false.
    return seen < 128;
}

bool ConvertUTF16ToASCII(char* out, const uint16_t* units, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
            return false;
        out[i] = static_cast<char>(units[i]);
    }
    return true;
}

void NarrowUTF16ToBytes(char* out, const uint16_t* units, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = static_cast<char>(units[i] & 0xFF);
}
