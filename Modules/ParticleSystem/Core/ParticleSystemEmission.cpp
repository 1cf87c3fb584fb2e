// New particles: room in the buffer, start values and placement, start speed and inherited
// velocity, and the catch-up that moves each new particle over the part of the step since its
// birth. Also the flush that turns queued deferred emissions into particles in closed form.
#include <algorithm>
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemTimeSteps.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Shared by the stepwise emission and the deferred flush, so that a given seed draws the same
// start speed on both paths.
constexpr uint32_t kStartSpeedRandomOffset = 0x96aa4de3u;

// Aligned access to one group of four, so i must be a multiple of four and the channel 16-byte
// aligned.
__m128 Load(const ParticleSystemParticles& particles, ParticleChannel channel, size_t i)
{
    return _mm_load_ps(particles.Channel(channel) + i);
}

// Writes all four lanes. In a partial last group the lanes past the particle count are written
// too, so the buffer must have room up to the next multiple of four.
void Store(ParticleSystemParticles& particles, ParticleChannel channel, size_t i, __m128 value)
{
    _mm_store_ps(particles.Channel(channel) + i, value);
}

// Emission frame of the simulation space: the emitter's matrix into that space, and the emitter
// velocity that new particles compensate for (world space only).
struct EmissionFrame
{
    Matrix4x4f matrix;
    Vector3f emitterVelocity;
    bool inheritVelocity;
};

// Chooses the frame from the simulation space: identity for the emitter's own space, the emitter's
// matrix plus its velocity for world space, and the matrix alone for a custom space.
EmissionFrame FrameOf(const ParticleSystemMainSettings& settings, const ParticleSystemState& state)
{
    EmissionFrame frame;
    frame.emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    frame.inheritVelocity = false;
    if (settings.moveWithTransform == 0)
    {
        // Particles simulated in the emitter's space are stored relative to it, so they need
        // neither placement nor compensation for its motion.
        frame.matrix.SetIdentity();
        return frame;
    }
    // The emitter placed in the simulation space (world or the custom transform's).
    frame.matrix = state.simulationMatrix;
    if (settings.moveWithTransform == 1)
    {
        frame.emitterVelocity = state.emitterVelocity;
        frame.inheritVelocity = true;
    }
    return frame;
}

// Takes the upper-left 3x3 as it stands, so a scale held in the matrix comes along with the
// rotation.
Matrix3x3f RotationPart(const Matrix4x4f& m)
{
    Matrix3x3f r;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r.Get(row, column) = m.Get(row, column);
    return r;
}

// A world vector in the simulation space (rotation only).
Vector3f WorldToSimulation(const Vector3f& v, const ParticleSystemMainSettings& settings, const ParticleSystemState& state)
{
    // World space needs no conversion. Otherwise worldToLocal is the inverse of the emitter's
    // matrix or, in a custom space, of the custom transform's, so one multiplication serves both.
    if (settings.moveWithTransform == 1)
        return v;
    return state.worldToLocal.MultiplyVector3(v);
}

bool LogReserveFailure(uint64_t count)
{
    ErrorStringFormat("Particle System could not allocate room for %llu particles; they are not emitted.", (unsigned long long)count);
    return false;
}
} // namespace

