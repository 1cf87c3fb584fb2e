// libFuzzer target: the reflection of compute modules from shader data. The input's whole words
// are the module. Whatever the words, reflection reads nothing outside them; a module it accepts
// names only descriptor types Vulkan has, and a uniform block's size is a multiple of 16 that
// holds the offset of each of its members.
#include <cstring>
#include "Runtime/GfxDevice/vulkan/VKSpirvReflection.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint32_t> words(kMemDynamicArray);
    words.resize_uninitialized(size / 4);
    if (!words.empty())
        std::memcpy(words.data(), data, words.size() * 4);
    SpirvComputeReflection reflection;
    if (!ReflectSpirvModule(words.data(), words.size(), reflection))
        return 0;
    for (const SpirvDescriptor& descriptor : reflection.descriptors)
    {
        FUZZ_CHECK(descriptor.type <= 10);
        FUZZ_CHECK(descriptor.blockSize % 16 == 0);
        for (const SpirvBlockMember& member : descriptor.members)
            FUZZ_CHECK(member.offset <= descriptor.blockSize);
    }
    return 0;
}
