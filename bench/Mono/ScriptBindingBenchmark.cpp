// The costs of crossing between native and managed code: managed to native, an internal call that
// reads an engine object's native pointer (null check included) against an empty internal call;
// native to managed, the engine's checked invocation of an empty method against the runtime's raw
// invoke; and a message sent by name against invoking the same method directly.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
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
const int32_t kCallsPerLoop = 100000;
ScriptingClassPtr s_BenchClass = nullptr;
ScriptingObjectPtr s_Target = nullptr;
GameObject* s_Receiver = nullptr;
MonoBehaviour* s_ReceiverBehaviour = nullptr;
ScriptingMethodPtr s_Nothing = nullptr;

int32_t ReadCachedPtr(ScriptingObjectPtr target)
{
    Object* object = static_cast<Object*>(GetScriptingObjectCachedPtr(target));
    if (object == nullptr)
        RaiseNullException();
    return object->GetInstanceID() & 1;
}

int32_t EmptyCall(ScriptingObjectPtr)
{
    return 0;
}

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
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(s_Nothing, instance, nullptr, &exception));
    }
}

void BM_SendMessageByName(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageToGameObject(*s_Receiver, "Nothing", nullptr));
}

bool SetUp()
{
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterInternalCall("BindingBench::ReadCachedPtr", reinterpret_cast<const void*>(ReadCachedPtr));
    RegisterInternalCall("BindingBench::Empty", reinterpret_cast<const void*>(EmptyCall));
    s_BenchClass = FindGameClass("", "BindingBench");
    s_Receiver = MakeGameObject("Receiver", true);
    s_ReceiverBehaviour = AddScriptBehaviour(*s_Receiver, MakeGameScript("EmptyReceiver"));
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

int main(int argc, char** argv)
{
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
    reporter.PrintSpeedup("BM_InternalCallReadingCachedPtr", "BM_EmptyInternalCall", ">= 0.77 (at most 1.3x the empty call)");
    reporter.PrintSpeedup("BM_ScriptingInvocationOfEmptyMethod", "BM_RawInvokeOfEmptyMethod", ">= 0.77 (at most 1.3x the raw invoke)");
    reporter.PrintSpeedup("BM_SendMessageByName", "BM_RawInvokeOfEmptyMethod", "reported only");
    benchmark::Shutdown();
    return 0;
}
