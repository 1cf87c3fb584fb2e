// Static batching on the GL device over Mesa's software renderer: 16 cubes combined into one mesh
// by the two batching halves draw, with an identity world matrix and one sub-mesh per cube, the
// image that the 16 cubes drawn one by one with their own matrices give. The cubes are turned by
// quarter turns so each shows another face, whose colour comes from its world normal. Each run
// is a child (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/MeshRendering/Tests/SoftwareTargetProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombine.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Shaders/FastPropertyName.h"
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

// The batching halves over 16 instances of the cube, laid out as the script records are.
Mesh* CombineStatically(Mesh& cube)
{
    std::vector<uint8_t> meshRecords(kCubes * kMeshInstanceSize, 0);
    std::vector<uint8_t> subMeshRecords(kCubes * kSubMeshInstanceSize, 0);
    const int32_t id = cube.GetInstanceID();
    const Vector4f noScaleOffset(1, 1, 0, 0);
    for (int i = 0; i < kCubes; ++i)
    {
        const Matrix4x4f m = CubeMatrix(i);
        const int32_t vertexOffset = int32_t(cube.GetVertexCount()) * i;
        uint8_t* record = &meshRecords[size_t(i) * kMeshInstanceSize];
        Put<4>(record, 0, &id);
        Put<sizeof(Matrix4x4f)>(record, 12, &m);
        Put<sizeof(Vector4f)>(record, 76, &noScaleOffset);
        Put<sizeof(Vector4f)>(record, 92, &noScaleOffset);
        uint8_t* subRecord = &subMeshRecords[size_t(i) * kSubMeshInstanceSize];
        Put<4>(subRecord, 0, &id);
        Put<4>(subRecord, 4, &vertexOffset);
        Put<sizeof(Matrix4x4f)>(subRecord, 16, &m);
    }
    Mesh* combined = InternalCombineVertices(meshRecords.data(), kCubes, "Combined Mesh (root: scene)");
    InternalCombineIndices(subMeshRecords.data(), kCubes, *combined);
    return combined;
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
}

TEST(StaticBatchingOnSoftwareRenderer, CombinedCubesDrawAsTheCubesDrawnAlone)
{
    ChildResult result = RunInChild([]() { return RunOnDevice(StaticBatchMatchesCubesDrawnAlone); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
