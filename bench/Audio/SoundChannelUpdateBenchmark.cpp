// A frame of the sound layer for 1,000 playing channels: each wrapper is given a new volume and
// pitch and sends them, then SoundManager::Update walks every wrapper. The reference makes the
// same kit calls (setVolume, setFrequency) on the same channels directly in a loop, in the same
// run. Goal: ours at most 1.2x the reference's time.
#include "bench/BenchRatioReporter.h"

#include <vector>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/sound/SoundChannel.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
using namespace SoundKit;

constexpr int kChannels = 1000;
constexpr int kSampleRate = 44100;

struct Frame
{
    AudioManager* manager = nullptr;
    SoundHandle sound;
    std::vector<SoundChannel> channels;
    std::vector<Channel*> kitChannels;
    float baseFrequency = float(kSampleRate);

    // An offline sound system with room for every channel, and one silent ten-second sound that
    // they all play, so none ends while the benchmark runs.
    bool Start()
    {
        playertests::EnsurePlayerObjectModel();
        AudioManager::SetOutputTypeForNewSystems(OUTPUT_OFFLINE);
        manager = NewObject<AudioManager>();
        manager->Reset();
        SetManagerInContext(kAudioManagerSlot, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        AudioManager::Configuration configuration = manager->GetConfiguration();
        configuration.virtualVoiceCount = 2 * kChannels;
        if (!manager->SetConfiguration(configuration) || !GetSoundManager())
            return false;
        CreateSoundExInfo info = {};
        info.cbSize = sizeof(info);
        info.length = 10 * kSampleRate * sizeof(int16_t);
        info.numChannels = 1;
        info.defaultFrequency = kSampleRate;
        info.format = SOUND_FORMAT_PCM16;
        SoundHandleInstance* instance = nullptr;
        if (GetSoundManager()->CreateFMODSound(&instance, nullptr, MODE_OPENUSER | MODE_CREATESAMPLE, 0, 0, &info) != OK)
            return false;
        sound = GetSoundManager()->IntegrateFMODSound(instance, StreamedResource(), 0, -1, kSoundLoading);
        for (int i = 0; i < kChannels; ++i)
        {
            SoundChannel channel = sound.CreateChannel(false);
            if (!channel.IsValid() || !channel->GetFMODChannel())
                return false;
            channels.push_back(channel);
            kitChannels.push_back(channel->GetFMODChannel());
        }
        return true;
    }
};

Frame* s_Frame = nullptr;

float VolumeFor(int iteration, int channel) { return 0.25f + 0.5f * float((iteration + channel) & 15) / 15.0f; }
float PitchFor(int iteration, int channel) { return 0.9f + 0.2f * float((iteration * 7 + channel) & 15) / 15.0f; }

void BM_SoundManagerUpdate(benchmark::State& state)
{
    SoundManager& sounds = *GetSoundManager();
    int iteration = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kChannels; ++i)
        {
            SoundChannelInstance* wrapper = s_Frame->channels[size_t(i)].Get();
            wrapper->SetVolume(VolumeFor(iteration, i));
            wrapper->UpdateVolume();
            wrapper->SetPitch(PitchFor(iteration, i));
            wrapper->UpdatePitch();
        }
        sounds.Update();
        ++iteration;
    }
}

void BM_DirectKitCalls(benchmark::State& state)
{
    int iteration = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kChannels; ++i)
        {
            Channel* channel = s_Frame->kitChannels[size_t(i)];
            channel->setVolume(VolumeFor(iteration, i));
            channel->setFrequency(PitchFor(iteration, i) * s_Frame->baseFrequency);
        }
        benchmark::ClobberMemory();
        ++iteration;
    }
}
} // namespace

BENCHMARK(BM_SoundManagerUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectKitCalls)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    s_Frame = new Frame();
    if (!s_Frame->Start())
    {
        fprintf(stderr, "The offline sound system or its %d channels could not be started\n", kChannels);
        return 1;
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_SoundManagerUpdate", "BM_DirectKitCalls", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
