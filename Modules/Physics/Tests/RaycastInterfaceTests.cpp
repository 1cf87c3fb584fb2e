/*
 * Checks particle collisions, particle trigger tests and ray queries against small scenes whose
 * answers can be worked out by hand. Tests pack particles into four-lane chunks, and the fixture's
 * Collide leaves the results in its collisions and forces arrays for comparison. Forces travel in
 * stages: collision only collects records, ApplyParticleForces hands them to bodies by instance
 * ID, and a simulation step then shows them as velocity. The last test calls the interface from
 * several threads and holds the answers against a serial run.
 */
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"

#include <cmath>
#include <limits>
#include <thread>
#include "Modules/Physics/PhysicsRaycast.h"
#include "Modules/Physics/QueryFilter.h"
#include "Modules/Physics/RaycastHit.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace physicstests
{
namespace
{
// NaN spreads through arithmetic and fails EXPECT_NEAR, so a filler lane that leaks into a checked
// value shows up.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One particle in lane 0; the other lanes hold what the filler gives.
ParticleCollisionChunk Chunk(const Vector3f& start, const Vector3f& end, float radius, float filler = kNaN)
{
    ParticleCollisionChunk chunk;
    for (int lane = 0; lane < 4; ++lane)
    {
        chunk.particleIndex[lane] = lane == 0 ? 7 : -1;
        chunk.startX[lane] = chunk.startY[lane] = chunk.startZ[lane] = filler;
        chunk.endX[lane] = chunk.endY[lane] = chunk.endZ[lane] = filler;
        chunk.radius[lane] = filler;
    }
    chunk.startX[0] = start.x, chunk.startY[0] = start.y, chunk.startZ[0] = start.z;
    chunk.endX[0] = end.x, chunk.endY[0] = end.y, chunk.endZ[0] = end.z;
    chunk.radius[0] = radius;
    return chunk;
}

Vector3f V(const ParticleVector3& v) { return Vector3f(v.x, v.y, v.z); }

void ExpectClose(const Vector3f& got, const Vector3f& want, float tolerance, const char* what = "")
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}
} // namespace

class ParticleCollisions : public PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        raycast = GetRaycastInterface();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the
        // pointer without checking it.
        ASSERT_NE(raycast, nullptr);
    }
    // A 4 x 1 x 4 box whose top is at y = 0.5, with a body when asked.
    Collider& Floor(bool withBody = false)
    {
        // The lists are named because a braced list cannot stand in a conditional expression; as
        // locals they also outlive the call to Make.
        std::initializer_list<const RTTI*> plain = {BoxCollider::GetTypeStatic()};
        std::initializer_list<const RTTI*> body = {BoxCollider::GetTypeStatic(), Rigidbody::GetTypeStatic()};
        GameObject& go = Make("Floor", Vector3f(), withBody ? body : plain);
        Get<BoxCollider>(go)->SetSize(Vector3f(4.0f, 1.0f, 4.0f));
        // Gravity is off so that a downward velocity is not its doing; ForcesReachLiveBodiesOnly
        // relies on this.
        if (Rigidbody* rigidbody = Get<Rigidbody>(go))
            rigidbody->SetUseGravity(false);
        return *Get<BoxCollider>(go);
    }
    // Clears both arrays first, so tests can index records from 0 after a call. It passes one
    // chunk and a particle count of one, which leaves lanes 1 to 3 past the end.
    void Collide(const ParticleCollisionChunk& chunk, float step = 0.02f)
    {
        collisions.clear();
        forces.clear();
        raycast->CollideParticles(step, &chunk, 1, 1, settings, collisions, forces);
    }
    RaycastInterface* raycast = nullptr;
    ParticleCollisionSettings settings;
    dynamic_array<ParticleCollisionRecord> collisions;
    dynamic_array<ParticleForceRecord> forces;
};

