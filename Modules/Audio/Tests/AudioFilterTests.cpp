// The built-in filter components: their fields, presets and curves, their units, and where their
// units join the mix.
#include "Modules/Audio/filters/AudioEffectFilters.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Modules/Audio/filters/AudioLowPassFilter.h"
#include "Modules/Audio/filters/AudioReverbFilter.h"
#include "Modules/Audio/filters/ReverbPresets.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace audiotests
{
namespace
{
std::string Pointer(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

float UnitParameter(SoundKit::DSP* dsp, int index)
{
    float value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(dsp->getParameter(index, &value, nullptr, 0), SoundKit::OK);
    return value;
}

bool UnitBypassed(SoundKit::DSP* dsp)
{
    bool bypass = false;
    EXPECT_EQ(dsp->getBypass(&bypass), SoundKit::OK);
    return bypass;
}
} // namespace

class AudioFilterTest : public AudioSourceTest
{
protected:
    // A filter of class T on a game object of its own with a source (or on `go`).
    template<class T>
    T* AddFilter(const char* className, GameObject* go = nullptr)
    {
        if (!go)
        {
            go = CreateGameObject("Filter", "Transform", "AudioSource", nullptr);
            objects.push_back(go);
        }
        core::string error;
        Component* added = AddComponentByName(*go, className, &error);
        EXPECT_NE(added, nullptr) << error.c_str();
        return static_cast<T*>(added);
    }
};

TEST_F(AudioFilterTest, AReverbPresetOverwritesItsTwelveFieldsAtEveryUpdate)
{
    AudioReverbFilter* reverb = AddFilter<AudioReverbFilter>("AudioReverbFilter");
    ASSERT_NE(reverb->GetDSP(), nullptr);
    // User values: every field keeps what was set.
    reverb->SetRoom(-500.0f);
    reverb->SetDryLevel(-200.0f);
    reverb->SetReflectionsDelay(0.05f);
    EXPECT_EQ(reverb->GetRoom(), -500.0f);

    KitTrace trace("DSP::setParameter");
    reverb->SetReverbPreset(4);
    const ReverbPreset& row = *FindReverbPreset(4);
    EXPECT_EQ(trace.Calls().size(), 14u) << trace.Joined();
    EXPECT_EQ(reverb->GetRoom(), float(row.room));
    EXPECT_EQ(reverb->GetRoomHF(), float(row.roomHF));
    EXPECT_EQ(reverb->GetDecayTime(), row.decayTime);
    EXPECT_EQ(reverb->GetReflectionsLevel(), float(row.reflections));
    EXPECT_EQ(reverb->GetReverbLevel(), float(row.reverb));
    EXPECT_EQ(reverb->GetDensity(), row.density);
    EXPECT_EQ(reverb->GetDryLevel(), -200.0f);
    EXPECT_EQ(reverb->GetReflectionsDelay(), 0.05f);

    reverb->SetReverbPreset(1);
    reverb->SetRoom(-500.0f);
    EXPECT_EQ(reverb->GetRoom(), -1000.0f);
    EXPECT_EQ(UnitParameter(reverb->GetDSP(), 1), -1000.0f);
    // An index before the table is user values, not a row read out of bounds.
    reverb->SetReverbPreset(-1);
    reverb->SetRoom(-500.0f);
    EXPECT_EQ(reverb->GetRoom(), -500.0f);
    EXPECT_EQ(UnitParameter(reverb->GetDSP(), 1), -500.0f);
}

TEST_F(AudioFilterTest, ConsistencyClampsEachFieldToItsRange)
{
    AudioReverbFilter* reverb = AddFilter<AudioReverbFilter>("AudioReverbFilter");
    reverb->SetLFReference(5000.0f);
    reverb->SetDecayTime(0.0f);
    reverb->CheckConsistency();
    EXPECT_EQ(reverb->GetLFReference(), 5000.0f);
    EXPECT_EQ(reverb->GetDecayTime(), 0.1f);
    reverb->SetLFReference(20000.0f);
    reverb->CheckConsistency();
    EXPECT_EQ(reverb->GetLFReference(), 10000.0f);

    AudioHighPassFilter* highPass = AddFilter<AudioHighPassFilter>("AudioHighPassFilter");
    highPass->SetCutoffFrequency(5.0f);
    highPass->SetHighpassResonanceQ(20.0f);
    EXPECT_EQ(highPass->GetCutoffFrequency(), 5.0f);
    highPass->CheckConsistency();
    EXPECT_EQ(highPass->GetCutoffFrequency(), 10.0f);
    EXPECT_EQ(highPass->GetHighpassResonanceQ(), 10.0f);
}

TEST_F(AudioFilterTest, ScriptSettersOfEchoAndChorusStoreWhatTheyDefine)
{
    AudioEchoFilter* echo = AddFilter<AudioEchoFilter>("AudioEchoFilter");
    struct Case
    {
        float set;
        float read;
    };
    // Truncated toward zero; NaN ignored; out-of-range values clamped before the conversion.
    const Case cases[] = {{2.7f, 2.0f}, {std::numeric_limits<float>::quiet_NaN(), 2.0f}, {-5.0f, 0.0f}, {1e20f, 4294967295.0f}};
    for (const Case& c : cases)
    {
        echo->SetDelay(c.set);
        EXPECT_EQ(echo->GetDelay(), c.read) << c.set;
    }
    AudioChorusFilter* chorus = AddFilter<AudioChorusFilter>("AudioChorusFilter");
    chorus->SetFeedback(0.7f);
    EXPECT_EQ(chorus->GetFeedback(), 0.0f);
}

TEST_F(AudioFilterTest, LowPassCutoffLivesInItsCurve)
{
    AudioLowPassFilter* lowPass = AddFilter<AudioLowPassFilter>("AudioLowPassFilter");
    // A filter stored without keys gets the default key.
    lowPass->SetCustomCutoffCurve(AnimationCurve());
    EXPECT_EQ(lowPass->GetCustomCutoffCurve().GetKeyCount(), 0);
    lowPass->CheckConsistency();
    ASSERT_EQ(lowPass->GetCustomCutoffCurve().GetKeyCount(), 1);
    EXPECT_FLOAT_EQ(lowPass->GetCustomCutoffCurve().GetKey(0).value, 0.22727273f);
    EXPECT_NEAR(lowPass->GetCutoffFrequency(), 5007.7f, 0.1f);

    struct Case
    {
        float set, read;
    };
    for (const Case& c : {Case{5000.0f, 5000.0f}, Case{30000.0f, 22000.0f}, Case{0.0f, 10.0f}})
    {
        lowPass->SetCutoffFrequency(c.set);
        EXPECT_NEAR(lowPass->GetCutoffFrequency(), c.read, 0.01f) << c.set;
    }

    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(50.0f, 0.0f));
    lowPass->SetCustomCutoffCurve(curve);
    ASSERT_EQ(lowPass->GetCustomCutoffCurve().GetKeyCount(), 2);
    EXPECT_EQ(lowPass->GetCustomCutoffCurve().GetKey(1).time, 1.0f);
    // Halfway to a source's maximum distance the curve is halfway down.
    EXPECT_NEAR(lowPass->CutoffAtDistance(25.0f, 50.0f), AudioLowPassFilter::CutoffOfCurveValue(0.5f), 1.0f);
    // A maximum distance of 0 uses the first key.
    EXPECT_EQ(lowPass->CutoffAtDistance(25.0f, 0.0f), 22000.0f);

    // A curve ending at time 0 cannot be normalised: it is kept as given, with finite keys.
    AnimationCurve endsAtZero;
    endsAtZero.AddKey(Keyframe(-2.0f, 0.5f));
    endsAtZero.AddKey(Keyframe(0.0f, 0.25f));
    lowPass->SetCustomCutoffCurve(endsAtZero);
    EXPECT_EQ(lowPass->GetCustomCutoffCurve().GetKey(0).time, -2.0f);
    EXPECT_EQ(lowPass->GetCustomCutoffCurve().GetKey(1).time, 0.0f);
}

// A filter stored disabled gets, when its source gathers it, a bypassed unit with the kit's
// defaults; enabling the filter pushes its parameters and clears the bypass.
TEST_F(AudioFilterTest, AFilterLoadedDisabledGetsABypassedUnitUntilEnabled)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 1));
    source->Play();
    AudioEchoFilter* echo = NewObject<AudioEchoFilter>();
    echo->Reset();
    echo->SetEnabled(false);
    echo->SetDelay(100.0f);
    source->GetGameObjectPtr()->AppendComponent(echo);
    source->SetupFilterChain();
    SoundKit::DSP* dsp = echo->GetDSP();
    ASSERT_NE(dsp, nullptr);
    EXPECT_TRUE(UnitBypassed(dsp));
    EXPECT_EQ(UnitParameter(dsp, 0), 500.0f);

    echo->SetEnabled(true);
    EXPECT_FALSE(UnitBypassed(dsp));
    EXPECT_EQ(UnitParameter(dsp, 0), 100.0f);
    echo->SetEnabled(false);
    EXPECT_TRUE(UnitBypassed(dsp));
}

