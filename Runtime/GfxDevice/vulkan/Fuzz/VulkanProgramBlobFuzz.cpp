// libFuzzer target: a Vulkan program blob from shader data, its stage table and each stage's
// compact SPIR-V stream, and the same bytes read as one stream. Whatever the bytes, reads stay
// inside them; a table entry reaching outside the blob is refused; a stream that decodes gives a
// SPIR-V module of exactly its announced size whose re-encoding decodes to the same words.
#include <cstring>
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
const uint32_t kMaxDecodedBytes = 1u << 24;

void CheckRoundTrip(const dynamic_array<uint32_t>& words)
{
    FUZZ_CHECK(words.size() >= 5 && words[0] == kSpirvMagic);
    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    FUZZ_CHECK(SmolvEncode(words.data(), words.size() * 4, encoded));
    dynamic_array<uint32_t> again(kMemTempAlloc);
    again.resize_uninitialized(words.size());
    FUZZ_CHECK(SmolvDecode(encoded.data(), encoded.size(), again.data(), again.size() * 4));
    FUZZ_CHECK(std::memcmp(again.data(), words.data(), words.size() * 4) == 0);
}

void WriteSeeds(const char* folder)
{
    const uint32_t module[] = {kSpirvMagic, 0x00010000, 0, 8, 0, (2u << 16) | 17u, 1, (3u << 16) | 14u, 0, 1, (4u << 16) | 71u, 1, 11, 0};
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    SmolvEncode(module, sizeof(module), stream);
    fuzzsupport::WriteSeed(folder, "stream", stream.data(), stream.size());
    dynamic_array<uint8_t> blob(kVulkanProgramBlobHeaderBytes, uint8_t(0), kMemTempAlloc);
    for (uint32_t stage = 0; stage < 2; ++stage)
    {
        const uint32_t offset = uint32_t(blob.size());
        const uint32_t size = uint32_t(stream.size());
        std::memcpy(blob.data() + 4 + 8 * stage, &offset, 4);
        std::memcpy(blob.data() + 8 + 8 * stage, &size, 4);
        for (uint8_t byte : stream)
            blob.push_back(byte);
    }
    fuzzsupport::WriteSeed(folder, "blob", blob.data(), blob.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint32_t> words(kMemTempAlloc);
    if (size >= kVulkanProgramBlobHeaderBytes)
    {
        for (int32_t stage = 0; stage < kVKStageCount; ++stage)
        {
            uint32_t offset, length;
            std::memcpy(&offset, data + 4 + 8 * stage, 4);
            std::memcpy(&length, data + 8 + 8 * stage, 4);
            const uint32_t decoded = offset != 0 && length != 0 && offset <= size && length <= size - offset ? SmolvDecodedSize(data + offset, length) : 0;
            if (decoded > kMaxDecodedBytes)
                continue;
            const bool inside = DecodeVulkanProgramStage(data, uint32_t(size), stage, words);
            FUZZ_CHECK(inside == (offset == 0 || length == 0 || (offset <= size && length <= size - offset)));
            if (!words.empty())
            {
                FUZZ_CHECK(words.size() * 4 == decoded);
                CheckRoundTrip(words);
            }
        }
    }
    const uint32_t decoded = SmolvDecodedSize(data, size);
    if (decoded == 0 || decoded > kMaxDecodedBytes || decoded % 4 != 0)
        return 0;
    words.resize_uninitialized(decoded / 4);
    if (SmolvDecode(data, size, words.data(), decoded))
        CheckRoundTrip(words);
    return 0;
}
