// Terrain colliders over a 33 x 33 ramp heightmap 64 wide, 20 high and 64 long: rays hit the
// sampled heights, follow edits and replaced height fields, map to texture coordinates, and the
// collider follows its transform's position only, its data and the data's destruction.
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsRaycast.h"
#include "Modules/Physics/RaycastHit.h"
#include "Modules/Physics/RaycastTexCoord.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Modules/TerrainPhysics/TerrainCollider.h"
#include "Modules/TerrainPhysics/TerrainPhysicsModule.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Core/Modules/TerrainPhysicsInterface.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Physics/PhysicsInterfaceInstall.h"

namespace physicstests
{
namespace
{
// 33 samples make 32 steps, so over 64 units the samples lie 2 apart: sample (x, z) is at (2x, 2z)
// from the terrain's corner.
const int32_t kSide = 33;
const Vector3f kTerrainSize(64.0f, 20.0f, 64.0f);

// Keeps the height data apart from the game objects, as several terrains may share one
// TerrainData. Objects listed in created and data listed in datas are destroyed by TearDown, so a
// test that destroys one itself must take it off its list first.
class TerrainColliderTest : public PhysicsWorld
{
protected:
    // The physics interface is installed before the first heightmap is made and removed after the
    // last one is destroyed, so height fields exist only while it is there.
    void SetUp() override
    {
        terraintest::EnsureObjectModel();
        PhysicsWorld::SetUp();
        install.Install();
        data = MakeRampData();
    }
    void TearDown() override
    {
        // The objects go first and the data before the physics copies' module.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DestroyObjectChecked(*it);
        created.clear();
        for (TerrainData* made : datas)
            DestroySingleObject(made);
        install.Remove();
        PhysicsWorld::TearDown();
    }
    // Heights rise along x from 0 to 0.75 of the terrain's height.
    TerrainData* MakeRampData()
    {
        // Heights are rows along z, indexed z * 33 + x. Sample x = 8 gets 0.75 * 8 / 32 = 0.1875,
        // which is 3.75 units of the 20; the last column gets 0.75, or 15 units. As the height
        // depends on x alone, a swap of x and z shows up in any sample off the diagonal.
        TerrainData* made = NewObject<TerrainData>();
        made->GetHeightmap().SetResolution(kSide);
        made->GetHeightmap().SetSize(kTerrainSize);
        std::vector<float> heights(size_t(kSide) * kSide);
        for (int32_t z = 0; z < kSide; ++z)
            for (int32_t x = 0; x < kSide; ++x)
                heights[size_t(z) * kSide + x] = 0.75f * float(x) / float(kSide - 1);
        EXPECT_TRUE(made->GetHeightmap().SetHeights(0, 0, kSide, kSide, heights.data(), heights.size(), false));
        datas.push_back(made);
        return made;
    }
    // SetTerrainData receives just an id, so the data is told of the game object separately,
    // through AddUser. Tests that pass null and set the data themselves skip that step, and they
    // don't go on to edit or destroy the data while checking the collider.
    TerrainCollider& MakeTerrain(const Vector3f& position, TerrainData* with)
    {
        GameObject& go = Make("Terrain", position, {TerrainCollider::GetTypeStatic()});
        TerrainCollider& collider = *Get<TerrainCollider>(go);
        if (with != nullptr)
        {
            with->AddUser(&go);
            collider.SetTerrainData(with->GetInstanceID());
        }
        return collider;
    }
    // The ray starts at y = 100 and runs 200 down, so it covers heights from 100 to -100 on all
    // layers. The y of the argument is ignored.
    static bool Down(const Vector3f& at, RaycastHit& hit)
    {
        return GetPhysicsQuery().Raycast(Ray(Vector3f(at.x, 100.0f, at.z), Vector3f(0.0f, -1.0f, 0.0f)), hit, 200.0f, 0xFFFFFFFFu, 0);
    }
    // Starts from the stored integer sample, not the float that was set, so rounding on storage
    // doesn't enter the comparison. One step is 20 / 32766, about 0.0006 units. It reads the
    // fixture's own data at the fixture's height, so a test that resizes the terrain has to work
    // out its heights itself.
    float SampleHeight(int32_t x, int32_t z) const { return float(data->GetHeightmap().GetSample(x, z)) / 32766.0f * kTerrainSize.y; }
    // Null without a shape. The pointer is meant for identity checks: a shape still holding a
    // replaced height field would differ from the heightmap's current one.
    static pk::HeightField* FieldOf(const TerrainCollider& collider)
    {
        return collider.GetShape() ? collider.GetShape()->getGeometry().heightField : nullptr;
    }

