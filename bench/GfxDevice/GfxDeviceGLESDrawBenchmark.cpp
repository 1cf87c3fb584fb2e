// DrawBuffers of the GL device with its state cached: a 16x16-pixel quad (4 vertices, 6 indices)
// drawn 1,000 times with the world matrix changed before each draw, against a hand loop of
// glUniformMatrix4fv and glDrawElements with the same program, buffers and target, in one run
// on Mesa's software renderer. Goal: at most 1.3x the hand loop's CPU time per draw. The GL calls
// one cached draw makes are counted with the call-counting wrapper and printed.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Math/Vector3f.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kWorldCount = 16;
const int kTargetSize = 64;

const char kQuadProgram[] =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "uniform mat4 tovan_ObjectToWorld;\n"
    "uniform mat4 tovan_MatrixVP;\n"
    "void main() { gl_Position = tovan_MatrixVP * (tovan_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0, 0.5, 0.0, 1.0); }\n"
    "#endif\n";

// A quarter of the 64-pixel target's clip-space width is 16 pixels.
const float kQuad[12] = {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

struct QuadScene
{
    QuadScene() : run(EglContextApi::DesktopCore45)
    {
        if (!run.Ready() || !run.device->Init(12))
            return;
        GfxDeviceGLES& device = *run.device;
        SetRealGfxDevice(&device);
        output.shaderName = "BenchQuad";
        program = static_cast<GpuProgramGLES*>(
            CreateGpuProgramForRenderer(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(kQuadProgram), uint32_t(strlen(kQuadProgram)), output));
        if (program == nullptr || !program->IsSupported())
            return;
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(kQuad);
        vertexDesc.kind = 0;
        vertexDesc.stride = 12;
        vertices = device.CreateGpuBuffer(vertexDesc, kQuad, 0);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(kQuadIndices);
        indexDesc.kind = 1;
        indices = device.CreateGpuBuffer(indexDesc, kQuadIndices, 0);
        VertexChannelLayout layout;
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        declaration = device.GetVertexDeclaration(layout);
        streams[0] = VertexStreamSource{vertices, 12};
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;

        RectInt viewport;
        viewport.width = kTargetSize;
        viewport.height = kTargetSize;
        device.SetViewport(viewport);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        device.SetProjectionMatrix(identity);
        device.UpdateViewProjectionMatrix();
        for (int i = 0; i < kWorldCount; ++i)
        {
            worlds[i].SetIdentity();
            worlds[i].SetTranslate(Vector3f(-0.75f + 0.05f * float(i), -0.5f, 0.0f));
        }
        const PassStageEntry entry = {program, output.createdParameters};
        GpuProgramShaderPass pass;
        pass.stages[kShaderStageFragment] = &entry;
        device.SetShaders(pass, nullptr);
        worldLocation = device.GetApi().gl.glGetUniformLocation(program->GetProgramName(), "tovan_ObjectToWorld");
        ready = declaration != nullptr && worldLocation >= 0;
    }

    void DeviceDraw(int i)
    {
        run.device->SetWorldMatrix(worlds[i % kWorldCount]);
        run.device->DrawBuffers(indices, streams, 1, &range, 1, declaration);
    }

    DeviceOnEgl run;
    CreateGpuProgramOutput output;
    GpuProgramGLES* program = nullptr;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    VertexStreamSource streams[1];
    DrawBuffersRange range;
    Matrix4x4f worlds[kWorldCount];
    int32_t worldLocation = -1;
    bool ready = false;
};
QuadScene* s_Quad;

void BM_DeviceDrawBuffers(benchmark::State& state)
{
    if (!s_Quad->ready)
        return state.SkipWithError("no GL device");
    int i = 0;
    for (auto _ : state)
        s_Quad->DeviceDraw(i++);
    s_Quad->run.device->GetApi().gl.glFinish();
}

void BM_RawGLDrawLoop(benchmark::State& state)
{
    if (!s_Quad->ready)
        return state.SkipWithError("no GL device");
    // The device left the program, attributes and index buffer bound: the hand loop draws with them.
    GLEntryPoints& gl = s_Quad->run.device->GetApi().gl;
    int i = 0;
    for (auto _ : state)
    {
        gl.glUniformMatrix4fv(s_Quad->worldLocation, 1, GL_FALSE, s_Quad->worlds[i++ % kWorldCount].m_Data);
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    gl.glFinish();
}

BENCHMARK(BM_DeviceDrawBuffers);
BENCHMARK(BM_RawGLDrawLoop);

void ReportCallsPerDraw()
{
    if (!s_Quad->ready)
        return;
    const int kCountedDraws = 100;
    CountingGL counting(s_Quad->run.device->GetApi());
    for (int i = 0; i < kCountedDraws; ++i)
        s_Quad->DeviceDraw(i);
    // A cached DrawBuffers with a new world matrix each time.
    BenchRatioReporter::PrintAmountLine("BM_DeviceDrawBuffers", double(counting.Total()) / kCountedDraws, "GL calls per draw", AmountGoal::None("for information"));
    for (const char* call : {"glUniformMatrix4fv", "glDrawElements"})
        BenchRatioReporter::PrintAmountLine("BM_DeviceDrawBuffers", double(counting.CountOf(call)) / kCountedDraws, std::string(call) + " per draw",
                                            AmountGoal::None("for information"));
}
}

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    benchmark::Initialize(&argc, argv);
    s_Quad = new QuadScene();
    // Two draws first: the first one's new index-buffer binding makes the second resend the world.
    if (s_Quad->ready)
    {
        s_Quad->DeviceDraw(0);
        s_Quad->DeviceDraw(1);
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_DeviceDrawBuffers", "BM_RawGLDrawLoop", TimeGoal::AtMost(1.3));
    ReportCallsPerDraw();
    benchmark::Shutdown();
    return 0;
}
