// How a particle system divides time: the sub-step of a frame, the coarser steps of long spans,
// and the plan of a fast-forward that simulates only the part of a long jump whose particles can
// still be alive at its end.
#include <algorithm>
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemTimeSteps.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// Used while there is no time manager; the fixed step also applies whenever the world is not
// playing.
constexpr float kDefaultFixedParticleStep = 0.02f;
constexpr float kDefaultMaximumParticleStep = 0.03f;

float FixedStep(bool unscaledTime)
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return kDefaultFixedParticleStep;
    return unscaledTime ? time->GetFixedUnscaledDeltaTime() : time->GetFixedDeltaTime();
}

float MaxLifetimeOf(const ParticleSystem& system)
{
    // FindMinMax returns four lanes, of which lane 1 is the maximum; the store needs the 16-byte
    // alignment.
    alignas(16) float range[4];
    _mm_store_ps(range, const_cast<ParticleSystem&>(system).GetModules()->m_InitialModule.startLifetime.FindMinMax());
    return range[1];
}

// The systems of the sub-emitter chain being followed, innermost last.
struct SubEmitterPath
{
    const ParticleSystem* system;
    const SubEmitterPath* parent;

    // Walks from the innermost system to the root, so the cost grows with the depth of the chain
    // and not with the number of systems.
    bool Contains(const ParticleSystem* s) const
    {
        for (const SubEmitterPath* p = this; p != nullptr; p = p->parent)
            if (p->system == s)
                return true;
        return false;
    }
};

// Follows each chain depth first and returns the longest total, or 0 when the system has no usable
// sub-emitter. The warning below is given for each link that leads back into the path.
float MaxLifetimeAlongPath(ParticleSystem& system, float lifetime, SubEmitterCollector collect, const SubEmitterPath& path)
{
    ParticleSystem* children[kMaxCollectedSubEmitters];
    // Capped again in case the collector returns a number larger than the array.
    const size_t count = std::min<size_t>(collect(system, children, kMaxCollectedSubEmitters), kMaxCollectedSubEmitters);
    float result = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystem* child = children[i];
        if (child == nullptr || child == &system)
            continue;
        if (path.Contains(child))
        {
            // A chain that leads back into itself would be followed for ever.
            WarningStringFormat("Sub-emitter chain loops from '%s' back to '%s'; that link is ignored when working out how long particles live.",
                system.GetName(), child->GetName());
            continue;
        }
        // A child may be born at the very end of its parent's life, so the lifetimes add up. With
        // 5 s here, 2 s in the child and 3 s in its own child, v is 7, the recursion gives 10, and
        // 10 is returned.
        const float v = lifetime + MaxLifetimeOf(*child);
        // Lives on this stack frame and points to the caller's, which is enough because the path
        // is used only during the recursion.
        const SubEmitterPath next{child, &path};
        result = std::max({result, v, MaxLifetimeAlongPath(*child, v, collect, next)});
    }
    return result;
}
} // namespace

SubEmitterCollector g_CollectSubEmitterSystems = &CollectLiveSubEmitterSystems;

float ReadDuration(const ParticleSystemMainSettings& settings)
{
    // Scripts may store any duration; a step derived from one of 0 or below would never advance.
    const float d = settings.lengthInSec;
    // Written so that a duration that is not a number also fails the test and gives the minimum.
    return d >= ParticleSystemMainSettings::kMinLengthInSec ? d : ParticleSystemMainSettings::kMinLengthInSec;
}

float LongSpanStep(float span, float step, float duration)
{
    // Both limits are strict: with a step of 0.02 s and a duration of 5 s, a span of 12 gives 1 s
    // and a span of exactly 10 gives 0.2 s. A step already coarser than the limit is returned
    // unchanged.
    if (span > 10.0f)
        return step > 1.0f ? step : std::min(duration, 1.0f);
    if (span > 5.0f)
        return step > 0.2f ? step : std::min(duration, 0.2f);
    return step;
}

float MaxLifetimeWithSubEmitters(ParticleSystem& system, float lifetime, SubEmitterCollector collect)
{
    // The path starts with the system itself, so a chain that returns to it is noticed.
    const SubEmitterPath root{&system, nullptr};
    return MaxLifetimeAlongPath(system, lifetime, collect, root);
}

