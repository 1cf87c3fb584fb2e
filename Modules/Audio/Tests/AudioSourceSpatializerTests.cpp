// A source's spatializer and ambisonic decoder plug-ins, from the test plug-in library: where the
// spatializer sits, how its distance attenuation reaches the sound, and the parameters scripts set.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Modules/Audio/filters/AudioEffectFilters.h"
#include "Modules/Audio/filters/AudioLowPassFilter.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;

// Runs each test against a plug-in registry emptied beforehand. A test picks plug-ins with Choose,
// makes a source through the base fixture, then compares what the source reports with the DSP
// graph itself, which the static helpers read unit by unit.
class AudioSourceSpatializer : public AudioSourceTest
{
protected:
    // The registry is emptied before the base fixture starts, so a plug-in registered by an
    // earlier test cannot be found by this one. TearDown mirrors the order: the base goes first,
    // and the registry is emptied after it.
    void SetUp() override
    {
        ResetNativePluginRegistryForTests();
        AudioSourceTest::SetUp();
    }
    void TearDown() override
    {
        AudioSourceTest::TearDown();
        ResetNativePluginRegistryForTests();
    }
    // The settings choose the plug-ins by name; the library stays open for the process.
    void Choose(const char* spatializer, const char* decoder, bool virtualizeEffects = false, bool load = true)
    {
        // Both names are spliced into the JSON text unescaped, so they must not hold quotes or
        // backslashes. The extra field goes at the end of kStoredFields and needs its matching
        // entry in the values below.
        const std::string fields = std::string(kStoredFields) + R"(, {"name": "m_VirtualizeEffects", "type": "bool", "align": true})";
        const std::string values = std::string(R"({"m_Volume": 1, "m_SampleRate": 48000, "m_DSPBufferSize": 0, "m_VirtualVoiceCount": 512,
            "m_RealVoiceCount": 32, "m_SpatializerPlugin": ")") + spatializer + R"(", "m_AmbisonicDecoderPlugin": ")" + decoder +
                                   R"(", "m_VirtualizeEffects": )" + (virtualizeEffects ? "1" : "0") + "}";
        bool throughTree = false;
        // An ASSERT in a helper leaves only the helper. After a failure here the calling test
        // still goes on, without the library having been registered.
        ASSERT_TRUE(ReadSettingsWrittenByPython(*manager, fields, values, &throughTree));
        if (load)
        {
            // RTLD_NOW resolves every symbol at once, so a library that lacks one fails here with
            // the text of dlerror instead of at a later call. Opening a library that is already
            // open returns the same handle, which lets each test register it again after the
            // reset.
            void* library = dlopen(TOVAN_TEST_SPATIALIZER_PLUGIN, RTLD_NOW);
            ASSERT_NE(library, nullptr) << dlerror();
            RegisterNativePlugin(library);
        }
    }
    template<class T>
    T* AddFilter(GameObject& go, const char* className)
    {
        core::string error;
        // The cast is unchecked: T must be the class that className names.
        return static_cast<T*>(AddComponentByName(go, className, &error));
    }
    // Goes one step upstream, against the flow of the sound. Only input 0 is read, which is enough
    // for a chain where each unit has a single feed.
    static DSP* InputOf(DSP* unit)
    {
        DSP* input = nullptr;
        EXPECT_EQ(unit->getInput(0, &input, nullptr), OK);
        return input;
    }
    static DSP* HeadOf(ChannelGroup* group)
    {
        DSP* head = nullptr;
        EXPECT_EQ(group->getDSPHead(&head), OK);
        return head;
    }
    // The gain belongs to the connection between two units, so the connection is asked for and not
    // the feeding unit. The mix starts at -1, which matches neither 0.25 nor 1, so a read that
    // failed could not pass for a result.
    static float InputMix(DSP* unit)
    {
        DSPConnection* connection = nullptr;
        float mix = -1.0f;
        EXPECT_EQ(unit->getInput(0, nullptr, &connection), OK);
        EXPECT_EQ(connection->getMix(&mix), OK);
        return mix;
    }
};

