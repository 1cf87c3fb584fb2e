// Static batching on the GL device over Mesa's software renderer: 16 cubes combined into one mesh
// by the two batching halves draw, with an identity world matrix and one sub-mesh per cube, the
// image that the 16 cubes drawn one by one with their own matrices give. The cubes are turned by
// quarter turns so each shows another face, whose colour comes from its world normal. Through the
// whole camera road, a frame of 16 turned cubes under a moved and turned batch root, in two
// materials, matches the frame of the same mesh renderers before they were batched within 1 per
// channel, and is drawn in fewer GL draws. Each run is a child (the device, the capabilities and
// the context module are process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/MeshRendering/Tests/SoftwareTargetProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombine.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
const int kSize = 64;
const int kCubes = 16;


// A cube of edge 1/8 around the origin, four vertices and two triangles per face.
Mesh* NewCube()
{
    const float h = 0.0625f;
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    for (const auto& f : faces)
    {
        const Vector3f n(f[0], f[1], f[2]);
        const Vector3f u = n.x != 0 ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        const Vector3f v = n.z != 0 ? Vector3f(0, 1, 0) : Vector3f(0, 0, 1);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        const uint16_t base = uint16_t(positions.size());
        for (const auto& c : corners)
        {
            positions.push_back(n * h + u * (c[0] * h) + v * (c[1] * h));
            normals.push_back(n);
        }
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    }
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    if (!mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles))
        return nullptr;
    return mesh;
}

// Cube i in cell (i % 4, i / 4) of a 4 x 4 grid, turned by quarter turns so that every value of
// the matrix is exact: about y (k = 1, 2, 3) or about x (k = 4, 5).
Matrix4x4f CubeMatrix(int i)
{
    const float half = 0.70710678f;
    const Quaternionf turns[6] = {
        Quaternionf(0, 0, 0, 1), Quaternionf(0, half, 0, half), Quaternionf(0, 1, 0, 0),
        Quaternionf(0, -half, 0, half), Quaternionf(half, 0, 0, half), Quaternionf(-half, 0, 0, half),
    };
    Matrix4x4f m;
    QuaternionToMatrix(turns[i % 6], m);
    // The quaternion's products leave tiny errors; the quarter turns are exactly 0 and +-1.
    for (float& value : m.m_Data)
        value = float(int(value * 2.0f + (value < 0 ? -0.5f : 0.5f))) * 0.5f;
    m.Get(0, 3) = -0.75f + 0.5f * float(i % 4);
    m.Get(1, 3) = -0.75f + 0.5f * float(i / 4);
    m.Get(2, 3) = 0.25f;
    return m;
}

template<size_t Size>
void Put(uint8_t* record, size_t offset, const void* value)
{
    std::memcpy(record + offset, value, Size);
}

// The batching halves over one instance of `mesh` per matrix (sub-mesh 0 of each), laid out as the
// script records are.
Mesh* CombineStatically(Mesh& mesh, const std::vector<Matrix4x4f>& matrices)
{
    const size_t count = matrices.size();
    std::vector<uint8_t> meshRecords(count * kMeshInstanceSize, 0);
    std::vector<uint8_t> subMeshRecords(count * kSubMeshInstanceSize, 0);
    const int32_t id = mesh.GetInstanceID();
    const Vector4f noScaleOffset(1, 1, 0, 0);
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t vertexOffset = int32_t(mesh.GetVertexCount() * i);
        uint8_t* record = &meshRecords[i * kMeshInstanceSize];
        Put<4>(record, 0, &id);
        Put<sizeof(Matrix4x4f)>(record, 12, &matrices[i]);
        Put<sizeof(Vector4f)>(record, 76, &noScaleOffset);
        Put<sizeof(Vector4f)>(record, 92, &noScaleOffset);
        uint8_t* subRecord = &subMeshRecords[i * kSubMeshInstanceSize];
        Put<4>(subRecord, 0, &id);
        Put<4>(subRecord, 4, &vertexOffset);
        Put<sizeof(Matrix4x4f)>(subRecord, 16, &matrices[i]);
    }
    Mesh* combined = InternalCombineVertices(meshRecords.data(), count, "Combined Mesh (root: scene)");
    InternalCombineIndices(subMeshRecords.data(), count, *combined);
    return combined;
}

Mesh* CombineStatically(Mesh& cube)
{
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < kCubes; ++i)
        matrices.push_back(CubeMatrix(i));
    return CombineStatically(cube, matrices);
}

