#include "Modules/Physics/PhysicsManager.h"

#include <cmath>
#include <type_traits>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "Modules/Physics/DeferredPhysicsMessages.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsCompletionTask.h"
#include "Modules/Physics/PhysicsContactReporter.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsTransformSync.h"
#include "Modules/Physics/RigidbodyInterpolation.h"
#include "Modules/Physics/RigidbodyWriteBack.h"
#include "Modules/Physics/StoredFormChecks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VehiclesInterface.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(PhysicsManager, {.persistentTypeID = 55,
                                        .callbacks = {.initialize = PhysicsManager::InitializeClass,
                                                      .cleanup = PhysicsManager::CleanupClass}})

namespace
{
const uint32_t kAllLayers = 0xFFFFFFFFu;
const float kBuiltinFriction = 0.6f;

bool IsLayer(int layer) { return layer >= 0 && layer < PhysicsManager::kLayerCount; }

int ClampIterations(int value)
{
    return value < PhysicsManager::kMinSolverIterations ? PhysicsManager::kMinSolverIterations
         : value > PhysicsManager::kMaxSolverIterations ? PhysicsManager::kMaxSolverIterations
         : value;
}

void ResetDefaultMaterial()
{
    if (pk::Material* material = GetDefaultPhysXMaterial())
    {
        material->setStaticFriction(kBuiltinFriction);
        material->setDynamicFriction(kBuiltinFriction);
        material->setRestitution(0.0f);
    }
}

// Calls the function with every dynamic actor of the scene, from a temporary list.
template<class Function>
void ForEachDynamicActor(pk::Scene& scene, Function function)
{
    const uint32_t count = scene.getNbActors(pk::kSelectRigidDynamic);
    dynamic_array<pk::RigidActor*> actors(kMemTempAlloc);
    actors.resize_uninitialized(count);
    const uint32_t written = scene.getActors(pk::kSelectRigidDynamic, actors.data(), count);
    for (uint32_t i = 0; i < written; ++i)
        function(*actors[i]);
}

// Whether a field was in the stored data: the type-tree driven reads can tell, the streamed
// read always finds every field.
template<class TransferFunction>
bool WasRead(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastProperty(); })
        return transfer.DidReadLastProperty();
    else
        return true;
}

// Transfers the field into a temporary; true when it was in the data.
template<class TransferFunction, class T>
bool TransferFound(TransferFunction& transfer, T& value, const char* name)
{
    transfer.Transfer(value, name);
    return WasRead(transfer);
}
} // namespace

PhysicsManager* GetPhysicsManagerPtr()
{
    return static_cast<PhysicsManager*>(GetManagerFromContext(kPhysicsManagerSlot));
}

PhysicsManager::PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
    // Nothing reaches the scene yet: a manager not in the manager context leaves it alone, and
    // the one that is gets there through its awake after loading.
    SetDefaults();
}

void PhysicsManager::SetDefaults()
{
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_DefaultMaterial = PPtr<PhysicMaterial>();
    m_BounceThreshold = 2.0f;
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_QueriesHitBackfaces = false;
    m_QueriesHitTriggers = true;
    m_EnableAdaptiveForce = false;
    m_EnablePCM = true;
    for (uint32_t& row : m_LayerCollisionMatrix)
        row = kAllLayers;
    m_AutoSimulation = true;
    m_AutoSyncTransforms = true;
}

void PhysicsManager::Reset()
{
    Super::Reset();
    if (!GetPhysicsSDK())
        return;
    SetDefaults();
    ResetDefaultMaterial();
    GetPhysicsContactReporter().Clear();
}

void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    pk::Scene* scene = GetPhysicsScene();
    if (!GetPhysicsSDK() || !scene)
        return;
    scene->setGravity(ToKit(m_Gravity));
    scene->setBounceThresholdVelocity(m_BounceThreshold);
    if (GetPhysicsManagerPtr() != this)
        return;
    // A missing material leaves the built-in values.
    m_CachedDefaultMaterial = m_DefaultMaterial.IsNull() ? nullptr : m_DefaultMaterial.Get();
    if (!m_CachedDefaultMaterial)
        ResetDefaultMaterial();
    else
        m_CachedDefaultMaterial->ApplyToDefaultMaterial();
}

