// A script reading a 1024 x 1024 texture's pixels, against making a managed array of the same
// size and copying the same bytes into it natively; and a script sending immediate vertices,
// against the same loop of an empty internal call plus the device's own vertex loop in C++.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// One read covers 1024 * 1024 pixels of 4 bytes, or 4,194,304 bytes, and an iteration makes 20 of
// them, about 84 MB.
const int32_t kTextureSize = 1024;
const int32_t kReads = 20;
const int32_t kVertices = 1000000;
ScriptingClassPtr s_BenchClass = nullptr;
// The managed texture the script makes in SetUp. The script loop takes it as it is; the native
// reference unwraps it to the Texture2D behind it.
ScriptingObjectPtr s_Texture = nullptr;

void EmptyVertex3(float, float, float) {}

void BM_ScriptGetPixels32(benchmark::State& state)
{
    int32_t count = kReads;
    void* arguments[] = { s_Texture, &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, "LoopGetPixels32", arguments));
    state.SetItemsProcessed(state.iterations() * kReads);
}

// The reference: a managed array of the result's size filled with the texture's bytes.
void BM_ArrayNewAndMemcpy(benchmark::State& state)
{
    // Unwrapping and the class lookup stay outside the timed loop, so that allocation and copying
    // are what is measured.
    const Texture2D& texture = *static_cast<Texture2D*>(GetEngineObjectFromScriptingObject(s_Texture));
    const SharedTextureData& data = *texture.GetTextureData();
    ScriptingClassPtr color32 = FindEngineScriptingClass("Color32");
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kReads; ++i)
        {
            // A new array for each read puts allocation, and the garbage collection it causes,
            // into the reference; 4 is the size of a Color32 element in bytes.
            ScriptingArrayPtr array = CreateScriptingArray(color32, 4, kTextureSize * kTextureSize);
            // The texture data must hold at least 1024 * 1024 pixels of 4 bytes, or the copy would
            // read past its end.
            memcpy(GetScriptingArrayElementPtr(array, 0, 4), data.data.data(), size_t(kTextureSize) * kTextureSize * 4);
            benchmark::DoNotOptimize(array);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}

// Shared by the real and the empty vertex calls, so the two benchmarks differ only in the script
// method named. The script gets nothing but the count.
void RunVertexLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kVertices;
    void* arguments[] = { &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_ScriptVertex3(benchmark::State& state) { RunVertexLoop(state, "LoopVertex3"); }
void BM_ScriptEmptyVertex3Call(benchmark::State& state) { RunVertexLoop(state, "LoopEmptyVertex3"); }
void BM_DeviceImmediateVertex(benchmark::State& state)
{
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kVertices; ++i)
            device.ImmediateVertex(float(i), 1.0f, 2.0f);
        // Makes the compiler treat memory as read here, so the device's vertex stores can't be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// Brings up the object model, the script domain, the device and the bindings in that order, then
// has the script create the texture. A false return stops main before anything is timed.
bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    // One null device serves as both the current and the real device. It has to be in place before
    // the trial LoopVertex3 call and before BM_DeviceImmediateVertex asks for it.
    GfxDevice* device = CreateNullGfxDevice();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    RegisterCoreInternalCalls();
    RegisterTextureBindings();
    RegisterTexture2DBindings();
    RegisterGLImmediateBindings();
    RegisterInternalCall("TextureBench::EmptyVertex3", reinterpret_cast<const void*>(EmptyVertex3));
    s_BenchClass = FindGameClass("", "TextureBench");
    if (s_BenchClass == nullptr)
        return false;
    int32_t size = kTextureSize;
    void* sizeArgument[] = { &size };
    bool threw = false;
    s_Texture = InvokeStaticMethod(s_BenchClass, "NewTexture", sizeArgument, &threw);
    if (threw || s_Texture == nullptr)
        return false;
    int32_t one = 1;
    void* textureArguments[] = { s_Texture, &one };
    void* countArgument[] = { &one };
    // Trial runs with a count of one. Each comma expression calls first and then tests threw, and
    // the && skips the vertex loop once the pixel loop has thrown.
    return !(InvokeStaticMethod(s_BenchClass, "LoopGetPixels32", textureArguments, &threw), threw) &&
           !(InvokeStaticMethod(s_BenchClass, "LoopVertex3", countArgument, &threw), threw);
}
}

BENCHMARK(BM_ScriptGetPixels32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayNewAndMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptVertex3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyVertex3Call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceImmediateVertex)->Unit(benchmark::kMillisecond);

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
    reporter.TimeRatio("BM_ScriptGetPixels32", "BM_ArrayNewAndMemcpy", TimeGoal::AtMost(1.5));
    // The script's time is held against two parts added together, the bare crossings and the
    // device's own work; all three handle kVertices per iteration, so the sum is comparable. With
    // 4 ms and 6 ms the reference is 10 ms, and 13 ms is the most the 1.3 goal allows.
    const double measured = reporter.Fastest("BM_ScriptVertex3");
    const double reference = reporter.Fastest("BM_ScriptEmptyVertex3Call") + reporter.Fastest("BM_DeviceImmediateVertex");
    if (measured > 0.0 && reference > 0.0)
        BenchRatioReporter::PrintTimeLine("BM_ScriptVertex3", measured / reference, "x the time of the empty calls plus the device's loop",
                                          TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
