// 2D particle collision through the particle module's world collision, against the real 2D world.
#include "Modules/Physics2D/Tests/Physics2DTestFixture.h"

#include <cmath>
#include <limits>
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"

namespace physics2dtests
{
namespace
{
// Runs a CollisionModule in 2D world mode against boxes. A test places colliders with Box, fills
// the particle channels with Particles and then calls Detect; hits and state.colliderForces hold
// the results of the latest Detect.
class ParticleCollision2D : public Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        wasPlaying = IsWorldPlaying();
        SetIsWorldPlaying(true);
        module.type = kCollisionTypeWorld;
        module.collisionMode = kCollisionMode2D;
        module.quality = kCollisionQualityHigh;
        module.colliderForce = 10.0f;
        // With the three multipliers off, the recorded force is the plain colliderForce of 10
        // along the particle's motion, whatever its angle, speed or size.
        module.multiplyColliderForceByCollisionAngle = false;
        module.multiplyColliderForceByParticleSpeed = false;
        module.multiplyColliderForceByParticleSize = false;
        // The call needs an array to write planes to; nothing reads it afterwards.
        CollisionPlane unused[kCollisionPlaneSlots];
        module.PreparePlanes(unused);
    }
    void TearDown() override
    {
        // Objects still listed here must be alive, so a test that destroys a box has to take it
        // off the list first.
        for (GameObject* go : objects)
            DestroyGameObjectHierarchy(*go);
        SetIsWorldPlaying(wasPlaying);
        Physics2DTest::TearDown();
    }
    // A 1 x 1 box at the position, on a body of the given type (static boxes have none).
    GameObject& Box(const Vector3f& position, int bodyType = -1)
    {
        // A negative type leaves the Rigidbody2D out, and the query below then finds no body to
        // set up.
        GameObject* go = bodyType < 0 ? CreateGameObject("Box", "Transform", "BoxCollider2D", nullptr)
                                      : CreateGameObject("Box", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
        go->QueryTransform()->SetPosition(position);
        if (Rigidbody2D* body = go->QueryComponent<Rigidbody2D>())
        {
            body->SetBodyType(bodyType);
            // Without gravity, a dynamic box gains speed from particle forces alone, which is what
            // the velocity check after Simulate relies on.
            body->SetGravityScale(0.0f);
        }
        objects.push_back(go);
        return *go;
    }
    // Particles falling at 10 units/s, each ending its 0.1 s step at (x, 0.55), of the size given.
    void Particles(size_t count, float size, float spacing = 0.0f)
    {
        kernelfixtures::Fill(particles, count);
        // The channels are filled up to a multiple of 4, with i % count repeating real particles
        // in the padding. Ten particles fill 12 entries, and entries 10 and 11 take the x of
        // particles 0 and 1.
        for (size_t i = 0; i < RoundUpParticleCount(count, 4); ++i)
        {
            particles.Channel(kParticleStartSizeX)[i] = size;
            particles.Channel(kParticlePositionX)[i] = float(i % count) * spacing;
            // A 0.1 s step at -10 units/s starts at 0.55 + 1.0 = 1.55. With size 0.2 the radius is
            // 0.1, so the particle's underside reaches 0.45, below the top of a box at the origin,
            // which is at 0.5.
            particles.Channel(kParticlePositionY)[i] = 0.55f;
            particles.Channel(kParticleVelocityY)[i] = -10.0f;
        }
    }
    void Detect(float dt = 0.1f)
    {
        // Particle queries never sync: the frame has pushed moved Transforms before they run.
        manager->SyncTransforms();
        // Both lists are emptied so that their sizes count this call's results alone.
        hits.resize_uninitialized(0);
        state.colliderForces.resize_uninitialized(0);
        module.DetectWorldCollisions(nullptr, 1, state, particles, 0, dt, hits, manager);
    }

    CollisionModule module;
    ParticleSystemParticles particles;
    ParticleSystemState state;
    dynamic_array<CollisionHit> hits;
    std::vector<GameObject*> objects;
    bool wasPlaying = false;
};

// Builds a chunk whose four lanes share one vertical path at x = 0, since the chunk starts zeroed.
// Lanes 1 to 3 get index 1 whatever index is passed, so with index 0 just lane 0 stands for the
// particle under test.
ParticleCollisionChunk OneLane(float y0, float y1, float radius, int32_t index)
{
    ParticleCollisionChunk chunk = {};
    for (int lane = 0; lane < 4; ++lane)
    {
        chunk.particleIndex[lane] = lane == 0 ? index : 1;
        chunk.startY[lane] = y0, chunk.endY[lane] = y1;
        chunk.radius[lane] = radius;
    }
    return chunk;
}
} // namespace

TEST_F(ParticleCollision2D, AParticleHittingADynamicBodyRecordsTheHitAndPushesTheBody)
{
    GameObject& box = Box(Vector3f(), kRigidbodyDynamic);
    Particles(1, 0.2f);
    Detect();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].normal[0], 0.0f, 1e-4f);
    EXPECT_NEAR(hits[0].normal[1], 1.0f, 1e-4f);
    ASSERT_EQ(state.colliderForces.size(), 1u);
    const ParticleForceRecord& force = state.colliderForces[0];
    EXPECT_NEAR(force.force.x, 0.0f, 1e-4f);
    EXPECT_NEAR(force.force.y, -10.0f, 1e-4f);
    // The force acts at the box's surface, y = 0.5, not at the particle's centre.
    EXPECT_NEAR(force.position.y, 0.5f, 0.02f);
    Rigidbody2D& body = *box.QueryComponent<Rigidbody2D>();
    // The record names the body by instance ID instead of by pointer, so ApplyParticleForces can
    // find out that a body has gone.
    EXPECT_EQ(force.bodyInstanceID, body.GetInstanceID());

    manager->ApplyParticleForces(state.colliderForces);
    // The applied force shows up as velocity once a step has run.
    manager->Simulate(0.02f);
    EXPECT_LT(body.GetVelocity().y, 0.0f);
}