TEST_F(AudioFilterTest, ASourceChainsItsFiltersInComponentOrder)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 1));
    GameObject& go = *source->GetGameObjectPtr();
    AudioHighPassFilter* highPass = AddFilter<AudioHighPassFilter>("AudioHighPassFilter", &go);
    AudioLowPassFilter* lowPass = AddFilter<AudioLowPassFilter>("AudioLowPassFilter", &go);
    AudioEchoFilter* echo = AddFilter<AudioEchoFilter>("AudioEchoFilter", &go);
    KitTrace trace("ChannelGroup::addDSP");
    source->Play();
    // Every rebuild adds them in component order.
    const std::string once = "ChannelGroup::addDSP(" + Pointer(highPass->GetDSP()) + ")\nChannelGroup::addDSP(" + Pointer(lowPass->GetDSP()) +
                             ")\nChannelGroup::addDSP(" + Pointer(echo->GetDSP()) + ")\n";
    const std::string joined = trace.Joined();
    ASSERT_FALSE(joined.empty());
    for (size_t at = 0; at < joined.size(); at += once.size())
        EXPECT_EQ(joined.substr(at, once.size()), once) << joined;
    // The wet group's head takes the last unit, which takes the one before: the sound passes the
    // high-pass first.
    SoundKit::DSP* unit = nullptr;
    ASSERT_EQ(source->GetWetGroup()->getDSPHead(&unit), SoundKit::OK);
    for (AudioFilter* filter : {static_cast<AudioFilter*>(echo), static_cast<AudioFilter*>(lowPass), static_cast<AudioFilter*>(highPass)})
    {
        ASSERT_EQ(unit->getInput(0, &unit, nullptr), SoundKit::OK);
        EXPECT_EQ(unit, filter->GetDSP());
    }

    // One added while the source plays joins at once.
    trace.Clear();
    AudioDistortionFilter* distortion = AddFilter<AudioDistortionFilter>("AudioDistortionFilter", &go);
    ASSERT_NE(distortion->GetDSP(), nullptr);
    EXPECT_NE(trace.Joined().find("ChannelGroup::addDSP(" + Pointer(distortion->GetDSP()) + ")"), std::string::npos) << trace.Joined();
}

