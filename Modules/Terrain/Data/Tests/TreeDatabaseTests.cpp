// The tree database: instances added on the heightmap, removed in a circle, validated against the
// prototypes, and the prototype records' prefab checks.
#include <vector>
#include "Modules/Terrain/Data/Tests/TerrainDataTestSupport.h"
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"

namespace terraindatatest
{
// Adds three prototypes and a sized heightmap to the base fixture. The trees pointer belongs to
// the data, so it is valid only between the base SetUp and the base TearDown.
class TreeDatabaseTest : public TerrainDataTest
{
protected:
    void SetUp() override
    {
        TerrainDataTest::SetUp();
        trees = &data->GetTreeDatabase();
        dynamic_array<TreePrototype> prototypes(3, kMemTempAlloc);
        // Written directly instead of through SetTreePrototypes, which would log an error for each
        // missing prefab and send a message. Only the count matters to most tests: indices 0 to 2
        // are valid.
        trees->GetPrototypesForWrite() = prototypes;
        data->GetHeightmap().SetResolution(0);
        // The height of 10 is what tree heights are divided by, so a tree at world height 5 is
        // stored with y 0.5.
        data->GetHeightmap().SetSize(Vector3f(32.0f, 10.0f, 32.0f));
    }
    void TearDown() override
    {
        // The test's own objects go first, then the base destroys the data.
        for (GameObject* prefab : prefabs)
            DestroySingleObject(prefab);
        if (mesh != nullptr)
            DestroySingleObject(mesh);
        TerrainDataTest::TearDown();
    }
    // The y of 0.9 is deliberately not the ground height, so a test can tell whether AddTree
    // replaced it.
    TreeInstance At(float x, float z, int32_t index)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.9f, z);
        tree.index = index;
        return tree;
    }
    // Every prefab made here is kept in the list that TearDown destroys.
    GameObject* NewPrefab(const char* name)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName(name);
        go->AppendComponent(NewObject<Transform>());
        prefabs.push_back(go);
        return go;
    }
    TreeDatabase* trees = nullptr;
    std::vector<GameObject*> prefabs;
    Mesh* mesh = nullptr;
};

TEST_F(TreeDatabaseTest, AddedTreesStandOnTheHeightmapAndBadIndicesAreRefused)
{
    // Sample 16 of a 33-sample side lies at 16 / 32 = 0.5, where the tree is placed. A height of
    // 0.5 is 5 world units of 10, and divided by 10 again it gives the expected y of 0.5.
    const float heights[1] = {0.5f};
    ASSERT_TRUE(data->GetHeightmap().SetHeights(16, 16, 1, 1, heights, 1, false));
    users = {NewUser(*data)};
    ReceivedTerrainChanges().clear();
    ASSERT_TRUE(trees->AddTree(At(0.5f, 0.5f, 1)));
    EXPECT_NEAR(trees->GetInstances()[0].position.y, data->GetHeightmap().GetInterpolatedHeight(0.5f, 0.5f) / 10.0f, 1e-6f);
    EXPECT_NEAR(trees->GetInstances()[0].position.y, 0.5f, 1e-4f);
    EXPECT_EQ(ReceivedTerrainChanges().size(), 1u);
    EXPECT_EQ(ReceivedTerrainChanges()[0].second, 2u);
    LogCapture log;
    // Index 5 is outside the three prototypes. The refusal must leave both the list and the
    // message count as they were.
    EXPECT_FALSE(trees->AddTree(At(0.1f, 0.1f, 5)));
    EXPECT_EQ(log.Count("Cannot add tree instance: invalid prototype index 5"), 1u);
    EXPECT_EQ(trees->GetInstances().size(), 1u);
    EXPECT_EQ(ReceivedTerrainChanges().size(), 1u);
}

