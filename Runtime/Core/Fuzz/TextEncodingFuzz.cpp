// libFuzzer target: Base64 and the hexadecimal texts of Hash128 and GUID. The first byte is the
// decode capacity, the rest the text. Decoding writes only inside its capacity; encoding then
// decoding gives the bytes back; a hash or GUID read from text writes back to the same value.
#include "Runtime/Core/Encoding/Base64.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include <vector>

using fuzzsupport::FuzzInput;

namespace
{
const size_t kGuard = 16;

void CheckBase64(const std::string& text, size_t capacity)
{
    std::vector<uint8_t> out(capacity + kGuard, 0xCD);
    size_t written = Base64Decode(text.data(), text.size(), out.data(), capacity);
    FUZZ_CHECK(written <= capacity);
    for (size_t i = capacity; i < out.size(); ++i)
        FUZZ_CHECK(out[i] == 0xCD);

    // Any bytes survive an encode and decode, wrapped or not.
    core::string encoded;
    Base64Encode(text.data(), text.size(), encoded, int32_t(capacity % 80), core::string("\r\n"));
    std::vector<uint8_t> back(text.size() + kGuard);
    size_t decoded = Base64Decode(encoded, back.data(), back.size());
    FUZZ_CHECK(decoded == text.size());
    FUZZ_CHECK(memcmp(back.data(), text.data(), text.size()) == 0);
}

void CheckHashAndGUIDText(const std::string& text)
{
    Hash128 hash = HexToHash128(text.data(), text.size());
    FUZZ_CHECK(StringToHash128(Hash128ToString(hash)) == hash);
    FUZZ_CHECK(StringToHash128(core::string(text.data(), text.size())) == hash);

    GUID guid = StringToGUID(text.data(), text.size());
    core::string guidText = GUIDToString(guid);
    FUZZ_CHECK(guidText.size() == 32);
    FUZZ_CHECK(StringToGUID(guidText) == guid);
}

void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    const char capacity = 64;
    WriteSeed(folder, "base64-full", std::string(1, capacity) + "YWJjZGVm");
    WriteSeed(folder, "base64-padded", std::string(1, capacity) + "QQ==QUE=");
    WriteSeed(folder, "base64-padding-then-more", std::string(1, capacity) + "QUJD=QUJD");
    WriteSeed(folder, "base64-wrapped", std::string(1, 5) + "YW\r\nJj\n Q Q==");
    WriteSeed(folder, "hash-text", std::string(1, capacity) + "00112233445566778899aabbccddeeff");
    WriteSeed(folder, "hash-text-upper", std::string(1, capacity) + "ABcdEF0123456789abcdef0123456789zz");
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    size_t capacity = input.Byte();
    std::string text = input.Rest();
    CheckBase64(text, capacity);
    CheckHashAndGUIDText(text);
    return 0;
}
