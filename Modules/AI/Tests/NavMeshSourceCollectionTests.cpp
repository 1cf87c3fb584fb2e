// Build sources gathered from the scene: mesh renderers through the renderer scene and colliders
// through the installed physics module, with markups along the hierarchy.
#include <gtest/gtest.h>
#include <map>
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Modules/AI/Tests/NavMeshBuilderTestScene.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include "Runtime/Testing/Physics/PhysicsInterfaceInstall.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

using namespace Tovan;

namespace
{
// Fixture for tests that collect build sources from live game objects. Objects made through Make
// are recorded in created, so TearDown can destroy them while physics and the renderer environment
// of the base class still run. The installed physics interface is what collider collection goes
// through, and a test may remove it early to see how collection behaves without it.
class NavMeshSourceCollectionTest : public NavMeshBuilderTest
{
protected:
    void SetUp() override
    {
        // The renderer environment first: classes register with its update manager.
        NavMeshBuilderTest::SetUp();
        playertests::EnsurePlayerObjectModel();
        physicsManager = StartFreshPhysics();
        install.Install();
    }
    void TearDown() override
    {
        // Make needs the parent's Transform, so a parent is created before its children. Walking
        // the list backwards therefore destroys each child before its parent.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DestroyObjectChecked(*it);
        // A test may already have called install.Remove(), which leaves no interface, and then it
        // must not be removed a second time.
        if (GetPhysicsInterface() != nullptr)
            install.Remove();
        // Physics stops only after the objects carrying its colliders are gone, and before the
        // base class takes down what SetUp built first.
        StopPhysics(physicsManager);
        NavMeshBuilderTest::TearDown();
    }
    GameObject& Make(const char* name, const Vector3f& position, std::initializer_list<const RTTI*> components, Transform* parent = nullptr)
    {
        GameObject& go = MakeTestGameObject(name, position, components, parent);
        created.push_back(&go);
        return go;
    }
    static Transform& TransformOf(GameObject& go) { return *go.QueryComponent<Transform>(); }
    // The result points into markups and copies nothing, so the vector has to live until the
    // collecting call returns. With the default empty vector the count is 0, so there are no
    // entries to read after the temporary is gone.
    static CollectBuildSourcesArgs Args(int geometry, const std::vector<NavMeshBuildMarkup>& markups = {})
    {
        // Zeroing leaves root null and useBounds false, which means the whole scene without a
        // bounds test unless the caller sets them afterwards.
        CollectBuildSourcesArgs args = {};
        // All bits are set in -1, so no layer is filtered out.
        args.includedLayerMask = -1;
        args.geometry = geometry;
        args.markups = markups.data();
        args.markupCount = int32_t(markups.size());
        return args;
    }

    PhysicsManager* physicsManager = nullptr;
    physicstests::InstalledPhysicsInterface install;
    // Holds the objects in creation order, which TearDown relies on.
    std::vector<GameObject*> created;
};

// Per tile: its polygon count and the summed area of its polygons.
std::vector<std::pair<int, float>> PolygonSummary(const NavMeshData& data)
{
    std::vector<std::pair<int, float>> summary;
    for (const NavMeshTileData& tile : data.m_NavMeshTiles)
    {
        const uint8_t* bytes = tile.m_MeshData.data();
        const NavMeshHeader* header = reinterpret_cast<const NavMeshHeader*>(bytes);
        // The vertices follow the header directly as three floats each, and the polygons follow
        // the vertices, so each section's start comes from the counts before it.
        const float* verts = reinterpret_cast<const float*>(bytes + sizeof(NavMeshHeader));
        const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(verts + 3 * header->vertCount);
        float area = 0.0f;
        // Each polygon is cut into a fan around its first vertex: a quad gives the triangles (0,
        // 1, 2) and (0, 2, 3). The sum is the exact area as long as the polygon is convex.
        for (int p = 0; p < header->polyCount; ++p)
            for (int k = 1; k + 1 < polys[p].vertCount; ++k)
            {
                const float* a = verts + 3 * polys[p].verts[0];
                const float* b = verts + 3 * polys[p].verts[k];
                const float* c = verts + 3 * polys[p].verts[k + 1];
                // Half the cross product in the xz plane, so height is ignored, and fabs makes the
                // winding irrelevant. Corners (0, 0), (0, 2) and (2, 2) give 0.5 * |0 * 2 - 2 * 2|
                // = 2.
                area += 0.5f * std::fabs((b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2]));
            }
        summary.emplace_back(header->polyCount, area);
    }
    return summary;
}

