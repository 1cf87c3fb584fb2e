// Tree colliders of a terrain: the grid of cells, the shapes copied from the prototypes' box,
// sphere and capsule colliders with the trees' scales, what they share with the terrain's own
// shape, and the limits that leave the height field alone.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Modules/TerrainPhysics/TerrainCollider.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Physics/PhysicsInterfaceInstall.h"

namespace physicstests
{
namespace
{
// Tree positions are fractions of this size: (0.25, 0.5, 0.75) is (16, 10, 48) in units from the
// terrain's corner.
const Vector3f kForestSize(64.0f, 20.0f, 64.0f);

TEST(TerrainTreeGrid, SideGrowsWithTheSquareRootOfTheTreeCount)
{
    // The cases fit the square root of trees / 64, rounded up: 65 trees just pass 1 and give 2,
    // and 10000 / 64 = 156.25 has the root 12.5, giving 13. That keeps the average at or under 64
    // trees a cell.
    struct Case { size_t trees; int32_t side; } cases[] = {{1, 1}, {64, 1}, {65, 2}, {256, 2}, {257, 3}, {10000, 13}};
    for (const Case& c : cases)
        EXPECT_EQ(TerrainCollider::TreeGridSide(c.trees), c.side) << c.trees;
}

TEST(TerrainTreeGrid, CellsAreRowsAlongZAndStayInsideTheGrid)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The cell is the whole part of x * side plus side times the whole part of z * side, held
    // within the grid. For (0.2, 0.7) on a side of 2 that is 0 + 2 * 1 = 2; for z = -3 the sum is
    // negative and becomes 0. Huge finite values end in the last cell, 13 * 13 - 1 = 168, whereas
    // infinite ones count as 0 on their axis.
    struct Case { Vector3f position; int32_t side; size_t cell; } cases[] = {
        {Vector3f(0.0f, 0.0f, 0.0f), 2, 0},
        {Vector3f(0.6f, 0.0f, 0.2f), 2, 1},
        {Vector3f(0.2f, 0.0f, 0.7f), 2, 2},
        // 1 × 2 + 2 × 2 = 6 lies past the grid: the last cell.
        {Vector3f(1.0f, 0.0f, 1.0f), 2, 3},
        // x = 1 on the first row reaches into the next, as the row-major index gives.
        {Vector3f(1.0f, 0.0f, 0.0f), 2, 2},
        {Vector3f(-0.4f, 0.0f, -0.4f), 2, 0},
        {Vector3f(0.9f, 0.0f, -3.0f), 2, 0},
        {Vector3f(3e38f, 0.0f, 3e38f), 13, 168},
        // Not numbers or infinite: 0 before the conversion.
        {Vector3f(nan, 0.0f, nan), 2, 0},
        {Vector3f(inf, 0.0f, 0.6f), 2, 2},
        {Vector3f(0.6f, 0.0f, -inf), 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerrainCollider::TreeCell(c.position, c.side), c.cell) << c.position.x << "," << c.position.z;
}

// Tests fill the prototypes and trees first and set the data on the collider afterwards, since
// that call is what builds the tree shapes here. Trees added later would not be in the shapes
// checked.
class TerrainTreeColliderTest : public PhysicsWorld
{
protected:
    void SetUp() override
    {
        terraintest::EnsureObjectModel();
        PhysicsWorld::SetUp();
        install.Install();
        // Tree colliders are made only while the world plays, so play is switched on for these
        // tests. The earlier state is kept because it is shared beyond the fixture, and TearDown
        // restores it.
        wasPlaying = IsWorldPlaying();
        SetIsWorldPlaying(true);
        data = NewObject<TerrainData>();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(kForestSize);
    }
    void TearDown() override
    {
        // Terrains and prefabs go before the data they refer to, and the interface is removed only
        // after the data.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DestroyObjectChecked(*it);
        created.clear();
        DestroySingleObject(data);
        SetIsWorldPlaying(wasPlaying);
        install.Remove();
        PhysicsWorld::TearDown();
    }
    // Prefabs sit far below the terrain so that their own shapes never meet the test's rays.
    GameObject& Prefab(std::initializer_list<const RTTI*> components)
    {
        return Make("Prefab", Vector3f(0.0f, -1000.0f, 0.0f), components);
    }
    // A null prefab gives a prototype that refers to no object. The list still has an entry, so a
    // tree's index 0 is valid but leads to nothing to copy.
    void AddPrototype(GameObject* prefab)
    {
        TreePrototype prototype;
        prototype.prefab.SetInstanceID(prefab != nullptr ? prefab->GetInstanceID() : kInstanceIDNone);
        data->GetTreeDatabase().GetPrototypesForWrite().push_back(prototype);
    }
    // The index is stored unchecked, which lets a test pass one outside the prototype list.
    void AddTree(const Vector3f& position, int32_t prototype, float width = 1.0f, float height = 1.0f)
    {
        TreeInstance tree;
        tree.position = position;
        tree.widthScale = width;
        tree.heightScale = height;
        tree.index = prototype;
        data->GetTreeDatabase().GetInstances().push_back(tree);
    }
    TerrainCollider& MakeTerrain(const Vector3f& position = Vector3f())
    {
        GameObject& go = Make("Terrain", position, {TerrainCollider::GetTypeStatic()});
        TerrainCollider& collider = *Get<TerrainCollider>(go);
        // The height field and the tree shapes are both created within this call, so log captures
        // and limits have to be set up before it.
        collider.SetTerrainData(data->GetInstanceID());
        return collider;
    }
    static std::vector<pk::Shape*> ShapesOf(const pk::RigidActor& actor)
    {
        std::vector<pk::Shape*> shapes(actor.getNbShapes());
        actor.getShapes(shapes.data(), uint32_t(shapes.size()));
        return shapes;
    }
    // The list has a place for each cell of the grid, and a cell without trees holds null. Its
    // size therefore isn't the number of actors, and walks over it must skip the nulls.
    static size_t ActorCount(const TerrainCollider& collider)
    {
        size_t count = 0;
        for (pk::RigidStatic* actor : collider.GetTreeActors())
            count += actor != nullptr ? 1 : 0;
        return count;
    }