// The plug-in answers 0.25 for the distance: before the effects it scales the channels' volume,
// after them the spatializer's input; panning is the plug-in's, so both sides get the same.
TEST_F(AudioSourceSpatializer, TheCallbacksAttenuationReachesTheSoundBeforeOrAfterTheEffects)
{
    Choose("TestSpatializer", "");
    for (bool post : {false, true})
    {
        AudioSource* source = NewSource(Vector3f(3, 0, 2), 1.0f);
        // The placement is set before spatializing is turned on, because SetSpatialize already
        // makes the instance: the next check finds it before Play.
        source->SetSpatializePostEffects(post);
        source->SetSpatialize(true);
        ASSERT_NE(source->GetSpatializerDSP(), nullptr);
        source->SetLoop(true);
        source->Play();
        AudioFrame();
        AudioFrame();
        EXPECT_FLOAT_EQ(source->GetParameterCache().distanceAttenuation, 0.25f);
        EXPECT_EQ(source->GetMainChannel()->GetDistanceAttenuation(), 1.0f);
        // The 0.25 must be applied in just one place. Placed after the effects it is the input's
        // mix; placed before them the mix stays 1 and the volume carries it. The channel's own
        // distance attenuation stays 1 both times.
        EXPECT_EQ(InputMix(source->GetSpatializerDSP()), post ? 0.25f : 1.0f);
        std::vector<float> out = Mix(4096);
        float left = 0.0f, right = 0.0f;
        // Samples alternate left and right. Testing i + 1 against the size keeps each pair inside
        // the buffer, and also holds for an empty one, where size() - 1 would wrap round.
        for (size_t i = 0; i + 1 < out.size(); i += 2)
        {
            left = std::max(left, std::fabs(out[i]));
            right = std::max(right, std::fabs(out[i + 1]));
        }
        // Half-scale mono at the centre at constant power, times 0.25.
        EXPECT_NEAR(left, 0.5f * 0.70710678f * 0.25f, 1e-3f) << "post " << post;
        EXPECT_FLOAT_EQ(left, right) << "post " << post;
        // The source loops, so left alive it would add its sound to the mix of the second pass.
        // Its entry is popped as well, so that the list keeps no pointer to a destroyed object.
        source->Stop(true);
        DestroyGameObjectHierarchy(*objects.back());
        objects.pop_back();
    }
}

TEST_F(AudioSourceSpatializer, SitsAfterTheFiltersOrOnTheDryGroup)
{
    Choose("TestSpatializer", "");
    AudioSource* source = NewSource(Vector3f(0, 0, 1), 1.0f);
    GameObject& go = *source->GetGameObjectPtr();
    AudioHighPassFilter* a = AddFilter<AudioHighPassFilter>(go, "AudioHighPassFilter");
    AudioLowPassFilter* b = AddFilter<AudioLowPassFilter>(go, "AudioLowPassFilter");
    AudioEchoFilter* c = AddFilter<AudioEchoFilter>(go, "AudioEchoFilter");
    source->SetSpatializePostEffects(true);
    // The trace starts after the filters were added, so it records the units that SetSpatialize
    // and Play put into the groups.
    KitTrace trace("ChannelGroup::addDSP");
    source->SetSpatialize(true);
    source->Play();
    DSP* spatializer = source->GetSpatializerDSP();
    ASSERT_NE(spatializer, nullptr);
    char expected[256];
    // The four lines are searched for as one block: other additions may come before or after it,
    // but none in between. With 64-bit pointers a line takes at most 41 characters, so 164 in all
    // fit the buffer.
    std::snprintf(expected, sizeof(expected), "ChannelGroup::addDSP(%p)\nChannelGroup::addDSP(%p)\nChannelGroup::addDSP(%p)\nChannelGroup::addDSP(%p)\n",
        (void*)a->GetDSP(), (void*)b->GetDSP(), (void*)c->GetDSP(), (void*)spatializer);
    EXPECT_NE(trace.Joined().find(expected), std::string::npos) << trace.Joined();
    // The sound passes A, B, C, then the spatializer, last before the wet group's head.
    DSP* unit = InputOf(HeadOf(source->GetWetGroup()));
    // The walk runs from the output back to the source, so the list is the reverse of the order of
    // adding. The last step also asks for the input of A, which must therefore have one.
    for (DSP* next : {spatializer, c->GetDSP(), b->GetDSP(), a->GetDSP()})
    {
        EXPECT_EQ(unit, next);
        unit = InputOf(unit);
    }
    // Bypassed effects: on the dry group even though placed after them.
    source->SetBypassEffects(true);
    EXPECT_EQ(InputOf(HeadOf(source->GetDryGroup())), spatializer);
    EXPECT_NE(InputOf(HeadOf(source->GetWetGroup())), spatializer);
}

TEST_F(AudioSourceSpatializer, AMissingPluginWarnsAndTheSourcePlaysWithoutOne)
{
    // The library is loaded and registered, but holds no spatializer of this name, so it is the
    // lookup that finds nothing.
    Choose("NoSuchSpatializer", "", false, true);
    AudioSource* source = NewSource(Vector3f(0, 0, 1), 1.0f);
    LogCapture log;
    source->SetSpatialize(true);
    source->Play();
    // Each time the groups are set up with the wish for one.
    EXPECT_GE(log.Count("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project settings, "
                        "but the associated plugin was not found or initialized properly. Please make sure that the selected spatializer "
                        "is compatible with the target."),
        1u);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
    EXPECT_EQ(source->GetSpatializerDSP(), nullptr);
    EXPECT_TRUE(source->IsPlaying());
    float value = 0.0f;
    // With no instance there is nowhere to put or read a value, so both calls answer false.
    EXPECT_FALSE(source->SetSpatializerFloat(0, 0.5f));
    EXPECT_FALSE(source->GetSpatializerFloat(0, &value));
}

