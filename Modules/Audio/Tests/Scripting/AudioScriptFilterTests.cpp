// Script filters: a script's "OnAudioFilterRead" called with each block through the shared array.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/AudioSettingsBindings.h"
#include "Modules/Audio/scripting/AudioCustomFilter.h"
#include "Modules/Audio/scripting/ScriptBufferManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

// Checks that a script's audio callback is run on the blocks passing through its sound unit, first
// by calling the read callback directly and later through real mixes of an offline sound system.
// Each test builds its own world in a child process: scripting domain, object model, audio module,
// then the sound system. Behaviours from the test assembly are put on game objects, their units
// are fetched, and blocks are pushed through them. What the script saw is read back through static
// methods of HalvingFilter, whose records are shared by all its instances in that process.
void RegisterAudioModule();

namespace
{
ScriptingImagePtr s_Scripts = nullptr;

// The engine's assemblies with the audio module's, the test scripts as the game's, the object
// model's classes and an offline sound system.
AudioManager* StartScriptFilterWorld()
{
    // The order and number matter: the 4 and the 1 below repeat the array lengths, and the user
    // assembly's image is looked up by a fixed index.
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", "TovanEngine.AudioModule.dll"};
    const char* const userAssemblies[] = {"AudioTestScripts.dll"};
    MonoManager* mono = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 4, userAssemblies, 1);
    if (!mono)
        return nullptr;
    // The message handler and the classes are initialized before any object is made; the managers
    // created further down are already objects of this model.
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    RegisterInternalCallBlock(kAudioSettingsCalls);
    mono->ReloadAssembly();
    // Guards the index below when the test assembly did not load.
    if (mono->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return nullptr;
    s_Scripts = mono->GetAssemblyImages()[kFirstUserAssemblyIndex];
    SetManagerInContext(kDelayedCallManagerSlot, NewObject<DelayedCallManager>());
    SetIsWorldPlaying(true);
    // The audio module's interface, through which behaviours make and drive their filters.
    CallbackArray<>& started = GetEngineLifecycleCallbacks().afterEngineInitialized;
    // The count before registering is the index at which the module's own callback lands. It is
    // called directly through that index, so callbacks other modules may have added are not run.
    // This needs RegisterAudioModule to append an entry.
    const uint32_t first = started.GetCount();
    ::RegisterAudioModule();
    reinterpret_cast<void (*)()>(started.GetEntry(first).function)();
    // Chosen before the manager wakes, because it only affects sound systems made afterwards.
    AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
    AudioManager* audio = NewObject<AudioManager>();
    audio->Reset();
    SetManagerInContext(kAudioManagerSlot, audio);
    audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    return audio->GetFMODSystem() ? audio : nullptr;
}

// Makes a script asset that names a class of the AudioTests namespace in the test assembly, wakes
// it, and adds a behaviour of that class. The object must already carry whatever should come
// before the script, since the order of the components decides which filter is first.
MonoBehaviour* AddFilterScriptTo(GameObject& go, const char* className, bool enabled = true)
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init(core::string(), core::string(className), core::string("AudioTests"), core::string("AudioTestScripts.dll"), false);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return AddScriptBehaviour(go, script, enabled);
}

// Puts the behaviour on a new game object of its own, named after the class, so two calls give two
// independent filters.
MonoBehaviour* AddFilterScript(const char* className, bool enabled = true)
{
    return AddFilterScriptTo(*MakeGameObject(className, true), className, enabled);
}

// Calls a static, parameterless method of HalvingFilter. No flag for an exception is passed, so a
// caller gets no word of one.
ScriptingObjectPtr CallHalving(const char* method)
{
    return InvokeStaticMethod(FindScriptingClassInImage(s_Scripts, "AudioTests", "HalvingFilter"), method, nullptr);
}

// The record has one "floats x channels" item for each call, in order and closed by a semicolon:
// "2048x2;" is a block of 1024 stereo frames.
std::string HalvingBlocks()
{
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(CallHalving("Blocks"))).c_str();
}

// The method must return a boxed int, as the result is unboxed without a check.
int HalvingInt(const char* method)
{
    return UnboxScriptingInt(CallHalving(method));
}

// Runs a unit's read callback as the mixer does; `in` holds frames x 2 samples.
std::vector<float> Read(SoundKit::DSP* dsp, const std::vector<float>& in, unsigned int frames)
{
    // Filled with -1, which no ramp sample or half of one equals, so samples the callback did not
    // write show up in a comparison. The block must fit: frames * 2 may not exceed the input's
    // size, or the callback would run past both buffers.
    std::vector<float> out(in.size(), -1.0f);
    SoundKit::DSPState state{dsp, nullptr};
    AudioCustomFilter::ReadCallback(&state, const_cast<float*>(in.data()), out.data(), frames, 2, 2);
    return out;
}

