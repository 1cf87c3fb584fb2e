// The cells that far mesh trees are drawn in as billboards: when a cell splits, the camera's view
// regions, the back-to-front quad order, insertion, and the quad mesh of a list of instances.
#include <algorithm>
#include <memory>
#include "Modules/Terrain/Details/Tests/DetailTestSupport.h"
#include "Modules/Terrain/Trees/TreeBillboardCell.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace detailtest
{
// Cells are made under the terrain label.
struct CellDeleter
{
    void operator()(TreeBillboardCell* cell) const { TOVAN_DELETE(cell, kMemTerrain); }
};
typedef std::unique_ptr<TreeBillboardCell, CellDeleter> CellPtr;

class TreeBillboardCellTest : public DetailTest
{
protected:
    void SetUp() override
    {
        DetailTest::SetUp();
        trees = &data->GetTreeDatabase();
        // A tree 2 high and 1 wide standing on its origin.
        PrototypeMeshDesc trunk;
        trunk.positions = {{-0.5f, 0.0f, -0.5f}, {0.5f, 2.0f, 0.5f}, {0.5f, 0.0f, -0.5f}};
        trunk.indices = {0, 1, 2};
        dynamic_array<TreePrototype> prototypes(1, kMemTempAlloc);
        prototypes[0].prefab = PPtr<GameObject>(NewPrototypeObject(trunk));
        trees->GetPrototypesForWrite() = prototypes;
        trees->RefreshPrototypes();
        ASSERT_EQ(trees->GetPrototypeRecords()[0].kind, kTreePrototypeMesh);
    }
    void Plant(float x, float z, float scale = 1.0f)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.0f, z);
        tree.widthScale = tree.heightScale = scale;
        tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        trees->GetInstances().push_back(tree);
    }
    // count trees along a diagonal of the terrain.
    void PlantRow(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            Plant(float(i) / float(count), float(i % 7) / 7.0f);
    }
    CellPtr Build() { return CellPtr(TreeBillboardCell::Build(*trees, placement)); }

    TreeDatabase* trees = nullptr;
    const TreeTerrainPlacement placement = {Vector3f(10.0f, 0.0f, 20.0f), Vector3f(100.0f, 10.0f, 100.0f)};
};

TEST_F(TreeBillboardCellTest, ACellSplitsAboveFiveHundredSpreadInstances)
{
    struct Case
    {
        int32_t count;
        bool colocated;
        bool leaf;
    };
    // Instances at one point stay one leaf as long as one mesh holds their quads.
    const Case cases[] = {{500, false, true}, {501, false, false}, {16384, true, true}};
    for (const Case& c : cases)
    {
        trees->GetInstances().clear();
        if (c.colocated)
            for (int32_t i = 0; i < c.count; ++i)
                Plant(0.5f, 0.5f);
        else
            PlantRow(c.count);
        CellPtr root = Build();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->IsLeaf(), c.leaf) << c.count;
        if (c.leaf)
            EXPECT_EQ(root->GetInstances().size(), size_t(c.count));
        else
        {
            // Split across x, the longer side, at the middle of the positions.
            EXPECT_EQ(root->GetSplitNormal(), Vector3f(1.0f, 0.0f, 0.0f));
            EXPECT_EQ(root->GetPositiveChild()->GetInstances().size() + root->GetOtherChild()->GetInstances().size(), size_t(c.count));
            EXPECT_TRUE(root->GetInstances().empty());
        }
    }
    // The root's bounds hold every tree: world position plus the prototype's box.
    trees->GetInstances().clear();
    Plant(0.0f, 0.0f);
    Plant(1.0f, 1.0f, 2.0f);
    CellPtr two = Build();
    EXPECT_EQ(two->GetBoundsMin(), Vector3f(9.5f, 0.0f, 19.5f));
    EXPECT_EQ(two->GetBoundsMax(), Vector3f(111.0f, 4.0f, 121.0f));
    trees->GetInstances().clear();
    EXPECT_EQ(Build(), nullptr);
}

