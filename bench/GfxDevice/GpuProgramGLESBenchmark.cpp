// Uniform upload and the buffer pool on Mesa's software renderer.
// - Applying a program with 16 vec4, 4 mat4 and a 256-byte uniform block (plus the block's upload)
//   with unchanged and with changed values, against a hand loop of the glUniform4fv,
//   glUniformMatrix4fv and glBufferSubData calls that send the same values.
// - 1,000 pooled 4 KiB buffers acquired, used and released per frame, against generating,
//   specifying and deleting 1,000 GL buffers per frame.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/ParameterValueStreamBuilder.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kBuffersPerFrame = 1000;
const int kBufferBytes = 4096;

std::string ProgramText()
{
    // GLSL wants the version directive ahead of all other code, so it opens the one text that
    // serves both stages.
    std::string text = "#version 150\n";
    // The sum grows to "vec4(0.0) + _V0 + _V1" and so on up to _V15. Adding every vector to
    // gl_Position keeps it in use; a GLSL compiler may drop an unused uniform, and its location
    // would then be -1.
    std::string sum = "vec4(0.0)";
    for (int i = 0; i < 16; ++i)
    {
        text += "uniform vec4 _V" + std::to_string(i) + ";\n";
        sum += " + _V" + std::to_string(i);
    }
    text += "uniform mat4 _M0; uniform mat4 _M1; uniform mat4 _M2; uniform mat4 _M3;\n";
    // In std140 each vec4 array element takes 16 bytes, so the 16 elements make the 256 bytes that
    // the hand loop uploads.
    text += "layout(std140) uniform Block { vec4 _B[16]; };\n";
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main() {\n  vec4 b = vec4(0.0);\n  for (int i = 0; i < 16; ++i) b += _B[i];\n";
    text += "  gl_Position = _M0 * _M1 * _M2 * _M3 * in_POSITION0 + b + " + sum + ";\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n#endif\n";
    return text;
}

// The device on EGL, one program and the two value streams, made once for every benchmark.
struct UploadScene
{
    UploadScene() : run(EglContextApi::DesktopCore45)
    {
        if (!run.Ready() || !run.device->Init(12))
            return;
        SetRealGfxDevice(run.device);
        const std::string text = ProgramText();
        program = static_cast<GpuProgramGLES*>(CreateGpuProgramGLES(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), output));
        if (program == nullptr || !program->IsSupported())
            return;
        // Both streams hold the same parameters in the same order and differ only in their values,
        // so one program can be applied with either.
        for (int stream = 0; stream < 2; ++stream)
        {
            streams[stream] = new ParameterValueStreamBuilder(*output.createdParameters);
            // The second component carries the stream number: _V3 is (3, 0, 0, 1) in stream 0 and
            // (3, 1, 0, 1) in stream 1. Every vector therefore changes when the streams alternate.
            for (int i = 0; i < 16; ++i)
                streams[stream]->Add(-1, ("_V" + std::to_string(i)).c_str(), {float(i), float(stream), 0, 1}, 1);
            for (int i = 0; i < 4; ++i)
            {
                std::vector<float> matrix(16, 0.0f);
                // Elements 0, 5, 10 and 15 are the diagonal: stream 0 gets the identity and stream
                // 1 a diagonal of 2.
                matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f + float(stream);
                streams[stream]->Add(-1, ("_M" + std::to_string(i)).c_str(), matrix, 1);
            }
            // The 64 floats are the block's 16 vec4 elements, all 0 in stream 0 and all 1 in
            // stream 1.
            streams[stream]->Add(0, "_B", std::vector<float>(64, float(stream)), 16);
            // The pointer is taken only after the last Add. The builder stays in streams for as
            // long as the scene lives.
            bytes[stream] = streams[stream]->Bytes();
        }
        ready = true;
    }

    DeviceOnEgl run;
    CreateGpuProgramOutput output;
    GpuProgramGLES* program = nullptr;
    ParameterValueStreamBuilder* streams[2] = {};
    const uint8_t* bytes[2] = {};
    bool ready = false;
};

UploadScene* s_Scene;

void ApplyWithUpload(int stream)
{
    // Applying the program and uploading the constant buffers are timed together, because the hand
    // loop also sends both the uniforms and the block.
    s_Scene->program->ApplyGpuProgram(*s_Scene->output.createdParameters, s_Scene->bytes[stream]);
    s_Scene->run.device->GetState().constantBuffers->Upload();
}

void BM_ApplyUnchanged(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    // Stream 0 is applied every time, so from the second iteration on each value equals the one
    // already applied.
    for (auto _ : state)
        ApplyWithUpload(0);
    s_Scene->run.device->GetApi().gl.glFinish();
}

void BM_ApplyChanged(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    int stream = 0;
    for (auto _ : state)
    {
        // The stream alternates 1, 0, 1, 0, so every vector, every matrix and the block differ
        // from the iteration before.
        stream ^= 1;
        ApplyWithUpload(stream);
    }
    s_Scene->run.device->GetApi().gl.glFinish();
}

