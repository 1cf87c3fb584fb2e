// The simulation step of one particle system: the playback clock, emission by rate over time,
// rate over distance and bursts, the module passes in sub-steps, ageing, movement and removal.
#include <algorithm>
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemStep.h"
#include "Modules/ParticleSystem/Core/ParticleSystemTimeSteps.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/Rendering/ParticleRendererSettings.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// The next float above 100: ages are held there, so that an expired particle stays expired
// however often it is aged again, without running towards infinity.
constexpr float kMaxParticleAge = 100.00001f;
// UpdateStep does nothing further when its sub-step is shorter than this or is not a number.
constexpr float kMinSubStep = 0.00001f;

Vector3f TranslationOf(const Matrix4x4f& m)
{
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}

double CurrentTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// The trail module keeps an expired particle in place while its trail fades unless its
// "dieWithParticles" is set.
bool TrailsLinger(const ParticleSystemModules& modules)
{
    return modules.m_TrailModule.GetEnabled() && !modules.m_TrailModule.dieWithParticles;
}

void AdvanceLoopTime(ParticleSystemState& state, bool looping, float duration, float step)
{
    state.time += step;
    if (looping)
    {
        if (state.time > duration)
        {
            state.time -= duration;
            ++state.loopCount;
        }
    }
    else if (state.time > duration)
        state.time = duration;
}

// Seeds a generator of its own, so the same randomSeed gives the same delay and the draw leaves
// the random sequence of the emission state alone.
float DrawStartDelay(const ParticleSystemMainSettings& settings)
{
    RandomState random;
    InitState(random, uint32_t(settings.randomSeed));
    const float u = RandomWordToUnit(RandomNext(random));
    return settings.startDelay.Evaluate(0.0f, u);
}

void UpdateEmitterVelocity(ParticleSystemState& state, float deltaTime)
{
    const Vector3f now = TranslationOf(state.localToWorld);
    const Vector3f moved = now - state.previousEmitterPosition;
    // With a valid body velocity only the movement the body does not account for is added: if the
    // emitter moved 3 units in 0.5 s and the body 2, the remaining 1 adds 2 units per second.
    // Adding the whole movement would count the body's share twice.
    if (state.velocityValid)
        state.emitterVelocity = state.rigidbodyVelocity + (moved - (state.currentPosition - state.previousPosition)) * (1.0f / deltaTime);
    else
        state.emitterVelocity = moved * (1.0f / deltaTime);
}
} // namespace

void AgeParticleRange(ParticleSystemParticles& particles, size_t firstIndex, float step, bool trailsLinger, const ParticleDeathContext& death,
    uint64_t* removalCounter)
{
    const size_t count = particles.GetCount();
    const __m128 dt = _mm_set1_ps(step);
    // Age is a percentage of the lifetime. With a lifetime of 5 s (inverse 0.2) and a step of 0.5
    // s, 0.2 * 50 adds 10.
    const __m128 ageScale = _mm_set1_ps(100.0f * step);
    const __m128 maxAge = _mm_set1_ps(kMaxParticleAge);
    const __m128 hundred = _mm_set1_ps(100.0f);
    float* age = particles.Channel(kParticleAge);
    const float* inverseLifetime = particles.Channel(kParticleInverseStartLifetime);
    // The loads are aligned and the last group may reach past the count, so the channels must be
    // allocated in whole groups of four.
    for (size_t i = firstIndex; i < count; i += 4)
    {
        const __m128 a = _mm_min_ps(_mm_add_ps(_mm_load_ps(age + i), _mm_mul_ps(_mm_load_ps(inverseLifetime + i), ageScale)), maxAge);
        _mm_store_ps(age + i, a);
        // An age of exactly 100 still counts as alive. Without lingering trails the mask is all
        // ones and is not applied.
        const __m128 alive = trailsLinger ? _mm_cmple_ps(a, hundred) : _mm_castsi128_ps(_mm_set1_epi32(-1));
        for (int axis = 0; axis < 3; ++axis)
        {
            float* p = particles.Channel(ParticleChannel(kParticlePositionX + axis));
            float* v = particles.Channel(ParticleChannel(kParticleVelocityX + axis));
            float* av = particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + axis));
            const __m128 vv = _mm_load_ps(v + i);
            const __m128 va = _mm_load_ps(av + i);
            // The move uses the velocities loaded before they are masked below, so a particle that
            // expires in this step still makes its last move in full and stops only afterwards.
            _mm_store_ps(p + i, _mm_add_ps(_mm_load_ps(p + i), _mm_mul_ps(_mm_add_ps(vv, va), dt)));
            if (trailsLinger)
            {
                // An expired particle stays where it is from now on while its trail fades.
                _mm_store_ps(v + i, _mm_and_ps(alive, vv));
                _mm_store_ps(av + i, _mm_and_ps(alive, va));
            }
        }
    }

    uint64_t live = count;
    if (removalCounter != nullptr || trailsLinger)
        RemoveExpiredParticlesKeepingTrails(live, trailsLinger, death, particles, firstIndex, removalCounter);
    else
        RemoveExpiredParticles(live, death, particles, firstIndex);

    if (!particles.UsesAngularVelocity())
        return;
    // Read again because the removal above may have lowered the count.
    const size_t remaining = particles.GetCount();
    // Without 3D rotation only the third axis is turned.
    for (int axis = particles.UsesRotation3D() ? 0 : 2; axis < 3; ++axis)
    {
        float* r = particles.Channel(ParticleChannel(kParticleRotationX + axis));
        const float* w = particles.Channel(ParticleChannel(kParticleAngularVelocityX + axis));
        for (size_t i = firstIndex; i < remaining; i += 4)
            _mm_store_ps(r + i, _mm_add_ps(_mm_load_ps(r + i), _mm_mul_ps(_mm_load_ps(w + i), dt)));
    }
}

