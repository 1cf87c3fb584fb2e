// libFuzzer target: the push-constant rewrite over SPIR-V modules from shader data. The input's
// whole words are the module; the bytes left over (size % 4) pick the push-constant limit, 128
// for none, so the compiled seeds move their blocks as they are. Whatever the words, the rewrite
// reads nothing outside them, answers -1 with the module unchanged, or moves a block: then the
// module lost exactly the block's two decorations (8 words) and gained 4 words per new pointer
// type, each one a new id, and the answered size is a multiple of 16 within the limit.
#include <cstring>
#include "Runtime/GfxDevice/vulkan/VKSpirvPushConstants.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kLimits[4] = {128, 64, 96, 256};
    const uint32_t limit = kLimits[size % 4];
    dynamic_array<uint32_t> words(kMemDynamicArray);
    words.resize_uninitialized(size / 4);
    if (!words.empty())
        std::memcpy(words.data(), data, words.size() * 4);
    dynamic_array<uint32_t> original(kMemDynamicArray);
    original.assign(words.begin(), words.end());

    uint32_t blockSize = 1;
    const int32_t result = RewriteUniformBlockAsPushConstants(words, limit, &blockSize);
    if (result == -1)
    {
        FUZZ_CHECK(blockSize == 0);
        FUZZ_CHECK(words.size() == original.size());
        FUZZ_CHECK(original.empty() || std::memcmp(words.data(), original.data(), words.size() * 4) == 0);
        return 0;
    }
    FUZZ_CHECK((uint32_t(result) & 0xF8000000u) == 0x38000000u);
    FUZZ_CHECK(blockSize % 16 == 0 && blockSize != 0 && blockSize <= limit);
    const uint32_t newIds = words[3] - original[3];
    FUZZ_CHECK(words.size() + 8 == original.size() + 4 * size_t(newIds));
    return 0;
}
