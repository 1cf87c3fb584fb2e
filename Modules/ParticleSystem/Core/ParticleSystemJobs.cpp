// The protocol that keeps the main thread off a system while its update job runs: the pending
// flag and fence, the completion that runs on the main thread after each job, and the end of the
// frame that completes every job and retires the systems that finished.
#include <algorithm>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
// The interface names the hit record in an array: it must be complete first.
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// Set only while no job runs (tests, between frames).
void (*s_UpdateJobProbe)(const ParticleSystem&) = nullptr;

double CurrentTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// A stop action found while walking the live list, run once the walk is over: deactivating or
// destroying a game object unlists its systems, which would reorder the list under the walk.
struct PendingStopAction
{
    InstanceID gameObject;
    int32_t action;
};

void RunStopAction(const PendingStopAction& pending)
{
    GameObject* go = static_cast<GameObject*>(FindObjectInIdMap(pending.gameObject));
    if (go == nullptr)
        return;
    if (pending.action == 1)
        go->Deactivate(kNormalDeactivate);
    else if (pending.action == 2)
        DestroyObjectDelayed(go, -100.0f);
}
} // namespace

float ParticleSystem::GetFrameDelta() const
{
    const ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return 0.0f;
    return m_Settings.useUnscaledTime ? manager->GetFrameUnscaledDelta() : manager->GetFrameDelta();
}

void ParticleSystem::CompletePendingJob(bool complete)
{
    if (!m_JobPending)
        return;
    m_JobPending = false;
    if (!m_JobFence.IsEmpty())
        SyncJobFence(m_JobFence);
    m_Shared.modules->m_ShapeModule.ReleaseMeshData();
    if (complete && GetFrameDelta() != 0.0f)
        EndUpdate();
}

void ParticleSystem::SyncJobs(bool waitForRenderJobs)
{
    if (m_JobPending && GetFrameDelta() == 0.0f)
    {
        // A frame that did not advance has nothing to complete and no new geometry to wait for.
        CompletePendingJob(false);
        return;
    }
    CompletePendingJob(true);
    if (waitForRenderJobs)
        if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
            manager->WaitForRenderJobs();
}

void ParticleSystem::SyncAllJobs()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    ParticleSystemLiveList<ParticleSystem>& live = manager->GetLiveSystems();
    // Completion does not unlist anything, so the walk sees every system once.
    for (size_t i = 0; i < live.size(); ++i)
        live[i]->CompletePendingJob(true);
}

void ParticleSystem::WaitForTriggerJobs()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    ParticleSystemLiveList<ParticleSystem>& live = manager->GetLiveSystems();
    for (size_t i = 0; i < live.size(); ++i)
    {
        ParticleSystem& system = *live[i];
        if (system.m_JobPending && system.m_Shared.modules->m_TriggerModule.GetEnabled() && !system.m_JobFence.IsEmpty())
            SyncJobFence(system.m_JobFence);
    }
}

void ParticleSystem::FireCollisionAndTriggerEvents()
{
    // Scripts that react to these events may not destroy objects while they are being sent.
    const uint32_t previous = SetDestroyGuardFlags(0);
    SetDestroyGuardFlags(previous | 1u);
    ParticleSystemParticles& particles = *m_Shared.particles;
    const CollisionModule& collision = m_Shared.modules->m_CollisionModule;
    if (collision.GetEnabled() && collision.collisionMessages && !particles.CollisionEvents().empty())
    {
        // Handlers may clear or refill this system; they cannot touch the copy.
        const ParticleCollisionEventList events(particles.CollisionEvents());
        SendCollisionMessages(events, GetInstanceID());
    }
    if (m_Shared.modules->m_TriggerModule.GetEnabled())
        SendTriggerMessage(GetInstanceID(), particles);
    ClearTriggerLists(particles);
    SetDestroyGuardFlags(previous);
}

void ParticleSystem::EndUpdate()
{
    // Bodies are named by instance id: one destroyed since the job ran receives nothing. The
    // forces go back to the world that recorded them.
    if (!m_State.colliderForces.empty())
    {
        if (m_Shared.modules->m_CollisionModule.collisionMode != kCollisionMode3D)
        {
            GetPhysics2DModule().ApplyParticleForces(m_State.colliderForces);
        }
        else if (RaycastInterface* raycast = GetRaycastInterface())
            raycast->ApplyParticleForces(m_State.colliderForces);
        m_State.colliderForces.resize_uninitialized(0);
    }
    FireCollisionAndTriggerEvents();
    // The renderer's bounds, visibility test and activity flag join here with the renderer's
    // scene registration.
    if (m_Shared.modules->m_LightsModule.GetEnabled())
        GetGlobalCallbacks().cullCustomObjects.RegisterOnce(&ParticleLightsCullingCallback);
    const bool finishedWhileCulled = m_State.culled && HasFinishedWhileCulled(m_State, m_Settings, GetStartLifetimeScalar(), CurrentTime());
    if (!finishedWhileCulled && m_State.playState != kParticleStopped)
        return;
    ReleaseTransformInterest();
}

void ParticleSystem::EndOfFrameAll()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    ParticleSystemLiveList<ParticleSystem>& live = manager->GetLiveSystems();
    dynamic_array<PendingStopAction> stopActions(kMemTempAlloc);
    const bool playing = IsWorldPlaying();
    for (size_t i = 0; i < live.size();)
    {
        ParticleSystem& system = *live[i];
        system.CompletePendingJob(true);
        if (system.m_Shared.particles->GetCount() != 0 || !system.m_State.stopEmitting)
        {
            ++i;
            continue;
        }
        // Finished: the last listed system moves into index i, which is examined next.
        system.SetStopped();
        system.m_Shared.modules->m_LightsModule.RecycleLights();
        system.RemoveFromManager();
        const int32_t action = system.m_Settings.stopAction;
        GameObject* go = system.GetGameObjectPtr();
        if (action != 0 && !system.m_State.isSubEmitter && playing && go != nullptr)
            stopActions.push_back(PendingStopAction{go->GetInstanceID(), action});
    }
    for (const PendingStopAction& pending : stopActions)
        RunStopAction(pending);
}

void ParticleSystem::PrepareUpdateJob(ParticleSystemUpdateData& data)
{
    // The external forces, collision planes, shape mesh data and lights join here with their
    // modules' per-frame preparation.
    GatherSubEmitters(data, *data.system);
    // Released when the job completes.
    AcquireShapeMeshData(*data.system);
    data.PrepareCollision();
    data.PrepareTriggerAndLights();
    // The zone list is main-thread only: the job reads this snapshot and frees it when it ends.
    if (data.modules->m_ExternalForcesModule.GetEnabled())
        ExternalForcesModule::GatherWindZones(data.windZones);
}

void ParticleSystem::UpdateJobCallback(void* user)
{
    ParticleSystemUpdateData* data = static_cast<ParticleSystemUpdateData*>(user);
    ParticleSystem& system = *data->system;
    if (s_UpdateJobProbe != nullptr)
        s_UpdateJobProbe(system);
    UpdateStep(*data, 0, system.m_CollisionBudget, system.GetFrameDelta());
    ExternalForcesModule::ReleaseWindZones(data->windZones);
    data->~ParticleSystemUpdateData();
    TOVAN_FREE(kMemTempJobAlloc, data);
}

void ParticleSystem::SetUpdateJobProbe(void (*probe)(const ParticleSystem& system))
{
    s_UpdateJobProbe = probe;
}
