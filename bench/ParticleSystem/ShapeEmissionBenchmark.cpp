// Shape placement of a million new particles for the sphere, cone, box and circle against a
// scalar reference drawing the same distributions with std::mt19937 and std::sin, std::cos and
// std::cbrt; and the main module's start values against a memset of the bytes they write.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/InitialModule.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr size_t kParticles = 1000000;
constexpr float kPi2 = 6.28318530717958647692f;

ParticleSystemParticles& Buffer()
{
    static ParticleSystemParticles* particles = []() {
        auto* p = new ParticleSystemParticles();
        // Four slots beyond the count are reserved, and the memset below clears them as well; it
        // would overrun the channel without them.
        p->Reserve(kParticles + 4);
        p->Resize(kParticles);
        for (ParticleChannel c : {kParticlePositionX, kParticlePositionY, kParticlePositionZ})
            std::memset(p->Channel(c), 0, (kParticles + 4) * sizeof(float));
        return p;
    }();
    return *particles;
}

void BM_Shape_Ours(benchmark::State& state)
{
    ShapeModule shape;
    shape.type = int32_t(state.range(0));
    // Matches the radius of 2 in the reference, so both sides fill shapes of the same size.
    shape.radius.value = 2.0f;
    Matrix3x3f identity;
    identity.SetIdentity();
    ParticleSystemParticles& particles = Buffer();
    for (auto _ : state)
    {
        shape.Start(Vector3f(1, 1, 1), particles, 0.0f, 0.0f, identity, 0, false, uint32_t(kParticles));
        benchmark::DoNotOptimize(particles.Channel(kParticleVelocityX));
        benchmark::ClobberMemory();
    }
}

// The same distributions one particle at a time, into plain arrays of positions and directions.
struct Plain
{
    std::vector<float> px, py, pz, dx, dy, dz;
    Plain() : px(kParticles), py(kParticles), pz(kParticles), dx(kParticles), dy(kParticles), dz(kParticles) {}
    // Adds to the position but overwrites the direction, so positions accumulate over the
    // iterations. The direction may have any length except zero, which would divide by zero; all
    // four shapes below meet this.
    void Write(size_t i, float x, float y, float z, float ux, float uy, float uz)
    {
        px[i] += x;
        py[i] += y;
        pz[i] += z;
        const float inverse = 1.0f / std::sqrt(ux * ux + uy * uy + uz * uz);
        dx[i] = ux * inverse;
        dy[i] = uy * inverse;
        dz[i] = uz * inverse;
    }
};

