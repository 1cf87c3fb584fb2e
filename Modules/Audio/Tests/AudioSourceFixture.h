#pragma once
// A started sound system mixing offline at 48 kHz over a data folder holding "tone.wav": one
// second of a 1 kHz cosine at half scale (its first frame is its peak, so the first frame that
// plays is the first non-zero one). A listener sits at the origin facing +z.
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestFixture.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace audiotests
{
// A mono 16-bit WAV of a cosine of `hz` at `amplitude` (of full scale).
inline std::string ToneWav(uint32_t rate, float hz, uint32_t frames, float amplitude)
{
    const uint32_t dataBytes = frames * 2;
    std::string bytes;
    auto text = [&](const char* s) { bytes.append(s, 4); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { bytes.push_back(char(v)); bytes.push_back(char(v >> 8)); };
    text("RIFF"); u32(36 + dataBytes); text("WAVE");
    text("fmt "); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    text("data"); u32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        u16(uint16_t(int16_t(std::lround(32767.0 * amplitude * std::cos(2.0 * M_PI * hz * i / rate)))));
    return bytes;
}

class AudioSourceTest : public AudioTest
{
protected:
    static constexpr int kRate = 48000;

    void SetUp() override
    {
        AudioTest::SetUp();
        UseFolderAsGameData(folder);
        folder.WriteFile("tone.wav", ToneWav(kRate, 1000.0f, kRate, 0.5f));
        manager->SetSampleRate(kRate);
        Start();
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
        ASSERT_EQ(manager->GetOutputSampleRate(), kRate);
        blockLength = manager->GetDSPBufferSize();
        int channels = 0;
        manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
        outputChannels = channels;
        listenerObject = CreateGameObject("Listener", "Transform", "AudioListener", nullptr);
        listener = listenerObject->QueryComponent<AudioListener>();
        clip = NewClip("tone.wav", kRate);
    }
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyGameObjectHierarchy(*go);
        if (listenerObject)
            DestroyGameObjectHierarchy(*listenerObject);
        for (AudioClip* c : clips)
            DestroySingleObject(c);
        AudioTest::TearDown();
    }

    AudioClip* NewClip(const char* path, int32_t frequency)
    {
        AudioClip::Definition d;
        d.frequency = frequency;
        d.channels = 1;
        d.length = 1.0f;
        d.resource.m_Source = path;
        AudioClip* c = NewObject<AudioClip>();
        c->SetDefinition(d);
        c->AwakeFromLoad(kDefaultAwakeFromLoad);
        clips.push_back(c);
        return c;
    }
    // A source on its own object at `position` with the tone assigned, 2D unless told otherwise.
    AudioSource* NewSource(const Vector3f& position, float spatialBlend = 0.0f)
    {
        GameObject* go = CreateGameObject("Source", "Transform", "AudioSource", nullptr);
        objects.push_back(go);
        go->QueryComponent<Transform>()->SetPosition(position);
        AudioSource* source = go->QueryComponent<AudioSource>();
        source->SetAudioClip(clip);
        source->SetSpatialBlend(spatialBlend);
        return source;
    }
    // One frame of the audio update, as the player loop runs it.
    void AudioFrame()
    {
        manager->Update();
        if (SoundManager* sounds = GetSoundManager())
            sounds->Update();
    }
    // Mixes whole blocks covering at least `frames` frames; interleaved output.
    std::vector<float> Mix(uint64_t frames)
    {
        const int blocks = int((frames + blockLength - 1) / blockLength);
        std::vector<float> out(size_t(blocks) * blockLength * outputChannels);
        EXPECT_EQ(manager->GetFMODSystem()->mixBlocks(blocks, out.data()), SoundKit::OK);
        return out;
    }
    // The DSP clock of the first frame with a non-zero sample at or after now, mixing at most
    // `limit` frames; UINT64_MAX when none.
    uint64_t FirstSoundingClock(uint64_t limit)
    {
        for (uint64_t mixed = 0; mixed < limit;)
        {
            const uint64_t start = manager->GetDSPClock();
            const uint64_t chunk = 4 * uint64_t(blockLength);
            std::vector<float> out = Mix(chunk);
            for (size_t i = 0; i < out.size(); ++i)
                if (out[i] != 0.0f)
                    return start + i / outputChannels;
            mixed += out.size() / outputChannels;
        }
        return UINT64_MAX;
    }
    static float Peak(const std::vector<float>& out)
    {
        float peak = 0.0f;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        return peak;
    }
    // Frequency from the rising zero crossings of channel 0 of an interleaved buffer.
    float MeasuredFrequency(const std::vector<float>& out) const
    {
        int first = -1, last = -1, crossings = 0;
        for (size_t frame = 1; frame < out.size() / outputChannels; ++frame)
            if (out[(frame - 1) * outputChannels] < 0.0f && out[frame * outputChannels] >= 0.0f)
            {
                if (first < 0)
                    first = int(frame);
                last = int(frame);
                ++crossings;
            }
        return crossings < 2 ? 0.0f : float(crossings - 1) * kRate / float(last - first);
    }

    TemporaryFolder folder;
    int blockLength = 0;
    int outputChannels = 0;
    GameObject* listenerObject = nullptr;
    AudioListener* listener = nullptr;
    AudioClip* clip = nullptr;
    std::vector<GameObject*> objects;
    std::vector<AudioClip*> clips;
};
} // namespace audiotests
