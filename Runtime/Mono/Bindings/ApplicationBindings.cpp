// Application's folders and facts for scripts, and the log callback that hands every log message
// to the scripts' handlers.
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
ScriptingStringPtr Application_get_streamingAssetsPath()
{
    return CreateScriptingStringFromEngineString(GetStreamingAssetsPath());
}

// Set on a thread while it runs the scripts' log handlers: whatever they log (an exception they
// throw included) is not handed to them again, which would recurse without end.
thread_local bool t_InLogCallback = false;

void DeliverLogToScripts(const LogRecord& record, int32_t logType, bool onMainThread)
{
    if (t_InLogCallback || GetCoreScriptingClassesIfBuilt() == nullptr || g_ScriptingRuntime.mono_domain_get == nullptr ||
        g_ScriptingRuntime.mono_domain_get() == nullptr)
        return;
    t_InLogCallback = true;
    const char* stackTrace = record.stackTrace != nullptr ? record.stackTrace : "";
    CoreApplicationCallLogCallback::Invoke(record.message != nullptr ? record.message : "", stackTrace, logType, onMainThread);
    t_InLogCallback = false;
}

void Application_SetLogCallbackDefined(uint8_t defined)
{
    auto& observers = GetGlobalCallbacks().logMessageObservers;
    if (defined != 0)
        observers.RegisterOnce(&DeliverLogToScripts);
    else
        observers.Unregister(&DeliverLogToScripts);
}

const InternalCallEntry kApplicationCalls[] = {
    { "TovanEngine.Application::get_streamingAssetsPath", reinterpret_cast<const void*>(Application_get_streamingAssetsPath) },
    { "TovanEngine.Application::SetLogCallbackDefined", reinterpret_cast<const void*>(Application_SetLogCallbackDefined) },
    { nullptr, nullptr },
};
}

void RegisterApplicationBindings()
{
    RegisterInternalCallBlock(kApplicationCalls);
}
