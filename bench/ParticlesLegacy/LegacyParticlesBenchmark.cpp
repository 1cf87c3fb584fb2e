// Legacy particles: four emitters of 16250 particles with their animators against a plain scalar
// loop of the same arithmetic without the packed colour blend; the quads of modes 0, 1 and 2
// against memcpy of their 144 bytes per particle; the depth sort against std::sort of the pairs.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/LegacyParticleQuads.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Measures three parts of the legacy particle code, each beside a reference that handles the same
// amount of data. The animators and their plain loop take turns inside one benchmark over a shared
// static Scene, while the quads, the memcpy and the two sorts are separate benchmarks that the
// reporter pairs up by name. All input comes from fixed formulas, so every run starts from the
// same values. main has to run the benchmarks through the reporter before it can ask for a ratio.
constexpr int kEmitters = 4;
constexpr int kParticles = kMaxLegacyParticles;

// Packs 15 floats per particle in the order WriteParticles reads them, so the stride here and the
// reserve must change together with that layout. The depth cycles through 97 values from -5 to
// -5.96.
std::vector<float> ScriptParticles(int count)
{
    std::vector<float> out;
    out.reserve(size_t(count) * 15);
    for (int i = 0; i < count; ++i)
    {
        const float f = float(i);
        const float one[15] = {std::sin(f), std::cos(f), -5.0f - float(i % 97) * 0.01f, 0.1f, 0.2f, 0.3f, 0.1f, 10.0f, 30.0f, 1e6f, 1e6f, 1, 1, 1, 1};
        out.insert(out.end(), one, one + 15);
    }
    return out;
}

struct Scene
{
    std::vector<EllipsoidParticleEmitter*> emitters;
    Scene()
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        SetIsWorldPlaying(true);
        const std::vector<float> particles = ScriptParticles(kParticles);
        for (int e = 0; e < kEmitters; ++e)
        {
            // The component names form a variable argument list, which the nullptr ends.
            GameObject* go = CreateGameObject("Legacy", "Transform", "EllipsoidParticleEmitter", "ParticleAnimator", nullptr);
            ParticleAnimator* animator = go->QueryComponent<ParticleAnimator>();
            animator->SetForce(Vector3f(0, -1, 0));
            animator->SetRndForce(Vector3f(1, 1, 1));
            animator->SetWorldRotationAxis(Vector3f(0, 0.1f, 0));
            animator->SetDamping(0.9f);
            animator->SetSizeGrow(0.1f);
            EllipsoidParticleEmitter* emitter = go->QueryComponent<EllipsoidParticleEmitter>();
            // Emission is switched off so that the particles written next are the ones being
            // animated.
            emitter->SetEmit(false);
            // The count is in particles, not floats: 16250 particles are 243,750 floats.
            emitter->WriteParticles(particles.data(), kParticles);
            emitters.push_back(emitter);
        }
    }
};

// Built on the first call, before the timed loop, and kept for the whole process. When the library
// calls the benchmark again, the emitters go on from where they were, while the plain arrays start
// anew.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// The animator's arithmetic per particle without the colour blend, over plain arrays of structures.
struct PlainParticle
{
    float px, py, pz, vx, vy, vz, size, rotation, spin, energy, start;
    uint32_t color;
};

// Takes one step of dt over all particles and widens minX and maxX, which the caller carries from
// call to call so that the results stay in use.
void PlainAnimate(std::vector<PlainParticle>& particles, LegacyRand& rand, float dt, float& minX, float& maxX)
{
    // Raising to the power dt makes the rates per second: a thousand steps of 0.001 multiply the
    // velocity by 0.9 and the size by 1.1 in total.
    const float damping = std::pow(0.9f, dt), growth = std::pow(1.1f, dt);
    // These repeat the force, random force and rotation axis that Scene sets on the animators, so
    // a change there has to be made here too.
    const float fy = -1.0f * dt, n = dt, ry = 0.1f * dt;
    for (PlainParticle& p : particles)
    {
        // At 1e6 neighbouring floats are 0.0625 apart, so taking away 0.001 rounds back to 1e6 and
        // the particles never run out of energy.
        p.energy -= dt;
        const float x1 = rand.GetFloat(), x2 = rand.GetFloat(), x3 = rand.GetFloat();
        // The bracket equals n * (1 - 2 * x1), so a random number of 0 gives +n, 0.5 gives nothing
        // and 1 gives -n. The first number drawn goes to z and the last to x.
        p.vz = p.vz * damping + (n * (1 - x1) - n * x1);
        p.vy = p.vy * damping + fy + (n * (1 - x2) - n * x2);
        p.vx = p.vx * damping + (n * (1 - x3) - n * x3);
        // Adds the cross product of the axis (0, ry, 0) and the velocity. Both results are
        // computed before either is stored, otherwise z would use the already turned x.
        const float vx = p.vx + (ry * p.vz), vz = p.vz - (ry * p.vx);
        p.vx = vx;
        p.vz = vz;
        p.px += p.vx * dt;
        p.py += p.vy * dt;
        p.pz += p.vz * dt;
        p.size *= growth;
        minX = std::min(minX, p.px);
        maxX = std::max(maxX, p.px);
        p.rotation += p.spin * dt;
    }
}