// Values climb from 0 to 0.999 in steps of 0.001 and start over every 1000 samples, so sample 1000
// is 0 again. Neighbours differ, which makes a shifted or misplaced piece visible.
std::vector<float> Ramp(size_t count)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = float(i % 1000) * 0.001f;
    return samples;
}

// Compares exactly: halving a float of this size only lowers its exponent and loses nothing. Both
// vectors must hold at least count samples.
bool Halved(const std::vector<float>& in, const std::vector<float>& out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (out[i] != in[i] * 0.5f)
            return false;
    return true;
}
} // namespace

// Blocks of 1024 and 512 stereo frames reach the script as 2048 and 1024 floats of one array; a
// block longer than the array is served in pieces, and the array shows its whole length after.
TEST(AudioScriptFilter, BlocksReachTheScriptThroughOneArrayInPiecesItHolds)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        AudioManager* audio = StartScriptFilterWorld();
        CHILD_CHECK(audio != nullptr);
        MonoBehaviour* halving = AddFilterScript("HalvingFilter");
        SoundKit::DSP* dsp = GetScriptFilterDSP(*halving, true);
        CHILD_CHECK(dsp != nullptr);
        // Starts as the opposite of the expected value, so a getBypass that reports success
        // without writing would still fail.
        bool bypass = true;
        CHILD_CHECK(dsp->getBypass(&bypass) == SoundKit::OK && !bypass);

        const int32_t capacity = audio->GetScriptBufferManager().GetDSPFilterArrayCapacity();
        // 2000 samples more than the script's array holds. The short blocks below use only the
        // beginning of it.
        const std::vector<float> in = Ramp(size_t(capacity) + 2000);
        CHILD_CHECK(Halved(in, Read(dsp, in, 1024), 2048));
        CHILD_CHECK(Halved(in, Read(dsp, in, 512), 1024));
        CHILD_CHECK(HalvingBlocks() == "2048x2;1024x2;");
        CHILD_CHECK(UnboxScriptingBoolean(CallHalving("SameArray")));

        CallHalving("Clear");
        // The whole ramp as one block. The script gets it as a first piece that fills the array
        // and a second of the remaining 2000 floats, and the output must be halved across the seam
        // as well.
        const unsigned int longFrames = unsigned(in.size() / 2);
        CHILD_CHECK(Halved(in, Read(dsp, in, longFrames), in.size()));
        CHILD_CHECK(HalvingBlocks() == std::to_string(capacity) + "x2;" + std::to_string(in.size() - size_t(capacity)) + "x2;");
        // After the shorter second piece the script must still see the array at its full length,
        // not at the 2000 floats last delivered.
        CHILD_CHECK(HalvingInt("ArrayLength") == capacity);

        // A disabled behaviour's unit is bypassed, and a block that reaches it passes unchanged.
        halving->SetEnabled(false);
        CHILD_CHECK(dsp->getBypass(&bypass) == SoundKit::OK && bypass);
        CallHalving("Clear");
        const std::vector<float> passed = Read(dsp, in, 1024);
        // Only the first 2048 samples belong to the block; the rest of the output still holds the
        // -1 it was filled with.
        CHILD_CHECK(std::equal(passed.begin(), passed.begin() + 2048, in.begin()));
        // The record was cleared just before the read, so 0 means the script was not called at
        // all, rather than called without effect.
        CHILD_CHECK(HalvingInt("Calls") == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A script that throws is logged once per block, and that block is heard as it came in.
TEST(AudioScriptFilter, AThrowingScriptPassesItsBlockOnUnchanged)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartScriptFilterWorld() != nullptr);
        SoundKit::DSP* dsp = GetScriptFilterDSP(*AddFilterScript("ThrowingFilter"), true);
        CHILD_CHECK(dsp != nullptr);
        // Exactly one block of 1024 stereo frames, which lets the whole output be compared with
        // the input below.
        const std::vector<float> in = Ramp(2048);
        LogCapture log;
        const std::vector<float> out = Read(dsp, in, 1024);
        CHILD_CHECK(out == in);
        CHILD_CHECK(log.Count("the filter failed") == 1);
        Read(dsp, in, 1024);
        CHILD_CHECK(log.Count("the filter failed") == 2);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Filters of two sources called from two threads at once never run their scripts together.
