// libFuzzer target: any bytes opened from memory as a sound of whatever kind they look like (WAV,
// AIFF, the bank container, Ogg Vorbis, FLAC, tracker modules, MPEG), then every decoded frame
// read back through a lock. What must hold: a refused input answers an error and leaves no sound
// behind, an accepted one has consistent frames and channels whose samples can all be read, and
// nothing reads or writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "External/SoundKit/Fuzz/FuzzOfflineSystem.h"
#include "External/SoundKit/SoundKit.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
// Every sample of one decoded sound, read through the lock a script's GetData uses.
void ReadAllSamples(SoundKit::Sound* sound)
{
    unsigned int frames = 0, bytes = 0;
    int channels = 0;
    FUZZ_CHECK(sound->getLength(&frames, SoundKit::TIMEUNIT_PCM) == SoundKit::OK);
    FUZZ_CHECK(sound->getLength(&bytes, SoundKit::TIMEUNIT_PCMBYTES) == SoundKit::OK);
    FUZZ_CHECK(sound->getFormat(nullptr, nullptr, &channels, nullptr) == SoundKit::OK);
    FUZZ_CHECK(channels >= 1 && channels <= 16);
    FUZZ_CHECK(uint64_t(bytes) == uint64_t(frames) * sizeof(float) * unsigned(channels));
    if (bytes == 0)
        return;
    void* data = nullptr;
    unsigned int length = 0;
    FUZZ_CHECK(sound->lock(0, bytes, &data, nullptr, &length, nullptr) == SoundKit::OK);
    FUZZ_CHECK(length == bytes);
    const float* samples = static_cast<const float*>(data);
    volatile float sum = 0.0f;
    for (size_t i = 0; i < length / sizeof(float); ++i)
        sum = sum + samples[i];
    sound->unlock(data, nullptr, length, 0);
}
}

// An accepted sound is held whole: a tracker module may last twenty minutes, 77 MB of samples at
// the 8 kHz output (128 MB while its array grows), above the run's usual 64 MB bound on one
// allocation. The bound named here comes after the run's own, and the last one given holds.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static char kAllocationBound[] = "-malloc_limit_mb=192";
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(kAllocationBound);
    arguments.push_back(nullptr);
    *argc = int(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Compressed kinds expand: 64 KiB keeps an accepted sound's samples within the run's memory.
    // The 8 kHz output keeps a tracker module's rendering (at the output rate) small too.
    if (size == 0 || size > (1u << 16))
        return 0;
    SoundKit::System* system = soundkitfuzz::OfflineSystem(8000);
    SoundKit::CreateSoundExInfo info{};
    info.cbSize = sizeof(info);
    info.length = unsigned(size);
    info.suggestedSoundType = SoundKit::SOUND_TYPE_UNKNOWN;
    SoundKit::Sound* sound = nullptr;
    const SoundKit::Mode mode = SoundKit::MODE_OPENMEMORY | SoundKit::MODE_CREATESAMPLE;
    const SoundKit::Result result = system->createSound(reinterpret_cast<const char*>(data), mode, &info, &sound);
    if (result != SoundKit::OK)
    {
        FUZZ_CHECK(sound == nullptr);
        return 0;
    }
    int subSounds = 0;
    FUZZ_CHECK(sound->getNumSubSounds(&subSounds) == SoundKit::OK);
    if (subSounds == 0)
        ReadAllSamples(sound);
    for (int i = 0; i < subSounds; ++i)
    {
        SoundKit::Sound* part = nullptr;
        FUZZ_CHECK(sound->getSubSound(i, &part) == SoundKit::OK);
        ReadAllSamples(part);
    }
    FUZZ_CHECK(sound->release() == SoundKit::OK);
    system->update();
    return 0;
}
