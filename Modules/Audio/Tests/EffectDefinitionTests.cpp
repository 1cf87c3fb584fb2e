/*
 * Checks how effect definitions get from native plug-ins and the kit's built-in types into the
 * manager's registry, and how units made from them behave. Registered libraries are read into
 * handles whose records hold the checked definition and the kit description with the bridge
 * callbacks. InstantiateEffect turns a handle into a unit that keeps its record alive by itself.
 * Some tests mix blocks through the manager, while others call the bridge callbacks directly to
 * control ticks and buffers. Plug-in registrations are global, so the fixture resets them on both
 * sides of a test.
 */
#include "Modules/Audio/Tests/AudioTestFixture.h"

#include <cstring>
#include <dlfcn.h>
#include <vector>

#include "Modules/Audio/AudioEffectHostState.h"
#include "Modules/Audio/Tests/Plugins/TestEffectLog.h"
#include "Modules/Audio/effects/AudioEffectDefinition.h"
#include "Modules/Audio/sound/SoundChannel.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;

// Adds a clean plug-in registry and a started sound system to the audio fixture, since units
// cannot be made without a system.
class EffectDefinitions : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        // Emptied before the start, so that plug-ins registered by an earlier test cannot appear
        // in this one's lists.
        ResetNativePluginRegistryForTests();
        Start();
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
    }
    void TearDown() override
    {
        // Registrations go while the manager still exists, because the base class destroys it.
        ResetNativePluginRegistryForTests();
        AudioTest::TearDown();
    }
    // The libraries stay open for the process, as the player keeps its plug-ins.
    static void Register(const char* path)
    {
        // Opening a path that is already loaded gives the same library again, so several tests can
        // register one plug-in. A failed ASSERT here leaves this helper but not the test that
        // called it.
        void* library = dlopen(path, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        RegisterNativePlugin(library);
    }
    // Lists the names in registry order. Asking the manager for its definitions also brings the
    // registry up to date, so some tests call this just before Find and ignore the result.
    std::vector<std::string> Names()
    {
        uint32_t count = 0;
        AudioEffectDefinitionHandle* const* handles = manager->GetAudioEffectDefinitions(&count);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i)
            names.push_back(handles[i]->record->definition.name);
        return names;
    }
    AudioEffectRegistry& Registry() { return manager->GetEffectRegistry(); }
};