TEST_F(TreeBillboardCellTest, TheCameraSideOfACellPicksOneOfNineRegions)
{
    const Vector3f lo(0.0f, 0.0f, 0.0f), hi(10.0f, 5.0f, 10.0f);
    struct Case
    {
        float x, z;
        int32_t region;
    };
    const Case cases[] = {{-1, 11, 0}, {5, 11, 1}, {11, 11, 2}, {-1, 5, 3}, {5, 5, 4}, {11, 5, 5}, {-1, -1, 6}, {5, -1, 7}, {11, -1, 8}, {0, 10, 3}, {10, 0, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(TreeBillboardCell::ViewRegion(Vector3f(c.x, 100.0f, c.z), lo, hi), c.region) << c.x << ", " << c.z;
}

TEST_F(TreeBillboardCellTest, QuadsAreOrderedBackToFrontExceptFromAbove)
{
    Plant(0.2f, 0.9f);
    Plant(0.8f, 0.1f);
    Plant(0.5f, 0.5f);
    CellPtr root = Build();
    ASSERT_TRUE(root->IsLeaf());
    Mesh* mesh = Keep(NewObject<Mesh>());
    TreeBillboardMeshSource source;
    source.database = trees;
    source.placement = placement;
    GenerateTreeBillboardMesh(*mesh, source, root->GetInstances().data(), root->GetInstances().size(), false);
    root->mesh = mesh;
    auto firstVertices = [&]() {
        dynamic_array<uint32_t, 16> indices(kMemTempAlloc);
        mesh->GetTriangles(indices);
        std::vector<uint32_t> quads;
        for (size_t i = 0; i < indices.size(); i += 6)
            quads.push_back(indices[i] / 4);
        return quads;
    };
    root->SortQuads(4);
    EXPECT_EQ(firstVertices(), (std::vector<uint32_t>{0, 1, 2}));
    // Region 0 looks along (-1, 0, 1): ascending x·-1 + z.
    root->SortQuads(0);
    EXPECT_EQ(firstVertices(), (std::vector<uint32_t>{1, 2, 0}));
    root->SortQuads(5);
    EXPECT_EQ(firstVertices(), (std::vector<uint32_t>{0, 2, 1}));
    root->mesh = nullptr;
}

TEST_F(TreeBillboardCellTest, InsertionGrowsTheBoundsAndAFullLeafRefuses)
{
    PlantRow(600);
    CellPtr root = Build();
    ASSERT_FALSE(root->IsLeaf());
    Plant(0.99f, 0.99f);
    ASSERT_TRUE(root->Insert(600, placement));
    EXPECT_NEAR(root->GetBoundsMax().z, 20.0f + 99.0f + 0.5f, 1e-4f);
    const TreeBillboardCell* leaf = root->IsOnPositiveSide(TreeInstanceWorldPosition(*trees, 600, placement)) ? root->GetPositiveChild() : root->GetOtherChild();
    EXPECT_EQ(leaf->GetInstances().back(), 600);
    // A leaf of a thousand co-located trees takes no more.
    trees->GetInstances().clear();
    for (int32_t i = 0; i < 1000; ++i)
        Plant(0.5f, 0.5f);
    CellPtr crowded = Build();
    Plant(0.5f, 0.5f);
    EXPECT_FALSE(crowded->Insert(1000, placement));
}

TEST_F(TreeBillboardCellTest, BillboardQuadsCarryTheirSizeAndNeverPassSixteenBitIndices)
{
    Plant(0.5f, 0.25f, 2.0f);
    for (int32_t i = 0; i < 20000; ++i)
        Plant(0.5f, 0.5f);
    std::vector<int64_t> all(trees->GetInstances().size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int64_t(i);
    const Vector2f strips[1] = {Vector2f(0.25f, 0.5f)};
    TreeBillboardMeshSource source;
    source.database = trees;
    source.placement = placement;
    source.prototypeStrips = strips;
    Mesh* mesh = Keep(NewObject<Mesh>());
    // One mesh takes 16384 quads of the 20001; every index names a vertex of its own quad.
    ASSERT_EQ(GenerateTreeBillboardMesh(*mesh, source, all.data(), all.size(), true), size_t(kMaxTreeBillboardMeshQuads));
    ASSERT_EQ(mesh->GetVertexCount(), uint32_t(kMaxTreeBillboardMeshQuads * 4));
    dynamic_array<uint32_t, 16> indices(kMemTempAlloc);
    mesh->GetTriangles(indices);
    ASSERT_EQ(indices.size(), size_t(kMaxTreeBillboardMeshQuads) * 6);
    for (size_t i = 0; i < indices.size(); ++i)
        ASSERT_EQ(indices[i] / 4, i / 6) << i;
    // The record of a tree 2 high reaching 0.5 sideways: h 2, top 2, W 0.95; at scale 2: M = 2,
    // L = 0.95, R = 2, bottom (2 - 2 - 0) · 2 = 0 and top (2 + 0) · 2 = 4.
    const std::vector<Vector3f> positions = ReadPositions(*mesh);
    EXPECT_EQ(positions[3], Vector3f(60.0f, 0.0f, 45.0f));
    const std::vector<Vector2f> strip = ReadUVs(*mesh, 0), corner = ReadUVs(*mesh, 1);
    EXPECT_NEAR(strip[1].x, 0.75f, 1e-6f);
    EXPECT_NEAR(strip[0].y, -2.0f, 1e-5f);
    EXPECT_NEAR(strip[3].y, 2.0f, 1e-5f);
    EXPECT_NEAR(corner[0].x, -0.95f, 1e-5f);
    EXPECT_NEAR(corner[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(corner[3].y, 4.0f, 1e-5f);
    EXPECT_EQ(ReadColors(*mesh)[0], ColorRGBA32(255, 255, 255, 255));
    // 20000 co-located trees make leaves no mesh overflows.
    trees->GetInstances().erase(trees->GetInstances().begin());
    CellPtr root = Build();
    ASSERT_FALSE(root->IsLeaf());
    EXPECT_EQ(root->GetPositiveChild()->GetInstances().size(), 10000u);
    EXPECT_EQ(root->GetOtherChild()->GetInstances().size(), 10000u);
}
}
