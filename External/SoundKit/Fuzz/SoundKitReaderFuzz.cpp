// libFuzzer target: any bytes opened from memory as a WAV, an AIFF and a bank, then played for a
// block. What must hold: a refused input answers an error and leaves no sound behind, an accepted
// one has consistent frames and channels, and nothing reads or writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include "External/SoundKit/Fuzz/FuzzOfflineSystem.h"
#include "External/SoundKit/SoundKit.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    SoundKit::System* system = soundkitfuzz::OfflineSystem();
    for (SoundKit::SoundType type : {SoundKit::SOUND_TYPE_WAV, SoundKit::SOUND_TYPE_AIFF, SoundKit::SOUND_TYPE_BANK})
    {
        SoundKit::CreateSoundExInfo info{};
        info.cbSize = sizeof(info);
        info.length = unsigned(size);
        info.suggestedSoundType = type;
        SoundKit::Sound* sound = nullptr;
        SoundKit::Result result = system->createSound(reinterpret_cast<const char*>(data), SoundKit::MODE_OPENMEMORY, &info, &sound);
        if (result != SoundKit::OK)
        {
            FUZZ_CHECK(sound == nullptr);
            continue;
        }
        int subSounds = 0;
        sound->getNumSubSounds(&subSounds);
        SoundKit::Sound* playable = sound;
        if (subSounds > 0)
            FUZZ_CHECK(sound->getSubSound(subSounds - 1, &playable) == SoundKit::OK);
        unsigned int frames = 0, bytes = 0;
        int channels = 0;
        playable->getLength(&frames, SoundKit::TIMEUNIT_PCM);
        playable->getLength(&bytes, SoundKit::TIMEUNIT_PCMBYTES);
        playable->getFormat(nullptr, nullptr, &channels, nullptr);
        FUZZ_CHECK(channels >= 1 && channels <= 16);
        FUZZ_CHECK(uint64_t(bytes) == uint64_t(frames) * sizeof(float) * unsigned(channels));
        SoundKit::Channel* channel = nullptr;
        if (system->playSound(SoundKit::CHANNEL_FREE, playable, false, &channel) == SoundKit::OK)
            system->mixBlocks(1, nullptr);
        FUZZ_CHECK(sound->release() == SoundKit::OK);
        system->update();
    }
    return 0;
}
