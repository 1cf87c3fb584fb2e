// Shader warm-up on Mesa's software renderer: WarmupAllShaders over a freshly loaded packed shader
// of 200 keyword variants of one pass, against a raw loop of glCreateShader, glCompileShader and
// glLinkProgram over the distinct GLSL texts the warm-up gives the driver. Goal: at most 1.2x.
// Mesa's disk cache is off so that every compile is one.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/Runtime/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderPassContext.h"
#include "Runtime/Shaders/Runtime/ShaderWarmup.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "bench/BenchRatioReporter.h"
#include "tools/shaderpack/ShaderPack.h"

namespace
{
const int kVariants = 200;
const int kKeywords = 8;

// One forward pass of the project's unlit program with 200 keyword sets: the subsets of eight
// keywords, in counting order.
std::string Description()
{
    std::string variants;
    for (int v = 0; v < kVariants; ++v)
    {
        std::string set;
        for (int k = 0; k < kKeywords; ++k)
            if ((v & (1 << k)) != 0)
                set += std::string(set.empty() ? "" : ", ") + "\"WARM_K" + std::to_string(k) + "\"";
        variants += std::string(v == 0 ? "" : ", ") + "[" + set + "]";
    }
    return R"({"name": "Bench/WarmupVariants",
        "properties": [{"name": "_MainTex", "description": "Base", "type": "texture", "default": "white", "dimension": 2},
                       {"name": "_Color", "description": "Tint", "type": "color", "value": [1, 1, 1, 1]}],
        "subShaders": [{"passes": [{"name": "FORWARD", "tags": {"LightMode": "ForwardBase"}, "program": "Unlit.glsl",
                                    "state": {"zTest": 8, "zWrite": 0, "cull": 0}, "variants": [)" +
           variants + "]}]}]}";
}

// The texts the device hands GL, recorded during one warm-up: per linked program its attached
// shaders' types and sources.
struct ProgramTexts
{
    std::vector<std::pair<GLenum, std::string>> shaders;
    bool operator<(const ProgramTexts& o) const { return shaders < o.shaders; }
};
std::map<GLuint, GLenum> s_ShaderTypes;
std::map<GLuint, std::string> s_ShaderSources;
std::map<GLuint, ProgramTexts> s_Attached;
std::set<ProgramTexts> s_Programs;
GLEntryPoints s_Real;

GLuint RecordCreateShader(GLenum type)
{
    const GLuint shader = s_Real.glCreateShader(type);
    s_ShaderTypes[shader] = type;
    return shader;
}
void RecordShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    std::string text;
    for (GLsizei i = 0; i < count; ++i)
        text += lengths != nullptr && lengths[i] >= 0 ? std::string(strings[i], size_t(lengths[i])) : std::string(strings[i]);
    s_ShaderSources[shader] = text;
    s_Real.glShaderSource(shader, count, strings, lengths);
}
void RecordAttachShader(GLuint program, GLuint shader)
{
    s_Attached[program].shaders.emplace_back(s_ShaderTypes[shader], s_ShaderSources[shader]);
    s_Real.glAttachShader(program, shader);
}
void RecordLinkProgram(GLuint program)
{
    s_Programs.insert(s_Attached[program]);
    s_Real.glLinkProgram(program);
}

struct WarmupScene
{
    WarmupScene() : run(EglContextApi::DesktopCore45)
    {
        if (!run.Ready() || !run.device->Init(12))
            return;
        SetRealGfxDevice(run.device);
        SetGfxDevice(run.device);
        SetThreadGfxDevice(run.device);
        CreateDefaultPassContext();
        ready = shaderpack::PackShaderDescription(Description(), shaderpack::GetShaderSourceFolder(), packed);
    }

    DeviceOnEgl run;
    shaderpack::PackedShader packed;
    bool ready = false;
};
WarmupScene* s_Scene = nullptr;

// The texts of one warm-up, taken before the timed runs.
void RecordWarmupTexts()
{
    GLEntryPoints& gl = s_Scene->run.device->GetApi().gl;
    s_Real = gl;
    gl.glCreateShader = &RecordCreateShader;
    gl.glShaderSource = &RecordShaderSource;
    gl.glAttachShader = &RecordAttachShader;
    gl.glLinkProgram = &RecordLinkProgram;
    Shader* shader = glpixeltest::ReadBackPackedShader(s_Scene->packed);
    WarmupAllShaders();
    gl = s_Real;
    if (shader != nullptr)
        DestroySingleObject(shader);
}

void BM_WarmupAllShaders(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no packed shader on the software renderer");
    for (auto _ : state)
    {
        state.PauseTiming();
        Shader* shader = glpixeltest::ReadBackPackedShader(s_Scene->packed);
        state.ResumeTiming();
        WarmupAllShaders();
        s_Scene->run.device->GetApi().gl.glFinish();
        state.PauseTiming();
        if (shader != nullptr)
            DestroySingleObject(shader);
        state.ResumeTiming();
    }
    state.counters["programs"] = double(s_Programs.size());
}

void BM_RawCompileAndLinkLoop(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no packed shader on the software renderer");
    const GLEntryPoints& gl = s_Scene->run.device->GetApi().gl;
    for (auto _ : state)
    {
        std::vector<GLuint> made;
        for (const ProgramTexts& program : s_Programs)
        {
            const GLuint linked = gl.glCreateProgram();
            for (const auto& shader : program.shaders)
            {
                const GLuint name = gl.glCreateShader(shader.first);
                const GLchar* text = shader.second.c_str();
                gl.glShaderSource(name, 1, &text, nullptr);
                gl.glCompileShader(name);
                gl.glAttachShader(linked, name);
                made.push_back(name);
            }
            gl.glLinkProgram(linked);
            GLint status = 0;
            gl.glGetProgramiv(linked, GL_LINK_STATUS, &status);
            benchmark::DoNotOptimize(status);
            made.push_back(linked | 0x80000000u);
        }
        gl.glFinish();
        state.PauseTiming();
        for (GLuint name : made)
        {
            if ((name & 0x80000000u) != 0)
                gl.glDeleteProgram(name & 0x7FFFFFFFu);
            else
                gl.glDeleteShader(name);
        }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_WarmupAllShaders)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawCompileAndLinkLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
}

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    EnsureShaderRuntime();
    testclasses::EnsureObjectModel();
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    InstallProgramValuesWriter();
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    benchmark::Initialize(&argc, argv);
    s_Scene = new WarmupScene();
    if (s_Scene->ready)
        RecordWarmupTexts();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_WarmupAllShaders", "BM_RawCompileAndLinkLoop", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