// Returns the index where the new particles start, which is the live count rounded up to a group
// of four, and puts the unrounded live count in first. With 5 live and 6 new, first is 5, the new
// ones take 8 to 13, and slots 5 to 7 stay a gap until the caller closes it. count is lowered to
// what fits, or to zero on failure.
size_t ParticleSystem::ReserveNewParticles(int32_t maxNumParticles, ParticleSystemParticles& particles, uint64_t& count, size_t& first)
{
    const size_t n = particles.GetCount();
    first = n;
    // A maximum below the live count leaves no room; it never overwrites live particles.
    if (maxNumParticles >= 0)
    {
        // Signed arithmetic lets a maximum below the live count go negative and clamp to zero
        // instead of wrapping to a huge room. With a maximum of 10 and 8 live, a request for 5
        // becomes 2.
        const int64_t room = std::max<int64_t>(0, int64_t(maxNumParticles) - int64_t(n));
        count = std::min<uint64_t>(count, uint64_t(room));
    }
    // Starting on a fresh group lets the start code write four lanes at a time without touching
    // live particles in a partly filled last group.
    const size_t written = RoundUpParticleCount(n, 4);
    if (count == 0)
        return written;
    // The gap counts towards the size, so the buffer may briefly exceed the maximum: 5 live and 5
    // new under a maximum of 10 give a size of 13 and a wanted capacity of 16.
    const size_t size = written + size_t(count);
    size_t wanted = RoundUpParticleCount(size, 4);
    if (wanted > particles.GetCapacity())
    {
        // Sub-emitter spawns add a few particles at a time: growing by half again (within the
        // maximum) keeps a run of them from copying the buffer on every few particles.
        size_t grown = particles.GetCapacity() + particles.GetCapacity() / 2;
        if (maxNumParticles >= 0)
            grown = std::min(grown, size_t(maxNumParticles));
        // The capped growth can fall below what this emission needs, gap included, so the larger
        // of the two wins.
        wanted = std::max(wanted, grown);
    }
    // A failed reserve returns before the resize, so the live particles stay as they were and the
    // zero count tells the caller to stop.
    if (!particles.TryReserve(wanted))
    {
        LogReserveFailure(count);
        count = 0;
        return written;
    }
    particles.Resize(size);
    return written;
}

// Runs from `from`, which must be a multiple of four, to the current particle count. The last
// group may reach past that count.
void ParticleSystem::ApplyStartSpeedAndInheritVelocity(const ParticleSystemModules& modules, ParticleSystemParticles& particles, size_t from,
    const Vector3f& emitterVelocity, __m128 normalizedTime, bool applyStartSpeed, bool applyInheritVelocity)
{
    const __m128 velocity[3] = {_mm_set1_ps(emitterVelocity.x), _mm_set1_ps(emitterVelocity.y), _mm_set1_ps(emitterVelocity.z)};
    const size_t count = particles.GetCount();
    for (size_t i = from; i < count; i += 4)
        ApplyStartSpeedAndInheritVelocityToGroup(modules, particles, i, velocity, normalizedTime, applyStartSpeed, applyInheritVelocity);
}

// The velocity channels must already hold the start direction, because the start speed only scales
// them. Inherited velocity is added afterwards so that the speed does not scale it as well.
void ParticleSystem::ApplyStartSpeedAndInheritVelocityToGroup(const ParticleSystemModules& modules, ParticleSystemParticles& particles, size_t i,
    const __m128 emitterVelocity[3], __m128 normalizedTime, bool applyStartSpeed, bool applyInheritVelocity)
{
    const InheritVelocityModule& inherit = modules.m_InheritVelocityModule;
    const bool inherits = applyInheritVelocity && inherit.GetEnabled() && inherit.m_Mode != kInheritModeCurrent;
    // A constant share can be added once at birth. A curve changes over the lifetime, so for it
    // only the emitter velocity is recorded.
    const bool inheritPerStep = inherits && MinMaxCurve::IsCurveMode(inherit.m_Curve.GetMode());
    const uint32_t* seeds = particles.RandomSeeds() + i;
    __m128 v[3] = {Load(particles, kParticleVelocityX, i), Load(particles, kParticleVelocityY, i), Load(particles, kParticleVelocityZ, i)};
    if (applyStartSpeed)
    {
        const __m128 s = modules.m_InitialModule.startSpeed.Evaluate4(normalizedTime, RandomFloatFromSeed4(seeds, kStartSpeedRandomOffset));
        for (__m128& axis : v)
            axis = _mm_mul_ps(axis, s);
    }
    if (inherits && !inheritPerStep)
    {
        // The curve gives the share of the emitter's velocity that is taken over: with 10 along an
        // axis and a share of 0.5, the particle gains 5.
        const __m128 c = inherit.m_Curve.Evaluate4(normalizedTime, RandomFloatFromSeed4(seeds, kInheritVelocityRandomOffset));
        for (int a = 0; a < 3; ++a)
            v[a] = _mm_add_ps(v[a], _mm_mul_ps(emitterVelocity[a], c));
    }
    else if (inheritPerStep && particles.UsesInitialVelocity())
    {
        // The module applies it over each particle's lifetime.
        for (int a = 0; a < 3; ++a)
            Store(particles, ParticleChannel(kParticleInitialVelocityX + a), i, emitterVelocity[a]);
    }
    for (int a = 0; a < 3; ++a)
        Store(particles, ParticleChannel(kParticleVelocityX + a), i, v[a]);
}

