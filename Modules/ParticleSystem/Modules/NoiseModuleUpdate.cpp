// The noise module's step: the scroll, the choice of one of twelve kernels (dimension, octaves,
// separate axes), the split of the range into jobs of at most 500 particles, and the kernels.
#include <algorithm>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include "Modules/ParticleSystem/Modules/NoiseModule.h"
#include "Modules/ParticleSystem/Noise/PerlinNoise.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Each offset gives the same particle seed a separate draw, so strength, position amount and
// rotation amount vary independently of each other.
constexpr uint32_t kStrengthRandomOffset = 1054653076u;
constexpr uint32_t kPositionAmountRandomOffset = 3078415258u;
constexpr uint32_t kRotationAmountRandomOffset = 2838228427u;
constexpr float kHalfDegreeInRadians = 0.008726646f;  // π / 360
// The kernel applies this floor itself, because a frequency set after loading may be 0 and is used
// as a divisor.
constexpr float kMinFrequency = 0.000001f;
// Records of up to this many jobs live on the stack (64 bytes each).
constexpr size_t kStackJobs = 24;

NoiseJobObserver s_Observer = nullptr;

// Everything one kernel call needs. Update fills a model, RunUpdateJobs copies it for each job and
// changes only the range, and the kernel reads it without writing to it.
struct alignas(16) NoiseJob
{
    __m128 delta;
    const NoiseModule* module;
    ParticleSystemParticles* particles;
    size_t first;
    size_t end;
    float offset[3];
    int32_t octaves;
};
// One vector of 16 bytes, two pointers and two sizes of 8 each, three floats and a count: 16 + 32
// + 12 + 4 = 64.
static_assert(sizeof(NoiseJob) == 64, "one cache line per job record");

using NoiseKernel = void (*)(void*);

struct Curl
{
    __m128 x, y, z;
};

// Chooses the noise function at compile time, so the particle loop carries no branch for it.
// Coordinates beyond the dimension are ignored, and the octave settings matter only when kOctaves
// is set.
template<int kDimensions, bool kOctaves>
NoiseDerivatives4 Potential(__m128 a, __m128 b, __m128 c, __m128 f, const NoiseJob& job, __m128 scale, __m128 multiplier)
{
    if constexpr (kDimensions == 1)
        return kOctaves ? FractalNoise1D(a, f, job.octaves, scale, multiplier) : PerlinNoise1D(a, f);
    else if constexpr (kDimensions == 2)
        return kOctaves ? FractalNoise2D(a, b, f, job.octaves, scale, multiplier) : PerlinNoise2D(a, b, f);
    else
        return kOctaves ? FractalNoise3D(a, b, c, f, job.octaves, scale, multiplier) : PerlinNoise3D(a, b, c, f);
}

// The curl of the potentials A, B, C sampled at the shifted point (x, y, z) with scroll s.
template<int kDimensions, bool kOctaves>
Curl SampleCurl(__m128 x, __m128 y, __m128 z, __m128 s, __m128 f, const NoiseJob& job, __m128 scale, __m128 multiplier)
{
    const __m128 hundred = _mm_set1_ps(100.0f);
    // Two of the potentials take the shifted x. Without the shift all three would read the same
    // point of the noise wherever x, y and z are equal.
    const __m128 xs = _mm_add_ps(x, hundred);
    NoiseDerivatives4 a, b, c;
    if constexpr (kDimensions == 1)
    {
        // One dimension leaves only one coordinate per potential, so the scroll is added to that
        // one; the two trailing x arguments are fillers that Potential does not read.
        a = Potential<1, kOctaves>(_mm_add_ps(z, s), x, x, f, job, scale, multiplier);
        b = Potential<1, kOctaves>(_mm_add_ps(xs, s), x, x, f, job, scale, multiplier);
        c = Potential<1, kOctaves>(_mm_add_ps(y, s), x, x, f, job, scale, multiplier);
    }
    else if constexpr (kDimensions == 2)
    {
        a = Potential<2, kOctaves>(z, _mm_add_ps(y, s), x, f, job, scale, multiplier);
        b = Potential<2, kOctaves>(xs, _mm_add_ps(z, s), x, f, job, scale, multiplier);
        c = Potential<2, kOctaves>(y, _mm_add_ps(xs, s), x, f, job, scale, multiplier);
    }
    else
    {
        // The scroll goes into the third coordinate, whose derivative the curl does not use.
        a = Potential<3, kOctaves>(z, y, _mm_add_ps(x, s), f, job, scale, multiplier);
        b = Potential<3, kOctaves>(xs, z, _mm_add_ps(y, s), f, job, scale, multiplier);
        c = Potential<3, kOctaves>(y, xs, _mm_add_ps(z, s), f, job, scale, multiplier);
    }
    // The members x and y are derivatives along a potential's first and second argument, not along
    // the world axes. For A these are z and y, for B x and z, for C y and x, so the first
    // component is dC/dy - dB/dz. The argument orders above and this line must change together.
    return Curl{_mm_sub_ps(c.x, b.y), _mm_sub_ps(a.x, c.y), _mm_sub_ps(b.x, a.y)};
}

