// Plane collision inside a system's update: planes read from transforms before the step, moved
// into a local simulation space, and particles kept on their side under gravity.
#include <gtest/gtest.h>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
// What a world saw of one system: its collision queries and the forces handed back to it. Each
// query answers one force record, as a moving body would.
struct WorldLog
{
    int queries = 0;
    int forceLists = 0;
    void Query(dynamic_array<ParticleForceRecord>& forces)
    {
        ++queries;
        ParticleForceRecord record;
        record.bodyInstanceID = 77;
        forces.push_back(record);
    }
};

class LoggingScene : public RaycastInterface
{
public:
    WorldLog log;
    void CollideParticles(float, const ParticleCollisionChunk*, size_t, size_t, const ParticleCollisionSettings&, dynamic_array<ParticleCollisionRecord>&,
        dynamic_array<ParticleForceRecord>& forces) override
    {
        log.Query(forces);
    }
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override { ++log.forceLists; }
    void TestParticleTriggers(ParticleTriggerChunk*, size_t, Collider* const*, size_t) override {}
    bool Raycast(const Ray&, uint32_t, int, RaycastHit&, float) override { return false; }
    void RaycastAll(const Ray&, uint32_t, int, RaycastHitArray&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

class LoggingWorld2D : public Physics2DModuleInterface
{
public:
    WorldLog log;
    void TestParticleSegments(ParticleTriggerChunk*, size_t, Collider2D* const*, size_t) override {}
    void CollideParticles(float, const ParticleCollisionChunk*, size_t, size_t, const ParticleCollisionSettings&, dynamic_array<ParticleCollisionRecord>&,
        dynamic_array<ParticleForceRecord>& forces) override
    {
        log.Query(forces);
    }
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override { ++log.forceLists; }
};

// Both worlds present for one test, the interfaces as they were afterwards.
struct BothWorlds
{
    LoggingScene scene;
    LoggingWorld2D world2D;
    RaycastInterface* savedScene = GetRaycastInterface();
    Physics2DModuleInterface* saved2D = GetPhysics2DInterface();
    BothWorlds()
    {
        SetRaycastInterface(&scene);
        SetPhysics2DInterface(&world2D);
    }
    ~BothWorlds()
    {
        SetRaycastInterface(savedScene);
        SetPhysics2DInterface(saved2D);
    }
};

class CollisionStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        if (TimeManager* time = GetTimeManagerPtr())
            time->SetMaximumParticleDeltaTime(0.03f);
    }
    void TearDown() override
    {
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
    }

    // A playing system at `position` that emits `count` particles of size 0.2 at its start,
    // spread along x, falling under gravity onto the plane of `floor`.
    ParticleSystem& Make(float count, const Vector3f& position, int moveWithTransform, Transform& floor)
    {
        GameObject* go = CreateGameObject("Falling", "Transform", "ParticleSystem", nullptr);
        m_Made.push_back(go);
        go->QueryComponent<Transform>()->SetPosition(position);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(true);
        m.m_ShapeModule.type = kBox;
        m.m_ShapeModule.m_Scale = Vector3f(4, 0.5f, 0.1f);
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 0.0f);
        m.m_EmissionModule.m_Bursts[0].time = 0.0f;
        m.m_EmissionModule.m_Bursts[0].countCurve.Reset(kCurveModeConstant, count);
        m.m_EmissionModule.m_Bursts[0].cycleCount = 1;
        m.m_EmissionModule.SetBurstCount(1);
        m.m_InitialModule.gravityModifier.Reset(kCurveModeConstant, 1.0f);
        m.m_InitialModule.startSpeed.Reset(kCurveModeConstant, 0.0f);
        m.m_InitialModule.startSize.Reset(kCurveModeConstant, 0.2f);
        m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, 10.0f);
        system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
        system.GetMainSettings().moveWithTransform = moveWithTransform;
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        system.GetState().supportsProcedural = false;
        CollisionModule& collision = m.m_CollisionModule;
        collision.SetEnabled(true);
        collision.m_Bounce.Reset(kCurveModeConstant, 0.5f);
        collision.collisionMessages = true;
        collision.planes[3] = PPtr<Transform>(&floor);
        // A fixed seed: where the box places each particle decides which ones meet the plane in
        // the first steps, and a seed drawn from the clock would make that differ between runs.
        system.GetMainSettings().autoRandomSeed = false;
        system.GetMainSettings().randomSeed = 1;
        system.ReseedModules();
        return system;
    }

    Transform& MakeFloor(const Vector3f& position)
    {
        GameObject* go = CreateGameObject("Floor", "Transform", nullptr);
        m_Made.push_back(go);
        Transform& t = *go->QueryComponent<Transform>();
        t.SetPosition(position);
        return t;
    }

    std::vector<GameObject*> m_Made;
};
} // namespace

