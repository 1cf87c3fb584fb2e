#include <gtest/gtest.h>
#include <signal.h>
#include <regex>
#include <string>
#include <thread>
#include <cstdarg>
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeOutput.h"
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

void PrintAsTheRuntime(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintScriptingRuntimeOutput(format, args);
    va_end(args);
}

// The runtime reports why it aborts just before: the abort writes the runtime's last output after
// its first line, the latest bytes that fit (older output dropped first), the reason last.
TEST(CrashHandler, AnAbortWritesTheRuntimesLastOutput)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        if (!StartTestScriptingRuntime(kScriptingRuntimeVersionLatest))
            return 1;
        PrintAsTheRuntime("%s\n", std::string(kScriptingRuntimeOutputTailSize, 'o').c_str());
        PrintAsTheRuntime("%s", std::string(100, 'x').c_str());
        PrintAsTheRuntime("the reason %d\n", 7);
        fflush(stdout);
        abort();
    });
    EXPECT_EQ(SIGABRT, result.signal) << result.output;
    const std::string heading = "Aborting: received SIGABRT (a fatal error of the scripting runtime or a native library)\n"
                                "Last output of the scripting runtime:\n";
    const size_t start = result.output.find(heading);
    ASSERT_NE(std::string::npos, start) << result.output;
    const std::string reason = std::string(100, 'x') + "the reason 7\n";
    const size_t tail = start + heading.size();
    const size_t end = result.output.find(reason, tail);
    ASSERT_NE(std::string::npos, end) << result.output;
    EXPECT_EQ(kScriptingRuntimeOutputTailSize, end + reason.size() - tail);
    EXPECT_EQ(std::string(kScriptingRuntimeOutputTailSize - reason.size(), 'o'), result.output.substr(tail, end - tail));
    EXPECT_TRUE(std::regex_search(result.output.substr(end), std::regex("\n#[0-9] +0x[0-9a-f]+ in "))) << result.output;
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
