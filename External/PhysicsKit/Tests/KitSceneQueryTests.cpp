/*
 * Checks shape queries on two levels. The plain geometry functions (sweep, penetration, overlap,
 * point distance) are called on bare shapes and poses and compared with results worked out by
 * hand. The scene queries run through a fixture that builds a scene, places actors and reads hits
 * back from a HitBuffer, which holds the block, or from Gather, which copies touches batch by
 * batch. The later tests change the scene between queries, by moving, stepping, detaching or
 * removing, and expect the next query to see the change without an explicit update call.
 */
#include <algorithm>
#include <set>
#include <thread>
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/SceneQuery.h"
#include "External/PhysicsKit/Tests/KitFixture.h"

namespace kittest
{
namespace
{
// A shape needs kSceneQueryShape to be found by scene queries; one with kSimulationShape alone is
// passed over, which ARayKeepsTheNearestBlock relies on.
const uint32_t kQueryable = pk::kSimulationShape | pk::kSceneQueryShape;

// The tolerance applies to each axis on its own, not to the length of the difference. The checks
// are non-fatal, so a caller carries on and can report several wrong components at once.
void ExpectVec(const pk::Vec3& got, const pk::Vec3& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Keeps every touch of every batch and counts the batches.
template<class Hit>
class Gather : public pk::HitCallback<Hit>
{
public:
    // The base is constructed before the storage member, so it is given the address of hits that
    // do not exist yet. The count must match the size of the array.
    Gather() : pk::HitCallback<Hit>(storage, 128) {}
    bool processTouches(const Hit* hits, uint32_t count) override
    {
        ++batches;
        // The hits are copied out because one query can deliver more than the 128 that storage
        // holds.
        all.insert(all.end(), hits, hits + count);
        // Returning false ends the query. The test comes after the whole batch is kept, so
        // stopAfter = 1 with a full batch still leaves 128 hits: 128 < 1 is false.
        return all.size() < stopAfter;
    }
    Hit storage[128];
    std::vector<Hit> all;
    int batches = 0;
    size_t stopAfter = SIZE_MAX;
};

// Turns one shape away by identity and gives the same answer for the others. With rejected left
// null nothing is turned away before the test, since a reference never has a null address.
class RejectShape : public pk::QueryFilterCallback
{
public:
    uint32_t preFilter(const pk::FilterData&, const pk::Shape& shape, const pk::RigidActor&, uint32_t&) override
    {
        return &shape == rejected ? pk::kQueryHitNone : answer;
    }
    uint32_t postFilter(const pk::FilterData&, const pk::QueryHit&, const pk::LocationHit* located) override
    {
        // A hit without a location, or one at distance zero, is dropped; a hit further along gets
        // the usual answer.
        return located && located->distance > 0.0f ? answer : pk::kQueryHitNone;
    }
    const pk::Shape* rejected = nullptr;
    uint32_t answer = pk::kQueryHitBlock;
};

// Asks for at most one shape. Callers dereference the result unchecked, so the actor must have a
// shape attached.
pk::Shape* FirstShape(pk::RigidActor& actor)
{
    pk::Shape* shape = nullptr;
    actor.getShapes(&shape, 1);
    return shape;
}
} // namespace

TEST(KitGeometrySweep, SweepsMeetTheClosedForms)
{
    const pk::Vec3 down(0, -1, 0);
    struct Case
    {
        const char* name;
        pk::Geometry moving;
        pk::Vec3 start;
        pk::Geometry target;
        pk::Vec3 targetAt;
        bool hits;
        float distance;
        pk::Vec3 point;
    } cases[] = {
        {"sphere onto box top", pk::Geometry::sphere(0.5f), pk::Vec3(0, 5, 0), pk::Geometry::box(pk::Vec3(2, 0.5f, 2)), pk::Vec3(), true, 4.0f, pk::Vec3(0, 0.5f, 0)},
        {"box onto box", pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(0, 3, 0), pk::Geometry::box(pk::Vec3(2, 0.5f, 2)), pk::Vec3(), true, 2.0f, pk::Vec3(0, 0.5f, 0)},
        {"capsule without length", pk::Geometry::capsule(0.5f, 0.0f), pk::Vec3(0, 5, 0), pk::Geometry::box(pk::Vec3(2, 0.5f, 2)), pk::Vec3(), true, 4.0f, pk::Vec3(0, 0.5f, 0)},
        {"capsule onto sphere", pk::Geometry::capsule(0.25f, 1.0f), pk::Vec3(0, 4, 0), pk::Geometry::sphere(1.0f), pk::Vec3(), true, 2.75f, pk::Vec3(0, 1, 0)},
        {"passes beside", pk::Geometry::sphere(0.5f), pk::Vec3(3, 5, 0), pk::Geometry::box(pk::Vec3(1, 1, 1)), pk::Vec3(), false, 0, pk::Vec3()},
        {"beyond the distance", pk::Geometry::sphere(0.5f), pk::Vec3(0, 50, 0), pk::Geometry::sphere(0.5f), pk::Vec3(), false, 0, pk::Vec3()},
    };
    for (const Case& c : cases)
    {
        pk::SweepHit hit;
        // Turned half about z the moving shapes stay the same.
        ASSERT_EQ(pk::sweep(down, 10.0f, c.moving, pk::Transform(c.start, pk::Quat(0, 0, 1, 0)), c.target, pk::Transform(c.targetAt), 0, hit), c.hits) << c.name;
        // For a miss only the return value is checked, as the distance and point in its table row
        // are fillers.
        if (!c.hits)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
        // Faces resting on faces touch along a patch: any point of it will do.
        EXPECT_NEAR(hit.position.y, c.point.y, 1e-4f) << c.name;
        if (c.moving.type != pk::kGeometryBox)
            ExpectVec(hit.position, c.point, 1e-4f, c.name);
        // The normal points from the target back towards the moving shape, so a downward sweep
        // gives an upward one.
        ExpectVec(hit.normal, pk::Vec3(0, 1, 0), 1e-4f, c.name);
    }
}

TEST(KitGeometrySweep, StartingInsideAnswersZeroOrThePenetration)
{
    const pk::Geometry sphere = pk::Geometry::sphere(0.5f);
    const pk::Geometry box = pk::Geometry::box(pk::Vec3(1, 1, 1));
    // The sphere's centre is 0.2 below the box's top face: 0.7 deep, leaving upward.
    const pk::Transform start(pk::Vec3(0, 0.8f, 0));
    pk::SweepHit plain, mtd;
    ASSERT_TRUE(pk::sweep(pk::Vec3(0, -1, 0), 5.0f, sphere, start, box, pk::Transform(), 0, plain));
    EXPECT_EQ(plain.distance, 0.0f);
    ExpectVec(plain.normal, pk::Vec3(0, 1, 0), 1e-6f, "against the direction");
    // With kHitMtd the distance becomes the negated depth: 1 - 0.8 + 0.5 = 0.7 gives -0.7. Without
    // the flag it is exactly zero and the normal is just the reversed direction; both normals
    // agree here only because up is also the shortest way out.
    ASSERT_TRUE(pk::sweep(pk::Vec3(0, -1, 0), 5.0f, sphere, start, box, pk::Transform(), pk::kHitMtd, mtd));
    EXPECT_NEAR(mtd.distance, -0.7f, 1e-3f);
    ExpectVec(mtd.normal, pk::Vec3(0, 1, 0), 1e-3f, "separating direction");
}

TEST(KitGeometrySweep, RefusesInvalidInput)
{
    const pk::Geometry sphere = pk::Geometry::sphere(0.5f);
    pk::SweepHit hit;
    // A marker value: it must survive the four refused calls below, which shows that a refusal
    // leaves the caller's hit untouched.
    hit.distance = 42.0f;
    for (float distance : {-1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(pk::sweep(pk::Vec3(0, -1, 0), distance, sphere, pk::Transform(pk::Vec3(0, 2, 0)), sphere, pk::Transform(), 0, hit));
    // With a valid radius of 0.5 this sweep would hit after 2 - 0.5 - 0.5 = 1, so the false comes
    // from the negative radius and not from a miss.
    EXPECT_FALSE(pk::sweep(pk::Vec3(0, -1, 0), 5.0f, pk::Geometry::sphere(-1.0f), pk::Transform(pk::Vec3(0, 2, 0)), sphere, pk::Transform(), 0, hit));
    EXPECT_EQ(hit.distance, 42.0f);
}

TEST(KitGeometryPenetration, OverlappingBoxesSeparateAlongTheShallowAxis)
{
    const pk::Geometry unit = pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f));
    pk::Vec3 direction;
    float depth = -1.0f;
    ASSERT_TRUE(pk::computePenetration(direction, depth, unit, pk::Transform(pk::Vec3(), pk::Quat(0, 0, 1, 0)), unit, pk::Transform(pk::Vec3(0.8f, 0, 0))));
    ExpectVec(direction, pk::Vec3(-1, 0, 0), 1e-3f, "direction");
    EXPECT_NEAR(depth, 0.2f, 1e-3f);
    EXPECT_FALSE(pk::computePenetration(direction, depth, unit, pk::Transform(), unit, pk::Transform(pk::Vec3(3, 0, 0))));
    // The depth still held about 0.2 from the call before, so a failed call must write the zero
    // itself.
    EXPECT_EQ(depth, 0.0f);
    EXPECT_TRUE(pk::overlap(unit, pk::Transform(), unit, pk::Transform(pk::Vec3(0.8f, 0, 0))));
    EXPECT_FALSE(pk::overlap(unit, pk::Transform(), unit, pk::Transform(pk::Vec3(1.1f, 0, 0))));
}

TEST(KitGeometryPointDistance, OutsideGivesTheSurfacePointInsideZero)
{
    const pk::Geometry sphere = pk::Geometry::sphere(1.0f);
    const pk::Transform pose(pk::Vec3(0, 0, 0));
    pk::Vec3 closest;
    // The result is the squared distance: the point is 3 - 1 = 2 from the surface, which gives 4.
    EXPECT_NEAR(pk::pointDistance(pk::Vec3(3, 0, 0), sphere, pose, &closest), 4.0f, 1e-4f);
    ExpectVec(closest, pk::Vec3(1, 0, 0), 1e-4f, "closest");
    EXPECT_EQ(pk::pointDistance(pk::Vec3(0, 0, 0), sphere, pose), 0.0f);
    EXPECT_EQ(pk::pointDistance(pk::Vec3(0.5f, 0, 0), pk::Geometry::box(pk::Vec3(1, 1, 1)), pose), 0.0f);
}

class KitSceneQuery : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        MakeScene();
    }
    // The direction has to be of unit length, as the scene query refuses others. The ray ends
    // after 100, so a test that reaches further calls pk::raycast itself.
    bool RayDown(const pk::Vec3& origin, pk::HitCallback<pk::SceneRaycastHit>& hits, pk::QueryFilterData data = {}, pk::QueryFilterCallback* filter = nullptr)
    {
        return pk::raycast(*scene, origin, pk::Vec3(0, -1, 0), 100.0f, hits, 0, data, filter);
    }
};

