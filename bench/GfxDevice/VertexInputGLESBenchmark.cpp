// Draws of a 24-vertex indexed mesh (position, normal, uv in one 32-byte stream; 36 indices) on
// Mesa's software renderer with unchanged streams: the vertex set-up plus DrawElements of the
// wrapper, against a hand loop binding the same buffer, pointing the same three attributes and
// issuing the same glDrawElements. Goal: at most 1.3x the hand loop's CPU time per draw.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Each vertex is eight floats: position in bytes 0 to 11, normal in 12 to 23 and uv in 24 to 31,
// which gives the stride of 32. The vertex fill, the channel layout and the hand loop's pointers
// all rely on this split, so they have to change together.
const int32_t kVertexCount = 24;
const int32_t kIndexCount = 36;
const uint32_t kStride = 32;

class BenchVertexBuffer : public GfxBuffer
{
public:
    explicit BenchVertexBuffer(uint32_t glName) : GfxBuffer(GfxBufferDesc()), name(glName) {}
    uint32_t name;
};

// The cast is unchecked, so each buffer in a stream list used with this callback must be a
// BenchVertexBuffer.
uint32_t NameOfBenchVertexBuffer(const GfxBuffer* buffer)
{
    return static_cast<const BenchVertexBuffer*>(buffer)->name;
}

// Leaves the output argument unwritten. The mask used below names only channels that the layout
// fills from the stream.
GfxBuffer* NoDefaults(void*, int32_t, uint32_t, uint32_t*)
{
    return nullptr;
}

// The three input names must match the strings given to glBindAttribLocation. Normal and uv both
// feed the output colour, so the linker keeps them as active attributes.
const char kVertexShader[] =
    "#version 150\nin vec3 position;\nin vec3 normal;\nin vec2 uv;\nout vec4 shade;\n"
    "void main() { shade = vec4(normal * 0.5 + 0.5, uv.x); gl_Position = vec4(position * 0.5, 1.0); }\n";
const char kFragmentShader[] = "#version 150\nin vec4 shade;\nout vec4 colour;\nvoid main() { colour = shade; }\n";

// The constructor leaves the index buffer bound and the program current, and both benchmarks draw
// with that state. A failed step returns early with ready still false, which makes each benchmark
// skip.
struct DrawScene
{
    DrawScene() : run(EglContextApi::DesktopCore45)
    {
        if (!run.Ready() || !run.device->Init(12))
            return;
        GLFunctionsGLES& wrapper = run.device->GetApi();
        float vertices[kVertexCount * 8] = {};
        // The low three bits of i pick a cube corner, so the eight corners repeat three times over
        // 24 vertices. Vertex 5 gives (0.5, -0.5, 0.5). Float 5 is the normal's z; the rest of the
        // normal and the uv stay zero.
        for (int32_t i = 0; i < kVertexCount; ++i)
        {
            vertices[i * 8 + 0] = float(i % 2) - 0.5f;
            vertices[i * 8 + 1] = float((i / 2) % 2) - 0.5f;
            vertices[i * 8 + 2] = float((i / 4) % 2) - 0.5f;
            vertices[i * 8 + 5] = 1.0f;
        }
        uint16_t indices[kIndexCount];
        // 7 shares no factor with 24, so the first 24 indices reach each vertex once and the last
        // 12 start again: i = 23 gives 17, i = 24 gives 0.
        for (int32_t i = 0; i < kIndexCount; ++i)
            indices[i] = uint16_t((i * 7) % kVertexCount);
        vertexName = wrapper.CreateBuffer(kBufferTargetArray, sizeof(vertices), vertices, GL_STATIC_DRAW);
        indexName = wrapper.CreateBuffer(kBufferTargetElementArray, sizeof(indices), indices, GL_STATIC_DRAW);
        wrapper.BindElementArrayBuffer(indexName);
        uint32_t vertex = wrapper.CreateShader(kShaderStageKindVertex, kVertexShader);
        uint32_t fragment = wrapper.CreateShader(kShaderStageKindFragment, kFragmentShader);
        if (!wrapper.CheckShader(vertex) || !wrapper.CheckShader(fragment))
            return;
        uint32_t program = wrapper.CreateProgram(vertex, 0, 0, 0, fragment);
        // Dense attribute numbering over channels 0 (position), 1 (normal) and 3 (uv).
        wrapper.gl.glBindAttribLocation(program, 0, "position");
        wrapper.gl.glBindAttribLocation(program, 1, "normal");
        wrapper.gl.glBindAttribLocation(program, 2, "uv");
        // Attribute locations take effect only at link time, so the bindings above must come
        // first.
        wrapper.LinkProgram(program);
        if (!wrapper.CheckProgram(program))
            return;
        wrapper.UseProgram(program, 0);
        // The shader halves positions to ±0.25, which covers about 2 by 2 pixels of this viewport,
        // so little of a draw goes into filling.
        wrapper.gl.glViewport(0, 0, 8, 8);
        // The second number is the byte offset and the last the component count, the same values
        // the hand loop passes to glVertexAttribPointer.
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        layout.channels[1] = ChannelInfo{0, 12, 0, 3};
        layout.channels[3] = ChannelInfo{0, 24, 0, 2};
        ready = true;
    }