int StaticBatchMatchesCubesDrawnAlone(GfxDeviceGLES& device)
{
    rendertest::EnsureRendererEnvironment();
    meshnodetest::SoftwareTargetProgram bound(device, meshnodetest::kWorldNormalColourProgram, "StaticBatching", kSize);
    GLES_CHILD_CHECK(bound.Ready(), 20);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(identity);
    device.UpdateViewProjectionMatrix();
    bound.Bind();
    Mesh* cube = NewCube();
    GLES_CHILD_CHECK(cube != nullptr, 21);
    const uint32_t channels = kChannelMaskVertex | kChannelMaskNormal;

    bound.ClearToBlack();
    for (int i = 0; i < kCubes; ++i)
        DrawMeshNow(channels, *cube, 0, CubeMatrix(i), 0);
    const std::vector<uint8_t> alone = bound.Capture();

    Mesh* combined = CombineStatically(*cube);
    GLES_CHILD_CHECK(!combined->IsReadable() && combined->GetKeepIndices(), 22);
    GLES_CHILD_CHECK(combined->GetSubMeshCount() == uint32_t(kCubes), 23);
    bound.ClearToBlack();
    for (int i = 0; i < kCubes; ++i)
        DrawMeshNow(channels, *combined, i, identity, 0);
    const std::vector<uint8_t> batched = bound.Capture();

    GLES_CHILD_CHECK(!alone.empty() && alone.size() == batched.size(), 24);
    int lit = 0, different = 0;
    for (size_t p = 0; p < alone.size(); ++p)
    {
        if (p % 4 == 0 && (alone[p] | alone[p + 1] | alone[p + 2]) != 0)
            ++lit;
        if (std::abs(int(alone[p]) - int(batched[p])) > 1 && different++ < 4)
            fprintf(stderr, "byte %zu: alone %d, batched %d\n", p, alone[p], batched[p]);
    }
    // Each cube covers a 4 x 4 pixel square of the 64 x 64 target.
    if (lit != kCubes * 16)
        fprintf(stderr, "%d lit pixels\n", lit);
    GLES_CHILD_CHECK(lit == kCubes * 16, 25);
    GLES_CHILD_CHECK(different == 0, 26);
    DestroySingleObject(combined);
    DestroySingleObject(cube);
    return 0;
}