void PhysicsManager::SetGravity(const Vector3f& value)
{
    // Written so that a NaN on either side counts as a change.
    if (value.x == m_Gravity.x && value.y == m_Gravity.y && value.z == m_Gravity.z)
        return;
    m_Gravity = value;
    pk::Scene* scene = GetPhysicsScene();
    if (!scene)
        return;
    scene->setGravity(ToKit(value));
    ForEachDynamicActor(*scene, [](pk::RigidActor& actor) { static_cast<pk::RigidDynamic&>(actor).wakeUp(); });
}

void PhysicsManager::SetBounceThreshold(float value)
{
    if (!GetPhysicsSDK() || value == m_BounceThreshold)
        return;
    m_BounceThreshold = value;
    if (pk::Scene* scene = GetPhysicsScene())
        scene->setBounceThresholdVelocity(value);
}

void PhysicsManager::SetSleepThreshold(float value)
{
    if (GetPhysicsSDK())
        m_SleepThreshold = value;
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (!GetPhysicsSDK())
        return;
    if (value <= 0.0f)
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = value;
}

void PhysicsManager::SetDefaultSolverIterations(int value)
{
    if (GetPhysicsSDK())
        m_DefaultSolverIterations = ClampIterations(value);
}

void PhysicsManager::SetDefaultSolverVelocityIterations(int value)
{
    if (GetPhysicsSDK())
        m_DefaultSolverVelocityIterations = ClampIterations(value);
}

bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ErrorStringFormat("layer numbers must be between 0 and %d", kLayerCount - 1);
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

uint32_t PhysicsManager::GetLayerCollisionMask(int layer) const
{
    return IsLayer(layer) ? m_LayerCollisionMatrix[layer] : 0;
}

void PhysicsManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ErrorStringFormat("layer numbers must be between 0 and %d", kLayerCount - 1);
        return;
    }
    if (GetIgnoreLayerCollision(layer1, layer2) == ignore)
        return;
    if (ignore)
    {
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    pk::Scene* scene = GetPhysicsScene();
    if (!scene)
        return;
    // Writing a shape's filter data back makes the scene filter its pairs again.
    ForEachDynamicActor(*scene, [layer1, layer2](pk::RigidActor& actor) {
        const uint32_t count = actor.getNbShapes();
        dynamic_array<pk::Shape*> shapes(kMemTempAlloc);
        shapes.resize_uninitialized(count);
        const uint32_t written = actor.getShapes(shapes.data(), count);
        for (uint32_t i = 0; i < written; ++i)
        {
            const pk::FilterData data = shapes[i]->getSimulationFilterData();
            const int layer = int(data.word0 & 0xFF);
            if (layer == layer1 || layer == layer2)
                shapes[i]->setSimulationFilterData(data);
        }
    });
}

void PhysicsManager::Simulate(float step)
{
    // A step that is not a finite positive length would put NaN into every moving body.
    if (!(step > 0.0f) || !std::isfinite(step))
    {
        WarningString("Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.");
        return;
    }
    if (m_Simulating)
    {
        WarningString("Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the simulation was not run.");
        return;
    }
    FlushDeferredMessages();
    pk::Scene* scene = GetPhysicsScene();
    if (!GetPhysicsSDK() || !scene)
        return;
    pk::SimulationStatistics statistics;
    scene->getSimulationStatistics(statistics);
    VehiclesInterface* vehicles = GetVehiclesInterface();
    if (statistics.nbDynamicBodies == 0 && !(vehicles && vehicles->HasVehicleWork()) && !IsVisualDebuggerConnected())
        return;
    SyncTransforms();
    if (vehicles)
        vehicles->UpdateVehicles(step);
    m_Simulating = true;
    PhysicsCompletionTask& completion = GetPhysicsCompletionTask();
    completion.Prepare(*scene);
    if (TimeManager* time = GetTimeManagerPtr())
        m_LastStepTime = time->GetCurTime();
    m_LastStepLength = step;
    if (scene->simulate(step, &completion))
    {
        // Interpolated bodies record where they were while the step runs; the kit answers their
        // pose reads with the pose from before the step.
        JobFence recordFence;
        ScheduleRecordPreviousPoses(recordFence);
        // The caller's reference goes; the step's own reference runs the task when the step ends.
        scene->getTaskManager()->decrementReference(completion);
        completion.WaitForCompletion();
        SyncJobFence(recordFence);
        scene->fetchResults(true);
        WriteBackRigidbodies();
        // What the write-back changed must not travel back into the scene.
        ClearPhysicsTransformChanges();
        GetPhysicsContactReporter().Dispatch();
        // The frame smooths from what the step (and the receivers of its reports) left.
        RecordSimulatedPoses();
    }
    m_Simulating = false;
}