// The same values sent by hand: 16 vectors, 4 matrices and the block's 256 bytes.
void BM_HandUniformLoop(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    GLEntryPoints& gl = s_Scene->run.device->GetApi().gl;
    const GLuint program = s_Scene->program->GetProgramName();
    // glUniform calls act on the program in use, so it is made current once before the loop.
    gl.glUseProgram(program);
    GLint vectors[16], matrices[4];
    for (int i = 0; i < 16; ++i)
        vectors[i] = gl.glGetUniformLocation(program, ("_V" + std::to_string(i)).c_str());
    for (int i = 0; i < 4; ++i)
        matrices[i] = gl.glGetUniformLocation(program, ("_M" + std::to_string(i)).c_str());
    GLuint block = 0;
    gl.glGenBuffers(1, &block);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, block);
    // Storage is allocated once with no contents; the loop only replaces the 256 bytes.
    gl.glBufferData(GL_UNIFORM_BUFFER, 256, nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, block);
    // Each row is 64 floats, or 256 bytes: enough for the whole block, while a vector reads its
    // first 4 floats and a matrix its first 16.
    float values[2][64] = {};
    int stream = 0;
    for (auto _ : state)
    {
        stream ^= 1;
        // Row 0 starts with 0 and row 1 with 1. Every upload begins at that float, so each one
        // sends data that differs from the previous iteration's.
        values[stream][0] = float(stream);
        for (int i = 0; i < 16; ++i)
            gl.glUniform4fv(vectors[i], 1, values[stream]);
        for (int i = 0; i < 4; ++i)
            gl.glUniformMatrix4fv(matrices[i], 1, GL_FALSE, values[stream]);
        gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, 256, values[stream]);
    }
    gl.glFinish();
    gl.glDeleteBuffers(1, &block);
    // The raw calls changed the program and buffer bindings behind the device's back. Without
    // this, a later device benchmark could rely on cached state that GL no longer has.
    s_Scene->run.device->InvalidateState();
}

void BM_PooledBuffersPerFrame(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    GLEntryPoints& gl = s_Scene->run.device->GetApi().gl;
    BufferManagerGLES& pool = *GetBufferManagerGLES();
    std::vector<DataBufferGLES*> frame(kBuffersPerFrame);
    for (auto _ : state)
    {
        for (DataBufferGLES*& buffer : frame)
        {
            // Each frame fills all 1,000 slots before anything is released, so the pool has to
            // supply 1,000 different buffers and cannot hand one buffer round within the frame.
            buffer = pool.AcquireBuffer(kBufferBytes, 1, false);
            buffer->EnsureStorage(kBufferBytes);
            buffer->RecordRender();
        }
        for (DataBufferGLES* buffer : frame)
            buffer->Release();
        // What presenting does: the frame's commands leave, then the pool moves on.
        gl.glFlush();
        AdvanceBufferManagerGLESFrame();
    }
    gl.glFinish();
    // The counter is read outside the timing and converts bytes to KiB: 1,000 pooled buffers of
    // 4096 bytes would show as 4000.
    state.counters["pooledKiB"] = double(pool.GetPooledSize()) / 1024.0;
}

void BM_GeneratedBuffersPerFrame(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    GLEntryPoints& gl = s_Scene->run.device->GetApi().gl;
    std::vector<GLuint> frame(kBuffersPerFrame);
    for (auto _ : state)
    {
        for (GLuint& name : frame)
        {
            gl.glGenBuffers(1, &name);
            gl.glBindBuffer(GL_COPY_WRITE_BUFFER, name);
            // A null pointer allocates storage without copying data, so this side also pays for no
            // vertex or uniform contents.
            gl.glBufferData(GL_COPY_WRITE_BUFFER, kBufferBytes, nullptr, GL_DYNAMIC_DRAW);
        }
        // One call deletes the whole frame's names. Deleting the buffer that is still bound also
        // resets that binding to zero.
        gl.glDeleteBuffers(GLsizei(frame.size()), frame.data());
        gl.glFlush();
    }
    gl.glFinish();
    // The copy-write binding was changed by raw calls, so the device must forget what it had
    // cached.
    s_Scene->run.device->InvalidateState();
}

BENCHMARK(BM_ApplyUnchanged);
BENCHMARK(BM_ApplyChanged);
BENCHMARK(BM_HandUniformLoop);
BENCHMARK(BM_PooledBuffersPerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneratedBuffersPerFrame)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    // The registry is created only if the initializers have not already made it.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    // The pool layer is installed before the scene creates the device, and
    // BM_PooledBuffersPerFrame later dereferences the manager without a null test.
    InstallPooledBufferLayerGLES();
    benchmark::Initialize(&argc, argv);
    s_Scene = new UploadScene();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // With a ratio of at most 1.0, applying unchanged values may cost no more than sending
    // everything by hand; changed values are allowed 1.3.
    reporter.TimeRatio("BM_ApplyUnchanged", "BM_HandUniformLoop", TimeGoal::AtMost(1.0));
    reporter.TimeRatio("BM_ApplyChanged", "BM_HandUniformLoop", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_PooledBuffersPerFrame", "BM_GeneratedBuffersPerFrame", TimeGoal::AtMost(1.0));
    benchmark::Shutdown();
    return 0;
}
