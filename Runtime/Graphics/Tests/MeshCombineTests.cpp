/*
 * Checks CombineMeshes, which writes a list of mesh instances into one target mesh, and the pair
 * of static batching calls that build a combined mesh in a vertex step and an index step. The
 * tests make small source meshes, wrap them with Instance, combine them and read the target back
 * through CombinedIndices and ReadAll. Combined vertices follow instance order, so with quads the
 * second instance starts at vertex 4, and many expected numbers follow from that.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/MeshCombine.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace meshtest;

namespace
{
class MeshCombine : public ::testing::Test, public MeshTest
{
protected:
    // Runs even when an ASSERT has left the test early, so tracked meshes are freed either way; a
    // test must not destroy one itself.
    ~MeshCombine() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroyMesh(mesh);
    }

    // A unit quad in z = 0 with normals (0, 0, 1), one uv set and triangles (0, 1, 2), (0, 2, 3).
    Mesh* Quad(const char* name, bool withNormals = true)
    {
        Mesh* mesh = Track(NewMesh(name));
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 4);
        if (withNormals)
        {
            const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
            mesh->SetNormals(normals, 4);
        }
        const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        mesh->SetUVs(0, uvs, 4);
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles));
        return mesh;
    }

    Mesh* Track(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return mesh;
    }

private:
    std::vector<Mesh*> m_Meshes;
};

CombineInstance Instance(Mesh* mesh, const Vector3f& scale = Vector3f(1, 1, 1), const Vector3f& offset = Vector3f(0, 0, 0))
{
    CombineInstance instance;
    instance.mesh = mesh;
    instance.transform.SetIdentity();
    instance.transform.Translate(offset);
    instance.transform.Scale(scale);
    return instance;
}

// Returns indices as vertex numbers of the whole mesh, not relative to the sub-mesh: the second
// quad's own sub-mesh reads 4, 5, 6, 4, 6, 7. The copy into a std::vector lets EXPECT_EQ compare
// with a literal list.
std::vector<uint32_t> CombinedIndices(const Mesh& mesh, uint32_t subMesh)
{
    dynamic_array<uint32_t, 16> list(kMemTempAlloc);
    mesh.GetIndices(list, subMesh);
    return std::vector<uint32_t>(list.begin(), list.end());
}

template<class T, class Getter>
std::vector<T> ReadAll(const Mesh& mesh, Getter getter)
{
    std::vector<T> out(mesh.GetVertexCount());
    getter(out.data());
    return out;
}
}

TEST_F(MeshCombine, MergedAndSeparateSubMeshes)
{
    Mesh* a = Quad("A");
    Mesh* b = Quad("B");
    Mesh* target = Track(NewMesh("Target"));
    const CombineInstance instances[2] = {Instance(a), Instance(b, Vector3f(1, 1, 1), Vector3f(5, 0, 0))};
    // The first flag merges the instances into one sub-mesh, the second applies their transforms.
    // B's vertex 1 is combined vertex 5, so its x is 1 + 5 = 6, and the bounds run from 0 to 6
    // with a half size of 3.
    CombineMeshes(*target, instances, 2, true, true);
    EXPECT_EQ(target->GetVertexCount(), 8u);
    EXPECT_STREQ(target->GetName(), "Target");
    ASSERT_EQ(target->GetSubMeshCount(), 1u);
    EXPECT_EQ(CombinedIndices(*target, 0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(ReadAll<Vector3f>(*target, [&](Vector3f* p) { target->GetVertices(p); })[5].x, 6.0f);
    EXPECT_FLOAT_EQ(target->GetBounds().m_Extent.x, 3.0f);

    CombineMeshes(*target, instances, 2, false, false);
    ASSERT_EQ(target->GetSubMeshCount(), 2u);
    EXPECT_EQ(CombinedIndices(*target, 1), (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(ReadAll<Vector3f>(*target, [&](Vector3f* p) { target->GetVertices(p); })[5].x, 1.0f) << "positions copied without matrices";

    // A null list is accepted with a count of zero and empties the target, leaving no trace of the
    // previous combine.
    CombineMeshes(*target, nullptr, 0, false, true);
    EXPECT_EQ(target->GetVertexCount(), 0u);
    EXPECT_EQ(target->GetAvailableChannels(), uint32_t(kChannelMaskVertex));
    EXPECT_EQ(target->GetSubMeshCount(), 0u);
}

TEST_F(MeshCombine, MirroredInstanceReversesItsTriangles)
{
    Mesh* quad = Quad("Q");
    Mesh* target = Track(NewMesh("Target"));
    const CombineInstance mirrored = Instance(quad, Vector3f(-1, 1, 1));
    for (bool useMatrices : {true, false})
    {
        CombineMeshes(*target, &mirrored, 1, true, useMatrices);
        // A negative scale on one axis turns triangles inside out, so the winding must be flipped.
        // Reversing the whole list 0, 1, 2, 0, 2, 3 flips each triangle and also swaps their
        // order. It happens even when the matrices are not applied to the vertices.
        EXPECT_EQ(CombinedIndices(*target, 0), (std::vector<uint32_t>{3, 2, 0, 2, 1, 0})) << useMatrices;
    }
}

TEST_F(MeshCombine, NormalsFollowTheScaleClass)
{
    Mesh* quad = Track(NewMesh("Tilted"));
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    const float s = std::sqrt(0.5f);
    const Vector3f normals[2] = {Vector3f(0, s, s), Vector3f(s, s, 0)};
    quad->SetVertices(positions, 2);
    quad->SetNormals(normals, 2);
    Mesh* target = Track(NewMesh("Target"));
    struct Case { Vector3f scale; Vector3f expected1; };
    // (1, 2, 1): inverse transpose of diag(1, 2, 1) halves y, then renormalises.
    const float r = 1.0f / std::sqrt(1.25f);
    // Uniform scale leaves the direction alone, so (s, s, 0) comes back once the length is
    // restored. With (1, 2, 1) it becomes (s, s / 2, 0), which normalises to about (0.894, 0.447,
    // 0).
    const Case cases[] = {{Vector3f(2, 2, 2), Vector3f(s, s, 0)}, {Vector3f(1, 2, 1), Vector3f(r, 0.5f * r, 0)}};
    for (const Case& c : cases)
    {
        const CombineInstance instance = Instance(quad, c.scale);
        CombineMeshes(*target, &instance, 1, true, true);
        const std::vector<Vector3f> out = ReadAll<Vector3f>(*target, [&](Vector3f* p) { target->GetNormals(p); });
        for (const Vector3f& n : out)
            EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-6f);
        EXPECT_NEAR(out[1].x, c.expected1.x, 1e-6f);
        EXPECT_NEAR(out[1].y, c.expected1.y, 1e-6f);
    }
}

TEST_F(MeshCombine, LightmapCoordinatesFromTheFirstSet)
{
    Mesh* quad = Quad("Q");
    Mesh* target = Track(NewMesh("Target"));
    CombineInstance instance = Instance(quad);
    // Scale in x and y, offset in z and w: uv (1, 1) becomes (0.5 + 0.25, 0.5 + 0) = (0.75, 0.5).
    // The quad has only one uv set, so the target's second set is derived from the first.
    instance.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0);
    CombineMeshes(*target, &instance, 1, true, true);
    ASSERT_TRUE(target->GetVertexData().HasChannel(kShaderChannelTexCoord1));
    EXPECT_FALSE(target->GetVertexData().HasChannel(kShaderChannelTexCoord2));
    std::vector<Vector2f> uv2(4);
    target->GetUVs(1, &uv2[0].x, 2);
    EXPECT_EQ(uv2[2].x, 0.75f);
    EXPECT_EQ(uv2[2].y, 0.5f);
    EXPECT_EQ(uv2[1].x, 0.75f);
    EXPECT_EQ(uv2[1].y, 0.0f);
}

TEST_F(MeshCombine, MissingChannelsGetDefaultsAndUvDimensionsMerge)
{
    Mesh* plain = Quad("Plain", false);
    Mesh* rich = Quad("Rich");
    const float uv3[12] = {0, 0, 9, 1, 0, 9, 1, 1, 9, 0, 1, 9};
    rich->SetUVs(0, uv3, 3, 4);
    const ColorRGBA32 red[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255)};
    rich->SetColors32(red, 4);
    Mesh* target = Track(NewMesh("Target"));
    const CombineInstance instances[2] = {Instance(plain), Instance(rich)};
    CombineMeshes(*target, instances, 2, true, true);
    const std::vector<Vector3f> normals = ReadAll<Vector3f>(*target, [&](Vector3f* p) { target->GetNormals(p); });
    // The quad without normals gets a default whose y is 1. Likewise the one without colours gets
    // a green of 255, which tells it apart from the red quad's 0.
    EXPECT_EQ(normals[0].y, 1.0f);
    EXPECT_EQ(normals[4].z, 1.0f);
    const std::vector<ColorRGBA32> colors = ReadAll<ColorRGBA32>(*target, [&](ColorRGBA32* p) { target->GetColors32(p); });
    EXPECT_EQ(colors[0].g, 255);
    EXPECT_EQ(colors[4].g, 0);
    EXPECT_EQ(target->GetVertexData().GetChannel(kShaderChannelTexCoord0).dimension, 3);
    // Eight vertices of three floats. Element 2 * 3 + 2 is the third component of vertex 2, from
    // the plain quad; 6 * 3 + 2 belongs to vertex 6, the rich quad's vertex 2.
    std::vector<float> uv(24);
    target->GetUVs(0, uv.data(), 3);
    EXPECT_EQ(uv[2 * 3 + 2], 0.0f) << "a two-component set gets a zero third component";
    EXPECT_EQ(uv[6 * 3 + 2], 9.0f);
}

TEST_F(MeshCombine, SkinnedInstancesShiftBoneIndices)
{
    Mesh* first = Quad("First");
    Mesh* unskinned = Quad("Plain");
    Mesh* second = Quad("Second");
    BoneWeights4 weights[4];
    for (BoneWeights4& w : weights)
        w = {{1, 0, 0, 0}, {1, 0, 0, 0}};
    ASSERT_TRUE(first->SetBoneWeights(weights, 4));
    ASSERT_TRUE(second->SetBoneWeights(weights, 4));
    Matrix4x4f poses[3];
    for (Matrix4x4f& pose : poses)
        pose.SetIdentity();
    first->SetBindposes(poses, 3);
    second->SetBindposes(poses, 2);
    Mesh* target = Track(NewMesh("Target"));
    const CombineInstance instances[3] = {Instance(first), Instance(unskinned), Instance(second)};
    CombineMeshes(*target, instances, 3, true, true);
    // Skin entries cover the 12 vertices, with zero weight for the unskinned quad. Bind poses are
    // appended per instance, 3 + 0 + 2 = 5, so bone 1 of the last quad becomes 1 + 3 = 4.
    ASSERT_EQ(target->GetSkin().size(), 12u);
    EXPECT_EQ(target->GetSkin()[0].boneIndex[0], 1);
    EXPECT_EQ(target->GetSkin()[4].weight[0], 0.0f);
    EXPECT_EQ(target->GetSkin()[8].boneIndex[0], 4);
    EXPECT_EQ(target->GetSharedMeshData().m_BindPose.size(), 5u);
}

TEST_F(MeshCombine, SkippedInstancesAndRefusals)
{
    Mesh* quad = Quad("Q");
    Mesh* hidden = Quad("Hidden");
    hidden->SetIsReadable(false);
    Mesh* empty = Track(NewMesh("Empty"));
    Mesh* target = Quad("M");
    const std::vector<uint32_t> before = CombinedIndices(*target, 0);
    LogCapture log;
    {
        CombineInstance badSubMesh = Instance(quad);
        badSubMesh.subMeshIndex = 3;
        // Only the first instance is usable. The null, bad sub-mesh and unreadable ones are logged
        // and skipped without stopping the combine, while the mesh without vertices is skipped
        // silently, hence three messages and four vertices.
        const CombineInstance instances[5] = {Instance(quad), Instance(nullptr), badSubMesh, Instance(hidden), Instance(empty)};
        Mesh* other = Track(NewMesh("Other"));
        CombineMeshes(*other, instances, 5, true, true);
        EXPECT_EQ(log.Count("Combine mesh instance 1 is null."), 1u);
        EXPECT_EQ(log.Count("Submesh index 3 is invalid for mesh Q."), 1u);
        EXPECT_EQ(log.Count("Cannot combine mesh that does not allow access: Hidden"), 1u);
        EXPECT_EQ(log.Entries().size(), 3u) << log.All();
        EXPECT_EQ(other->GetVertexCount(), 4u);
    }

    struct Case { const char* message; std::vector<CombineInstance> instances; };
    // 35000 vertices fit 16-bit indices once but not twice, so the limit has to be tested on the
    // total.
    std::vector<Vector3f> many(35000);
    Mesh* big = Track(NewMesh("Big"));
    big->SetVertices(many.data(), 35000);
    const uint16_t triangle[3] = {0, 1, 2};
    EXPECT_TRUE(big->SetIndices16(triangle, 3, 0, kMeshTopologyTriangles));
    const Case cases[] = {
        {"Cannot combine into a mesh that is also in the CombineInstances input: M", {Instance(quad), Instance(target)}},
        {"Cannot combine meshes into M: 70000 vertices exceed the 65536 that 16-bit indices address.", {Instance(big), Instance(big)}},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        CombineMeshes(*target, c.instances.data(), c.instances.size(), true, true);
        EXPECT_EQ(log.Count(c.message), 1u) << log.All();
        // A refusal has to come before the target is touched: it still holds its own quad.
        EXPECT_EQ(target->GetVertexCount(), 4u) << c.message;
        EXPECT_EQ(CombinedIndices(*target, 0), before) << c.message;
    }
    log.Clear();
    target->SetIsReadable(false);
    // A count of 1 passes only the readable quad of the first case and leaves out the target
    // itself, so the target's lost access is the one reason to refuse.
    CombineMeshes(*target, cases[0].instances.data(), 1, true, true);
    EXPECT_EQ(log.Count("Cannot combine into mesh that does not allow access: M"), 1u);
}

TEST_F(MeshCombine, StaticBatchingHalves)
{
    Mesh* quad = Quad("Q");
    // Two mesh instances, then sub-mesh instances pointing at their vertex ranges in reverse.
    uint8_t meshRecords[2 * kMeshInstanceSize] = {};
    uint8_t subMeshRecords[2 * kSubMeshInstanceSize] = {};
    for (int i = 0; i < 2; ++i)
    {
        Matrix4x4f transform;
        transform.SetIdentity();
        transform.Translate(Vector3f(float(3 * i), 0, 0));
        const Vector4f scaleOffset(1, 1, 0, 0);
        // The 64-byte matrix at 12 ends at 76, where the first scale and offset starts, and 16
        // bytes later the second follows at 92. Copying with memcpy avoids any alignment demand on
        // the byte buffer.
        uint8_t* record = meshRecords + i * kMeshInstanceSize;
        const int32_t id = quad->GetInstanceID();
        std::memcpy(record, &id, 4);
        std::memcpy(record + 12, &transform, sizeof(transform));
        std::memcpy(record + 76, &scaleOffset, sizeof(scaleOffset));
        std::memcpy(record + 92, &scaleOffset, sizeof(scaleOffset));
        uint8_t* subRecord = subMeshRecords + i * kSubMeshInstanceSize;
        // Record 0 points at vertex 4 and record 1 at vertex 0, so indices built from the record
        // order instead of the stored offset would come out swapped.
        const int32_t vertexOffset = 4 * (1 - i);
        std::memcpy(subRecord, &id, 4);
        std::memcpy(subRecord + 4, &vertexOffset, 4);
        std::memcpy(subRecord + 16, &transform, sizeof(transform));
    }
    Mesh* combined = Track(InternalCombineVertices(meshRecords, 2, "Combined Mesh"));
    EXPECT_STREQ(combined->GetName(), "Combined Mesh");
    EXPECT_EQ(combined->GetVertexCount(), 8u);
    EXPECT_EQ(ReadAll<Vector3f>(*combined, [&](Vector3f* p) { combined->GetVertices(p); })[5].x, 4.0f);
    // Must follow the vertex step, since it adds sub-meshes to the mesh that step returned. It
    // leaves the mesh unreadable, so the positions are read before it.
    InternalCombineIndices(subMeshRecords, 2, *combined);
    EXPECT_FALSE(combined->IsReadable());
    EXPECT_TRUE(combined->GetKeepIndices());
    ASSERT_EQ(combined->GetSubMeshCount(), 2u);
    EXPECT_EQ(CombinedIndices(*combined, 0), (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(CombinedIndices(*combined, 1), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}