void ParticleSystem::AgeParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t firstIndex, float step, uint64_t* removalCounter)
{
    ParticleDeathContext death;
    if (data.modules->m_SubModule.GetEnabled())
    {
        // timeToSimulate is reduced only at the end of a sub-step, so this step is taken off here:
        // 0.05 s left and a step of 0.02 s give 0.03 s. The value is stored before the death
        // context is built from the same data.
        data.subEmitterTimeLeft = std::max(0.0f, data.state->timeToSimulate - step);
        death = DeathSubEmitterContext(data);
    }
    AgeParticleRange(particles, firstIndex, step, TrailsLinger(*data.modules), death, removalCounter);
}

// Runs the passes in the same order as SimulateSubSteps, but only from firstIndex on and without
// the shape pass, so that the shape's loop phases are not advanced again for a part of the
// particles.
void ParticleSystem::StepSubRange(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t firstIndex, uint64_t* removalCounter, float step)
{
    data.UpdateModulesPreMove(particles, firstIndex, particles.GetCount(), step, false);
    AgeParticles(data, particles, firstIndex, step, removalCounter);
    data.UpdateModulesPostMove(particles, firstIndex, step);
}

// Stores what a sub-step emits as a record instead of calling EmitParticles. UpdateStep calls
// FlushDeferredEmissions once the sub-steps are done.
void ParticleSystem::QueueDeferredEmission(ParticleSystemUpdateData& data, uint64_t rateCount, uint64_t totalCount, float timeInLoop, float emittingTime)
{
    dynamic_array<DeferredEmission>& queue = data.state->deferredEmissions;
    uint64_t queued = 0;
    for (const DeferredEmission& record : queue)
        queued += uint64_t(std::max(record.count, 0));
    const int32_t maximum = data.modules->m_InitialModule.maxNumParticles;
    // A negative maximum means no limit but the largest count a record can hold.
    const uint64_t limit = maximum < 0 ? uint64_t(INT32_MAX) : uint64_t(maximum);
    // Only what still fits beside the queued records is taken: with a limit of 1000, 900 queued
    // and 300 new, n is 100. Taking the larger of limit and queued keeps the unsigned subtraction
    // from wrapping when the queue is already over a lowered limit; n is then 0.
    const uint64_t n = std::min(queued + totalCount, std::max(limit, queued)) - queued;
    if (n == 0)
        return;
    const EmissionState& emission = data.state->emission;
    // The age starts at 0 and grows only in later sub-steps, since SimulateSubSteps ages the queue
    // before it emits. The rate count is capped by n so that it never exceeds the whole record.
    queue.push_back(DeferredEmission{timeInLoop, 0.0f, emission.accumulator, emittingTime * emission.interval, int32_t(std::min<uint64_t>(n, INT32_MAX)),
        int64_t(std::min(rateCount, n))});
}

