/*
 * Checks how the engine calls into the audio module's managed classes and how scripts use the
 * audio settings. Each test runs its body in a child process, which starts its own scripting
 * domain through StartAudioTestDomain, and the parent only compares the exit code with 0 and
 * prints the child's output on a mismatch. The start function stores the test script image in a
 * shared variable, and the class lookups read it, so it has to succeed before a script method is
 * invoked.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/AudioSettingsBindings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
// Set by StartAudioTestDomain inside the child process and null until then, so class lookups
// depend on that call having returned true.
ScriptingImagePtr s_AudioTestScripts = nullptr;

// The engine's assemblies, the audio module's in a module slot when asked, then the test scripts.
bool StartAudioTestDomain(bool withAudioAssembly)
{
    // Position in this list matters, because the scripts are later fetched by index. Three engine
    // names, one audio or filler name and 41 fillers (4 to 44) take indices 0 to 44, which puts
    // the test scripts at index 45. Adding or removing a name here shifts them.
    std::vector<std::string> names = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll"};
    names.push_back(std::string(withAudioAssembly ? "TovanEngine.AudioModule.dll" : "Absent3.dll"));
    for (int i = 4; i <= 44; ++i)
        names.push_back("Absent" + std::to_string(i) + ".dll");
    names.push_back("AudioTestScripts.dll");
    // The pointers are taken only once the name list is complete. A later push_back could move the
    // strings and leave them dangling.
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), pointers.data(), int(pointers.size()));
    if (manager == nullptr)
        return false;
    RegisterInternalCallBlock(kAudioSettingsCalls);
    manager->ReloadAssembly();
    // The index is valid only if the list is longer than it, so a short list fails here instead of
    // being read past its end.
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_AudioTestScripts = manager->GetAssemblyImages()[kFirstUserAssemblyIndex];
    return s_AudioTestScripts != nullptr;
}

ScriptingClassPtr Listener()
{
    return FindScriptingClassInImage(s_AudioTestScripts, "AudioTests", "ConfigurationListener");
}

std::string ListenerLog()
{
    // The cast is unchecked, so Log has to return a string. The returned std::string copies the
    // text before the temporary conversion result is destroyed.
    ScriptingObjectPtr result = InvokeStaticMethod(Listener(), "Log", nullptr);
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result)).c_str();
}
} // namespace

TEST(AudioScripting, CacheFindsTheAssemblysClassesAndScriptsHearTheConfigurationChange)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartAudioTestDomain(true));
        // Capturing begins after the domain has started, so messages from loading the assemblies
        // do not count against the empty-log checks.
        LogCapture log;
        AudioScriptingClasses& classes = GetAudioScriptingClasses();
        CHILD_CHECK(classes.audioClipPlayable && classes.audioMixerPlayable && classes.audioPlayableOutput);
        CHILD_CHECK(classes.invokePCMReaderCallback_Internal && classes.invokePCMSetPositionCallback_Internal);
        CHILD_CHECK(classes.invokeOnAudioConfigurationChanged && classes.invokeOnAudioManagerUpdate && classes.invokeOnAudioSourcePlay);
        // The record of the webcam device list.
        CHILD_CHECK(classes.webCamDevice != nullptr);
        CHILD_CHECK(log.Entries().empty());

        InvokeStaticMethod(Listener(), "Listen", nullptr);
        InvokeOnAudioConfigurationChanged(true);
        InvokeOnAudioConfigurationChanged(false);
        InvokeOnAudioManagerUpdate();
        // The two notifications arrive in call order with their flag, and the manager update in
        // between the last one and this check adds nothing to the listener's text.
        CHILD_CHECK(ListenerLog() == "changed:True;changed:False;");

        // A listener that throws: with a slot the exception is handed back, without one it is logged.
        InvokeStaticMethod(Listener(), "ListenAndThrow", nullptr);
        ScriptingExceptionPtr exception = nullptr;
        InvokeOnAudioConfigurationChanged(true, &exception);
        CHILD_CHECK(exception != nullptr);
        // The log is still empty here, so the single message counted below can come only from the
        // second call, the one without an exception slot.
        CHILD_CHECK(log.Entries().empty());
        InvokeOnAudioConfigurationChanged(true);
        CHILD_CHECK(log.Count("the listener failed") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Scripts read the running configuration and restart the sound system with a changed one; the
// old per-field setters (the output rate, the buffer size whose count is ignored) warn and still
// apply their field.
TEST(AudioScripting, ScriptsReadAndChangeTheConfiguration)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartAudioTestDomain(true));
        // The output type applies to systems created afterwards, so it is chosen before the
        // manager wakes and opens its system.
        AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
        AudioManager* audio = NewObject<AudioManager>();
        audio->Reset();
        SetManagerInContext(kAudioManagerSlot, audio);
        audio->AwakeFromLoad(kDefaultAwakeFromLoad);
        CHILD_CHECK(audio->GetFMODSystem() != nullptr);
        LogCapture log;
        ScriptingClassPtr script = FindScriptingClassInImage(s_AudioTestScripts, "AudioTests", "SettingsScript");
        ScriptingObjectPtr text = InvokeStaticMethod(script, "ReadAndReset", nullptr);
        const std::string line = ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str();
        // Printed before the comparison, so a mismatch shows the actual reply and the log in the
        // parent's failure message.
        printf("%s\n%s\n", line.c_str(), log.All().c_str());
        // The reply is compared as a whole, so a change in the order or the formatting of a field
        // fails as well as a wrong value.
        CHILD_CHECK(line == "48000,1024,48000,1024,Stereo,True,0|True,512,24000|1024,1024");
        CHILD_CHECK(log.Count("Setting AudioSettings.outputSampleRate is deprecated") == 1);
        CHILD_CHECK(log.Count("SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
                              "AudioSettings.GetConfiguration/AudioSettings.Reset API.") == 1);
        CHILD_CHECK(log.Count("failed") == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A reload rebuilds the cache; a game without the audio assembly is not called and not reported.
TEST(AudioScripting, NoAudioAssemblyMeansNothingToCall)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartAudioTestDomain(false));
        LogCapture log;
        CHILD_CHECK(InvokeOnAudioConfigurationChanged(true) == nullptr);
        CHILD_CHECK(InvokeOnAudioManagerUpdate() == nullptr);
        // Asked after both invocations, which shows that neither of them left a built cache
        // behind.
        CHILD_CHECK(GetAudioScriptingClassesIfBuilt() == nullptr);
        CHILD_CHECK(log.Entries().empty());
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
