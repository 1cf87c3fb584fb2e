// Particle world collision against real colliders: a particle system's collision module querying
// this module's scene in its step, the response it makes, and the forces it hands to bodies.
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
// The tests share one course: place a box at the origin, make an emitter with one particle above
// it, run a single 0.2 s step by hand, then read the particle channels, the collision events or
// the recorded forces. Box comes before the step because it syncs the new collider's pose for the
// step's queries.
class ParticleCollisionWorld : public physicstests::PhysicsWorld
{
protected:
    void SetUp() override
    {
        // The particle renderer's class needs the renderer environment before classes start.
        rendertest::EnsureRendererEnvironment();
        PhysicsWorld::SetUp();
    }
    void TearDown() override
    {
        // The emitter comes from CreateGameObject and not from Make, so it is destroyed here,
        // ahead of the base teardown. A test that destroys it earlier has to null the pointer, or
        // it would be destroyed twice.
        if (emitter != nullptr)
            DestroyGameObjectHierarchy(*emitter);
        PhysicsWorld::TearDown();
    }

    // A playing world-space system that emits nothing, holding one particle of radius 0.1 at
    // `position` moving at `velocity`, colliding with the world at High quality without bounce.
    ParticleSystem& Emitter(const Vector3f& position, const Vector3f& velocity, float colliderForce)
    {
        emitter = CreateGameObject("Emitter", "Transform", "ParticleSystem", nullptr);
        ParticleSystem& system = *emitter->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(false);
        m.m_EmissionModule.SetEnabled(false);
        // Without gravity the particle keeps exactly the velocity it was given until it hits
        // something, which the expected numbers rely on.
        m.m_InitialModule.gravityModifier.Reset(kCurveModeConstant, 0.0f);
        system.GetMainSettings().moveWithTransform = 1;
        system.GetMainSettings().looping = true;
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        system.GetState().supportsProcedural = false;
        CollisionModule& collision = m.m_CollisionModule;
        collision.SetEnabled(true);
        collision.type = kCollisionTypeWorld;
        collision.quality = kCollisionQualityHigh;
        collision.m_Bounce.Reset(kCurveModeConstant, 0.0f);
        collision.collisionMessages = true;
        collision.colliderForce = colliderForce;
        Particle p = Particle();
        p.position = position;
        p.velocity = velocity;
        // Size is a diameter: 0.2 gives the radius of 0.1, so a particle resting on the box top at
        // 0.5 has its centre at 0.6.
        p.startSize = Vector3f(0.2f, 0.2f, 0.2f);
        p.color = ColorRGBA32(255, 255, 255, 255);
        p.remainingLifetime = p.startLifetime = 100.0f;
        system.SetParticles(&p, 1);
        return system;
    }

    // A unit box whose top is at y = 0.5; with a body when `dynamic`.
    GameObject& Box(bool dynamic)
    {
        GameObject& box = dynamic ? Make("Body", Vector3f(), {BoxCollider::GetTypeStatic(), Rigidbody::GetTypeStatic()})
                                  : Make("Floor", Vector3f(), {BoxCollider::GetTypeStatic()});
        if (dynamic)
            Get<Rigidbody>(box)->SetUseGravity(false);
        manager->SyncTransforms();
        return box;
    }

    // Holds one emitter at a time; another call to Emitter overwrites the pointer without
    // destroying the earlier object.
    GameObject* emitter = nullptr;
};
} // namespace

TEST_F(ParticleCollisionWorld, AFallingParticleStopsOnTheBoxWithItsCentreOneRadiusAbove)
{
    Box(false);
    ParticleSystem& system = Emitter(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -5.0f, 0.0f), 0.0f);
    // Unhindered, the particle would go from y = 1 to 1 - 5 * 0.2 = 0, the middle of the box. It
    // meets the top after 0.4 units, so the step has to cut the move short.
    system.Step(0, 0.2f);
    const ParticleSystemParticles& particles = *system.GetParticles();
    ASSERT_EQ(particles.GetCount(), 1u);
    EXPECT_NEAR(particles.Channel(kParticlePositionY)[0], 0.6f, 1e-3f);
    EXPECT_NEAR(particles.Channel(kParticleVelocityY)[0], 0.0f, 1e-4f) << "no bounce";
    ASSERT_EQ(particles.CollisionEvents().size(), 1u);
    // The event's intersection is the particle's centre at contact, 0.6, and not the point on the
    // surface at 0.5.
    EXPECT_NEAR(particles.CollisionEvents()[0].intersection.y, 0.6f, 1e-3f);
    EXPECT_NEAR(particles.CollisionEvents()[0].normal.y, 1.0f, 1e-4f);
}

TEST_F(ParticleCollisionWorld, DynamicBodiesGetForcesOnlyWithAColliderForce)
{
    // The pass with a force runs first, while there is a single body, so one record is expected.
    // That body is not destroyed between passes.
    for (const float colliderForce : {1.0f, 0.0f})
    {
        SCOPED_TRACE(colliderForce);
        GameObject& body = Box(true);
        ParticleSystem& system = Emitter(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -5.0f, 0.0f), colliderForce);
        system.Step(0, 0.2f);
        // A reference to the live list, so the check after EndUpdate sees the list emptied and not
        // an old copy.
        const dynamic_array<ParticleForceRecord>& forces = system.GetState().colliderForces;
        if (colliderForce > 0.0f)
        {
            ASSERT_EQ(forces.size(), 1u);
            EXPECT_EQ(forces[0].bodyInstanceID, Get<Rigidbody>(body)->GetInstanceID());
            EXPECT_LT(forces[0].force.y, 0.0f) << "pushed along the particle's motion";
        }
        else
            EXPECT_TRUE(forces.empty());
        system.EndUpdate();
        EXPECT_TRUE(forces.empty());
        // The next pass makes a new emitter, so this one has to go first and its pointer be
        // cleared for TearDown.
        DestroyGameObjectHierarchy(*emitter);
        emitter = nullptr;
    }
}

// A force record names its body by instance ID, so a record can outlive the body. EndUpdate has to
// cope with an ID whose object is gone and still empty the list.
TEST_F(ParticleCollisionWorld, ABodyDestroyedBeforeItsForceIsApplied)
{
    GameObject& body = Box(true);
    ParticleSystem& system = Emitter(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -5.0f, 0.0f), 1.0f);
    system.Step(0, 0.2f);
    ASSERT_EQ(system.GetState().colliderForces.size(), 1u);
    DestroyObjectChecked(&body);
    // The fixture's list still holds the destroyed box; it is taken out so that teardown does not
    // touch it again.
    created.erase(std::find(created.begin(), created.end(), &body));
    system.EndUpdate();
    EXPECT_TRUE(system.GetState().colliderForces.empty());
}
