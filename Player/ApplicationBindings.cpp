/*
 * Answers the scripting side's Application calls through one table of names and function pointers,
 * handed over as a block at registration. Some entries give fixed answers; the others forward to
 * the engine's path, frame-rate, command-line, logging and build-settings functions. On the way,
 * script strings become engine strings and results become script strings, numbers or 0/1 bytes.
 * Nothing is cached here: scene questions look up the build settings at each call, so they give
 * "no scenes" while there are none.
 */
#include "Player/ApplicationBindings.h"
#include <csignal>
#include <cstdlib>
#include "Platform/Linux/ApplicationInfo.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Version/BuildInfo.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/FramePacing.h"
#include "Runtime/Player/Settings/BuildSettings.h"

namespace
{
// The Linux player's platform value and "reachable through the local network".
const int32_t kLinuxPlayerPlatform = 13;
const int32_t kReachableViaLocalAreaNetwork = 2;

// The table binds these fixed answers under other names, so one body can serve several calls:
// AnswersFalse stands behind get_isEditor, get_isWebPlayer and get_webSecurityEnabled.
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
// Truth values are returned as one byte holding exactly 0 or 1, hence the explicit conversion from
// bool.
uint8_t Application_get_isPlaying() { return IsWorldPlaying() ? 1 : 0; }
uint8_t Application_get_isBatchmode() { return IsBatchMode() ? 1 : 0; }
uint8_t Application_get_isHumanControllingUs() { return IsHumanControllingUs() ? 1 : 0; }
uint8_t Application_get_isTestRun() { return IsTestRun() ? 1 : 0; }

void Application_SetStackTraceLogType(int32_t logType, int32_t mode) { SetStackTraceLogType(LogType(logType), StackTraceLogType(mode)); }
int32_t Application_GetStackTraceLogType(int32_t logType) { return GetStackTraceLogType(LogType(logType)); }
// The property form carries no log type, so it reads and writes the setting of kLogTypeLog alone;
// the other types are reached through the two-argument call above.
void Application_set_stackTraceLogType(int32_t mode) { SetStackTraceLogType(kLogTypeLog, StackTraceLogType(mode)); }
int32_t Application_get_stackTraceLogType() { return GetStackTraceLogType(kLogTypeLog); }

// Without build settings the count is 0, which makes every index fail the range check below.
int32_t BuildSceneCount()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? int32_t(settings->scenes.size()) : 0;
}

// Valid indices run from 0 to count - 1: with three scenes, 2 answers 1, while 3 and -1 answer 0.
uint8_t Application_CanStreamedLevelBeLoaded(int32_t index) { return index >= 0 && index < BuildSceneCount() ? 1 : 0; }
// Progress is all or nothing: 1 for an index in the build, 0 for one outside it, never a value
// between.
float Application_GetStreamProgressForLevel(int32_t index) { return Application_CanStreamedLevelBeLoaded(index) ? 1.0f : 0.0f; }

// No asset bundle is ever loaded in this player: the build settings alone know the scenes.
uint8_t Application_CanStreamedLevelBeLoadedByName(ScriptingStringPtr name)
{
    BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return 0;
    ScriptingStringArgumentText text(name);
    // A negative index means the name is not among the build's scenes; index 0 is a valid find, so
    // the test must be >= 0.
    return settings->GetSceneIndex(core::string(text.c_str(), text.size())) >= 0 ? 1 : 0;
}

uint8_t Application_HasARGV(ScriptingStringPtr name)
{
    ScriptingStringArgumentText text(name);
    // Tells only whether the option is present; its value comes from Application_GetValueForARGV.
    return HasCommandLineOption(core::string(text.c_str(), text.size())) ? 1 : 0;
}

ScriptingStringPtr Application_GetValueForARGV(ScriptingStringPtr name)
{
    // Declared outside the block so that it outlives the argument's text: the name is released at
    // the inner brace, before the result string is created.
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
    LogStringFormat("External Call: %s", text.c_str());
}

void Application_Unload()
{
    WarningString("Application.Unload is only supported on iOS, Android and Windows Store apps.");
}

// Ends the process on purpose, by the way the mode selects; a mode other than 0, 1 or 2 does
// nothing and returns to the script.
void Application_ForceCrash(int32_t mode)
{
    switch (mode)
    {
        case 0:
            PrintConsole("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
            // The signal is raised directly instead of reading through a null pointer, which is
            // undefined behaviour that a compiler may remove. Should a handler return, the break
            // leads back to the caller.
            std::raise(SIGSEGV);
            break;
        case 1:
            // This mode goes through the engine's own log path, with this file and line as the
            // place of the error.
            LogMessage("Intentionally caused fatal error", 0, __FILE__, __LINE__, 0x8011);
            break;
        case 2:
            // No break is needed, since abort does not return.
            std::abort();
        default:
            break;
    }
}

// CALL joins the class prefix to a name; APP builds both the name and the function from one token,
// so APP(get_platform) binds "TovanEngine.Application::get_platform" to Application_get_platform.
// The cast drops the function's signature, so the compiler cannot notice a parameter or return
// type that differs from the script declaration.
#define CALL(name, function) { "TovanEngine.Application::" name, reinterpret_cast<const void*>(function) }
#define APP(name) CALL(#name, Application_##name)
// GetPlayerApplicationBindingBlock gives out this table as a bare pointer without a count, so the
// null pair must stay last and new entries go before it.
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

void RegisterPlayerApplicationBindings()
{
    RegisterInternalCallBlock(kApplicationCalls);
}

const InternalCallEntry* GetPlayerApplicationBindingBlock() { return kApplicationCalls; }
