// Line renderers drawn on the GL device over Mesa's software renderer: the geometry job's strip,
// drawn through the line node's draw callback with a vertex-colour program, covers the column its
// width gives, carries its gradient from bottom to top, and a looping square closes its outline.
// Each case runs in a child (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include "Runtime/Camera/MeshRendering/LineNodeDrawCallbacks.h"
#include "Runtime/Camera/MeshRendering/LineRendererNodes.h"
#include "Runtime/Camera/MeshRendering/Tests/SoftwareTargetProgram.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
const int kLineTargetSize = 64;

// World position through the view-projection matrix, colour from the vertex.
const char kVertexColourProgram[] =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "out vec4 colour;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_MatrixVP[1] * in_POSITION0.y\n"
    "               + hlslcc_mtx4x4tovan_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_MatrixVP[3];\n"
    "    colour = in_COLOR0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 colour;\n"
    "out vec4 color;\n"
    "void main() { color = colour; }\n"
    "#endif\n";

// Schedules the lines' jobs, waits for them and draws each through its node's callback.
void DrawLines(GfxDevice& device, std::vector<LineRenderer*>& lines, const Matrix4x4f& worldToView)
{
    PrepareLineGeometryJobs(device, lines.data(), uint32_t(lines.size()), worldToView);
    JobFence fence = GetLastLineGeometryFence();
    SyncJobFence(fence);
    // The jobs are done: the chunk is committed before its parts are drawn.
    device.EndGeometryJobFrame();
    RenderNodeQueue queue(kMemTempJobAlloc);
    std::vector<LineDrawData> data(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        FillLineDrawData(*lines[i], data[i]);
        RenderNode node;
        memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.typeByte = kRendererLine;
        node.customData = &data[i];
        queue.GetNodeArray().push_back(node);
    }
    RenderNodeDrawArgs args;
    args.channels = kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0;
    for (uint32_t i = 0; i < uint32_t(lines.size()); ++i)
        DrawLineNode(queue, i, args);
}

// A 64x64 viewport without culling, an orthographic projection of size 1 seen from +z, and the
// vertex-colour program bound.
struct LineScene : meshnodetest::SoftwareTargetProgram
{
    explicit LineScene(GfxDeviceGLES& target) : SoftwareTargetProgram(target, kVertexColourProgram, "LineDrawing", kLineTargetSize)
    {
        worldToView.SetTranslate(Vector3f(0, 0, -5));
        Matrix4x4f projection;
        projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
        device.SetViewMatrix(worldToView);
        device.SetProjectionMatrix(projection);
        device.UpdateViewProjectionMatrix();
        Bind();
    }

    std::vector<uint8_t> Draw(std::vector<LineRenderer*>& lines)
    {
        ClearToBlack();
        DrawLines(device, lines, worldToView);
        return Capture();
    }

    Matrix4x4f worldToView;
};

LineRenderer* NewWorldLine(const std::vector<Vector3f>& points)
{
    LineRenderer* line = rendertest::NewRendererObject<LineRenderer>("Line");
    line->Reset();
    line->SetPositionsCount(int32_t(points.size()));
    line->SetPositions(points.data(), int32_t(points.size()));
    return line;
}

const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y)
{
    return pixels.data() + (size_t(y) * kLineTargetSize + size_t(x)) * 4;
}

bool IsLit(const uint8_t* p)
{
    return p[0] > 32 || p[1] > 32 || p[2] > 32;
}

bool Within(int value, int expected, int tolerance)
{
    return std::abs(value - expected) <= tolerance;
}

