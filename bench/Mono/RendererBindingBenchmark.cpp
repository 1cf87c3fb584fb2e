// A script converting a world point with a camera and setting a float in a property block, each
// against the same loop of an empty internal call of the same shape plus the engine's own loop
// in C++: what the bindings add over a bare crossing and the work itself. A renderer's shared
// material read and set, a command buffer's mesh draw recording and Graphics.DrawMesh, each
// against the same script loop around an empty internal call of the same signature; the read and
// the recording also against the native read (with the wrapper lookup) and recording call.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/MeshScripting/MeshScriptingWiring.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererScripting/RendererScriptingWiring.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Script calls on a camera, a property block, a renderer and draw targets are timed beside empty
// calls of the same form and, for some, C++ loops. SetUp creates these objects and registers the
// bindings, and the timed functions then use the shared pointers unchecked, so it has to succeed
// first. RunLoop makes this many calls per iteration and RunRecordLoop a tenth of it. main divides
// whole times rather than times per call, so loops that are compared must share the same count.
const int32_t kCalls = 10000000;
ScriptingClassPtr s_BenchClass = nullptr;
Camera* s_Camera = nullptr;
ScriptingObjectPtr s_CameraWrapper = nullptr;
ScriptingObjectPtr s_Block = nullptr;
Renderer* s_Renderer = nullptr;
ScriptingObjectPtr s_RendererWrapper = nullptr;
// This is a script object from NewDrawTargets. It lets the draw loops take a single target like
// the other loops, although a draw needs several things.
ScriptingObjectPtr s_DrawTargets = nullptr;
Material* s_Material = nullptr;
// The shared material and draw loops use this smaller count, and their C++ counterparts have to
// use it too.
const int32_t kRecordCalls = 1000000;
// The recording loops empty their buffer this often, so that the stream stays small.
const int32_t kDrawsPerClear = 1024;

// The empty calls reach the runtime as const void*, so a mismatch with the script's declarations
// would not show up when compiling. This one stores a zero point so that the script reads a
// defined value.
void EmptyPoint(ScriptingObjectPtr, const Vector3f*, Vector3f* out) { *out = Vector3f(0.0f, 0.0f, 0.0f); }
void EmptySetFloat(ScriptingObjectPtr, int32_t, float) {}
ScriptingObjectPtr EmptyGetMaterial(ScriptingObjectPtr) { return nullptr; }
void EmptySetMaterial(ScriptingObjectPtr, ScriptingObjectPtr) {}
void EmptyDrawMesh(ScriptingObjectPtr, ScriptingObjectPtr, const Matrix4x4f*, ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr) {}
void EmptyDrawMeshMatrix(const void*, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr) {}
// Registered for the script to call, this empties the renderer scene. No frames are rendered in
// this program, so draws submitted to the scene would otherwise pile up over the loop.
void EndDrawFrame() { GetRendererScene().Clear(); }