// Maps noise from -2f..2f onto the curve's 0..1, clamps what lies outside, and scales the result
// back by 2f. With f 0.5 and n 0.5 the curve is read at 0.75; the default ramp gives 0.5 there,
// and times 2f that is 0.5 again. The random factor is fixed at 1, so equal noise gives equal
// results for each particle.
__m128 Remap(const MinMaxCurve& curve, __m128 n, __m128 f)
{
    const __m128 u = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_div_ps(_mm_mul_ps(n, _mm_set1_ps(0.25f)), f), _mm_set1_ps(0.5f)), _mm_setzero_ps()),
        _mm_set1_ps(1.0f));
    return _mm_mul_ps(_mm_mul_ps(curve.Evaluate4(u, _mm_set1_ps(1.0f)), _mm_set1_ps(2.0f)), f);
}

// Samples the field for one job's range and adds the result to the particle channels. It may run
// on several threads at once: the module is only read, and each job writes to its own groups of
// four particles.
template<int kDimensions, bool kOctaves, bool kSeparateAxes>
void NoiseJobKernel(void* userData)
{
    const NoiseJob& job = *static_cast<const NoiseJob*>(userData);
    const NoiseModule& m = *job.module;
    ParticleSystemParticles& particles = *job.particles;
    const float frequency = std::max(m.frequency, kMinFrequency);
    const __m128 f = _mm_set1_ps(frequency);
    // With damping on, a frequency of 4 leaves a quarter of the undamped noise, so raising the
    // frequency does not also raise the force by the same factor.
    const __m128 damping = _mm_set1_ps(m.damping ? 1.0f / frequency : 1.0f);
    const __m128 scale = _mm_set1_ps(m.octaveScale), multiplier = _mm_set1_ps(m.octaveMultiplier);
    const __m128 scroll = _mm_set1_ps(m.scrollOffset);
    // Moves only the point where the field is sampled; the particle's position is not changed.
    const __m128 shift[3] = {_mm_set1_ps(100.0f * job.offset[0]), _mm_set1_ps(100.0f * job.offset[1]), _mm_set1_ps(100.0f * job.offset[2])};
    // A NaN scalar counts as not 0.
    const bool rotates = !(m.rotationAmount.GetScalar() == 0.0f);
    const bool rotation3D = particles.UsesRotation3D();
    const bool accumulates = particles.UsesNoiseSum();
    const bool records = particles.UsesNoiseImpulse();
    // Without separate axes the x remap curve serves all three components, just as the one
    // strength does.
    const MinMaxCurve* remaps[3] = {&m.remap, kSeparateAxes ? &m.remapY : &m.remap, kSeparateAxes ? &m.remapZ : &m.remap};

    const float* age = particles.Channel(kParticleAge);
    const uint32_t* seeds = particles.RandomSeeds();
    const float* position[3] = {particles.Channel(kParticlePositionX), particles.Channel(kParticlePositionY), particles.Channel(kParticlePositionZ)};
    // Whole groups of four are processed, so the last one may include up to three lanes past the
    // end.
    for (size_t i = job.first; i < job.end; i += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f));
        __m128 strength[3];
        if constexpr (kSeparateAxes)
        {
            __m128 rx, ry, rz;
            // Three factors per particle, so that random strengths differ between the axes; the
            // shared case below draws one.
            RandomFactors3FromSeeds4(seeds + i, kStrengthRandomOffset, rx, ry, rz);
            strength[0] = m.strength.Evaluate4(t, rx);
            strength[1] = m.strengthY.Evaluate4(t, ry);
            strength[2] = m.strengthZ.Evaluate4(t, rz);
        }
        else
            strength[0] = strength[1] = strength[2] = m.strength.Evaluate4(t, RandomUnit4(seeds + i, kStrengthRandomOffset));

        const __m128 x = _mm_add_ps(_mm_load_ps(position[0] + i), shift[0]);
        const __m128 y = _mm_add_ps(_mm_load_ps(position[1] + i), shift[1]);
        const __m128 z = _mm_add_ps(_mm_load_ps(position[2] + i), shift[2]);
        const Curl curl = SampleCurl<kDimensions, kOctaves>(x, y, z, scroll, f, job, scale, multiplier);
        __m128 n[3] = {curl.x, curl.y, curl.z};
        for (int a = 0; a < 3; ++a)
        {
            // The remap has to see the raw curl, because its input range is tied to the frequency;
            // strength and damping follow.
            if (m.remapEnabled)
                n[a] = Remap(*remaps[a], n[a], f);
            n[a] = _mm_mul_ps(_mm_mul_ps(n[a], strength[a]), damping);
        }

        const __m128 pa = m.positionAmount.Evaluate4(t, RandomUnit4(seeds + i, kPositionAmountRandomOffset));
        for (int a = 0; a < 3; ++a)
        {
            float* v = particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + a)) + i;
            // Adds to the channel instead of replacing it, since the velocity module may already
            // have written its share in this step.
            _mm_store_ps(v, _mm_add_ps(_mm_load_ps(v), _mm_mul_ps(n[a], pa)));
        }
        if (rotates)
        {
            const __m128 amount = m.rotationAmount.Evaluate4(t, RandomUnit4(seeds + i, kRotationAmountRandomOffset));
            // An amount of 90 at full noise over a step of 0.1 turns the particle by 90 * 0.1 *
            // 0.008726646, about 0.0785 radians or 4.5 degrees.
            const __m128 ra = _mm_mul_ps(_mm_mul_ps(amount, job.delta), _mm_set1_ps(kHalfDegreeInRadians));
            // Without 3D rotation only the z channel, index 2, is turned.
            for (int a = rotation3D ? 0 : 2; a < 3; ++a)
            {
                float* r = particles.Channel(ParticleChannel(kParticleRotationX + a)) + i;
                _mm_store_ps(r, _mm_add_ps(_mm_load_ps(r), _mm_mul_ps(n[a], ra)));
            }
        }
        // Both records take the noise before the position amount, so they keep their value when
        // that amount is 0. The sum grows by noise times step time, while the impulse is
        // overwritten each time; ApplySize reads the impulse.
        for (int a = 0; a < 3; ++a)
        {
            if (accumulates)
            {
                float* sum = particles.Channel(ParticleChannel(kParticleNoiseSumX + a)) + i;
                _mm_store_ps(sum, _mm_add_ps(_mm_load_ps(sum), _mm_mul_ps(n[a], job.delta)));
            }
            if (records)
                _mm_store_ps(particles.Channel(ParticleChannel(kParticleNoiseImpulseX + a)) + i, n[a]);
        }
    }
}

