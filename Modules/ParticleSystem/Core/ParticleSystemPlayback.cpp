// Playing and simulating one system: a restart from the beginning or a resume, the jump to a time
// by fast-forward and steps, the return of a culled system to simulation, and the awakening of a
// loaded one.
#include <algorithm>
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleSystemTimeSteps.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
double Now()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

float MaxStartLifetime(const ParticleSystemModules& modules)
{
    // The aligned store faults on an array that is not on a 16-byte boundary. The second lane is
    // read as the maximum.
    alignas(16) float range[4];
    _mm_store_ps(range, modules.m_InitialModule.startLifetime.FindMinMax());
    return range[1];
}

// Draws from a local generator started at the system's seed, so the same seed gives the same delay
// and none of the state's own generators advance.
float FirstStartDelay(const ParticleSystemMainSettings& settings)
{
    RandomState random;
    InitState(random, uint32_t(settings.randomSeed));
    return settings.startDelay.Evaluate(0.0f, RandomWordToUnit(RandomNext(random)));
}

// A span of a looping system reduced to its place in the cycle.
float InCycle(float span, const ParticleSystemMainSettings& settings)
{
    // With a duration of 5, a span of 12 becomes 2. A system that does not loop keeps its whole
    // span, and the check on the duration keeps fmod from dividing by zero and returning NaN.
    const float duration = ReadDuration(settings);
    return settings.looping && duration > 0.0f ? std::fmod(span, duration) : span;
}
} // namespace

void ParticleSystem::SetTransformInterest(bool on)
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    const int32_t hierarchySystem = GetParticleHierarchyChangeSystem();
    if (transform == nullptr || hierarchySystem < 0)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // The hierarchy's bit for this system stands for both registrations below, so the two must be
    // switched together. When the bit already matches, the call changes nothing.
    const bool interested = access.hierarchy != nullptr && (access.hierarchy->hierarchySystemInterest[access.index] & (1u << hierarchySystem)) != 0;
    if (interested == on)
        return;
    if (GetParticleTransformChangeSystem() >= 0)
        transform->SetChangeSystemInterested(GetParticleTransformChangeSystem(), on);
    transform->SetHierarchySystemInterested(hierarchySystem, on);
}

// Lets particles that a script adds age and die without the system emitting by itself: a stopped
// or paused system goes into play with emission held back. One that is already playing keeps its
// emission flag, and an inactive object is left alone.
void ParticleSystem::KeepSimulating()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    if (m_State.playState != kParticlePlaying)
    {
        m_State.playState = kParticlePlaying;
        m_State.stopEmitting = true;
    }
    AddToManager();
}

void ParticleSystem::PlayIfActive(bool allowPrewarm)
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
        Play(allowPrewarm);
}

void ParticleSystem::PrewarmIfEnabled()
{
    if (m_Settings.prewarm && m_Settings.looping)
        Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 0.0f);
}

// Simulate with the restart flag comes back here through Play, but with allowPrewarm false, so a
// prewarm runs once and does not recurse.
void ParticleSystem::RestartFromTheBeginning(bool allowPrewarm)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    // The seed has to be drawn before the start delay and the emission generator, which both begin
    // from it.
    if (m_Settings.autoRandomSeed && manager != nullptr)
        m_Settings.randomSeed = int32_t(manager->DrawRandomSeed());
    m_State.playState = kParticlePlaying;
    if (!m_Settings.prewarm)
        m_State.startDelay = FirstStartDelay(m_Settings);
    else if (allowPrewarm && m_Settings.looping)
        Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 0.0f);
    // These resets come after the prewarm on purpose: its particles stay, while the clock, the
    // loop count and the emission carry begin at zero.
    m_State.time = 0.0f;
    m_State.loopCount = 0;
    m_State.proceduralInvalidated = false;
    m_State.scriptRotation3D = false;
    m_State.scriptSize3D = false;
    m_State.supportsProcedural = DetermineSupportsProcedural();
    m_State.timeToSimulate = 0.0f;
    m_State.emission.interval = 0.0f;
    m_State.emission.accumulator = 0.0f;
    InitState(m_State.emission.random, uint32_t(m_Settings.randomSeed));
    ReseedModules();
}

