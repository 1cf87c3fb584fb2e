// Buffer guards for scripts: thin wrappers that pass the script's handle, or its address for the
// calls that change or return it.
#include "Runtime/Jobs/AtomicSafetyHandle.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
// Hook target for failed safety checks. Raising unwinds into managed code and does not come back,
// so code that reaches this hook must not rely on anything after it being run.
void RaiseScriptInvalidOperation(const char* message)
{
    // The exception class is looked up by name in the core library image, where
    // System.InvalidOperationException lives.
    MonoException* exception = g_ScriptingRuntime.mono_exception_from_name_msg(
        reinterpret_cast<MonoImage*>(GetScriptingCorlib()), "System", "InvalidOperationException", message);
    g_ScriptingRuntime.mono_raise_exception(exception);
}

// The new handle is written to the address the script supplies, rather than returned as a struct.
void AtomicSafetyHandle_Create_Injected(AtomicSafetyHandle* result) { *result = AtomicSafetyHandle::Create(); }
void AtomicSafetyHandle_Release_Injected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::Release(*handle); }
void AtomicSafetyHandle_PrepareUndisposable(AtomicSafetyHandle* handle) { AtomicSafetyHandle::PrepareUndisposable(*handle); }
void AtomicSafetyHandle_UseSecondaryVersion(AtomicSafetyHandle* handle) { AtomicSafetyHandle::UseSecondaryVersion(*handle); }
// Takes the handle by value, unlike its neighbours, so the script's own copy is not written. The
// script declaration must pass the struct itself and not its address.
void AtomicSafetyHandle_BumpSecondaryVersion(AtomicSafetyHandle handle) { AtomicSafetyHandle::BumpSecondaryVersion(handle); }
// The three checks have no result: a script learns of a failure only through the exception raised
// by the hook.
void AtomicSafetyHandle_CheckRead_Injected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(*handle); }
void AtomicSafetyHandle_CheckWrite_Injected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut(*handle); }
void AtomicSafetyHandle_CheckDeallocate_Injected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::CheckDeallocateAndThrow(*handle); }

// The name is joined to the class prefix by literal concatenation, so it must be a string literal.
#define SAFETY_CALL(name, function) { "TovanEngine.AtomicSafetyHandle::" name, reinterpret_cast<const void*>(function) }
// The script names need not match the native ones, as two entries share one release function. The
// null pair marks the end of the table and must stay last.
const InternalCallEntry kAtomicSafetyHandleCalls[] = {
    SAFETY_CALL("Create_Injected", AtomicSafetyHandle_Create_Injected),
    SAFETY_CALL("Release_Injected", AtomicSafetyHandle_Release_Injected),
    SAFETY_CALL("PrepareUndisposable", AtomicSafetyHandle_PrepareUndisposable),
    SAFETY_CALL("UseSecondaryVersion", AtomicSafetyHandle_UseSecondaryVersion),
    SAFETY_CALL("BumpSecondaryVersion", AtomicSafetyHandle_BumpSecondaryVersion),
    // Nothing tracks the jobs that use a buffer, so there is nothing to wait for before releasing.
    SAFETY_CALL("EnforceAllBufferJobsHaveCompletedAndRelease_Injected", AtomicSafetyHandle_Release_Injected),
    SAFETY_CALL("CheckReadAndThrowNoEarlyOut_Injected", AtomicSafetyHandle_CheckRead_Injected),
    SAFETY_CALL("CheckWriteAndThrowNoEarlyOut_Injected", AtomicSafetyHandle_CheckWrite_Injected),
    SAFETY_CALL("CheckDeallocateAndThrow_Injected", AtomicSafetyHandle_CheckDeallocate_Injected),
    { nullptr, nullptr },
};
#undef SAFETY_CALL
}

void RegisterAtomicSafetyHandleBindings()
{
    // The hook is set before the calls are registered, so that a check made by a script already
    // has a way to raise.
    SetAtomicSafetyRaiseHook(RaiseScriptInvalidOperation);
    RegisterInternalCallBlock(kAtomicSafetyHandleCalls);
}
