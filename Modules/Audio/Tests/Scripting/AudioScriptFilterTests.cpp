// Script filters: a script's "OnAudioFilterRead" called with each block through the shared array.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSettingsBindings.h"
#include "Modules/Audio/scripting/AudioCustomFilter.h"
#include "Modules/Audio/scripting/ScriptBufferManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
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

namespace
{
ScriptingImagePtr s_Scripts = nullptr;

// The engine's assemblies with the audio module's, the test scripts as the game's, the object
// model's classes and an offline sound system.
AudioManager* StartScriptFilterWorld()
{
    std::vector<std::string> names = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", "TovanEngine.AudioModule.dll"};
    for (int i = 4; i <= 44; ++i)
        names.push_back("Absent" + std::to_string(i) + ".dll");
    names.push_back("AudioTestScripts.dll");
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    MonoManager* mono = StartTestMonoManager(MonoTestDataFolder(), pointers.data(), int(pointers.size()));
    if (!mono)
        return nullptr;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    RegisterInternalCallBlock(kAudioSettingsCalls);
    mono->ReloadAssembly();
    if (mono->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return nullptr;
    s_Scripts = mono->GetAssemblyImages()[kFirstUserAssemblyIndex];
    SetManagerInContext(kDelayedCallManagerSlot, NewObject<DelayedCallManager>());
    SetIsWorldPlaying(true);
    InstallScriptFilterHooks();
    AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
    AudioManager* audio = NewObject<AudioManager>();
    audio->Reset();
    SetManagerInContext(kAudioManagerSlot, audio);
    audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    return audio->GetFMODSystem() ? audio : nullptr;
}

MonoBehaviour* AddFilterScript(const char* className, bool enabled = true)
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init(core::string(), core::string(className), core::string("AudioTests"), core::string("AudioTestScripts.dll"), false);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return AddScriptBehaviour(*MakeGameObject(className, true), script, enabled);
}

ScriptingObjectPtr CallHalving(const char* method)
{
    return InvokeStaticMethod(FindScriptingClassInImage(s_Scripts, "AudioTests", "HalvingFilter"), method, nullptr);
}

std::string HalvingBlocks()
{
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(CallHalving("Blocks"))).c_str();
}

int HalvingInt(const char* method)
{
    return UnboxScriptingInt(CallHalving(method));
}

// Runs a unit's read callback as the mixer does; `in` holds frames x 2 samples.
std::vector<float> Read(SoundKit::DSP* dsp, const std::vector<float>& in, unsigned int frames)
{
    std::vector<float> out(in.size(), -1.0f);
    SoundKit::DSPState state{dsp, nullptr};
    AudioCustomFilter::ReadCallback(&state, const_cast<float*>(in.data()), out.data(), frames, 2, 2);
    return out;
}

std::vector<float> Ramp(size_t count)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = float(i % 1000) * 0.001f;
    return samples;
}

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
        bool bypass = true;
        CHILD_CHECK(dsp->getBypass(&bypass) == SoundKit::OK && !bypass);

        const int32_t capacity = audio->GetScriptBufferManager().GetDSPFilterArrayCapacity();
        const std::vector<float> in = Ramp(size_t(capacity) + 2000);
        CHILD_CHECK(Halved(in, Read(dsp, in, 1024), 2048));
        CHILD_CHECK(Halved(in, Read(dsp, in, 512), 1024));
        CHILD_CHECK(HalvingBlocks() == "2048x2;1024x2;");
        CHILD_CHECK(UnboxScriptingBoolean(CallHalving("SameArray")));

        CallHalving("Clear");
        const unsigned int longFrames = unsigned(in.size() / 2);
        CHILD_CHECK(Halved(in, Read(dsp, in, longFrames), in.size()));
        CHILD_CHECK(HalvingBlocks() == std::to_string(capacity) + "x2;" + std::to_string(in.size() - size_t(capacity)) + "x2;");
        CHILD_CHECK(HalvingInt("ArrayLength") == capacity);

        // A disabled behaviour's unit is bypassed, and a block that reaches it passes unchanged.
        halving->SetEnabled(false);
        CHILD_CHECK(dsp->getBypass(&bypass) == SoundKit::OK && bypass);
        CallHalving("Clear");
        const std::vector<float> passed = Read(dsp, in, 1024);
        CHILD_CHECK(std::equal(passed.begin(), passed.begin() + 2048, in.begin()));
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
        auto run = [&](SoundKit::DSP* dsp) {
            for (int i = 0; i < 20; ++i)
                Read(dsp, in, 1024);
        };
        std::thread a(run, first), b(run, second);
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
        info.length = unsigned(48000 * 2 * sizeof(float));
        info.numChannels = 2;
        info.defaultFrequency = 48000;
        info.format = SoundKit::SOUND_FORMAT_PCMFLOAT;
        SoundKit::Sound* sound = nullptr;
        CHILD_CHECK(system->createSound(nullptr, SoundKit::MODE_OPENUSER, &info, &sound) == SoundKit::OK);
        void* data = nullptr;
        unsigned int length = 0;
        CHILD_CHECK(sound->lock(0, info.length, &data, nullptr, &length, nullptr) == SoundKit::OK);
        std::fill(static_cast<float*>(data), static_cast<float*>(data) + length / sizeof(float), 0.5f);
        sound->unlock(data, nullptr, length, 0);
        SoundKit::Channel* channel = nullptr;
        CHILD_CHECK(system->playSound(SoundKit::CHANNEL_FREE, sound, true, &channel) == SoundKit::OK);
        CHILD_CHECK(channel->setChannelGroup(audio->GetChannelGroup_FX_IgnoreVolume()) == SoundKit::OK);
        channel->setPaused(false);
        unsigned int block = 0;
        system->getDSPBufferSize(&block, nullptr);
        std::vector<float> out(size_t(block) * 2 * 2);
        CHILD_CHECK(system->mixBlocks(2, out.data()) == SoundKit::OK);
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
        disabled->SetEnabled(false);
        CHILD_CHECK(GetScriptFilterDSP(*enabled, true) != nullptr);
        audio->ResetSoundSystem();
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