TEST_F(NavMeshSourceCollectionTest, BoxColliderBuildsTheTilesOfTheRenderMeshBox)
{
    GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {BoxCollider::GetTypeStatic()});
    floor.QueryComponent<BoxCollider>()->SetSize(Vector3f(10, 1, 10));
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    ASSERT_TRUE(CollectBuildSources(Args(kCollectPhysicsColliders), sources));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].shape, kBuildSourceBox);
    EXPECT_EQ(sources[0].componentId, floor.QueryComponent<BoxCollider>()->GetInstanceID());

    NavMeshData* fromCollider = NewData();
    NavMeshData* fromMesh = NewData();
    EXPECT_TRUE(UpdateNavMeshData(*fromCollider, settings, sources.data(), int(sources.size()), Bounds()));
    EXPECT_TRUE(Update(*fromMesh, {CubeMeshSource(Vector3f(0, 0, 0), Vector3f(10, 1, 10))}));
    const auto a = PolygonSummary(*fromCollider), b = PolygonSummary(*fromMesh);
    // The loop below indexes four entries of both summaries, so a different tile count has to end
    // the test here.
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    // Vertex order may differ between the two builds without harm, because only the polygon count
    // and the total area of each tile are compared.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(a[i].first, b[i].first);
        EXPECT_NEAR(a[i].second, b[i].second, 1e-4f);
    }

    // A player without the physics module finds no colliders.
    install.Remove();
    // sources still holds the box from the first collection, so the empty check after this call
    // shows that a failing collection also clears old results.
    EXPECT_FALSE(CollectBuildSources(Args(kCollectPhysicsColliders), sources));
    EXPECT_TRUE(sources.empty());
    // An empty source list is a valid update: it succeeds and drops the four tiles built above
    // instead of keeping them.
    EXPECT_TRUE(UpdateNavMeshData(*fromCollider, settings, sources.data(), int(sources.size()), Bounds()));
    EXPECT_TRUE(fromCollider->m_NavMeshTiles.empty());
}

// Root has two branches, Child with Grandchild and Ignored with BelowIgnored, each object with its
// own collider. Grandchild has no markup of its own and must take its area from Child rather than
// from Root, which is further up.
TEST_F(NavMeshSourceCollectionTest, MarkupsIgnoreSubtreesAndNearestAreaWins)
{
    GameObject& root = Make("Root", Vector3f(0, 0, 0), {BoxCollider::GetTypeStatic()});
    GameObject& child = Make("Child", Vector3f(5, 0, 0), {BoxCollider::GetTypeStatic()}, &TransformOf(root));
    GameObject& grandchild = Make("Grandchild", Vector3f(10, 0, 0), {BoxCollider::GetTypeStatic()}, &TransformOf(child));
    GameObject& ignored = Make("Ignored", Vector3f(-5, 0, 0), {BoxCollider::GetTypeStatic()}, &TransformOf(root));
    GameObject& belowIgnored = Make("BelowIgnored", Vector3f(-10, 0, 0), {BoxCollider::GetTypeStatic()}, &TransformOf(ignored));
    (void)belowIgnored;
    // Markups name their root by the instance id of its Transform, whereas the collected sources
    // carry the id of the collider.
    const int32_t rootId = TransformOf(root).GetInstanceID(), childId = TransformOf(child).GetInstanceID();
    const std::vector<NavMeshBuildMarkup> markups = {
        {1, 4, 0, rootId},
        {1, 6, 0, childId},
        {1, 7, 0, childId},  // a later markup for the same root wins
        {0, 0, 1, TransformOf(ignored).GetInstanceID()},
    };
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    ASSERT_TRUE(CollectBuildSources(Args(kCollectPhysicsColliders, markups), sources));
    std::map<int32_t, int32_t> areaByCollider;
    for (const NavMeshBuildSource& source : sources)
        areaByCollider[source.componentId] = source.area;
    // Comparing whole maps also proves absence: a source from Ignored or BelowIgnored would add a
    // key and break the equality.
    const std::map<int32_t, int32_t> expected = {
        {root.QueryComponent<BoxCollider>()->GetInstanceID(), 4},
        {child.QueryComponent<BoxCollider>()->GetInstanceID(), 7},
        {grandchild.QueryComponent<BoxCollider>()->GetInstanceID(), 7},
    };
    EXPECT_EQ(areaByCollider, expected);
}

TEST_F(NavMeshSourceCollectionTest, MeshRenderersAreFoundInTheSceneOrBelowARootAndInsideBounds)
{
    Mesh* cube = NewCubeMesh();
    GameObject& near = Make("Near", Vector3f(0, 0, 0), {MeshRenderer::GetTypeStatic()});
    GameObject& far = Make("Far", Vector3f(100, 0, 0), {MeshRenderer::GetTypeStatic()});
    GameObject& hidden = Make("Hidden", Vector3f(0, 0, 5), {MeshRenderer::GetTypeStatic()}, &TransformOf(near));
    // The renderers share one mesh, so only the component id can tell their sources apart.
    for (GameObject* go : {&near, &far, &hidden})
        go->QueryComponent<MeshRenderer>()->SetSharedMesh(cube->GetInstanceID());
    // Hidden lies within the bounds used below, so its absence there can only come from being
    // inactive.
    hidden.SetActive(false);

    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    ASSERT_TRUE(CollectBuildSources(Args(kCollectRenderMeshes), sources));
    EXPECT_EQ(sources.size(), 2u);

    CollectBuildSourcesArgs bounded = Args(kCollectRenderMeshes);
    bounded.useBounds = true;
    bounded.includedBounds = AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    // The same array goes into each call, and its size falls from 2 to 1 here because a collection
    // replaces the old contents instead of appending.
    ASSERT_TRUE(CollectBuildSources(bounded, sources));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].componentId, near.QueryComponent<MeshRenderer>()->GetInstanceID());
    EXPECT_EQ(sources[0].geometryId, cube->GetInstanceID());
    EXPECT_EQ(sources[0].shape, kBuildSourceMesh);

    CollectBuildSourcesArgs below = Args(kCollectRenderMeshes);
    // The root's own renderer counts as well as those below it. Near is active but outside this
    // hierarchy, so it must not appear.
    below.root = &TransformOf(far);
    ASSERT_TRUE(CollectBuildSources(below, sources));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].componentId, far.QueryComponent<MeshRenderer>()->GetInstanceID());
}
} // namespace