TEST_F(KitSceneQuery, ARayKeepsTheNearestBlock)
{
    AddStatic(pk::Geometry::sphere(0.5f), pk::Vec3(0, 0, 0), kQueryable);
    pk::RigidStatic* upper = AddStatic(pk::Geometry::box(pk::Vec3(1, 0.5f, 1)), pk::Vec3(0, 2, 0), kQueryable);
    AddStatic(pk::Geometry::sphere(0.5f), pk::Vec3(0, -3, 0), pk::kSimulationShape);  // not for queries
    pk::HitBuffer<pk::SceneRaycastHit> hits;
    ASSERT_TRUE(RayDown(pk::Vec3(0, 5, 0), hits));
    ASSERT_TRUE(hits.hasBlock);
    EXPECT_EQ(hits.block.actor, upper);
    // From y = 5 to the box's top at 2.5 is 2.5; with the box rejected, the sphere's top at 0.5
    // gives 4.5.
    EXPECT_NEAR(hits.block.distance, 2.5f, 1e-5f);
    EXPECT_EQ(hits.block.faceIndex, pk::kNoFace);

    // Rejecting the nearer shape lets the sphere below answer.
    RejectShape filter;
    filter.rejected = FirstShape(*upper);
    pk::QueryFilterData data;
    // The flag is added to the defaults, which let both static and dynamic actors through;
    // assigning it would drop that selection.
    data.flags |= pk::kQueryPrefilter;
    ASSERT_TRUE(RayDown(pk::Vec3(0, 5, 0), hits, data, &filter));
    EXPECT_NEAR(hits.block.distance, 4.5f, 1e-5f);
}

