/*
 * Converts GUIDs to and from their 32-character hexadecimal text. GUIDToCharacters alone defines
 * the output order; the plain string, the dashed string and the ordering all build on it.
 * StringToGUID reverses it through a 256-entry digit table, so the two directions must change
 * together.
 */
#include "Runtime/Core/Guid/GUID.h"
#include <cstring>
#include "Runtime/Core/Text/Format.h"

namespace
{
const char kHexDigits[] = "0123456789abcdef";
const uint8_t kInvalidDigit = 0xFF;

// Built at compile time, so concurrent first uses have nothing to race on.
struct DigitTable
{
    uint8_t value[256];
    constexpr DigitTable() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = kInvalidDigit;
        for (int i = 0; i < 10; ++i)
            value['0' + i] = uint8_t(i);
        for (int i = 0; i < 6; ++i)
        {
            value['a' + i] = uint8_t(10 + i);
            value['A' + i] = uint8_t(10 + i);
        }
    }
};
constexpr DigitTable kDigits;
} // namespace

// Takes the lowest nibble first, so a word of 0x12345678 becomes "87654321".
void GUIDToCharacters(const GUID& guid, char* out32)
{
    for (int word = 0; word < 4; ++word)
        for (int nibble = 0; nibble < 8; ++nibble)
            out32[word * 8 + nibble] = kHexDigits[(guid.data[word] >> (4 * nibble)) & 0xF];
}

core::string GUIDToString(const GUID& guid)
{
    char text[kGUIDStringLength];
    GUIDToCharacters(guid, text);
    return core::string(text, kGUIDStringLength, kMemString);
}

core::string GUIDToDashedString(const GUID& guid)
{
    char text[kGUIDStringLength];
    GUIDToCharacters(guid, text);
    // The text has no terminator, so the precisions bound each read: the last takes 12 characters
    // from offset 20 and ends at 32.
    return FormatString("%.8s-%.4s-%.4s-%.4s-%.12s", text, text + 8, text + 12, text + 16, text + 20);
}

GUID StringToGUID(const char* text, size_t length)
{
    GUID result;
    if (text == nullptr || length != kGUIDStringLength)
        return GUID();
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = 0;
        for (int nibble = 0; nibble < 8; ++nibble)
        {
            // The cast keeps bytes from 0x80 up from becoming negative indexes where char is
            // signed.
            uint8_t digit = kDigits.value[static_cast<unsigned char>(text[word * 8 + nibble])];
            if (digit == kInvalidDigit)
                return GUID();
            value |= uint32_t(digit) << (4 * nibble);
        }
        result.data[word] = value;
    }
    return result;
}

GUID StringToGUID(const core::string& text)
{
    return StringToGUID(text.c_str(), text.size());
}

bool GUID::operator<(const GUID& other) const
{
    // Text order differs from numeric word order: 0x10 writes as "01000000" and sorts before 0x01,
    // written as "10000000".
    char a[kGUIDStringLength];
    char b[kGUIDStringLength];
    GUIDToCharacters(*this, a);
    GUIDToCharacters(other, b);
    return memcmp(a, b, kGUIDStringLength) < 0;
}
