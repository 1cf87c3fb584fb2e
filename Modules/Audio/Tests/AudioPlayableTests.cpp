// Audio playables in a graph the director plays, mixed offline at 48 kHz: a clip through an
// output into a source or into the manager's group, a mixer's input weights, scheduling on the
// DSP clock, the group tree the output builds and what stopping, disconnecting and destroying do.
#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <string>
#include <vector>
#include "Modules/Audio/Director/AudioClipPlayable.h"
#include "Modules/Audio/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Director/AudioPlayableOutput.h"
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableScripts.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using audiotests::AudioSourceTest;
using audiotests::ToneWav;

AudioManager* s_Manager = nullptr;
float s_FrameSeconds = 0.0f;

class AudioPlayableTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        folder.WriteFile("a440.wav", ToneWav(kRate, 440.0f, kRate, 0.5f));
        folder.WriteFile("a660.wav", ToneWav(kRate, 660.0f, kRate, 0.5f));
        tone440 = NewClip("a440.wav", kRate);
        tone660 = NewClip("a660.wav", kRate);
        s_Manager = manager;
        s_FrameSeconds = float(blockLength) / kRate;
        CreateDirectorManager();
        DirectorClocks clocks;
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
        graph = GetDirectorManagerPtr()->CreateGraph();
    }
    void TearDown() override
    {
        GetDirectorManagerPtr()->DestroyGraph(graph->GetHandle());
        GetDirectorManagerPtr()->ProcessCommands();
        DestroyDirectorManager();
        SetWorldPlayingThisFrame(false);
        AudioSourceTest::TearDown();
    }

    AudioClipPlayable* NewClipPlayable(AudioClip* clip)
    {
        AudioClipPlayable* playable = TOVAN_NEW(AudioClipPlayable, kMemDirector)();
        graph->AddPlayable(*playable);
        playable->SetClip(clip);
        return playable;
    }
    AudioMixerPlayable* NewMixer(int32_t inputs)
    {
        AudioMixerPlayable* mixer = TOVAN_NEW(AudioMixerPlayable, kMemDirector)();
        graph->AddPlayable(*mixer);
        mixer->SetInputCount(inputs);
        return mixer;
    }
    AudioPlayableOutput* NewOutput(Playable* source, AudioSource* target)
    {
        AudioPlayableOutput* output = CreateAudioPlayableOutput(*graph, "Audio", 5);
        EXPECT_TRUE(output->SetSourcePlayable(source));
        output->SetTargetID(target != nullptr ? target->GetInstanceID() : 0);
        return output;
    }
    // One player frame: the director's frame start and update pass (which applies the audio
    // outputs), the audio update, then one block of mixing, whose samples are appended.
    void Frame(std::vector<float>* recording = nullptr)
    {
        DirectorManager& director = *GetDirectorManagerPtr();
        director.FrameStart();
        director.UpdatePass(PlayableGraph::kDefaultUpdatePass);
        AudioFrame();
        std::vector<float> block = Mix(uint64_t(blockLength));
        if (recording != nullptr)
            recording->insert(recording->end(), block.begin(), block.end());
    }
    std::vector<float> Record(int frames)
    {
        std::vector<float> recording;
        for (int i = 0; i < frames; ++i)
            Frame(&recording);
        return recording;
    }
    // The amplitude of channel 0's component at `hz`, by one bin of a discrete Fourier sum.
    float Amplitude(const std::vector<float>& out, size_t firstFrame, size_t frames, double hz) const
    {
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < frames; ++i)
            sum += double(out[(firstFrame + i) * outputChannels]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / kRate);
        return float(2.0 * std::abs(sum) / double(frames));
    }
    float Rms(const std::vector<float>& out, size_t firstFrame, size_t frames) const
    {
        double sum = 0.0;
        for (size_t i = 0; i < frames; ++i)
            sum += double(out[(firstFrame + i) * outputChannels]) * out[(firstFrame + i) * outputChannels];
        return float(std::sqrt(sum / double(frames)));
    }
    size_t FirstSoundingFrame(const std::vector<float>& out) const
    {
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != 0.0f)
                return i / outputChannels;
        return out.size();
    }
    // The peak of the spectrum of channel 0, to the nearest whole hertz near `hz`.
    double PeakNear(const std::vector<float>& out, size_t firstFrame, size_t frames, double hz) const
    {
        double best = hz;
        float bestAmplitude = -1.0f;
        for (double f = hz - 5.0; f <= hz + 5.0; f += 0.25)
        {
            const float a = Amplitude(out, firstFrame, frames, f);
            if (a > bestAmplitude)
            {
                bestAmplitude = a;
                best = f;
            }
        }
        return best;
    }

    AudioClip* tone440 = nullptr;
    AudioClip* tone660 = nullptr;
    PlayableGraph* graph = nullptr;
};
}