TEST_F(KitSceneQuery, StaticAndDynamicFlagsSelectActors)
{
    AddStatic(pk::Geometry::sphere(0.5f), pk::Vec3(0, 0, 0), kQueryable);
    pk::RigidDynamic* body = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(0, 2, 0), kQueryable);
    struct Case
    {
        uint32_t flags;
        // Null stands for the static sphere, which is recognised by its distance of 4.5 instead of
        // its pointer.
        pk::RigidActor* expected;
    } cases[] = {{pk::kQueryStatic | pk::kQueryDynamic, body}, {pk::kQueryStatic, nullptr}, {pk::kQueryDynamic, body}};
    for (const Case& c : cases)
    {
        pk::HitBuffer<pk::SceneRaycastHit> hits;
        pk::QueryFilterData data;
        data.flags = c.flags;
        ASSERT_TRUE(RayDown(pk::Vec3(0, 5, 0), hits, data));
        if (c.expected)
            EXPECT_EQ(hits.block.actor, c.expected) << c.flags;
        else
            EXPECT_NEAR(hits.block.distance, 4.5f, 1e-5f) << c.flags;
    }
}

// The 300 spheres stand in a column 1 apart, so the ray needs a reach of about 300. kQueryNoBlock
// turns the hits into touches, so the first sphere does not end the ray. They arrive as 128 + 128
// + 44, three batches.
TEST_F(KitSceneQuery, TouchesArriveInBatchesOf128AndTheCallbackMayStop)
{
    std::set<pk::RigidActor*> placed;
    for (int i = 0; i < 300; ++i)
        placed.insert(AddStatic(pk::Geometry::sphere(0.25f), pk::Vec3(0, -float(i), 0), kQueryable));
    pk::QueryFilterData data;
    data.flags |= pk::kQueryNoBlock;
    Gather<pk::SceneRaycastHit> all;
    ASSERT_TRUE(pk::raycast(*scene, pk::Vec3(0, 1, 0), pk::Vec3(0, -1, 0), 1000.0f, all, 0, data, nullptr));
    EXPECT_EQ(all.batches, 3);
    std::set<pk::RigidActor*> seen;
    for (const pk::SceneRaycastHit& hit : all.all)
        seen.insert(hit.actor);
    // Comparing sets leaves the order of the touches open.
    EXPECT_EQ(seen, placed);

    Gather<pk::SceneRaycastHit> first;
    first.stopAfter = 1;
    pk::raycast(*scene, pk::Vec3(0, 1, 0), pk::Vec3(0, -1, 0), 1000.0f, first, 0, data, nullptr);
    EXPECT_EQ(first.batches, 1);
    EXPECT_EQ(first.all.size(), 128u);
}

