// A skinned cylinder drawn through its render node on the GL device over Mesa's software renderer,
// skinned on the CPU, by transform feedback and by the built-in compute shader, directly and
// through the threaded device client: with its upper bone turned a quarter round, the tip is drawn
// where the bone matrices and the camera put it, not where the bind pose has it, and every way
// gives the same image. Each run is a child (the device, the capabilities and the context module
// are process-wide); the image goes back to the parent through a file.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/MeshRendering/SkinnedMeshRendererNodes.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

namespace skinneddrawing
{
const int kSize = 64;
const int kRings = 8;
const int kSides = 8;
const float kLength = 2.0f;
const float kRadius = 0.25f;
// The upper bone sits halfway up the cylinder.
const float kJoint = 1.0f;
// A point on the axis between the last two rings: inside the drawn tube whichever way it bends.
const float kTipHeight = kLength * 6.5f / float(kRings - 1);

// 8 rings of 8 vertices along +y; rings below the joint follow bone 0, the others bone 1.
Mesh* NewCylinder()
{
    std::vector<Vector3f> positions;
    std::vector<BoneWeights4> weights;
    for (int ring = 0; ring < kRings; ++ring)
    {
        const float y = kLength * float(ring) / float(kRings - 1);
        for (int side = 0; side < kSides; ++side)
        {
            const float angle = 6.2831853f * float(side) / float(kSides);
            positions.push_back(Vector3f(kRadius * std::cos(angle), y, kRadius * std::sin(angle)));
            BoneWeights4 weight = {};
            weight.weight[0] = 1.0f;
            weight.boneIndex[0] = y < kJoint ? 0 : 1;
            weights.push_back(weight);
        }
    }
    std::vector<uint16_t> indices;
    for (int ring = 0; ring + 1 < kRings; ++ring)
        for (int side = 0; side < kSides; ++side)
        {
            const uint16_t a = uint16_t(ring * kSides + side);
            const uint16_t b = uint16_t(ring * kSides + (side + 1) % kSides);
            indices.insert(indices.end(), {a, b, uint16_t(a + kSides), b, uint16_t(b + kSides), uint16_t(a + kSides)});
        }
    Mesh* mesh = meshtest::NewMesh("Cylinder");
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    if (!mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles))
        return nullptr;
    if (!mesh->SetBoneWeights(weights.data(), uint32_t(weights.size())))
        return nullptr;
    Matrix4x4f poses[2];
    poses[0].SetIdentity();
    poses[1].SetTranslate(Vector3f(0, -kJoint, 0));
    mesh->SetBindposes(poses, 2);
    return mesh;
}

Transform* NewBone(const Vector3f& position)
{
    GameObject* bone = NewObject<GameObject>();
    bone->AppendComponent(NewObject<Transform>());
    Transform* transform = bone->QueryTransform();
    transform->SetPosition(position);
    return transform;
}

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result = a;
    result *= b;
    return result;
}

// The pixel a world point lands on through view and projection, origin at the bottom left.
void Project(const Matrix4x4f& viewProjection, const Vector3f& world, int& x, int& y)
{
    const float* m = viewProjection.m_Data;
    float clip[4];
    for (int row = 0; row < 4; ++row)
        clip[row] = m[row] * world.x + m[4 + row] * world.y + m[8 + row] * world.z + m[12 + row];
    x = int(std::floor((clip[0] / clip[3] * 0.5f + 0.5f) * float(kSize)));
    y = int(std::floor((clip[1] / clip[3] * 0.5f + 0.5f) * float(kSize)));
}

enum SkinningPath
{
    kSkinOnCpu,
    kSkinByTransformFeedback,
    kSkinByCompute,
};
const char* const kPathNames[] = {"CPU", "transform feedback", "compute"};

// The player setting and the capabilities choose the path, before the mesh and the renderer make
// their buffers. Where compute runs, its kernels are made on the device that dispatches them.
int ChoosePath(SkinningPath path)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
    {
        settings = NewObject<PlayerSettings>();
        settings->Reset();
        SetManagerInContext(kPlayerSettingsSlot, settings);
    }
    settings->gpuSkinning = path != kSkinOnCpu;
    GraphicsCaps& caps = GetGraphicsCaps();
    GLES_CHILD_CHECK(caps.hasGpuSkinning && caps.hasTransformFeedback && caps.hasComputeSkinning, 13);
    caps.hasComputeSkinning = path == kSkinByCompute;
    if (path == kSkinByCompute)
        GLES_CHILD_CHECK(glpixeltest::InstallBuiltinSkinningShader() != nullptr, 14);
    return 0;
}

