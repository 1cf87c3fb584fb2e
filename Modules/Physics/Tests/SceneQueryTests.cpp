/*
 * Checks raycasts, sweeps, overlaps, penetration and closest points against shapes placed where
 * the right answer can be worked out by hand. The fixture makes static spheres and boxes and calls
 * the shared PhysicsQuery object. Further tests go a level lower and drive the filters and array
 * writers directly, as the queries would. Results that come as a list are compared as sets where
 * the scene's visiting order is not fixed. Out values are given marks beforehand where a miss must
 * leave them alone.
 */
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>
#include "External/PhysicsKit/Actor.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/QueryFilter.h"
#include "Runtime/Geometry/Ray.h"

namespace physicstests
{
namespace
{
const uint32_t kAllLayers = ~0u;
const Ray kDownFromAbove(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
const Vector3f kDown(0.0f, -1.0f, 0.0f);
const float kInfinity = std::numeric_limits<float>::infinity();

void ExpectNear(const Vector3f& got, const Vector3f& want, float tolerance, const char* what = "")
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Order and duplicates are lost in the set, so a caller that cares about repeated hits has to
// check the size of the list as well.
std::set<Collider*> CollidersOf(const dynamic_array<RaycastHit>& hits)
{
    std::set<Collider*> colliders;
    for (const RaycastHit& hit : hits)
        colliders.insert(hit.collider);
    return colliders;
}

// The value the kit's call log shows for the newest call with the prefix.
float LoggedValue(const char* prefix)
{
    // The number is parsed from the text right behind the prefix, so the prefix must end where the
    // number starts. With no such call the result is -1, which no expected value here equals.
    const char* line = pk::calllog::lastWithPrefix(prefix);
    return line ? std::strtof(line + std::strlen(prefix), nullptr) : -1.0f;
}

// Keeps colliders in the order they are visited, with repeats, so that a collider visited twice
// would show.
class Recorder : public ColliderVisitor
{
public:
    void Visit(Collider* collider) override { visited.push_back(collider); }
    std::vector<Collider*> visited;
};
} // namespace

class SceneQueries : public PhysicsWorld
{
protected:
    // Has no body, so it is static. The result is a reference to a component owned by its
    // GameObject.
    Collider& Sphere(const Vector3f& position, float radius = 0.5f)
    {
        SphereCollider& sphere = *Get<SphereCollider>(Make("Sphere", position, {SphereCollider::GetTypeStatic()}));
        sphere.SetRadius(radius);
        return sphere;
    }
    Collider& Box(const Vector3f& position, const Vector3f& size = Vector3f(1.0f, 1.0f, 1.0f))
    {
        BoxCollider& box = *Get<BoxCollider>(Make("Box", position, {BoxCollider::GetTypeStatic()}));
        box.SetSize(size);
        return box;
    }
    const PhysicsQuery& query = GetPhysicsQuery();
};

TEST_F(SceneQueries, RaysMeetTheClosedForms)
{
    Collider& sphere = Sphere(Vector3f());
    RaycastHit hit;
    ASSERT_TRUE(query.Raycast(kDownFromAbove, hit, 100.0f, kAllLayers, kTriggerHitFromSettings));
    // The ray starts at y = 5 and the sphere's top is at 0.5, so the distance is 4.5. The shorter
    // cast of 4.0 below therefore stops before reaching it.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    ExpectNear(hit.point, Vector3f(0.0f, 0.5f, 0.0f), 1e-4f);
    ExpectNear(hit.normal, Vector3f(0.0f, 1.0f, 0.0f), 1e-4f);
    EXPECT_EQ(hit.faceID, -1);
    EXPECT_EQ(hit.collider, &sphere);
    EXPECT_TRUE(query.RaycastTest(kDownFromAbove, 100.0f, kAllLayers, kTriggerHitFromSettings));
    EXPECT_FALSE(query.RaycastTest(kDownFromAbove, 4.0f, kAllLayers, kTriggerHitFromSettings));

    // From inside the sphere no form reports it.
    const Ray inside(Vector3f(0.0f, 0.1f, 0.0f), kDown);
    RaycastHit untouched;
    // A mark that no hit would produce: a miss must leave the caller's hit unwritten.
    untouched.distance = 42.0f;
    EXPECT_FALSE(query.Raycast(inside, untouched, 100.0f, kAllLayers, kTriggerHitFromSettings));
    EXPECT_EQ(untouched.distance, 42.0f);
    EXPECT_FALSE(query.RaycastTest(inside, 100.0f, kAllLayers, kTriggerHitFromSettings));
    dynamic_array<RaycastHit> all;
    query.RaycastAll(inside, 100.0f, kAllLayers, kTriggerHitFromSettings, all);
    EXPECT_TRUE(all.empty());
}

TEST_F(SceneQueries, SweepsMeetTheClosedForms)
{
    Collider& floor = Box(Vector3f(), Vector3f(4.0f, 1.0f, 4.0f));
    RaycastHit hit;
    const Vector3f start(0.0f, 5.0f, 0.0f);
    // Both ends are the same point, so the capsule is a sphere. Its centre can travel from y = 5
    // down to 0.5 + 0.5 = 1, a distance of 4.
    ASSERT_TRUE(query.CapsuleCast(start, start, 0.5f, kDown, hit, 100.0f, kAllLayers, kTriggerHitFromSettings));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    ExpectNear(hit.point, Vector3f(0.0f, 0.5f, 0.0f), 1e-4f);
    EXPECT_EQ(hit.collider, &floor);

    // A unit box whose bottom is 2 above the floor's top.
    GameObject& crate = Make("Crate", Vector3f(0.0f, 3.0f, 0.0f), {BoxCollider::GetTypeStatic(), Rigidbody::GetTypeStatic()});
    Rigidbody& body = *Get<Rigidbody>(crate);
    RaycastHit swept;
    ASSERT_TRUE(body.SweepTest(kDown, swept, 10.0f, kTriggerHitFromSettings));
    // The crate's bottom is at 3 - 0.5 = 2.5 and the floor's top at 0.5.
    EXPECT_NEAR(swept.distance, 2.0f, 1e-3f);
    EXPECT_EQ(swept.collider, &floor);
    dynamic_array<RaycastHit> all;
    body.SweepTestAll(kDown, 10.0f, kTriggerHitFromSettings, all);
    // The sweep starts inside the crate's own collider, which must not be among the hits.
    EXPECT_EQ(CollidersOf(all), std::set<Collider*>{&floor});

    // Starting inside: the all-hit cast reports the box at distance 0 with the point zero.
    dynamic_array<RaycastHit> inside;
    // The floor reaches up to y = 0.5, so a sphere of radius 0.1 at 0.2 starts wholly inside it.
    const Vector3f within(0.0f, 0.2f, 0.0f);
    query.CapsuleCastAll(within, within, 0.1f, kDown, 10.0f, kAllLayers, kTriggerHitFromSettings, inside);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].distance, 0.0f);
    EXPECT_EQ(inside[0].point, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(inside[0].u, 0.0f);
    EXPECT_EQ(inside[0].v, 0.0f);
    // The single-hit cast does not report what it starts in.
    EXPECT_FALSE(query.CapsuleCast(within, within, 0.1f, kDown, hit, 10.0f, kAllLayers, kTriggerHitFromSettings));
}

TEST_F(SceneQueries, UnboundedDistancesAndRadiiReachTheSceneAsTheLargestValues)
{
    Sphere(Vector3f());
    pk::calllog::setEnabled(true);
    RaycastHit hit;
    EXPECT_TRUE(query.Raycast(kDownFromAbove, hit, kInfinity, kAllLayers, kTriggerHitFromSettings));
    // Infinity is replaced by the largest finite float before the scene sees it.
    EXPECT_EQ(LoggedValue("Scene::raycast("), 3.4028235e38f);
    dynamic_array<Collider*> colliders;
    query.OverlapSphere(Vector3f(), kInfinity, kAllLayers, kTriggerHitFromSettings, colliders);
    // The cap on a radius is much lower than that on a distance. Its square, about 8.5e37, still
    // fits into a float.
    EXPECT_EQ(LoggedValue("Scene::overlap(sphere "), 9.2233715e18f);
    EXPECT_EQ(colliders.size(), 1u);
}

// The box lies within reach of each query, so a valid size or distance would find it and an empty
// result comes from the bad value alone. Infinity is refused here for sweep distances and for
// sizes, unlike in a raycast or a sphere overlap.
TEST_F(SceneQueries, BadSizesAndDistancesFindNothing)
{
    Box(Vector3f());
    const Vector3f above(0.0f, 3.0f, 0.0f);
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {-1.0f, kInfinity, nan})
    {
        RaycastHit hit;
        dynamic_array<RaycastHit> hits;
        dynamic_array<Collider*> colliders;
        EXPECT_FALSE(query.BoxCast(above, Vector3f(0.5f, 0.5f, 0.5f), identity, kDown, hit, bad, kAllLayers, 0)) << bad;
        EXPECT_FALSE(query.CapsuleCast(above, above, bad, kDown, hit, 10.0f, kAllLayers, 0)) << bad;
        query.BoxCastAll(above, Vector3f(bad, 0.5f, 0.5f), identity, kDown, 10.0f, kAllLayers, 0, hits);
        EXPECT_TRUE(hits.empty()) << bad;
        query.OverlapBox(Vector3f(), Vector3f(bad, 1.0f, 1.0f), identity, kAllLayers, 0, colliders);
        EXPECT_TRUE(colliders.empty()) << bad;
        EXPECT_FALSE(query.CheckCapsule(Vector3f(), above, bad, kAllLayers, 0)) << bad;
    }
}

