// Birth requests of four parent particles at once: the count by the sub-emitter's rate over time
// with each parent's own random words and carried fraction, and the request values the parents
// pass on. Every lane computes, operation for operation, what the one-parent path
// (GatherSubEmitterSpawns with EmitOverTime) computes for it.
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Core/SubEmitterSpawning.h"
#include "Modules/ParticleSystem/Internal/SeedRandom4.h"
#include "Modules/ParticleSystem/Modules/ParticleCurrentColor.h"

namespace
{
inline __m128 BlendByMask(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// std::max(a, b): b where a < b, else a (a NaN stays).
inline __m128 StdMax4(__m128 a, __m128 b)
{
    return BlendByMask(_mm_cmplt_ps(a, b), b, a);
}

inline __m128 LoadParentGroup(const ParticleSystemParticles& particles, ParticleChannel channel, size_t group)
{
    return _mm_load_ps(particles.Channel(channel) + group);
}

void LoadParentVector(__m128 out[3], const ParticleSystemParticles& particles, ParticleChannel x, size_t group)
{
    for (int a = 0; a < 3; ++a)
        out[a] = LoadParentGroup(particles, ParticleChannel(x + a), group);
}

// TakeWholeParticles of EmissionCounting for four emission records: the whole particles of the
// carried fraction plus `amount`, what is left of the fraction, and the spread interval.
__m128i TakeWholeParticles4(__m128& accumulator, __m128& interval, __m128 amount)
{
    accumulator = _mm_add_ps(accumulator, amount);
    const __m128 positive = _mm_cmpgt_ps(accumulator, _mm_setzero_ps());
    // Counts stop at the largest int32, as CountFromFloat has them.
    const __m128 capped = _mm_cmpge_ps(accumulator, _mm_set1_ps(2147483648.0f));
    __m128i n = _mm_cvttps_epi32(accumulator);
    n = _mm_or_si128(_mm_andnot_si128(_mm_castps_si128(capped), n), _mm_and_si128(_mm_castps_si128(capped), _mm_set1_epi32(0x7FFFFFFF)));
    n = _mm_and_si128(_mm_castps_si128(positive), n);
    accumulator = _mm_sub_ps(accumulator, _mm_cvtepi32_ps(n));
    const __m128 fraction = _mm_and_ps(_mm_cmpge_ps(accumulator, _mm_setzero_ps()), _mm_cmplt_ps(accumulator, _mm_set1_ps(1.0f)));
    accumulator = _mm_and_ps(fraction, accumulator);
    interval = BlendByMask(_mm_cmpge_ps(amount, _mm_set1_ps(0.0001f)), _mm_div_ps(_mm_set1_ps(1.0f), amount), _mm_set1_ps(1.0f));
    return n;
}

// GetParentParticleWorldState and FillInheritedProperties for four parents.
void ParentValues(SubEmitterRequestLanes& request, const ParticleSystemUpdateData& data, const ParticleSystemParticles& particles, size_t group,
    uint32_t mask)
{
    LoadParentVector(request.position, particles, kParticlePositionX, group);
    __m128 animated[3];
    LoadParentVector(request.velocity, particles, kParticleVelocityX, group);
    LoadParentVector(animated, particles, kParticleAnimatedVelocityX, group);
    for (int a = 0; a < 3; ++a)
        request.velocity[a] = _mm_add_ps(request.velocity[a], animated[a]);
    if (data.settings->moveWithTransform != 1)
    {
        const Matrix4x4f& m = data.state->localToWorld;
        __m128 p[3], v[3];
        for (int row = 0; row < 3; ++row)
        {
            const __m128 m0 = _mm_set1_ps(m.Get(row, 0)), m1 = _mm_set1_ps(m.Get(row, 1)), m2 = _mm_set1_ps(m.Get(row, 2));
            p[row] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, request.position[0]), _mm_mul_ps(m1, request.position[1])),
                _mm_mul_ps(m2, request.position[2])), _mm_set1_ps(m.Get(row, 3)));
            v[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, request.velocity[0]), _mm_mul_ps(m1, request.velocity[1])), _mm_mul_ps(m2, request.velocity[2]));
        }
        for (int row = 0; row < 3; ++row)
        {
            request.position[row] = p[row];
            request.velocity[row] = v[row];
        }
    }

    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    for (int a = 0; a < 3; ++a)
    {
        request.size[a] = one;
        request.rotation[a] = zero;
        request.axisOfRotation[a] = zero;
    }
    if (mask & kInheritSize)
    {
        const ParticleChannel x = particles.UsesSize() ? kParticleSizeX : kParticleStartSizeX;
        if (particles.UsesSize3D())
            LoadParentVector(request.size, particles, x, group);
        else
            request.size[0] = request.size[1] = request.size[2] = LoadParentGroup(particles, x, group);
    }
    if (mask & kInheritRotation)
    {
        if (particles.UsesRotation3D())
            LoadParentVector(request.rotation, particles, kParticleRotationX, group);
        else
            request.rotation[0] = request.rotation[1] = request.rotation[2] = LoadParentGroup(particles, kParticleRotationZ, group);
        if (particles.UsesAxisOfRotation())
            LoadParentVector(request.axisOfRotation, particles, kParticleAxisOfRotationX, group);
    }
    request.lifetimeFactor = one;
    if (mask & kInheritLifetime)
        request.lifetimeFactor = _mm_div_ps(_mm_sub_ps(one, _mm_div_ps(LoadParentGroup(particles, kParticleAge, group), _mm_set1_ps(100.0f))),
            LoadParentGroup(particles, kParticleInverseStartLifetime, group));
    for (int lane = 0; lane < 4; ++lane)
        request.color[lane] = ColorRGBA32(255, 255, 255, 255);
}
} // namespace