// Bottom (0, -1) to top (0, 1), width 0.2, white to red.
int GradientColumn(GfxDeviceGLES& device)
{
    LineScene scene(device);
    GLES_CHILD_CHECK(scene.Ready(), 20);
    LineRenderer* line = NewWorldLine({{0, -1, 0}, {0, 1, 0}});
    LineParameters& p = line->GetWritableParameters();
    p.widthMultiplier = 0.2f;
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 0, 0, 1), 1.0f}};
    p.colorGradient.SetColorKeys(colors, 2);
    std::vector<LineRenderer*> lines = {line};
    const std::vector<uint8_t> pixels = scene.Draw(lines);
    GLES_CHILD_CHECK(!pixels.empty(), 21);
    const int middle = kLineTargetSize / 2;
    int width = 0;
    for (int x = 0; x < kLineTargetSize; ++x)
        width += IsLit(Pixel(pixels, x, middle)) ? 1 : 0;
    if (width < 6 || width > 7)
        fprintf(stderr, "lit column %d pixels wide\n", width);
    GLES_CHILD_CHECK(width >= 6 && width <= 7, 22);
    const uint8_t* bottom = Pixel(pixels, middle, 1);
    const uint8_t* top = Pixel(pixels, middle, kLineTargetSize - 2);
    const uint8_t* centre = Pixel(pixels, middle, middle);
    fprintf(stderr, "bottom %d %d %d, centre %d %d %d, top %d %d %d\n", bottom[0], bottom[1], bottom[2], centre[0], centre[1], centre[2], top[0], top[1],
            top[2]);
    // The middle row samples t = 0.508 (pixel centres), within the tolerance of (255, 128, 128).
    GLES_CHILD_CHECK(bottom[0] >= 250 && bottom[1] >= 245 && bottom[2] >= 245, 23);
    GLES_CHILD_CHECK(top[0] >= 250 && top[1] <= 10 && top[2] <= 10, 24);
    GLES_CHILD_CHECK(Within(centre[0], 255, 2) && Within(centre[1], 128, 2) && Within(centre[2], 128, 2), 25);
    rendertest::DestroyRendererObject(line);
    return 0;
}

// A looping square with rounded corners: every side and every corner is lit, the inside is not.
int ClosedSquare(GfxDeviceGLES& device)
{
    LineScene scene(device);
    GLES_CHILD_CHECK(scene.Ready(), 30);
    LineRenderer* line = NewWorldLine({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}});
    line->SetLoop(true);
    LineParameters& p = line->GetWritableParameters();
    p.widthMultiplier = 0.1f;
    p.numCornerVertices = 4;
    std::vector<LineRenderer*> lines = {line};
    const std::vector<uint8_t> pixels = scene.Draw(lines);
    GLES_CHILD_CHECK(!pixels.empty(), 31);
    // -0.5 and 0.5 fall on pixels 16 and 48.
    const int points[8][2] = {{16, 16}, {48, 16}, {48, 48}, {16, 48}, {32, 16}, {48, 32}, {32, 48}, {16, 32}};
    for (const auto& point : points)
    {
        if (!IsLit(Pixel(pixels, point[0], point[1])))
            fprintf(stderr, "unlit outline pixel (%d, %d)\n", point[0], point[1]);
        GLES_CHILD_CHECK(IsLit(Pixel(pixels, point[0], point[1])), 32);
    }
    GLES_CHILD_CHECK(!IsLit(Pixel(pixels, 32, 32)), 33);
    rendertest::DestroyRendererObject(line);
    return 0;
}

int RunLinesOnDevice(const std::function<int(GfxDeviceGLES&)>& check)
{
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    rendertest::EnsureRendererEnvironment();
    CreateJobSystem(2);
    cameragltest::SoftwareGLRun options;
    options.passContext = false;
    const int result = cameragltest::RunOnSoftwareGL(options, [&check](GfxDeviceGLES& device) {
        const int checked = check(device);
        GetVertexFormatManager().ClearDeclarationCaches();
        return checked;
    });
    DestroyJobSystem();
    return result;
}
}

TEST(LineDrawingOnSoftwareRenderer, AGradientLineCoversItsColumnFromWhiteToRed)
{
    ChildResult result = RunInChild([]() { return RunLinesOnDevice(GradientColumn); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(LineDrawingOnSoftwareRenderer, ALoopingSquareClosesItsOutline)
{
    ChildResult result = RunInChild([]() { return RunLinesOnDevice(ClosedSquare); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
