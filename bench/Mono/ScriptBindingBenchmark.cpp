// The costs of crossing between native and managed code: managed to native, an internal call that
// reads an engine object's native pointer (null check included) against an empty internal call;
// native to managed, the engine's checked invocation of an empty method against the runtime's raw
// invoke; and a message sent by name against invoking the same method directly. Also the clock's
// delta time read from a script against an empty static call returning a float, string arguments
// through the engine's conversion against the runtime's, and registering the core binding table
// against adding the same pairs to the runtime directly.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include "Runtime/Settings/TimeBindings.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Calls made by one managed loop. The count goes to the script as an argument, so a single
// native-to-managed entry is spread over 100,000 calls back into native code.
const int32_t kCallsPerLoop = 100000;
ScriptingClassPtr s_BenchClass = nullptr;
ScriptingObjectPtr s_Target = nullptr;
GameObject* s_Receiver = nullptr;
MonoBehaviour* s_ReceiverBehaviour = nullptr;
ScriptingMethodPtr s_Nothing = nullptr;

// The null check has to come before GetInstanceID, which would otherwise be called through a null
// pointer. Returning the low bit of the ID makes the result depend on the object's own memory, not
// just on the pointer to it.
int32_t ReadCachedPtr(ScriptingObjectPtr target)
{
    Object* object = static_cast<Object*>(GetScriptingObjectCachedPtr(target));
    if (object == nullptr)
        RaiseNullException();
    return object->GetInstanceID() & 1;
}

// Takes the same argument and returns the same type as ReadCachedPtr, so the difference between
// the two loops is the body alone.
int32_t EmptyCall(ScriptingObjectPtr)
{
    return 0;
}

float EmptyFloat()
{
    return 0.5f;
}

// The converted text lives only for this call. Returning its size ties the result to the
// conversion.
int32_t StringArgument(ScriptingStringPtr text)
{
    ScriptingStringArgumentText argument(text);
    return int32_t(argument.size());
}

// The runtime hands back a newly allocated buffer that the caller owns, so each call pays for an
// allocation, a strlen and a free. The length must be taken before the buffer is freed.
int32_t StringArgumentByRuntime(ScriptingStringPtr text)
{
    char* utf8 = g_ScriptingRuntime.mono_string_to_utf8(text);
    const int32_t length = int32_t(strlen(utf8));
    g_ScriptingRuntime.mono_tovan_g_free(utf8);
    return length;
}

// These loops are longer than kCallsPerLoop to suit their millisecond reports: 10,000,000 reads at
// 1 ns each take 10 ms.
const int32_t kClockReadsPerLoop = 10000000;
const int32_t kStringCallsPerLoop = 1000000;

// Runs a managed loop that takes only a count. The argument array holds the address of count,
// because an integer is passed by pointer, so count must stay alive across all iterations. Items
// are counted per call, not per loop: 3 iterations report 30,000,000.
void RunFloatLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kClockReadsPerLoop;
    void* arguments[] = { &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kClockReadsPerLoop);
}

void BM_TimeDeltaTimeRead(benchmark::State& state)
{
    RunFloatLoop(state, "LoopDeltaTime");
}

void BM_EmptyStaticFloatCall(benchmark::State& state)
{
    RunFloatLoop(state, "LoopEmptyFloat");
}

// The benchmark's argument is the text length. The text is all ASCII, so 256 characters are also
// 256 bytes of UTF-8. The managed string is made once, before timing, which leaves only the
// argument conversion and the call in the loop.
void RunStringLoop(benchmark::State& state, const char* loop)
{
    std::string text(size_t(state.range(0)), 'a');
    ScriptingStringPtr string = CreateScriptingString(text.c_str());
    int32_t count = kStringCallsPerLoop;
    // The string is a reference and goes in as the object pointer itself, while the integer goes
    // in by address. The order must match the managed method's parameters.
    void* arguments[] = { string, &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kStringCallsPerLoop);
}

void BM_StringArgument(benchmark::State& state)
{
    RunStringLoop(state, "LoopStringArgument");
}

void BM_StringArgumentByRuntime(benchmark::State& state)
{
    RunStringLoop(state, "LoopStringArgumentByRuntime");
}

// The core table's pairs, as its registration hands them to the runtime.
std::vector<std::pair<const char*, const void*>> s_CorePairs;

// Keeps the name's pointer and not a copy, so the names must outlive s_CorePairs.
void RecordCorePair(const char* name, const void* function)
{
    s_CorePairs.emplace_back(name, function);
}

// Repeats the whole core registration on each iteration. The item count comes from the pairs
// recorded in SetUp, so it holds only while the observer is off and the list no longer grows.
void BM_RegisterCoreTable(benchmark::State& state)
{
    for (auto _ : state)
        RegisterCoreInternalCalls();
    state.SetItemsProcessed(state.iterations() * int64_t(s_CorePairs.size()));
}

// Adds the recorded pairs in their recorded order straight through the runtime's function, as the
// reference for BM_RegisterCoreTable.
void BM_RawAddInternalCallLoop(benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& [name, function] : s_CorePairs)
            g_ScriptingRuntime.mono_add_internal_call(name, function);
    state.SetItemsProcessed(state.iterations() * int64_t(s_CorePairs.size()));
}