TEST_F(KitSceneQuery, TheTreeFollowsMovedAddedAndRemovedActors)
{
    pk::RigidStatic* moved = AddStatic(pk::Geometry::sphere(0.5f), pk::Vec3(10, 0, 0), kQueryable);
    pk::HitBuffer<pk::SceneRaycastHit> hits;
    EXPECT_FALSE(RayDown(pk::Vec3(0, 5, 0), hits));
    moved->setGlobalPose(pk::Transform(pk::Vec3(0, 0, 0)));
    ASSERT_TRUE(RayDown(pk::Vec3(0, 5, 0), hits));
    EXPECT_EQ(hits.block.actor, moved);

    // A shape moved on its actor and a detached shape.
    pk::Shape* shape = FirstShape(*moved);
    shape->setLocalPose(pk::Transform(pk::Vec3(0, 1, 0)));
    ASSERT_TRUE(RayDown(pk::Vec3(0, 5, 0), hits));
    // The local offset lifts the sphere's top to 1.5, and 5 - 1.5 = 3.5.
    EXPECT_NEAR(hits.block.distance, 3.5f, 1e-5f);
    moved->detachShape(*shape);
    EXPECT_FALSE(RayDown(pk::Vec3(0, 5, 0), hits));
    shape->release();

    // A falling body is found where the step left it.
    pk::RigidDynamic* body = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(0, 0, 0), kQueryable);
    Step(0.1f, 5);
    ASSERT_TRUE(RayDown(pk::Vec3(0, 5, 0), hits));
    // The expected distance is taken from the body's own pose, so the check does not depend on how
    // the step integrates the fall.
    EXPECT_NEAR(hits.block.distance, 5.0f - body->getGlobalPose().p.y - 0.5f, 1e-4f);
    scene->removeActor(*body);
    EXPECT_FALSE(RayDown(pk::Vec3(0, 5, 0), hits));
    scene->addActor(*body);
    EXPECT_TRUE(RayDown(pk::Vec3(0, 5, 0), hits));
}

