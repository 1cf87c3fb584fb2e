#include <gtest/gtest.h>
#include <string>
#include <thread>
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Each case raises one exception from inside an internal call.
void RaiseCase(int32_t which)
{
    static const std::string s_Long(6000, 'x');
    switch (which)
    {
        case 0: RaiseArgumentException("bad %d", 7);
        case 1: RaiseArgumentException("%s", s_Long.c_str());
        case 2: RaiseTovanException("engine %s", "trouble");
        case 3: RaiseNullException();
        case 4: RaiseNullReferenceIfNull(&which); RaiseNullReferenceIfNull(nullptr); break;
        case 5: RaiseArgumentNullException("target");
        default: RaiseIndexOutOfRangeException("index %d", which);
    }
}

std::string CatchRaised(ScriptingClassPtr raising, int32_t which)
{
    ScriptingInvocation invocation(FindScriptingMethodByName(raising, "Catch", 1));
    invocation.Arguments().AddInt(which);
    return invocation.InvokeString().c_str();
}

struct RaisedCase
{
    int which;
    const char* expected;
};

TEST(ScriptingExceptions, RaisedExceptionsArriveInManagedCode)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        RegisterInternalCall("Bridge.Raising::Raise", reinterpret_cast<const void*>(RaiseCase));
        ScriptingClassPtr raising = FindTestClass(LoadTestAssembly("MonoTestScripts.dll"), "Bridge", "Raising");
        CHILD_CHECK(raising != nullptr);

        const RaisedCase cases[] = {
            { 0, "System.ArgumentException|bad 7" },
            { 2, "TovanEngine.TovanException|engine trouble" },
            { 3, "System.NullReferenceException|" },
            { 4, "System.NullReferenceException|(null)" },
            { 6, "System.IndexOutOfRangeException|index 6" },
        };
        for (const RaisedCase& c : cases)
        {
            std::string caught = CatchRaised(raising, c.which);
            if (caught != c.expected)
                printf("case %d: %s\n", c.which, caught.c_str());
            CHILD_CHECK(caught == c.expected);
        }
        // A long message is cut to the buffer.
        std::string longCase = CatchRaised(raising, 1);
        CHILD_CHECK(longCase == "System.ArgumentException|" + std::string(5119, 'x'));
        CHILD_CHECK(CatchRaised(raising, 5).find("System.ArgumentNullException|") == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

int32_t StaticCalls(ScriptingClassPtr klass)
{
    ScriptingFieldPtr field = FindScriptingField(klass, "calls");
    int32_t calls = 0;
    g_ScriptingRuntime.mono_field_static_get_value(g_ScriptingRuntime.mono_class_vtable(g_ScriptingRuntime.mono_domain_get(), klass), field, &calls);
    return calls;
}

TEST(ScriptingInvocation, ResultsExceptionsAndRefusedCalls)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        ScriptingClassPtr klass = FindTestClass(LoadTestAssembly("MonoTestScripts.dll"), "Bridge", "Invocations");
        CHILD_CHECK(klass != nullptr);
        LogCapture log;

        ScriptingInvocation isTrue = ScriptingInvocation::ConstructForClassMethod(klass, "True");
        CHILD_CHECK(isTrue.InvokeBool());

        // A throwing method answers false and logs one exception entry against the instance id.
        ScriptingInvocation throws = ScriptingInvocation::ConstructForClassMethod(klass, "Throws");
        throws.logObject = 1234;
        CHILD_CHECK(!throws.InvokeBool());
        CHILD_CHECK(log.Entries().size() == 1);
        CHILD_CHECK(log.Entries()[0].mode == 0x20100 && log.Entries()[0].instanceId == 1234);
        CHILD_CHECK(log.Entries()[0].message.find("boom") != std::string::npos);

        // Without logging the exception stays in the caller's slot.
        log.Clear();
        throws.logExceptions = false;
        ScriptingExceptionPtr exception = nullptr;
        CHILD_CHECK(!throws.InvokeBool(&exception));
        CHILD_CHECK(exception != nullptr && log.Entries().empty());

        // Three arguments trimmed to the method's two.
        ScriptingInvocation sum = ScriptingInvocation::ConstructForClassMethod(klass, "Sum");
        sum.Arguments().AddInt(2);
        sum.Arguments().AddInt(3);
        sum.Arguments().AddInt(100);
        sum.TrimArgumentsToMethod();
        CHILD_CHECK(sum.InvokeInt() == 5);
        CHILD_CHECK(ScriptingInvocation::ConstructForClassMethod(klass, "Null").InvokeString().empty());

        int32_t callsBefore = StaticCalls(klass);
        ScriptingObjectPtr instance = CreateAndConstructScriptingObject(klass, nullptr);
        ScriptingInvocation withTarget = ScriptingInvocation::ConstructForObject(instance, FindScriptingMethodByName(klass, "Static", -1));
        CHILD_CHECK(withTarget.Invoke() == nullptr);
        CHILD_CHECK(log.Count("Failed to call static function Static because an object was provided") == 1);
        ScriptingInvocation withoutTarget(FindScriptingMethodByName(klass, "Instance", -1));
        CHILD_CHECK(withoutTarget.Invoke() == nullptr);
        CHILD_CHECK(log.Count("Failed to call instance function Instance because the no object was provided") == 1);
        // An object of an unrelated class is refused without a message.
        log.Clear();
        ScriptingInvocation unrelated = ScriptingInvocation::ConstructForClassMethod(klass, "TakesInvocations");
        unrelated.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString("text")));
        CHILD_CHECK(unrelated.InvokeChecked() == nullptr && log.Entries().empty());
        CHILD_CHECK(StaticCalls(klass) == callsBefore);

        ScriptingInvocation onInstance = ScriptingInvocation::ConstructForMethodName(instance, "Instance");
        CHILD_CHECK(onInstance.InvokeInt() == 5);

        // A thread the runtime does not know is refused before the runtime is asked anything (the
        // runtime would abort the process).
        log.Clear();
        ScriptingObjectPtr fromUnattached = instance;
        std::thread([&] { fromUnattached = CallStaticScriptingMethod(klass, "True", nullptr, nullptr); }).join();
        CHILD_CHECK(fromUnattached == nullptr);
        CHILD_CHECK(log.Count("Thread is not attached to scripting runtime") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptingArguments, CopiesOwnTheirValueSlots)
{
    ScriptingArguments source;
    source.AddBoolean(true);
    source.AddInt(-3);
    source.AddDouble(2.5);
    int marker = 0;
    source.AddStruct(&marker);
    ScriptingArguments copy(source);
    ASSERT_EQ(4, copy.GetCount());
    EXPECT_TRUE(copy.GetBooleanAt(0));
    EXPECT_EQ(-3, copy.GetIntAt(1));
    EXPECT_EQ(2.5, copy.GetDoubleAt(2));
    EXPECT_EQ(&marker, copy.GetArgumentAt(3));
    EXPECT_NE(source.GetArgumentAt(1), copy.GetArgumentAt(1));
    EXPECT_EQ(kArgumentStruct, copy.GetTypeAt(3));
}
}