void ParticleSystem::Play(bool allowPrewarm)
{
    DebugAssert(!m_JobPending);
    // A failed reservation is logged; the system still plays and grows as it emits.
    (void)ReserveParticleCapacity();
    // A sub-emitter is only marked as playing, given a seed and handed to the manager. It returns
    // before the restart and the transform capture, and a second call while it plays does nothing.
    if (m_State.isSubEmitter)
    {
        if (m_State.playState == kParticlePlaying)
            return;
        m_State.playState = kParticlePlaying;
        m_State.needRestart = true;
        AddToManager();
        ParticleSystemManager* manager = GetParticleSystemManagerPtr();
        if (m_Settings.autoRandomSeed && manager != nullptr)
            m_Settings.randomSeed = int32_t(manager->DrawRandomSeed());
        return;
    }
    if (m_State.needRestart)
        RestartFromTheBeginning(allowPrewarm);

    // Set again even after a restart, because a prewarm runs Simulate, which leaves the system
    // paused.
    m_State.playState = kParticlePlaying;
    m_State.stopEmitting = false;
    m_State.firstUpdate = true;
    GameObject* go = GetGameObjectPtr();
    if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        UpdateEmitterTransform(*transform);
    SetTransformInterest(true);

    // A culled system that can be computed in closed form stays out of the manager. In a playing
    // world its cull time becomes now, from which LeaveCulledState later works out the span to
    // make up.
    if (m_State.culled && m_State.supportsProcedural && !m_State.proceduralInvalidated)
    {
        // The renderer's bounds for a culled system join here with its scene registration.
        if (IsWorldPlaying())
        {
            m_State.culled = true;
            m_State.cullTime = Now();
            RemoveFromManager();
        }
        return;
    }
    AddToManager();
}

// Steps on from the current state, or with the restart flag clears everything, plays from the
// beginning and jumps to `t`. Unless the jump is refused, it ends paused and outside the manager,
// so a caller that wants the system running must play it again.
void ParticleSystem::Simulate(uint32_t flags, float t)
{
    DebugAssert(!m_JobPending);
    // A time that is not a number would stay in the time to simulate for good.
    if (!std::isfinite(t))
        t = 0.0f;
    const uint32_t stepFlags = (flags & kParticleSimulateFixedStep) ? uint32_t(kParticleStepFixed) : 0u;
    if ((flags & kParticleSimulateRestart) == 0)
    {
        m_State.playState = kParticlePlaying;
        Step(stepFlags, t);
    }
    else
    {
        ReseedModules();
        // Play restarts only while this flag is set, so it must be raised before PlayIfActive.
        m_State.needRestart = true;
        m_State.stopEmitting = true;
        m_State.stopTime = Now();
        Clear();
        PlayIfActive(false);

        float x = t;
        bool single = true;
        // A looping system is first fast-forwarded with a request of zero, and `t` is then
        // simulated by a second Step.
        if (m_Settings.looping && t != 0.0f)
        {
            x = 0.0f;
            single = false;
        }
        else if (m_State.time == 0.0f && m_State.startDelay > 0.0f)
        {
            // The remaining start delay uses up the requested time first. With a delay of 2, a `t`
            // of 5 leaves no delay and 3 seconds to simulate; a `t` of 1 leaves a delay of 1 and
            // nothing to simulate.
            const float delay = m_State.startDelay;
            m_State.startDelay = std::max(0.0f, delay - t);
            x = std::max(0.0f, t - delay);
        }
        float span = 0.0f;
        if (!PlanFastForward(x, span))
        {
            // When the plan is refused the system is emptied and left ready to restart, and the
            // pausing at the end is skipped.
            m_State.needRestart = true;
            m_State.stopEmitting = true;
            m_State.stopTime = Now();
            Clear();
            RefreshSubEmitterBounds();
            return;
        }
        // Deferred emission relies on closed-form motion, so it is asked for only while nothing
        // has invalidated that, and only for the fast-forwarded span.
        const bool closedForm = m_State.supportsProcedural && !m_State.proceduralInvalidated;
        Step(stepFlags | (closedForm ? uint32_t(kParticleStepDeferred) : 0u), span);
        if (!single)
            Step(stepFlags, t);
    }
    m_State.playState = kParticlePaused;
    m_State.needRestart = false;
    RemoveFromManager();
    RefreshSubEmitterBounds();
}

