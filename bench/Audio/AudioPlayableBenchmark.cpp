// Ten seconds of audio mixed offline from 64 looping clips: played by 64 clip playables through
// one mixer playable into one audio output (the director's frame start and update pass, the audio
// update and one block of mixing per frame), against the same clip played by 64 plain looping
// sources in the same run (the audio update and one block per frame). Goal: the graph at most
// 1.3x the sources' time.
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
#include "Modules/Audio/Director/AudioClipPlayable.h"
#include "Modules/Audio/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Director/AudioPlayableOutput.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
constexpr int kClips = 64;
constexpr int kRate = 48000;
constexpr int kSeconds = 10;

// A second of a 440 Hz cosine at a quarter of full scale, mono 16-bit.
std::string ToneWav()
{
    std::string bytes;
    // Appends exactly four bytes, so each tag must have four characters; "fmt " needs its trailing
    // space.
    auto text = [&](const char* s) { bytes.append(s, 4); };
    // Writes the low byte first, as RIFF requires, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { bytes.push_back(char(v)); bytes.push_back(char(v >> 8)); };
    // The size field leaves out its own eight bytes and the tag: 36 bytes of header plus 96,000 of
    // samples make 96,036.
    text("RIFF"); u32(36 + kRate * 2); text("WAVE");
    text("fmt "); u32(16); u16(1); u16(1); u32(kRate); u32(kRate * 2); u16(2); u16(16);
    text("data"); u32(kRate * 2);
    // 440 full periods fit into the 48,000 samples, so the end joins the start without a click
    // when the clip loops. The peak of 8191 is a quarter of the 16-bit range.
    for (int i = 0; i < kRate; ++i)
        u16(uint16_t(int16_t(std::lround(8191.0 * std::cos(2.0 * M_PI * 440.0 * i / kRate)))));
    return bytes;
}

// Held in globals because the clock lambdas below capture nothing and can only reach static state.
AudioManager* s_Manager = nullptr;
AudioClip* s_Clip = nullptr;
float s_FrameSeconds = 0.0f;
int s_FramesPerRun = 0;

// Sets up what both benchmarks share, and in a fixed order: files, sound system, clip, listener,
// then the director, whose clocks read the running sound system. Returns false when the folder,
// the file or the system cannot be made.
bool StartSoundSystem()
{
    playertests::EnsurePlayerObjectModel();
    char folder[] = "/tmp/audio-playable-bench-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    FILE* file = fopen((std::string(folder) + "/tone.wav").c_str(), "wb");
    const std::string wav = ToneWav();
    if (!file || fwrite(wav.data(), 1, wav.size(), file) != wav.size())
        return false;
    fclose(file);
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    // The clip names its file as plain "tone.wav", which is found only because the temporary
    // folder is the current one.
    SetCurrentDirectory(core::string(folder));

    // Has to come before the manager starts its system. With offline output, sound is mixed when
    // mixBlocks asks for it, so ten seconds of audio are not tied to ten seconds of real time.
    AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
    s_Manager = NewObject<AudioManager>();
    s_Manager->Reset();
    s_Manager->SetSampleRate(kRate);
    SetManagerInContext(kAudioManagerSlot, s_Manager);
    s_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (!s_Manager->GetFMODSystem())
        return false;
    s_Clip = NewObject<AudioClip>();
    AudioClip::Definition definition;
    // Rate, channel count and length are stated by hand and have to agree with what ToneWav
    // writes: 48,000 Hz, mono, one second.
    definition.frequency = kRate;
    definition.channels = 1;
    definition.length = 1.0f;
    definition.resource.m_Source = "tone.wav";
    s_Clip->SetDefinition(definition);
    s_Clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    CreateGameObject("Listener", "Transform", "AudioListener", nullptr);

    // The block size is asked of the running system, so this cannot move above AwakeFromLoad.
    const int block = s_Manager->GetDSPBufferSize();
    s_FrameSeconds = float(block) / kRate;
    // Rounds up so that a run never falls short of ten seconds: a block of 1024 gives 480,000 /
    // 1024 = 468.75, hence 469 frames.
    s_FramesPerRun = (kSeconds * kRate + block - 1) / block;

    CreateDirectorManager();
    DirectorClocks clocks;
    // Game time advances by exactly the length of one audio block per frame, so the director and
    // the mixer keep in step however fast the frames really run.
    clocks.deltaTime = [] { return s_FrameSeconds; };
    clocks.unscaledDeltaTime = [] { return s_FrameSeconds; };
    clocks.timeScale = [] { return 1.0f; };
    clocks.isWorldPlayingThisFrame = [] { return true; };
    GetDirectorManagerPtr()->SetClocks(clocks);
    DirectorAudioClock audio;
    audio.sampleRate = [] { return uint32_t(s_Manager->GetOutputSampleRate()); };
    audio.bufferSize = [] { return uint32_t(s_Manager->GetDSPBufferSize()); };
    audio.dspClock = [] { return s_Manager->GetDSPClock(); };
    GetDirectorManagerPtr()->SetAudioClock(audio);
    SetWorldPlayingThisFrame(true);
    return true;
}