// The target is passed directly and the count by address. The script does the repeating, so the
// invocation itself is paid once per ten million calls.
void RunLoop(benchmark::State& state, const char* loop, ScriptingObjectPtr target)
{
    int32_t count = kCalls;
    void* arguments[] = { target, &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptWorldToScreenPoint(benchmark::State& state) { RunLoop(state, "LoopWorldToScreenPoint", s_CameraWrapper); }
void BM_ScriptEmptyPointCall(benchmark::State& state) { RunLoop(state, "LoopEmptyPoint", s_CameraWrapper); }
void BM_NativeWorldToScreenPoint(benchmark::State& state)
{
    // The same point is converted each time. Summing x keeps the conversions from being removed as
    // unused.
    const Vector3f v(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kCalls; ++i)
            sum += s_Camera->WorldToScreenPoint(v).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptPropertyBlockSetFloat(benchmark::State& state) { RunLoop(state, "LoopSetFloat", s_Block); }
void BM_ScriptEmptySetFloatCall(benchmark::State& state) { RunLoop(state, "LoopEmptySetFloat", s_Block); }
void BM_NativeSheetSetFloat(benchmark::State& state)
{
    // The sheet lives outside the timed loop, and the mask limits the writes to the eight ids 0 to
    // 7. Its size therefore doesn't depend on the number of calls.
    ShaderPropertySheet sheet(kMemShader);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kCalls; ++i)
            sheet.SetFloat(FastPropertyName(i & 7), float(i), kShaderPropFlagNone);
        benchmark::DoNotOptimize(sheet.GetValueData());
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// This differs from RunLoop only in the count, which is used for both the argument and the items
// processed. The two uses must agree or the reported rate would be wrong.
void RunRecordLoop(benchmark::State& state, const char* loop, ScriptingObjectPtr target)
{
    int32_t count = kRecordCalls;
    void* arguments[] = { target, &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kRecordCalls);
}

void BM_ScriptSharedMaterial(benchmark::State& state) { RunRecordLoop(state, "LoopSharedMaterial", s_RendererWrapper); }
void BM_NativeSharedMaterial(benchmark::State& state)
{
    for (auto _ : state)
    {
        ScriptingObjectPtr last = nullptr;
        // The script property returns a managed object, so the C++ loop also turns the instance id
        // into one. Reading the material reference alone would leave out part of the work.
        for (int32_t i = 0; i < kRecordCalls; ++i)
            last = InstanceIDToScriptingObject(s_Renderer->GetMaterial(0).GetInstanceID());
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations() * kRecordCalls);
}

// This pair is compared directly, script loop against script loop, so it has no C++ function of
// its own.
void BM_ScriptSharedMaterialGetSet(benchmark::State& state) { RunRecordLoop(state, "LoopSharedMaterialGetSet", s_RendererWrapper); }
void BM_ScriptEmptyMaterialGetSetCall(benchmark::State& state) { RunRecordLoop(state, "LoopEmptyMaterialGetSet", s_RendererWrapper); }
void BM_ScriptCommandBufferDrawMesh(benchmark::State& state) { RunRecordLoop(state, "LoopDrawMesh", s_DrawTargets); }
void BM_ScriptEmptyDrawMeshCall(benchmark::State& state) { RunRecordLoop(state, "LoopEmptyDrawMesh", s_DrawTargets); }
void BM_ScriptGraphicsDrawMesh(benchmark::State& state) { RunRecordLoop(state, "LoopGraphicsDrawMesh", s_DrawTargets); }
void BM_ScriptEmptyGraphicsDrawMeshCall(benchmark::State& state) { RunRecordLoop(state, "LoopEmptyGraphicsDrawMesh", s_DrawTargets); }
void BM_NativeCommandBufferDrawMesh(benchmark::State& state)
{
    // One buffer serves all iterations, so its construction isn't timed.
    RenderingCommandBuffer buffer(kMemRenderer);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // The id is fetched once up front, so the loop pays only for the recording.
    const int32_t material = s_Material->GetInstanceID();
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kRecordCalls; ++i)
        {
            // The buffer is cleared at i = 0, 1024, 2048 and so on, 977 times in a million calls.
            // The clear at 0 also drops the 576 draws that the iteration before left behind.
            if ((i % kDrawsPerClear) == 0)
                buffer.Clear();
            buffer.DrawMesh(12345, matrix, material, 0, -1, nullptr);
        }
        // Reading the size makes the recorded stream count as used.
        benchmark::DoNotOptimize(buffer.GetSizeInBytes());
    }
    state.SetItemsProcessed(state.iterations() * kRecordCalls);
}

// The order matters here: the script domain comes first, then the bindings and the graphics
// device, then the scene objects, and last the trial runs that need all of them.
bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterCoreInternalCalls();
    RegisterCameraBindings();
    RegisterMaterialPropertyBlockBindings();
    RegisterRendererBindings();
    RegisterCommandBufferBindings();
    RegisterMeshBindings();
    RegisterGraphicsDrawBindings();
    // Script meshes upload their buffers as they are made: the null device takes them.
    GfxDevice* device = CreateNullGfxDevice();
    // Both settings receive the same device, and this happens before any script method is invoked
    // below.
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    // The names join the script class and the method, and they must match the declarations in
    // RendererBench.
    RegisterInternalCall("RendererBench::EmptyPoint", reinterpret_cast<const void*>(EmptyPoint));
    RegisterInternalCall("RendererBench::EmptySetFloat", reinterpret_cast<const void*>(EmptySetFloat));
    RegisterInternalCall("RendererBench::EmptyGetMaterial", reinterpret_cast<const void*>(EmptyGetMaterial));
    RegisterInternalCall("RendererBench::EmptySetMaterial", reinterpret_cast<const void*>(EmptySetMaterial));
    RegisterInternalCall("RendererBench::EmptyDrawMesh", reinterpret_cast<const void*>(EmptyDrawMesh));
    RegisterInternalCall("RendererBench::EmptyDrawMeshMatrix", reinterpret_cast<const void*>(EmptyDrawMeshMatrix));
    RegisterInternalCall("RendererBench::EndDrawFrame", reinterpret_cast<const void*>(EndDrawFrame));
    s_BenchClass = FindGameClass("", "RendererBench");
    GameObject* holder = MakeGameObject("Camera", true);
    // If no holder was made, camera stays null, so one test below catches either failure.
    Component* camera = holder != nullptr ? AddComponentByName(*holder, "Camera", nullptr) : nullptr;
    if (s_BenchClass == nullptr || camera == nullptr)
        return false;
    // The component was added by the name "Camera", which is what the static_cast relies on, as it
    // makes no check at run time.
    s_Camera = static_cast<Camera*>(camera);
    s_CameraWrapper = GetScriptingWrapper(s_Camera);
    s_Block = InvokeStaticMethod(s_BenchClass, "NewBlock", nullptr);
    GameObject* drawn = MakeGameObject("Drawn", true);
    Component* renderer = drawn != nullptr ? AddComponentByName(*drawn, "MeshRenderer", nullptr) : nullptr;
    // The material is created without a shader. The loops read, assign and record it, and nothing
    // in this program renders with it.
    s_Material = Material::CreateMaterial(nullptr, 0);
    if (renderer == nullptr || s_Material == nullptr)
        return false;
    s_Renderer = static_cast<Renderer*>(renderer);
    // The renderer is given one material slot before slot 0 is filled. The C++ read loop asks for
    // that same slot.
    s_Renderer->SetMaterialCount(1);
    s_Renderer->SetMaterial(MaterialReference::FromInstanceID(s_Material->GetInstanceID()), 0);
    s_RendererWrapper = GetScriptingWrapper(s_Renderer);
    // The material's wrapper is the only argument. NewDrawTargets returns the object that the draw
    // loops later receive as their target.
    void* drawArguments[] = { GetScriptingWrapper(s_Material) };
    s_DrawTargets = InvokeStaticMethod(s_BenchClass, "NewDrawTargets", drawArguments);
    int32_t one = 1;
    bool threw = false;
    // The trial runs are grouped by the object that the loops take, here the camera. Each uses a
    // count of one, so a binding that throws is reported by the loop's name before any timing.
    for (const char* loop : { "LoopWorldToScreenPoint", "LoopEmptyPoint" })
    {
        void* arguments[] = { s_CameraWrapper, &one };
        // The condition is the value of threw after the call, and the returned object is ignored.
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    for (const char* loop : { "LoopSetFloat", "LoopEmptySetFloat" })
    {
        void* arguments[] = { s_Block, &one };
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    for (const char* loop : { "LoopSharedMaterial" })
    {
        void* arguments[] = { s_RendererWrapper, &one };
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    // These loops take the draw targets, so they can run only after NewDrawTargets has been
    // invoked above.
    for (const char* loop : { "LoopDrawMesh", "LoopGraphicsDrawMesh", "LoopEmptyGraphicsDrawMesh" })
    {
        void* arguments[] = { s_DrawTargets, &one };
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    // The camera wrapper, the block and the draw targets must all exist for SetUp to succeed,
    // since the timed functions pass them on without a check.
    return s_CameraWrapper != nullptr && s_Block != nullptr && s_DrawTargets != nullptr;
}

// If the script loop takes 60 ms, the empty calls 20 ms and the C++ loop 30 ms, the ratio is 60 /
// 50 = 1.2, which is within the goal of 1.3.
void PrintAgainstEmptyPlusNative(BenchRatioReporter& reporter, const char* script, const char* empty, const char* native)
{
    const double measured = reporter.Fastest(script);
    const double reference = reporter.Fastest(empty) + reporter.Fastest(native);
    if (measured > 0.0 && reference > 0.0)
        BenchRatioReporter::PrintTimeLine(script, measured / reference, "x the time of the empty calls plus the C++ loop", TimeGoal::AtMost(1.3));
}

// The reference here is the C++ loop alone, so the ratio also contains the cost of crossing from
// script to native code. It is printed for information, with no limit to meet.
void PrintAgainstNative(BenchRatioReporter& reporter, const char* script, const char* native, const char* what)
{
    const double measured = reporter.Fastest(script);
    const double reference = reporter.Fastest(native);
    if (measured > 0.0 && reference > 0.0)
        BenchRatioReporter::PrintTimeLine(script, measured / reference, what, TimeGoal::None("reported only"));
}
}

// main asks for the times by these function names, so a renamed function needs its string changed
// there as well.
BENCHMARK(BM_ScriptWorldToScreenPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyPointCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeWorldToScreenPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptPropertyBlockSetFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptySetFloatCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeSheetSetFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSharedMaterial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeSharedMaterial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSharedMaterialGetSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyMaterialGetSetCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptCommandBufferDrawMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyDrawMeshCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeCommandBufferDrawMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptGraphicsDrawMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyGraphicsDrawMeshCall)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The variable is set before SetUp looks for the data folder, and an existing value is
    // overwritten.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    // The reporter is passed to the run by address and queried afterwards, so it must stay alive
    // until the last ratio is printed.
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintAgainstEmptyPlusNative(reporter, "BM_ScriptWorldToScreenPoint", "BM_ScriptEmptyPointCall", "BM_NativeWorldToScreenPoint");
    PrintAgainstEmptyPlusNative(reporter, "BM_ScriptPropertyBlockSetFloat", "BM_ScriptEmptySetFloatCall", "BM_NativeSheetSetFloat");
    PrintAgainstNative(reporter, "BM_ScriptSharedMaterial", "BM_NativeSharedMaterial", "x the time of the native read and wrapper lookup");
    PrintAgainstNative(reporter, "BM_ScriptCommandBufferDrawMesh", "BM_NativeCommandBufferDrawMesh", "x the time of the native recording call");
    // These three compare a script loop with its empty twin and add no C++ time to the reference,
    // so the work of the binding itself has to fit within the extra 30 percent. The mesh recording
    // loop appears here a second time, now with a goal.
    reporter.TimeRatio("BM_ScriptSharedMaterialGetSet", "BM_ScriptEmptyMaterialGetSetCall", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_ScriptCommandBufferDrawMesh", "BM_ScriptEmptyDrawMeshCall", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_ScriptGraphicsDrawMesh", "BM_ScriptEmptyGraphicsDrawMeshCall", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
