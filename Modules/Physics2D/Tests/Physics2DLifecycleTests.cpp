/*
 * Tests the life of the 2D physics module: starting and stopping with the engine, passing settings
 * to the world, refusing bad steps, remaking the world at scene unload and stepping from the
 * player loop. Start has two stages: the engine callback makes the manager, then the settings
 * class initialisation makes the world and fills the player loop slots. Stopping undoes them in
 * reverse order. The callback registries and loop slots are shared with the rest of the process,
 * so the start test removes its entries and leaves physics running again for the fixture.
 */
#include "Modules/Physics2D/Tests/Physics2DTestFixture.h"

#include <cmath>
#include <limits>
#include "External/Physics2DKit/Common.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

void RegisterPhysics2DModule();

namespace physics2dtests
{
namespace
{
// The player loop slots that class initialisation fills and class cleanup clears. The first one
// runs the fixed step.
const int32_t kPhysics2DSlots[] = {47, 54};
const char* const kNegativeStep =
    "Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.";

// Cuts the three callback lists back to the given lengths. Entries are taken from the end, so
// those registered before the counts were read stay as they were. Unregister wants the function
// itself, hence the cast of the stored pointer.
void RemoveLastEntries(EngineLifecycleCallbacks& registry, uint32_t internalCalls, uint32_t engineInitialized, uint32_t cleanup)
{
    auto trim = [](CallbackArray<>& array, uint32_t count) {
        while (array.GetCount() > count)
            array.Unregister(reinterpret_cast<CallbackArray<>::Function>(array.GetEntry(array.GetCount() - 1).function));
    };
    trim(registry.afterInternalCallsRegistered, internalCalls);
    trim(registry.afterEngineInitialized, engineInitialized);
    trim(registry.engineCleanup, cleanup);
}

// A world counts as empty while its one body is the ground: static and without fixtures. A failed
// ASSERT here ends this helper, not the test that called it.
void ExpectBareGroundWorld(const Physics2DManager& manager)
{
    ASSERT_NE(manager.GetWorld(), nullptr);
    EXPECT_EQ(manager.GetWorld()->GetBodyCount(), 1);
    ASSERT_EQ(manager.GetWorld()->GetBodyList(), manager.GetGroundBody());
    EXPECT_EQ(manager.GetGroundBody()->GetType(), Physics2DKit::b2_staticBody);
    EXPECT_EQ(manager.GetGroundBody()->GetFixtureList(), nullptr);
    EXPECT_TRUE(manager.IsWorldEmpty());
}
} // namespace

using Physics2DLifecycle = Physics2DTest;

TEST_F(Physics2DLifecycle, EngineStartMakesTheManagerAndAGroundWorldWithoutGravity)
{
    // The fixture has already started physics, so it is stopped first to watch a start from
    // nothing.
    StopPhysics2D(settings);
    EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
    // The counts before registration are also the indices at which the module's own entries will
    // land.
    const uint32_t internalCalls = registry.afterInternalCallsRegistered.GetCount();
    const uint32_t engineInitialized = registry.afterEngineInitialized.GetCount();
    const uint32_t cleanup = registry.engineCleanup.GetCount();
    RegisterPhysics2DModule();
    ASSERT_EQ(registry.afterInternalCallsRegistered.GetCount(), internalCalls + 1);
    ASSERT_EQ(registry.afterEngineInitialized.GetCount(), engineInitialized + 1);
    ASSERT_EQ(registry.engineCleanup.GetCount(), cleanup + 1);

    // Calls just the module's entry; invoking the whole list would start other modules a second
    // time.
    reinterpret_cast<void (*)()>(registry.afterEngineInitialized.GetEntry(engineInitialized).function)();
    ASSERT_NE(GetPhysics2DInterface(), nullptr);
    EXPECT_EQ(GetPhysics2DManager()->GetWorld(), nullptr);
    // The class initialisation at the end of engine initialisation brings the world.
    Physics2DSettings::InitializeClass();
    ExpectBareGroundWorld(*GetPhysics2DManager());
    // The new world has no gravity of its own; it gets some when settings are loaded.
    EXPECT_EQ(GetPhysics2DManager()->GetWorld()->GetGravity().x, 0.0f);
    EXPECT_EQ(GetPhysics2DManager()->GetWorld()->GetGravity().y, 0.0f);
    for (int32_t slot : kPhysics2DSlots)
        EXPECT_NE(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;

    Physics2DSettings::CleanupClass();
    // The manager outlives its world: class cleanup takes the world and the slots, and the engine
    // callback below takes the manager's interface.
    EXPECT_EQ(GetPhysics2DManager()->GetWorld(), nullptr);
    for (int32_t slot : kPhysics2DSlots)
        EXPECT_EQ(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;
    reinterpret_cast<void (*)()>(registry.engineCleanup.GetEntry(cleanup).function)();
    EXPECT_EQ(GetPhysics2DInterface(), nullptr);
    // Without this the module would stay registered once more than before the test.
    RemoveLastEntries(registry, internalCalls, engineInitialized, cleanup);
    // The settings from before were stopped at the top, so the member must point to new ones
    // before TearDown uses it.
    settings = StartFreshPhysics2D();
}

TEST_F(Physics2DLifecycle, LoadedSettingsPushGravityAndTuningToTheWorld)
{
    settings->Reset();
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(World().GetGravity().y, -9.81f);
    // The limits sit at namespace level, not in the world. The first is a full turn in radians,
    // the second its square, and the third 2 degrees in radians.
    EXPECT_FLOAT_EQ(Physics2DKit::b2_maxRotation, 6.2831855f);
    EXPECT_FLOAT_EQ(Physics2DKit::b2_maxRotationSquared, 39.47842f);
    EXPECT_FLOAT_EQ(Physics2DKit::b2_angularSleepTolerance, 0.034906585f);
}

TEST_F(Physics2DLifecycle, ClassesAreKnownByIdAndBase)
{
    struct Case
    {
        int32_t id;
        const char* name;
        const char* base;
        bool isAbstract;
    };
    const Case cases[] = {
        {19, "Physics2DSettings", "GlobalGameManager", false}, {50, "Rigidbody2D", "Component", false}, {53, "Collider2D", "Behaviour", true},
        {58, "CircleCollider2D", "Collider2D", false},         {61, "BoxCollider2D", "Collider2D", false}, {62, "PhysicsMaterial2D", "NamedObject", false},
        {70, "CapsuleCollider2D", "Collider2D", false},
    };
    for (const Case& c : cases)
    {
        const RTTI* type = FindTypeByPersistentID(c.id);
        ASSERT_NE(type, nullptr) << c.id;
        EXPECT_STREQ(type->className, c.name);
        EXPECT_STREQ(type->base->className, c.base);
        EXPECT_EQ(type->isAbstract, c.isAbstract) << c.name;
    }
}

TEST_F(Physics2DLifecycle, SimulateRefusesNegativeAndNonFiniteSteps)
{
    // The body is needed: in an empty world Simulate returns true before it looks at the step, as
    // the next test shows.
    Physics2DKit::b2BodyDef def;
    def.type = Physics2DKit::b2_dynamicBody;
    Physics2DKit::b2Body* body = World().CreateBody(&def);
    // NaN and infinity are refused with the same message as a negative step.
    for (float step : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(step);
        LogCapture log;
        EXPECT_FALSE(manager->Simulate(step));
        EXPECT_EQ(log.Count(kNegativeStep), 1u);
        EXPECT_EQ(body->GetPosition().y, 0.0f);
    }
    // A new capture, so the messages from the refused steps do not count against the accepted one.
    LogCapture log;
    EXPECT_TRUE(manager->Simulate(0.02f));
    EXPECT_EQ(log.Entries().size(), 0u);
    EXPECT_LT(body->GetLinearVelocity().y, 0.0f);
    EXPECT_EQ(manager->GetLastSimulationStep(), 0.02f);
    World().DestroyBody(body);
}

TEST_F(Physics2DLifecycle, EmptyWorldSimulatesNothingAndAnswersTrue)
{
    LogCapture log;
    // The same step is refused with a message when the world holds a body; here the emptiness
    // check comes first.
    EXPECT_TRUE(manager->Simulate(-1.0f));
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(Physics2DLifecycle, UnloadMakesAnEmptyWorldAnewWithTheSettingsGravity)
{
    settings->SetGravity(Vector2f(1.0f, -2.0f));
    Physics2DKit::b2BodyDef def;
    // A default definition gives a static body, and even that keeps the world from counting as
    // empty.
    Physics2DKit::b2Body* body = World().CreateBody(&def);
    Physics2DKit::b2World* before = manager->GetWorld();
    GetGlobalCallbacks().didDestroySceneObjects.Invoke();
    // With a body still in it, the world survives the unload callback.
    EXPECT_EQ(manager->GetWorld(), before);
    World().DestroyBody(body);

    // Sets the old world's gravity apart from the settings, so that finding (1, -2) afterwards
    // proves the settings were applied again.
    World().SetGravity(Physics2DKit::b2Vec2(0.0f, 0.0f));
    GetGlobalCallbacks().didDestroySceneObjects.Invoke();
    ExpectBareGroundWorld(*manager);
    EXPECT_EQ(World().GetGravity().x, 1.0f);
    EXPECT_EQ(World().GetGravity().y, -2.0f);
}

TEST_F(Physics2DLifecycle, FixedStepFollowsAutoSimulation)
{
    Physics2DKit::b2BodyDef def;
    def.type = Physics2DKit::b2_dynamicBody;
    Physics2DKit::b2Body* body = World().CreateBody(&def);
    // The playing flag is on for both calls to the slot, so auto simulation is the one thing that
    // differs: off leaves the body at rest, on lets it start to fall.
    settings->SetAutoSimulation(false);
    SetWorldPlayingThisFrame(true);
    GetPlayerLoopCallbacks().slots[kPhysics2DSlots[0]]();
    EXPECT_EQ(body->GetLinearVelocity().y, 0.0f);
    settings->SetAutoSimulation(true);
    GetPlayerLoopCallbacks().slots[kPhysics2DSlots[0]]();
    EXPECT_LT(body->GetLinearVelocity().y, 0.0f);
    // The flag is shared beyond this test, so it is switched off again.
    SetWorldPlayingThisFrame(false);
    World().DestroyBody(body);
}
} // namespace physics2dtests