// Whether the next block carries sound: a side that mixed nothing would measure nothing.
bool NextBlockSounds()
{
    int channels = 0;
    // The channel count is needed for the buffer size, as mixBlocks writes one float per channel
    // for each sample frame.
    s_Manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
    std::vector<float> block(size_t(s_Manager->GetDSPBufferSize()) * size_t(channels));
    // This really mixes a block and moves the sound on by it, so it belongs after the timed loop.
    s_Manager->GetFMODSystem()->mixBlocks(1, block.data());
    for (float v : block)
        if (v != 0.0f)
            return true;
    return false;
}

// The audio share of a frame, the same for both benchmarks, so that their difference lies in the
// graph. Updates go first, so the block is mixed from the current state. The null target discards
// the samples.
void AudioFrameAndBlock()
{
    s_Manager->Update();
    if (SoundManager* sounds = GetSoundManager())
        sounds->Update();
    s_Manager->GetFMODSystem()->mixBlocks(1, nullptr);
}

void BM_PlayableGraphOf64Clips(benchmark::State& state)
{
    DirectorManager& director = *GetDirectorManagerPtr();
    PlayableGraph* graph = director.CreateGraph();
    AudioMixerPlayable* mixer = TOVAN_NEW(AudioMixerPlayable, kMemDirector)();
    graph->AddPlayable(*mixer);
    // The inputs have to exist before the clips are connected to them: input i belongs to clip i,
    // from 0 to 63.
    mixer->SetInputCount(kClips);
    for (int i = 0; i < kClips; ++i)
    {
        AudioClipPlayable* clip = TOVAN_NEW(AudioClipPlayable, kMemDirector)();
        graph->AddPlayable(*clip);
        clip->SetClip(s_Clip);
        clip->SetLooped(true);
        Playable::Connect(clip, 0, mixer, i);
        // The clips play the same wave, so the weights of 1/64 add up to the level of a single
        // clip, and the sum stays far from clipping.
        mixer->SetInputWeight(i, 1.0f / kClips);
    }
    AudioPlayableOutput* output = CreateAudioPlayableOutput(*graph, "Audio", 5);
    output->SetSourcePlayable(mixer);
    graph->Play();
    // One iteration is a complete ten-second run. The graph is built before the loop and plays on
    // from one iteration to the next.
    for (auto _ : state)
        for (int frame = 0; frame < s_FramesPerRun; ++frame)
        {
            director.FrameStart();
            director.UpdatePass(PlayableGraph::kDefaultUpdatePass);
            AudioFrameAndBlock();
        }
    if (!NextBlockSounds())
        state.SkipWithError("the graph mixed no sound");
    director.DestroyGraph(graph->GetHandle());
    // DestroyGraph is followed by the director's command processing and one more audio frame, so
    // that the removal is carried through before the next benchmark uses the same sound system.
    director.ProcessCommands();
    AudioFrameAndBlock();
}

void BM_PlainSourcesOf64Clips(benchmark::State& state)
{
    std::vector<GameObject*> objects;
    for (int i = 0; i < kClips; ++i)
    {
        GameObject* go = CreateGameObject("Source", "Transform", "AudioSource", nullptr);
        AudioSource* source = go->QueryComponent<AudioSource>();
        source->SetAudioClip(s_Clip);
        source->SetLoop(true);
        // The same factor as the mixer's input weight on the graph side, so both sides mix 64
        // voices at an equal level.
        source->SetVolume(1.0f / kClips);
        source->Play();
        objects.push_back(go);
    }
    for (auto _ : state)
        for (int frame = 0; frame < s_FramesPerRun; ++frame)
        {
            // The director's stages run too, with no graph to play.
            GetDirectorManagerPtr()->FrameStart();
            GetDirectorManagerPtr()->UpdatePass(PlayableGraph::kDefaultUpdatePass);
            AudioFrameAndBlock();
        }
    if (!NextBlockSounds())
        state.SkipWithError("the sources mixed no sound");
    // The sources loop and would play on into whatever runs next, so they are destroyed and one
    // more frame lets the sound system take note.
    for (GameObject* go : objects)
        DestroyGameObjectHierarchy(*go);
    AudioFrameAndBlock();
}
} // namespace

BENCHMARK(BM_PlayableGraphOf64Clips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSourcesOf64Clips)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Has to succeed before any benchmark runs, as they use the manager, the clip and the director
    // without checking them.
    if (!StartSoundSystem())
    {
        fprintf(stderr, "The offline sound system could not be started\n");
        return 1;
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Takes the times of the two benchmarks by name, so both have to be part of the run and keep
    // these names.
    reporter.TimeRatio("BM_PlayableGraphOf64Clips", "BM_PlainSourcesOf64Clips", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