void BM_LegacyAnimators(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<std::vector<PlainParticle>> plain(kEmitters, std::vector<PlainParticle>(kParticles, PlainParticle{0, 0, -5, 0.1f, 0.2f, 0.3f, 0.1f, 0, 0.5f, 1e6f, 1e6f, ~0u}));
    LegacyRand rand(2);
    BenchTakingTurns turns;
    float minX = 0, maxX = 0;
    for (auto _ : state)
    {
        // Both sides run within the same timed iteration, so the time the library reports covers
        // the two together; the separate figures are in the counters below.
        turns.Run([&] {
            for (EllipsoidParticleEmitter* emitter : scene.emitters)
                emitter->Update(0.001f);
        },
                  [&] {
                      for (std::vector<PlainParticle>& p : plain)
                          PlainAnimate(p, rand, 0.001f, minX, maxX);
                  });
    }
    benchmark::DoNotOptimize(minX + maxX);
    // 65,000 particles per turn, so a turn of 65 microseconds comes out as 1 ns per particle.
    const double count = double(kEmitters) * kParticles;
    state.counters["ns_per_particle"] = turns.Ours() * 1e9 / count;
    state.counters["plain_ns_per_particle"] = turns.Reference() * 1e9 / count;
    state.counters["ratio"] = turns.Ours() / turns.Reference();
}

// Keeps only a pointer into the vector, which must outlive the returned data and must not be
// resized meanwhile. With identity matrices, world, object and camera space coincide.
LegacyParticleRenderData QuadData(int mode, const std::vector<LegacyParticle>& particles)
{
    LegacyParticleRenderData data{};
    data.objectMatrix.SetIdentity();
    data.worldToCamera.SetIdentity();
    data.cameraRotation = Quaternionf(0, 0, 0, 1);
    data.sizeSlope = -0.1f;
    data.lengthScale = 2.0f;
    data.renderMode = mode;
    data.worldSpace = true;
    data.particleCount = int32_t(particles.size());
    data.particles = particles.data();
    return data;
}

std::vector<LegacyParticle> QuadParticles()
{
    std::vector<LegacyParticle> particles(kParticles);
    for (int i = 0; i < kParticles; ++i)
    {
        LegacyParticle& p = particles[size_t(i)];
        p = LegacyParticle{};
        // 7919 shares no factor with 1000, so every 1000 particles in a row take each of the 1000
        // depths once, in scattered order: -5, -5.919, -5.838 and so on.
        p.position = Vector3f(std::sin(float(i)), std::cos(float(i)), -5.0f - float((i * 7919) % 1000) * 0.001f);
        p.velocity = Vector3f(0.3f, 1.0f, 0.0f);
        p.size = 0.1f;
        // A third of the particles have no rotation, the others 0.5 or 1.
        p.rotation = float(i % 3) * 0.5f;
        p.energy = p.startEnergy = 1.0f;
        p.color = ColorRGBA32(255, 255, 255, 255);
    }
    return particles;
}

void BM_LegacyQuads(benchmark::State& state)
{
    const std::vector<LegacyParticle> particles = QuadParticles();
    // Four vertices per particle, allocated once so that the loop times only the filling.
    std::vector<LegacyParticleVertex> vertices(particles.size() * 4);
    const LegacyParticleRenderData data = QuadData(int(state.range(0)), particles);
    for (auto _ : state)
    {
        BuildLegacyParticleQuads(vertices.data(), data, false);
        benchmark::DoNotOptimize(vertices.data());
    }
}

void BM_LegacyQuadsMemcpy(benchmark::State& state)
{
    // Both buffers are filled on construction, so their 2,340,000 bytes of memory have been
    // touched before the timing starts.
    std::vector<uint8_t> source(size_t(kParticles) * 144, 1), target(size_t(kParticles) * 144);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
}

std::vector<LegacyParticleDepthPair> DepthPairs()
{
    std::vector<LegacyParticleDepthPair> pairs(kParticles);
    for (int i = 0; i < kParticles; ++i)
        pairs[size_t(i)] = LegacyParticleDepthPair{-5.0f - float((i * 7919) % 16250) * 0.001f, i};
    return pairs;
}

void BM_LegacySort(benchmark::State& state)
{
    const std::vector<LegacyParticleDepthPair> pairs = DepthPairs();
    std::vector<LegacyParticleDepthPair> work;
    for (auto _ : state)
    {
        // The sort works in place, so each iteration needs the unsorted pairs back. The copy is
        // timed here and in the std::sort benchmark alike.
        work = pairs;
        SortLegacyParticleDepthPairs(work.data(), int32_t(work.size()));
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_StdSortPairs(benchmark::State& state)
{
    const std::vector<LegacyParticleDepthPair> pairs = DepthPairs();
    std::vector<LegacyParticleDepthPair> work;
    for (auto _ : state)
    {
        work = pairs;
        // Ascending keys put the most negative depth first.
        std::sort(work.begin(), work.end(), [](const LegacyParticleDepthPair& a, const LegacyParticleDepthPair& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(work.data());
    }
}
} // namespace

BENCHMARK(BM_LegacyAnimators)->Unit(benchmark::kMillisecond);
// Each argument becomes a name suffix, such as BM_LegacyQuads/0, which main uses to look up the
// result.
BENCHMARK(BM_LegacyQuads)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyQuadsMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacySort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortPairs)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Reads the counter that the animator benchmark computed itself, since that benchmark has no
    // separate partner to divide by.
    reporter.CounterTimeRatio("BM_LegacyAnimators", "ratio", "a plain scalar loop of the same arithmetic without the colour blend (interleaved, medians)",
                              TimeGoal::AtMost(1.5));
    for (int mode = 0; mode < 3; ++mode)
        reporter.Bandwidth("BM_LegacyQuads/" + std::to_string(mode), "BM_LegacyQuadsMemcpy", FractionGoal::None("reported only"));
    reporter.TimeRatio("BM_LegacySort", "BM_StdSortPairs", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