// Steps only note what they moved; the tree catches up when a query starts: after several steps
// without a query, when the first queries after a step run on two threads at once, and with an
// actor that moved and left the scene before any query looked.
TEST_F(KitSceneQuery, StepsMoveTheTreeWhenTheNextQueryStarts)
{
    pk::RigidDynamic* body = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(0, 0, 0), kQueryable);
    pk::RigidDynamic* removed = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(3, 0, 0), kQueryable);
    Step(0.1f, 3);
    scene->removeActor(*removed);
    Step(0.1f, 2);
    // Reading the pose is not a query, so the tree is still behind when the two threads start.
    const float expected = 5.0f - body->getGlobalPose().p.y - 0.5f;
    float distances[2] = {0.0f, 0.0f};
    // Each call has its own buffer and writes its own slot, so the threads share only the scene. A
    // miss leaves 0, which fails the comparison below.
    auto query = [&](int i) {
        pk::HitBuffer<pk::SceneRaycastHit> hits;
        if (RayDown(pk::Vec3(0, 5, 0), hits))
            distances[i] = hits.block.distance;
    };
    std::thread other(query, 1);
    query(0);
    // The join must come before the distances are read, or the second slot could still be being
    // written.
    other.join();
    EXPECT_NEAR(distances[0], expected, 1e-4f);
    EXPECT_NEAR(distances[1], expected, 1e-4f);
    pk::HitBuffer<pk::SceneRaycastHit> hits;
    EXPECT_FALSE(RayDown(pk::Vec3(3, 5, 0), hits));
}

TEST_F(KitSceneQuery, OverlapsAndSweepsUseTheSameRules)
{
    pk::RigidStatic* box = AddStatic(pk::Geometry::box(pk::Vec3(2, 0.5f, 2)), pk::Vec3(0, 0, 0), kQueryable);
    AddStatic(pk::Geometry::sphere(0.5f), pk::Vec3(10, 0, 0), kQueryable);
    pk::HitBuffer<pk::SceneSweepHit> sweep;
    ASSERT_TRUE(pk::sweep(*scene, pk::Geometry::sphere(0.5f), pk::Transform(pk::Vec3(0, 5, 0)), pk::Vec3(0, -1, 0), 100.0f, sweep, 0, {}, nullptr));
    EXPECT_EQ(sweep.block.actor, box);
    EXPECT_NEAR(sweep.block.distance, 4.0f, 1e-4f);

    Gather<pk::SceneOverlapHit> overlaps;
    pk::QueryFilterData touch;
    touch.flags |= pk::kQueryNoBlock;
    ASSERT_TRUE(pk::overlap(*scene, pk::Geometry::sphere(1.0f), pk::Transform(pk::Vec3(1, 1, 1)), overlaps, touch, nullptr));
    // The box's nearest point to the sphere's centre is (1, 0.5, 1), 0.5 away and inside the
    // radius of 1; the sphere at x = 10 is out of reach.
    ASSERT_EQ(overlaps.all.size(), 1u);
    EXPECT_EQ(overlaps.all[0].actor, box);

    // Any-hit ends at the first accepted shape and reports it as the block.
    pk::HitBuffer<pk::SceneOverlapHit> check;
    pk::QueryFilterData any;
    any.flags |= pk::kQueryAnyHit | pk::kQueryNoBlock;
    // The big sphere covers both actors and either may be accepted first, so only the presence of
    // a block is checked.
    EXPECT_TRUE(pk::overlap(*scene, pk::Geometry::sphere(100.0f), pk::Transform(), check, any, nullptr));
    EXPECT_TRUE(check.hasBlock);
}

// In order: a direction of length 2, a NaN distance, a negative half extent and a negative
// distance. The sphere lies in the path of these queries, and each refusal must add exactly one
// error, four in total.
TEST_F(KitSceneQuery, InvalidInputIsRefusedAndReported)
{
    AddStatic(pk::Geometry::sphere(0.5f), pk::Vec3(0, 0, 0), kQueryable);
    pk::HitBuffer<pk::SceneRaycastHit> ray;
    pk::HitBuffer<pk::SceneSweepHit> sweep;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(pk::raycast(*scene, pk::Vec3(0, 5, 0), pk::Vec3(0, -2, 0), 10.0f, ray, 0, {}, nullptr));
    EXPECT_FALSE(pk::raycast(*scene, pk::Vec3(0, 5, 0), pk::Vec3(0, -1, 0), nan, ray, 0, {}, nullptr));
    EXPECT_FALSE(pk::sweep(*scene, pk::Geometry::box(pk::Vec3(-1, 1, 1)), pk::Transform(pk::Vec3(0, 5, 0)), pk::Vec3(0, -1, 0), 10.0f, sweep, 0, {}, nullptr));
    EXPECT_FALSE(pk::sweep(*scene, pk::Geometry::sphere(0.5f), pk::Transform(pk::Vec3(0, 5, 0)), pk::Vec3(0, -1, 0), -1.0f, sweep, 0, {}, nullptr));
    EXPECT_EQ(errors.codes.size(), 4u);
}
} // namespace kittest
