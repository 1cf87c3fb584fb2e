// Raw bytes to hexadecimal text and back.
#include "Runtime/Core/Encoding/HexDigits.h"
#include "Runtime/Core/Text/Format.h"

static const char kHexDigits[] = "0123456789abcdef";

bool HexToBytes(const char* hex, size_t textLength, size_t n, uint8_t* out)
{
    // Two characters per byte, high nibble first; short or non-hex text is refused instead of
    // being read past its end or turned into arbitrary bytes.
    if (hex == nullptr || n > textLength / 2)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        int high = HexDigitValue(hex[2 * i]);
        int low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i] = uint8_t((high << 4) | low);
    }
    return true;
}

void BytesToHex(const uint8_t* bytes, size_t n, char* out)
{
    for (size_t i = 0; i < n; ++i)
    {
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0xf];
    }
}

core::string BytesToHexString(const void* bytes, size_t n)
{
    core::string result(kMemString);
    result.resize(2 * n);
    BytesToHex(static_cast<const uint8_t*>(bytes), n, result.mutable_data());
    return result;
}

// Digests always get a heap buffer: 32 or 40 characters exceed the inline capacity.
core::string Digest16ToHexString(const uint8_t* digest) { return BytesToHexString(digest, 16); }
core::string Digest20ToHexString(const uint8_t* digest) { return BytesToHexString(digest, 20); }