TEST_F(AudioFilterTest, ALowPassOnASourceIsHeardAndFollowsTheCurve)
{
    auto peak = [&](float cutoff) {
        AudioSource* source = NewSource(Vector3f(0, 0, 1));
        if (cutoff > 0.0f)
            AddFilter<AudioLowPassFilter>("AudioLowPassFilter", source->GetGameObjectPtr())->SetCutoffFrequency(cutoff);
        source->Play();
        AudioFrame();
        source->UpdatePlayingChannels();
        Mix(4800);
        const float p = Peak(Mix(9600));
        source->Stop(true);
        return p;
    };
    const float open = peak(0.0f);
    ASSERT_GT(open, 0.1f);
    // The 1 kHz tone a decade above a 100 Hz cutoff of a second-order section: about -40 dB.
    EXPECT_LT(peak(100.0f) / open, 0.1f);
    EXPECT_NEAR(peak(20000.0f) / open, 1.0f, 0.02f);
}

TEST_F(AudioFilterTest, AListenerPutsItsFiltersIntoTheEffectsGroup)
{
    KitTrace trace("ChannelGroup::addDSP");
    AudioEchoFilter* echo = AddFilter<AudioEchoFilter>("AudioEchoFilter", listenerObject);
    ASSERT_NE(echo->GetDSP(), nullptr);
    EXPECT_NE(trace.Joined().find("ChannelGroup::addDSP(" + Pointer(echo->GetDSP()) + ")"), std::string::npos) << trace.Joined();
    SoundKit::DSP* output = nullptr;
    EXPECT_EQ(echo->GetDSP()->getOutput(0, &output, nullptr), SoundKit::OK);
}

