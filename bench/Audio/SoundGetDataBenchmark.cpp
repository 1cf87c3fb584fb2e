// Reading 10,000,000 frames of a PCM16 mono sound as floats. GetData on the loaded sound copies
// what the kit holds (floats) and is compared with memcpy of the same bytes; the conversion of
// stored PCM16 codes to floats is compared with memcpy of the 16-bit codes. Both ratios are
// reported (time ratio, lower is better); the goal is to know them.
#include "bench/BenchRatioReporter.h"

#include <cstring>
#include <vector>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Modules/Audio/sound/SoundPcmConversion.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
using namespace SoundKit;

// Fills one mono sound of 10,000,000 frames on an offline audio system and times four loops that
// read or copy its data. main makes the LoadedSound and runs Start once before the benchmarks, so
// creation and filling stay out of the timings. The loops reach the sound and its buffers through
// s_Sound, and three of them write the same out buffer, so none may rely on what it held before.
// The reporter then pairs each read with its memcpy by benchmark name.
constexpr unsigned kFrames = 10000000;

struct LoadedSound
{
    AudioManager* manager = nullptr;
    SoundHandle sound;
    std::vector<float> out = std::vector<float>(kFrames);
    std::vector<float> held = std::vector<float>(kFrames);
    std::vector<int16_t> codes = std::vector<int16_t>(kFrames);
    std::vector<int16_t> codesOut = std::vector<int16_t>(kFrames);

    bool Start()
    {
        playertests::EnsurePlayerObjectModel();
        AudioManager::SetOutputTypeForNewSystems(OUTPUT_OFFLINE);
        manager = NewObject<AudioManager>();
        manager->Reset();
        SetManagerInContext(kAudioManagerSlot, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        if (!GetSoundManager())
            return false;
        CreateSoundExInfo info = {};
        info.cbSize = sizeof(info);
        // A size in bytes, not frames: 10,000,000 frames of 2 bytes give 20,000,000.
        info.length = kFrames * sizeof(int16_t);
        info.numChannels = 1;
        info.defaultFrequency = 44100;
        info.format = SOUND_FORMAT_PCM16;
        if (GetSoundManager()->CreateSoundInternal(nullptr, MODE_OPENUSER | MODE_CREATESAMPLE, &info, sound, 0) != OK)
            return false;
        for (unsigned i = 0; i < kFrames; ++i)
        {
            // The cast wraps, so the codes sweep the whole 16-bit range: i = 5000 gives 35000,
            // stored as -30536, and held gets about -0.932. Dividing by 32768 keeps held within
            // [-1, 1) and is exact in a float.
            codes[i] = int16_t(i * 7);
            held[i] = float(codes[i]) / 32768.0f;
        }
        return SoundHandleAPI(sound).SetData(held.data(), kFrames, 0);
    }
};
LoadedSound* s_Sound = nullptr;

void BM_GetDataPCM(benchmark::State& state)
{
    SoundHandleAPI api(s_Sound->sound);
    for (auto _ : state)
    {
        if (!api.GetData(s_Sound->out.data(), kFrames, 0))
            state.SkipWithError("GetData failed");
        // Makes the compiler assume the buffer is read, so writes that nothing uses are not
        // dropped; the other three loops need it for the same reason.
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyHeldBytes(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::memcpy(s_Sound->out.data(), s_Sound->held.data(), kFrames * sizeof(float));
        benchmark::ClobberMemory();
    }
}

void BM_ConvertPCM16(benchmark::State& state)
{
    for (auto _ : state)
    {
        LoadPcmValues(SOUND_FORMAT_PCM16, s_Sound->codes.data(), kFrames * sizeof(int16_t), s_Sound->out.data());
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyPCM16Bytes(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::memcpy(s_Sound->codesOut.data(), s_Sound->codes.data(), kFrames * sizeof(int16_t));
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_GetDataPCM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyHeldBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPCM16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPCM16Bytes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    s_Sound = new LoadedSound();
    // The benchmarks use s_Sound without a null check, so it must be set and started before any of
    // them runs.
    if (!s_Sound->Start())
    {
        fprintf(stderr, "The offline sound system or its %u-frame sound could not be made\n", kFrames);
        return 1;
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints the memcpy's time over GetData's: 5 ms against 10 ms shows as 0.500. Names must match
    // the registered functions, since an unknown one has time 0 and its line is left out.
    reporter.Bandwidth("BM_GetDataPCM", "BM_MemcpyHeldBytes", FractionGoal::None("for information"));
    reporter.Bandwidth("BM_ConvertPCM16", "BM_MemcpyPCM16Bytes", FractionGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