void ParticleSystem::SimulateSubSteps(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, uint32_t flags, float subStep)
{
    ParticleSystemState& state = *data.state;
    const ParticleSystemMainSettings& settings = *data.settings;
    const EmissionModule& emission = data.modules->m_EmissionModule;
    const bool deferred = (flags & kParticleStepDeferred) != 0;
    const float duration = ReadDuration(settings);
    // The clock as it stood when the call began. The start delay is counted down only if this was
    // 0.
    const float t0 = state.time;
    float step = subStep;
    if (!(subStep > 0.0f) || !std::isfinite(subStep))
        return;
    // Time shorter than a step is not simulated but stays in timeToSimulate for the next update:
    // 0.05 s with steps of 0.02 s runs two steps and keeps 0.01 s.
    while (state.timeToSimulate >= step)
    {
        // Once 5 s or less are left, the step returns to the caller's sub-step.
        step = state.timeToSimulate > 5.0f ? LongSpanStep(state.timeToSimulate, step, duration) : subStep;
        const float tBefore = state.time;
        // The clock stands still while the start delay runs. The exact comparison with 0 works
        // because the countdown below clamps the delay to 0.
        if (state.startDelay == 0.0f)
            AdvanceLoopTime(state, settings.looping, duration, step);
        // The number of steps of this size still to come after this one: 0.06 s left with a step
        // of 0.02 s gives 2. EmitParticles receives it.
        float remainingSteps = state.timeToSimulate / step - 1.0f;
        remainingSteps = remainingSteps > 0.0f ? remainingSteps : 0.0f;

        // The clock is held at the duration, so reaching it is the end of the only cycle. Setting
        // stopEmitting also closes the emission block further down, already in this step.
        if (!settings.looping && !state.stopEmitting && state.time >= duration)
        {
            state.needRestart = true;
            state.stopEmitting = true;
            state.stopTime = CurrentTime();
        }
        // Queued records count as something left to show, because their particles do not exist
        // yet.
        if (!settings.looping && state.stopEmitting && particles.GetCount() == 0 && state.deferredEmissions.empty())
        {
            // Nothing is left to show: the system stops (Clear does so when emission stopped).
            data.system->Clear();
            state.timeToSimulate = 0.0f;
            return;
        }

        if (data.onSubStep != nullptr)
            data.onSubStep(data.onSubStepUser, step);
        if (deferred)
        {
            // In deferred mode only the records grow older here; the module passes and the
            // movement are left out.
            for (DeferredEmission& record : state.deferredEmissions)
                record.age += step;
        }
        else
        {
            // The order matters: the first pass writes the velocities, ageing moves the particles
            // by them and removes the expired ones, and the last pass works on the new positions.
            data.UpdateModulesPreMove(particles, 0, particles.GetCount(), step, true);
            AgeParticles(data, particles, 0, step, nullptr);
            data.UpdateModulesPostMove(particles, 0, step);
        }

        if (!state.stopEmitting)
        {
            float emittingTime = step;
            if (t0 == 0.0f && state.startDelay > 0.0f)
            {
                state.startDelay -= step;
                // The delay may end inside a step, and only the rest of that step emits. With a
                // delay of 0.05 s and steps of 0.02 s, it goes 0.03, 0.01, -0.01: the first two
                // steps emit for 0 s, the third for 0.01 s, and the delay becomes 0.
                emittingTime = std::max(0.0f, -state.startDelay);
                state.startDelay = std::max(0.0f, state.startDelay);
            }
            if (emittingTime > 0.0f && emission.GetEnabled())
            {
                uint64_t rateCount = 0;
                // The clock before and after the step bounds the interval. The total is returned,
                // and the part that comes from the rate goes into rateCount.
                const uint64_t total = EmitOverTime(state.emission, rateCount, emission, tBefore, state.time, duration);
                if (deferred)
                    QueueDeferredEmission(data, rateCount, total, state.time, emittingTime);
                else
                    data.EmitParticles(particles, rateCount, total, state.time, emittingTime, remainingSteps);
            }
        }

        // Near 1e9 s neighbouring floats are 64 s apart, so taking off a step of 1 s gives the
        // same number back.
        const float left = state.timeToSimulate - step;
        if (!(left < state.timeToSimulate))
        {
            // The step is lost against the time left (a huge simulation speed): that time can
            // never be simulated, so it is dropped rather than looped over for ever.
            state.timeToSimulate = 0.0f;
            break;
        }
        state.timeToSimulate = left;
    }
}