TEST_F(AudioSourceSpatializer, ScriptParametersReachTheSpatializer)
{
    Choose("TestSpatializer", "");
    AudioSource* source = NewSource(Vector3f(0, 0, 1), 1.0f);
    source->SetSpatialize(true);
    float value = 0.0f;
    // Nothing has set parameter 1 yet, so 0.2 is the plug-in's own default. The calls work without
    // Play, since SetSpatialize has made the instance.
    ASSERT_TRUE(source->GetSpatializerFloat(1, &value));
    EXPECT_EQ(value, 0.2f);
    EXPECT_TRUE(source->SetSpatializerFloat(1, 0.75f));
    ASSERT_TRUE(source->GetSpatializerFloat(1, &value));
    EXPECT_EQ(value, 0.75f);
    EXPECT_FALSE(source->SetSpatializerFloat(7, 0.5f));
    // Turning it off lets the instance go.
    source->SetSpatialize(false);
    EXPECT_EQ(source->GetSpatializerDSP(), nullptr);
}

TEST_F(AudioSourceSpatializer, VirtualizedEffectsRestWhileNothingIsHeard)
{
    Choose("TestSpatializer", "", true);
    AudioSource* source = NewSource(Vector3f(0, 0, 1), 1.0f);
    AudioLowPassFilter* lowPass = AddFilter<AudioLowPassFilter>(*source->GetGameObjectPtr(), "AudioLowPassFilter");
    source->SetSpatialize(true);
    auto active = [](DSP* dsp) {
        bool on = false;
        EXPECT_EQ(dsp->getActive(&on), OK);
        return on;
    };
    // No channel counts as all virtual.
    source->UpdatePlayingChannels();
    // The resting state is checked first, because units that are active after Play would look the
    // same with virtualizing off.
    EXPECT_FALSE(active(source->GetSpatializerDSP()));
    EXPECT_FALSE(active(lowPass->GetDSP()));
    source->Play();
    AudioFrame();
    EXPECT_TRUE(active(source->GetSpatializerDSP()));
    EXPECT_TRUE(active(lowPass->GetDSP()));
}

TEST_F(AudioSourceSpatializer, AmbisonicClipsGetADecoderWithTheValuesScriptsSet)
{
    AudioClip::Definition d;
    d.frequency = kRate;
    d.channels = 1;
    d.length = 1.0f;
    d.ambisonic = true;
    d.resource.m_Source = "tone.wav";
    AudioClip* ambisonic = NewObject<AudioClip>();
    ambisonic->SetDefinition(d);
    ambisonic->AwakeFromLoad(kDefaultAwakeFromLoad);
    clips.push_back(ambisonic);

    // Without a chosen decoder: nothing to keep, and the clip plays undecoded with a warning.
    {
        AudioSource* source = NewSource(Vector3f(0, 0, 1), 1.0f);
        source->SetAudioClip(ambisonic);
        // This block must run before a decoder is chosen below. The log capture starts after this
        // refused call, so the single warning counted comes from Play.
        EXPECT_FALSE(source->SetAmbisonicDecoderFloat(0, 0.5f));
        LogCapture log;
        source->Play();
        EXPECT_EQ(log.Count("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully. "
                            "Make sure an ambisonic decoder is selected in the audio settings."),
            1u);
        EXPECT_TRUE(source->IsPlaying());
    }

    Choose("", "TestAmbisonicDecoder");
    AudioSource* source = NewSource(Vector3f(0, 0, 1), 1.0f);
    source->SetAudioClip(ambisonic);
    float value = 0.0f;
    EXPECT_FALSE(source->GetAmbisonicDecoderFloat(1, &value));
    // Kept before any decoder exists, sent when one is made; the unset one is read back.
    EXPECT_TRUE(source->SetAmbisonicDecoderFloat(0, 0.5f));
    // The index is checked although no decoder exists yet: 0 is kept, 2 is refused.
    EXPECT_FALSE(source->SetAmbisonicDecoderFloat(2, 0.5f));
    source->Play();
    DSP* decoder = source->GetMainChannel()->GetAmbisonicDecoder();
    ASSERT_NE(decoder, nullptr);
    float sent = 0.0f;
    // Asks the decoder itself and not the source, whose getter could answer from the kept value
    // without anything having been sent.
    ASSERT_EQ(decoder->getParameter(0, &sent, nullptr, 0), OK);
    EXPECT_EQ(sent, 0.5f);
    ASSERT_TRUE(source->GetAmbisonicDecoderFloat(1, &value));
    EXPECT_EQ(value, 0.2f);
    // With a decoder running, a new value goes straight to it, with no further Play.
    EXPECT_TRUE(source->SetAmbisonicDecoderFloat(1, 0.9f));
    ASSERT_EQ(decoder->getParameter(1, &sent, nullptr, 0), OK);
    EXPECT_EQ(sent, 0.9f);
}
} // namespace audiotests
