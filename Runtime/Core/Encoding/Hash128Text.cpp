#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Encoding/HexDigits.h"
#include "Runtime/Core/Text/Format.h"

core::string Hash128ToString(const Hash128& hash)
{
    return BytesToHexString(hash.bytes, sizeof(hash.bytes));
}

core::string Hash128WordsToString(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3)
{
    const uint32_t words[4] = {word0, word1, word2, word3};
    Hash128 hash;
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 4; ++b)
            hash.bytes[4 * k + b] = static_cast<uint8_t>(words[k] >> (8 * b));
    return Hash128ToString(hash);
}

Hash128 HexToHash128(const char* text, size_t length)
{
    Hash128 hash;
    size_t count = (length > 32 ? 32 : length) / 2;
    for (size_t i = 0; i < count; ++i)
        hash.bytes[i] = HexPairValueOrZero(text[2 * i], text[2 * i + 1]);
    return hash;
}

Hash128 StringToHash128(const core::string& text)
{
    return HexToHash128(text.data(), text.size());
}