// Prepares the state and the channels, adds the frame's time to what was left over, emits by
// distance, runs the sub-steps and finally updates the bounds. The caller must already have
// gathered the sub-emitters, planes, triggers and wind zones into data.
void ParticleSystem::UpdateStep(ParticleSystemUpdateData& data, uint32_t flags, int64_t raycastBudget, float deltaTime)
{
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *data.state;
    const ParticleSystemMainSettings& settings = *data.settings;
    ParticleSystemModules& modules = *data.modules;
    ParticleSystemParticles& particles = *system.GetParticles();

    if (modules.m_SubModule.GetEnabled() && data.birthSubEmitterCount > 0)
        particles.SetEmissionAccumulatorCount(std::min(data.birthSubEmitterCount, kMaxParticleEmissionAccumulators));
    // A budget of zero or less becomes 0.
    state.stepCollisionBudget = raycastBudget > 0 ? int64_t(RoundUpParticleCount(size_t(raycastBudget), 4)) : 0;

    if (state.firstUpdate)
    {
        // Without this the first velocity would be measured from a position the emitter never had
        // in this run.
        state.previousEmitterPosition = TranslationOf(state.localToWorld);
        // The delay is drawn only for a fresh start. A system whose clock has already moved, or
        // which has a cull time, keeps the delay it has.
        if (state.time == 0.0f && state.cullTime == 0.0)
            state.startDelay = DrawStartDelay(settings);
        state.firstUpdate = false;
    }
    // The threshold keeps the division by deltaTime away from zero. Below it, or when not playing,
    // the last emitter velocity stays in force.
    if (state.playState == kParticlePlaying && deltaTime > 0.0001f)
        UpdateEmitterVelocity(state, deltaTime);

    // Must come before the module passes, which write to the channels switched on here.
    system.EnsureParticleChannels();
    // Events are kept for scripts only until the next step; forces not applied by then are
    // dropped rather than piling up.
    ClearCollisionEvents(particles.CollisionEvents());
    state.colliderForces.resize_uninitialized(0);
    // A moveWithTransform of 1 means the particles live in world space, where the planes need no
    // conversion.
    if (data.collisionPlaneCount > 0 && settings.moveWithTransform != 1 && !data.collisionPlanesInSimulationSpace)
    {
        CollisionModule::ConvertPlanesToSimulationSpace(data.collisionPlanes, data.collisionPlaneCount, state);
        // Converted once per update, however many sub-steps follow.
        data.collisionPlanesInSimulationSpace = true;
    }

    const float scaledTime = std::max(0.0f, settings.simulationSpeed) * deltaTime;
    const float subStep = CalculateSubStep((flags & kParticleStepFixed) != 0, settings.useUnscaledTime, scaledTime);
    // With a variable step, a simulation speed of 0 or less ends here, before the bounds are
    // updated. The negated test also catches a sub-step that is not a number.
    if (!(subStep >= kMinSubStep))
        return;

    if (state.playState == kParticlePlaying)
    {
        // Added rather than assigned, because the last update may have left less than one step
        // unsimulated.
        state.timeToSimulate += scaledTime;
        const EmissionModule& emission = modules.m_EmissionModule;
        alignas(16) float distanceRange[4];
        _mm_store_ps(distanceRange, emission.m_RateOverDistance.FindMinMax());
        // Lane 1 holds the curve's maximum, so a rate that is zero throughout skips the work.
        if (!state.stopEmitting && emission.GetEnabled() && distanceRange[1] > 0.0f)
        {
            const float duration = ReadDuration(settings);
            // The clock at the end of all the time to simulate. From 4.5 s with 1 s to go and a
            // duration of 5 s, this is 0.5 when looping and 5 otherwise.
            const float end = settings.looping ? std::fmod(state.time + state.timeToSimulate, duration) : std::min(state.time + state.timeToSimulate, duration);
            // Distance emission runs once per update and before the sub-steps, since those advance
            // state.time, the start of the span passed here.
            const uint64_t count = EmitOverDistance(state.emission, emission, state.emitterVelocity, state.time, end, scaledTime, duration);
            data.EmitParticles(particles, count, count, end, scaledTime, 0.0f);
        }
        SimulateSubSteps(data, particles, flags, subStep);
        if ((flags & kParticleStepDeferred) != 0)
            data.FlushDeferredEmissions(particles);
    }
    system.UpdateBounds();
}

void ParticleSystem::Step(uint32_t flags, float deltaTime)
{
    StepWithBudget(flags, 0, deltaTime);
}