    DeviceOnEgl run;
    uint32_t vertexName = 0;
    uint32_t indexName = 0;
    VertexChannelLayout layout;
    bool ready = false;
};
DrawScene* s_Scene;

void BM_SetupAndDrawElements(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    GLFunctionsGLES& wrapper = s_Scene->run.device->GetApi();
    BenchVertexBuffer buffer(s_Scene->vertexName);
    const VertexStreamSource streams[1] = {VertexStreamSource{&buffer, kStride}};
    const VertexDeclarationGLES declaration(s_Scene->layout);
    const VertexBufferSourceGLES source{&NameOfBenchVertexBuffer, &NoDefaults, nullptr};
    // Bits 0, 1 and 3 give 11. Channel 3 feeds attribute location 2, because locations are
    // numbered without the gap.
    const uint32_t mask = (1u << 0) | (1u << 1) | (1u << 3);
    for (auto _ : state)
    {
        SetupVertexInputGLES(wrapper, mask, declaration, streams, 0, 1, 0, source);
        wrapper.DrawElements(kPrimitiveTriangles, 0, kIndexCount, 0, 1);
    }
    // Waits outside the timed loop, so draws still queued here do not run into the next benchmark.
    wrapper.gl.glFinish();
}

void BM_HandDrawLoop(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    GLFunctionsGLES& wrapper = s_Scene->run.device->GetApi();
    GLEntryPoints& gl = wrapper.gl;
    // Enabled arrays stay enabled between draws, so this is done once and is not part of the time
    // per draw.
    for (GLuint index = 0; index < 3; ++index)
        gl.glEnableVertexAttribArray(index);
    for (auto _ : state)
    {
        // glVertexAttribPointer records the buffer bound at the time of the call, so the bind has
        // to come before the three pointers.
        gl.glBindBuffer(GL_ARRAY_BUFFER, s_Scene->vertexName);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
        gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(uintptr_t(12)));
        gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(uintptr_t(24)));
        gl.glDrawElements(GL_TRIANGLES, kIndexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    gl.glFinish();
    // The hand loop went around the mirror: it runs last, after every repetition of ours.
}

// Benchmarks run in the order they are registered, which keeps the hand loop's direct GL calls
// behind the wrapper's draws.
BENCHMARK(BM_SetupAndDrawElements);
BENCHMARK(BM_HandDrawLoop);
}

int main(int argc, char** argv)
{
    // The final 0 keeps a value already set in the environment. This has to happen before the
    // scene creates its GL context, when the driver starts its threads.
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InstallPooledBufferLayerGLES();
    benchmark::Initialize(&argc, argv);
    s_Scene = new DrawScene();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names carry no real_time suffix because neither benchmark asks for real time; the ratio
    // compares CPU time.
    reporter.TimeRatio("BM_SetupAndDrawElements", "BM_HandDrawLoop", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