// A filter with no source or listener beside it still lets go of its unit when the sound system
// closes, so nothing of the closed system is used afterwards.
TEST_F(AudioFilterTest, AFilterWithoutOwnerSurvivesASoundSystemReset)
{
    // As stored data can have it: no component adding rule stands between them.
    GameObject* go = CreateGameObject("Filter", "Transform", nullptr);
    objects.push_back(go);
    AudioEchoFilter* echo = NewObject<AudioEchoFilter>();
    echo->Reset();
    go->AppendComponent(echo);
    ASSERT_NE(echo->GetDSP(), nullptr);
    manager->ResetSoundSystem();
    EXPECT_EQ(echo->GetDSP(), nullptr);
    echo->SetDecayRatio(0.25f);
    SoundKit::DSP* fresh = echo->GetOrCreateDSP();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(UnitParameter(fresh, 1), 0.25f);
}
} // namespace audiotests

namespace audiotests
{
namespace
{
std::string LowPassFile(int version, const std::string& curveKeys)
{
    return std::string(R"({"types": [{"classID": 169, "className": "AudioLowPassFilter", "version": )") + std::to_string(version) +
           R"(, "fields": [{"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true},
        {"name": "m_LowpassResonanceQ", "type": "float"},
        {"name": "lowpassLevelCustomCurve", "type": "AnimationCurve", "version": 2, "fields": [
            {"name": "m_Curve", "type": "vector", "align": true, "array": {"type": "Keyframe", "version": 2, "fields": [
                {"name": "time", "type": "float"}, {"name": "value", "type": "float"},
                {"name": "inSlope", "type": "float"}, {"name": "outSlope", "type": "float"}]}},
            {"name": "m_PreInfinity", "type": "int"}, {"name": "m_PostInfinity", "type": "int"}, {"name": "m_RotationOrder", "type": "int"}]}]}],
        "objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 1, "m_LowpassResonanceQ": 3,
            "lowpassLevelCustomCurve": {"m_Curve": [)" + curveKeys + R"(], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}}}]})";
}
} // namespace

// Older data stored the cutoff curve over world distance: it is brought to the source's
// normalised distance when the filter wakes beside a source (once, however often it wakes), and
// kept as stored when the source reaches no distance.
TEST_F(AudioFilterTest, AnOldLowPassCurveIsNormalisedByItsSourcesMaximumDistance)
{
    struct Case
    {
        int version;
        float maxDistance;
        float lastKeyTime;
    };
    const Case cases[] = {{2, 50.0f, 1.0f}, {2, 0.0f, 50.0f}, {3, 50.0f, 50.0f}};
    for (const Case& c : cases)
    {
        AudioSource* source = NewSource(Vector3f(0, 0, 1));
        source->SetMaxDistance(c.maxDistance);
        AudioLowPassFilter* lowPass = NewObject<AudioLowPassFilter>();
        std::vector<uint8_t> file = WriteSerializedFileWithPython(LowPassFile(c.version, R"({"time": 0, "value": 1}, {"time": 50, "value": 0})"));
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *lowPass));
        serialized->Release();
        EXPECT_EQ(lowPass->GetNeedsCurveRescale(), c.version <= 2);
        EXPECT_EQ(lowPass->GetLowpassResonanceQ(), 3.0f);
        source->GetGameObjectPtr()->AppendComponent(lowPass);
        lowPass->AwakeFromLoad(kDefaultAwakeFromLoad);
        lowPass->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_EQ(lowPass->GetCustomCutoffCurve().GetKeyCount(), 2);
        EXPECT_FLOAT_EQ(lowPass->GetCustomCutoffCurve().GetKey(1).time, c.lastKeyTime) << c.version << " " << c.maxDistance;
    }
}
} // namespace audiotests