// [dimension − 1][octaves][separate axes]
const NoiseKernel kKernels[3][2][2] = {
    {{&NoiseJobKernel<1, false, false>, &NoiseJobKernel<1, false, true>}, {&NoiseJobKernel<1, true, false>, &NoiseJobKernel<1, true, true>}},
    {{&NoiseJobKernel<2, false, false>, &NoiseJobKernel<2, false, true>}, {&NoiseJobKernel<2, true, false>, &NoiseJobKernel<2, true, true>}},
    {{&NoiseJobKernel<3, false, false>, &NoiseJobKernel<3, false, true>}, {&NoiseJobKernel<3, true, false>, &NoiseJobKernel<3, true, true>}},
};

// The range must not be empty: a count of 0 would give 0 jobs and a division by zero just below.
// Update returns before this call in that case.
void RunUpdateJobs(NoiseKernel kernel, const NoiseJob& model, size_t first, size_t end)
{
    const size_t n = end - first;
    const size_t jobs = (n + NoiseModule::kParticlesPerJob - 1) / NoiseModule::kParticlesPerJob;
    // An even share, rounded up to a multiple of 4 so that each job starts on an aligned group.
    // For 1001 particles there are 3 jobs of 336, 336 and 329. The rounded share never exceeds
    // 500, itself a multiple of 4, so the last job is never empty.
    const size_t chunk = ((n + jobs - 1) / jobs + 3) / 4 * 4;
    // Without a job system (tools, tests) every job runs here, in order.
    const bool schedule = jobs > 1 && JobSystemExists() && GetJobQueue() != nullptr;
    if (!schedule)
    {
        for (size_t k = 0; k < jobs; ++k)
        {
            NoiseJob job = model;
            job.first = first + k * chunk;
            job.end = std::min(first + (k + 1) * chunk, end);
            if (s_Observer)
                s_Observer(job.first, job.end, false);
            kernel(&job);
        }
        return;
    }

    NoiseJob stackJobs[kStackJobs];
    JobListEntry stackEntries[kStackJobs];
    NoiseJob* records = stackJobs;
    JobListEntry* entries = stackEntries;
    // The stack arrays cover 24 * 500 = 12000 particles; longer ranges take both arrays from
    // temporary memory.
    if (jobs > kStackJobs)
    {
        // The records hold a vector member, so they need its 16-byte alignment; the entries do
        // not.
        records = static_cast<NoiseJob*>(TOVAN_MALLOC_ALIGNED(kMemTempAlloc, jobs * sizeof(NoiseJob), alignof(NoiseJob)));
        entries = static_cast<JobListEntry*>(TOVAN_MALLOC(kMemTempAlloc, jobs * sizeof(JobListEntry)));
    }
    for (size_t k = 0; k < jobs; ++k)
    {
        records[k] = model;
        records[k].first = first + k * chunk;
        records[k].end = std::min(first + (k + 1) * chunk, end);
        // The entry points at the record, so the records must stay in place until the fence has
        // been waited for.
        entries[k] = JobListEntry{kernel, &records[k]};
        if (s_Observer)
            s_Observer(records[k].first, records[k].end, true);
    }
    // The wait runs queued jobs on this thread, also when this is itself a worker running the
    // system's update, so a single worker finishes the list instead of waiting on itself.
    JobFence fence;
    ScheduleJobList(fence, entries, uint32_t(jobs));
    SyncJobFence(fence);
    // Both arrays are replaced together, so testing one is enough. Freeing comes after the wait,
    // when no job can still read its record.
    if (records != stackJobs)
    {
        TOVAN_FREE(kMemTempAlloc, records);
        TOVAN_FREE(kMemTempAlloc, entries);
    }
}

