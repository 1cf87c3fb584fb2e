// The force and velocity kernels over 2^20 particles, one run per curve-policy row: the constant
// and optimized rows against memcpy of the 32 bytes per particle each touches (age, seed, three
// velocities read and written), the general rows against the key-framed curve called once per
// lane and axis; every row also against a scalar array-of-structures loop of the same formula.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/ForceModule.h"
#include "Modules/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/Testing/Particles/SampleParticleCurves.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Measures the modules that add curve-driven force and velocity to particles, with one run per
// kind of curve. The module runs share one channel buffer, and the scalar loop works on a
// structure-per-particle copy of its ages and seeds, so both evaluate the same inputs. CurveOf
// supplies the curves to both sides, and the row number ties together the curve, the benchmark
// name and the goal. After all runs, main rebuilds the names and compares each row with its
// references.
constexpr size_t kParticles = size_t(1) << 20;
constexpr size_t kBytesTouched = 32;
constexpr float kStep = 0.02f;

// The values index kRowNames and are produced by casting the loop counters in main. A new row
// needs a name at the same position, a case in CurveOf and a higher bound in both loops.
enum Row
{
    kConstantRow,
    kTwoConstantsRow,
    kOptimizedRow,
    kTwoOptimizedRow,
    kGeneralRow,
};
const char* const kRowNames[] = {"Constant", "TwoConstants", "Optimized", "TwoOptimized", "General"};

MinMaxCurve CurveOf(Row row, float scale)
{
    switch (row)
    {
        case kConstantRow: { MinMaxCurve c; c.Reset(kCurveModeConstant, scale); return c; }
        // The two constants are opposites, such as 1 and -1, so the random factor decides the sign
        // as well as the size of the result.
        case kTwoConstantsRow: return particle_samples::MakeCurve(kCurveModeRandomBetweenConstants, false, scale, -scale);
        case kOptimizedRow: return particle_samples::MakeCurve(kCurveModeCurve, false, scale, scale);
        case kTwoOptimizedRow: return particle_samples::MakeCurve(kCurveModeRandomBetweenCurves, false, scale, scale);
        case kGeneralRow: return particle_samples::MakeCurve(kCurveModeCurve, true, scale, scale);
    }
    // Reached only for a value outside the listed rows.
    return MinMaxCurve();
}

struct Buffer
{
    ParticleSystemParticles particles;
    ParticleSystemMainSettings settings;
    ParticleSystemState state;
    Buffer()
    {
        particles.Reserve(kParticles);
        particles.Resize(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            // Ages run from 0 to 99.9 and are used as a percentage of the lifetime; the scalar
            // loop multiplies them by 0.01 to get the curve time.
            particles.Channel(kParticleAge)[i] = float(i % 1000) * 0.1f;
            // The product is cut to 32 bits. As the multiplier is odd, every particle here gets a
            // different seed.
            particles.RandomSeeds()[i] = uint32_t(i * 2654435761u);
            for (int a = 0; a < 3; ++a)
            {
                // Relies on the X, Y and Z channels being consecutive values in the enum.
                particles.Channel(ParticleChannel(kParticleVelocityX + a))[i] = 0.0f;
                particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + a))[i] = 0.0f;
            }
        }
        settings.moveWithTransform = 0;
    }
};
// Built on first use and shared by the force and velocity runs. Nothing here resets the velocities
// between runs, so later rows start from the values earlier ones left.
Buffer& GetBuffer()
{
    static Buffer buffer;
    return buffer;
}

// The same particles as one structure each, for the scalar loop.
struct ScalarParticle
{
    // Eight fields of four bytes make 32 bytes per particle, the same amount as kBytesTouched.
    float velocity[3];
    float animatedVelocity[3];
    float age;
    uint32_t seed;
};
std::vector<ScalarParticle>& GetScalarParticles()
{
    // The lambda runs once, when the static is first initialised, and copies ages and seeds from
    // the shared buffer.
    static std::vector<ScalarParticle> particles = [] {
        std::vector<ScalarParticle> out(kParticles);
        const Buffer& b = GetBuffer();
        for (size_t i = 0; i < kParticles; ++i)
            out[i] = ScalarParticle{{0, 0, 0}, {0, 0, 0}, b.particles.Channel(kParticleAge)[i], b.particles.RandomSeeds()[i]};
        return out;
    }();
    return particles;
}

void Force(benchmark::State& state, Row row)
{
    ForceModule force;
    // Reset comes first so that it can't replace the curves assigned next.
    force.Reset();
    // ScalarLoop uses the same three scales; change them in both places or the two sides stop
    // computing the same formula.
    force.x = CurveOf(row, 1.0f);
    force.y = CurveOf(row, -2.0f);
    force.z = CurveOf(row, 0.5f);
    Buffer& b = GetBuffer();
    for (auto _ : state)
        force.Update(b.settings, b.state, b.particles, 0, kParticles, _mm_set1_ps(kStep));
    // Reading one result after the loop is enough to keep the output in use, as the buffer
    // outlives the run.
    benchmark::DoNotOptimize(b.particles.Channel(kParticleVelocityX)[7]);
}