void ParticleSystem::RefreshSubEmitterBounds()
{
    if (!m_Shared.modules->m_SubModule.GetEnabled())
        return;
    ParticleSystem* subs[kMaxCollectedSubEmitters];
    // The result goes into a fixed array, so at most kMaxCollectedSubEmitters systems are
    // refreshed. A system listed as its own sub-emitter is passed over.
    const size_t n = CollectLiveSubEmitterSystems(*this, subs, kMaxCollectedSubEmitters);
    // The renderers' bounds join here with their scene registration.
    for (size_t i = 0; i < n; ++i)
        if (subs[i] != this)
            subs[i]->UpdateBounds();
}

// Makes up the time a playing system spent culled, or stops it when no particle could have
// survived that long.
void ParticleSystem::LeaveCulledState()
{
    if (!m_State.culled)
        return;
    m_State.culled = false;
    if (m_State.playState != kParticlePlaying || !IsWorldPlaying())
        return;
    const double now = Now();
    const float elapsed = float(now - m_State.cullTime);
    // Kept because the Play at the end clears stopEmitting, which would let a stopped system emit
    // again.
    const double keptStopTime = m_State.stopTime;
    const bool keptStopEmitting = m_State.stopEmitting;
    const float lifetime = MaxStartLifetime(*m_Shared.modules);
    // The longest start lifetime is used so that no living particle is cut off. With a duration of
    // 5, a lifetime of 3 and a time of 4, being away for 4.5 seconds gives 8.5, past 8, and the
    // system stops.
    if ((!m_Settings.looping && m_State.time + elapsed > ReadDuration(m_Settings) + lifetime)
        || (m_State.stopEmitting && float(now - m_State.stopTime) > lifetime))
    {
        Stop(false);
        return;
    }
    if (m_State.stopTime > m_State.cullTime)
    {
        // It stopped while culled: emission ran until the stop, and the rest without it.
        m_State.stopEmitting = false;
        // Culled at 10, stopped at 12 and back at 15: 2 seconds run with emission and the other 3
        // without.
        const float untilStop = float(m_State.stopTime - m_State.cullTime);
        Simulate(kParticleSimulateFixedStep, InCycle(untilStop, m_Settings));
        m_State.stopEmitting = true;
        Simulate(kParticleSimulateFixedStep, InCycle(elapsed - untilStop, m_Settings));
    }
    else if (elapsed > 0.0f)
        Simulate(kParticleSimulateFixedStep, InCycle(elapsed, m_Settings));
    // Simulate left the system paused and out of the manager, so it has to be played again before
    // the kept flags go back.
    PlayIfActive(true);
    m_State.stopEmitting = keptStopEmitting;
    m_State.stopTime = keptStopTime;
}

void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Done ahead of the early return, so the shape's mesh source is awakened in every mode and for
    // inactive objects too.
    m_Shared.modules->m_ShapeModule.AwakeMeshSource(*this, uint32_t(m_Settings.randomSeed));
    GameObject* go = GetGameObjectPtr();
    if (mode == kDefaultAwakeFromLoad || int32_t(mode) == 16 || go == nullptr || !go->IsActive())
        return;
    m_State.maxSize = 0.0f;
    m_State.proceduralInvalidated = false;
    m_State.scriptRotation3D = false;
    m_State.scriptSize3D = false;
    if (IsWorldPlaying() && m_Settings.playOnAwake)
        Play(true);
    const bool finishedWhileCulled = m_State.culled && HasFinishedWhileCulled(m_State, m_Settings, GetStartLifetimeScalar(), Now());
    // A system without play on awake still joins when it holds particles that must age, or when it
    // is playing and has not run out while culled.
    if (m_Shared.particles->GetCount() != 0 || (!finishedWhileCulled && m_State.playState == kParticlePlaying))
        AddToManager();
}
