// Materials against what they wrap: a property write against the same write on the material's own
// sheet, taking and dropping a frame snapshot against two atomic operations, and applying a pass
// through the material against applying the pass alone.
#include <benchmark/benchmark.h>
#include <atomic>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Measures what the Material layer adds to three operations, each paired with a loop that does the
// underlying work alone. All loops but the plain atomic one build their own MaterialSetup outside
// the timed part, which makes a shader through BuildBenchShader and a material on top of it. A
// setup installs a process-wide device, pass context and shader builder and takes them away again
// in its destructor, so two setups must not be alive at once. The two pass loops empty the
// device's recording once per kCallsPerClear calls.
const int kCallsPerClear = 1024;
const char* const kFloatNames[] = {"_Glossiness", "_Metallic", "_Cutoff", "_BumpScale", "_Parallax", "_OcclusionStrength", "_DetailScale", "_Mode"};

// One sub-shader with one drawable pass and eight float properties; no programs.
ParsedShader* BuildBenchShader(SerializedShader&, dynamic_array<PPtr<Shader>>&, bool, Shader*)
{
    // Stands in for the real parse: the arguments are ignored and the same small shader is built
    // each time.
    ParsedShader* parsed = TOVAN_NEW(ParsedShader, kMemShader)();
    ShaderPropertySheet* defaults = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const char* name : kFloatNames)
        defaults->SetFloat(FastPropertyName::FromName(name), 0.5f, 0);
    parsed->m_DefaultProperties = defaults;
    SubShader* subShader = TOVAN_NEW(SubShader, kMemShader)();
    // The state objects are added under key 0 before the pass is handed to its sub-shader.
    ShaderPass* pass = TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal);
    (void)pass->m_State.AddStateObjects(0, defaults, nullptr);
    subShader->AppendPass(pass);
    parsed->AppendSubShader(subShader);
    return parsed;
}

struct MaterialSetup
{
    MaterialSetup()
    {
        testclasses::EnsureObjectModel();
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        // GetDefaultPassContext() in the pass loops returns this context, so they may ask for it
        // only while a setup is alive.
        CreateDefaultPassContext();
        // Installed ahead of the awake calls, so that the parsed form read at the end of this
        // constructor is the one BuildBenchShader makes.
        SetParsedShaderBuilder(&BuildBenchShader);
        shader = NewObject<Shader>();
        shader->GetSerializedForm()->m_Name = "Bench/Material";
        // One sub-shader with one pass, the same shape as the parsed form the builder returns.
        shader->GetSerializedForm()->m_SubShaders.emplace_back().m_Passes.emplace_back();
        shader->AwakeFromLoadThreaded();
        shader->AwakeFromLoad(kDidLoadFromDisk);
        material = Material::CreateMaterial(shader, 0);
        name = FastPropertyName::FromName("_Glossiness");
        // Borrowed from the shader's parsed form: the destructor does not release it, and it must
        // not be used once the shader is destroyed.
        pass = shader->GetParsedForm()->GetSubShader(0).GetPass(0);
    }
    // Undoes the constructor in reverse: the material goes before the shader it was made from, and
    // the device is unset last. The device member itself is destroyed only after this body, so it
    // is still alive for every step here.
    ~MaterialSetup()
    {
        DestroySingleObject(material);
        DestroySingleObject(shader);
        SetParsedShaderBuilder(nullptr);
        DestroyDefaultPassContext();
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
    Shader* shader;
    Material* material;
    ShaderPass* pass;
    FastPropertyName name;
};

void BM_MaterialSetFloat(benchmark::State& state)
{
    MaterialSetup setup;
    float value = 0.0f;
    for (auto _ : state)
    {
        setup.material->SetFloat(setup.name, value);
        value += 1.0f;
    }
}
BENCHMARK(BM_MaterialSetFloat);

void BM_SheetSetFloat(benchmark::State& state)
{
    MaterialSetup setup;
    // Bound once, outside the timing, so the loop pays for the sheet write alone. The reference
    // stays good because nothing in the loop goes through the material.
    ShaderPropertySheet& sheet = setup.material->GetSharedMaterialData()->m_Properties;
    float value = 0.0f;
    for (auto _ : state)
    {
        sheet.SetFloat(setup.name, value, 0);
        value += 1.0f;
        // Makes the compiler treat memory as read here, so stores from an inlined SetFloat cannot
        // be merged across iterations.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SheetSetFloat);

void BM_AcquireAndReleaseSnapshot(benchmark::State& state)
{
    MaterialSetup setup;
    for (auto _ : state)
    {
        SharedMaterialData* data = setup.material->AcquireSharedMaterialData();
        benchmark::DoNotOptimize(data);
        // Each acquire is paired with one release, so the loop leaves the reference count where it
        // found it.
        data->Release();
    }
}
BENCHMARK(BM_AcquireAndReleaseSnapshot);

void BM_TwoAtomicOperations(benchmark::State& state)
{
    std::atomic<int32_t> count{1};
    for (auto _ : state)
    {
        // The usual memory orders of a reference count: taking a reference needs no ordering,
        // while dropping one does, because the last owner must see the others' writes. The count
        // goes from 1 to 2 and back, never to zero.
        count.fetch_add(1, std::memory_order_relaxed);
        benchmark::DoNotOptimize(count.fetch_sub(1, std::memory_order_acq_rel));
    }
}
BENCHMARK(BM_TwoAtomicOperations);

void BM_MaterialSetPassWithShader(benchmark::State& state)
{
    MaterialSetup setup;
    ShaderPassContext& context = GetDefaultPassContext();
    int calls = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(setup.material->SetPassWithShader(setup.pass, context, setup.shader, 0, false));
        // Clearing on every 1,024th call bounds the memory held by the recording while spreading
        // the cost of the clear thinly. The other pass loop does the same, so the ratio is not
        // skewed.
        if (++calls == kCallsPerClear)
        {
            setup.device.ClearCalls();
            calls = 0;
        }
    }
}
BENCHMARK(BM_MaterialSetPassWithShader);

void BM_ShaderPassApplyPass(benchmark::State& state)
{
    MaterialSetup setup;
    ShaderPassContext& context = GetDefaultPassContext();
    // Held across the whole loop, which keeps the key and the properties valid and leaves the
    // acquire and release out of the timing.
    SharedMaterialData* data = setup.material->AcquireSharedMaterialData();
    int calls = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(setup.pass->ApplyPass(data->m_StateKey, &data->m_Properties, context, setup.shader, nullptr, nullptr, nullptr));
        if (++calls == kCallsPerClear)
        {
            setup.device.ClearCalls();
            calls = 0;
        }
    }
    data->Release();
}
BENCHMARK(BM_ShaderPassApplyPass);
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each goal is a limit on the first benchmark's time divided by the second's: at 1.1, applying
    // a pass through the material may cost a tenth more than applying it alone.
    reporter.TimeRatio("BM_MaterialSetFloat", "BM_SheetSetFloat", TimeGoal::AtMost(5.0));
    reporter.TimeRatio("BM_AcquireAndReleaseSnapshot", "BM_TwoAtomicOperations", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_MaterialSetPassWithShader", "BM_ShaderPassApplyPass", TimeGoal::AtMost(1.1));
    benchmark::Shutdown();
    return 0;
}
