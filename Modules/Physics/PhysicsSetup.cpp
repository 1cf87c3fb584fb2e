/*
 * Owns the physics kit's foundation, physics, cooking and scene objects and hands them out as raw
 * pointers. InitializePhysics makes the kit, then the vehicle part, the scene and the controller
 * manager, and hooks the module into the player loop; CleanupPhysics takes it all down, foundation
 * last. The scene can be shorter-lived than the kit: after a scene unload an empty one is swapped
 * for a new one with the manager's current settings. During a step the pair filter decides whether
 * two shapes collide and with which flags.
 */
#include "Modules/Physics/PhysicsSetup.h"

#include <utility>

#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Cooking.h"
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsContactReporter.h"
#include "Modules/Physics/PhysicsKitCallbacks.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsRaycast.h"
#include "Modules/Physics/PhysicsTransformSync.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VehiclesInterface.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

void PhysicsPreFixedLoopUpdate();
void PhysicsFixedUpdate();
void PhysicsPostFixedLoopUpdate();

namespace
{
pk::Foundation* s_Foundation = nullptr;
pk::Physics* s_Physics = nullptr;
pk::Cooking* s_Cooking = nullptr;
pk::Scene* s_Scene = nullptr;
bool s_PhysicsInitialized = false;
bool s_FailNextPhysicsObject = false;
core::string s_DebuggerAddress("127.0.0.1", kMemString);

// Every code but debug and performance warnings.
const uint32_t kPhysicsErrorLevel = 0xFFFFFF7Du;
const int32_t kPreFixedLoopSlot = 34;
const int32_t kFixedUpdateSlot = 46;
const int32_t kPostFixedLoopSlot = 53;

void RegisterOldFieldNames()
{
    RegisterAllowNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    // Two older names lead to the same field, so data saved under either one still fills
    // m_DefaultSolverVelocityIterations.
    RegisterAllowNameConversion("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
}

void SetPlayerLoopSlots(bool fill)
{
    if (fill)
    {
        (void)INSTALL_PLAYER_LOOP_SLOT(kPreFixedLoopSlot, PhysicsPreFixedLoopUpdate, "Physics");
        (void)INSTALL_PLAYER_LOOP_SLOT(kFixedUpdateSlot, PhysicsFixedUpdate, "Physics");
        (void)INSTALL_PLAYER_LOOP_SLOT(kPostFixedLoopSlot, PhysicsPostFixedLoopUpdate, "Physics");
        return;
    }
    ClearPlayerLoopSlot(kPreFixedLoopSlot);
    ClearPlayerLoopSlot(kFixedUpdateSlot);
    ClearPlayerLoopSlot(kPostFixedLoopSlot);
}

// Creates the foundation and the physics object; false (logged) when either fails.
bool CreateKit()
{
    s_Foundation = pk::createFoundation(pk::kKitVersion, GetPhysicsAllocator(), GetPhysicsErrorReporter());
    if (!s_Foundation)
    {
        ErrorString("Couldn't load physics");
        return false;
    }
    s_Foundation->setErrorLevel(kPhysicsErrorLevel);
    // The exchange reads the test flag and resets it in one go, so a forced failure hits a single
    // creation.
    s_Physics = std::exchange(s_FailNextPhysicsObject, false) ? nullptr : pk::createPhysics(pk::kKitVersion, *s_Foundation, pk::TolerancesScale());
    if (!s_Physics)
    {
        ErrorString("Couldn't load physics");
        return false;
    }
    // The cooking settings at tolerances length 1: skin width 0.025, area test 0.06.
    s_Cooking = pk::createCooking(pk::kKitVersionCompatible, *s_Foundation, pk::CookingParams());
    if (!s_Cooking)
    {
        ErrorString("Couldn't load physics");
        return false;
    }
    return true;
}
} // namespace

pk::Physics* GetPhysicsSDK() { return s_Physics; }
pk::Scene* GetPhysicsScene() { return s_Scene; }
pk::Cooking* GetPhysicsCooking() { return s_Cooking; }
// True once InitializePhysics has run, even when the kit could not be created, so callers still
// have to test the object pointers for null.
bool IsPhysicsInitialized() { return s_PhysicsInitialized; }
void FailNextPhysicsObjectCreationForTesting() { s_FailNextPhysicsObject = true; }

pk::Material* GetDefaultPhysXMaterial()
{
    pk::Material* material = nullptr;
    if (s_Physics)
        s_Physics->getMaterials(&material, 1, 0);
    return material;
}

const core::string& GetPhysicsDebuggerAddress() { return s_DebuggerAddress; }

void ConnectPhysicsDebugger(const core::string& address, PhysicsDebuggerConnections* connections)
{
    if (connections == nullptr || connections->IsConnected() || !IsHumanControllingUs())
        return;
    static const char kFilePrefix[] = "file:";
    // sizeof counts the terminating zero, so the offset is 6 - 1 = 5: "file:run.dat" connects to
    // the path "run.dat".
    if (StartsWith(address.c_str(), kFilePrefix))
        connections->ConnectToFile(address.c_str() + sizeof(kFilePrefix) - 1, kPhysicsDebuggerConnectionFlags);
    else
        connections->ConnectToHost(address.c_str(), kPhysicsDebuggerPort, kPhysicsDebuggerTimeoutMilliseconds, kPhysicsDebuggerConnectionFlags);
}

bool IsVisualDebuggerConnected() { return s_Physics && s_Physics->isVisualDebuggerConnected(); }

void InitializePhysics()
{
    if (s_PhysicsInitialized)
        return;
    RegisterOldFieldNames();
    SetRaycastInterface(TOVAN_NEW(PhysicsRaycast, kMemPhysics)());
    // Later steps need both objects; after a failure they leave the kit alone.
    if (CreateKit())
    {
        GetVehicles().InitVehicleSDK();
        CreatePhysicsScene(false, true);
        CreateControllerManager();
    }
    SetPlayerLoopSlots(true);
    GetGlobalCallbacks().didDestroySceneObjects.Register(PhysicsRecreateSceneAfterUnload);
    s_PhysicsInitialized = true;
}

void CleanupPhysics()
{
    s_PhysicsInitialized = false;
    // The interface is reset before the delete, so GetRaycastInterface cannot hand out a dangling
    // pointer.
    RaycastInterface* raycast = GetRaycastInterface();
    SetRaycastInterface(nullptr);
    TOVAN_DELETE(raycast, kMemPhysics);
    SetPlayerLoopSlots(false);
    GetGlobalCallbacks().didDestroySceneObjects.Unregister(PhysicsRecreateSceneAfterUnload);
    if (s_Physics)
    {
        // The kit frees its materials with itself: the assets let go of theirs first.
        ReleaseAllPhysicMaterials();
        // The controller manager belongs to the scene and goes before it. The vehicle SDK closes
        // after the scene, whose destruction still calls ReleaseVehicleSceneData.
        ReleaseControllerManager();
        DestroyPhysicsScene();
        GetVehicles().CloseVehicleSDK();
        s_Physics->release();
        s_Physics = nullptr;
    }
    if (s_Cooking)
    {
        s_Cooking->release();
        s_Cooking = nullptr;
    }
    // Last, because the physics and cooking objects were created on the foundation. Tested by
    // itself, since a failed physics creation leaves the foundation alone in place.
    if (s_Foundation)
    {
        s_Foundation->release();
        s_Foundation = nullptr;
    }
}

void CreatePhysicsScene(bool adaptiveForce, bool pcm)
{
    if (!s_Physics)
        return;
    pk::SceneDesc desc(s_Physics->getTolerancesScale());
    desc.gravity = pk::Vec3(0.0f, -9.81f, 0.0f);
    desc.filterShader = PhysicsFilterShader;
    desc.cpuDispatcher = GetPhysXCpuDispatcher();
    desc.flags = pk::kSceneEnableCcd | (adaptiveForce ? pk::kSceneAdaptiveForce : 0u) | (pcm ? pk::kSceneEnablePcm : 0u);
    s_Scene = s_Physics->createScene(desc);
    if (!s_Scene)
        return;
    // The kit offers no debugger connections.
    ConnectPhysicsDebugger(s_DebuggerAddress, nullptr);
    s_Scene->setSimulationEventCallback(&GetPhysicsContactReporter());
    s_Scene->setGravity(pk::Vec3(0.0f, -9.81f, 0.0f));
    // The manager's awake gives the default material its real values later.
    if (pk::Material* material = GetDefaultPhysXMaterial())
    {
        // The material belongs to the physics object and outlives a scene, so a re-made scene
        // finds the old one and resets it. With no material yet, the else branch creates one; its
        // result can be dropped because GetDefaultPhysXMaterial looks it up by index.
        material->setStaticFriction(1.0f);
        material->setDynamicFriction(1.0f);
        material->setRestitution(0.01f);
    }
    else
        s_Physics->createMaterial(1.0f, 1.0f, 0.01f);
    RegisterPhysicsTransformSystems();
    GetVehicles().CreateVehicleSceneData();
}

void DestroyPhysicsScene()
{
    if (!s_Scene)
        return;
    GetVehicles().ReleaseVehicleSceneData();
    UnregisterPhysicsTransformSystems();
    GetPhysicsContactReporter().Clear();
    s_Scene->setSimulationEventCallback(nullptr);
    s_Scene->release();
    s_Scene = nullptr;
}

void PhysicsRecreateSceneAfterUnload()
{
    if (!s_Physics || !s_Scene)
        return;
    // A scene must not be released in the middle of a step, so this blocks until the running one
    // has finished.
    if (s_Scene->isSimulating())
        s_Scene->fetchResults(true);
    // A static or dynamic actor that survived the unload still lives in this scene, so the scene
    // is kept.
    if (s_Scene->getNbActors(pk::kSelectRigidDynamic | pk::kSelectRigidStatic) != 0)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const bool adaptiveForce = manager ? manager->GetEnableAdaptiveForce() : false;
    const bool pcm = manager ? manager->GetEnablePCM() : true;
    s_Scene->setSimulationEventCallback(nullptr);
    // The controller manager belongs to the scene: it goes first and comes back on the new one.
    const bool hadControllerManager = GetControllerManager() != nullptr;
    ReleaseControllerManager();
    DestroyPhysicsScene();
    CreatePhysicsScene(adaptiveForce, pcm);
    if (hadControllerManager)
        CreateControllerManager();
    // The new scene starts from the fixed values in CreatePhysicsScene; this puts the manager's
    // own settings back, the default material's among them.
    if (manager)
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Word 0 holds the layer in its low 8 bits and pair flags above them, words 1 and 3 lead back to
// the collider, and word 2 carries the body kind, the detection mode and the off switch. A
// suppressed pair returns with pairFlags untouched.
uint16_t PhysicsFilterShader(uint32_t attributes0, pk::FilterData data0, uint32_t attributes1, pk::FilterData data1,
                             uint16_t& pairFlags, const void*, uint32_t)
{
    const uint32_t layer0 = data0.word0 & 0xFF;
    const uint32_t layer1 = data1.word0 & 0xFF;
    // Read without the range message: this runs inside the step, and a layer past 31 collides.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // The bounds come before the shift, since shifting 1u by 32 or more is undefined. For layers 3
    // and 5, the mask of layer 3 is tested against 1 << 5 = 32; zero means ignored.
    const bool layersIgnored = manager && layer0 < 32 && layer1 < 32 && (manager->GetLayerCollisionMask(int(layer0)) & (1u << layer1)) == 0;
    const bool switchedOff = ((data0.word2 | data1.word2) & 16) != 0;
    const Collider* collider0 = Collider::FromFilterWords(data0.word1, data0.word3);
    const Collider* collider1 = Collider::FromFilterWords(data1.word1, data1.word3);
    const bool pairIgnored = collider0 && collider1 && collider0->IsIgnoring(collider1);
    if (layersIgnored || switchedOff || pairIgnored)
        return pk::kFilterSuppress;
    // Flags from either shape count for the pair. A word 0 of 0x0408 means layer 8 and contributes
    // the flag 4.
    pairFlags = uint16_t((data0.word0 >> 8) | (data1.word0 >> 8));
    const bool trigger = ((attributes0 | attributes1) & pk::kFilterTrigger) != 0;
    pairFlags |= trigger ? uint16_t(0x414) : uint16_t(0x401);
    // Continuous detection: mode 4 against static actors, mode 12 against static and dynamic ones.
    const uint16_t word2a = uint16_t(data0.word2);
    const uint16_t word2b = uint16_t(data1.word2);
    // The mask 0xFFF3 drops the mode bits and leaves the kind, 1 for static and 2 for dynamic; the
    // shift turns the other side's mode into the kinds it reacts to, 4 into 1 and 12 into 3. A
    // dynamic body in mode 12 (14) against a plain dynamic one (2) gives 2 & 3 = 2, so the flags
    // are added; in mode 4 (6) it gives 2 & 1 = 0. Both directions are tested because either shape
    // may carry the mode.
    if (((word2a & 0xFFF3) & (word2b >> 2)) || ((word2b & 0xFFF3) & (word2a >> 2)))
        pairFlags |= 0x801;
    return pk::kFilterDefault;
}