TEST_F(SceneQueries, NonAllocatingFormsStopAtTheCapacity)
{
    // With this on, a query first pushes pending transform changes into the scene, which is what
    // the checks on the actor's pose make visible.
    manager->SetAutoSyncTransforms(true);
    Collider& moved = Sphere(Vector3f(10.0f, 0.0f, 0.0f));
    // Capacity 0 answers at once: the pending move is not pushed into the scene.
    TransformOf(moved.GetGameObject()).SetPosition(Vector3f());
    RaycastHit hits[4];
    EXPECT_EQ(query.RaycastNonAlloc(kDownFromAbove, hits, 0, 100.0f, kAllLayers, 0), 0);
    EXPECT_EQ(moved.GetShape()->getActor()->getGlobalPose().p.x, 10.0f);
    // With room for hits the query does synchronise, finds the sphere at its new place and reports
    // it.
    EXPECT_EQ(query.RaycastNonAlloc(kDownFromAbove, hits, 4, 100.0f, kAllLayers, 0), 1);
    EXPECT_EQ(hits[0].collider, &moved);

    for (int i = 0; i < 4; ++i)
        Sphere(Vector3f(0.1f * float(i + 1), 0.0f, 0.0f));
    Collider* colliders[5] = {};
    EXPECT_EQ(query.OverlapSphereNonAlloc(Vector3f(), 1.0f, colliders, 2, kAllLayers, 0), 2);
    // The entry just past the capacity must stay null although five spheres overlap.
    EXPECT_EQ(colliders[2], nullptr);
    EXPECT_EQ(query.OverlapSphereNonAlloc(Vector3f(), 1.0f, colliders, 5, kAllLayers, 0), 5);
}

