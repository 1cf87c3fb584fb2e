// libFuzzer target: any bytes read as a mixer's constant data. What must hold: a refused input
// leaves the constant empty, an accepted one passes validation and writes back to bytes that
// read again to the same bytes, and nothing reads or writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include "Runtime/Testing/Audio/MixerTestSupport.h"
#include "Modules/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
void WriteSeeds(const char* folder)
{
    MemoryLabelAllocator allocator(kMemAudio);
    AudioMixerConstant* empty = CreateAudioMixerConstant(allocator);
    AudioMixerConstant* three = mixertests::BuildConstant(mixertests::ThreeGroupMixer(), allocator);
    dynamic_array<uint8_t> bytes;
    if (WriteAudioMixerConstant(*empty, allocator, bytes))
        fuzzsupport::WriteSeed(folder, "empty", bytes.data(), bytes.size());
    bytes.clear();
    if (WriteAudioMixerConstant(*three, allocator, bytes))
        fuzzsupport::WriteSeed(folder, "three-groups", bytes.data(), bytes.size());
    ReleaseAudioMixerConstant(empty, allocator);
    ReleaseAudioMixerConstant(three, allocator);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    MemoryLabelAllocator allocator(kMemAudio);
    AudioMixerConstant* constant = CreateAudioMixerConstant(allocator);
    if (ReadAudioMixerConstant(*constant, data, size, allocator, "Fuzz"))
    {
        FUZZ_CHECK(ValidateAudioMixerConstant(*constant, nullptr));
        dynamic_array<uint8_t> written;
        FUZZ_CHECK(WriteAudioMixerConstant(*constant, allocator, written));
        AudioMixerConstant* again = CreateAudioMixerConstant(allocator);
        FUZZ_CHECK(ReadAudioMixerConstant(*again, written.data(), written.size(), allocator, "Fuzz"));
        dynamic_array<uint8_t> rewritten;
        FUZZ_CHECK(WriteAudioMixerConstant(*again, allocator, rewritten));
        FUZZ_CHECK(written.size() == rewritten.size() && std::memcmp(written.data(), rewritten.data(), written.size()) == 0);
        ReleaseAudioMixerConstant(again, allocator);
    }
    else
        FUZZ_CHECK(constant->groupCount == 0 && constant->groups.IsNull() && constant->snapshots.IsNull());
    ReleaseAudioMixerConstant(constant, allocator);
    return 0;
}
