/*
 * Checks the sampler that moves a point to the height of nearby detail geometry, taken from height
 * meshes or from the terrain module. A test registers the data of a surface together with a sample
 * half size and a climb, then calls SampleHeight, which changes the point's y and returns whether
 * it found a height. The mesh arrays are passed by address and declared ahead of the sampler, so
 * they outlive it.
 */
#include "Modules/AI/NavMeshHeightSampler.h"
#include <gtest/gtest.h>
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Testing/LogCapture.h"

namespace Tovan
{
namespace
{
// A square of side 2 around the origin at height y, as two triangles under a three-node tree
// (one inner root spanning both leaves) unless withTree is false.
HeightMeshData FlatSquare(float y, bool withTree = true, float offsetX = 0.0f)
{
    HeightMeshData mesh;
    // The x loop is the inner one, so vertices 0 and 1 lie at z -1 and 2 and 3 at z 1. The
    // triangles 0, 2, 1 and 1, 2, 3 share the diagonal from 1 to 2.
    for (float z : {-1.0f, 1.0f})
        for (float x : {-1.0f, 1.0f})
            mesh.m_Vertices.push_back(Vector3f(x + offsetX, y, z));
    for (int32_t i : {0, 2, 1, 1, 2, 3})
        mesh.m_Indices.push_back(i);
    mesh.m_Bounds = AABB(Vector3f(offsetX, y, 0), Vector3f(1, 0, 1));
    if (withTree)
    {
        const Vector3f lo(offsetX - 1, y, -1), hi(offsetX + 1, y, 1);
        // A negative first number marks an inner node and gives how many nodes to skip when its
        // box is missed, here all 3. In a leaf the two numbers are its first triangle and its
        // triangle count.
        mesh.m_Nodes.push_back(HeightMeshBVNode{lo, hi, -3, 0});
        mesh.m_Nodes.push_back(HeightMeshBVNode{lo, hi, 0, 1});
        mesh.m_Nodes.push_back(HeightMeshBVNode{lo, hi, 1, 1});
    }
    return mesh;
}

// Registers itself as the terrain module for as long as it lives, so a test has terrain only
// within the scope of this object. It answers with one fixed height and records what it was asked.
class FakeTerrain : public TerrainModuleInterface
{
public:
    explicit FakeTerrain(float height) : m_Height(height) { SetTerrainInterface(this); }
    ~FakeTerrain() override { SetTerrainInterface(nullptr); }
    bool GetHeightmapHeight(Object* terrainData, const float corner[3], const float point[3], float* height) const override
    {
        (void)corner;
        ++calls;
        lastObject = terrainData;
        lastQueryY = point[1];
        *height = m_Height;
        return true;
    }
    mutable int calls = 0;
    // Starts as a non-null marker, so a null passed by the sampler can be told from no call at
    // all.
    mutable Object* lastObject = reinterpret_cast<Object*>(1);
    mutable float lastQueryY = 0.0f;

private:
    float m_Height;
};
} // namespace

TEST(NavMeshHeightSampler, HeightMeshWithinClimbLiftsThePoint)
{
    // The ceiling is the point's y plus the climb. From y 0 a mesh at 0.3 is reached with a climb
    // of 0.4, but not with 0.2 or with exactly 0.3, and a refused point keeps its y.
    struct Case
    {
        float climb;
        bool withTree;
        bool moved;
    } const cases[] = {{0.4f, true, true}, {0.4f, false, true}, {0.2f, true, false}, {0.3f, true, false}};  // equal to the ceiling is refused
    for (const Case& c : cases)
    {
        dynamic_array<HeightMeshData> meshes;
        meshes.push_back(FlatSquare(0.3f, c.withTree));
        NavMeshHeightSampler sampler;
        sampler.SetSurfaceHeightData(1, &meshes, nullptr, 0.2f, c.climb);
        Vector3f point(0.25f, 0.0f, -0.5f);
        EXPECT_EQ(sampler.SampleHeight(point), c.moved) << c.climb;
        EXPECT_FLOAT_EQ(point.y, c.moved ? 0.3f : 0.0f) << c.climb;
    }
}

TEST(NavMeshHeightSampler, TriangleOutsideTheColumnGivesNoHeight)
{
    dynamic_array<HeightMeshData> meshes;
    // Shifted by 5, both squares cover x 4 to 6. With a half size of 0.5 the column at x 3 ends at
    // 3.5 and misses them, while the one at 3.75 reaches 4.25. One square has no tree, so both
    // ways of searching must reject the miss.
    meshes.push_back(FlatSquare(0.1f, true, 5.0f));
    meshes.push_back(FlatSquare(0.1f, false, 5.0f));
    NavMeshHeightSampler sampler;
    sampler.SetSurfaceHeightData(1, &meshes, nullptr, 0.5f, 1.0f);
    Vector3f point(3.0f, 0.0f, 0.0f);
    EXPECT_FALSE(sampler.SampleHeight(point));
    // A column reaching over the square's edge takes it.
    point = Vector3f(3.75f, 0.0f, 0.0f);
    EXPECT_TRUE(sampler.SampleHeight(point));
    EXPECT_FLOAT_EQ(point.y, 0.1f);
}

TEST(NavMeshHeightSampler, EntriesAreSetOnlyWithDataAndHalfSizeHasAFloor)
{
    dynamic_array<HeightMeshData> meshes;
    meshes.push_back(FlatSquare(0.0f));
    dynamic_array<HeightMeshData> none;
    NavMeshHeightSampler sampler;
    // A half size of 0 is raised to 0.001, so the sampled column keeps some width.
    sampler.SetSurfaceHeightData(7, &meshes, nullptr, 0.0f, 0.5f);
    ASSERT_NE(sampler.FindEntry(7), nullptr);
    EXPECT_EQ(sampler.FindEntry(7)->sampleHalfSize, 0.001f);
    sampler.SetSurfaceHeightData(7, &none, nullptr, 3.0f, 0.5f);  // no data: the entry stays as it was
    EXPECT_EQ(sampler.FindEntry(7)->sampleHalfSize, 0.001f);
    sampler.SetSurfaceHeightData(2, &meshes, nullptr, 0.25f, 0.5f);
    EXPECT_EQ(sampler.FindEntry(2)->sampleHalfSize, 0.25f);
    sampler.RemoveSurfaceHeightData(7);
    EXPECT_EQ(sampler.FindEntry(7), nullptr);
    sampler.RemoveSurfaceHeightData(2);
    Vector3f point(0, 0, 0);
    EXPECT_FALSE(sampler.SampleHeight(point));
}

TEST(NavMeshHeightSampler, TerrainWinsTiesAndIsAskedWithUnloadedDataAsNull)
{
    dynamic_array<HeightmapData> heightmaps(1, HeightmapData(), kMemDynamicArray);
    heightmaps[0].terrainData = PPtr<Object>::FromInstanceID(123456);  // an id nothing has loaded
    // The point is at y 1 and the terrain at 0.75. A mesh at 1.25 is equally far, 0.25, so the
    // terrain wins; one at 1.125 is nearer and wins itself. These values are exact in binary,
    // which makes the tie a true one.
    struct Case
    {
        float meshY;
        float expected;
    } const cases[] = {{1.25f, 0.75f}, {1.125f, 1.125f}};
    for (const Case& c : cases)
    {
        // Destroyed at the end of each pass, which also leaves no terrain registered for the part
        // after the loop.
        FakeTerrain terrain(0.75f);
        dynamic_array<HeightMeshData> meshes;
        meshes.push_back(FlatSquare(c.meshY));
        NavMeshHeightSampler sampler;
        sampler.SetSurfaceHeightData(1, &meshes, &heightmaps, 0.1f, 0.5f);
        Vector3f point(0, 1.0f, 0);
        EXPECT_TRUE(sampler.SampleHeight(point));
        EXPECT_FLOAT_EQ(point.y, c.expected) << c.meshY;
        EXPECT_EQ(terrain.calls, 1);
        EXPECT_EQ(terrain.lastObject, nullptr);
        // The terrain is asked from the ceiling, y 1 plus the climb of 0.5, and not from the
        // point's own height.
        EXPECT_FLOAT_EQ(terrain.lastQueryY, 1.5f);
    }
    // Without the terrain module only the mesh answers.
    dynamic_array<HeightMeshData> meshes;
    meshes.push_back(FlatSquare(1.25f));
    NavMeshHeightSampler sampler;
    sampler.SetSurfaceHeightData(1, &meshes, &heightmaps, 0.1f, 0.5f);
    Vector3f point(0, 1.0f, 0);
    EXPECT_TRUE(sampler.SampleHeight(point));
    EXPECT_FLOAT_EQ(point.y, 1.25f);
}

TEST(NavMeshHeightSampler, MalformedHeightMeshIsSkippedWithOneError)
{
    // The intact mesh has 4 vertices, 2 triangles and 3 nodes, and most cases step just past one
    // of these limits. The lowest int is tried as well because its negation does not fit in an
    // int.
    struct Case
    {
        const char* name;
        void (*breakMesh)(HeightMeshData&);
    } const cases[] = {
        {"leaf range past the indices", [](HeightMeshData& m) { m.m_Nodes[2].n = 2; }},
        {"negative leaf count", [](HeightMeshData& m) { m.m_Nodes[2].n = -1; }},
        {"index past the vertices", [](HeightMeshData& m) { m.m_Indices[4] = 4; }},
        {"negative index", [](HeightMeshData& m) { m.m_Indices[0] = -1; }},
        {"skip past the nodes", [](HeightMeshData& m) { m.m_Nodes[0].i = -4; }},
        {"skip of the lowest int", [](HeightMeshData& m) { m.m_Nodes[0].i = INT32_MIN; }},
    };
    for (const Case& c : cases)
    {
        dynamic_array<HeightMeshData> meshes;
        meshes.push_back(FlatSquare(0.3f));
        c.breakMesh(meshes[0]);
        meshes.push_back(FlatSquare(0.2f));  // a sound mesh beside it still answers
        LogCapture log;
        NavMeshHeightSampler sampler;
        sampler.SetSurfaceHeightData(1, &meshes, nullptr, 0.1f, 0.5f);
        // The error is already there before any point is sampled: meshes are checked when they are
        // registered.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << c.name;
        EXPECT_TRUE(log.Contains("height mesh 0 of surface 1")) << c.name;
        Vector3f point(0.5f, 0, 0.5f);
        EXPECT_TRUE(sampler.SampleHeight(point)) << c.name;
        EXPECT_FLOAT_EQ(point.y, 0.2f) << c.name;
    }
}
} // namespace Tovan
