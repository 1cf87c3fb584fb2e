/*
 * Answers the calls scripts make on the TovanEngine.Application class in the Linux player. A
 * constant table pairs each script-side name with a plain function, and registering that table
 * hands it to the scripting runtime, which then calls the functions directly. Some functions
 * return fixed values. The others ask the engine's settings, command line, logging or preload code
 * at call time, so nothing is cached here. Where a settings object or the preload manager may not
 * exist yet, the functions check for null and fall back to empty text, zero, false or no action.
 * Text is converted between script strings and engine strings on the way in and out.
 */
#include "Runtime/Player/ApplicationBindings.h"
#include <csignal>
#include <cstdlib>
#include "Platform/Linux/ApplicationInfo.h"
#include "Platform/Linux/ProcessServices.h"
#include "Platform/Linux/SystemInformation.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Version/BuildInfo.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/FramePacing.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/AsyncOperation.h"
#include "Runtime/Scene/AsyncOperationBindings.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
// The Linux player's platform value and "reachable through the local network".
const int32_t kLinuxPlayerPlatform = 13;
const int32_t kReachableViaLocalAreaNetwork = 2;

// Constant answers shared by several rows of the table below. Booleans travel to the script as one
// byte holding 0 or 1, hence uint8_t here and the explicit "? 1 : 0" in the functions that follow.
uint8_t AnswersTrue() { return 1; }
uint8_t AnswersFalse() { return 0; }
int32_t AnswersZero() { return 0; }
float AnswersOne() { return 1.0f; }
ScriptingStringPtr AnswersEmptyText() { return CreateScriptingString(""); }
int32_t Application_get_platform() { return kLinuxPlayerPlatform; }
int32_t Application_get_internetReachability() { return kReachableViaLocalAreaNetwork; }
ScriptingStringPtr Application_get_tovanVersion() { return CreateScriptingString(kEngineVersionText); }

ScriptingStringPtr Application_get_dataPath() { return CreateScriptingStringFromEngineString(GetPlayerDataFolder()); }
ScriptingStringPtr Application_get_persistentDataPath() { return CreateScriptingStringFromEngineString(GetPersistentDataPath()); }
ScriptingStringPtr Application_get_temporaryCachePath() { return CreateScriptingStringFromEngineString(GetTemporaryCachePath()); }
int32_t Application_get_targetFrameRate() { return GetTargetFrameRate(); }
void Application_set_targetFrameRate(int32_t frameRate) { SetTargetFrameRate(frameRate); }
uint8_t Application_get_isPlaying() { return IsWorldPlaying() ? 1 : 0; }
uint8_t Application_get_isBatchmode() { return IsBatchMode() ? 1 : 0; }
uint8_t Application_get_isHumanControllingUs() { return IsHumanControllingUs() ? 1 : 0; }
uint8_t Application_get_isTestRun() { return IsTestRun() ? 1 : 0; }

void Application_SetStackTraceLogType(int32_t logType, int32_t mode) { SetStackTraceLogType(LogType(logType), StackTraceLogType(mode)); }
int32_t Application_GetStackTraceLogType(int32_t logType) { return GetStackTraceLogType(LogType(logType)); }
// The property names no log type, so it reads and writes the mode of kLogTypeLog only; the two
// functions above take the type as an argument.
void Application_set_stackTraceLogType(int32_t mode) { SetStackTraceLogType(kLogTypeLog, StackTraceLogType(mode)); }
int32_t Application_get_stackTraceLogType() { return GetStackTraceLogType(kLogTypeLog); }

// Settings texts: empty before the player settings are loaded.
template<core::string PlayerSettings::*field>
ScriptingStringPtr PlayerSettingsText()
{
    // The field is a template argument, not a parameter, so each instantiation is a separate
    // function without arguments whose address fits a table row.
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return CreateScriptingStringFromEngineString(settings != nullptr ? settings->*field : core::string());
}

ScriptingStringPtr Application_get_version()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return CreateScriptingStringFromEngineString(settings != nullptr ? settings->bundleVersion : core::string());
}

uint8_t Application_get_isDebugBuild()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    // && binds tighter than ?:, so the whole test is the condition and isDebugBuild is read only
    // when the settings exist.
    return settings != nullptr && settings->isDebugBuild ? 1 : 0;
}

uint8_t Application_get_submitAnalytics()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetSubmitAnalytics() ? 1 : 0;
}

ScriptingStringPtr Application_get_buildGUID()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return CreateScriptingStringFromEngineString(settings != nullptr ? GUIDToString(settings->buildGUID) : core::string());
}