void ParticleSystem::StepWithBudget(uint32_t flags, int64_t raycastBudget, float deltaTime)
{
    GameObject* go = GetGameObjectPtr();
    if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        UpdateEmitterTransformAndVelocity(*transform);
    // The update data points into this system, so it must not outlive the call.
    ParticleSystemUpdateData data(*this);
    // The update-job preparation and end-of-update pass join here with the job scheduling.
    GatherSubEmitters(data, *this);
    data.PrepareCollision();
    data.PrepareTriggerAndLights();
    if (data.modules->m_ExternalForcesModule.GetEnabled())
        ExternalForcesModule::GatherWindZones(data.windZones);
    UpdateStep(data, flags, raycastBudget, deltaTime);
    // Called whether or not zones were gathered; nothing returns early between the two, so each
    // gathering is matched by a release.
    ExternalForcesModule::ReleaseWindZones(data.windZones);
}

// Returns null when there is no game object or it has no renderer, so callers must check the
// result.
ParticleSystemRenderer* ParticleSystem::GetRenderer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
}

void ParticleSystem::EnsureParticleChannels()
{
    ParticleSystemParticles& particles = *m_Shared.particles;
    const ParticleSystemModules& m = *m_Shared.modules;
    // Enabling refills a channel, so each is switched on only once.
    auto need3DRotation = false, need3DSize = false;
    const ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer != nullptr && renderer->GetRenderMode() == kParticleRenderModeMesh && !particles.UsesAxisOfRotation())
        particles.EnableAxisOfRotation();
    // The needs are collected from every source first and applied at the end, so that one module
    // without separate axes cannot switch off what another requires.
    need3DRotation |= m.m_InitialModule.rotation3D || m_State.scriptRotation3D;
    need3DSize |= m.m_InitialModule.size3D || m_State.scriptSize3D;
    need3DSize |= m.m_SizeModule.GetEnabled() && m.m_SizeModule.separateAxes;
    need3DSize |= m.m_SizeBySpeedModule.GetEnabled() && m.m_SizeBySpeedModule.separateAxes;
    need3DRotation |= m.m_ShapeModule.GetEnabled() && m.m_ShapeModule.alignToDirection;
    need3DRotation |= m.m_RotationModule.GetEnabled() && m.m_RotationModule.separateAxes;
    need3DRotation |= m.m_RotationBySpeedModule.GetEnabled() && m.m_RotationBySpeedModule.separateAxes;
    if ((m.m_RotationModule.GetEnabled() || m.m_RotationBySpeedModule.GetEnabled()) && !particles.UsesAngularVelocity())
        particles.EnableAngularVelocity();
    if ((m.m_SizeModule.GetEnabled() || m.m_SizeBySpeedModule.GetEnabled()) && !particles.UsesSize())
        particles.EnableSize();
    const InheritVelocityModule& inherit = m.m_InheritVelocityModule;
    // The start velocity is stored only for the initial mode with a curve.
    if (inherit.GetEnabled() && NormalizedInheritMode(inherit.m_Mode) == kInheritModeInitial && MinMaxCurve::IsCurveMode(inherit.m_Curve.GetMode()) && !particles.UsesInitialVelocity())
        particles.EnableInitialVelocity();
    if (m.m_TrailModule.GetEnabled())
    {
        if (!particles.UsesTrails())
            particles.EnableTrails();
    }
    else
        particles.DisableTrails();
    // The noise size effect reads each particle's noise of the last step.
    if (m.m_NoiseModule.GetEnabled() && m.m_NoiseModule.NeedsCurrentNoise() && !particles.UsesNoiseImpulse())
        particles.EnableNoiseImpulse();
    if (m.m_LightsModule.GetEnabled() && !particles.UsesLightBits())
        particles.EnableLightBits();
    // Every stream the custom-data module writes exists (zero-filled) before the update needs it.
    const CustomDataModule& custom = m.m_CustomDataModule;
    for (int stream = 0; stream < kParticleCustomDataStreams; ++stream)
    {
        if (custom.GetEnabled() && custom.mode[stream] != kCustomDataModeDisabled && !particles.UsesCustomData(stream))
            particles.EnableCustomData(stream);
    }

    // Unlike size and angular velocity, the 3D channels are also switched off here once nothing
    // needs them.
    if (need3DRotation && !particles.UsesRotation3D())
        particles.EnableRotation3D();
    else if (!need3DRotation && particles.UsesRotation3D())
        particles.DisableRotation3D();
    if (need3DSize && !particles.UsesSize3D())
        particles.EnableSize3D();
    else if (!need3DSize && particles.UsesSize3D())
        particles.DisableSize3D();
}
