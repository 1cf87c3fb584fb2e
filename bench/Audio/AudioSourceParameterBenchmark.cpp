// The per-frame parameter update of 1,000 playing sources of two channels each (a main channel and
// a one-shot): the cache computed from the transform and the active listener, then written into
// both channel wrappers. The reference is a plain loop that computes the same gains (logarithmic
// rolloff), pans and Doppler pitches from the same positions and sends each channel its volume,
// pan and frequency directly. Goal: ours at most 2x the reference's time.
#include "bench/BenchRatioReporter.h"

#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
using namespace SoundKit;

constexpr int kSources = 1000;
constexpr int kRate = 48000;

// Ten seconds of silence, so no channel ends while the benchmark runs.
std::string SilentWav(uint32_t frames)
{
    std::string bytes;
    auto text = [&](const char* s) { bytes.append(s, 4); };
    // Bytes go out lowest first, as WAV requires: 48000, which is 0xBB80, becomes 80 BB 00 00.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { bytes.push_back(char(v)); bytes.push_back(char(v >> 8)); };
    // The RIFF size counts what follows its own eight-byte header: 36 bytes of tags and format,
    // then two bytes a frame. For 480,000 frames that is 960,036.
    text("RIFF"); u32(36 + frames * 2); text("WAVE");
    // Mono 16-bit PCM: 96,000 bytes a second, two a frame. The clip definition in Start repeats
    // the rate and channel count.
    text("fmt "); u32(16); u16(1); u16(1); u32(kRate); u32(kRate * 2); u16(2); u16(16);
    text("data"); u32(frames * 2);
    bytes.append(frames * 2, '\0');
    return bytes;
}

struct Scene
{
    std::vector<AudioSource*> sources;
    std::vector<Vector3f> positions;
    // Source i owns entries 2 * i and 2 * i + 1; the plain loop indexes by that rule without a
    // check.
    std::vector<Channel*> kitChannels;  // two per source

    bool Start()
    {
        playertests::EnsurePlayerObjectModel();
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/audio-bench-XXXXXX";
        if (!mkdtemp(folder))
            return false;
        FILE* file = fopen((std::string(folder) + "/silence.wav").c_str(), "wb");
        const std::string wav = SilentWav(10 * kRate);
        if (!file || fwrite(wav.data(), 1, wav.size(), file) != wav.size())
            return false;
        fclose(file);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        // The clip below names its file without a folder, so the current directory has to be the
        // one the file was written to.
        SetCurrentDirectory(core::string(folder));

        AudioManager::SetOutputTypeForNewSystems(OUTPUT_OFFLINE);
        AudioManager* manager = NewObject<AudioManager>();
        manager->Reset();
        manager->SetSampleRate(kRate);
        SetManagerInContext(kAudioManagerSlot, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        AudioManager::Configuration configuration = manager->GetConfiguration();
        configuration.virtualVoiceCount = 4 * kSources;
        if (!manager->SetConfiguration(configuration) || !manager->GetFMODSystem())
            return false;

        AudioClip* clip = NewObject<AudioClip>();
        AudioClip::Definition definition;
        definition.frequency = kRate;
        definition.channels = 1;
        definition.length = 10.0f;
        definition.resource.m_Source = "silence.wav";
        clip->SetDefinition(definition);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);

        CreateGameObject("Listener", "Transform", "AudioListener", nullptr);
        for (int i = 0; i < kSources; ++i)
        {
            GameObject* go = CreateGameObject("Source", "Transform", "AudioSource", nullptr);
            // A grid of 40 columns by 25 rows: source 0 is at (-20, 0, 1) and source 999 at (19,
            // 0, 25). As z is at least 1, no source sits on the origin, where the plain loop puts
            // its listener.
            const Vector3f position(float(i % 40) - 20.0f, 0.0f, float(i / 40) + 1.0f);
            go->QueryComponent<Transform>()->SetPosition(position);
            AudioSource* source = go->QueryComponent<AudioSource>();
            source->SetAudioClip(clip);
            source->Play();
            source->PlayOneShot(*clip, 1.0f);
            sources.push_back(source);
            positions.push_back(position);
        }
        manager->Update();
        for (AudioSource* source : sources)
        {
            SoundKit::ChannelGroup* group = source->GetDryGroup();
            // Stays 0 if the call below fails, which leaves the list short and makes Start return
            // false.
            int count = 0;
            group->getNumChannels(&count);
            for (int c = 0; c < count && c < 2; ++c)
            {
                Channel* channel = nullptr;
                group->getChannel(c, &channel);
                kitChannels.push_back(channel);
            }
        }
        // No source adds more than two channels, so a full total proves that each gave exactly two
        // and that the index rule of kitChannels holds.
        return kitChannels.size() == size_t(2 * kSources);
    }
};

Scene* s_Scene = nullptr;

void BM_SourceParameterUpdate(benchmark::State& state)
{
    for (auto _ : state)
        for (AudioSource* source : s_Scene->sources)
            source->UpdatePlayingChannels();
}

void BM_PlainParameterLoop(benchmark::State& state)
{
    const Vector3f listener(0, 0, 0);
    const Vector3f right(1, 0, 0);
    for (auto _ : state)
    {
        for (int i = 0; i < kSources; ++i)
        {
            const Vector3f relative = s_Scene->positions[size_t(i)] - listener;
            const float distance = Magnitude(relative);
            // Full volume up to a distance of 1, then 1 / distance; the floor of 1e-6 avoids a
            // division by zero. Source 0 is sqrt(401), about 20.02, away and gets about 0.05.
            const float gain = std::min(1.0f, 1.0f / std::max(1e-6f, distance));
            // The sideways share of the direction, from -1 for full left to 1 for full right:
            // source 0 gives -20 / 20.02, about -0.999, and source 20, straight ahead, gives 0.
            const float pan = distance > 0.0f ? Dot(relative, right) / distance : 0.0f;
            // Nothing moves, so the Doppler ratio is 1 and setFrequency gets the plain 48,000.
            const float pitch = (340.0f - 0.0f) / 340.0f;
            for (int c = 0; c < 2; ++c)
            {
                Channel* channel = s_Scene->kitChannels[size_t(2 * i + c)];
                channel->setVolume(gain);
                channel->setPan(pan);
                channel->setFrequency(pitch * float(kRate));
            }
        }
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_SourceParameterUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainParameterLoop)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    s_Scene = new Scene();
    if (!s_Scene->Start())
    {
        fprintf(stderr, "The offline sound system or its %d sources could not be started\n", kSources);
        return 1;
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions, and the run has to come first, since the
    // ratio is taken from its results.
    reporter.TimeRatio("BM_SourceParameterUpdate", "BM_PlainParameterLoop", TimeGoal::AtMost(2.0));
    benchmark::Shutdown();
    return 0;
}
