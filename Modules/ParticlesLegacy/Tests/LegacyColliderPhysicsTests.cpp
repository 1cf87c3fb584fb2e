// The world collider over the physics module's real scene: a particle falling onto a static box.
#include <gtest/gtest.h>

#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/WorldParticleCollider.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
class LegacyColliderOverPhysics : public physicstests::PhysicsWorld
{
protected:
    void SetUp() override
    {
        // The legacy renderer's class needs the renderer environment before classes start.
        rendertest::EnsureRendererEnvironment();
        PhysicsWorld::SetUp();
    }
    void TearDown() override
    {
        if (emitter != nullptr)
            DestroyGameObjectHierarchy(*emitter);
        PhysicsWorld::TearDown();
    }
    GameObject* emitter = nullptr;
};

TEST_F(LegacyColliderOverPhysics, AParticleBouncesOffABoxFloorAndRisesAgain)
{
    // A unit box whose top is at y = 0.5.
    Make("Floor", Vector3f(), {BoxCollider::GetTypeStatic()});
    manager->SyncTransforms();
    emitter = CreateGameObject("Emitter", "Transform", "EllipsoidParticleEmitter", "WorldParticleCollider", nullptr);
    WorldParticleCollider& collider = *emitter->QueryComponent<WorldParticleCollider>();
    collider.SetBounceFactor(1.0f);
    LegacyParticle p{};
    p.position = Vector3f(0, 0.55f, 0);
    p.velocity = Vector3f(0, -5, 0);
    p.size = 0.2f;
    p.energy = p.startEnergy = 10.0f;
    ParticleArray particles(kMemParticles);
    particles.push_back(p);
    EmitterParticleInfo info;
    info.useWorldSpace = true;
    collider.UpdateParticleCollider(particles, info, 0.1f);
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_NEAR(particles[0].velocity.y, 5.0f, 1e-3f);
    EXPECT_NEAR(particles[0].position.y, 0.5f + 0.51f * 0.2f, 1e-3f);
}
} // namespace
