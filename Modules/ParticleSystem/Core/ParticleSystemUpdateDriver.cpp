// The per-frame update of every listed particle system: the roots (systems no listed system
// spawns into) each get an update group, one worker job per system of the root's sub-emitter
// tree, each job after the job of the system that spawns into it.
#include <algorithm>
#include <optional>
#include "Modules/ParticleSystem/Core/CollisionRaycastBudget.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Settings/TimeManager.h"

// The systems on the path of the current descent through sub-emitter lists. Scene data may form
// a cycle (A spawns into B, B into A); an edge back onto the path is dropped, with one warning per
// frame, instead of descending without end.
struct ParticleSystem::SubEmitterWalk
{
    dynamic_array<ParticleSystem*> path{kMemTempAlloc};
    bool warned = false;

    bool OnPath(const ParticleSystem* system) const { return std::find(path.begin(), path.end(), system) != path.end(); }
    void WarnCycle(const ParticleSystem& from)
    {
        if (warned)
            return;
        warned = true;
        WarningStringFormat("Particle System '%s' is reached again through its own sub-emitters; that sub-emitter link is ignored.",
            from.GetGameObjectPtr() != nullptr ? from.GetGameObjectPtr()->GetName() : "");
    }
};

namespace
{
// The live sub-emitters of `system`: on the stack for the usual short lists.
struct LiveSubEmitters
{
    ParticleSystem* stack[kMaxCollectedSubEmitters];
    dynamic_array<ParticleSystem*> heap{kMemTempAlloc};
    ParticleSystem** systems = stack;
    size_t count = 0;

    explicit LiveSubEmitters(ParticleSystem& system)
    {
        const SubModule& module = system.GetModules()->m_SubModule;
        if (!module.GetEnabled())
            return;
        const size_t n = size_t(std::max(module.GetSubEmittersCount(), 0));
        if (n > kMaxCollectedSubEmitters)
        {
            heap.resize_uninitialized(n);
            systems = heap.data();
        }
        count = CollectLiveSubEmitterSystems(system, systems, n);
    }
};

// Waits for a job that may still sit unsubmitted in `batch`: the batch is kicked first, so the
// wait can never be for work nobody will start.
void WaitForScheduled(JobBatch* batch, JobFence& fence)
{
    if (fence.IsEmpty())
        return;
    if (batch != nullptr)
        batch->KickJobs();
    SyncJobFence(fence);
}
} // namespace

void ParticleSystem::UpdateAll()
{
    UpdateMovedEmitters();
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    const TimeManager* time = GetTimeManagerPtr();
    if (manager == nullptr)
        return;
    manager->SetFrameDeltaTimes(time != nullptr ? time->GetDeltaTime() : 0.0f, time != nullptr ? time->GetUnscaledDeltaTime() : 0.0f);
    UpdateLiveSystems(time != nullptr ? time->GetCurTime() : 0.0);
}

void ParticleSystem::FlagSubEmitters(ParticleSystem& system, SubEmitterWalk& walk)
{
    const LiveSubEmitters subs(system);
    if (subs.count == 0)
        return;
    walk.path.push_back(&system);
    for (size_t i = 0; i < subs.count; ++i)
    {
        ParticleSystem& sub = *subs.systems[i];
        if (walk.OnPath(&sub))
        {
            walk.WarnCycle(system);
            continue;
        }
        // A job left from an earlier frame (a sub-emitter nobody listed) is finished first.
        sub.CompletePendingJob(true);
        sub.m_State.stopEmitting = true;
        sub.m_State.proceduralInvalidated = true;
        sub.m_State.isSubEmitter = true;
        if (sub.m_ManagerIndex < 0)
            FlagSubEmitters(sub, walk);
    }
    walk.path.pop_back();
}