float ParticleSystem::CalculateSubStep(bool fixedStep, bool unscaledTime, float dt)
{
    if (fixedStep)
        return IsWorldPlaying() ? FixedStep(unscaledTime) : kDefaultFixedParticleStep;
    const TimeManager* time = GetTimeManagerPtr();
    const float maximum = time != nullptr ? time->GetMaximumParticleDeltaTime() : kDefaultMaximumParticleStep;
    // Splits the frame into equal parts no longer than the maximum: 0.1 s with a maximum of 0.03 s
    // gives four steps of 0.025 s. A maximum of 0 or below sets no limit.
    if (maximum > 0.0f && dt > maximum)
        return dt / std::ceil(dt / maximum);
    return dt;
}

float ParticleSystem::GetLongSpanStep(float span, float step) const
{
    return LongSpanStep(span, step, ReadDuration(m_Settings));
}

float ParticleSystem::WrapTime(float t) const
{
    return m_Settings.looping ? std::fmod(t, ReadDuration(m_Settings)) : t;
}

float ParticleSystem::GetMaxLifetimeWithSubEmitters(float lifetime)
{
    return MaxLifetimeWithSubEmitters(*this, lifetime, g_CollectSubEmitterSystems);
}

// Sets the clock and the emission accumulator to where the simulated part begins and returns its
// length in unscaled time. simulateTime counts only when the result is true, since it is written
// before the last refusal.
bool ParticleSystem::PlanFastForward(float targetTime, float& simulateTime)
{
    if (!std::isfinite(targetTime))
    {
        ErrorStringObject("Particle System cannot be simulated to a time that is not a finite number.", GetInstanceID());
        return false;
    }
    const float step = FixedStep(false);
    const float duration = ReadDuration(m_Settings);
    const float lifetime = MaxLifetimeOf(*this);
    if (!m_Settings.looping && targetTime > duration + lifetime)
        return false;

    float span = lifetime;
    // The chain result is 0 without sub-emitters, so the system's own lifetime is the lower bound.
    if (m_Shared.modules->m_SubModule.GetEnabled())
        span = std::max(span, GetMaxLifetimeWithSubEmitters(lifetime));
    // The remainder goes to the simulated part, so that the skipped end lies on the step grid.
    // With a step of 0.02, a target of 12.01 and a span of 5, 5.01 s are simulated and 7 s
    // skipped.
    const float r = std::fmod(targetTime, step);
    float simulate = span + r;
    float skip = targetTime - span - r;
    // Without prewarming nothing exists before time 0, so a target shorter than the span is
    // simulated from 0.
    if (!m_Settings.prewarm)
    {
        skip = std::max(0.0f, skip);
        simulate = std::min(simulate, targetTime);
    }
    // UpdateStep multiplies by the simulation speed, so it is divided out here; the lower bound
    // avoids a division by zero.
    simulateTime = simulate / std::max(0.001f, m_Settings.simulationSpeed);

    const float a = std::fabs(skip);
    float direction = 1.0f;
    if (skip < 0.0f)
    {
        // A start before 0 is moved forward by whole cycles. With a skip of -7 and a duration of
        // 5, two cycles are added and the clock starts at 3.
        skip += std::ceil(a / duration) * duration;
        direction = -1.0f;
    }
    const float t0 = skip;
    const float t1 = t0 + a;
    // Refused before the state is touched.
    if (!(t0 + step > t0) || !(t1 + step > t1))
    {
        ErrorStringObject("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.", GetInstanceID());
        return false;
    }
    m_State.time = std::fmod(skip, duration);

    // The emission accumulator where the simulated span starts, as if the skipped time had run.
    EmissionState emission;
    InitState(emission.random, uint32_t(m_Settings.randomSeed));
    const EmissionModule& module = m_Shared.modules->m_EmissionModule;
    if (t1 > t0 + 0.0001f)
    {
        // Replays the emission in fixed steps only for its accumulator; the counts are dropped and
        // no particle is made.
        for (float t = t0;; t += step)
        {
            if (module.GetEnabled())
            {
                uint64_t rateCount = 0;
                (void)EmitOverTime(emission, rateCount, module, std::fmod(t, duration), std::fmod(t + step, duration), duration);
            }
            // The tolerance keeps rounding from adding one more step at the end.
            if (t1 <= t + step + 0.0001f)
                break;
        }
    }
    const float acc = emission.accumulator;
    // When the start lay before 0 the accumulator is mirrored: 0.3 becomes 0.7, plus the small
    // offset.
    m_State.emission.accumulator = (direction <= 0.0f ? 1.0f - acc : acc) + 0.0001f;
    return true;
}
