/*
 * Checks what a particle system takes from the 2D body above it in the hierarchy, and what its
 * update passes on to the 2D world. SetUp parents an emitter to a body and turns on the setting
 * that reads the body's velocity. One test steps the world and calls the velocity update by hand;
 * the other runs the particle frame update and expects a moved Transform to reach the body.
 */
#include "Modules/Physics2D/Tests/Physics2DTestFixture.h"

#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace physics2dtests
{
namespace
{
class ParticleBodyVelocity : public Physics2DTest
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        Physics2DTest::SetUp();
        // The playing flag outlives the test, so its old value is kept here for TearDown to put
        // back.
        wasPlaying = IsWorldPlaying();
        SetIsWorldPlaying(true);
        body = CreateGameObject("Body", "Transform", "Rigidbody2D", nullptr);
        body->QueryTransform()->SetPosition(Vector3f(0.0f, 10.0f, 0.0f));
        GameObject* emitter = CreateGameObject("Emitter", "Transform", "ParticleSystem", nullptr);
        emitter->QueryTransform()->SetParent(body->QueryTransform());
        system = emitter->QueryComponent<ParticleSystem>();
        system->GetMainSettings().useRigidbodyForVelocity = true;
    }
    void TearDown() override
    {
        // The emitter is a child of the body and goes with it, so system must not be used after
        // this.
        DestroyGameObjectHierarchy(*body);
        SetIsWorldPlaying(wasPlaying);
        Physics2DTest::TearDown();
    }
    GameObject* body = nullptr;
    ParticleSystem* system = nullptr;
    bool wasPlaying = false;
};
} // namespace

TEST_F(ParticleBodyVelocity, SystemUnderAFallingBodyFollowsItsVelocityAndNotAKinematicOne)
{
    Rigidbody2D& rigidbody = *body->QueryComponent<Rigidbody2D>();
    // Ten steps of 0.02 s make 0.2 s of fall, so the body ends near -9.81 * 0.2 = -1.962 units/s.
    for (int i = 0; i < 10; ++i)
        manager->Simulate(0.02f);
    system->UpdateRigidbodyVelocity(system->GetState());
    ASSERT_TRUE(system->GetState().velocityValid);
    EXPECT_NEAR(system->GetState().rigidbodyVelocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(system->GetState().rigidbodyVelocity.y, rigidbody.GetVelocity().y, 1e-4f);
    EXPECT_NEAR(system->GetState().rigidbodyVelocity.y, -9.81f * 0.2f, 1e-4f);
    EXPECT_EQ(system->GetState().rigidbodyVelocity.z, 0.0f);

    // velocityValid was true just above, so a false one now comes from the change of body type.
    rigidbody.SetBodyType(kRigidbodyKinematic);
    system->UpdateRigidbodyVelocity(system->GetState());
    EXPECT_FALSE(system->GetState().velocityValid);
}
TEST_F(ParticleBodyVelocity, ParticleUpdatePushesAMovedBodyTransformIntoTheWorld)
{
    if (!JobSystemExists())
        CreateJobSystem(2);
    GetParticleSystemManagerPtr()->SetFrameDeltaTimes(0.1f, 0.1f);
    ParticleSystemModules& modules = *system->GetModules();
    modules.m_ShapeModule.SetEnabled(false);
    modules.m_EmissionModule.SetEnabled(false);
    system->GetMainSettings().looping = true;
    system->GetState().playState = kParticlePlaying;
    system->GetState().stopEmitting = false;
    system->AddToManager();

    Rigidbody2D& rigidbody = *body->QueryComponent<Rigidbody2D>();
    // No sync or simulate call follows: the particle update itself has to carry this move to the
    // body. As no physics step runs, gravity cannot shift the result and the checks can ask for
    // exact equality.
    body->QueryTransform()->SetPosition(Vector3f(3.0f, 4.0f, 0.0f));
    ParticleSystem::UpdateLiveSystems(0.0);
    ParticleSystem::EndOfFrameAll();
    ParticleSystem::SyncAllJobs();
    EXPECT_EQ(rigidbody.GetBody()->GetPosition().x, 3.0f);
    EXPECT_EQ(rigidbody.GetBody()->GetPosition().y, 4.0f);
    GetParticleSystemManagerPtr()->SetFrameDeltaTimes(1.0f, 0.0f);
}
} // namespace physics2dtests