void BM_Shape_Reference(benchmark::State& state)
{
    const int32_t type = int32_t(state.range(0));
    // A fixed seed makes each run of the reference draw the same sequence.
    std::mt19937 engine(1234);
    std::uniform_real_distribution<float> next(0.0f, 1.0f);
    Plain plain;
    const float radius = 2.0f, inner = 0.01f;
    // 25 / 360 of a full turn is 25 degrees, about 0.436 radians: the tilt at the rim of the cone.
    const float sine = std::sin(25.0f / 360.0f * kPi2), cosine = std::cos(25.0f / 360.0f * kPi2);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            switch (type)
            {
                case kSphere:
                {
                    // A height drawn evenly from -1 to 1 together with an even angle gives points
                    // spread evenly over the sphere's surface. 1 - z * z cannot go below zero
                    // here, so the root is defined.
                    const float z = 1.0f - 2.0f * next(engine);
                    const float a = kPi2 * (1.0f - next(engine));
                    const float s = std::sqrt(1.0f - z * z);
                    const float w = next(engine);
                    // The cube root spreads the points evenly through the volume instead of
                    // crowding them at the centre. w = 0 gives the full radius 2, and w near 1
                    // gives cbrt(0.01) * 2, about 0.43, so the centre stays empty.
                    const float k = std::cbrt(w * inner + (1.0f - w)) * radius;
                    const float x = std::cos(a) * s * k, y = std::sin(a) * s * k;
                    // The position doubles as the direction, pointing away from the centre; Write
                    // brings it to unit length.
                    plain.Write(i, x, y, z * k, x, y, z * k);
                    break;
                }
                case kCone:
                {
                    const float v = (1.0f - next(engine)) * kPi2;
                    const float r = next(engine);
                    // The square root does for the disc's area what the cube root does for the
                    // volume. s runs from sqrt(0.01) = 0.1 to 1.
                    const float s = std::sqrt(r * inner + (1.0f - r));
                    const float cx = std::cos(v) * s, cy = std::sin(v) * s;
                    // The tilt grows with the distance from the axis: at s = 1 it is the full 25
                    // degrees, at s = 0.1 about 2.7 degrees.
                    plain.Write(i, cx * radius, cy * radius, 0.0f, cx * sine, cy * sine, cosine);
                    break;
                }
                case kBox:
                    // A unit cube around the origin, with all directions along z. C++ leaves the
                    // order of the three draws open, which changes single points but not their
                    // distribution.
                    plain.Write(i, 0.5f - next(engine), 0.5f - next(engine), 0.5f - next(engine), 0.0f, 0.0f, 1.0f);
                    break;
                // Takes the circle, the one registered shape without a case of its own.
                default:
                {
                    const float v = (1.0f - next(engine)) * kPi2;
                    const float d = next(engine);
                    // Linear in the radius, with no square root, so the points lie denser towards
                    // the centre: d = 0.5 gives 1.005. Here inner is itself a radius, not a factor
                    // on it as in the sphere and the cone.
                    const float rho = d * inner + (1.0f - d) * radius;
                    const float x = std::cos(v) * rho, y = std::sin(v) * rho;
                    plain.Write(i, x, y, 0.0f, x, y, 0.0f);
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(plain.dx.data());
        benchmark::ClobberMemory();
    }
}

// The bytes Start writes per particle with the buffer's default channels: seed, position,
// velocity, per-step velocity, age, inverse lifetime, start size, rotation and colour.
constexpr size_t kStartBytes = 4 + 12 + 12 + 12 + 4 + 4 + 4 + 4 + 4;

void BM_InitialStart_Ours(benchmark::State& state)
{
    InitialModule module;
    // A fixed seed, so that repeated runs start from the same random state.
    module.ResetRandom(7);
    Matrix4x4f emission;
    emission.SetIdentity();
    ParticleSystemParticles& particles = Buffer();
    for (auto _ : state)
    {
        module.Start(particles, emission, 0, _mm_setzero_ps());
        benchmark::DoNotOptimize(particles.RandomSeeds());
        benchmark::ClobberMemory();
    }
}

void BM_InitialStart_Memset(benchmark::State& state)
{
    // The sum above is 60 bytes, so this makes 60,000,000 bytes for a million particles. A channel
    // added to or taken from Start needs the same change in kStartBytes to keep the comparison
    // fair.
    std::vector<uint8_t> bytes(kParticles * kStartBytes);
    for (auto _ : state)
    {
        std::memset(bytes.data(), int(state.iterations() & 0x7F), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
}
}

BENCHMARK(BM_Shape_Reference)->Arg(kSphere)->Arg(kCone)->Arg(kBox)->Arg(kCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shape_Ours)->Arg(kSphere)->Arg(kCone)->Arg(kBox)->Arg(kCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitialStart_Memset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitialStart_Ours)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The argument is the shape: sphere, cone, box, circle.
    for (int kind : {kSphere, kCone, kBox, kCircle})
    {
        // Google Benchmark appends the argument to the name after a slash, so the results have to
        // be looked up under the same form.
        const std::string arg = "/" + std::to_string(kind);
        // At most 0.33 of the reference's time, for example 9.9 ms against 30 ms.
        reporter.TimeRatio("BM_Shape_Ours" + arg, "BM_Shape_Reference" + arg, TimeGoal::AtMost(0.33));
    }
    reporter.Bandwidth("BM_InitialStart_Ours", "BM_InitialStart_Memset", FractionGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