int RunOnDevice(int (*check)(GfxDeviceGLES&))
{
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    InstallSharedMeshDataReleaseHooks();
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
// The camera road: mesh renderers of unit cubes drawn as they are, then statically batched the way
// the batching script does it (one combined mesh in the batch root's space, each renderer given
// its sub-mesh, the combined mesh and the root).
struct BatchScene
{
    static constexpr int kCount = 16;
    GameObject* root = nullptr;
    Mesh* cube = nullptr;
    Mesh* combined = nullptr;
    Material* materials[2] = {};
    std::vector<GameObject*> objects;

    bool Build(Shader& shader)
    {
        cube = roadpixels::NewUnitCube();
        if (cube == nullptr)
            return false;
        const Vector4f colours[2] = {Vector4f(0.9f, 0.3f, 0.1f, 1.0f), Vector4f(0.2f, 0.6f, 1.0f, 1.0f)};
        for (int m = 0; m < 2; ++m)
        {
            materials[m] = Material::CreateMaterial(&shader, 0);
            materials[m]->SetColor(FastPropertyName::FromName("_Color"), colours[m]);
        }
        // The root is moved and turned so that a renderer drawn with its own matrix, or with none,
        // lands elsewhere than one drawn with the root's.
        root = roadpixels::NewGameObject("Batch root");
        root->QueryComponent<Transform>()->SetPositionAndRotation(Vector3f(0.4f, -0.3f, 1.0f), EulerToQuaternion(Vector3f(0.0f, 0.35f, 0.2f), kOrderZXY));
        root->Activate();
        for (int i = 0; i < kCount; ++i)
        {
            MeshRenderer* renderer = roadpixels::NewMeshRendererObject("Cube", *cube, *materials[(i / 2) % 2]);
            GameObject* go = &renderer->GetGameObject();
            Transform& transform = *go->QueryComponent<Transform>();
            transform.SetPositionAndRotation(Vector3f(-2.1f + 1.4f * float(i % 4), -2.1f + 1.4f * float(i / 4), 0.5f * float(i % 3)),
                                             EulerToQuaternion(Vector3f(0.15f * float(i), 0.4f + 0.23f * float(i), 0.0f), kOrderZXY));
            transform.SetLocalScale(Vector3f(0.8f, 0.8f, 0.8f));
            go->Activate();
            objects.push_back(go);
        }
        return true;
    }

    bool Batch()
    {
        Transform& rootTransform = *root->QueryComponent<Transform>();
        const Matrix4x4f worldToRoot = rootTransform.GetWorldToLocalMatrix();
        std::vector<Matrix4x4f> matrices;
        for (GameObject* go : objects)
        {
            Matrix4x4f inRoot = worldToRoot;
            inRoot *= go->QueryComponent<Transform>()->GetLocalToWorldMatrix();
            matrices.push_back(inRoot);
        }
        combined = CombineStatically(*cube, matrices);
        if (combined == nullptr || combined->GetSubMeshCount() != uint32_t(kCount))
        {
            fprintf(stderr, "combined into %u sub-meshes\n", combined != nullptr ? combined->GetSubMeshCount() : 0u);
            return false;
        }
        for (int i = 0; i < kCount; ++i)
        {
            MeshRenderer* renderer = objects[size_t(i)]->QueryComponent<MeshRenderer>();
            // A new mesh clears a renderer's batch range: the range is given after it.
            objects[size_t(i)]->QueryComponent<MeshFilter>()->SetSharedMesh(combined->GetInstanceID());
            renderer->SetStaticBatchInfo(uint16_t(i), 1);
            renderer->SetStaticBatchRoot(rootTransform.GetInstanceID());
            if (!renderer->IsPartOfStaticBatch())
            {
                fprintf(stderr, "renderer %d is not part of the batch\n", i);
                return false;
            }
        }
        return true;
    }

    void Destroy()
    {
        for (GameObject* go : objects)
            DestroyGameObjectHierarchy(*go);
        DestroyGameObjectHierarchy(*root);
        for (Material* material : materials)
            DestroySingleObject(material);
        if (combined != nullptr)
            DestroySingleObject(combined);
        DestroySingleObject(cube);
    }
};

uint32_t IndexedDraws(const CountingGL& counting)
{
    return counting.CountOf("glDrawElements") + counting.CountOf("glDrawElementsBaseVertex") + counting.CountOf("glDrawRangeElements") +
           counting.CountOf("glDrawRangeElementsBaseVertex");
}

int BatchedFrameMatchesUnbatchedFrame(GfxDeviceGLES& device)
{
    Shader* shader = roadpixels::LoadColourShader(false);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    BatchScene scene;
    GLES_CHILD_CHECK(scene.Build(*shader), 21);
    const float position[3] = {0.0f, 0.0f, -7.0f};
    Camera* camera = roadpixels::NewCamera(position);
    const size_t bytes = size_t(roadpixels::kSize) * size_t(roadpixels::kSize) * 4;

    CountingGL counting(device.GetApi());
    roadpixels::RenderFrame();
    const uint32_t unbatchedDraws = IndexedDraws(counting);
    std::vector<uint8_t> unbatched(bytes);
    GLES_CHILD_CHECK(device.CaptureScreenshot(0, 0, roadpixels::kSize, roadpixels::kSize, unbatched.data()), 22);

    GLES_CHILD_CHECK(scene.Batch(), 23);
    counting.Reset();
    roadpixels::RenderFrame();
    const uint32_t batchedDraws = IndexedDraws(counting);
    std::vector<uint8_t> batched(bytes);
    GLES_CHILD_CHECK(device.CaptureScreenshot(0, 0, roadpixels::kSize, roadpixels::kSize, batched.data()), 24);

    int covered[2] = {0, 0}, different = 0;
    for (size_t p = 0; p < bytes; p += 4)
    {
        // Each material's colour by its green byte: 77 and 153 in gamma space, the background's 51.
        if (std::abs(int(unbatched[p + 1]) - 77) <= 1)
            ++covered[0];
        if (std::abs(int(unbatched[p + 1]) - 153) <= 1)
            ++covered[1];
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(unbatched[p + c]) - int(batched[p + c])) > 1 && different++ < 4)
                fprintf(stderr, "pixel (%zu, %zu) channel %zu: unbatched %d, batched %d\n", (p / 4) % size_t(roadpixels::kSize),
                        (p / 4) / size_t(roadpixels::kSize), c, unbatched[p + c], batched[p + c]);
    }
    fprintf(stderr, "covered %d and %d pixels; %u indexed draws unbatched, %u batched; %d channels differ by more than 1\n", covered[0],
            covered[1], unbatchedDraws, batchedDraws, different);
    // Every cube shows: each covers dozens of pixels of the 64 x 64 frame.
    GLES_CHILD_CHECK(covered[0] >= 8 * 20 && covered[1] >= 8 * 20, 25);
    GLES_CHILD_CHECK(different == 0, 26);
    GLES_CHILD_CHECK(unbatchedDraws == uint32_t(BatchScene::kCount) && batchedDraws < unbatchedDraws, 27);
    DestroyGameObjectHierarchy(camera->GetGameObject());
    scene.Destroy();
    return 0;
}
}

TEST(StaticBatchingOnSoftwareRenderer, ABatchedFrameThroughTheCameraEqualsTheUnbatchedFrame)
{
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(BatchedFrameMatchesUnbatchedFrame); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(StaticBatchingOnSoftwareRenderer, CombinedCubesDrawAsTheCubesDrawnAlone)
{
    ChildResult result = RunInChild([]() { return RunOnDevice(StaticBatchMatchesCubesDrawnAlone); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
