/*
 * Carries play, stop, pause, clear and simulate from one transform to its particle system, that
 * system's sub-emitters and, if asked, the transforms below. Each public call packs its arguments
 * into a request, and one recursive walk applies it to parents before children. Systems reached as
 * sub-emitters go onto a list supplied by the caller, and a listed system does not get the full
 * action when the walk meets its own transform. The alive check walks the same way without a list
 * and ends at the first live system.
 */
#include "Modules/ParticleSystem/Core/ParticleSystemHierarchy.h"
#include <algorithm>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
enum class Operation
{
    kPlay,
    kStop,
    kPause,
    kClear,
    kSimulate,
};

// stopBehavior matters only to a stop, and flags and time only to a simulate; the other operations
// pass zeros.
struct Request
{
    Operation operation;
    int32_t stopBehavior;
    uint32_t flags;
    float time;
};

ParticleSystem* SystemOf(Transform& transform)
{
    GameObject* go = transform.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

// The live sub-emitters of `system`, on the stack for the usual short lists.
struct SubEmitters
{
    ParticleSystem* stack[kMaxCollectedSubEmitters];
    dynamic_array<ParticleSystem*> heap{kMemTempAlloc};
    // Points into this same object while the list is short, so a copy would still refer to the
    // original's array.
    ParticleSystem** systems = stack;
    size_t count = 0;

    explicit SubEmitters(ParticleSystem& system)
    {
        const size_t n = size_t(std::max(system.GetModules()->m_SubModule.GetSubEmittersCount(), 0));
        // With the module disabled the list stays empty, so its sub-emitters are not marked as
        // handled and act as ordinary systems if the walk meets them.
        if (!system.GetModules()->m_SubModule.GetEnabled() || n == 0)
            return;
        if (n > kMaxCollectedSubEmitters)
        {
            heap.resize_uninitialized(n);
            systems = heap.data();
        }
        // May be fewer than n, since only live sub-emitters are collected.
        count = CollectLiveSubEmitterSystems(system, systems, n);
    }
};

// Puts the stopped state in place directly, without calling Stop. The stop time is zero when there
// is no time manager.
void MarkStopped(ParticleSystem& system)
{
    ParticleSystemState& state = system.GetState();
    state.needRestart = true;
    state.stopEmitting = true;
    const TimeManager* time = GetTimeManagerPtr();
    state.stopTime = time != nullptr ? time->GetCurTime() : 0.0;
}

// Sub-emitters get a reduced form of the request: play does nothing, and a stop that keeps the
// particles leaves them untouched.
void SubEmitterAction(ParticleSystem& sub, const Request& r)
{
    switch (r.operation)
    {
        case Operation::kStop:
            if (r.stopBehavior == kParticleStopEmittingAndClear)
            {
                MarkStopped(sub);
                sub.Clear();
            }
            break;
        case Operation::kPause: sub.Pause(); break;
        case Operation::kClear: sub.Clear(); break;
        case Operation::kSimulate:
            // Only a restart reaches the sub-emitter, and with zero time; the requested time goes
            // to the system's own action alone.
            if (r.flags & kParticleSimulateRestart)
                sub.Simulate(r.flags, 0.0f);
            break;
        case Operation::kPlay: break;
    }
}

void OwnAction(ParticleSystem& system, const Request& r)
{
    switch (r.operation)
    {
        case Operation::kPlay: system.PlayIfActive(true); break;
        case Operation::kStop: system.Stop(r.stopBehavior == kParticleStopEmitting); break;
        case Operation::kPause: system.Pause(); break;
        case Operation::kClear: system.Clear(); break;
        case Operation::kSimulate: system.Simulate(r.flags, r.time); break;
    }
}

// A handled sub-emitter that play reaches through its own transform follows the transform but
// starts emitting only through spawns.
void HandledAction(ParticleSystem& system, Transform& transform, const Request& r)
{
    if (r.operation != Operation::kPlay)
        return;
    system.UpdateEmitterTransform(transform);
    system.SetTransformInterest(true);
}

// Sub-emitters are handled before the system's own action and listed at once, so that their own
// transforms further down are recognised. Jobs are synced before a system is changed.
void Visit(Transform& transform, bool descend, const Request& r, HandledSubEmitterList& handled)
{
    if (ParticleSystem* system = SystemOf(transform))
    {
        const SubEmitters subs(*system);
        for (size_t i = 0; i < subs.count; ++i)
        {
            ParticleSystem& sub = *subs.systems[i];
            // Children and sub-emitters may still have an update job of their own.
            sub.SyncJobs(true);
            handled.push_back(&sub);
            SubEmitterAction(sub, r);
        }
        system->SyncJobs(true);
        // Only membership is tested, so a sub-emitter shared by several systems may appear in the
        // list more than once.
        if (std::find(handled.begin(), handled.end(), system) == handled.end())
            OwnAction(*system, r);
        else
            HandledAction(*system, transform, r);
    }
    if (!descend)
        return;
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        Visit(transform.GetChild(i), true, r, handled);
}

// A system counts as alive if it or one of its sub-emitters is. Each one's jobs are synced before
// its state is read.
bool VisitAlive(Transform& transform, bool descend)
{
    if (ParticleSystem* system = SystemOf(transform))
    {
        system->SyncJobs(true);
        if (system->IsAliveNow())
            return true;
        const SubEmitters subs(*system);
        for (size_t i = 0; i < subs.count; ++i)
        {
            subs.systems[i]->SyncJobs(true);
            if (subs.systems[i]->IsAliveNow())
                return true;
        }
    }
    if (!descend)
        return false;
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (VisitAlive(transform.GetChild(i), true))
            return true;
    return false;
}
} // namespace

void PlayHierarchy(Transform& transform, bool withChildren, HandledSubEmitterList& handled)
{
    Visit(transform, withChildren, Request{Operation::kPlay, 0, 0, 0.0f}, handled);
}

void StopHierarchy(Transform& transform, bool withChildren, int32_t stopBehavior, HandledSubEmitterList& handled)
{
    Visit(transform, withChildren, Request{Operation::kStop, stopBehavior, 0, 0.0f}, handled);
}

void PauseHierarchy(Transform& transform, bool withChildren, HandledSubEmitterList& handled)
{
    Visit(transform, withChildren, Request{Operation::kPause, 0, 0, 0.0f}, handled);
}

void ClearHierarchy(Transform& transform, bool withChildren, HandledSubEmitterList& handled)
{
    Visit(transform, withChildren, Request{Operation::kClear, 0, 0, 0.0f}, handled);
}

void SimulateHierarchy(Transform& transform, bool withChildren, uint32_t flags, float t, HandledSubEmitterList& handled)
{
    Visit(transform, withChildren, Request{Operation::kSimulate, 0, flags, t}, handled);
}

bool IsAliveHierarchy(Transform& transform, bool withChildren)
{
    return VisitAlive(transform, withChildren);
}
