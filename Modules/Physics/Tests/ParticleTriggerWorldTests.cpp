// Particle triggers against real colliders: a particle system's trigger module over this module's
// trigger test, stepped by the particle update driver with its jobs, its "OnParticleTrigger"
// message and the script query of the listed particles.
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Events/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ParticleSystemInterface.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace particletriggertests
{
// Counts the "OnParticleTrigger" messages its game object receives and copies the entered
// particles while the message runs, as a script's handler would.
class ParticleTriggerCounter : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(ParticleTriggerCounter, Component)
public:
    ParticleTriggerCounter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass()
    {
        // Registered for the type, so the cast of the receiver in Receive holds.
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnParticleTrigger, &Receive, nullptr);
    }
    static void Receive(Object* receiver, int32_t, MessageData&)
    {
        ParticleTriggerCounter& self = *static_cast<ParticleTriggerCounter*>(receiver);
        ++self.messages;
        // The system is looked up on the receiver's own game object, which is why Emitter adds the
        // counter to the same object as the system.
        ParticleSystem* system = self.GetGameObject().QueryComponent<ParticleSystem>();
        Particle entered[4];
        // The enter list is emptied after the message, so the particles have to be copied here. At
        // most four are taken per message; the tests use three particles at most.
        const int count = GetTriggerParticles(*system->GetParticles(), kTriggerListEnter, entered, 4);
        for (int i = 0; i < count; ++i)
            self.entered.push_back(entered[i]);
    }
    int messages = 0;
    // Grows over all messages and is never cleared, so a change in its size shows the frame in
    // which a particle entered.
    std::vector<Particle> entered;
};

IMPLEMENT_OBJECT_CLASS(ParticleTriggerCounter,
    {.persistentTypeID = kFirstTestPersistentTypeID + 3530, .callbacks = {.initialize = ParticleTriggerCounter::InitializeClass}})

namespace
{
// Unlike a test that calls Step itself, these systems are listed with the manager and run through
// Frame, so jobs, kills and messages take their normal path. SetUp makes the trigger box, Emitter
// points slot 0 of the trigger module at it, and each test then sets the actions it needs before
// the first Frame.
class ParticleTriggerWorld : public physicstests::PhysicsWorld
{
protected:
    void SetUp() override
    {
        // The particle renderer's class needs the renderer environment before classes start.
        rendertest::EnsureRendererEnvironment();
        PhysicsWorld::SetUp();
        // Created only if there is none yet, and left running by TearDown for later tests.
        if (!JobSystemExists())
            CreateJobSystem(2);
        // At 0.1 s a frame, a velocity of 10 moves a particle 1 unit per frame.
        GetParticleSystemManagerPtr()->SetFrameDeltaTimes(0.1f, 0.1f);
        box = &Make("Box", Vector3f(), {BoxCollider::GetTypeStatic()});
        Get<BoxCollider>(*box)->SetIsTrigger(true);
        manager->SyncTransforms();
    }
    void TearDown() override
    {
        // Jobs may still be reading the particles and the box's shape, so they are finished before
        // either is destroyed.
        ParticleSystem::SyncAllJobs();
        if (emitter != nullptr)
            DestroyGameObjectHierarchy(*emitter);
        // The manager is shared beyond this fixture, so its frame times must not stay at this
        // fixture's values.
        GetParticleSystemManagerPtr()->SetFrameDeltaTimes(1.0f, 0.0f);
        PhysicsWorld::TearDown();
    }

    // A playing, listed system in world space that emits nothing, holding the given particles
    // (size 1, long-lived) and testing against the box.
    ParticleSystem& Emitter(const std::vector<Vector3f>& positions, const Vector3f& velocity)
    {
        emitter = CreateGameObject("Emitter", "Transform", "ParticleSystem", nullptr);
        core::string error;
        counter = static_cast<ParticleTriggerCounter*>(AddComponentWithRequirements(*emitter, ParticleTriggerCounter::GetTypeStatic(), &error));
        ParticleSystem& system = *emitter->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(false);
        m.m_EmissionModule.SetEnabled(false);
        system.GetMainSettings().moveWithTransform = 1;
        system.GetMainSettings().looping = true;
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        TriggerModule& trigger = m.m_TriggerModule;
        trigger.SetEnabled(true);
        trigger.collisionShapes[0] = Get<BoxCollider>(*box);
        std::vector<Particle> records(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            Particle& p = records[i];
            p = Particle();
            p.position = positions[i];
            p.velocity = velocity;
            // Size 1 means a radius of 0.5, as large as the box's half extent, so a particle
            // touches the box while its centre is still 1 away from the box's centre.
            p.startSize = Vector3f(1.0f, 1.0f, 1.0f);
            p.color = ColorRGBA32(255, 255, 255, 255);
            p.remainingLifetime = p.startLifetime = 100.0f;
        }
        system.SetParticles(records.data(), records.size());
        // Lists the system with the manager, which is how UpdateLiveSystems reaches it; the
        // particles are set before that.
        system.AddToManager();
        return system;
    }

    // The particles not killed: a killed one is removed by the next ageing step, which may fall
    // in the next frame.
    static std::vector<float> LivingZ(ParticleSystem& system)
    {
        const ParticleSystemParticles& particles = *system.GetParticles();
        std::vector<float> z;
        for (size_t i = 0; i < particles.GetCount(); ++i)
            if (particles.Channel(kParticleAge)[i] < 100.0f)
                z.push_back(particles.Channel(kParticlePositionZ)[i]);
        return z;
    }