    InstalledPhysicsInterface install;
    TerrainData* data = nullptr;
    std::vector<TerrainData*> datas;
};

TEST_F(TerrainColliderTest, DownwardRaysHitTheSampledHeightsAndFollowEdits)
{
    TerrainCollider& collider = MakeTerrain(Vector3f(), data);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometry().type, pk::kGeometryHeightField);
    // (8, 24) and (31, 3) lie off the diagonal: with the axes swapped, the first would give 11.25
    // instead of 3.75.
    struct Case { int32_t x, z; } cases[] = {{0, 0}, {8, 24}, {16, 16}, {31, 3}};
    for (const Case& c : cases)
    {
        RaycastHit hit;
        ASSERT_TRUE(Down(Vector3f(2.0f * c.x, 0.0f, 2.0f * c.z), hit)) << c.x << "," << c.z;
        EXPECT_NEAR(hit.point.y, SampleHeight(c.x, c.z), 1e-3f) << c.x << "," << c.z;
        EXPECT_EQ(hit.collider, &collider);
    }
    // The heightmap writes the height field in place and tells its colliders.
    const float top = 1.0f;
    // One sample goes from 3.75 to the full 20. Sample (8, 24) is at world (16, 48), where the
    // next ray goes down; nothing is called on the collider in between.
    ASSERT_TRUE(data->GetHeightmap().SetHeights(8, 24, 1, 1, &top, 1, false));
    RaycastHit moved;
    ASSERT_TRUE(Down(Vector3f(16.0f, 0.0f, 48.0f), moved));
    EXPECT_NEAR(moved.point.y, 20.0f, 1e-3f);
}

TEST_F(TerrainColliderTest, TextureCoordinateOfAHitIsItsPlaceAcrossTheTerrain)
{
    // The place is measured from the terrain's corner, not the world's origin. In the second case
    // (42 - 10) / 64 = 0.5 and (11 + 5) / 64 = 0.25.
    struct Case { Vector3f position; Vector3f at; Vector2f uv; } cases[] = {
        {Vector3f(), Vector3f(16.0f, 0.0f, 48.0f), Vector2f(0.25f, 0.75f)},
        {Vector3f(10.0f, -3.0f, -5.0f), Vector3f(42.0f, 0.0f, 11.0f), Vector2f(0.5f, 0.25f)},
    };
    for (const Case& c : cases)
    {
        TerrainCollider& collider = MakeTerrain(c.position, data);
        RaycastHit hit;
        ASSERT_TRUE(Down(c.at, hit));
        ASSERT_EQ(hit.collider, &collider);
        const Vector2f uv = CalculateRaycastTexCoord(hit.collider, Vector2f(hit.u, hit.v), hit.point, uint32_t(hit.faceID), 0);
        EXPECT_NEAR(uv.x, c.uv.x, 1e-5f);
        EXPECT_NEAR(uv.y, c.uv.y, 1e-5f);
        // The terrain goes before the next case because the two overlap. At x = 42 the first
        // surface is about 9.8 high and the second 4.5, so the second case's ray would stop at the
        // wrong collider. It is taken off created first, or TearDown would destroy it again.
        GameObject* go = &collider.GetGameObject();
        created.erase(std::find(created.begin(), created.end(), go));
        DestroyObjectChecked(go);
    }
}

TEST_F(TerrainColliderTest, OnlyTheDestructionFlagsOfTheDataReleaseTheShape)
{
    TerrainCollider& collider = MakeTerrain(Vector3f(), data);
    // 257 contains the bit of 256 and still leaves the shape in place, so the release depends on
    // the whole value being 256, not on a test of that bit.
    for (int32_t flags : {0, 1, 8, 257, 255, 512})
    {
        MessageData message(GetIntMessageParameterType(), flags);
        collider.GetGameObject().SendMessageAny(kOnTerrainChanged, message);
        EXPECT_NE(collider.GetShape(), nullptr) << flags;
    }
    MessageData destroyed(GetIntMessageParameterType(), int32_t(256));
    collider.GetGameObject().SendMessageAny(kOnTerrainChanged, destroyed);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // The ray shows that the shape has left the scene as well as the collider.
    RaycastHit hit;
    EXPECT_FALSE(Down(Vector3f(16.0f, 0.0f, 16.0f), hit));
}

// Here the release comes from the data's real destruction instead of a message sent by the test.
// It relies on MakeTerrain having registered the game object with the data.
TEST_F(TerrainColliderTest, DestroyingTheDataLeavesNoShape)
{
    TerrainData* other = MakeRampData();
    TerrainCollider& collider = MakeTerrain(Vector3f(), other);
    ASSERT_NE(collider.GetShape(), nullptr);
    DestroySingleObject(other);
    // MakeRampData appended this data last, so pop_back removes exactly it and TearDown doesn't
    // destroy it a second time.
    datas.pop_back();
    EXPECT_EQ(collider.GetShape(), nullptr);
    RaycastHit hit;
    EXPECT_FALSE(Down(Vector3f(16.0f, 0.0f, 16.0f), hit));
}

TEST_F(TerrainColliderTest, ATriggerRequestOnlyWarns)
{
    TerrainCollider& collider = MakeTerrain(Vector3f(), data);
    LogCapture log;
    // Turning the trigger off is what a terrain collider already has, so it logs nothing; the
    // warning must come from the request to turn it on.
    collider.SetIsTrigger(false);
    EXPECT_TRUE(log.Entries().empty());
    collider.SetIsTrigger(true);
    ASSERT_EQ(log.Count("TerrainColliders can no longer act as triggers since Tovan 5.0"), 1u);
    EXPECT_EQ(log.Entries().back().instanceId, collider.GetInstanceID());
    EXPECT_FALSE(collider.GetIsTrigger());
    // The shape stays solid after the refused request, so the ray below still hits it.
    EXPECT_EQ(collider.GetShape()->getFlags() & pk::kTriggerShape, 0u);
    RaycastHit hit;
    EXPECT_TRUE(Down(Vector3f(16.0f, 0.0f, 16.0f), hit));
}

TEST_F(TerrainColliderTest, TheHeightFieldFollowsThePositionButNeverTheRotation)
{
    TerrainCollider& collider = MakeTerrain(Vector3f(1.0f, 2.0f, 3.0f), data);
    Transform& transform = TransformOf(collider.GetGameObject());
    // The actor's pose changes when the manager syncs transforms, hence the SyncTransforms call
    // before each reading of it.
    transform.SetPosition(Vector3f(-4.0f, 5.0f, 6.0f));
    manager->SyncTransforms();
    pk::Transform pose = collider.GetShape()->getActor()->getGlobalPose();
    EXPECT_EQ(FromKit(pose.p), Vector3f(-4.0f, 5.0f, 6.0f));
    // A quarter turn about y. Had the field turned with it, the terrain would reach from its
    // corner towards negative z, and the ray below, 16 further along positive z, would miss it.
    transform.SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    manager->SyncTransforms();
    pose = collider.GetShape()->getActor()->getGlobalPose();
    EXPECT_EQ(FromKit(pose.p), Vector3f(-4.0f, 5.0f, 6.0f));
    EXPECT_EQ(FromKit(pose.q), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    RaycastHit hit;
    // 16 along x and z from the corner is sample (8, 8), so the hit is expected near 5 + 3.75 =
    // 8.75.
    ASSERT_TRUE(Down(Vector3f(-4.0f + 16.0f, 0.0f, 6.0f + 16.0f), hit));
    EXPECT_NEAR(hit.point.y, 5.0f + SampleHeight(8, 8), 1e-3f);
}

TEST_F(TerrainColliderTest, SettingTheSameDataKeepsTheShapeAndOtherDataRebuildsIt)
{
    TerrainCollider& collider = MakeTerrain(Vector3f(), data);
    // The shape's id tells whether it was rebuilt: the same id after a call means that the shape
    // was left alone, where a pointer might be reused by a new shape.
    const uint32_t first = collider.GetShape()->getId();
    collider.SetTerrainData(data->GetInstanceID());
    EXPECT_EQ(collider.GetShape()->getId(), first);

    TerrainData* other = MakeRampData();
    collider.SetTerrainData(other->GetInstanceID());
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_NE(collider.GetShape()->getId(), first);
    EXPECT_EQ(FieldOf(collider), other->GetHeightmap().PeekPhysicsHeightField());

    // Clearing the reference drops the shape at once, with no other call needed.
    collider.SetTerrainData(kInstanceIDNone);
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(TerrainColliderTest, AReplacedHeightFieldRebuildsTheShape)
{
    TerrainCollider& collider = MakeTerrain(Vector3f(), data);
    // Each of these replaces the heightmap's height field; the shape must move to the new one.
    data->GetHeightmap().SetThickness(3.0f);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(FieldOf(collider), data->GetHeightmap().PeekPhysicsHeightField());
    // The new size changes the spacing on each axis: 128 / 32 = 4 along x and 32 / 32 = 1 along z.
    // Sample (16, 16) is therefore at (64, 16), and its height is scaled by 10 instead of the
    // fixture's 20.
    data->GetHeightmap().SetSize(Vector3f(128.0f, 10.0f, 32.0f));
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(FieldOf(collider), data->GetHeightmap().PeekPhysicsHeightField());
    RaycastHit hit;
    ASSERT_TRUE(Down(Vector3f(4.0f * 16.0f, 0.0f, 1.0f * 16.0f), hit));
    EXPECT_NEAR(hit.point.y, float(data->GetHeightmap().GetSample(16, 16)) / 32766.0f * 10.0f, 1e-3f);
    Vector2f scale;
    // The scale is one over the terrain's x and z size, so multiplying a distance from the corner
    // by it gives a coordinate from 0 to 1.
    ASSERT_TRUE(collider.GetHitTexCoordScale(scale));
    EXPECT_EQ(scale, Vector2f(1.0f / 128.0f, 1.0f / 32.0f));
}

TEST_F(TerrainColliderTest, NoShapeWithoutDataOrWhileInactiveOrDisabled)
{
    TerrainCollider& none = MakeTerrain(Vector3f(), nullptr);
    EXPECT_EQ(none.GetShape(), nullptr);

    TerrainCollider& disabled = MakeTerrain(Vector3f(), nullptr);
    disabled.SetEnabled(false);
    // Data set while the collider is disabled is remembered without making a shape; enabling the
    // collider then builds it from that reference.
    disabled.SetTerrainData(data->GetInstanceID());
    EXPECT_EQ(disabled.GetShape(), nullptr);
    disabled.SetEnabled(true);
    EXPECT_NE(disabled.GetShape(), nullptr);

    TerrainCollider& inactive = MakeTerrain(Vector3f(), nullptr);
    inactive.GetGameObject().Deactivate(kNormalDeactivate);
    inactive.SetTerrainData(data->GetInstanceID());
    EXPECT_EQ(inactive.GetShape(), nullptr);
    // The reference is stored even though the inactive object has no shape, so the two must not be
    // taken as one state.
    EXPECT_EQ(inactive.GetTerrainData(), data);
}

TEST_F(TerrainColliderTest, RaycastAllReportsTheTerrainBesideOtherHits)
{
    TerrainCollider& terrain = MakeTerrain(Vector3f(), data);
    GameObject& box = Make("Box", Vector3f(16.0f, 30.0f, 16.0f), {BoxCollider::GetTypeStatic()});
    RaycastHitArray hits;
    // The box stands above the ramp on the same vertical line, so one ray passes through both
    // colliders.
    GetRaycastInterface()->RaycastAll(Ray(Vector3f(16.0f, 100.0f, 16.0f), Vector3f(0.0f, -1.0f, 0.0f)), 0xFFFFFFFFu, 0, hits, 200.0f);
    // In the order the kit reports them: nothing sorts them.
    ASSERT_EQ(hits.size(), 2u);
    const bool terrainFirst = hits[0].collider == &terrain;
    EXPECT_EQ(hits[terrainFirst ? 1 : 0].collider, Get<BoxCollider>(box));
    EXPECT_EQ(hits[terrainFirst ? 0 : 1].collider, &terrain);
    EXPECT_NEAR(hits[terrainFirst ? 0 : 1].point.y, SampleHeight(8, 8), 1e-3f);
}

TEST_F(TerrainColliderTest, ParticlesTakeHeightFieldsAsTheirLastCandidates)
{
    MakeTerrain(Vector3f(), data);
    GameObject& box = Make("Box", Vector3f(16.0f, 9.5f, 16.0f), {BoxCollider::GetTypeStatic()});
    // One particle falling from above the box's top (y = 10) to above the terrain (3.75 there).
    ParticleCollisionChunk chunk = {};
    // The four lanes get the same path, but the call is made for one particle. That is why a
    // single record is expected and why the later changes touch lane 0 alone.
    for (int lane = 0; lane < 4; ++lane)
    {
        chunk.startX[lane] = chunk.endX[lane] = 16.0f;
        chunk.startZ[lane] = chunk.endZ[lane] = 16.0f;
        chunk.startY[lane] = 12.0f;
        chunk.endY[lane] = 5.0f;
        chunk.radius[lane] = 0.1f;
    }
    // With room for two, both the box and the terrain fit, and the box is still found. With room
    // for one, the particle stops at y = 5, above the terrain's 3.75, so it meets nothing and no
    // record appears.
    struct Case { int32_t maximum; int32_t collider; } cases[] = {
        {8, Get<BoxCollider>(box)->GetInstanceID()},
        {2, Get<BoxCollider>(box)->GetInstanceID()},
        // With room for one, the height field takes the last place: the box is left out.
        {1, 0},
    };
    for (const Case& c : cases)
    {
        ParticleCollisionSettings settings;
        settings.maxCollisionShapes = c.maximum;
        dynamic_array<ParticleCollisionRecord> collisions(kMemTempAlloc);
        dynamic_array<ParticleForceRecord> forces(kMemTempAlloc);
        GetRaycastInterface()->CollideParticles(0.02f, &chunk, 1, 1, settings, collisions, forces);
        if (c.collider == 0)
        {
            EXPECT_TRUE(collisions.empty()) << c.maximum;
            continue;
        }
        ASSERT_EQ(collisions.size(), 1u) << c.maximum;
        EXPECT_EQ(collisions[0].colliderInstanceID, c.collider) << c.maximum;
    }
    // The single candidate is the terrain: a particle falling into it collides with it.
    chunk.endY[0] = 1.0f;
    ParticleCollisionSettings one;
    one.maxCollisionShapes = 1;
    dynamic_array<ParticleCollisionRecord> collisions(kMemTempAlloc);
    dynamic_array<ParticleForceRecord> forces(kMemTempAlloc);
    // The path now starts at 8, under the box, and ends at 1, below the terrain's surface, so the
    // terrain is the only thing it can meet.
    chunk.startY[0] = 8.0f;
    GetRaycastInterface()->CollideParticles(0.02f, &chunk, 1, 1, one, collisions, forces);
    ASSERT_EQ(collisions.size(), 1u);
    // The contact is expected one radius above the surface, near 3.85. The ramp climbs 15 in 64,
    // and touching a slanted surface raises the centre by about 0.003 more, which the tolerance
    // covers.
    EXPECT_NEAR(collisions[0].contact.y, SampleHeight(8, 8) + 0.1f, 2e-2f);
}

// The call doesn't fail on an unsupported collider: the point passed in comes back unchanged,
// along with one warning.
TEST_F(TerrainColliderTest, ClosestPointOnATerrainWarnsAndAnswersThePoint)
{
    TerrainCollider& collider = MakeTerrain(Vector3f(), data);
    LogCapture log;
    const Vector3f point(3.0f, 40.0f, 7.0f);
    EXPECT_EQ(GetPhysicsQuery().ClosestPoint(collider, Vector3f(), Quaternionf(0, 0, 0, 1), point), point);
    EXPECT_EQ(log.Count("Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a convex MeshCollider."), 1u);
}

TEST_F(TerrainColliderTest, TheInterfaceAddsABoundCollider)
{
    // The create function replaces the installed pointer and the destroy function frees whatever
    // is installed at that time. The earlier interface is therefore kept here and put back at the
    // end, so later tests find the state they expect.
    TerrainPhysicsInterface* before = GetTerrainPhysicsInterface();
    CreateTerrainPhysicsInterface();
    TerrainPhysicsInterface* installed = GetTerrainPhysicsInterface();
    ASSERT_NE(installed, nullptr);
    GameObject& bound = Make("Bound", Vector3f(), {});
    installed->AddTerrainCollider(bound, data);
    TerrainCollider* collider = bound.QueryComponent<TerrainCollider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->GetTerrainData(), data);
    EXPECT_NE(collider->GetShape(), nullptr);
    GameObject& unbound = Make("Unbound", Vector3f(), {});
    // Null data still adds the component; the function returns before setting any data, so the
    // collider has no shape.
    installed->AddTerrainCollider(unbound, nullptr);
    ASSERT_NE(unbound.QueryComponent<TerrainCollider>(), nullptr);
    EXPECT_EQ(unbound.QueryComponent<TerrainCollider>()->GetShape(), nullptr);

    DestroyTerrainPhysicsInterface();
    EXPECT_EQ(GetTerrainPhysicsInterface(), nullptr);
    // Without an installed object the clean-up has nothing to do.
    DestroyTerrainPhysicsInterface();
    SetTerrainPhysicsInterface(before);
}
} // namespace
} // namespace physicstests
