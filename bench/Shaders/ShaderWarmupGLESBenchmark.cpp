// Shader warm-up on Mesa's software renderer: WarmupAllShaders over a freshly loaded packed shader
// of 200 keyword variants of one pass, against a raw loop of glCreateShader, glCompileShader and
// glLinkProgram over the distinct GLSL texts the warm-up gives the driver. Goal: at most 1.2x.
// Warm-up exists to make the driver finish each program, so it draws one degenerate triangle per
// variant, and llvmpipe generates a program's machine code only at its first draw: the raw loop
// draws the same three zero vertices with each program it links, so that both sides pay that.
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
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/ShaderWarmup.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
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

// Three zero vertices of the warm-up's 60-byte layout (position, normal, colour, two texture
// coordinates, tangent) on attribute locations 0..5, drawn as one degenerate strip.
struct ZeroTriangle
{
    explicit ZeroTriangle(const GLEntryPoints& api) : gl(api)
    {
        gl.glGetIntegerv(kCurrentProgram, &savedProgram);
        gl.glGetIntegerv(kVertexArrayBinding, &savedArray);
        gl.glGetIntegerv(kArrayBufferBinding, &savedBuffer);
        gl.glGenVertexArrays(1, &array);
        gl.glBindVertexArray(array);
        gl.glGenBuffers(1, &buffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const std::vector<uint8_t> zeros(3 * 60, 0);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(zeros.size()), zeros.data(), GL_STATIC_DRAW);
        const struct
        {
            GLint size;
            GLenum type;
            GLboolean normalized;
            uintptr_t offset;
        } kInputs[] = {{3, GL_FLOAT, 0, 0}, {3, GL_FLOAT, 0, 12}, {4, GL_UNSIGNED_BYTE, 1, 24},
                       {2, GL_FLOAT, 0, 28}, {2, GL_FLOAT, 0, 36}, {4, GL_FLOAT, 0, 44}};
        for (GLuint location = 0; location < 6; ++location)
        {
            gl.glEnableVertexAttribArray(location);
            gl.glVertexAttribPointer(location, kInputs[location].size, kInputs[location].type, kInputs[location].normalized, 60,
                                     reinterpret_cast<const void*>(kInputs[location].offset));
        }
    }
    // The device's mirror of the GL state must stay true for the warm-up runs that follow.
    ~ZeroTriangle()
    {
        gl.glUseProgram(GLuint(savedProgram));
        gl.glBindVertexArray(GLuint(savedArray));
        gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(savedBuffer));
        gl.glDeleteBuffers(1, &buffer);
        gl.glDeleteVertexArrays(1, &array);
    }
    void Draw(GLuint program) const
    {
        gl.glUseProgram(program);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 3);
    }

    static const GLenum kCurrentProgram = 0x8B8D;
    static const GLenum kVertexArrayBinding = 0x85B5;
    static const GLenum kArrayBufferBinding = 0x8894;
    const GLEntryPoints& gl;
    GLint savedProgram = 0;
    GLint savedArray = 0;
    GLint savedBuffer = 0;
    GLuint array = 0;
    GLuint buffer = 0;
};

// Compiles and links every recorded program; with `triangle`, draws it once after its link.
void RunRawLoop(benchmark::State& state, const ZeroTriangle* triangle)
{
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
            if (triangle != nullptr)
                triangle->Draw(linked);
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

void BM_RawCompileLinkAndDrawLoop(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no packed shader on the software renderer");
    const ZeroTriangle triangle(s_Scene->run.device->GetApi().gl);
    RunRawLoop(state, &triangle);
}

// For information: what the draws add to the raw loop.
void BM_RawCompileAndLinkLoop(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no packed shader on the software renderer");
    RunRawLoop(state, nullptr);
}

BENCHMARK(BM_WarmupAllShaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCompileLinkAndDrawLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCompileAndLinkLoop)->Unit(benchmark::kMillisecond);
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
    InstallVertexFormatDeviceHooks();
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    benchmark::Initialize(&argc, argv);
    s_Scene = new WarmupScene();
    if (s_Scene->ready)
        RecordWarmupTexts();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_WarmupAllShaders", "BM_RawCompileLinkAndDrawLoop", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