TEST_F(SceneQueries, RaycastAllReportsEveryColliderAcrossTouchBatches)
{
    std::set<Collider*> placed;
    // The spheres are 1 apart with a radius of 0.25, so none touch and the ray crosses each one
    // separately.
    for (int i = 0; i < 300; ++i)
        placed.insert(&Sphere(Vector3f(0.0f, -float(i), 0.0f), 0.25f));
    dynamic_array<RaycastHit> hits;
    query.RaycastAll(Ray(Vector3f(0.0f, 1.0f, 0.0f), kDown), kInfinity, kAllLayers, 0, hits);
    // The size and the set together show that each collider is reported, and reported once.
    EXPECT_EQ(hits.size(), 300u);
    EXPECT_EQ(CollidersOf(hits), placed);
}

TEST_F(SceneQueries, TriggerRulesLayersAndSwitchedOffBodies)
{
    Collider& trigger = Sphere(Vector3f());
    trigger.SetIsTrigger(true);
    // The skip and hit rules win over the setting, so they are paired with the opposite one. The
    // third rule must follow the setting both ways.
    struct Case
    {
        int rule;
        bool settingHitsTriggers;
        bool hit;
    } cases[] = {{kTriggerHitSkip, true, false}, {kTriggerHitHit, false, true}, {kTriggerHitFromSettings, true, true}, {kTriggerHitFromSettings, false, false}};
    for (const Case& c : cases)
    {
        manager->SetQueriesHitTriggers(c.settingHitsTriggers);
        EXPECT_EQ(query.RaycastTest(kDownFromAbove, 100.0f, kAllLayers, c.rule), c.hit) << c.rule << " " << c.settingHitsTriggers;
    }
    trigger.SetIsTrigger(false);

    trigger.GetGameObject().SetLayer(8);
    EXPECT_FALSE(query.RaycastTest(kDownFromAbove, 100.0f, ~(1u << 8), 0));
    // 256 is 1 << 8, the bit of the layer the sphere was just put on.
    EXPECT_TRUE(query.RaycastTest(kDownFromAbove, 100.0f, 256u, 0));

    // A body that detects no collisions is passed by; the static sphere below still answers.
    GameObject& ball = Make("Ball", Vector3f(0.0f, 2.0f, 0.0f), {SphereCollider::GetTypeStatic(), Rigidbody::GetTypeStatic()});
    // The ball's top at y = 2.5 is nearer than the sphere's, so it would be the hit if its body
    // were not skipped.
    Get<Rigidbody>(ball)->SetDetectCollisions(false);
    RaycastHit hit;
    ASSERT_TRUE(query.Raycast(kDownFromAbove, hit, 100.0f, kAllLayers, 0));
    EXPECT_EQ(hit.collider, &trigger);
}