bool IsRed(const uint8_t* p) { return p[0] >= 254 && p[1] <= 1 && p[2] <= 1; }
bool IsClearBlue(const uint8_t* p) { return p[0] <= 1 && p[1] <= 1 && p[2] >= 254; }

// Exit codes: 0 passed (or no pbuffer to draw into), 11 Init failed, 12 the client could not be
// made, 13 the device does not report both GPU paths, 14 the compute shader could not be had, 20
// and up the checks below.
int DrawBentCylinder(SkinningPath path, bool threaded, const std::string& imagePath)
{
    if (kUnderThreadSanitizer)
        return 0;
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    InstallSharedMeshDataReleaseHooks();
    rendertest::EnsureRendererEnvironment();
    if (SkinnedMeshRendererManager::Get() == nullptr)
        SkinnedMeshRendererManager::Initialize();
    CreateJobSystem(2);
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45);  // left to the child's exit
    if (!run->Ready() || !run->egl.HasSurface())
        return 0;
    ConsoleCapture quiet;
    if (!run->device->Init(12))
        return 11;
    GfxDevice* device = run->device;
    if (threaded)
    {
        device = CreateThreadedClientOnEgl(*run);
        GLES_CHILD_CHECK(device != nullptr, 12);
    }
    else
        SetRealGfxDevice(run->device);
    SetGfxDevice(device);
    if (const int chosen = ChoosePath(path))
        return chosen;

    CreateGpuProgramOutput output;
    output.shaderName = "SkinnedDrawing";
    GpuProgram* program = device->CreateGpuProgram(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(kWorldRedProgram),
                                                   uint32_t(strlen(kWorldRedProgram)), output);
    GLES_CHILD_CHECK(program != nullptr, 20);
    RectInt viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    device->SetViewport(viewport);
    GfxRasterStateDesc noCull = DefaultRasterStateDesc();
    noCull.cullMode = 0;
    device->SetRasterState(device->CreateRasterState(noCull));
    // An orthographic camera at (0, 1, 5) looking down -z over 3 x 3 units.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, -1, -5));
    Matrix4x4f projection;
    projection.SetOrtho(-1.5f, 1.5f, -1.5f, 1.5f, 0.1f, 10.0f);
    device->SetViewMatrix(view);
    device->SetProjectionMatrix(projection);
    BindPassProgram(*device, program, output, nullptr);

    Mesh* mesh = NewCylinder();
    GLES_CHILD_CHECK(mesh != nullptr, 21);
    SkinnedMeshRenderer* renderer = rendertest::NewRendererObject<SkinnedMeshRenderer>("Cylinder");
    renderer->Reset();
    Transform* bones[2] = {NewBone(Vector3f(0, 0, 0)), NewBone(Vector3f(0, kJoint, 0))};
    const InstanceID boneIDs[2] = {bones[0]->GetInstanceID(), bones[1]->GetInstanceID()};
    renderer->SetMesh(mesh);
    renderer->SetBones(boneIDs, 2);
    renderer->SetQuality(1);
    renderer->CreateGpuResources();
    // A quarter turn about z: the upper half points along -x.
    const float half = 0.70710678f;
    bones[1]->SetRotation(Quaternionf(0, 0, half, half));
    renderer->UpdateTransformInfo();

    RenderNodeQueue queue(kMemTempJobAlloc);
    GLES_CHILD_CHECK(PrepareRenderNodeImmediate(*renderer, queue), 22);
    const RenderNode& node = queue.GetNode(0);
    GLES_CHILD_CHECK(node.drawCallback == &DrawSkinnedMeshNode, 23);
    // The path taken: the output buffer of a GPU path is never mapped (usage 0 compute, 3 feedback).
    const CountedGfxBufferHolder* skinned = renderer->GetCurrentSkinnedBuffer();
    GLES_CHILD_CHECK(skinned != nullptr && skinned->buffer != nullptr, 29);
    const int32_t expectedUsage[] = {1, 3, 0};
    GLES_CHILD_CHECK(skinned->buffer->GetDesc().usage == expectedUsage[path], 30);
    const float blue[4] = {0, 0, 1, 1};
    device->Clear(kClearColor | kClearDepth, blue, 1.0f, 0);
    SetDeviceWorldMatrixAndType(node.rendererData.worldMatrix, int32_t(node.rendererData.transformType));
    RenderNodeDrawArgs args;
    args.channels = kChannelMaskVertex;
    node.drawCallback(queue, 0, args);
    std::vector<uint8_t> image(size_t(kSize) * kSize * 4);
    GLES_CHILD_CHECK(device->CaptureScreenshot(0, 0, kSize, kSize, image.data()), 24);

    // The tip through the skinning formula: root-from-world x bone world x bind pose, then the
    // node's world matrix and the camera.
    const Matrix4x4f skin = Product(Product(renderer->GetActualRootBone().GetWorldToLocalMatrixNoScale(), bones[1]->GetLocalToWorldMatrix()),
                                    mesh->GetSharedMeshData().m_BindPose[1]);
    const Vector3f bindTip(0, kTipHeight, 0);
    const Vector3f bentTip = node.rendererData.worldMatrix.MultiplyPoint3(skin.MultiplyPoint3(bindTip));
    const Matrix4x4f viewProjection = Product(projection, view);
    int x = 0, y = 0;
    Project(viewProjection, bentTip, x, y);
    const uint8_t* bent = image.data() + (size_t(y) * kSize + size_t(x)) * 4;
    if (!IsRed(bent))
        fprintf(stderr, "bent tip (%g, %g, %g) at pixel (%d, %d): %d %d %d\n", bentTip.x, bentTip.y, bentTip.z, x, y, bent[0], bent[1], bent[2]);
    GLES_CHILD_CHECK(x > 0 && x < kSize && y > 0 && y < kSize && IsRed(bent), 25);
    Project(viewProjection, node.rendererData.worldMatrix.MultiplyPoint3(bindTip), x, y);
    const uint8_t* straight = image.data() + (size_t(y) * kSize + size_t(x)) * 4;
    if (!IsClearBlue(straight))
        fprintf(stderr, "straight tip at pixel (%d, %d): %d %d %d\n", x, y, straight[0], straight[1], straight[2]);
    GLES_CHILD_CHECK(x > 0 && x < kSize && y > 0 && y < kSize && IsClearBlue(straight), 26);

    FILE* file = fopen(imagePath.c_str(), "wb");
    GLES_CHILD_CHECK(file != nullptr, 27);
    const bool written = fwrite(image.data(), 1, image.size(), file) == image.size();
    fclose(file);
    GLES_CHILD_CHECK(written, 28);
    queue.Cleanup();
    // The child's exit ends the worker; the device goes with the process.
    return 0;
}

} // namespace skinneddrawing

