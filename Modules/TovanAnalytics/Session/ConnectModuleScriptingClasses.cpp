/*
 * Finds the managed classes and methods of the connect module and calls into them. The lookup
 * table is built on first use once a scripting domain is loaded, and from then on domain callbacks
 * release and rebuild it. The notify functions fetch the table on each call and do nothing when it
 * or the method is absent.
 */
#include "Modules/TovanAnalytics/Session/ConnectModuleScriptingClasses.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
const char kConnectModuleAssembly[] = "TovanEngine.TovanConnectModule.dll";
ConnectModuleScriptingClasses* s_Classes = nullptr;
// Separate from the pointer, which is also null between a domain's release and its rebuild.
bool s_DomainCallbacksRegistered = false;

// The first assembly image serves as the sign of a loaded domain; an empty list or a null first
// entry counts as not loaded.
bool IsScriptingDomainLoaded()
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && !manager->GetAssemblyImages().empty() && manager->GetAssemblyImages()[0] != nullptr;
}
} // namespace

void BuildConnectModuleScriptingClasses()
{
    if (s_Classes == nullptr)
        s_Classes = TOVAN_NEW(ConnectModuleScriptingClasses, kMemScriptManager)();
    ConnectModuleScriptingClasses& c = *s_Classes;
    // Resets every entry before the lookups, so nothing found in an earlier domain survives a
    // rebuild. The allocation is reused, so the table's address stays the same when Build runs
    // twice without a release.
    c = ConnectModuleScriptingClasses{};
    c.sessionInfoClass = GetScriptingClass(kConnectModuleAssembly, "TovanEngine.Analytics", "AnalyticsSessionInfo");
    c.sessionStateChangedMethod = GetScriptingMethod(kConnectModuleAssembly, "TovanEngine.Analytics", "AnalyticsSessionInfo", "CallSessionStateChanged");
    c.sessionStateClass = GetScriptingClass(kConnectModuleAssembly, "TovanEngine.Analytics", "AnalyticsSessionState");
    c.remoteSettingsUpdateMethod = GetScriptingMethod(kConnectModuleAssembly, "TovanEngine", "RemoteSettings", "CallOnUpdate");
}

void ReleaseConnectModuleScriptingClasses()
{
    if (s_Classes != nullptr)
        TOVAN_DELETE(s_Classes, kMemScriptManager);
    // The null pointer makes the next GetConnectModuleScriptingClasses build a new table instead
    // of returning the freed one.
    s_Classes = nullptr;
}

bool AreConnectModuleDomainCallbacksRegistered() { return s_DomainCallbacksRegistered; }

ConnectModuleScriptingClasses* GetConnectModuleScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        if (!IsScriptingDomainLoaded())
            return nullptr;
        BuildConnectModuleScriptingClasses();
    }
    // Registered once per process, after the first successful build; the flag stays set through
    // later releases, so a rebuild does not add the pair again.
    if (!s_DomainCallbacksRegistered)
    {
        RegisterScriptingDomainCallbacks(&BuildConnectModuleScriptingClasses, &ReleaseConnectModuleScriptingClasses);
        s_DomainCallbacksRegistered = true;
    }
    return s_Classes;
}

ScriptingObjectPtr InvokeCallSessionStateChanged(ConnectModuleScriptingClasses* classes, int32_t state, int64_t sessionId, int64_t elapsed,
                                                 bool sessionChanged, ScriptingExceptionPtr* exception)
{
    if (classes == nullptr || classes->sessionStateChangedMethod == nullptr)
        return nullptr;
    ScriptingInvocation invocation(classes->sessionStateChangedMethod);
    // The arguments are positional: state, id, elapsed time and changed flag must stay in the
    // order the managed method declares.
    invocation.Arguments().AddEnum(state);
    invocation.Arguments().AddInt64(sessionId);
    invocation.Arguments().AddInt64(elapsed);
    invocation.Arguments().AddBoolean(sessionChanged);
    // A caller that passes an exception pointer handles the exception itself; with null it is
    // logged instead, so it is not lost.
    invocation.logExceptions = exception == nullptr;
    return invocation.Invoke(exception);
}

void NotifyScriptsOfSessionState(int32_t state, uint64_t sessionId, uint64_t elapsed, bool sessionChanged)
{
    InvokeCallSessionStateChanged(GetConnectModuleScriptingClasses(), state, int64_t(sessionId), int64_t(elapsed), sessionChanged, nullptr);
}

void NotifyScriptsOfRemoteSettings()
{
    // The table may be null while no domain is loaded, so the update is then skipped and not kept
    // for later.
    ConnectModuleScriptingClasses* classes = GetConnectModuleScriptingClasses();
    if (classes == nullptr || classes->remoteSettingsUpdateMethod == nullptr)
        return;
    ScriptingInvocation invocation(classes->remoteSettingsUpdateMethod);
    invocation.logExceptions = true;
    invocation.Invoke(nullptr);
}
