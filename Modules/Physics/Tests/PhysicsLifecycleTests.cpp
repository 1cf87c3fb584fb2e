#include "Modules/Physics/Tests/PhysicsTestFixture.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"

#include <cmath>
#include <cstdlib>

#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "Modules/Physics/PhysicsClasses.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Modules/Physics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Modules/Physics/Tests/PhysicsStoredForms.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

void RegisterPhysicsModule();

namespace physicstests
{
namespace
{
const int32_t kPhysicsSlots[] = {34, 46, 53};

void NoWork() {}

// Takes the module's three newest entries back out of the lifecycle arrays.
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
} // namespace

using PhysicsLifecycle = PhysicsTest;

TEST_F(PhysicsLifecycle, ClassInitialisationInstallsAndCleanupRemoves)
{
    EXPECT_TRUE(IsPhysicsInitialized());
    EXPECT_NE(GetRaycastInterface(), nullptr);
    ASSERT_NE(GetPhysicsScene(), nullptr);
    EXPECT_EQ(GetPhysicsScene()->getFlags(), 4u | 512u);
    for (int32_t slot : kPhysicsSlots)
        EXPECT_NE(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;
    // No debugger connection is ever made, in batch mode or not.
    EXPECT_FALSE(IsVisualDebuggerConnected());

    PhysicsManager::CleanupClass();
    EXPECT_FALSE(IsPhysicsInitialized());
    EXPECT_EQ(GetRaycastInterface(), nullptr);
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    EXPECT_EQ(GetPhysicsScene(), nullptr);
    for (int32_t slot : kPhysicsSlots)
        EXPECT_EQ(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;
    // Setters that need the kit leave the settings alone without it.
    manager->SetDefaultSolverIterations(20);
    EXPECT_EQ(manager->GetDefaultSolverIterations(), 6);
    PhysicsManager::InitializeClass();
}

TEST_F(PhysicsLifecycle, ModuleRegistrationAddsThreeCallbacksAndTheInterfaceFollowsThem)
{
    EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
    const uint32_t internalCalls = registry.afterInternalCallsRegistered.GetCount();
    const uint32_t engineInitialized = registry.afterEngineInitialized.GetCount();
    const uint32_t cleanup = registry.engineCleanup.GetCount();
    RegisterPhysicsModule();
    ASSERT_EQ(registry.afterEngineInitialized.GetCount(), engineInitialized + 1);
    ASSERT_EQ(registry.engineCleanup.GetCount(), cleanup + 1);
    reinterpret_cast<void (*)()>(registry.afterEngineInitialized.GetEntry(engineInitialized).function)();
    EXPECT_NE(GetPhysicsInterface(), nullptr);
    reinterpret_cast<void (*)()>(registry.engineCleanup.GetEntry(cleanup).function)();
    EXPECT_EQ(GetPhysicsInterface(), nullptr);
    RemoveLastEntries(registry, internalCalls, engineInitialized, cleanup);
}

TEST_F(PhysicsLifecycle, FullLifecycleArrayIsReportedAndRegistrationGoesOn)
{
    EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
    const uint32_t internalCalls = registry.afterInternalCallsRegistered.GetCount();
    const uint32_t engineInitialized = registry.afterEngineInitialized.GetCount();
    const uint32_t cleanup = registry.engineCleanup.GetCount();
    std::vector<uint32_t> fillers;
    while (registry.afterInternalCallsRegistered.GetCount() < kMaxCallback)
        registry.afterInternalCallsRegistered.Register(NoWork);
    LogCapture log;
    RegisterPhysicsModule();
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(registry.afterEngineInitialized.GetCount(), engineInitialized + 1);
    EXPECT_EQ(registry.engineCleanup.GetCount(), cleanup + 1);
    RemoveLastEntries(registry, internalCalls, engineInitialized, cleanup);
}

TEST_F(PhysicsLifecycle, ClassesAreKnownByIdBaseAndNamespace)
{
    struct ClassCase { int32_t id; const char* name; const char* base; const char* classNamespace; bool isAbstract; };
    const ClassCase cases[] = {
        {54, "Rigidbody", "Component", "", false},        {55, "PhysicsManager", "GlobalGameManager", "", false},
        {56, "Collider", "Component", "", true},          {57, "Joint", "Component", "Tovan", true},
        {59, "HingeJoint", "Joint", "Tovan", false},      {64, "MeshCollider", "Collider", "", false},
        {65, "BoxCollider", "Collider", "", false},       {75, "ConstantForce", "Behaviour", "", false},
        {134, "PhysicMaterial", "NamedObject", "", false}, {135, "SphereCollider", "Collider", "", false},
        {136, "CapsuleCollider", "Collider", "", false},  {138, "FixedJoint", "Joint", "Tovan", false},
        {143, "CharacterController", "Collider", "", false}, {144, "CharacterJoint", "Joint", "Tovan", false},
        {145, "SpringJoint", "Joint", "Tovan", false},    {153, "ConfigurableJoint", "Joint", "Tovan", false},
    };
    for (const ClassCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RTTI* type = FindTypeByPersistentID(c.id);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->className, c.name);
        EXPECT_STREQ(type->base->className, c.base);
        EXPECT_STREQ(type->classNamespace, c.classNamespace);
        EXPECT_EQ(type->isAbstract, c.isAbstract);
    }
    EXPECT_TRUE(FindTypeByPersistentID(135)->IsDerivedFrom(FindTypeByPersistentID(56)));
}

TEST_F(PhysicsLifecycle, UnloadThatEmptiesTheSceneMakesItAnewWithCurrentSettings)
{
    // A scene that still holds an actor stays.
    pk::RigidStatic* ground = GetPhysicsSDK()->createRigidStatic(pk::Transform());
    GetPhysicsScene()->addActor(*ground);
    pk::calllog::clear();
    GetGlobalCallbacks().didDestroySceneObjects.Invoke();
    EXPECT_EQ(pk::calllog::countPrefix("Physics::createScene"), 0u);
    ground->release();

    // The contact-manifold flag read from the settings shows on the next scene.
    StoredPhysicsMatrix* stored = NewObject<StoredPhysicsMatrix>();
    stored->m_EnablePCM = false;
    storedlayout::StoredObject layout;
    storedlayout::Store(*stored, layout);
    ASSERT_TRUE(storedlayout::SafeRead(layout, *manager));
    DestroySingleObject(stored);
    ASSERT_FALSE(manager->GetEnablePCM());
    pk::calllog::clear();
    GetGlobalCallbacks().didDestroySceneObjects.Invoke();
    EXPECT_EQ(pk::calllog::countPrefix("Physics::createScene"), 1u);
    EXPECT_EQ(GetPhysicsScene()->getFlags(), 4u);
    EXPECT_EQ(pk::calllog::countPrefix("Scene::setGravity(0, -9.81, 0)"), 2u);  // made, then awakened
}

TEST_F(PhysicsLifecycle, SimulateStepsTheSceneThroughTheCompletionTask)
{
    LogCapture log;
    // Steps that are not a finite positive length never reach the scene.
    for (float refused : {0.0f, -1.0f, NAN, INFINITY})
        manager->Simulate(refused);
    EXPECT_EQ(log.Count("Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run."), 4u);

    pk::RigidDynamic* body = GetPhysicsSDK()->createRigidDynamic(pk::Transform(pk::Vec3(0, 10, 0)));
    GetPhysicsScene()->addActor(*body);
    for (int i = 0; i < 5; ++i)
        manager->Simulate(0.02f);
    EXPECT_NEAR(body->getLinearVelocity().y, -9.81f * 0.1f, 1e-4f);
    EXPECT_FALSE(GetPhysicsScene()->isSimulating());
    body->release();
}

TEST_F(PhysicsLifecycle, StepRunsAsAJobWhileTheMainThreadHelps)
{
    CreateJobSystem(1);
    pk::RigidDynamic* body = GetPhysicsSDK()->createRigidDynamic(pk::Transform(pk::Vec3(0, 10, 0)));
    GetPhysicsScene()->addActor(*body);
    for (int i = 0; i < 10; ++i)
        manager->Simulate(0.02f);
    EXPECT_NEAR(body->getLinearVelocity().y, -9.81f * 0.2f, 1e-4f);
    body->release();
    DestroyJobSystem();
}
// Callbacks of a foundation that a test keeps alive, so that the kit refuses to make another.
class OccupyingKitCallbacks final : public pk::AllocatorCallback, public pk::ErrorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { std::free(ptr); }
    void reportError(pk::ErrorCode, const char*, const char*, int) override {}
};

class PhysicsWithoutKit : public PhysicsWorld
{
protected:
    // No kit object exists, while the module's slots are filled.
    static void ExpectNoKitObjects()
    {
        EXPECT_TRUE(IsPhysicsInitialized());
        EXPECT_EQ(GetPhysicsSDK(), nullptr);
        EXPECT_EQ(GetPhysicsScene(), nullptr);
        EXPECT_EQ(GetPhysicsCooking(), nullptr);
        EXPECT_EQ(GetDefaultPhysXMaterial(), nullptr);
        for (int32_t slot : kPhysicsSlots)
            EXPECT_NE(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;
    }
    // The manager, bodies and fixed steps go on without a kit: a body and its collider each report
    // the actor they could not get, nothing falls or hits, and a scene unload makes no scene and
    // retries nothing.
    void ExpectTheWorldToRunWithoutAKit()
    {
        LogCapture log;
        GameObject& box = Make("Box", Vector3f(0.0f, 2.0f, 0.0f), {Rigidbody::GetTypeStatic(), BoxCollider::GetTypeStatic()});
        EXPECT_EQ(log.Count("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?"), 2u) << log.All();
        Step(10);
        EXPECT_EQ(TransformOf(box).GetPosition().y, 2.0f) << "nothing falls without a kit";
        RaycastHit hit;
        ASSERT_NE(GetRaycastInterface(), nullptr);
        EXPECT_FALSE(GetRaycastInterface()->Raycast(Ray(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), ~0u, 0, hit, 100.0f));
        manager->SetDefaultSolverIterations(20);
        EXPECT_EQ(manager->GetDefaultSolverIterations(), 6);
        GetGlobalCallbacks().didDestroySceneObjects.Invoke();
        EXPECT_EQ(GetPhysicsScene(), nullptr);
        EXPECT_EQ(log.Count("Couldn't load physics"), 0u) << "nothing retries: " << log.All();
    }
    static void ExpectTheSlotsCleared()
    {
        EXPECT_FALSE(IsPhysicsInitialized());
        EXPECT_EQ(GetRaycastInterface(), nullptr);
        for (int32_t slot : kPhysicsSlots)
            EXPECT_EQ(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;
    }
};

// A kit that cannot be made (a foundation lives already, so the kit refuses a second one): the
// failure is logged once and nothing retries; no kit object exists, the world runs without one,
// and the clean-up releases nothing it did not make.
TEST_F(PhysicsWithoutKit, AKitThatCannotBeMadeIsLoggedOnceAndTheWorldRunsWithoutIt)
{
    StopPhysics(manager);
    OccupyingKitCallbacks callbacks;
    pk::Foundation* occupier = pk::createFoundation(pk::kKitVersion, callbacks, callbacks);
    ASSERT_NE(occupier, nullptr);
    {
        LogCapture log;
        manager = StartFreshPhysics();
        // The kit's own report of why, then the engine's.
        EXPECT_EQ(log.Count("[Physics.PhysX] createFoundation: a foundation already exists"), 1u) << log.All();
        EXPECT_EQ(log.Count("Couldn't load physics"), 1u) << log.All();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 2u) << log.All();
    }
    ExpectNoKitObjects();
    ExpectTheWorldToRunWithoutAKit();

    PhysicsManager::CleanupClass();
    ExpectTheSlotsCleared();
    EXPECT_EQ(pk::getFoundation(), occupier) << "the clean-up released a foundation it did not make";
    occupier->release();
    // The fixture's clean-up finds a kit again.
    PhysicsManager::InitializeClass();
    EXPECT_NE(GetPhysicsSDK(), nullptr);
}

// The physics object fails after the foundation was made: one "Couldn't load physics", no cooking
// or scene is attempted, the world runs without a kit, and the clean-up, though it finds no
// physics object, still releases the foundation it made, so that the next start makes a kit again.
TEST_F(PhysicsWithoutKit, APhysicsObjectThatFailsAfterTheFoundationStopsThereAndTheFoundationIsReleased)
{
    StopPhysics(manager);
    FailNextPhysicsObjectCreationForTesting();
    {
        LogCapture log;
        manager = StartFreshPhysics();
        EXPECT_EQ(log.Count("Couldn't load physics"), 1u) << log.All();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    }
    ASSERT_NE(pk::getFoundation(), nullptr) << "the foundation was made";
    ExpectNoKitObjects();
    ExpectTheWorldToRunWithoutAKit();

    PhysicsManager::CleanupClass();
    ExpectTheSlotsCleared();
    EXPECT_EQ(pk::getFoundation(), nullptr) << "the foundation outlived the clean-up";
    {
        LogCapture log;
        PhysicsManager::InitializeClass();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
    }
    EXPECT_NE(GetPhysicsSDK(), nullptr);
    EXPECT_NE(GetPhysicsScene(), nullptr);
}
} // namespace physicstests
