#include "Runtime/Core/Encoding/Scramble.h"
#include "Runtime/Core/Encoding/HexDigits.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
inline uint8_t KeyByte(const uint8_t* key, size_t keyLength, size_t i)
{
    return static_cast<uint8_t>(i + key[i % keyLength]);
}

bool RefuseEmptyKey(size_t keyLength)
{
    if (keyLength != 0)
        return false;
    ErrorString("Cannot scramble with an empty key.");
    return true;
}
} // namespace

bool ScrambleBytes(const void* key, size_t keyLength, const void* data, size_t length, void* out)
{
    if (RefuseEmptyKey(keyLength))
        return false;
    const uint8_t* k = static_cast<const uint8_t*>(key);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    uint8_t* dst = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < length; ++i)
        dst[i] = KeyByte(k, keyLength, i) ^ src[i];
    return true;
}

bool ScrambleToHex(const core::string& key, const core::string& data, core::string& out)
{
    if (RefuseEmptyKey(key.size()))
        return false;
    const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
    const uint8_t* src = reinterpret_cast<const uint8_t*>(data.data());
    const size_t length = data.size();
    // Built aside so that out may be the same string as data.
    core::string result(2 * length, '\0', out.get_memory_label());
    char* hex = result.mutable_data();
    for (size_t i = 0; i < length; ++i)
    {
        uint8_t scrambled = KeyByte(k, key.size(), i) ^ src[i];
        BytesToHex(&scrambled, 1, hex + 2 * i);
    }
    out = std::move(result);
    return true;
}

bool UnscrambleFromHex(const core::string& key, const core::string& hex, core::string& out)
{
    if (RefuseEmptyKey(key.size()))
        return false;
    const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
    // Built aside so that out may be the same string as hex.
    const size_t length = hex.size() / 2;
    core::string result(length, '\0', out.get_memory_label());
    char* dst = result.mutable_data();
    for (size_t i = 0; i < length; ++i)
        dst[i] = static_cast<char>(KeyByte(k, key.size(), i) ^ HexPairValueOrZero(hex[2 * i], hex[2 * i + 1]));
    out = std::move(result);
    return true;
}