TEST(SkinnedMeshDrawingOnSoftwareRenderer, TurnedBoneBendsTheCylinderAlikeOnEverySkinningPathDirectlyAndThroughTheThreadedClient)
{
    using namespace skinneddrawing;
    std::vector<uint8_t> reference;
    for (const SkinningPath path : {kSkinOnCpu, kSkinByTransformFeedback, kSkinByCompute})
        for (const bool threaded : {false, true})
        {
            const std::string name = std::string(kPathNames[path]) + (threaded ? ", threaded" : ", direct");
            const std::string file = testing::TempDir() + "skinned-cylinder-" + std::to_string(getpid()) + "-" + std::to_string(int(path)) +
                                     (threaded ? "-threaded" : "-direct");
            ChildResult result = RunInChild([&]() { return DrawBentCylinder(path, threaded, file); });
            EXPECT_EQ(result.exitCode, 0) << name << ": " << result.output;
            const std::vector<uint8_t> image = ReadAndRemoveFile(file);
            if (path == kSkinOnCpu && !threaded)
                reference = image;
            else
                EXPECT_TRUE(image == reference) << name << ": the image differs from the CPU-skinned one drawn directly";
        }
    if (reference.empty())
        GTEST_SKIP() << "no pbuffer to draw into, or under the thread sanitizer";
}