TEST_F(TreeDatabaseTest, RemovingInACircleTakesTreesOnItsEdge)
{
    users = {NewUser(*data)};
    // With nothing to remove the result is 0, and no message is sent.
    EXPECT_EQ(trees->RemoveTrees(0.5f, 0.5f, 0.25f, -1), 0);
    EXPECT_TRUE(ReceivedTerrainChanges().empty());
    // Pushed straight into the list, so no message is sent and y keeps its 0.9. From the centre at
    // 0.5, 0.5 the trees are 0.25, 0, about 0.57 and 0.1 away.
    for (const TreeInstance& tree : {At(0.5f, 0.75f, 0), At(0.5f, 0.5f, 1), At(0.9f, 0.9f, 0), At(0.5f, 0.6f, 2)})
        trees->GetInstances().push_back(tree);
    // Prototype 0 only: the one exactly at the radius goes, the far one stays.
    EXPECT_EQ(trees->RemoveTrees(0.5f, 0.5f, 0.25f, 0), 1);
    EXPECT_EQ(trees->GetInstances().size(), 3u);
    // Any prototype now: the trees at distance 0 and 0.1 go, and only the one at 0.9, 0.9 is left.
    EXPECT_EQ(trees->RemoveTrees(0.5f, 0.5f, 0.25f, -1), 2);
    ASSERT_EQ(trees->GetInstances().size(), 1u);
    EXPECT_EQ(trees->GetInstances()[0].position.x, 0.9f);
    EXPECT_EQ(ReceivedTerrainChanges().back().second, 2u);
}

// Each prototype fails a different check, and each failure must give its own message and leave a
// record of kind kTreePrototypeNone. Two prefabs share the name Pine; the message text tells them
// apart.
TEST_F(TreeDatabaseTest, PrefabsThatCannotBeTreesWarnAndLeaveAnEmptyRecord)
{
    // A mesh tree whose renderer has no material, and one without a mesh.
    GameObject* bare = NewPrefab("Pine");
    MeshFilter* filter = NewObject<MeshFilter>();
    bare->AppendComponent(filter);
    bare->AppendComponent(NewObject<MeshRenderer>());
    // Held by the fixture, which destroys it after the prefabs whose filter refers to it.
    mesh = NewObject<Mesh>();
    filter->SetSharedMesh(mesh->GetInstanceID());
    GameObject* meshless = NewPrefab("Fir");
    meshless->AppendComponent(NewObject<MeshFilter>());
    meshless->AppendComponent(NewObject<MeshRenderer>());
    // An LOD-group tree with a billboard before its last level.
    GameObject* early = NewPrefab("Pine");
    BillboardRenderer* billboard = NewObject<BillboardRenderer>();
    early->AppendComponent(billboard);
    MeshRenderer* lastMesh = NewObject<MeshRenderer>();
    early->AppendComponent(lastMesh);
    LODGroup* group = NewObject<LODGroup>();
    early->AppendComponent(group);
    dynamic_array<LOD> lods(2, kMemTempAlloc);
    lods[0].screenRelativeHeight = 0.5f;
    lods[0].renderers.resize_initialized(1);
    // The billboard stands in level 0 of 2, so the check stops there, before it reaches the last
    // level's renderer, which has no material either.
    lods[0].renderers[0].renderer = PPtr<Renderer>(billboard);
    lods[1].screenRelativeHeight = 0.1f;
    lods[1].renderers.resize_initialized(1);
    lods[1].renderers[0].renderer = PPtr<Renderer>(lastMesh);
    group->SetLODs(lods.data(), 2);

    dynamic_array<TreePrototype> prototypes(4, kMemTempAlloc);
    prototypes[0].prefab = PPtr<GameObject>(bare);
    prototypes[1].prefab = PPtr<GameObject>(early);
    // Prototype 2 is left without a prefab on purpose; it causes the fourth message.
    prototypes[3].prefab = PPtr<GameObject>(meshless);
    LogCapture log;
    trees->SetTreePrototypes(prototypes);
    EXPECT_EQ(log.Count("The tree Pine couldn't be instanced because it has no material."), 1u) << log.All();
    EXPECT_EQ(log.Count("The tree Fir couldn't be instanced because the prefab contains no valid mesh renderer."), 1u) << log.All();
    EXPECT_EQ(log.Count("The tree Pine couldn't be instanced because billboard can only appear as the last LOD."), 1u) << log.All();
    EXPECT_EQ(log.Count("A tree couldn't be loaded because the prefab is missing."), 1u);
    ASSERT_EQ(trees->GetPrototypeRecords().size(), 4u);
    for (const TreePrototypeRecord& record : trees->GetPrototypeRecords())
        EXPECT_EQ(record.kind, kTreePrototypeNone);
}
} // namespace terraindatatest