ScriptingArrayPtr Application_GetBuildTags()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    // Without build settings the count is 0: the script still gets an array, an empty one, and the
    // loop below never touches the null pointer.
    int32_t count = settings != nullptr ? int32_t(settings->buildTags.size()) : 0;
    // The elements are references to string objects, so the element size is that of a pointer,
    // whatever the length of the texts.
    ScriptingArrayPtr tags = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), sizeof(void*), count);
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayStringElement(tags, i, CreateScriptingStringFromEngineString(settings->buildTags[i]));
    return tags;
}

// A null array leaves no tags.
void Application_SetBuildTags(ScriptingArrayPtr tags)
{
    BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return;
    // Emptied first so that the call replaces the tags and does not add to them: with "a" and "b"
    // stored, an array holding "c" leaves just "c".
    settings->buildTags.clear();
    int32_t count = GetScriptingArrayLength(tags);
    for (int32_t i = 0; i < count; ++i)
        settings->buildTags.push_back(ScriptingStringToUtf8(GetScriptingArrayStringElement(tags, i)));
}

int32_t Application_get_systemLanguage() { return GetSystemLanguage(); }
uint8_t Application_get_runInBackground() { return GetRunInBackground() ? 1 : 0; }
// Any non-zero byte from the script counts as true.
void Application_set_runInBackground(uint8_t run) { SetRunInBackground(run != 0); }
uint8_t Application_get_isFocused() { return GetPlayerFocus() ? 1 : 0; }

int32_t Application_get_backgroundLoadingPriority()
{
    PreloadManager* preload = GetPreloadManagerIfExists();
    return preload != nullptr ? preload->GetThreadPriority() : 0;
}

void Application_set_backgroundLoadingPriority(int32_t priority)
{
    // Without a preload manager the priority is dropped, not kept for later, and the getter goes
    // on answering 0.
    if (PreloadManager* preload = GetPreloadManagerIfExists())
        preload->SetThreadPriority(priority);
}

uint8_t Application_get_isLoadingLevel()
{
    PreloadManager* preload = GetPreloadManagerIfExists();
    return preload != nullptr && preload->IsLoading() ? 1 : 0;
}

void Application_OpenURL(ScriptingStringPtr url)
{
    // The copy outlives the inner block, so the converted argument is already destroyed when
    // OpenURL runs. It is copied by length, not up to a terminator.
    core::string text;
    {
        ScriptingStringArgumentText argument(url);
        text.assign(argument.c_str(), argument.size());
    }
    OpenURL(text);
}

// An operation that is over before the script sees it: no authorization is ever asked for here.
class CompletedOperation final : public AsyncOperation
{
public:
    // The same memory label that TOVAN_NEW allocates with below; change the two together.
    CompletedOperation() : AsyncOperation(kMemDefault) {}
    bool IsDone() const override { return true; }
    // Completion shows in IsDone alone; the progress stays at 0 even though the operation is over.
    float GetProgress() const override { return 0.0f; }
};

// The requested mode is ignored, and each call makes a new operation. This agrees with
// HasUserAuthorization, which the table binds to a constant true.
ScriptingObjectPtr Application_RequestUserAuthorization(int32_t)
{
    return WrapOperationForScript(TOVAN_NEW(CompletedOperation, kMemDefault)(), kCoreAsyncOperation);
}

int32_t BuildSceneCount()
{
    // A count of 0 without build settings makes every index fail the range check below.
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? int32_t(settings->scenes.size()) : 0;
}

// With three scenes in the build, 0 to 2 can be loaded, while -1 and 3 cannot.
uint8_t Application_CanStreamedLevelBeLoaded(int32_t index) { return index >= 0 && index < BuildSceneCount() ? 1 : 0; }
// A scene is either there in full or not at all, so the progress is 1 or 0 and nothing in between.
float Application_GetStreamProgressForLevel(int32_t index) { return Application_CanStreamedLevelBeLoaded(index) ? 1.0f : 0.0f; }

// No asset bundle is ever loaded in this player: the build settings alone know the scenes.
uint8_t Application_CanStreamedLevelBeLoadedByName(ScriptingStringPtr name)
{
    BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return 0;
    ScriptingStringArgumentText text(name);
    // Index 0 is a valid scene, so the test is for a negative result, not for zero.
    return settings->GetSceneIndex(core::string(text.c_str(), text.size())) >= 0 ? 1 : 0;
}

uint8_t Application_HasARGV(ScriptingStringPtr name)
{
    ScriptingStringArgumentText text(name);
    return HasCommandLineOption(core::string(text.c_str(), text.size())) ? 1 : 0;
}

ScriptingStringPtr Application_GetValueForARGV(ScriptingStringPtr name)
{
    // Declared outside the block so that the value survives the converted name, which is gone
    // before the result string is created.
    core::string value;
    {
        ScriptingStringArgumentText text(name);
        value = GetCommandLineOptionValue(core::string(text.c_str(), text.size()));
    }
    return CreateScriptingStringFromEngineString(value);
}