TEST_F(SceneQueries, AQueryOnBehalfOfAColliderSkipsWhatItIgnores)
{
    Collider& upper = Sphere(Vector3f(0.0f, 2.0f, 0.0f));
    Collider& lower = Sphere(Vector3f());
    // Placed far to the side, so the collider that asks cannot be hit itself.
    Collider& asking = Sphere(Vector3f(20.0f, 0.0f, 0.0f));
    asking.SetIgnoreCollision(&upper, true);
    pk::QueryFilterData data;
    data.flags = pk::kQueryStatic | pk::kQueryDynamic | pk::kQueryPrefilter;
    // Puts the asking collider's identity into the filter words, from which the filter can find
    // its ignore list. The prefilter flag above is needed for the filter to be called.
    Collider::ToFilterWords(&asking, data.data.word1, data.data.word3);
    QueryFilter filter(pk::kQueryHitBlock, kAllLayers, true);
    pk::HitBuffer<pk::SceneRaycastHit> hits;
    ASSERT_TRUE(pk::raycast(*GetPhysicsScene(), pk::Vec3(0, 5, 0), pk::Vec3(0, -1, 0), 100.0f, hits, 15, data, &filter));
    EXPECT_EQ(ColliderOf(hits.block), &lower);
    // All-zero filter data consults no ignore list.
    ASSERT_TRUE(pk::raycast(*GetPhysicsScene(), pk::Vec3(0, 5, 0), pk::Vec3(0, -1, 0), 100.0f, hits, 15, pk::QueryFilterData(), &filter));
    // The same filter now lets the upper sphere through, since nothing in the data names an asking
    // collider.
    EXPECT_EQ(ColliderOf(hits.block), &upper);
}

