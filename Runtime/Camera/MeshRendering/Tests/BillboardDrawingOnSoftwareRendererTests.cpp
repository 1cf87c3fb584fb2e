// A billboard drawn on the GL device over Mesa's software renderer with a program that builds the
// quad from "tovan_BillboardTangent" and the outline vertex: it covers the same pixels seen from
// the front and after the camera turned 90 degrees about Y (an unturned quad would be edge-on).
// The case runs in a child (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Runtime/Camera/MeshRendering/BillboardDrawing.h"
#include "Runtime/Camera/MeshRendering/BillboardNodes.h"
#include "Runtime/Camera/MeshRendering/Tests/SoftwareTargetProgram.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Billboards/BillboardShaderInputs.h"
#include "Runtime/Graphics/Billboards/SharedBillboardData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
const int kBillboardTargetSize = 64;

// The billboard's position plus the outline vertex along the camera-facing tangent and world up.
const char kBillboardProgram[] =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "uniform vec4 tovan_BillboardTangent;\n"
    "void main()\n"
    "{\n"
    "    vec3 p = in_POSITION0.xyz + tovan_BillboardTangent.xyz * in_TEXCOORD0.x + vec3(0.0, 1.0, 0.0) * in_TEXCOORD0.y;\n"
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * p.x + hlslcc_mtx4x4tovan_MatrixVP[1] * p.y\n"
    "               + hlslcc_mtx4x4tovan_MatrixVP[2] * p.z + hlslcc_mtx4x4tovan_MatrixVP[3];\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0); }\n"
    "#endif\n";

int CountLit(const std::vector<uint8_t>& pixels)
{
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] > 128 ? 1 : 0;
    return lit;
}

// Draws the billboard node seen through `worldToView` and answers the lit pixel count.
int DrawSeenFrom(meshnodetest::SoftwareTargetProgram& scene, GfxDeviceGLES& device, const RenderNodeQueue& queue, const Matrix4x4f& worldToView)
{
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    device.SetViewMatrix(worldToView);
    device.SetProjectionMatrix(projection);
    device.UpdateViewProjectionMatrix();
    ShaderKeywordSet keywords;
    BillboardRendering::SetupBillboardsForCamera(keywords, device.GetBuiltinParamValues(), false, worldToView, Vector3f(0, 0, 0));
    scene.Bind();
    scene.ClearToBlack();
    RenderNodeDrawArgs args;
    args.channels = kBillboardChannelMask;
    DrawBillboardNode(queue, 0, args);
    return CountLit(scene.Capture());
}

int QuadFacesBothViews(GfxDeviceGLES& device)
{
    meshnodetest::SoftwareTargetProgram scene(device, kBillboardProgram, "BillboardDrawing", kBillboardTargetSize);
    GLES_CHILD_CHECK(scene.Ready(), 20);
    BillboardRendering::Initialize();
    SharedBillboardData* data = SharedBillboardData::Create(kMemTempAlloc);
    const Vector2f quad[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    data->vertices.assign(quad, quad + 4);
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    data->indices.assign(triangles, triangles + 6);
    data->width = 1.0f;
    data->height = 1.0f;
    data->RefreshDrawable();
    BillboardNodeData nodeData{data, 1.0f, 1.0f, 0.0f, 0.0f, 0};
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderNode node;
    memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.typeByte = kRendererBillboard;
    node.rendererData.worldMatrix.SetIdentity();
    node.customData = &nodeData;
    queue.GetNodeArray().push_back(node);

    // From +z looking down -z, then from +x looking down -x (rows: x, y, z of the view).
    Matrix4x4f front;
    front.SetTranslate(Vector3f(0, 0, -5));
    Matrix4x4f side;
    side.SetIdentity();
    const float rows[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            side.Get(r, c) = rows[r][c];
    side.Get(2, 3) = -5.0f;
    const int fromFront = DrawSeenFrom(scene, device, queue, front);
    const int fromSide = DrawSeenFrom(scene, device, queue, side);
    fprintf(stderr, "lit from the front %d, from the side %d\n", fromFront, fromSide);
    // A unit quad at 32 pixels a unit.
    GLES_CHILD_CHECK(fromFront >= 32 * 32 - 64 && fromFront <= 32 * 32 + 64, 21);
    GLES_CHILD_CHECK(std::abs(fromFront - fromSide) <= 1, 22);
    data->Release();
    return 0;
}

int RunBillboardOnDevice(int (*check)(GfxDeviceGLES&))
{
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    InitShaderKeywords();
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    rendertest::EnsureRendererEnvironment();
    CreateJobSystem(2);
    cameragltest::SoftwareGLRun options;
    options.passContext = false;
    const int result = cameragltest::RunOnSoftwareGL(options, [check](GfxDeviceGLES& device) {
        const int checked = check(device);
        GetVertexFormatManager().ClearDeclarationCaches();
        return checked;
    });
    DestroyJobSystem();
    return result;
}
}

TEST(BillboardDrawingOnSoftwareRenderer, AQuadFacesTheCameraFromTheFrontAndAfterAQuarterTurn)
{
    ChildResult result = RunInChild([]() { return RunBillboardOnDevice(QuadFacesBothViews); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
