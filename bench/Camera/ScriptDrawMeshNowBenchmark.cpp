// A script's immediate mesh draw (the pass of the last Material.SetPass, the device's view and
// world matrices saved and restored around each draw) of a cube, 1,000 draws a run, against a hand
// loop of glUniformMatrix4fv and glDrawElements with the same program, buffers and target, on
// Mesa's software renderer. Goal: at most 1.3x the hand loop's time per draw. The GL calls one
// immediate draw makes are counted with the call-counting wrapper and printed.
#include <benchmark/benchmark.h>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Camera/CameraRender/ScriptMeshDraws.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kDraws = 1000;
const int kWorldCount = 16;
const int kTargetSize = 64;

// One text holds both stages, selected by the VERTEX and FRAGMENT defines. The constructor looks
// up tovan_ObjectToWorld by name for the hand loop, so renaming it here means renaming it there.
const char kCubeProgram[] =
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

struct CubeScene
{
    CubeScene() : run(EglContextApi::DesktopCore45)
    {
        rendertest::EnsureRendererEnvironment();
        // Each early return in this constructor leaves ready false, and the benchmarks and the
        // call report check that flag before they touch the program, mesh or device.
        if (!run.Ready() || !run.device->Init(12))
            return;
        GfxDeviceGLES& device = *run.device;
        SetRealGfxDevice(&device);
        SetGfxDevice(&device);
        output.shaderName = "BenchCube";
        program = static_cast<GpuProgramGLES*>(
            CreateGpuProgramForRenderer(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(kCubeProgram), uint32_t(strlen(kCubeProgram)), output));
        if (program == nullptr || !program->IsSupported())
            return;
        // A small cube: 8 corners, 12 triangles.
        mesh = meshtest::NewMesh("Cube");
        const float s = 0.1f;
        const Vector3f corners[8] = {Vector3f(-s, -s, -s), Vector3f(s, -s, -s), Vector3f(s, s, -s), Vector3f(-s, s, -s),
                                     Vector3f(-s, -s, s),  Vector3f(s, -s, s),  Vector3f(s, s, s),  Vector3f(-s, s, s)};
        mesh->SetVertices(corners, 8);
        // Twelve triangles of 16-bit indices. The hand loop repeats the count 36 and the type
        // GL_UNSIGNED_SHORT as literals, so a different mesh needs both changed there.
        const uint16_t triangles[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
        if (!mesh->SetIndices16(triangles, 36, 0, kMeshTopologyTriangles))
            return;

        RectInt viewport;
        viewport.width = kTargetSize;
        viewport.height = kTargetSize;
        device.SetViewport(viewport);
        Matrix4x4f identity;
        // With identity view and projection, world positions are clip positions. The 16 worlds put
        // the cube's centre at x from -0.75 to 0.75, and with a half size of 0.1 it reaches at
        // most 0.85, so no draw is clipped away.
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        device.SetProjectionMatrix(identity);
        device.UpdateViewProjectionMatrix();
        for (int i = 0; i < kWorldCount; ++i)
        {
            worlds[i].SetIdentity();
            worlds[i].SetTranslate(Vector3f(-0.75f + 0.1f * float(i), 0.0f, 0.0f));
        }
        // The single program object contains both the vertex and the fragment code, and it is
        // handed over through the fragment stage's entry alone.
        const PassStageEntry entry = {program, output.createdParameters};
        GpuProgramShaderPass pass;
        pass.stages[kShaderStageFragment] = &entry;
        device.SetShaders(pass, nullptr);
        // The pass the draw uses: any live object stands for the shader that set it.
        GetLastSetPassRecord() = LastSetPassRecord{mesh->GetInstanceID(), 0};
        // GL returns -1 when the program has no active uniform of that name, which keeps ready
        // false below.
        worldLocation = device.GetApi().gl.glGetUniformLocation(program->GetProgramName(), "tovan_ObjectToWorld");
        // This trial draw does two jobs: it proves that the immediate path really draws, and it
        // leaves the program, vertex attributes and index buffer bound, as the hand loop needs.
        ready = worldLocation >= 0 && DrawScriptMeshNow(*mesh, -1, worlds[0], 1, nullptr) == ScriptDrawMeshNowResult::kDrawn;
    }

    DeviceOnEgl run;
    CreateGpuProgramOutput output;
    GpuProgramGLES* program = nullptr;
    Mesh* mesh = nullptr;
    Matrix4x4f worlds[kWorldCount];
    int32_t worldLocation = -1;
    bool ready = false;
};
// Created in main once the initialisers have run and never deleted, so the context and device stay
// alive for all benchmarks and for the call report.
CubeScene* s_Cube;

void BM_ScriptDrawMeshNow(benchmark::State& state)
{
    if (!s_Cube->ready)
        return state.SkipWithError("no GL device");
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
            (void)DrawScriptMeshNow(*s_Cube->mesh, -1, s_Cube->worlds[i % kWorldCount], 1, nullptr);
        // GL may queue work, so without glFinish the loop could end before the cubes are rendered.
        // One call per 1,000 draws, in both benchmarks, keeps its own cost small and equal.
        s_Cube->run.device->GetApi().gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_RawGLDrawLoop(benchmark::State& state)
{
    if (!s_Cube->ready)
        return state.SkipWithError("no GL device");
    // The device left the program, attributes and index buffer of the cube bound.
    GLEntryPoints& gl = s_Cube->run.device->GetApi().gl;
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            // Cycling through 16 matrices changes the uniform on each draw, as the immediate path
            // does. GL_FALSE passes m_Data as column-major, and the null pointer in the draw below
            // means offset 0 in the bound index buffer.
            gl.glUniformMatrix4fv(s_Cube->worldLocation, 1, GL_FALSE, s_Cube->worlds[i % kWorldCount].m_Data);
            gl.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

BENCHMARK(BM_ScriptDrawMeshNow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLDrawLoop)->Unit(benchmark::kMillisecond);

// What one immediate draw costs in GL calls, against the hand loop's two.
void ReportCallsPerDraw()
{
    if (!s_Cube->ready)
        return;
    const int kCountedDraws = 100;
    // The counting wrapper goes in only after the timed runs, so its overhead is not part of them.
    // Dividing the totals by 100 gives an average per draw, which may be fractional if some calls
    // are made only on the first draw.
    CountingGL counting(s_Cube->run.device->GetApi());
    for (int i = 0; i < kCountedDraws; ++i)
        (void)DrawScriptMeshNow(*s_Cube->mesh, -1, s_Cube->worlds[i % kWorldCount], 1, nullptr);
    BenchRatioReporter::PrintAmountLine("BM_ScriptDrawMeshNow", double(counting.Total()) / kCountedDraws, "GL calls per draw", AmountGoal::None("for information"));
    for (const char* call : {"glUniformMatrix4fv", "glDrawElements"})
        BenchRatioReporter::PrintAmountLine("BM_ScriptDrawMeshNow", double(counting.CountOf(call)) / kCountedDraws, std::string(call) + " per draw",
                                            AmountGoal::None("for information"));
}
}

int main(int argc, char** argv)
{
    // Mesa's llvmpipe reads its thread count when the context is set up, so this comes before
    // CubeScene is built. The final 0 leaves a value already in the environment untouched.
    setenv("LP_NUM_THREADS", "2", 0);
    // The initialisers, the device factory and the program values writer all have to be in place
    // before CubeScene creates its device and program.
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    benchmark::Initialize(&argc, argv);
    s_Cube = new CubeScene();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Neither benchmark asks for real time, so the names carry no suffix here.
    reporter.TimeRatio("BM_ScriptDrawMeshNow", "BM_RawGLDrawLoop", TimeGoal::AtMost(1.3));
    ReportCallsPerDraw();
    benchmark::Shutdown();
    return 0;
}