// The clip through an output into a source sounds as the source playing the clip itself: the
// same level through the kit's pan law, the tone's frequency, from the DSP clock the start
// delay names.
TEST_F(AudioPlayableTest, AClipThroughAnOutputIntoASourcePlaysItsToneAtTheScheduledClock)
{
    AudioSource* plain = NewSource(Vector3f(0, 0, 0));
    plain->SetAudioClip(tone440);
    plain->Play();
    const std::vector<float> reference = Record(30);
    plain->Stop(true);
    Record(2);

    AudioSource* target = NewSource(Vector3f(0, 0, 0));
    target->SetAudioClip(nullptr);
    target->SetVolume(0.5f);
    AudioClipPlayable* clipPlayable = NewClipPlayable(tone440);
    clipPlayable->SetStartDelay(0.25);
    NewOutput(clipPlayable, target);
    graph->Play();
    // The delay counts down in graph time from the evaluation that starts the clip, which
    // schedules the channel on that evaluation's DSP clock; the sound starts at that clock.
    const uint64_t recordingStart = manager->GetDSPClock();
    std::vector<float> recording;
    Frame(&recording);
    ASSERT_NE(clipPlayable->GetChannel().Get(), nullptr);
    uint32_t hi = 0, lo = 0;
    clipPlayable->GetChannel()->getDelay(SoundKit::DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    const uint64_t scheduled = uint64_t(hi) << 32 | lo;
    for (int i = 0; i < 40; ++i)
        Frame(&recording);
    const size_t first = FirstSoundingFrame(recording);
    ASSERT_LT(first, recording.size() / outputChannels) << "the output holds no sound";
    // Within 2 ms of the scheduled clock, which is the requested quarter second from the start
    // of the frame that played the graph, to within that frame and the director's clock drift.
    EXPECT_NEAR(double(recordingStart + first), double(scheduled), 0.002 * kRate);
    EXPECT_NEAR(double(scheduled), double(recordingStart) + 0.25 * kRate, 2.0 * blockLength);
    const size_t window = size_t(kRate / 2);
    ASSERT_GE(recording.size() / outputChannels, first + window + 2048);
    EXPECT_NEAR(PeakNear(recording, first + 1024, window, 440.0), 440.0, 1.0);
    const size_t referenceFirst = FirstSoundingFrame(reference);
    const float referenceRms = Rms(reference, referenceFirst + 1024, window);
    ASSERT_GT(referenceRms, 0.01f);
    EXPECT_NEAR(Rms(recording, first + 1024, window) / referenceRms, 0.5f, 0.5f * 0.05f);
}

// Input weights 0.25 and 0.75 stand in the tones' amplitudes; a weight of 0 removes its tone.
TEST_F(AudioPlayableTest, AMixersInputWeightsScaleItsTonesAndAZeroWeightRemovesOne)
{
    AudioMixerPlayable* mixer = NewMixer(2);
    AudioClipPlayable* low = NewClipPlayable(tone440);
    AudioClipPlayable* high = NewClipPlayable(tone660);
    ASSERT_TRUE(Playable::Connect(low, 0, mixer, 0));
    ASSERT_TRUE(Playable::Connect(high, 0, mixer, 1));
    mixer->SetInputWeight(0, 0.25f);
    mixer->SetInputWeight(1, 0.75f);
    NewOutput(mixer, nullptr);
    graph->Play();
    std::vector<float> recording = Record(20);
    const size_t first = FirstSoundingFrame(recording);
    const size_t window = 9600; // a whole number of periods of both tones
    ASSERT_GE(recording.size() / outputChannels, first + 1024 + window);
    const float a440 = Amplitude(recording, first + 1024, window, 440.0);
    const float a660 = Amplitude(recording, first + 1024, window, 660.0);
    ASSERT_GT(a440, 0.01f);
    EXPECT_NEAR(a660 / a440, 3.0f, 3.0f * 0.05f);

    mixer->SetInputWeight(1, 0.0f);
    Record(2);
    recording = Record(12);
    EXPECT_LT(Amplitude(recording, 0, window, 660.0), 1e-4f);
    EXPECT_NEAR(Amplitude(recording, 0, window, 440.0) / a440, 1.0f, 0.05f);
}

// Three inputs give the mixer its own group under the target and each clip one under the
// mixer's; one input plays into the mixer's group. The weights reach the mixer's connection and
// each clip's channel.
TEST_F(AudioPlayableTest, TheOutputMirrorsTheGraphInChannelGroups)
{
    AudioSource* target = NewSource(Vector3f(0, 0, 0));
    target->SetAudioClip(nullptr);
    AudioMixerPlayable* mixer = NewMixer(3);
    AudioClipPlayable* clips[3] = {NewClipPlayable(tone440), NewClipPlayable(tone660), NewClipPlayable(tone440)};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Playable::Connect(clips[i], 0, mixer, i));
    mixer->SetInputWeight(0, 0.5f);
    AudioPlayableOutput* output = NewOutput(mixer, target);
    graph->Play();
    Record(2);
    ASSERT_NE(mixer->GetChannelGroup(), nullptr);
    EXPECT_TRUE(mixer->OwnsChannelGroup());
    SoundKit::ChannelGroup* parent = nullptr;
    mixer->GetChannelGroup()->getParentGroup(&parent);
    EXPECT_EQ(parent, target->GetDryGroup());
    for (AudioClipPlayable* clip : clips)
    {
        EXPECT_TRUE(clip->OwnsChannelGroup());
        clip->GetChannelGroup()->getParentGroup(&parent);
        EXPECT_EQ(parent, mixer->GetChannelGroup());
    }
    EXPECT_FLOAT_EQ(clips[0]->GetWeight(), 0.5f);
    float mix = 0.0f;
    ASSERT_NE(mixer->GetDSPConnection(), nullptr);
    mixer->GetDSPConnection()->getMix(&mix);
    EXPECT_FLOAT_EQ(mix, 1.0f);
    EXPECT_FALSE(output->IsDirty());

    // One input left: the remaining clip plays in the mixer's group, its own group released.
    Playable::Disconnect(mixer, 1);
    Playable::Disconnect(mixer, 2);
    mixer->SetInputCount(1);
    Record(2);
    EXPECT_FALSE(clips[0]->OwnsChannelGroup());
    EXPECT_EQ(clips[0]->GetChannelGroup(), mixer->GetChannelGroup());
    SoundKit::ChannelGroup* channelGroup = nullptr;
    ASSERT_NE(clips[0]->GetChannel().Get(), nullptr);
    clips[0]->GetChannel()->GetFMODChannel()->getChannelGroup(&channelGroup);
    EXPECT_EQ(channelGroup, mixer->GetChannelGroup());
}

