// The core registration table, with the runtime's registration and exception calls recorded
// instead of reaching a runtime. Runs in children: the runtime table is process-wide.
#include "Runtime/Jobs/AtomicSafetyHandle.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Testing/ChildProcess.h"
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{
// Filled inside the child by RecordInternalCall. It is a set, so a name registered twice still
// counts once in the lookups below.
std::set<std::string> s_TableNames;
std::string s_RaisedException;

void RecordInternalCall(const char* name, const void*) { s_TableNames.insert(name); }
MonoImage* FakeCorlib() { return nullptr; }
// Keeps the text as "namespace.name: message" and hands back a null exception object. The message
// is appended to a std::string, so it must not be null.
MonoException* RecordException(MonoImage*, const char* nameSpace, const char* name, const char* message)
{
    s_RaisedException = std::string(nameSpace) + "." + name + ": " + message;
    return nullptr;
}
// Returns to its caller, where the runtime's own raise would not, so the test can go on and read
// s_RaisedException.
void IgnoreRaise(MonoException*) {}
}

TEST(CoreInternalCallTable, HoldsTheSafetyHandleCallsAndRaisesTheirScriptException)
{
    ChildResult result = RunInChild([] {
        // The hooks have to be in place before RegisterCoreInternalCalls, because the table is
        // recorded as it is registered.
        g_ScriptingRuntime.mono_add_internal_call = RecordInternalCall;
        g_ScriptingRuntime.mono_get_corlib = FakeCorlib;
        g_ScriptingRuntime.mono_exception_from_name_msg = RecordException;
        g_ScriptingRuntime.mono_raise_exception = IgnoreRaise;
        RegisterCoreInternalCalls();

        const char* const names[] = {
            "Create_Injected", "Release_Injected", "PrepareUndisposable", "UseSecondaryVersion", "BumpSecondaryVersion",
            "EnforceAllBufferJobsHaveCompletedAndRelease_Injected", "CheckReadAndThrowNoEarlyOut_Injected",
            "CheckWriteAndThrowNoEarlyOut_Injected", "CheckDeallocateAndThrow_Injected",
        };
        int missing = 0;
        // Each absent name adds 1 to missing, since the comparison with zero yields 0 or 1.
        for (const char* name : names)
            missing += s_TableNames.count(std::string("TovanEngine.AtomicSafetyHandle::") + name) == 0;
        missing += s_TableNames.count("TovanEngine.Application::RequestAdvertisingIdentifierAsync") == 0;
        if (missing != 0)
            return 1;

        AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(AtomicSafetyHandle{ nullptr, 0 });
        // Exit code 1 means a name was missing and 2 means the exception text differed, so the
        // failed expectation tells which half broke.
        return s_RaisedException == "System.InvalidOperationException: The Buffer has been deallocated." ? 0 : 2;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
