// A trail renderer drawn on the GL device over Mesa's software renderer: moved through the update
// manager's pass, its ribbon runs from the first recorded point to the live position and no
// further. The case runs in a child (the device, the capabilities and the context module are
// process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include "Runtime/Camera/MeshRendering/LineNodeDrawCallbacks.h"
#include "Runtime/Camera/MeshRendering/Tests/SoftwareTargetProgram.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Lines/TrailGeometryJobs.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
const int kTrailTargetSize = 64;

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

// Schedules the trail's job, waits for it and draws it through its node's callback.
void DrawTrail(GfxDevice& device, TrailRenderer& trail, const Matrix4x4f& worldToView)
{
    TrailRenderer* trails[1] = {&trail};
    PrepareTrailGeometryJobs(device, trails, 1, worldToView);
    JobFence fence = GetLastTrailGeometryFence();
    SyncJobFence(fence);
    // The jobs are done: the chunk is committed before it is drawn.
    device.EndGeometryJobFrame();
    RenderNodeQueue queue(kMemTempJobAlloc);
    const LineGeometrySlot& slot = trail.GetGeometrySlot();
    LineDrawData data{slot.chunk, slot.vertexByteOffset, slot.hasLightingData, slot.vertexCount};
    RenderNode node;
    memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.typeByte = kRendererTrail;
    node.customData = &data;
    queue.GetNodeArray().push_back(node);
    RenderNodeDrawArgs args;
    args.channels = kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0;
    DrawLineNode(queue, 0, args);
}

const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y)
{
    return pixels.data() + (size_t(y) * kTrailTargetSize + size_t(x)) * 4;
}

bool IsLit(const uint8_t* p)
{
    return p[0] > 32 || p[1] > 32 || p[2] > 32;
}

// Moved from x = -0.8 to 0.4 in steps of 0.2 under an orthographic camera of size 1 seen from +z:
// the pixels along the path are lit, those beyond the live position keep the clear colour.
int TrailAlongItsPath(GfxDeviceGLES& device)
{
    meshnodetest::SoftwareTargetProgram scene(device, kVertexColourProgram, "TrailDrawing", kTrailTargetSize);
    Matrix4x4f worldToView;
    worldToView.SetTranslate(Vector3f(0, 0, -5));
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    device.SetViewMatrix(worldToView);
    device.SetProjectionMatrix(projection);
    device.UpdateViewProjectionMatrix();
    scene.Bind();
    GLES_CHILD_CHECK(scene.Ready(), 20);

    TrailRenderer* trail = rendertest::NewRendererObject<TrailRenderer>("Trail");
    trail->Reset();
    trail->GetWritableParameters().widthMultiplier = 0.1f;
    Transform& transform = *trail->GetGameObject().QueryTransform();
    transform.SetPosition(Vector3f(-1.0f, 0, 0));
    trail->GetGameObject().Activate();
    for (int step = 0; step <= 6; ++step)
    {
        transform.SetPosition(Vector3f(-0.8f + 0.2f * float(step), 0, 0));
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
    }
    if (trail->GetPositionCount() != 7)
        fprintf(stderr, "%d points recorded\n", trail->GetPositionCount());
    GLES_CHILD_CHECK(trail->GetPositionCount() == 7, 21);

    scene.ClearToBlack();
    DrawTrail(device, *trail, worldToView);
    const std::vector<uint8_t> pixels = scene.Capture();
    GLES_CHILD_CHECK(!pixels.empty(), 22);
    // x = -0.8 and 0.4 fall on pixels 6.4 and 44.8 of the middle row.
    const int middle = kTrailTargetSize / 2;
    for (int x = 8; x <= 43; ++x)
    {
        if (!IsLit(Pixel(pixels, x, middle)))
            fprintf(stderr, "unlit path pixel %d\n", x);
        GLES_CHILD_CHECK(IsLit(Pixel(pixels, x, middle)), 23);
    }
    for (int x : {0, 3, 48, 56, 63})
    {
        if (IsLit(Pixel(pixels, x, middle)))
            fprintf(stderr, "lit pixel %d beyond the path\n", x);
        GLES_CHILD_CHECK(!IsLit(Pixel(pixels, x, middle)), 24);
    }
    GLES_CHILD_CHECK(!IsLit(Pixel(pixels, middle, middle + 8)), 25);
    rendertest::DestroyRendererObject(trail);
    return 0;
}

int RunTrailOnDevice(const std::function<int(GfxDeviceGLES&)>& check)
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

TEST(TrailDrawingOnSoftwareRenderer, TheRibbonCoversThePathUpToTheLivePosition)
{
    ChildResult result = RunInChild([]() { return RunTrailOnDevice(TrailAlongItsPath); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