// A weight through a plain playable multiplies on its way down.
TEST_F(AudioPlayableTest, APlainPlayableBetweenMixerAndClipMultipliesTheWeights)
{
    AudioMixerPlayable* mixer = NewMixer(1);
    Playable* plain = TOVAN_NEW(Playable, kMemDirector)();
    graph->AddPlayable(*plain);
    plain->SetInputCount(1);
    AudioClipPlayable* clip = NewClipPlayable(tone440);
    ASSERT_TRUE(Playable::Connect(plain, 0, mixer, 0));
    ASSERT_TRUE(Playable::Connect(clip, 0, plain, 0));
    mixer->SetInputWeight(0, 0.5f);
    plain->SetInputWeight(0, 0.5f);
    NewOutput(mixer, nullptr);
    graph->Play();
    Record(2);
    EXPECT_FLOAT_EQ(clip->GetWeight(), 0.25f);
}

// Without a target the clip plays in the manager's group, two-dimensionally with no reverb send;
// stopping the graph silences it within one block.
TEST_F(AudioPlayableTest, AnOutputWithoutTargetPlaysIntoTheManagersGroupUntilTheGraphStops)
{
    AudioClipPlayable* clip = NewClipPlayable(tone440);
    NewOutput(clip, nullptr);
    graph->Play();
    std::vector<float> recording = Record(6);
    ASSERT_LT(FirstSoundingFrame(recording), recording.size() / outputChannels);
    SoundKit::ChannelGroup* parent = nullptr;
    clip->GetChannelGroup()->getParentGroup(&parent);
    EXPECT_EQ(parent, manager->GetChannelGroup_NoFX_UseVolume());
    SoundChannelInstance* channel = clip->GetChannel().Get();
    ASSERT_NE(channel, nullptr);
    SoundKit::ReverbChannelProperties props = {};
    channel->getReverbProperties(&props);
    EXPECT_EQ(props.room, -10000);

    graph->Stop();
    // The stop is applied in the next pass; the block after it is silent.
    Frame();
    recording = Record(3);
    EXPECT_EQ(audiotests::AudioSourceTest::Peak(recording), 0.0f);
}