TEST_F(EffectDefinitions, FirstPluginToExportANameSuppliesIt)
{
    Register(TOVAN_TEST_EFFECT_PLUGIN_A);
    LogCapture log;
    Register(TOVAN_TEST_EFFECT_PLUGIN_B);
    // The first library's two names come first, then the one name the second adds. Its own
    // "TestGain" is passed over as a duplicate and "TestBroken" is refused.
    const std::vector<std::string> expected = {"TestGain", "TestSideChain", "TestSecondOnly"};
    EXPECT_EQ(Names(), expected);
    // The first library's "TestGain" has one parameter, the second's none.
    AudioEffectDefinitionHandle* gain = Registry().Find("TestGain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->record->definition.numParameters, 1u);
    EXPECT_STREQ(gain->record->description.parameters[0].label, "%");
    EXPECT_STREQ(gain->record->definition.parameters[0].description, "Output level");
    EXPECT_EQ(log.Count("The audio effect 'TestBroken' of the native plug-in 'libAudioTestEffectPluginB.so' is refused"), 1u) << log.All();

    dynamic_array<AudioEffectDefinitionHandle*> spatializers;
    // Collect filters by kind, and the one spatializer found must be the very handle that Find
    // returned.
    Registry().Collect(kAudioEffectSpatializer, spatializers);
    ASSERT_EQ(spatializers.size(), 1u);
    EXPECT_EQ(spatializers[0], gain);
}

// A unit keeps its record when no plug-in exports the name any more.
TEST_F(EffectDefinitions, UnitsOutliveTheirDefinitionsLeavingTheRegistry)
{
    Register(TOVAN_TEST_EFFECT_PLUGIN_B);
    ASSERT_EQ(Names().size(), 2u);
    // The plug-in writes its counts here through the pointer given to InstantiateEffect, so this
    // has to live until the unit is released.
    TestEffectLog log = {};
    DSP* unit = InstantiateEffect(*Registry().Find("TestSecondOnly"), *manager->GetFMODSystem(), &log, nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(log.creates, 1);
    // The registry loses the definition while the unit exists. The mixing and release below show
    // that the unit still reaches the plug-in's callbacks.
    ResetNativePluginRegistryForTests();
    EXPECT_TRUE(Names().empty());
    ASSERT_EQ(manager->GetChannelGroup_FX_UseVolume()->addDSP(unit, nullptr), OK);
    MixBlocks(1);
    EXPECT_EQ(log.processCalls, 1);
    EXPECT_EQ(log.lastHostVersion, kAudioEffectHostVersion);
    // Releasing the unit is what runs the plug-in's release callback, counted on the next line.
    EXPECT_EQ(unit->release(), OK);
    EXPECT_EQ(log.releases, 1);
}

TEST_F(EffectDefinitions, NoneWhileAudioIsDisabled)
{
    Register(TOVAN_TEST_EFFECT_PLUGIN_A);
    manager->SetDisableAudio(true);
    // Starts at a value other than 0 to show that the count is written even when null is returned.
    uint32_t count = 7;
    EXPECT_EQ(manager->GetAudioEffectDefinitions(&count), nullptr);
    EXPECT_EQ(count, 0u);
    manager->SetDisableAudio(false);
}

// A side-chain target hears its buffer only when its blocks follow one another; after a gap the
// buffer holds stale samples and is cleared first.
TEST_F(EffectDefinitions, SideChainAfterAGapIsEmpty)
{
    Register(TOVAN_TEST_EFFECT_PLUGIN_A);
    Names();
    const unsigned frames = 1024;
    // The side chain is mono and one block long. Filled with ones, its sum equals the number of
    // frames, which tells a heard buffer from a cleared one.
    std::vector<float> sideChain(frames), in(frames, 1.0f), out(frames);
    TestEffectLog log = {};
    int additional = 0;
    DSP* unit = InstantiateEffect(*Registry().Find("TestSideChain"), *manager->GetFMODSystem(), &log, sideChain.data(), &additional);
    ASSERT_NE(unit, nullptr);
    // The bridge's read callback is called directly, without the mixer, so that the test can set
    // the tick for each block itself.
    const DSPDescription& bridge = Registry().Find("TestSideChain")->record->description;
    DSPState state = {unit, nullptr};
    std::atomic<uint64_t>& tick = GetAudioEffectHostState().dspTick;
    struct Step
    {
        uint64_t tick;
        float heard;
    };
    // The first block follows tick 0; the third comes two blocks after the second.
    const Step steps[] = {{frames, float(frames)}, {2 * frames, float(frames)}, {4 * frames, 0.0f}, {5 * frames, float(frames)}};
    for (const Step& step : steps)
    {
        // Refilled for each step because the bridge clears the buffer after the call. Without
        // this, a later block would hear silence whatever its tick.
        std::fill(sideChain.begin(), sideChain.end(), 1.0f);
        tick = step.tick;
        ASSERT_EQ(bridge.read(&state, in.data(), out.data(), frames, 1, 1), OK);
        EXPECT_EQ(log.sideChainSum, step.heard) << step.tick;
        EXPECT_EQ(sideChain[0], 0.0f) << "cleared after the call";
    }
    EXPECT_TRUE(log.lastFlags & kAudioEffectStateSideChainTarget);
    EXPECT_EQ(log.lastAdditional, &additional);
    EXPECT_EQ(out[0], 0.5f);
    unit->release();
}

TEST_F(EffectDefinitions, SpatializerUnitsGetIdentityMatrices)
{
    Register(TOVAN_TEST_EFFECT_PLUGIN_A);
    Names();
    void* data = nullptr;
    DSP* unit = InstantiateEffect(*Registry().Find("TestGain"), *manager->GetFMODSystem(), nullptr, nullptr, nullptr, &data);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(data, nullptr);
    const float* matrices = static_cast<const float*>(data);
    // The data holds two 4x4 matrices of 16 floats, one after the other. Indices 0, 5, 10 and 15
    // are the diagonal, which are the multiples of 5.
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(matrices[16 * m + i], (i % 5 == 0) ? 1.0f : 0.0f);
    unit->release();
}

// A definition without a process callback leaves what the kit gave as output.
TEST_F(EffectDefinitions, MissingCallbacksDoNothing)
{
    AudioEffectDefinition definition = {};
    // Both sizes must be filled in even for an empty definition, since a record that declares too
    // small a size is refused.
    definition.structSize = sizeof(definition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::strcpy(definition.name, "Empty");
    AudioEffectDefinitionHandle handle;
    ASSERT_TRUE(CreateHandleForDefinition(handle, definition, "engine"));
    DSP* unit = InstantiateEffect(handle, *manager->GetFMODSystem(), nullptr, nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    // Dropped before the unit is used, so the calls below work only if the unit holds its own
    // reference to the record.
    ReleaseDefinitionHandle(handle);
    // The output starts at 9, a value the input does not hold, so neither a copy of the input nor
    // a clear could pass unnoticed.
    float in[4] = {1, 2, 3, 4}, out[4] = {9, 9, 9, 9};
    DSPState state = {unit, nullptr};
    // The unit's record lives on through the unit: its callbacks are still the bridge's.
    void* userData = nullptr;
    ASSERT_EQ(unit->getUserData(&userData), OK);
    const DSPDescription& bridge = static_cast<AudioEffectState*>(userData)->record->description;
    EXPECT_EQ(bridge.read(&state, in, out, 4, 1, 1), OK);
    EXPECT_EQ(out[0], 9.0f);
    // The definition declares no parameters and has no setter, yet setting index 0 is accepted and
    // does nothing.
    EXPECT_EQ(bridge.setParameter(&state, 0, 1.0f), OK);
    unit->release();
}

TEST(EffectDefinitionRecords, PluginRecordsAreReadWithinTheirDeclaredSizes)
{
    struct Case
    {
        uint32_t structSize;
        uint32_t parameterStructSize;
        uint32_t numParameters;
        bool accepted;
    };
    // Sizes of 136 and 64 are accepted, and larger ones too, as from a plug-in built with longer
    // records. A smaller size of either kind is refused, and so are 257 parameters, which must
    // happen before the two-record table is read.
    const Case cases[] = {
        {136, 64, 0, true},
        {100, 64, 0, false},
        {136, 32, 0, false},
        {136, 64, 257, false},
        {200, 96, 2, true},
    };
    // Parameter records of 96 bytes: the engine reads the first 64 of each.
    std::vector<uint8_t> table(2 * 96, 0);
    // The name lies at the start of the second record. A reader stepping by 64 bytes instead of
    // the declared 96 would find zeros there and get an empty name.
    std::memcpy(table.data() + 96, "Second", 7);
    for (const Case& c : cases)
    {
        AudioEffectDefinition definition = {};
        definition.structSize = c.structSize;
        definition.parameterStructSize = c.parameterStructSize;
        definition.numParameters = c.numParameters;
        definition.parameters = reinterpret_cast<AudioEffectParameterDefinition*>(table.data());
        // A name that fills its 32 bytes without an end.
        std::memset(definition.name, 'n', sizeof(definition.name));
        LogCapture log;
        // The record is counted by reference and made on the heap, so it is given back with
        // Release whether or not the definition was accepted.
        AudioEffectDefinitionRecord* record = TOVAN_NEW(AudioEffectDefinitionRecord, kMemAudio)();
        EXPECT_EQ(MakeDefinitionFromPlugin(*record, definition, "libwide.so"), c.accepted) << c.structSize;
        EXPECT_EQ(log.Count("of the native plug-in 'libwide.so' is refused"), c.accepted ? 0u : 1u) << log.All();
        if (c.accepted)
        {
            // The copy keeps 31 characters and uses the last byte for the end mark, so the unended
            // name cannot run on into the next field.
            EXPECT_EQ(std::strlen(record->definition.name), 31u);
            EXPECT_EQ(record->description.numParameters, int(c.numParameters));
            if (c.numParameters == 2)
            {
                EXPECT_STREQ(record->description.parameters[1].name, "Second");
            }
        }
        record->Release();
    }
}

TEST(EffectDefinitionRecords, EngineDescribedParametersFollowTheDisplayRules)
{
    struct Case
    {
        const char* label;
        float max;
        const char* shownUnit;
        float scale;
        float exponent;
    };
    // A percentage with a maximum of 1 is shown times 100, so 0.5 reads as 50, while one with a
    // maximum of 2 is shown as it is. Frequencies and times get an exponent of 3 whatever the case
    // of their label: "hz" is respelled "Hz", but "MS" stays as written.
    const Case cases[] = {
        {"%", 1.0f, "%", 100.0f, 1.0f},
        {"%", 2.0f, "%", 1.0f, 1.0f},
        {"hz", 20000.0f, "Hz", 1.0f, 3.0f},
        {"MS", 5000.0f, "MS", 1.0f, 3.0f},
        {"dB", 0.0f, "dB", 1.0f, 1.0f},
    };
    std::vector<DSPParameterDescription> parameters;
    for (const Case& c : cases)
    {
        DSPParameterDescription parameter = {};
        parameter.max = c.max;
        std::strcpy(parameter.name, "p");
        std::strcpy(parameter.label, c.label);
        parameter.description = "text";
        parameters.push_back(parameter);
    }
    DSPDescription description = {};
    std::strcpy(description.name, "FMOD Echo");
    description.numParameters = int(parameters.size());
    description.parameters = parameters.data();
    AudioEffectDefinitionRecord* record = TOVAN_NEW(AudioEffectDefinitionRecord, kMemAudio)();
    MakeDefinitionFromDSPDescription(*record, description);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const AudioEffectParameterDefinition& parameter = record->parameters[i];
        EXPECT_STREQ(parameter.unit, cases[i].shownUnit);
        EXPECT_STREQ(record->kitParameters[i].label, cases[i].shownUnit);
        EXPECT_EQ(parameter.displayScale, cases[i].scale) << cases[i].label;
        EXPECT_EQ(parameter.displayExponent, cases[i].exponent) << cases[i].label;
        // This compares the pointers, not the text: both parameter tables must share one
        // description string.
        EXPECT_EQ(parameter.description, record->kitParameters[i].description);
    }
    record->Release();

    struct Name
    {
        const char* kit;
        const char* shown;
    };
    // The prefix is removed only together with the space and a name after it, so "FMOD" alone
    // stays whole and is not left empty.
    const Name names[] = {{"FMOD Echo", "Echo"}, {"Mixer", "Mixer"}, {"FMOD", "FMOD"}};
    for (const Name& n : names)
    {
        char shown[32];
        BuiltInEffectName(n.kit, shown);
        EXPECT_STREQ(shown, n.shown);
    }
}

TEST_F(EffectDefinitions, BuiltInTypesAreDescribedOrMarkedFailed)
{
    AudioEffectDefinitionHandle* mixer = Registry().AddBuiltInType(*manager->GetFMODSystem(), DSP_TYPE_MIXER);
    EXPECT_FALSE(mixer->failed);
    EXPECT_STREQ(mixer->record->definition.name, "Mixer");
    EXPECT_NE(InstantiateEffect(*mixer, *manager->GetFMODSystem(), nullptr, nullptr, nullptr), nullptr);
    LogCapture log;
    // A type the kit cannot make still yields a handle, marked as failed, so callers have to check
    // the mark and not just for null.
    AudioEffectDefinitionHandle* unknown = Registry().AddBuiltInType(*manager->GetFMODSystem(), DSPType(99));
    EXPECT_TRUE(unknown->failed);
    EXPECT_EQ(log.Count("Instantiation of FMOD effect type 99 failed"), 1u) << log.All();
    // Built-in handles stay through refreshes.
    EXPECT_EQ(Names().size(), 2u);
}
} // namespace audiotests

namespace audiotests
{
// The settings name the chosen plug-ins: a name is confirmed only against a loaded plug-in's
// definition of the right kind, and a channel makes its decoder from the chosen one.
TEST_F(EffectDefinitions, ChosenPluginsAreFoundByNameAndKind)
{
    // The shared field list leaves out the last stored field, so it is added here to complete the
    // layout.
    const std::string fields = std::string(kStoredFields) + R"(, {"name": "m_VirtualizeEffects", "type": "bool", "align": true})";
    bool throughTree = false;
    ASSERT_TRUE(ReadSettingsWrittenByPython(*manager, fields,
        R"({"m_Volume": 1, "m_SampleRate": 0, "m_DSPBufferSize": 0, "m_VirtualVoiceCount": 512, "m_RealVoiceCount": 32,
            "m_SpatializerPlugin": "TestGain", "m_AmbisonicDecoderPlugin": "TestSideChain"})", &throughTree));
    // The stored name alone makes this true. The definition and the confirmed name stay empty
    // until a loaded plug-in exports it.
    EXPECT_TRUE(manager->HasSpatializer());
    EXPECT_EQ(manager->GetSpatializerDefinition(), nullptr);
    EXPECT_STREQ(manager->GetSpatializerPluginName().c_str(), "");

    Register(TOVAN_TEST_EFFECT_PLUGIN_A);
    ASSERT_NE(manager->GetSpatializerDefinition(), nullptr);
    EXPECT_STREQ(manager->GetSpatializerPluginName().c_str(), "TestGain");
    // "TestSideChain" is no spatializer.
    EXPECT_EQ(manager->GetAmbisonicDecoderDefinition(kAudioEffectSpatializer), nullptr);
    EXPECT_NE(manager->GetAmbisonicDecoderDefinition(kAudioEffectSideChainTarget), nullptr);
    EXPECT_STREQ(manager->GetAmbisonicDecoderPluginName(kAudioEffectSideChainTarget).c_str(), "TestSideChain");

    CreateSoundExInfo info = {};
    info.cbSize = sizeof(info);
    // The length is in bytes: 4410 mono frames of two bytes make 8820, a tenth of a second at
    // 44100.
    info.length = 4410 * sizeof(int16_t);
    info.numChannels = 1;
    info.defaultFrequency = 44100;
    info.format = SOUND_FORMAT_PCM16;
    SoundHandle sound;
    ASSERT_EQ(GetSoundManager()->CreateSoundInternal(nullptr, MODE_OPENUSER | MODE_CREATESAMPLE, &info, sound, 0), OK);
    SoundChannel channel = sound.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    int ownerData = 0;
    EXPECT_EQ(channel->CreateAmbisonicDecoder(kAudioEffectSpatializer, &ownerData), nullptr);
    DSP* decoder = channel->CreateAmbisonicDecoder(kAudioEffectSideChainTarget, &ownerData);
    ASSERT_NE(decoder, nullptr);
    // A second request gives back the decoder the channel already has and does not add another.
    EXPECT_EQ(channel->CreateAmbisonicDecoder(kAudioEffectSideChainTarget, &ownerData), decoder);
    void* userData = nullptr;
    ASSERT_EQ(decoder->getUserData(&userData), OK);
    // The owner's pointer reaches the plug-in state unchanged, so it must stay valid for as long
    // as the decoder does.
    EXPECT_EQ(static_cast<AudioEffectState*>(userData)->additional, &ownerData);
    channel->Stop();
    // Stopping the channel releases its decoder. The kit then answers the old pointer with an
    // invalid handle error, which is how the test sees the release.
    EXPECT_EQ(decoder->getUserData(&userData), ERR_INVALID_HANDLE);
}
} // namespace audiotests