TEST(AudioScriptFilter, CallbacksOfTwoFiltersNeverOverlap)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartScriptFilterWorld() != nullptr);
        SoundKit::DSP* first = GetScriptFilterDSP(*AddFilterScript("HalvingFilter"), true);
        SoundKit::DSP* second = GetScriptFilterDSP(*AddFilterScript("HalvingFilter"), true);
        CHILD_CHECK(first && second);
        const std::vector<float> in = Ramp(2048);
        // Both threads read the same input, which nobody writes, while each Read makes its own
        // output buffer. The only things they share beyond that are the script side and the buffer
        // behind it, which is what is being tested.
        auto run = [&](SoundKit::DSP* dsp) {
            for (int i = 0; i < 20; ++i)
                Read(dsp, in, 1024);
        };
        std::thread a(run, first), b(run, second);
        // Both threads are joined before the counters are read, so the 40 calls, 20 from each, are
        // complete.
        a.join();
        b.join();
        CHILD_CHECK(HalvingInt("Calls") == 40);
        CHILD_CHECK(HalvingInt("Overlaps") == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Heard in the mix: a listener takes the script's unit into its effects group, where it halves
// what passes.
TEST(AudioScriptFilter, AListenerChainsTheScriptFilterAndTheMixIsHalved)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        AudioManager* audio = StartScriptFilterWorld();
        CHILD_CHECK(audio != nullptr);
        MonoBehaviour* halving = AddFilterScript("HalvingFilter");
        GameObject& go = *halving->GetGameObjectPtr();
        CHILD_CHECK(AddComponentByName(go, "AudioListener", nullptr) != nullptr);
        SoundKit::System* system = audio->GetFMODSystem();
        SoundKit::CreateSoundExInfo info{};
        info.cbSize = sizeof(info);
        // One second of stereo floats at 48000 Hz, counted in bytes: 48000 * 2 * 4 = 384000.
        info.length = unsigned(48000 * 2 * sizeof(float));
        info.numChannels = 2;
        info.defaultFrequency = 48000;
        info.format = SoundKit::SOUND_FORMAT_PCMFLOAT;
        SoundKit::Sound* sound = nullptr;
        CHILD_CHECK(system->createSound(nullptr, SoundKit::MODE_OPENUSER, &info, &sound) == SoundKit::OK);
        void* data = nullptr;
        unsigned int length = 0;
        CHILD_CHECK(sound->lock(0, info.length, &data, nullptr, &length, nullptr) == SoundKit::OK);
        // The locked length is in bytes, so it is divided by the sample size. Every sample gets
        // the same level, which makes the expected mix independent of the position in the sound.
        std::fill(static_cast<float*>(data), static_cast<float*>(data) + length / sizeof(float), 0.5f);
        sound->unlock(data, nullptr, length, 0);
        SoundKit::Channel* channel = nullptr;
        // Started paused, so that the channel is in the effects group before any of it is mixed.
        // Otherwise part of it could be heard without passing the filter.
        CHILD_CHECK(system->playSound(SoundKit::CHANNEL_FREE, sound, true, &channel) == SoundKit::OK);
        CHILD_CHECK(channel->setChannelGroup(audio->GetChannelGroup_FX_IgnoreVolume()) == SoundKit::OK);
        channel->setPaused(false);
        unsigned int block = 0;
        system->getDSPBufferSize(&block, nullptr);
        // Room for 2 blocks of 2 channels, matching the 2 blocks asked of mixBlocks below.
        std::vector<float> out(size_t(block) * 2 * 2);
        CHILD_CHECK(system->mixBlocks(2, out.data()) == SoundKit::OK);
        // 0.5 halved once is 0.25. A unit that was not chained would leave 0.5, and one chained
        // twice would give 0.125. The last sample shows that the second block was filtered too.
        CHILD_CHECK(out[10] == 0.25f && out[out.size() - 1] == 0.25f);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A restart releases the script filters' units and makes new ones with the bypass each had.
TEST(AudioScriptFilter, ARestartKeepsEachScriptFiltersBypass)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        AudioManager* audio = StartScriptFilterWorld();
        CHILD_CHECK(audio != nullptr);
        MonoBehaviour* enabled = AddFilterScript("HalvingFilter");
        MonoBehaviour* disabled = AddFilterScript("HalvingFilter");
        CHILD_CHECK(GetScriptFilterDSP(*disabled, true) != nullptr);
        // Disabled after its unit was made, so the unit goes into the restart with its bypass
        // already set.
        disabled->SetEnabled(false);
        CHILD_CHECK(GetScriptFilterDSP(*enabled, true) != nullptr);
        audio->ResetSoundSystem();
        // The units are fetched again, since the restart released the old ones and pointers from
        // before it must not be used.
        SoundKit::DSP* first = GetScriptFilterDSP(*enabled, false);
        SoundKit::DSP* second = GetScriptFilterDSP(*disabled, false);
        CHILD_CHECK(first && second);
        bool bypass = true;
        CHILD_CHECK(first->getBypass(&bypass) == SoundKit::OK && !bypass);
        CHILD_CHECK(second->getBypass(&bypass) == SoundKit::OK && bypass);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A source without a clip plays its game object's script filter as its sound, when that filter
// comes first and no listener holds it; stopping hands the filter back.
TEST(AudioScriptFilter, ASourceWithoutAClipPlaysItsFirstFilterWhenItIsAScript)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        AudioManager* audio = StartScriptFilterWorld();
        CHILD_CHECK(audio != nullptr);
        // With a listener in the scene a source plays on awake at once, before its filters exist.
        CHILD_CHECK(AddComponentByName(*MakeGameObject("Ears", true), "AudioListener", nullptr) != nullptr);
        unsigned int block = 0;
        audio->GetFMODSystem()->getDSPBufferSize(&block, nullptr);
        // Mixes 4 stereo blocks and returns the largest absolute sample. Each call moves the mix
        // on, so two calls in a row measure different stretches of it.
        auto loudest = [&] {
            std::vector<float> out(size_t(block) * 2 * 4);
            CHILD_CHECK_CODE(audio->GetFMODSystem()->mixBlocks(4, out.data()) == SoundKit::OK, 0.0f);
            float peak = 0.0f;
            for (float sample : out)
                peak = std::max(peak, std::fabs(sample));
            return peak;
        };
        struct Case
        {
            const char* name;
            std::vector<const char*> before;  // components added ahead of the script
            // Null means that nothing at all may be logged, not merely that this text is absent.
            const char* warning;
            bool plays;
        };
        const Case cases[] = {
            {"Played", {"AudioSource"}, nullptr, true},
            {"BehindALowPass", {"AudioSource", "AudioLowPassFilter"},
                "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (BehindALowPass).", false},
            {"HeldByAListener", {"AudioListener", "AudioSource"},
                "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated "
                "separately, the custom script DSP filter components may only be used by either the AudioSource or AudioListener at a "
                "time. In this case it was attached to the AudioListener first, so it remains connected to this.",
                false},
        };
        for (const Case& c : cases)
        {
            GameObject& go = *MakeGameObject(c.name, true);
            for (const char* component : c.before)
                CHILD_CHECK(AddComponentByName(go, component, nullptr) != nullptr);
            // Added after the listed components, so a low-pass filter among them comes ahead of
            // the script.
            MonoBehaviour* script = AddFilterScriptTo(go, "LevelFilter");
            // A listener there takes the filter, as it does when a component is added.
            if (AudioListener* listener = go.QueryComponent<AudioListener>())
                listener->ApplyFilters();
            AudioSource* source = go.QueryComponent<AudioSource>();
            // Taken while the game object lives; the pointer is used up to the last check before
            // the object is destroyed.
            AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(script->GetAudioFilter());
            CHILD_CHECK(filter != nullptr);
            LogCapture log;
            source->Play();
            // The manager is updated once between Play and the checks, so they look at the source
            // after a manager update has seen it.
            audio->Update();
            CHILD_CHECK(c.warning ? log.Count(c.warning) == 1 : log.Entries().empty());
            CHILD_CHECK(source->IsPlaying() == c.plays);
            CHILD_CHECK((source->GetMainChannel().Get() != nullptr) == c.plays);
            // The filter must name the source exactly when it plays. In the refused cases it must
            // not be claimed, or the listener or a later source could not use it.
            CHILD_CHECK((filter->GetPlayingSource() == source) == c.plays);
            source->Stop(true);
            CHILD_CHECK(filter->GetPlayingSource() == nullptr);
            // Each case removes its object, so that its source, filter or second listener does not
            // take part in the next.
            DestroyGameObjectHierarchy(go);
        }

        // The played filter is the sound: its level is heard until the source stops.
        GameObject& go = *MakeGameObject("Heard", true);
        CHILD_CHECK(AddComponentByName(go, "AudioSource", nullptr) != nullptr);
        AddFilterScriptTo(go, "LevelFilter");
        AudioSource* source = go.QueryComponent<AudioSource>();
        source->Play();
        audio->Update();
        CHILD_CHECK(loudest() > 0.1f);
        source->Stop(true);
        // This result is dropped on purpose: these 4 blocks let whatever was still in the mix when
        // the source stopped run out, and the next call must then find exact silence.
        loudest();
        CHILD_CHECK(loudest() == 0.0f);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