// The target goes while the graph plays: nothing is read through it, the output falls back to
// the manager's group and no crash follows.
TEST_F(AudioPlayableTest, DestroyingTheTargetWhileTheGraphPlaysIsSafe)
{
    AudioSource* target = NewSource(Vector3f(0, 0, 0));
    target->SetAudioClip(nullptr);
    AudioClipPlayable* clip = NewClipPlayable(tone440);
    AudioPlayableOutput* output = NewOutput(clip, target);
    graph->Play();
    Record(4);
    DestroyGameObjectHierarchy(*objects.back());
    objects.pop_back();
    Record(4);
    EXPECT_EQ(output->GetTargetSource(), nullptr);
    EXPECT_EQ(output->GetTargetID(), 0);
}

// Delays on the DSP clock: a start delay schedules the channel's start from the evaluation's
// clock, divided by a speed other than 1; a looping clip wraps its start position.
TEST_F(AudioPlayableTest, StartDelaysAndPositionsFollowTheDspClock)
{
    struct Case
    {
        double speed;
        double startDelay;
        uint64_t delaySamples;
    };
    const Case cases[] = {{1.0, 0.5, 24000}, {2.0, 1.0, 24000}, {1.0000001, 0.5, 24000}};
    for (const Case& c : cases)
    {
        AudioClipPlayable* clip = NewClipPlayable(tone440);
        clip->SetStartDelay(c.startDelay);
        AudioPlayableOutput* output = NewOutput(clip, nullptr);
        PlayableFrameInfo frame;
        frame.dspClock = 1000;
        frame.dspSampleRate = kRate;
        frame.effectiveSpeed = float(c.speed);
        PlayableFrameVisit visit = {&frame, clip, nullptr, 0, nullptr, 1.0f, false};
        clip->PrepareFrame(visit);
        clip->SetChannelGroup(manager->GetChannelGroup_NoFX_UseVolume(), false);
        clip->Update(manager->GetFMODSystem(), nullptr, true, 1000, kRate);
        SoundChannelInstance* channel = clip->GetChannel().Get();
        ASSERT_NE(channel, nullptr) << c.speed;
        uint32_t hi = 0, lo = 0;
        channel->getDelay(SoundKit::DELAYTYPE_DSPCLOCK_START, &hi, &lo);
        EXPECT_EQ((uint64_t(hi) << 32 | lo), 1000 + c.delaySamples) << c.speed;
        uint32_t position = 0;
        channel->GetPositionPCM(&position);
        EXPECT_EQ(position, 0u) << c.speed;
        graph->DestroyOutput(output->GetHandle());
        graph->DestroyPlayable(clip->GetHandle());
    }

    // Without a delay the position runs ahead by the lookahead, 2048 / 48000 s: at 1 s of a
    // 44.1 kHz clip it starts at 44,100 + 1,881.
    folder.WriteFile("long.wav", ToneWav(44100, 440.0f, 2 * 44100, 0.5f));
    AudioClip::Definition definition;
    definition.frequency = 44100;
    definition.channels = 1;
    definition.length = 2.0f;
    definition.resource.m_Source = "long.wav";
    AudioClip* longClip = NewObject<AudioClip>();
    longClip->SetDefinition(definition);
    longClip->AwakeFromLoad(kDefaultAwakeFromLoad);
    clips.push_back(longClip);
    AudioClipPlayable* clip = NewClipPlayable(longClip);
    clip->SetTime(1.0);
    clip->SetChannelGroup(manager->GetChannelGroup_NoFX_UseVolume(), false);
    clip->Update(manager->GetFMODSystem(), nullptr, true, 1000, kRate);
    ASSERT_NE(clip->GetChannel().Get(), nullptr);
    uint32_t position = 0;
    clip->GetChannel()->GetPositionPCM(&position);
    EXPECT_EQ(position, 45981u);

    // Past the end: a looping clip wraps, another starts nothing.
    AudioClipPlayable* looping = NewClipPlayable(tone440);
    looping->SetLooped(true);
    looping->SetTime(2.5);
    looping->SetChannelGroup(manager->GetChannelGroup_NoFX_UseVolume(), false);
    looping->Update(manager->GetFMODSystem(), nullptr, true, 1000, kRate);
    ASSERT_NE(looping->GetChannel().Get(), nullptr);
    looping->GetChannel()->GetPositionPCM(&position);
    EXPECT_EQ(position, uint32_t((120000 + 2048) % 48000));
    AudioClipPlayable* once = NewClipPlayable(tone440);
    once->SetTime(2.5);
    once->Update(manager->GetFMODSystem(), nullptr, true, 1000, kRate);
    EXPECT_EQ(once->GetChannel().Get(), nullptr);
}