// Nothing is run: there is no page around the player.
void Application_Internal_ExternalCall(ScriptingStringPtr script)
{
    ScriptingStringArgumentText text(script);
    // The script text is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    LogStringFormat("External Call: %s", text.c_str());
}

void Application_Unload()
{
    WarningString("Application.Unload is only supported on iOS, Android and Windows Store apps.");
}

void Application_ForceCrash(int32_t mode)
{
    // A mode without a case of its own does nothing and returns to the script.
    switch (mode)
    {
        case 0:
            // Printed before the signal, since nothing after the raise is sure to run.
            PrintConsole("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
            // Raising the signal is well defined, whereas a real null access is undefined
            // behaviour that an optimiser may remove. The break is reached only if a signal
            // handler returns.
            std::raise(SIGSEGV);
            break;
        case 1:
            LogMessage("Intentionally caused fatal error", 0, __FILE__, __LINE__, 0x8011);
            break;
        case 2:
            // abort does not return, so this case cannot fall through.
            std::abort();
        default:
            break;
    }
}

// Adjacent literals join, so CALL("get_isEditor", ...) is named
// "TovanEngine.Application::get_isEditor". The cast discards the function's signature: the
// compiler cannot check it against the script's declaration, so the parameter and return types
// must be kept matching by hand.
#define CALL(name, function) { "TovanEngine.Application::" name, reinterpret_cast<const void*>(function) }
// For functions named after their call: APP(OpenURL) gives the name
// "TovanEngine.Application::OpenURL" and the function Application_OpenURL.
#define APP(name) CALL(#name, Application_##name)
// The table carries no count; the pair of null pointers marks its end, so new rows go before it.
const InternalCallEntry kApplicationCalls[] = {
    APP(get_platform),
    APP(get_internetReachability),
    CALL("get_isEditor", AnswersFalse),
    CALL("get_isWebPlayer", AnswersFalse),
    CALL("get_webSecurityEnabled", AnswersFalse),
    CALL("get_streamedBytes", AnswersZero),
    CALL("get_srcValue", AnswersZero),
    CALL("HasUserAuthorization", AnswersTrue),
    CALL("GetStreamProgressForLevelByName", AnswersOne),
    CALL("get_webSecurityHostUrl", AnswersEmptyText),
    APP(get_tovanVersion),
    CALL("get_sandboxType", AnswersZero),
    CALL("get_installMode", AnswersZero),
    CALL("get_identifier", AnswersEmptyText),
    CALL("get_installerName", AnswersEmptyText),
    APP(get_version),
    CALL("get_productName", PlayerSettingsText<&PlayerSettings::productName>),
    CALL("get_companyName", PlayerSettingsText<&PlayerSettings::companyName>),
    CALL("get_cloudProjectId", PlayerSettingsText<&PlayerSettings::cloudProjectId>),
    CALL("get_absoluteURL", PlayerSettingsText<&PlayerSettings::absoluteURL>),
    APP(get_submitAnalytics),
    APP(get_isDebugBuild),
    APP(get_buildGUID),
    APP(GetBuildTags),
    APP(SetBuildTags),
    APP(get_systemLanguage),
    APP(get_runInBackground),
    APP(set_runInBackground),
    APP(get_isFocused),
    APP(get_backgroundLoadingPriority),
    APP(set_backgroundLoadingPriority),
    APP(get_isLoadingLevel),
    APP(OpenURL),
    APP(RequestUserAuthorization),
    APP(get_dataPath),
    APP(get_persistentDataPath),
    APP(get_temporaryCachePath),
    APP(get_targetFrameRate),
    APP(set_targetFrameRate),
    APP(get_isPlaying),
    APP(get_isBatchmode),
    APP(get_isHumanControllingUs),
    APP(get_isTestRun),
    APP(SetStackTraceLogType),
    APP(GetStackTraceLogType),
    APP(set_stackTraceLogType),
    APP(get_stackTraceLogType),
    APP(CanStreamedLevelBeLoaded),
    APP(GetStreamProgressForLevel),
    APP(CanStreamedLevelBeLoadedByName),
    APP(HasARGV),
    APP(GetValueForARGV),
    APP(Internal_ExternalCall),
    APP(Unload),
    APP(ForceCrash),
    { nullptr, nullptr },
};
#undef APP
#undef CALL
}

// Runs as one step of RegisterPlayerBindingBlocks, after the quit calls and before the splash
// screen's.
void RegisterPlayerApplicationBindings()
{
    RegisterInternalCallBlock(kApplicationCalls);
}

// Gives out the same table without registering it. The array is static, so the pointer stays valid
// for the whole run and the caller must not free it.
const InternalCallEntry* GetPlayerApplicationBindingBlock() { return kApplicationCalls; }