bool GatherBirthSpawns4(SubEmitterSpawnBatch& batch, const ParticleSystemUpdateData& data, const ParticleSystemParticles& particles, int row,
    size_t group, int lanes, __m128 age, __m128 dt, float length, float* carried)
{
    const __m128 laneMask = _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(lanes), _mm_setr_epi32(1, 2, 4, 8)), _mm_setr_epi32(1, 2, 4, 8)));
    // The step's age interval: [max(0, age − dt), age].
    const __m128 zero = _mm_setzero_ps();
    const __m128 s = StdMax4(StdMax4(zero, _mm_sub_ps(age, dt)), zero);
    const __m128 e = StdMax4(age, zero);
    // An interval that wraps the cycle is counted in two parts, one parent at a time.
    if (_mm_movemask_ps(_mm_and_ps(laneMask, _mm_cmpgt_ps(s, e))) != 0)
        return false;


    const MinMaxCurve& curve = batch.target->GetModules()->m_EmissionModule.m_RateOverTime;
    // CycleFraction of EmissionCounting.
    auto cycleFraction = [length](__m128 t) { return length == FLT_MAX ? _mm_setzero_ps() : _mm_div_ps(t, _mm_set1_ps(length)); };
    __m128 rate = zero;
    if (curve.GetScalar() > 0.0f)
    {
        // A constant rate needs neither the random draw nor the curve time nor a call. Otherwise
        // each parent's words are seeded from its seed and the system's word for one draw.
        __m128 v = _mm_set1_ps(curve.GetScalar());
        if (curve.GetMode() != kCurveModeConstant)
        {
            const __m128 r = seedrandom4::WordsToUnit4(seedrandom4::FirstWord4(particles.RandomSeeds() + group, data.state->emission.random.x));
            v = curve.Evaluate4(cycleFraction(e), r);
        }
        rate = _mm_mul_ps(_mm_and_ps(_mm_cmpgt_ps(v, zero), v), _mm_sub_ps(e, s));
    }
    __m128 accumulator = _mm_loadu_ps(carried + group);
    SubEmitterRequestLanes request;
    const __m128i counts = TakeWholeParticles4(accumulator, request.interval, rate);
    request.accumulator = accumulator;
    // Only the lanes taking part keep their new fractions.
    _mm_storeu_ps(carried + group, BlendByMask(laneMask, accumulator, _mm_loadu_ps(carried + group)));

    _mm_storeu_si128(reinterpret_cast<__m128i*>(request.particles), _mm_and_si128(counts, _mm_castps_si128(laneMask)));
    int requesting = 0;
    for (int lane = 0; lane < 4; ++lane)
    {
        request.rateCount[lane] = request.particles[lane];
        requesting |= request.particles[lane] != 0 ? 1 << lane : 0;
    }
    if (requesting == 0)
        return true;
    const uint32_t mask = data.subEmitterProperties[row];
    ParentValues(request, data, particles, group, mask);
    if (mask & kInheritColor)
        for (int lane = 0; lane < 4; ++lane)
            if (requesting & (1 << lane))
                request.color[lane] = GetCurrentParticleColorAt(*data.modules, particles, group + size_t(lane));
    request.emittingTime = dt;
    request.timeFactor = cycleFraction(age);
    batch.AddLanes(request, data.subEmitterTimeLeft);
    return true;
}