TEST_F(ParticleCollisions, AFallingParticleStopsItsRadiusAboveTheSurface)
{
    Collider& floor = Floor();
    Collide(Chunk(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(), 0.1f));
    ASSERT_EQ(collisions.size(), 1u);
    // Copied, not referenced: the Collide calls below clear and refill the array.
    const ParticleCollisionRecord record = collisions[0];
    EXPECT_EQ(record.particleIndex, 7);
    EXPECT_NEAR(record.contact.y, 0.6f, 1e-3f);
    ExpectClose(V(record.normal), Vector3f(0.0f, 1.0f, 0.0f), 1e-4f);
    ExpectClose(V(record.direction), Vector3f(0.0f, -1.0f, 0.0f), 1e-6f);
    EXPECT_EQ(record.colliderInstanceID, floor.GetInstanceID());
    EXPECT_EQ(record.bodyOrColliderInstanceID, floor.GetInstanceID());
    EXPECT_TRUE(forces.empty());

    // Lanes past the particle count change nothing, whatever they hold.
    for (float filler : {0.0f, 1e30f, -5.0f})
    {
        Collide(Chunk(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(), 0.1f, filler));
        ASSERT_EQ(collisions.size(), 1u) << filler;
        EXPECT_EQ(std::memcmp(&collisions[0], &record, sizeof(record)), 0) << filler;
    }
}

TEST_F(ParticleCollisions, EdgeCasesOfTheSweep)
{
    Collider& floor = Floor();
    // At rest and deeper in than its skin: pushed out, with the normal reversed.
    Collide(Chunk(Vector3f(0.0f, 0.45f, 0.0f), Vector3f(0.0f, 0.45f, 0.0f), 0.1f));
    ASSERT_EQ(collisions.size(), 1u);
    ExpectClose(V(collisions[0].normal), Vector3f(0.0f, -1.0f, 0.0f), 1e-3f);
    // Start equals end, so there is no direction of travel, and the zero tolerance asks for a zero
    // vector. The contact is still at 0.5 + 0.1 although the particle began at 0.45.
    ExpectClose(V(collisions[0].direction), Vector3f(), 0.0f);
    EXPECT_NEAR(collisions[0].contact.y, 0.6f, 1e-3f);

    // No shapes allowed: nothing at all.
    settings.maxCollisionShapes = 0;
    Collide(Chunk(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(), 0.1f));
    EXPECT_TRUE(collisions.empty());
    // Restored before the trigger case, which would otherwise find no collision for the wrong
    // reason.
    settings.maxCollisionShapes = 8;

    // A trigger is passed through.
    floor.SetIsTrigger(true);
    Collide(Chunk(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(), 0.1f));
    EXPECT_TRUE(collisions.empty());
}