void Velocity(benchmark::State& state, Row row)
{
    VelocityModule velocity;
    velocity.Reset();
    velocity.x = CurveOf(row, 1.0f);
    velocity.y = CurveOf(row, -2.0f);
    velocity.z = CurveOf(row, 0.5f);
    Buffer& b = GetBuffer();
    for (auto _ : state)
        velocity.Update(b.settings, b.state, b.particles, 0, kParticles);
    benchmark::DoNotOptimize(b.particles.Channel(kParticleAnimatedVelocityX)[7]);
}

// The three factors of the stream, written out as the scalar loop would.
void Factors(uint32_t seed, uint32_t offset, float r[3])
{
    RandomState s;
    // The offset gives force and velocity separate random streams for the same particle seed. The
    // sum may wrap, which is well defined for unsigned values.
    InitState(s, seed + offset);
    // The first number drawn belongs to z, the next to y and the last to x. Reordering these lines
    // would hand each axis another number.
    r[2] = RandomWordToUnit(RandomNext(s));
    r[1] = RandomWordToUnit(RandomNext(s));
    r[0] = RandomWordToUnit(RandomNext(s));
}

void ScalarLoop(benchmark::State& state, Row row, bool force)
{
    const MinMaxCurve curves[3] = {CurveOf(row, 1.0f), CurveOf(row, -2.0f), CurveOf(row, 0.5f)};
    std::vector<ScalarParticle>& particles = GetScalarParticles();
    // The constant and optimized rows skip the random numbers and leave the factors at zero; the
    // other three rows pay for them.
    const bool random = row != kConstantRow && row != kOptimizedRow;
    for (auto _ : state)
    {
        for (ScalarParticle& p : particles)
        {
            float r[3] = {0, 0, 0};
            if (random)
                Factors(p.seed, force ? kForceRandomOffset : kVelocityRandomOffset, r);
            const float t = p.age * 0.01f;
            for (int a = 0; a < 3; ++a)
            {
                const float v = curves[a].Evaluate(t, r[a]);
                if (force)
                    p.velocity[a] += v * kStep;
                else
                    p.animatedVelocity[a] += v;
            }
        }
    }
    benchmark::DoNotOptimize(particles[7].velocity[0]);
}

void MemcpyReference(benchmark::State& state)
{
    static std::vector<uint8_t> from(kParticles * kBytesTouched / 2, 1), to(kParticles * kBytesTouched / 2);
    // Half the bytes read and half written: the kernels read 32 bytes and write 12 of them back,
    // a copy of 16 bytes per particle moves 32.
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        // Makes the compiler treat the copied bytes as observed, so it can't remove the copy.
        benchmark::ClobberMemory();
    }
}

// Four key-framed evaluations per group of four and axis, as the general row's lanes need.
void CurveReference(benchmark::State& state)
{
    MinMaxCurve source = CurveOf(kGeneralRow, 1.0f);
    // Each axis evaluates its own copy of the same curve, which gives 3 * 2^20 evaluations per
    // iteration.
    AnimationCurve curves[3] = {*source.GetMaxCurve(), *source.GetMaxCurve(), *source.GetMaxCurve()};
    const float* age = GetBuffer().particles.Channel(kParticleAge);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < kParticles; ++i)
            for (int a = 0; a < 3; ++a)
                sum += curves[a].Evaluate(age[i] * 0.01f);
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_Memcpy32BytesPerParticle", MemcpyReference)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_KeyframedCurve4PerGroupAndAxis", CurveReference)->Unit(benchmark::kMillisecond);
    for (int row = 0; row < 5; ++row)
    {
        const std::string name = kRowNames[row];
        // The name is a temporary that ends with the statement; the library keeps its own copy.
        benchmark::RegisterBenchmark(("BM_Force_" + name).c_str(), Force, Row(row))->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Force_" + name + "_Scalar").c_str(), ScalarLoop, Row(row), true)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Velocity_" + name).c_str(), Velocity, Row(row))->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Velocity_" + name + "_Scalar").c_str(), ScalarLoop, Row(row), false)->Unit(benchmark::kMillisecond);
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* module : {"Force", "Velocity"})
    {
        for (int row = 0; row < 5; ++row)
        {
            // Must build exactly the strings used at registration, as the results are found by
            // name.
            const std::string ours = std::string("BM_") + module + "_" + kRowNames[row];
            // General rows are bound by curve evaluation, so they may take 1.5 times that
            // reference; the other rows may take twice the memory copy.
            if (row == kGeneralRow)
                reporter.TimeRatio(ours, "BM_KeyframedCurve4PerGroupAndAxis", TimeGoal::AtMost(1.5));
            else
                reporter.TimeRatio(ours, "BM_Memcpy32BytesPerParticle", TimeGoal::AtMost(2.0));
            reporter.TimeRatio(ours, ours + "_Scalar", TimeGoal::None("against the scalar loop, reported"));
        }
    }
    benchmark::Shutdown();
    return 0;
}