// The first three draws of the generator seeded with the system's seed: where in the field this
// system samples, so that systems side by side do not move alike.
void SystemOffset(uint32_t seed, float out[3])
{
    // Spreads the seed over the four state words of a xorshift generator, with unsigned wraparound
    // intended. The added 1 matters for seed 0: an all-zero state would give zeros for ever.
    uint32_t a = seed, b = a * 1812433253u + 1u, c = b * 1812433253u + 1u, d = c * 1812433253u + 1u;
    for (int k = 0; k < 3; ++k)
    {
        const uint32_t t = a ^ (a << 11);
        a = b;
        b = c;
        c = d;
        d = d ^ (d >> 19) ^ t ^ (t >> 8);
        out[k] = RandomWordToUnit(d);
    }
}
} // namespace

// The pointer is shared by all systems and has no lock, so set it while no update is running; null
// switches it off.
void SetNoiseJobObserver(NoiseJobObserver observer)
{
    s_Observer = observer;
}

// The scroll comes before the early returns, so it also advances on a step whose quality is
// rejected. The jobs read it, which is why it must be final before they start.
void NoiseModule::Update(const ParticleSystemMainSettings& settings, ParticleSystemParticles& particles, size_t first, size_t end, __m128 delta,
    float time, bool advanceScroll)
{
    if (advanceScroll)
    {
        // The curve is read at the fraction of the system's length: time 2.5 of length 5 reads it
        // at 0.5.
        const float speed = scrollSpeed.Evaluate(time / settings.lengthInSec, 1.0f);
        // The first lane's time stands for the whole step. Passes other than the main step must
        // not get here, or the field would scroll more than once per step.
        scrollOffset += speed * _mm_cvtss_f32(delta);
    }
    // This test must stay ahead of the table lookup, which uses the quality as an index.
    if (quality < 0 || quality > kMaxQuality)
    {
        // Stored values are checked on load; a script can still set one. Once per system, not
        // on every step.
        if (!m_BadQualityReported)
            ErrorString("Unexpected number of dimensions passed to particle noise");
        m_BadQualityReported = true;
        return;
    }
    if (first >= end)
        return;
    NoiseJob model;
    model.delta = delta;
    // The jobs hold plain pointers to the module and the particles; this works because
    // RunUpdateJobs returns only when all of them are done.
    model.module = this;
    model.particles = &particles;
    model.first = first;
    model.end = end;
    // Worked out anew from the seed on each call, so a system keeps its place in the field without
    // storing it.
    SystemOffset(uint32_t(settings.randomSeed), model.offset);
    // Counts set by scripts are not checked on the way in; a count of 2^31 would never finish.
    model.octaves = std::clamp<int32_t>(octaves, 1, kMaxOctaves);
    // Quality 0 to 2 selects one to three dimensions. Quality 2 with one octave and shared axes
    // gives entry [2][0][0], the 3D kernel without the octave loop.
    const NoiseKernel kernel = kKernels[quality][model.octaves >= 2 ? 1 : 0][separateAxes ? 1 : 0];
    RunUpdateJobs(kernel, model, first, end);
}