// A pause delay of 0.25 s with 0.1 s steps pauses the playable in the third step, which advances
// its time by what was left of the delay.
TEST_F(AudioPlayableTest, APauseDelayPausesThePlayableInTheStepItRunsOut)
{
    AudioClipPlayable* clip = NewClipPlayable(tone440);
    clip->SetPauseDelay(0.25);
    clip->AdvanceTime(0.1);
    clip->AdvanceTime(0.1);
    EXPECT_EQ(clip->GetPlayState(), kPlayStatePlaying);
    clip->AdvanceTime(0.1);
    EXPECT_EQ(clip->GetPlayState(), kPlayStatePaused);
    EXPECT_NEAR(clip->GetTime(), 0.25, 1e-12);
}

// A clip playable takes no inputs.
TEST_F(AudioPlayableTest, AClipPlayableRefusesAnInput)
{
    AudioClipPlayable* clip = NewClipPlayable(tone440);
    AudioClipPlayable* other = NewClipPlayable(tone660);
    EXPECT_FALSE(Playable::Connect(other, 0, clip, -1));
    EXPECT_EQ(clip->GetInputCount(), 0);
}

// An evaluation by hand carries no DSP clock: the output does nothing and stays dirty.
TEST_F(AudioPlayableTest, AnOutputEvaluatedByHandDoesNothing)
{
    AudioClipPlayable* clip = NewClipPlayable(tone440);
    AudioPlayableOutput* output = NewOutput(clip, nullptr);
    graph->Evaluate(0.1);
    EXPECT_TRUE(output->IsDirty());
    EXPECT_EQ(clip->GetChannelGroup(), nullptr);
    EXPECT_FALSE(clip->GetChannel().IsValid());
}

namespace
{
class RecordingPlayableScripts : public PlayableScriptsInterface
{
public:
    void RaiseException(PlayableScriptException, const char* message) override { raised.push_back(message); }
    std::vector<std::string> raised;
};
}

// Audio nodes run no script callbacks, even when their managed class names some: a graph of a
// mixer and a clip stays multi-threaded when it plays, and connecting another clip into it while
// it plays raises nothing.
TEST_F(AudioPlayableTest, AudioNodesKeepAGraphMultithreaded)
{
    RecordingPlayableScripts scripts;
    PlayableScriptsInterface* previous = GetPlayableScriptsInterface();
    SetPlayableScriptsInterface(&scripts);
    AudioMixerPlayable* mixer = NewMixer(2);
    AudioClipPlayable* clip = NewClipPlayable(tone440);
    // As though their managed classes had registered callbacks.
    mixer->SetScriptMethodIndex(1);
    clip->SetScriptMethodIndex(1);
    EXPECT_TRUE(Playable::Connect(clip, 0, mixer, 0));
    NewOutput(mixer, nullptr);
    graph->Play();
    EXPECT_TRUE(graph->IsMultithreaded());

    AudioClipPlayable* late = NewClipPlayable(tone660);
    late->SetScriptMethodIndex(1);
    EXPECT_TRUE(Playable::Connect(late, 0, mixer, 1));
    EXPECT_TRUE(scripts.raised.empty());
    SetPlayableScriptsInterface(previous);
}
