// A log line of type 3 with the crash reporter attached against the same log lines with no
// reporter, taking turns in one run (the reporter only looks at the log type for such lines), and
// a custom event of ten values built, sent and dropped by a C# script, in microseconds per event.
#include <cstdio>
#include <cstdlib>
#include "Modules/CrashReporting/CrashReporter.h"
#include "Modules/TovanAnalytics/Handler/TovanAnalyticsManager.h"
#include "Modules/TovanAnalytics/Tests/ConnectScriptDomain.h"
#include "Modules/TovanAnalytics/Tests/RunningAnalyticsService.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ManagerContext.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kLines = 2000;
const int kEvents = 2000;
ScriptingClassPtr s_Bench = nullptr;

void LogLines()
{
    for (int i = 0; i < kLines; ++i)
        LogFormatted(kLogLog, "Game.cs", 1, 0, "frame %d done", i);
}

void BM_LogWithAndWithoutCrashReporter(benchmark::State& state)
{
    CrashReporter* reporter = TOVAN_NEW(CrashReporter, kMemDefault)(core::string("http://127.0.0.1:9/crash"), core::string("p-1"), 1);
    CallbackArray<const LogRecord&, int32_t, bool>& observers = GetGlobalCallbacks().logMessageObservers;
    BenchTakingTurns turns;
    // Each side sets the observer itself before it logs, so the result does not depend on which
    // goes first. The registration falls inside the turn, but its cost is spread over 2000 lines.
    for (auto _ : state)
        turns.Run(
            [&] {
                (void)observers.RegisterOnce(&CrashReporter::OnLogMessage);
                LogLines();
            },
            [&] {
                observers.Unregister(&CrashReporter::OnLogMessage);
                LogLines();
            });
    // A turn may have left the observer registered. It is removed before the reporter is stopped
    // and released, so no later log line reaches it through this callback.
    observers.Unregister(&CrashReporter::OnLogMessage);
    reporter->Stop();
    reporter->Release();
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    // A turn's time is in seconds for kLines lines: 0.002 s gives 0.002 * 1e9 / 2000 = 1000 ns per
    // line.
    state.counters["ours_ns_per_line"] = turns.Ours() * 1e9 / kLines;
    state.counters["plain_ns_per_line"] = turns.Reference() * 1e9 / kLines;
}

void BM_CustomEventFromScript(benchmark::State& state)
{
    // The runtime takes an int argument as a pointer to its value, so count has to stay alive for
    // all the calls.
    int32_t count = kEvents;
    void* arguments[] = {&count};
    int32_t accepted = 0;
    for (auto _ : state)
    {
        ScriptingObjectPtr result = InvokeStaticMethod(s_Bench, "SendTenParameterEvents", arguments);
        // A null result is recorded as -1, which shows as a negative accepted_per_call. Only the
        // last iteration's count is kept.
        accepted = result != nullptr ? *static_cast<int32_t*>(UnboxScriptingObject(result)) : -1;
    }
    state.counters["accepted_per_call"] = double(accepted) / kEvents;
    // kIsRate divides by the measured time and kInvert turns the result over, leaving microseconds
    // per event: 2000 events in 0.01 s give 0.002 / 0.01 = 0.2, inverted 5.
    state.counters["us_per_event"] = benchmark::Counter(double(kEvents) * double(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The order matters: the script domain comes first, the manager is put in its slot before it is
// fetched from there, and the handler exists before the configuration is delivered. running is
// assigned only once the user assembly is loaded, so it stays null if that fails.
bool StartScripts(sessiontest::RunningService*& running)
{
    const char* const userAssemblies[] = {"AnalyticsHandlerScripts.dll"};
    MonoManager* manager = StartConnectScriptDomain(userAssemblies, 1);
    // The user assembly's image is read by index next, so the list must be longer than that index.
    if (manager == nullptr || manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_Bench = FindTestClass(manager->GetAssemblyImages()[kFirstUserAssemblyIndex], "", "AnalyticsHandlerBench");
    running = new sessiontest::RunningService("{}");
    SetManagerInContext(kTovanAnalyticsManagerSlot, NewObject<TovanAnalyticsManager>());
    GetTovanAnalyticsManager()->GetOrCreateHandler();
    // Puts the hourly limit for custom events far above the 2000 that each call sends.
    running->Deliver(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":4000000000}}}})");
    return s_Bench != nullptr;
}
} // namespace

BENCHMARK(BM_LogWithAndWithoutCrashReporter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CustomEventFromScript)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_TEST_DATA_FOLDER, 1);
    benchmark::Initialize(&argc, argv);
    sessiontest::RunningService* running = nullptr;
    if (!StartScripts(running))
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_MONO_TEST_DATA_FOLDER);
        return 1;
    }
    // The lines go nowhere, so that the comparison is of the log call, not of the terminal.
    OpenLogFile("/dev/null");
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    OpenLogFile(nullptr);
    reporter.CounterTimeRatio("BM_LogWithAndWithoutCrashReporter", "ratio", "the same type-3 log lines with no crash reporter (medians)",
                              TimeGoal::AtMost(1.05));
    benchmark::Shutdown();
    return 0;
}
