#pragma once
// The managed classes and methods of the connect module's assembly that native code calls: the
// session-state callback of AnalyticsSessionInfo and the remote settings' update callback. The
// cache follows domain reloads: released before a domain goes, rebuilt for the next one. Main
// thread only.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct ConnectModuleScriptingClasses
{
    ScriptingClassPtr sessionInfoClass;
    ScriptingMethodPtr sessionStateChangedMethod;
    ScriptingClassPtr sessionStateClass;
    ScriptingMethodPtr remoteSettingsUpdateMethod;
};

// Builds the cache on first use, and registers the domain callbacks once; null while no scripting
// domain is loaded.
ConnectModuleScriptingClasses* GetConnectModuleScriptingClasses();
void BuildConnectModuleScriptingClasses();
void ReleaseConnectModuleScriptingClasses();
// Whether the domain callbacks are registered (once per process).
bool AreConnectModuleDomainCallbacksRegistered();

// Invokes nothing and answers null when the method is missing. A null exception pointer lets the
// invocation log a managed exception itself.
ScriptingObjectPtr InvokeCallSessionStateChanged(ConnectModuleScriptingClasses* classes, int32_t state, int64_t sessionId, int64_t elapsed,
                                                 bool sessionChanged, ScriptingExceptionPtr* exception);
// The session tracker's script observer and the remote settings' notifier.
void NotifyScriptsOfSessionState(int32_t state, uint64_t sessionId, uint64_t elapsed, bool sessionChanged);
void NotifyScriptsOfRemoteSettings();

void RegisterConnectModuleInternalCalls();