    InstalledPhysicsInterface install;
    TerrainData* data = nullptr;
    bool wasPlaying = false;
};

TEST_F(TerrainTreeColliderTest, TreesOfACellShareOneActorAtTheTerrainsPosition)
{
    GameObject& prefab = Prefab({BoxCollider::GetTypeStatic()});
    AddPrototype(&prefab);
    // 66 trees in all give a side of 2 and four cells. The first 65 have x from 0.1 to 0.164 and
    // fall in cell 0; the one at (0.9, 0.9) falls in cell 3.
    for (int i = 0; i < 65; ++i)
        AddTree(Vector3f(0.1f + 0.001f * float(i), 0.0f, 0.1f), 0);
    AddTree(Vector3f(0.9f, 0.0f, 0.9f), 0);
    TerrainCollider& collider = MakeTerrain(Vector3f(5.0f, 1.0f, -2.0f));
    ASSERT_EQ(collider.GetTreeActors().size(), 4u);
    ASSERT_NE(collider.GetTreeActors()[0], nullptr);
    EXPECT_EQ(collider.GetTreeActors()[1], nullptr);
    EXPECT_EQ(collider.GetTreeActors()[2], nullptr);
    ASSERT_NE(collider.GetTreeActors()[3], nullptr);
    EXPECT_EQ(collider.GetTreeActors()[0]->getNbShapes(), 65u);
    EXPECT_EQ(collider.GetTreeActors()[3]->getNbShapes(), 1u);

    // Moving the terrain moves every cell; turning it moves nothing.
    Transform& transform = TransformOf(collider.GetGameObject());
    transform.SetPosition(Vector3f(-7.0f, 2.0f, 3.0f));
    transform.SetRotation(Quaternionf(0.0f, 0.3826834f, 0.0f, 0.9238795f));
    manager->SyncTransforms();
    for (pk::RigidStatic* actor : collider.GetTreeActors())
    {
        if (actor == nullptr)
            continue;
        // The actor's pose is the terrain's position itself; where each tree stands is held in the
        // local poses of its shapes, so a move changes one pose a cell.
        EXPECT_EQ(FromKit(actor->getGlobalPose().p), Vector3f(-7.0f, 2.0f, 3.0f));
        EXPECT_EQ(FromKit(actor->getGlobalPose().q), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    }

    // Released with the collider's shapes.
    collider.SetEnabled(false);
    EXPECT_TRUE(collider.GetTreeActors().empty());
}

TEST_F(TerrainTreeColliderTest, ShapesCopyThePrototypesPrimitivesWithTheTreesScale)
{
    // Of the five colliders under this prefab, two become shapes: the box and the child's sphere.
    // Both mesh colliders are refused with a warning and the disabled capsule is passed over.
    GameObject& prefab = Prefab({BoxCollider::GetTypeStatic(), MeshCollider::GetTypeStatic()});
    BoxCollider& box = *Get<BoxCollider>(prefab);
    box.SetSize(Vector3f(1.0f, 2.0f, 1.0f));
    box.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    GameObject& child = Make("Crown", Vector3f(0.0f, -1000.0f + 4.0f, 0.0f), {SphereCollider::GetTypeStatic(), MeshCollider::GetTypeStatic()},
                             &TransformOf(prefab));
    TransformOf(child).SetLocalScale(Vector3f(1.0f, 0.5f, 1.0f));
    Get<SphereCollider>(child)->SetRadius(1.0f);
    GameObject& off = Make("Off", Vector3f(0.0f, -1000.0f, 0.0f), {CapsuleCollider::GetTypeStatic()}, &TransformOf(prefab));
    Get<CapsuleCollider>(off)->SetEnabled(false);
    AddPrototype(&prefab);
    // The width applies to x and z and the height to y, so the tree's scale is (2, 3, 2).
    AddTree(Vector3f(0.25f, 0.5f, 0.75f), 0, 2.0f, 3.0f);

    LogCapture log;
    TerrainCollider& collider = MakeTerrain();
    EXPECT_EQ(log.Count("TerrainCollider: MeshCollider is not supported on terrain at the moment."), 2u);
    // The warning names the prototype's root even for the mesh collider on its child.
    for (const LogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(entry.instanceId, prefab.GetInstanceID());
    ASSERT_EQ(collider.GetTreeActors().size(), 1u);
    // The checks below rely on the order: the root's box first, then the child's sphere.
    const std::vector<pk::Shape*> shapes = ShapesOf(*collider.GetTreeActors()[0]);
    ASSERT_EQ(shapes.size(), 2u);
    const Vector3f offset(16.0f, 10.0f, 48.0f);

    const pk::Geometry& boxGeometry = shapes[0]->getGeometry();
    ASSERT_EQ(boxGeometry.type, pk::kGeometryBox);
    // Half of the size (1, 2, 1) is (0.5, 1, 0.5), and times (2, 3, 2) that gives (1, 3, 1).
    EXPECT_EQ(FromKit(boxGeometry.halfExtents), Vector3f(1.0f, 3.0f, 1.0f));
    // The centre (0, 1, 0) scaled by (2, 3, 2) above the tree's place.
    EXPECT_EQ(FromKit(shapes[0]->getLocalPose().p), offset + Vector3f(0.0f, 3.0f, 0.0f));

    const pk::Geometry& sphereGeometry = shapes[1]->getGeometry();
    ASSERT_EQ(sphereGeometry.type, pk::kGeometrySphere);
    // The crown's scale (1, 0.5, 1) times (2, 3, 2): its largest axis is 2.
    EXPECT_FLOAT_EQ(sphereGeometry.radius, 2.0f);
    // The crown sits 4 above the prefab's root, and the tree's height scale of 3 makes that 12.
    EXPECT_EQ(FromKit(shapes[1]->getLocalPose().p), offset + Vector3f(0.0f, 12.0f, 0.0f));

    // Hits on tree shapes report the terrain collider.
    RaycastHit hit;
    ASSERT_TRUE(GetPhysicsQuery().Raycast(Ray(Vector3f(16.0f, 100.0f, 48.0f), Vector3f(0.0f, -1.0f, 0.0f)), hit, 200.0f, 0xFFFFFFFFu, 0));
    EXPECT_EQ(hit.collider, &collider);
    // The sphere's top is 10 + 12 + 2 = 24, above the box's top at 10 + 3 + 3 = 16, so the ray
    // meets the crown first.
    EXPECT_NEAR(hit.point.y, 24.0f, 1e-3f);
}

TEST_F(TerrainTreeColliderTest, TreeShapesCarryTheTerrainsFilterWithTheirOwnLayer)
{
    GameObject& prefab = Prefab({CapsuleCollider::GetTypeStatic()});
    // The layer is set before the terrain is made, because the tree's shape takes its filter when
    // it is created.
    prefab.SetLayer(9);
    AddPrototype(&prefab);
    AddTree(Vector3f(0.5f, 0.0f, 0.5f), 0);
    TerrainCollider& collider = MakeTerrain();
    ASSERT_EQ(collider.GetTreeActors().size(), 1u);
    const pk::Shape& terrain = *collider.GetShape();
    const pk::Shape& tree = *ShapesOf(*collider.GetTreeActors()[0])[0];
    EXPECT_EQ(tree.getGeometry().type, pk::kGeometryCapsule);
    struct Pair { pk::FilterData tree, terrain; } pairs[] = {
        {tree.getSimulationFilterData(), terrain.getSimulationFilterData()},
        {tree.getQueryFilterData(), terrain.getQueryFilterData()},
    };
    for (const Pair& p : pairs)
    {
        // The low eight bits of word0 hold the layer, and that is the one part of the filter taken
        // from the prefab. The other bits and words must match the terrain's, in both the
        // simulation and the query filter.
        EXPECT_EQ(p.tree.word0 & 0xFFu, 9u);
        EXPECT_EQ(p.tree.word0 & ~0xFFu, p.terrain.word0 & ~0xFFu);
        EXPECT_EQ(p.tree.word1, p.terrain.word1);
        EXPECT_EQ(p.tree.word2, p.terrain.word2);
        EXPECT_EQ(p.tree.word3, p.terrain.word3);
    }
    EXPECT_EQ(tree.getFlags(), terrain.getFlags());
    EXPECT_EQ(tree.getContactOffset(), terrain.getContactOffset());
    EXPECT_EQ(tree.getRestOffset(), terrain.getRestOffset());
    // This pointer leads from a tree's shape back to the terrain collider; the prefab's collider
    // plays no part in it.
    EXPECT_EQ(tree.userData, &collider);
}

TEST_F(TerrainTreeColliderTest, NothingToCopyGivesNoShapes)
{
    GameObject& prefab = Prefab({BoxCollider::GetTypeStatic()});
    struct Case { const char* name; bool withPrototype; int32_t treeIndex; bool trees; bool enabled; size_t actors; size_t shapes; } cases[] = {
        {"no instances", true, 0, false, true, 0, 0},
        {"no prototype with colliders", false, 0, true, true, 0, 0},
        // The cell's actor exists; the tree adds nothing to it.
        {"prototype index outside the list", true, 3, true, true, 1, 0},
        {"negative prototype index", true, -1, true, true, 1, 0},
        {"tree colliders off", true, 0, true, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Both lists are emptied so that each case starts afresh on the shared data. Terrains from
        // earlier cases stay in the world until TearDown.
        data->GetTreeDatabase().GetPrototypesForWrite().clear();
        data->GetTreeDatabase().GetInstances().clear();
        AddPrototype(c.withPrototype ? &prefab : nullptr);
        if (c.trees)
            AddTree(Vector3f(0.5f, 0.0f, 0.5f), c.treeIndex);
        GameObject& go = Make("Terrain", Vector3f(), {TerrainCollider::GetTypeStatic()});
        TerrainCollider& collider = *Get<TerrainCollider>(go);
        // The switch is set before the data, as the shapes are built when the data arrives.
        collider.SetEnableTreeColliders(c.enabled);
        collider.SetTerrainData(data->GetInstanceID());
        // In none of the cases does the lack of trees cost the terrain its own height field.
        ASSERT_NE(collider.GetShape(), nullptr) << c.name;
        EXPECT_EQ(ActorCount(collider), c.actors) << c.name;
        size_t shapes = 0;
        for (pk::RigidStatic* actor : collider.GetTreeActors())
            shapes += actor != nullptr ? actor->getNbShapes() : 0;
        EXPECT_EQ(shapes, c.shapes) << c.name;
    }
}

TEST_F(TerrainTreeColliderTest, NoTreeCollidersOutsidePlay)
{
    GameObject& prefab = Prefab({BoxCollider::GetTypeStatic()});
    AddPrototype(&prefab);
    AddTree(Vector3f(0.5f, 0.0f, 0.5f), 0);
    // Play is turned off before the terrain is made; the trees are there, so nothing else can
    // explain the empty list.
    SetIsWorldPlaying(false);
    TerrainCollider& collider = MakeTerrain();
    EXPECT_NE(collider.GetShape(), nullptr);
    EXPECT_TRUE(collider.GetTreeActors().empty());
}

TEST_F(TerrainTreeColliderTest, AtTheShapeLimitOnlyTheHeightFieldRemains)
{
    GameObject& prefab = Prefab({BoxCollider::GetTypeStatic()});
    AddPrototype(&prefab);
    AddTree(Vector3f(0.5f, 0.0f, 0.5f), 0);
    GameObject& go = Make("Terrain", Vector3f(), {TerrainCollider::GetTypeStatic()});
    TerrainCollider& collider = *Get<TerrainCollider>(go);
    pk::Physics& sdk = *GetPhysicsSDK();
    // The height field takes the last free shape.
    sdk.setReservedShapeCountForTesting(pk::kMaxShapes - 1 - sdk.getNbShapes());
    LogCapture log;
    collider.SetTerrainData(data->GetInstanceID());
    // Lifted before the first assertion, since a failing ASSERT leaves the test at once and would
    // keep the limit in force for later ones.
    sdk.setReservedShapeCountForTesting(0);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_TRUE(collider.GetTreeActors().empty());
    EXPECT_EQ(log.Count("Could not create Tree Colliders. You cannot have more than 262143 Colliders enabled in total, including Tree Colliders. "
                        "Try to disable some Colliders or merge adjacent Colliders together."),
              1u);
}
TEST_F(TerrainTreeColliderTest, TearingDownAForestVisitsEachOfItsPairsOnce)
{
    // 10,000 thin trees on a lattice 0.64 apart, their boxes 0.2 wide and reaching 0.5 up;
    // twenty balls resting on as many of them.
    GameObject& prefab = Prefab({BoxCollider::GetTypeStatic()});
    AddPrototype(&prefab);
    const int kSide = 100;
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
            AddTree(Vector3f((x + 0.5f) / kSide, 0.0f, (z + 0.5f) / kSide), 0, 0.2f, 1.0f);
    GameObject& terrain = Make("Terrain", Vector3f(), {TerrainCollider::GetTypeStatic()});
    Get<TerrainCollider>(terrain)->SetTerrainData(data->GetInstanceID());
    const uint32_t kBalls = 20;
    const float spacing = kForestSize.x / kSide;
    for (uint32_t i = 0; i < kBalls; ++i)
    {
        // Ball i rests on tree 5i of row 50. Its centre at 0.595 and radius of 0.1 put its lowest
        // point at 0.495, slightly inside the box top at 0.5, so it touches from the start. Balls
        // are 3.2 apart and can't reach a second tree or each other, which gives exactly 20
        // touching pairs.
        GameObject& ball = Make("Ball", Vector3f((5 * i + 0.5f) * spacing, 0.595f, 50.5f * spacing),
                                {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
        Get<SphereCollider>(ball)->SetRadius(0.1f);
    }
    Step(5);
    pk::Scene& scene = *GetPhysicsScene();
    ASSERT_EQ(scene.getNbTouchingPairs(), kBalls);
    // The counter keeps running over the scene's life, so only its growth during the destruction
    // is compared.
    const uint64_t before = scene.getRemovalPairVisits();
    // Taken off the list first, since the terrain is destroyed here and TearDown must not do it
    // again.
    created.erase(std::find(created.begin(), created.end(), &terrain));
    DestroyObjectChecked(&terrain);
    // A walk over the scene's pairs for each of the 10,001 shapes would count them thousands of times.
    EXPECT_EQ(scene.getRemovalPairVisits() - before, kBalls);
    EXPECT_EQ(scene.getNbTouchingPairs(), 0u);
}
} // namespace
} // namespace physicstests
