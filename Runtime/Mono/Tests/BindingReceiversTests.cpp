// Receivers of internal calls: what each rule puts into the call's pending exception, with the
// runtime's exception constructors recorded instead of reaching a runtime.
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Testing/Mono/FakeScriptingWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include <mutex>
#include <gtest/gtest.h>
#include <string>

namespace binding_receivers_tests
{
std::string s_Created;
// Any non-null pointer stands for the created exception.
MonoException* const kCreated = reinterpret_cast<MonoException*>(uintptr_t(0x20));

MonoImage* FakeCorlib() { return nullptr; }
MonoException* RecordException(MonoImage*, const char* nameSpace, const char* name, const char* message)
{
    s_Created = std::string(nameSpace) + "." + name + ": \"" + message + "\"";
    return kCreated;
}
MonoException* RecordArgumentNull(const char* parameter)
{
    s_Created = std::string("System.ArgumentNullException: ") + parameter;
    return kCreated;
}


using Resolver = void* (*)(ScriptingObjectPtr, PendingScriptingException&);

std::mutex s_CallLock;
// Set when a call finds the lock still held by an earlier call that raised past its guard.
bool s_FoundLockHeld = false;

// The shape every binding keeps: temporaries and locks live in an inner scope, the raise comes last.
void ConvertThenFail(ScriptingObjectPtr receiver, ScriptingStringPtr text)
{
    PendingScriptingException pending;
    {
        std::unique_lock<std::mutex> lock(s_CallLock, std::try_to_lock);
        s_FoundLockHeld |= !lock.owns_lock();
        core::string converted = ScriptingStringToUtf8(text);
        if (ResolveReceiver(receiver, pending) == nullptr)
            converted.clear();
    }
    RaisePending(pending);
}

int32_t RepeatFailingCall(ScriptingClassPtr klass, int32_t times, const core::string& text)
{
    ScriptingInvocation invocation(FindScriptingMethodByName(klass, "Repeat", 2));
    invocation.Arguments().AddInt(times);
    invocation.Arguments().AddString(text);
    return invocation.InvokeInt();
}

TEST(BindingReceivers, EachRuleSetsItsExceptionForANullWrapperOrPointerAndPassesABoundOne)
{
    ChildResult result = RunInChild([] {
        g_ScriptingRuntime.mono_get_corlib = FakeCorlib;
        g_ScriptingRuntime.mono_exception_from_name_msg = RecordException;
        g_ScriptingRuntime.mono_get_exception_argument_null = RecordArgumentNull;
        struct Case { const char* rule; Resolver resolve; const char* exception; };
        const Case cases[] = {
            { "old style", ResolveReceiver, "System.NullReferenceException: \"\"" },
            { "handle", ResolveHandleReceiver, "System.NullReferenceException: \"GetRef\"" },
            { "new style", ResolveSelfReceiver, "System.ArgumentNullException: _tovan_self" },
            { "required argument", ResolveRequiredObjectArgument, "System.NullReferenceException: \"\"" },
        };
        int native = 0;
        FakeScriptingWrapper bound;
        bound.native = &native;
        FakeScriptingWrapper unbound;
        for (const Case& c : cases)
        {
            // The null wrapper itself must be tested too, not only its field.
            for (ScriptingObjectPtr wrapper : { ScriptingObjectPtr(nullptr), reinterpret_cast<ScriptingObjectPtr>(&unbound) })
            {
                s_Created.clear();
                PendingScriptingException pending;
                if (c.resolve(wrapper, pending) != nullptr || pending.exception != kCreated || s_Created != c.exception)
                {
                    printf("%s: created %s\n", c.rule, s_Created.c_str());
                    return 1;
                }
            }
            PendingScriptingException pending;
            if (c.resolve(reinterpret_cast<ScriptingObjectPtr>(&bound), pending) != &native || pending.IsSet())
                return 2;
        }
        // An optional argument is simply null when unbound, and raises nothing.
        if (ResolveObjectArgument(nullptr) != nullptr || ResolveObjectArgument(reinterpret_cast<ScriptingObjectPtr>(&unbound)) != nullptr)
            return 3;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Raising skips the native frames' clean-up, so a call that raised with a converted string or a
// held lock alive would leak the one and keep the other; the pending exception comes after both.
TEST(BindingReceivers, RaisingAfterTheCallLetsGoLeavesNoMemoryAndNoLockBehind)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        RegisterInternalCall("Bridge.PendingRaise::ConvertThenFail", reinterpret_cast<const void*>(ConvertThenFail));
        ScriptingClassPtr klass = FindTestClass(LoadTestAssembly("MonoTestScripts.dll"), "Bridge", "PendingRaise");
        CHILD_CHECK(klass != nullptr);
        // Short text takes the fast conversion, long text the runtime's.
        for (size_t length : { size_t(16), size_t(257) })
        {
            core::string text(length, 'x');
            CHILD_CHECK(RepeatFailingCall(klass, 1000, text) == 1000);
            size_t before = GetMemoryManager().GetTotalAllocatedMemory();
            CHILD_CHECK(RepeatFailingCall(klass, 100000, text) == 100000);
            size_t after = GetMemoryManager().GetTotalAllocatedMemory();
            if (after != before)
                printf("%zu characters: %zu bytes before, %zu after\n", length, before, after);
            CHILD_CHECK(after == before);
        }
        CHILD_CHECK(!s_FoundLockHeld);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
} // namespace binding_receivers_tests
