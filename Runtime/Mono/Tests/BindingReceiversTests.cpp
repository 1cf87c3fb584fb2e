// Receivers of internal calls: what each rule puts into the call's pending exception, with the
// runtime's exception constructors recorded instead of reaching a runtime.
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Tests/FakeScriptingWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Testing/ChildProcess.h"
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
} // namespace binding_receivers_tests