TEST_F(ParticleCollision2D, TinyParticlesAndDynamicBodiesLeftOutFindNothing)
{
    Box(Vector3f(), kRigidbodyDynamic);
    Particles(1, 2e-4f);  // radius 1e-4
    Detect();
    EXPECT_EQ(hits.size(), 0u);
    Particles(1, 0.2f);
    // The particle is back at the size that hits in the test above, so a missing hit now comes
    // from this filter.
    module.collidesWithDynamic = false;
    Detect();
    EXPECT_EQ(hits.size(), 0u);
    // A kinematic body still collides, with no force: only dynamic bodies are pushed.
    Box(Vector3f(), kRigidbodyKinematic);
    // The dynamic box still sits at the same place and stays filtered out, so the single hit
    // belongs to the kinematic one.
    Detect();
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_EQ(state.colliderForces.size(), 0u);
}

TEST_F(ParticleCollision2D, TheShapeLimitBoundsTheCollidersConsidered)
{
    // Boxes 1 wide stand 2 apart and the particles use the same spacing, so each particle meets
    // its own box: particle 3 falls at x = 6 onto the box from 5.5 to 6.5. The number of hits is
    // therefore the number of colliders considered.
    for (int i = 0; i < 10; ++i)
        Box(Vector3f(float(i) * 2.0f, 0.0f, 0.0f));
    Particles(10, 0.2f, 2.0f);
    Detect();
    EXPECT_EQ(hits.size(), 10u);
    module.maxCollisionShapes = 3;
    Detect();
    EXPECT_EQ(hits.size(), 3u);
    // Zero means no colliders at all, not an absent limit.
    module.maxCollisionShapes = 0;
    Detect();
    EXPECT_EQ(hits.size(), 0u);
}

TEST_F(ParticleCollision2D, PaddingLanesAndNonPositiveStepsChangeNothing)
{
    GameObject& box = Box(Vector3f(), kRigidbodyDynamic);
    ParticleCollisionSettings settings;
    settings.colliderForce = 10.0f;
    dynamic_array<ParticleCollisionRecord> records;
    dynamic_array<ParticleForceRecord> forces;
    // Lane 0 is counted; the NaN padding lanes would widen the query box to nothing usable.
    ParticleCollisionChunk chunk = OneLane(1.55f, 0.55f, 0.1f, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int lane = 1; lane < 4; ++lane)
        chunk.startX[lane] = chunk.endY[lane] = chunk.radius[lane] = nan;
    manager->SyncTransforms();
    manager->CollideParticles(0.1f, &chunk, 1, 1, settings, records, forces);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].particleIndex, 0);
    // The contact is the particle's centre when it touches: box top 0.5 plus radius 0.1.
    EXPECT_NEAR(records[0].contact.y, 0.6f, 0.02f);
    EXPECT_EQ(forces.size(), 1u);

    // Zero, negative and infinite steps still record the hit; what they drop is the force.
    for (float step : {0.0f, -1.0f, std::numeric_limits<float>::infinity()})
    {
        records.resize_uninitialized(0);
        forces.resize_uninitialized(0);
        manager->CollideParticles(step, &chunk, 1, 1, settings, records, forces);
        EXPECT_EQ(records.size(), 1u) << step;
        EXPECT_EQ(forces.size(), 0u) << step;
    }

    // The body dies between the query and the apply: its record is skipped.
    manager->CollideParticles(0.1f, &chunk, 1, 1, settings, records, forces);
    ASSERT_EQ(forces.size(), 1u);
    // The box is destroyed by hand next, and TearDown would destroy it a second time if it stayed
    // listed.
    objects.clear();
    DestroyGameObjectHierarchy(box);
    // The record still holds the dead body's ID. There is no value to check: the call just has to
    // return without touching that body.
    manager->ApplyParticleForces(forces);
}

TEST_F(ParticleCollision2D, SegmentTestSetsTheLanesTouchingTheColliders)
{
    GameObject& box = Box(Vector3f());
    Collider2D* colliders[] = {box.QueryComponent<BoxCollider2D>()};
    ParticleTriggerChunk chunk = {};
    // The box spans -0.5 to 0.5. Lane 0 lies wholly inside, lane 1 crosses with both ends outside,
    // and lane 2 is clear of it. Lane 3 is a zero-length segment at x = 5 that touches nothing, so
    // its result can be 1 at the end just because it was set beforehand.
    const float starts[4][2] = {{0.0f, 0.0f}, {-2.0f, 0.0f}, {3.0f, 3.0f}, {5.0f, 0.0f}};
    const float ends[4][2] = {{0.1f, 0.0f}, {2.0f, 0.0f}, {4.0f, 3.0f}, {5.0f, 0.0f}};
    for (int lane = 0; lane < 4; ++lane)
    {
        chunk.startX[lane] = starts[lane][0], chunk.startY[lane] = starts[lane][1];
        chunk.endX[lane] = ends[lane][0], chunk.endY[lane] = ends[lane][1];
    }
    chunk.result[3] = 1;  // set results stay set
    manager->TestParticleSegments(&chunk, 1, colliders, 1);
    EXPECT_EQ(chunk.result[0], 1);  // inside
    EXPECT_EQ(chunk.result[1], 1);  // crossing
    EXPECT_EQ(chunk.result[2], 0);  // away
    EXPECT_EQ(chunk.result[3], 1);
}
} // namespace physics2dtests