TEST_F(ParticleCollisions, ForcesOnBodies)
{
    Collider& floor = Floor(true);
    Rigidbody& body = *floor.GetRigidbody();
    settings.colliderForce = 2.0f;
    // The factor 0.5235988 equals the volume of a sphere of radius 0.5, 4/3 * pi * 0.125, so the
    // by-size row expects about 1.047 instead of 2.
    struct Case
    {
        const char* name;
        bool kinematic;
        float step;
        bool bySize;
        float magnitude;  // 0: no force record
    } cases[] = {
        {"plain", false, 0.02f, false, 2.0f},
        {"by size at radius 0.5", false, 0.02f, true, 2.0f * 0.5235988f},
        {"kinematic body", true, 0.02f, false, 0.0f},
        {"step of zero", false, 0.0f, false, 0.0f},
        {"step not finite", false, kNaN, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        body.SetIsKinematic(c.kinematic);
        settings.multiplyColliderForceByParticleSize = c.bySize;
        Collide(Chunk(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(), 0.5f), c.step);
        // A collision is expected in every row: a kinematic body or an unusable step suppresses
        // the force record, not the contact.
        ASSERT_EQ(collisions.size(), 1u) << c.name;
        EXPECT_EQ(collisions[0].bodyOrColliderInstanceID, body.GetInstanceID()) << c.name;
        ASSERT_EQ(forces.size(), c.magnitude > 0.0f ? 1u : 0u) << c.name;
        if (forces.empty())
            continue;
        ExpectClose(V(forces[0].force), Vector3f(0.0f, -c.magnitude, 0.0f), 1e-5f, c.name);
        // The particle's centre where it meets the surface.
        EXPECT_NEAR(forces[0].position.y, 1.0f, 1e-3f) << c.name;
        EXPECT_EQ(forces[0].bodyInstanceID, body.GetInstanceID()) << c.name;
    }
}

TEST_F(ParticleCollisions, ForcesReachLiveBodiesOnly)
{
    Collider& floor = Floor(true);
    Rigidbody& body = *floor.GetRigidbody();
    settings.colliderForce = 50.0f;
    Collide(Chunk(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(), 0.5f));
    ASSERT_EQ(forces.size(), 1u);
    raycast->ApplyParticleForces(forces);
    Step();
    EXPECT_LT(body.GetVelocity().y, 0.0f);

    // The body goes between collection and application: its record finds nothing.
    const dynamic_array<ParticleForceRecord> kept(forces);
    // The reference dangles from here on. The kept record names the body by instance ID, so it
    // holds no stale pointer.
    DestroyObjectChecked(&body);
    raycast->ApplyParticleForces(kept);
    Step();
}

TEST_F(ParticleCollisions, HitGameObjectIsTheBodysForAChildCollider)
{
    // The parent has a body but no collider, so the hit names the child's collider while the game
    // object comes from the body above it.
    GameObject& parent = Make("Body", Vector3f(), {Rigidbody::GetTypeStatic()});
    Get<Rigidbody>(parent)->SetUseGravity(false);
    GameObject& child = Make("Part", Vector3f(), {BoxCollider::GetTypeStatic()}, &TransformOf(parent));
    RaycastHit hit;
    ASSERT_TRUE(raycast->Raycast(Ray(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), ~0u, 0, hit, 100.0f));
    EXPECT_EQ(hit.collider, Get<BoxCollider>(child));
    EXPECT_EQ(raycast->GetHitGameObject(hit), &parent);
    EXPECT_EQ(raycast->GetHitGameObject(RaycastHit()), nullptr);

    dynamic_array<RaycastHit> all;
    // Put in beforehand to show that RaycastAll appends: the real hit lands at index 1.
    all.push_back(RaycastHit());
    raycast->RaycastAll(Ray(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), ~0u, 0, all, 100.0f);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].collider, Get<BoxCollider>(child));
}

TEST_F(ParticleCollisions, TriggerTestsMarkTouchingLanes)
{
    Collider& floor = Floor();
    floor.SetIsTrigger(true);
    ParticleTriggerChunk chunk = {};
    // With the top at 0.5 and a radius of 0.1, touching begins at a centre height of 0.6. So 0.4
    // is inside, 0.7 stays 0.1 clear, and lane 2 starts clear at 2.0 but ends within the box at
    // 0.0.
    const float starts[4] = {0.4f, 5.0f, 2.0f, 0.7f};
    const float ends[4] = {0.4f, 5.0f, 0.0f, 0.7f};
    for (int lane = 0; lane < 4; ++lane)
    {
        chunk.startY[lane] = starts[lane];
        chunk.endY[lane] = ends[lane];
        chunk.radius[lane] = 0.1f;
        // -1 is neither answer, so a lane left unwritten fails below.
        chunk.result[lane] = -1;
    }
    Collider* colliders[] = {&floor};
    raycast->TestParticleTriggers(&chunk, 1, colliders, 1);
    // Inside at rest, far away at rest, falling through, resting just above.
    EXPECT_EQ(chunk.result[0], 1);
    EXPECT_EQ(chunk.result[1], 0);
    EXPECT_EQ(chunk.result[2], 1);
    EXPECT_EQ(chunk.result[3], 0);
}

