#pragma once
// Internal-call registration and the runtime's small services (domains, threads, collection,
// the heap-reachability calculation) under the engine's own names.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// name: "Namespace.Class::Method" of a managed method declared as an internal call.
void RegisterInternalCall(const char* name, const void* function);
// Sees every registration before the runtime does; null for none. The test build of the player
// records its start-up's registrations through it for the binding coverage check.
typedef void (*InternalCallObserver)(const char* name, const void* function);
void SetInternalCallObserver(InternalCallObserver observer);
ScriptingDomainPtr GetCurrentScriptingDomain();
bool HasCurrentScriptingDomain();
ScriptingDomainPtr GetRootScriptingDomain();
// Null when the calling thread is not attached: such a thread must not call managed code.
ScriptingThreadPtr GetCurrentScriptingThread();
ScriptingThreadPtr AttachScriptingThread(ScriptingDomainPtr domain);
void DetachScriptingThread(ScriptingThreadPtr thread);
int32_t GetScriptingGCMaxGeneration();
void CollectScriptingGarbage(int32_t generation);
int64_t GetScriptingGCUsedSize();
int64_t GetScriptingGCHeapSize();
bool IsScriptingDebuggerAttached();

void* BeginScriptingLivenessCalculation(ScriptingClassPtr filter, int32_t maxObjects, MonoLivenessReport report, void* userData,
    MonoLivenessWorldHook onWorldStop, MonoLivenessWorldHook onWorldStart);
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, void* state);
void ScriptingLivenessFromStatics(void* state);
void EndScriptingLivenessCalculation(void* state);