void PhysicsManager::ResetInterpolatedPoses() { ::ResetInterpolatedPoses(); }

void PhysicsManager::InterpolateBodies()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time)
        ::InterpolateBodies(time->GetCurTime(), m_LastStepTime, m_LastStepLength);
}

void PhysicsManager::SyncTransforms()
{
    SyncRigidbodyTransforms();
    SyncColliderTransforms();
}

void PhysicsManager::AutoSyncTransforms()
{
    if (m_AutoSyncTransforms)
        SyncTransforms();
}

void PhysicsManager::ReadLayerMatrix(const uint32_t* rows, size_t count)
{
    // Stored data may hold any number of rows: the first 32 are kept and missing ones collide
    // with everything, so the matrix always has its 32 rows.
    for (int i = 0; i < kLayerCount; ++i)
        m_LayerCollisionMatrix[i] = size_t(i) < count ? rows[i] : kAllLayers;
}

template<class TransferFunction>
void PhysicsManager::TransferLayerMatrix(TransferFunction& transfer)
{
    dynamic_array<uint32_t> rows(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
        rows.assign(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kLayerCount);
    transfer.Transfer(rows, "m_LayerCollisionMatrix", kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
        if (WasRead(transfer))
            ReadLayerMatrix(rows.data(), rows.size());
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Gravity);
    TRANSFER(m_DefaultMaterial);
    TRANSFER(m_BounceThreshold);

    // These go through their setters' rules when read, and only when the data held them.
    float sleepThreshold = m_SleepThreshold;
    float contactOffset = m_DefaultContactOffset;
    int32_t iterations = m_DefaultSolverIterations;
    int32_t velocityIterations = m_DefaultSolverVelocityIterations;
    bool hitBackfaces = m_QueriesHitBackfaces;
    const bool sleepFound = TransferFound(transfer, sleepThreshold, "m_SleepThreshold");
    const bool offsetFound = TransferFound(transfer, contactOffset, "m_DefaultContactOffset");
    const bool iterationsFound = TransferFound(transfer, iterations, "m_DefaultSolverIterations");
    const bool velocityFound = TransferFound(transfer, velocityIterations, "m_DefaultSolverVelocityIterations");
    const bool backfacesFound = TransferFound(transfer, hitBackfaces, "m_QueriesHitBackfaces");
    if constexpr (TransferFunction::kIsReading)
    {
        if (sleepFound)
            SetSleepThreshold(sleepThreshold);
        if (offsetFound)
            SetDefaultContactOffset(contactOffset);
        if (iterationsFound)
            SetDefaultSolverIterations(iterations);
        if (velocityFound)
            SetDefaultSolverVelocityIterations(velocityIterations);
        if (backfacesFound)
            m_QueriesHitBackfaces = hitBackfaces;
    }

    // The first stored form named the triggers flag after raycasts.
    if (IsStoredFormOlderThan(transfer, 1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        TRANSFER(m_QueriesHitTriggers);
    TRANSFER(m_EnableAdaptiveForce);
    transfer.Transfer(m_EnablePCM, "m_EnablePCM", kAlignBytesFlag);
    TransferLayerMatrix(transfer);
    TRANSFER(m_AutoSimulation);
    TRANSFER(m_AutoSyncTransforms);
}

IMPLEMENT_TRANSFERS(PhysicsManager)

void PhysicsManager::InitializeClass() { InitializePhysics(); }
void PhysicsManager::CleanupClass() { CleanupPhysics(); }