// Queries from job threads while a third collides particles: every answer equals a serial run's.
TEST_F(ParticleCollisions, QueriesFromSeveralThreadsMatchASerialRun)
{
    // With automatic syncing off, the posts are synced by the explicit SyncTransforms below,
    // before any query or thread starts.
    manager->SetAutoSyncTransforms(false);
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z)
        {
            GameObject& go = Make("Post", Vector3f(float(x), 0.0f, float(z)), {SphereCollider::GetTypeStatic()});
            Get<SphereCollider>(go)->SetRadius(0.3f + 0.02f * float(x + z + 6));
        }
    manager->SyncTransforms();
    const int kRays = 5000;
    // The ray depends on i alone, so every run builds the same sequence without shared state. x
    // takes 71 values from -3.5 to 3.5 (i = 35 gives 0), z takes 53. Some rays miss: (-3.5, -3.5)
    // is about 0.71 from the nearest post, whose radius is 0.3.
    auto rayFor = [](int i) {
        const float x = -3.5f + 7.0f * float(i % 71) / 70.0f, z = -3.5f + 7.0f * float(i % 53) / 52.0f;
        return Ray(Vector3f(x, 5.0f, z), Vector3f(0.0f, -1.0f, 0.0f));
    };
    struct Answer
    {
        bool hit;
        float distance;
        Collider* collider;
        bool operator==(const Answer& o) const { return hit == o.hit && distance == o.distance && collider == o.collider; }
    };
    auto runRays = [&](std::vector<Answer>& answers) {
        answers.resize(kRays);
        for (int i = 0; i < kRays; ++i)
        {
            RaycastHit hit;
            const bool found = raycast->Raycast(rayFor(i), ~0u, 0, hit, 100.0f);
            // A miss is stored as 0 and null, so whatever the hit holds then cannot make two runs
            // differ.
            answers[i] = Answer{found, found ? hit.distance : 0.0f, found ? hit.collider : nullptr};
        }
    };
    std::vector<ParticleCollisionChunk> chunks;
    for (int i = 0; i < 16; ++i)
        chunks.push_back(Chunk(Vector3f(-3.0f + 0.4f * float(i), 2.0f, 0.0f), Vector3f(-3.0f + 0.4f * float(i), -1.0f, 0.0f), 0.05f));
    auto runParticles = [&](std::vector<int>& counts) {
        for (int round = 0; round < 20; ++round)
        {
            dynamic_array<ParticleCollisionRecord> records(kMemPhysics);
            dynamic_array<ParticleForceRecord> pushes(kMemPhysics);
            // Sixteen chunks give a particle count of 64, so the NaN lanes with index -1 lie
            // within the count here, unlike in Collide.
            raycast->CollideParticles(0.02f, chunks.data(), chunks.size(), chunks.size() * 4, settings, records, pushes);
            counts.push_back(int(records.size()));
        }
    };

    std::vector<Answer> serial;
    std::vector<int> serialCounts;
    runRays(serial);
    runParticles(serialCounts);
    // Without a hit in the baseline, matching counts would prove little.
    ASSERT_GT(serialCounts[0], 0);

    std::vector<Answer> first, second;
    std::vector<int> counts;
    // Each thread fills its own vector, read only after the joins. Nothing between start and join
    // may return early, an ASSERT included: destroying a joinable std::thread ends the process.
    std::thread a([&] { runRays(first); });
    std::thread b([&] { runRays(second); });
    std::thread c([&] { runParticles(counts); });
    a.join();
    b.join();
    c.join();
    EXPECT_TRUE(first == serial);
    EXPECT_TRUE(second == serial);
    EXPECT_EQ(counts, serialCounts);
}
} // namespace physicstests