void ParticleSystem::CollectUpdateGroup(ParticleSystem& system, dynamic_array<UpdateGroupEntry>& group, int32_t depth, SubEmitterWalk& walk)
{
    const LiveSubEmitters subs(system);
    for (size_t i = 0; i < subs.count; ++i)
    {
        ParticleSystem* sub = subs.systems[i];
        if (sub == nullptr)
            continue;
        if (walk.OnPath(sub))
        {
            walk.WarnCycle(system);
            continue;
        }
        auto found = std::find_if(group.begin(), group.end(), [sub](const UpdateGroupEntry& e) { return e.system == sub; });
        if (found != group.end())
        {
            // Listed twice by the same spawner (as birth and death, say): one step per frame.
            if (found->depth == depth && found->parentFence == &system.m_JobFence)
                continue;
            if (found->depth < depth)
                found->system = nullptr;
        }
        group.push_back(UpdateGroupEntry{sub, &system.m_JobFence, depth});
        walk.path.push_back(sub);
        CollectUpdateGroup(*sub, group, depth + 1, walk);
        walk.path.pop_back();
    }
}

void ParticleSystem::ScheduleUpdateGroup(dynamic_array<UpdateGroupEntry>& group, dynamic_array<JobFence*>& waitList, JobBatch* batch, double now,
    SubEmitterWalk& walk)
{
    ParticleSystem& root = *group[0].system;
    walk.path.clear();
    walk.path.push_back(&root);
    CollectUpdateGroup(root, group, 0, walk);
    walk.path.clear();

    for (size_t e = 0; e < group.size(); ++e)
    {
        ParticleSystem* s = group[e].system;
        if (s == nullptr)
            continue;
        if (e > 0)
        {
            // A sub-emitter is played and listed by its spawner, and never emits on its own.
            GameObject* go = s->GetGameObjectPtr();
            if (go != nullptr && go->IsActive())
            {
                if (s->m_State.playState != kParticlePlaying)
                    s->m_State.playState = kParticlePlaying;
                if (s->m_ManagerIndex < 0)
                    s->AddToManager();
            }
            s->m_State.stopEmitting = true;
            s->m_State.stopTime = now;
        }

        // A sub-emitter whose job already ran for another spawner this frame: this spawner's job
        // must not write into it while that job runs, nor may its preparation below.
        const LiveSubEmitters subs(*s);
        for (size_t r = 0; r < subs.count; ++r)
        {
            ParticleSystem& sub = *subs.systems[r];
            if (!sub.m_JobPending)
                continue;
            ErrorStringObject("Sub-emitters must be children of the system that spawns them", s->GetInstanceID());
            sub.m_JobPending = false;
            WaitForScheduled(batch, sub.m_JobFence);
        }
        void* block = AllocateMemory(sizeof(ParticleSystemUpdateData), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        ParticleSystemUpdateData* data = new (block) ParticleSystemUpdateData(*s);
        PrepareUpdateJob(*data);

        // An older job of this system still held in its fence is finished first.
        WaitForScheduled(batch, s->m_JobFence);
        s->m_JobPending = true;
        const JobFence dependency = group[e].parentFence != nullptr ? *group[e].parentFence : JobFence();
        if (batch != nullptr)
            batch->ScheduleJob(s->m_JobFence, &UpdateJobCallback, data, dependency);
        else
            UpdateJobCallback(data);  // without workers the main thread steps it at once
        if (s->m_Shared.modules->m_TriggerModule.GetEnabled())
            waitList.push_back(&s->m_JobFence);
    }
}

void ParticleSystem::DistributeCollisionRaycastBudget()
{
    ParticleSystemLiveList<ParticleSystem>& live = GetParticleSystemManagerPtr()->GetLiveSystems();
    // World collision joins here with the collision module's settings; until then no system is a
    // candidate and each keeps its cadence at quality 0.
    for (size_t i = 0; i < live.size(); ++i)
    {
        ParticleSystem& s = *live[i];
        CollisionCadence cadence{s.m_CollisionQualitySeen, s.m_CollisionInterval, s.m_CollisionCountdown};
        AdvanceCollisionCadence(cadence, 0);
        s.m_CollisionQualitySeen = cadence.qualitySeen;
        s.m_CollisionInterval = cadence.interval;
        s.m_CollisionCountdown = cadence.countdown;
        s.m_CollisionBudget = 0;
    }
}

void ParticleSystem::UpdateLiveSystems(double now)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    ParticleSystemLiveList<ParticleSystem>& live = manager->GetLiveSystems();
    const size_t listed = live.size();
    for (size_t i = 0; i < listed; ++i)
        live[i]->m_State.isSubEmitter = false;
    SubEmitterWalk walk;
    for (size_t i = 0; i < listed; ++i)
        FlagSubEmitters(*live[i], walk);
    dynamic_array<ParticleSystem*> roots(kMemTempAlloc);
    for (size_t i = 0; i < listed; ++i)
        if (!live[i]->m_State.isSubEmitter)
            roots.push_back(live[i]);

    // Transforms moved since the last physics step reach both physics worlds before any job
    // reads them.
    if (!roots.empty())
    {
        GetPhysicsModule().AutoSyncTransforms();
        GetPhysics2DModule().AutoSyncTransforms();
    }
    DistributeCollisionRaycastBudget();
    // Last frame's geometry jobs read the buffers the update jobs are about to write.
    manager->WaitForRenderJobs();

    dynamic_array<UpdateGroupEntry> group(kMemTempAlloc);
    group.reserve(16);
    dynamic_array<JobFence*> waitList(kMemTempAlloc);
    waitList.reserve(listed);
    // Jobs go out a hundred at a time; without a job system the main thread steps each.
    std::optional<JobBatch> batch;
    if (JobSystemExists())
        batch.emplace(0, 100);
    JobBatch* jobs = batch ? &*batch : nullptr;
    for (ParticleSystem* root : roots)
    {
        group.clear();
        group.push_back(UpdateGroupEntry{root, nullptr, 0});
        ScheduleUpdateGroup(group, waitList, jobs, now, walk);
    }
    if (jobs != nullptr)
        jobs->KickJobs();
    // Systems whose results this frame's main thread reads (trigger lists) are finished here.
    for (size_t w = waitList.size(); w-- > 0;)
        if (!waitList[w]->IsEmpty())
            SyncJobFence(*waitList[w]);
    // The collision query release joins here with the collision module.
}