    // One whole frame: the update and then its end. The tests read particles and messages right
    // after it, so both calls belong together.
    static void Frame()
    {
        ParticleSystem::UpdateLiveSystems(0.0);
        ParticleSystem::EndOfFrameAll();
    }

    GameObject* box = nullptr;
    GameObject* emitter = nullptr;
    // Owned by the emitter's game object, so it is valid only as long as that object lives.
    ParticleTriggerCounter* counter = nullptr;
};
} // namespace

TEST_F(ParticleTriggerWorld, AParticleFlyingThroughIsReportedOnceWithItsMessage)
{
    ParticleSystem& system = Emitter({Vector3f(-3.0f, 0.0f, 0.0f)}, Vector3f(10.0f, 0.0f, 0.0f));
    TriggerModule& trigger = system.GetModules()->m_TriggerModule;
    // With inside ignored, the frames the particle spends in the box leave the enter list as the
    // one thing to observe.
    trigger.inside = kTriggerActionIgnore;
    trigger.enter = kTriggerActionCallback;
    int enteredInFrame = -1;
    for (int frame = 0; frame < 6; ++frame)
    {
        const size_t before = counter->entered.size();
        Frame();
        if (counter->entered.size() != before)
            enteredInFrame = frame;
    }
    EXPECT_EQ(counter->messages, 6) << "one message per completed update";
    ASSERT_EQ(counter->entered.size(), 1u);
    // The centre stands at -2, -1 and 0 after frames 0, 1 and 2. At -1 the particle's edge just
    // touches the box face at -0.5, so rounding may put the entry in frame 1 or 2.
    EXPECT_TRUE(enteredInFrame == 1 || enteredInFrame == 2) << enteredInFrame;
    // It moves 1 a frame from -3: the copy is where it stood when that frame ended.
    EXPECT_NEAR(counter->entered[0].position.x, float(enteredInFrame) - 2.0f, 1e-4f);
    EXPECT_TRUE(system.GetParticles()->TriggerList(kTriggerListEnter).empty()) << "emptied after the message";
}

TEST_F(ParticleTriggerWorld, InsideKillRemovesEveryParticleInTheBox)
{
    // The first two centres lie within the box's half extent of 0.5; the third is 9 away and
    // serves as the survivor, told apart by its z.
    ParticleSystem& system = Emitter({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.2f, 0.1f, 0.0f), Vector3f(0.0f, 0.0f, 9.0f)}, Vector3f());
    system.GetModules()->m_TriggerModule.inside = kTriggerActionKill;
    Frame();
    EXPECT_EQ(LivingZ(system), std::vector<float>{9.0f});
    Frame();
    EXPECT_EQ(system.GetParticles()->GetCount(), 1u);
}

TEST_F(ParticleTriggerWorld, ExitKillAfterTheOnlyColliderWasDestroyed)
{
    ParticleSystem& system = Emitter({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 9.0f)}, Vector3f());
    TriggerModule& trigger = system.GetModules()->m_TriggerModule;
    trigger.inside = kTriggerActionIgnore;
    trigger.exit = kTriggerActionKill;
    // This frame records the first particle as inside. Without it there would be nothing to exit
    // from once the collider is gone.
    Frame();
    EXPECT_EQ(LivingZ(system).size(), 2u);
    DestroyObjectChecked(box);
    created.erase(std::find(created.begin(), created.end(), box));
    box = nullptr;
    // With the collider gone, the particle that was inside counts as having left and is killed;
    // the one at z = 9 was never inside, so it stays.
    Frame();
    EXPECT_EQ(LivingZ(system), std::vector<float>{9.0f});
}
} // namespace particletriggertests

namespace particletriggertests
{
namespace
{
// Stands in for the particle module and only counts the wait requests. It waits for nothing, which
// is enough here because the test starts no emitter.
class CountingParticleInterface : public ParticleSystemInterface
{
public:
    void SyncAll() override {}
    void WaitForColliderReaders() override { ++waits; }
    int waits = 0;
};
} // namespace

// Update jobs may be reading a collider's shape: releasing it waits for them first, whether the
// collider is destroyed, disabled or deactivated.
TEST_F(ParticleTriggerWorld, ReleasingAColliderShapeWaitsForParticleJobs)
{
    CountingParticleInterface counting;
    ParticleSystemInterface* previous = GetParticleSystemInterface();
    SetParticleSystemInterface(&counting);
    BoxCollider& collider = *Get<BoxCollider>(*box);
    collider.SetEnabled(false);
    EXPECT_EQ(counting.waits, 1);
    // Enabling again gives the collider a shape to release a second time. The total of 2 below
    // also shows that enabling asks for no wait of its own.
    collider.SetEnabled(true);
    DestroyObjectChecked(box);
    created.erase(std::find(created.begin(), created.end(), box));
    box = nullptr;
    EXPECT_EQ(counting.waits, 2);
    // The counting object lives on this test's stack, so the former interface must be back before
    // the test returns and TearDown runs. The checks above are EXPECT and not ASSERT, so a failed
    // one still gets here.
    SetParticleSystemInterface(previous);
}
} // namespace particletriggertests
