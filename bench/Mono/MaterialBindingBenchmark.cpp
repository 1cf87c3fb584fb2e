// A script setting a float on a material, against the same loop of an empty internal call of the
// same shape plus the material's own loop in C++: what the binding adds over a bare crossing and
// the work itself. The material's shader declares the eight floats the loops write, so each write
// updates a saved property and invalidates the pass state, as in a game. The benchmark has no
// graphics device to compile programs on, so the shader's runtime form is built without the
// device's support check: its default sheet from the stored properties and its pass by the
// engine's pass builder.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ParsedShaderBuilder.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int32_t kCalls = 10000000;
ScriptingClassPtr s_BenchClass = nullptr;
Material* s_Material = nullptr;
ScriptingObjectPtr s_MaterialWrapper = nullptr;
Shader* s_Shader = nullptr;
// The loops write the floats firstID .. firstID + 7, the shader's eight properties.
const int kFloats = 8;
int32_t s_FirstID = -1;

void EmptySetFloat(ScriptingObjectPtr, int32_t, float) {}

void RunLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kCalls;
    void* arguments[] = { s_MaterialWrapper, &s_FirstID, &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptMaterialSetFloat(benchmark::State& state) { RunLoop(state, "LoopSetFloat"); }
void BM_ScriptEmptySetFloatCall(benchmark::State& state) { RunLoop(state, "LoopEmptySetFloat"); }
void BM_NativeMaterialSetFloat(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kCalls; ++i)
            s_Material->SetFloat(FastPropertyName(s_FirstID + (i & 7)), float(i));
        benchmark::DoNotOptimize(s_Material->GetFloat(FastPropertyName(s_FirstID + 3)));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

ParsedShader* BuildWithoutSupportCheck(SerializedShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked, Shader* shader)
{
    ParsedShader* parsed = TOVAN_NEW(ParsedShader, kMemShader)();
    parsed->m_Name = serialized.m_Name;
    ShaderPropertySheet* defaults = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const SerializedProperty& property : serialized.m_PropInfo.m_Props)
        defaults->SetFloat(FastPropertyName::FromName(property.m_Name.c_str()), property.m_DefValue[0], 0);
    parsed->m_DefaultProperties = defaults;
    for (const SerializedSubShader& stored : serialized.m_SubShaders)
        if (SubShader* subShader = BuildSubShader(stored, dependencies, isBaked, shader))
            parsed->AppendSubShader(subShader);
    return parsed;
}

// A loaded shader of one pass whose properties are the eight floats; null when their names do not
// get consecutive ids.
Shader* MakeFloatShader()
{
    Shader* shader = NewObject<Shader>();
    SerializedShader& serialized = *shader->GetSerializedForm();
    serialized.m_Name = "Bench/MaterialBinding";
    for (int k = 0; k < kFloats; ++k)
    {
        const std::string name = "_BindingBenchFloat" + std::to_string(k);
        const int32_t id = FastPropertyName::FromName(name.c_str()).index;
        if (k == 0)
            s_FirstID = id;
        if (id < 0 || id != s_FirstID + k)
        {
            fprintf(stderr, "the shader's float names did not get consecutive ids\n");
            DestroySingleObject(shader);
            return nullptr;
        }
        serialized.m_PropInfo.AddFloat(name.c_str(), name.c_str(), dynamic_array<core::string>(kMemShader), 0.5f);
    }
    serialized.m_SubShaders.emplace_back().m_Passes.emplace_back();
    SetParsedShaderBuilder(&BuildWithoutSupportCheck);
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    SetParsedShaderBuilder(nullptr);
    if (shader->GetParsedForm() == nullptr || shader->GetParsedForm()->GetSubShaderCount() == 0
        || shader->GetParsedForm()->GetSubShader(0).GetPassCount() != 1)
    {
        fprintf(stderr, "the benchmark's shader has no pass\n");
        DestroySingleObject(shader);
        return nullptr;
    }
    return shader;
}

bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterCoreInternalCalls();
    RegisterMaterialBindings();
    RegisterInternalCall("MaterialBench::EmptySetFloat", reinterpret_cast<const void*>(EmptySetFloat));
    s_BenchClass = FindGameClass("", "MaterialBench");
    s_Shader = MakeFloatShader();
    if (s_BenchClass == nullptr || s_Shader == nullptr)
        return false;
    s_Material = Material::CreateMaterial(s_Shader, 0);
    // The writes must reach the material's saved floats, as they do for a shader's own properties.
    if (s_Material == nullptr || s_Material->GetShader() != s_Shader
        || s_Material->GetSavedProperties().m_Floats.find(FastPropertyName(s_FirstID + kFloats - 1)) == s_Material->GetSavedProperties().m_Floats.end())
        return false;
    s_MaterialWrapper = GetScriptingWrapper(s_Material);
    int32_t one = 1;
    bool threw = false;
    for (const char* loop : { "LoopSetFloat", "LoopEmptySetFloat" })
    {
        void* arguments[] = { s_MaterialWrapper, &s_FirstID, &one };
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            fprintf(stderr, "%s threw\n", loop);
            return false;
        }
    }
    return s_MaterialWrapper != nullptr;
}
}

BENCHMARK(BM_ScriptMaterialSetFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptySetFloatCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeMaterialSetFloat)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        fprintf(stderr, "The benchmark could not be set up from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double measured = reporter.Fastest("BM_ScriptMaterialSetFloat");
    const double reference = reporter.Fastest("BM_ScriptEmptySetFloatCall") + reporter.Fastest("BM_NativeMaterialSetFloat");
    if (measured > 0.0 && reference > 0.0)
        BenchRatioReporter::PrintTimeLine("BM_ScriptMaterialSetFloat", measured / reference, "x the time of the empty calls plus the C++ loop",
                                          TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