// Both internal-call benchmarks pass the same target and count through here, so they differ only
// in which managed loop is named.
void RunLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kCallsPerLoop;
    void* arguments[] = { s_Target, &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_InternalCallReadingCachedPtr(benchmark::State& state)
{
    RunLoop(state, "LoopReadCachedPtr");
}

void BM_EmptyInternalCall(benchmark::State& state)
{
    RunLoop(state, "LoopEmpty");
}

// The invocation is built inside the loop on purpose: its construction and the log object
// assignment are part of what a checked call costs.
void BM_ScriptingInvocationOfEmptyMethod(benchmark::State& state)
{
    ScriptingObjectPtr instance = s_ReceiverBehaviour->GetInstance();
    for (auto _ : state)
    {
        ScriptingInvocation invocation = ScriptingInvocation::ConstructForObject(instance, s_Nothing);
        invocation.logObject = s_ReceiverBehaviour->GetInstanceID();
        benchmark::DoNotOptimize(invocation.Invoke());
    }
}

void BM_RawInvokeOfEmptyMethod(benchmark::State& state)
{
    ScriptingObjectPtr instance = s_ReceiverBehaviour->GetInstance();
    for (auto _ : state)
    {
        // Passing an address for the exception makes the runtime hand a thrown exception back
        // here. The null argument list fits a method looked up with zero parameters.
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(s_Nothing, instance, nullptr, &exception));
    }
}

// The name is passed on every iteration, so finding the receiving method counts towards the time.
void BM_SendMessageByName(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageToGameObject(*s_Receiver, "Nothing", nullptr));
}

// Prepares everything the benchmarks share, in order: object model, script domain, internal calls,
// clock, then the scene objects. The internal calls must be registered before a managed loop first
// calls them. Returns false when the data folder, the domain or a needed class, method or instance
// is missing.
bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterInternalCall("BindingBench::ReadCachedPtr", reinterpret_cast<const void*>(ReadCachedPtr));
    RegisterInternalCall("BindingBench::Empty", reinterpret_cast<const void*>(EmptyCall));
    RegisterInternalCall("BindingBench::EmptyFloat", reinterpret_cast<const void*>(EmptyFloat));
    RegisterInternalCall("BindingBench::StringArgument", reinterpret_cast<const void*>(StringArgument));
    RegisterInternalCall("BindingBench::StringArgumentByRuntime", reinterpret_cast<const void*>(StringArgumentByRuntime));
    RegisterTimeBindings();
    // Gives the clock benchmark a TimeManager, reset before it is placed in its context slot.
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    SetManagerInContext(kTimeManagerSlot, time);
    // The observer is on for this one registration only, so the calls registered above are not
    // recorded. Clearing it afterwards keeps BM_RegisterCoreTable from appending the pairs again
    // on each iteration.
    SetInternalCallObserver(RecordCorePair);
    RegisterCoreInternalCalls();
    SetInternalCallObserver(nullptr);
    s_BenchClass = FindGameClass("", "BindingBench");
    s_Receiver = MakeGameObject("Receiver", true);
    s_ReceiverBehaviour = AddScriptBehaviour(*s_Receiver, MakeGameScript("EmptyReceiver"));
    // The target is the managed object of the receiver itself, so the pointer ReadCachedPtr reads
    // leads back to that GameObject.
    s_Target = GetScriptingWrapper(s_Receiver);
    s_Nothing = FindScriptingMethodByName(FindGameClass("", "EmptyReceiver"), "Nothing", 0);
    return s_BenchClass != nullptr && s_Target != nullptr && s_Nothing != nullptr && s_ReceiverBehaviour->GetInstance() != nullptr;
}
}

BENCHMARK(BM_InternalCallReadingCachedPtr);
BENCHMARK(BM_EmptyInternalCall);
BENCHMARK(BM_ScriptingInvocationOfEmptyMethod);
BENCHMARK(BM_RawInvokeOfEmptyMethod);
BENCHMARK(BM_SendMessageByName);
BENCHMARK(BM_TimeDeltaTimeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyStaticFloatCall)->Unit(benchmark::kMillisecond);
// Lengths 256 and 257 sit on either side of the fast path's end. The names in main, such as
// BM_StringArgument/256, must match these arguments.
BENCHMARK(BM_StringArgument)->Arg(16)->Arg(256)->Arg(257)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringArgumentByRuntime)->Arg(16)->Arg(256)->Arg(257)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterCoreTable);
BENCHMARK(BM_RawAddInternalCallLoop);

int main(int argc, char** argv)
{
    // Set before SetUp, which asks for the test data folder. The final 1 replaces any value
    // already in the environment.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ratios as "how many times faster": below 1 means slower than the reference.
    reporter.TimeRatio("BM_InternalCallReadingCachedPtr", "BM_EmptyInternalCall", TimeGoal::AtMost(1.3));
    // A goal of 1.3 allows 130 ns for the checked invocation when the raw invoke takes 100 ns.
    reporter.TimeRatio("BM_ScriptingInvocationOfEmptyMethod", "BM_RawInvokeOfEmptyMethod", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_SendMessageByName", "BM_RawInvokeOfEmptyMethod", TimeGoal::None("for information"));
    reporter.TimeRatio("BM_TimeDeltaTimeRead", "BM_EmptyStaticFloatCall", TimeGoal::AtMost(1.3));
    // Here the engine has to win: at most half the runtime's time, so 50 ns against 100 ns.
    reporter.TimeRatio("BM_StringArgument/16", "BM_StringArgumentByRuntime/16", TimeGoal::AtMost(0.5));
    reporter.TimeRatio("BM_StringArgument/256", "BM_StringArgumentByRuntime/256", TimeGoal::AtMost(0.5));
    reporter.TimeRatio("BM_StringArgument/257", "BM_StringArgumentByRuntime/257", TimeGoal::None("past the fast path"));
    reporter.TimeRatio("BM_RegisterCoreTable", "BM_RawAddInternalCallLoop", TimeGoal::AtMost(1.1));
    benchmark::Shutdown();
    return 0;
}
