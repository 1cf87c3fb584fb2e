/*
 * Passes each service straight through g_ScriptingRuntime, the table of runtime functions, so that
 * table must be filled before the first call. The only state kept here is the registration
 * observer. Most functions add nothing to the runtime's own result; registration and collection
 * wrap extra steps around the call. The liveness functions form a sequence: begin returns a state
 * pointer, the root and statics passes take it, and end closes it.
 */
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
// Null means no observer. It is a plain pointer without a lock, so set it before the registrations
// it should see.
constinit InternalCallObserver s_InternalCallObserver = nullptr;
}

void RegisterInternalCall(const char* name, const void* function)
{
    if (s_InternalCallObserver != nullptr)
        s_InternalCallObserver(name, function);
    g_ScriptingRuntime.mono_add_internal_call(name, function);
}

void SetInternalCallObserver(InternalCallObserver observer) { s_InternalCallObserver = observer; }
ScriptingDomainPtr GetCurrentScriptingDomain() { return g_ScriptingRuntime.mono_domain_get(); }
bool HasCurrentScriptingDomain() { return g_ScriptingRuntime.mono_domain_get() != nullptr; }
ScriptingDomainPtr GetRootScriptingDomain() { return g_ScriptingRuntime.mono_get_root_domain(); }
ScriptingThreadPtr GetCurrentScriptingThread() { return g_ScriptingRuntime.mono_thread_current(); }
ScriptingThreadPtr AttachScriptingThread(ScriptingDomainPtr domain) { return g_ScriptingRuntime.mono_thread_attach(domain); }
void DetachScriptingThread(ScriptingThreadPtr thread) { g_ScriptingRuntime.mono_thread_detach(thread); }
int32_t GetScriptingGCMaxGeneration() { return g_ScriptingRuntime.mono_gc_max_generation(); }
void CollectScriptingGarbage(int32_t generation)
{
    // The collector stops the world from managed state; native code runs in the runtime's safe
    // state between calls.
    void* stackData = nullptr;
    // The cookie and the address of stackData belong to this one region: the exit call needs both
    // back, so the local must outlive the collection.
    void* cookie = g_ScriptingRuntime.mono_threads_enter_gc_unsafe_region(&stackData);
    g_ScriptingRuntime.mono_gc_collect(generation);
    g_ScriptingRuntime.mono_threads_exit_gc_unsafe_region(cookie, &stackData);
}
int64_t GetScriptingGCUsedSize() { return g_ScriptingRuntime.mono_gc_get_used_size(); }
int64_t GetScriptingGCHeapSize() { return g_ScriptingRuntime.mono_gc_get_heap_size(); }
bool IsScriptingDebuggerAttached() { return g_ScriptingRuntime.mono_is_debugger_attached() != 0; }

void* BeginScriptingLivenessCalculation(ScriptingClassPtr filter, int32_t maxObjects, MonoLivenessReport report, void* userData,
    MonoLivenessWorldHook onWorldStop, MonoLivenessWorldHook onWorldStart)
{
    // The returned pointer is the state argument of the three functions below and is passed on
    // unexamined.
    return g_ScriptingRuntime.mono_tovan_liveness_calculation_begin(filter, maxObjects, report, userData, onWorldStop, onWorldStart);
}

void ScriptingLivenessFromRoot(ScriptingObjectPtr root, void* state) { g_ScriptingRuntime.mono_tovan_liveness_calculation_from_root(root, state); }
void ScriptingLivenessFromStatics(void* state) { g_ScriptingRuntime.mono_tovan_liveness_calculation_from_statics(state); }
void EndScriptingLivenessCalculation(void* state) { g_ScriptingRuntime.mono_tovan_liveness_calculation_end(state); }