// Reserves room, starts the particles behind the gap, then packs the survivors against the live
// ones. count is a local copy that the reserve and the expiry both lower; rateCount says how many
// of the particles, from the front, come from the emission rate rather than bursts.
void ParticleSystemUpdateData::EmitParticles(ParticleSystemParticles& particles, uint64_t rateCount, uint64_t count, float time, float step, float timeOffset)
{
    if (count == 0)
        return;
    size_t first = 0;
    const size_t written = ParticleSystem::ReserveNewParticles(modules->m_InitialModule.maxNumParticles, particles, count, first);
    if (count == 0)
        return;
    const EmissionFrame frame = FrameOf(*settings, *state);
    const __m128 normalizedTime = _mm_set1_ps(time / ReadDuration(*settings));
    InitializeNewParticles(state->emission, frame.inheritVelocity, frame.emitterVelocity, frame.matrix, particles, step, timeOffset, written,
        normalizedTime, rateCount, count);
    // By now count holds only the survivors. If 6 particles started at slot 8 behind 5 live ones
    // and one expired, the remaining 5 belong in slots 5 to 9.
    particles.CloseEmissionGap(written, first, size_t(count));
}

// The order matters: placement and direction come first, then the start speed that scales the
// direction, then the catch-up that moves by the resulting velocity. writeIndex must be a multiple
// of four, and count comes back without the particles that expired during the catch-up.
void ParticleSystemUpdateData::InitializeNewParticles(const EmissionState& emission, bool inheritVelocity, const Vector3f& emitterVelocity,
    const Matrix4x4f& emissionMatrix, ParticleSystemParticles& particles, float step, float timeOffset, size_t writeIndex, __m128 normalizedTime,
    uint64_t rateCount, uint64_t& count, bool axisOfRotationUnset)
{
    ParticleSystemModules& m = *modules;
    m.m_InitialModule.Start(particles, emissionMatrix, writeIndex, normalizedTime);
    // The modules take narrower counts than the 64-bit one here, so it is clamped rather than left
    // to wrap.
    if (m.m_ShapeModule.GetEnabled())
        m.m_ShapeModule.Start(state->shapeScale, particles, emission.interval, emission.accumulator, RotationPart(emissionMatrix), writeIndex,
            axisOfRotationUnset, uint32_t(std::min<uint64_t>(count, UINT32_MAX)));
    if (m.m_LightsModule.GetEnabled() && particles.UsesLightBits())
        m.m_LightsModule.Start(particles, writeIndex, int64_t(std::min<uint64_t>(count, INT64_MAX)));
    ParticleSystem::ApplyStartSpeedAndInheritVelocity(m, particles, writeIndex, emitterVelocity, normalizedTime, true, inheritVelocity);

    // Catch-up: rate particles are spread over the step, the k-th born f_k of the way into it.
    const size_t end = particles.GetCount();
    NewParticleTiming timing;
    timing.rateCount = _mm_set1_ps(float(rateCount));
    timing.interval = _mm_set1_ps(emission.interval);
    timing.accumulator = _mm_set1_ps(emission.accumulator);
    timing.step = _mm_set1_ps(step);
    timing.timeOffset = _mm_set1_ps(timeOffset);
    const __m128 velocity[3] = {_mm_set1_ps(emitterVelocity.x), _mm_set1_ps(emitterVelocity.y), _mm_set1_ps(emitterVelocity.z)};
    for (size_t i = writeIndex; i < end; i += 4)
    {
        // k numbers the new particles from zero at writeIndex, so the second group holds 4, 5, 6
        // and 7.
        timing.k = _mm_add_ps(_mm_set1_ps(float(i - writeIndex)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
        const __m128 dt = CatchUpNewGroup(particles, i, end, timing, velocity);
        if (m.m_SubModule.GetEnabled() && birthSubEmitterCount > 0)
        {
            // New parents emit their birth sub-emitters over the part of the step they lived.
            alignas(16) float steps[4];
            _mm_store_ps(steps, dt);
            subEmitterTimeLeft = std::max(0.0f, state->timeToSimulate - step);
            // The end is clamped so that unused lanes of a partial last group do not act as
            // parents.
            SubModule::Update(*this, particles, i, std::min(i + 4, end), steps);
        }
    }

    // Particles already past their lifetime (a short one and a long catch-up) never show.
    uint64_t live = end;
    RemoveExpiredParticles(live, ParticleDeathContext(), particles, writeIndex);
    // live has come back as the end of the surviving range: with an end of 14 and live at 13, one
    // is taken off the count.
    count -= std::min<uint64_t>(count, end - live);
}

// Moves one group over the time since its birth and returns that time for each lane. With a step
// of 0.02, an interval of 0.25 and an accumulator of 0.5, the particle with k = 1 gets a fraction
// of 1.5 * 0.25 = 0.375 and a time of 0.0075.
__m128 ParticleSystemUpdateData::CatchUpNewGroup(ParticleSystemParticles& particles, size_t i, size_t end, const NewParticleTiming& timing,
    const __m128 emitterVelocity[3])
{
    const __m128 fromRate = _mm_cmplt_ps(timing.k, timing.rateCount);
    const __m128 spread = _mm_mul_ps(_mm_add_ps(timing.k, timing.accumulator), timing.interval);
    // The clamp keeps the catch-up within one step. The mask zeroes the fraction for burst
    // particles, which come after the rate particles and get no catch-up time.
    const __m128 fraction = _mm_and_ps(fromRate, _mm_min_ps(_mm_max_ps(spread, _mm_setzero_ps()), _mm_set1_ps(1.0f)));
    const __m128 dt = _mm_mul_ps(timing.step, fraction);

    PreMoveGroup(particles, i, dt);
    const __m128 hundred = _mm_set1_ps(100.0f);
    // Age is kept as a percentage of the lifetime: 0.01 seconds of a 2 second life adds 0.5.
    Store(particles, kParticleAge, i, _mm_add_ps(Load(particles, kParticleAge, i), _mm_mul_ps(_mm_mul_ps(hundred, dt), Load(particles, kParticleInverseStartLifetime, i))));
    // Positions are taken back by the emitter's motion since the particle's birth.
    const __m128 back = _mm_mul_ps(_mm_add_ps(fraction, timing.timeOffset), timing.step);
    // The emitter velocity is zero outside world space, so the correction then vanishes. With a
    // velocity of 10, a fraction of 0.375, a step of 0.02 and no time offset, the particle is set
    // back by 0.075.
    for (int a = 0; a < 3; ++a)
    {
        const ParticleChannel axis = ParticleChannel(kParticlePositionX + a);
        const __m128 v = _mm_add_ps(Load(particles, ParticleChannel(kParticleVelocityX + a), i), Load(particles, ParticleChannel(kParticleAnimatedVelocityX + a), i));
        const __m128 p = _mm_add_ps(Load(particles, axis, i), _mm_mul_ps(v, dt));
        Store(particles, axis, i, _mm_sub_ps(p, _mm_mul_ps(emitterVelocity[a], back)));
    }
    if (particles.UsesAngularVelocity())
    {
        // Without 3D rotation only the z axis turns, so the x and y channels are left alone.
        const int firstAxis = particles.UsesRotation3D() ? 0 : 2;
        for (int a = firstAxis; a < 3; ++a)
        {
            const ParticleChannel r = ParticleChannel(kParticleRotationX + a);
            Store(particles, r, i, _mm_add_ps(Load(particles, r, i), _mm_mul_ps(Load(particles, ParticleChannel(kParticleAngularVelocityX + a), i), dt)));
        }
    }
    // Sizes come last because the age has just moved on.
    UpdateSizeModules(particles, i, std::min(i + 4, end));
    return dt;
}

// Rebuilds the whole buffer from the queued records on each call instead of stepping the previous
// particles. Each particle is started anew and placed directly at its present age by
// constant-acceleration motion, so the result does not build up over calls.
void ParticleSystemUpdateData::FlushDeferredEmissions(ParticleSystemParticles& particles)
{
    dynamic_array<DeferredEmission>& queue = state->deferredEmissions;
    if (queue.empty())
        return;
    ParticleSystemModules& m = *modules;
    const InitialModule& initial = m.m_InitialModule;
    const Vector3f g = WorldToSimulation(initial.GetGravity(), *settings, *state) * initial.gravityModifier.GetScalar();
    const EmissionFrame frame = FrameOf(*settings, *state);
    const float duration = ReadDuration(*settings);

    uint64_t total = 0;
    for (const DeferredEmission& record : queue)
        total += uint64_t(std::max(record.count, 0));
    // The gap is closed after each record, so at most three padding slots exist at a time: records
    // of 5 and 6 particles need 8 + 6 = 14, which is 11 + 3. On failure the old particles and the
    // queue are both kept.
    if (!particles.TryReserve(size_t(total) + 3))
    {
        LogReserveFailure(total);
        return;
    }
    particles.Resize(0);
    // The placements are drawn afresh on every rebuild so that it gives the same particles.
    m.m_ShapeModule.random.SetSeed(uint32_t(settings->randomSeed));

    const __m128 half = _mm_set1_ps(0.5f);
    // r moves on only when the record is kept, since erasing one shifts the next into its place.
    for (size_t r = 0; r < queue.size();)
    {
        // This reference points into the queue and must not be used after the erase at the end of
        // the loop body.
        const DeferredEmission& record = queue[r];
        const size_t first = particles.GetCount();
        const size_t written = RoundUpParticleCount(first, 4);
        const size_t count = size_t(std::max(record.count, 0));
        particles.Resize(written + count);
        const __m128 normalizedTime = _mm_set1_ps(record.time / duration);
        m.m_InitialModule.Start(particles, frame.matrix, written, normalizedTime);
        if (m.m_ShapeModule.GetEnabled())
            m.m_ShapeModule.Start(state->shapeScale, particles, 0.0f, 0.0f, RotationPart(frame.matrix), written, true, uint32_t(count));

        const size_t end = particles.GetCount();
        for (size_t i = written; i < end; i += 4)
        {
            // Rate particles were born one step offset apart; burst particles all at once.
            const __m128 k = _mm_add_ps(_mm_set1_ps(float(i - written) + record.accumulator), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
            const __m128 fromRate = _mm_cmplt_ps(k, _mm_set1_ps(float(record.rateCount)));
            // Time since birth for each lane. With an age of 1, an accumulator of 0.5 and a step
            // offset of 0.1, the second rate particle has k = 1.5 and a time of 1.15, while a
            // burst particle has exactly 1.
            const __m128 dt = _mm_add_ps(_mm_set1_ps(record.age), _mm_and_ps(fromRate, _mm_mul_ps(k, _mm_set1_ps(record.stepOffset))));
            const __m128 s = initial.startSpeed.Evaluate4(normalizedTime, RandomFloatFromSeed4(particles.RandomSeeds() + i, kStartSpeedRandomOffset));
            const float ga[3] = {g.x, g.y, g.z};
            for (int a = 0; a < 3; ++a)
            {
                const ParticleChannel vc = ParticleChannel(kParticleVelocityX + a);
                const ParticleChannel pc = ParticleChannel(kParticlePositionX + a);
                // v is the launch velocity and must stay free of gravity, because the position
                // adds gravity's half-square term itself. With v = 5, gravity -10 and a time of 2,
                // the velocity becomes -15 and the position changes by 10 - 20 = -10.
                const __m128 v = _mm_mul_ps(Load(particles, vc, i), s);
                const __m128 ga4 = _mm_set1_ps(ga[a]);
                Store(particles, vc, i, _mm_add_ps(v, _mm_mul_ps(ga4, dt)));
                const __m128 p = _mm_add_ps(Load(particles, pc, i), _mm_mul_ps(v, dt));
                Store(particles, pc, i, _mm_add_ps(p, _mm_mul_ps(_mm_mul_ps(half, ga4), _mm_mul_ps(dt, dt))));
            }
            // The age is set, not added to, since the particle was started afresh in this rebuild.
            Store(particles, kParticleAge, i, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(100.0f), dt), Load(particles, kParticleInverseStartLifetime, i)));
        }
        uint64_t live = end;
        RemoveExpiredParticles(live, ParticleDeathContext(), particles, written);
        const size_t kept = size_t(live - written);
        // Packing before the next record matters, because that record takes the particle count as
        // its starting point.
        particles.CloseEmissionGap(written, first, kept);
        // Ages only grow, so a record whose particles are all gone never gives any again.
        if (kept == 0)
            queue.erase(queue.begin() + r);
        else
            ++r;
    }
    // These run once over the packed buffer, after every record has its final positions and ages.
    UpdateMotionModulesProcedural(particles);
    UpdateSizeModules(particles, 0, particles.GetCount());
}