void ParticleSystem::UpdateMovedEmitters()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    dynamic_array<TransformAccess> moved(kMemTempAlloc);
    if (GetParticleTransformChangeSystem() >= 0)
        TransformChangeDispatch::Get().GetAndClearChangedTransforms(GetParticleTransformChangeSystem(), moved);
    ParticleSystemLiveList<ParticleSystem>& live = manager->GetLiveSystems();
    for (size_t i = 0; i < live.size(); ++i)
    {
        ParticleSystem& s = *live[i];
        s.m_State.previousEmitterPosition = Vector3f(s.m_State.localToWorld.Get(0, 3), s.m_State.localToWorld.Get(1, 3), s.m_State.localToWorld.Get(2, 3));
        const ShapeModule& shape = s.m_Shared.modules->m_ShapeModule;
        const bool followsRenderer = shape.GetEnabled() && (shape.type == kMeshRenderer || shape.type == kSkinnedMeshRenderer);
        if (!s.m_State.emitterRefreshRequested && !followsRenderer && s.m_Settings.moveWithTransform != 2)
            continue;
        s.m_State.emitterRefreshRequested = false;
        GameObject* go = s.GetGameObjectPtr();
        if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
            moved.push_back(transform->GetTransformAccess());
    }
    std::sort(moved.begin(), moved.end(), [](const TransformAccess& a, const TransformAccess& b) {
        return a.hierarchy != b.hierarchy ? a.hierarchy < b.hierarchy : a.index < b.index;
    });
    moved.erase(std::unique(moved.begin(), moved.end(), [](const TransformAccess& a, const TransformAccess& b) {
        return a.hierarchy == b.hierarchy && a.index == b.index;
    }), moved.end());
    for (const TransformAccess& access : moved)
    {
        Transform* transform = access.hierarchy != nullptr ? access.hierarchy->mainThreadTransforms[access.index] : nullptr;
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        ParticleSystem* s = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
        if (s == nullptr)
            continue;
        s->m_State.previousEmitterPosition = Vector3f(s->m_State.localToWorld.Get(0, 3), s->m_State.localToWorld.Get(1, 3), s->m_State.localToWorld.Get(2, 3));
        s->UpdateEmitterTransform(*transform);
        s->UpdateRigidbodyVelocity(s->m_State);
        // The culled system's bounds join here with the renderer's scene registration.
    }
}