TEST_F(SceneQueries, WritersAndTheCollectingFilterKeepTheFirstEntries)
{
    std::vector<Collider*> placed;
    for (int i = 0; i < 5; ++i)
        placed.push_back(&Sphere(Vector3f(0.1f * float(i), 0.0f, 0.0f)));
    pk::SceneOverlapHit batch[5];
    for (int i = 0; i < 5; ++i)
        batch[i].shape = placed[i]->GetShape();
    // The writer asks to go on only if the whole batch fitted. Five touches into five places count
    // as fitting, while three places stop it after the third touch and none stop it at once.
    struct Case
    {
        int capacity;
        int written;
        bool goesOn;
    } cases[] = {{3, 3, false}, {5, 5, true}, {0, 0, false}};
    for (const Case& c : cases)
    {
        Collider* out[5] = {};
        pk::SceneOverlapHit touches[kQueryTouchBatch];
        ColliderArrayWriter writer(touches, out, c.capacity);
        EXPECT_EQ(writer.processTouches(batch, 5), c.goesOn) << c.capacity;
        EXPECT_EQ(writer.Written(), c.written) << c.capacity;
        EXPECT_TRUE(std::equal(out, out + c.written, placed.begin())) << c.capacity;
    }

    // The collecting filter keeps the first two shapes in the scene's visiting order.
    dynamic_array<Collider*> visitingOrder;
    // The order in which the scene visits shapes need not be the order of creation, so it is taken
    // from a query without a limit first.
    query.OverlapSphere(Vector3f(), 2.0f, kAllLayers, 0, visitingOrder);
    ASSERT_EQ(visitingOrder.size(), 5u);
    dynamic_array<QueryCandidate> heightFields, others;
    CollectingQueryFilter collecting(kAllLayers, true, heightFields, others, 2);
    pk::HitBuffer<pk::SceneOverlapHit> none;
    pk::QueryFilterData data;
    data.flags = pk::kQueryStatic | pk::kQueryDynamic | pk::kQueryPrefilter;
    // Nothing is reported as a hit, because the filter puts the candidates into its own lists and
    // keeps them out of the buffer.
    EXPECT_FALSE(pk::overlap(*GetPhysicsScene(), pk::Geometry::sphere(2.0f), pk::Transform(), none, data, &collecting));
    ASSERT_EQ(others.size(), 2u);
    EXPECT_TRUE(heightFields.empty());
    // A shape's userData points to its Collider, which is why it can be compared with the query's
    // results.
    EXPECT_EQ(others[0].shape->userData, visitingOrder[0]);
    EXPECT_EQ(others[1].shape->userData, visitingOrder[1]);
}

TEST_F(SceneQueries, PenetrationAndClosestPoint)
{
    Collider& a = Box(Vector3f());
    Collider& b = Box(Vector3f(0.8f, 0.0f, 0.0f));
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f direction;
    float distance = 0.0f;
    // The unit boxes are 0.8 apart, so they overlap by 1 - 0.8 = 0.2. The direction is the way the
    // first box has to move to get free.
    ASSERT_TRUE(query.ComputePenetration(a, Vector3f(), identity, b, Vector3f(0.8f, 0.0f, 0.0f), identity, direction, distance));
    ExpectNear(direction, Vector3f(-1.0f, 0.0f, 0.0f), 1e-3f);
    EXPECT_NEAR(distance, 0.2f, 1e-3f);
    // The given poses count, not where the colliders are.
    EXPECT_FALSE(query.ComputePenetration(a, Vector3f(-5.0f, 0.0f, 0.0f), identity, b, Vector3f(0.8f, 0.0f, 0.0f), identity, direction, distance));

    a.SetEnabled(false);
    Vector3f untouched(7.0f, 7.0f, 7.0f);
    float untouchedDistance = 7.0f;
    // A disabled collider cannot be tested. The call fails and must leave both out values as they
    // were.
    EXPECT_FALSE(query.ComputePenetration(a, Vector3f(), identity, b, Vector3f(0.8f, 0.0f, 0.0f), identity, untouched, untouchedDistance));
    EXPECT_EQ(untouched, Vector3f(7.0f, 7.0f, 7.0f));
    EXPECT_EQ(untouchedDistance, 7.0f);
    // For the disabled collider the query point itself comes back.
    EXPECT_EQ(query.ClosestPoint(a, Vector3f(), identity, Vector3f(3.0f, 0.0f, 0.0f)), Vector3f(3.0f, 0.0f, 0.0f));

    Collider& sphere = Sphere(Vector3f(0.0f, 10.0f, 0.0f));
    const Vector3f centre(0.0f, 10.0f, 0.0f);
    // A point inside the shape is its own closest point. From outside, at y = 13, the answer is
    // the sphere's top at 10 + 0.5.
    EXPECT_EQ(query.ClosestPoint(sphere, centre, identity, centre), centre);
    ExpectNear(query.ClosestPoint(sphere, centre, identity, Vector3f(0.0f, 13.0f, 0.0f)), Vector3f(0.0f, 10.5f, 0.0f), 1e-4f);
}