TEST_F(CollisionStep, FallingParticlesStayAboveThePlane)
{
    for (int moveWithTransform : {1, 0})
    {
        SCOPED_TRACE(moveWithTransform == 1 ? "world space" : "local space");
        Transform& floor = MakeFloor(Vector3f(0, -1, 0));
        ParticleSystem& system = Make(24.0f, Vector3f(0, 1, 0), moveWithTransform, floor);
        const ParticleSystemParticles& particles = *system.GetParticles();
        bool sawEvents = false;
        for (int frame = 0; frame < 100; ++frame)
        {
            system.Step(0, 0.02f);
            const ParticleCollisionEventList& events = particles.CollisionEvents();
            for (size_t k = 0; k < events.size(); ++k)
            {
                sawEvents = true;
                EXPECT_EQ(events[k].receiverInstanceId, floor.GetInstanceID());
                // World space whatever the simulation space: the plane lies at y = −1.
                EXPECT_NEAR(events[k].intersection.y, -0.9f, 1e-3f);
                EXPECT_NEAR(events[k].normal.y, 1.0f, 1e-5f);
            }
        }
        ASSERT_EQ(particles.GetCount(), 24u);
        EXPECT_TRUE(sawEvents);
        // Local positions are relative to the emitter at y = 1.
        const float floorY = moveWithTransform == 1 ? -1.0f : -2.0f;
        for (size_t i = 0; i < particles.GetCount(); ++i)
            EXPECT_GE(particles.Channel(kParticlePositionY)[i], floorY) << i;
    }
}

TEST_F(CollisionStep, EventsStopWhenRecordingIsSwitchedOff)
{
    Transform& floor = MakeFloor(Vector3f(0, 0.95f, 0));
    ParticleSystem& system = Make(8.0f, Vector3f(0, 1, 0), 1, floor);
    system.Step(0, 0.02f);
    system.Step(0, 0.02f);
    EXPECT_FALSE(system.GetParticles()->CollisionEvents().empty());
    system.GetModules()->m_CollisionModule.collisionMessages = false;
    system.Step(0, 0.02f);
    EXPECT_TRUE(system.GetParticles()->CollisionEvents().empty());
    EXPECT_FALSE(system.GetParticles()->UsesCollisionEvents());
}

// 3D collision asks the physics scene, 2D collision the 2D world, any other mode neither; the
// forces a world recorded go back to that world when the update completes.
TEST_F(CollisionStep, EachModeQueriesItsOwnWorldAndGetsItsForcesBack)
{
    for (int mode : {int(kCollisionMode3D), int(kCollisionMode2D), 2})
    {
        SCOPED_TRACE(mode);
        BothWorlds worlds;
        Transform& floor = MakeFloor(Vector3f(0, -1, 0));
        ParticleSystem& system = Make(8.0f, Vector3f(0, 1, 0), 1, floor);
        CollisionModule& collision = system.GetModules()->m_CollisionModule;
        collision.type = kCollisionTypeWorld;
        collision.collisionMode = mode;
        collision.colliderForce = 1.0f;
        system.Step(0, 0.02f);
        system.Step(0, 0.02f);
        EXPECT_EQ(worlds.scene.log.queries > 0, mode == kCollisionMode3D);
        EXPECT_EQ(worlds.world2D.log.queries > 0, mode == kCollisionMode2D);
        system.EndUpdate();
        EXPECT_EQ(worlds.scene.log.forceLists, mode == kCollisionMode3D ? 1 : 0);
        EXPECT_EQ(worlds.world2D.log.forceLists, mode == kCollisionMode2D ? 1 : 0);
        EXPECT_TRUE(system.GetState().colliderForces.empty()) << "handed over once";
    }
}
