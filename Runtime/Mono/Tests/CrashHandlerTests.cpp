#include <gtest/gtest.h>
#include <signal.h>
#include <regex>
#include <string>
#include <thread>
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
void WriteThroughNull()
{
    // The pointer itself is volatile so that the compiler cannot see that it is null.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

TEST(CrashHandler, ACrashAfterStartUpPrintsTheStackAndAborts)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        if (!StartTestScriptingRuntime(kScriptingRuntimeVersionLatest))
            return 1;
        fflush(stdout);
        WriteThroughNull();
        return 0;
    });
    EXPECT_EQ(SIGABRT, result.signal) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Receiving unhandled NULL exception\n")) << result.output;
    EXPECT_TRUE(std::regex_search(result.output, std::regex("\n#0  0x[0-9a-f]{14} in "))) << result.output;
}

// An abort outside managed code (the runtime's fatal errors, a failed check in a native library)
// reaches the handler through the runtime's signal chain and is named as an abort. On a thread the
// runtime does not know, the runtime's own handling would end the process with status 0.
TEST(CrashHandler, AnAbortAfterStartUpPrintsTheStackAndEndsByAbort)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    for (bool onOwnThread : {false, true})
    {
        SCOPED_TRACE(onOwnThread ? "on a thread the runtime does not know" : "on the main thread");
        ChildResult result = RunInChild([onOwnThread] {
            if (!StartTestScriptingRuntime(kScriptingRuntimeVersionLatest))
                return 1;
            fflush(stdout);
            if (onOwnThread)
                std::thread([] { abort(); }).join();
            abort();
        });
        EXPECT_EQ(SIGABRT, result.signal) << result.output;
        EXPECT_NE(std::string::npos, result.output.find("Aborting: received SIGABRT")) << result.output;
        EXPECT_EQ(std::string::npos, result.output.find("Native Crash Reporting")) << result.output;
        EXPECT_TRUE(std::regex_search(result.output, std::regex("\n#[0-9] +0x[0-9a-f]+ in [^\n]*abort"))) << result.output;
    }
}

TEST(CrashHandler, ManagedFramesAreNamedByTheRuntime)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        if (!StartTestScriptingRuntime(kScriptingRuntimeVersionLatest))
            return 1;
        RegisterInternalCall("TovanEngine.Test::Crash", reinterpret_cast<const void*>(WriteThroughNull));
        ScriptingClassPtr test = FindTestClass(LoadTestAssembly("MonoTestScripts.dll"), "TovanEngine", "Test");
        fflush(stdout);
        InvokeStaticMethod(test, "CallCrash", nullptr);
        return 0;
    });
    EXPECT_EQ(SIGABRT, result.signal) << result.output;
    EXPECT_TRUE(std::regex_search(result.output, std::regex("\n#[0-9] +0x[0-9a-f]+ in [^\n]*TovanEngine.Test:Crash "))) << result.output;
}

TEST(CrashHandler, ACrashBeforeStartUpTakesTheDefaultAction)
{
    ChildResult result = RunInChild([] {
        WriteThroughNull();
        return 0;
    });
    EXPECT_EQ(SIGSEGV, result.signal) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Receiving unhandled NULL exception"));
}
}