TEST_F(SceneQueries, BoxVisitsHonourTheLayerMaskAndTriggerRule)
{
    Collider& onLayer3 = Box(Vector3f());
    onLayer3.GetGameObject().SetLayer(3);
    Collider& onDefault = Box(Vector3f(0.5f, 0.0f, 0.0f));
    Collider& trigger = Box(Vector3f(-0.5f, 0.0f, 0.0f));
    trigger.SetIsTrigger(true);
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    Recorder recorder;
    // A mask of 1 admits layer 0 only, which drops the box on layer 3. The trigger is on layer 0
    // as well, so it takes the rule to drop it.
    query.OverlapBoxVisit(Vector3f(), Vector3f(2.0f, 2.0f, 2.0f), identity, 1u, kTriggerHitSkip, recorder);
    EXPECT_EQ(recorder.visited, std::vector<Collider*>{&onDefault});
    recorder.visited.clear();
    query.OverlapBoxVisit(Vector3f(), Vector3f(2.0f, 2.0f, 2.0f), identity, kAllLayers, kTriggerHitHit, recorder);
    EXPECT_EQ(std::set<Collider*>(recorder.visited.begin(), recorder.visited.end()), (std::set<Collider*>{&onLayer3, &onDefault, &trigger}));
}

TEST_F(SceneQueries, ChecksAndOverlapsOfEachShape)
{
    Collider& box = Box(Vector3f());
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    // The box's top is at 0.5. A radius of 0.5 at height 0.9 reaches down to 0.4 and touches,
    // while at height 3 it reaches only 2.5.
    struct Case
    {
        const char* name;
        Vector3f at;
        bool touches;
    } cases[] = {{"near", Vector3f(0.0f, 0.9f, 0.0f), true}, {"apart", Vector3f(0.0f, 3.0f, 0.0f), false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(query.CheckSphere(c.at, 0.5f, kAllLayers, 0), c.touches) << c.name;
        EXPECT_EQ(query.CheckBox(c.at, Vector3f(0.5f, 0.5f, 0.5f), identity, kAllLayers, 0), c.touches) << c.name;
        EXPECT_EQ(query.CheckCapsule(c.at - Vector3f(1.0f, 0.0f, 0.0f), c.at + Vector3f(1.0f, 0.0f, 0.0f), 0.5f, kAllLayers, 0), c.touches) << c.name;
        dynamic_array<Collider*> found;
        query.OverlapCapsule(c.at, c.at + Vector3f(0.0f, 1.0f, 0.0f), 0.5f, kAllLayers, 0, found);
        EXPECT_EQ(found.size(), c.touches ? 1u : 0u) << c.name;
        Collider* written[2] = {};
        EXPECT_EQ(query.OverlapBoxNonAlloc(c.at, Vector3f(0.5f, 0.5f, 0.5f), identity, written, 2, kAllLayers, 0), c.touches ? 1 : 0) << c.name;
    }
    // The box is on layer 0, the one layer this mask leaves out, so the same sphere that touched
    // above finds nothing.
    EXPECT_FALSE(query.CheckSphere(Vector3f(0.0f, 0.9f, 0.0f), 0.5f, ~1u, 0));
    (void)box;
}

// Capsules lie along their local X axis, so the pose has to turn X towards p1 as seen from p0,
// with the centre at the midpoint and half the length as half height. A segment along -X needs a
// half turn, for which the axis is not unique. A segment of no length gets the same direction, -X,
// and a half height of 0.
TEST(CapsuleQueryPose, TurnsXOntoTheSegment)
{
    struct Case
    {
        Vector3f p0, p1;
        Vector3f axis;
        float halfHeight;
    } cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 1, 0), 1.0f},
        {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(-1, 0, 0), 1.0f},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(-1, 0, 0), 0.0f},
        {Vector3f(0, 0, 0), Vector3f(0, 0, -4), Vector3f(0, 0, -1), 2.0f},
    };
    for (const Case& c : cases)
    {
        Vector3f centre;
        Quaternionf rotation;
        float halfHeight;
        CapsuleQueryPose(c.p0, c.p1, centre, rotation, halfHeight);
        EXPECT_EQ(halfHeight, c.halfHeight);
        ExpectNear(centre, (c.p0 + c.p1) * 0.5f, 1e-6f);
        // The turned axis is compared rather than the quaternion, because different quaternions
        // can carry X to the same direction.
        ExpectNear(RotateVectorByQuaternion(rotation, Vector3f(1, 0, 0)), c.axis, 1e-5f);
    }
}
} // namespace physicstests
