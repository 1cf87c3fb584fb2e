// One million particles through the colour, velocity-limit and custom-data kernels. The colour
// kernel runs against the scalar reference of the tests on the same particles; the limit and drag
// against a plain structure-of-arrays loop of the same arithmetic; custom data against memset of
// the bytes it writes.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"
#include "Runtime/Testing/Particles/ParticleKernelReference.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr size_t kParticles = 1000000;

// The particles are built on the first call and never freed, and every benchmark here works on
// this one set. Both custom data streams are switched on before the fill, because the custom-data
// runs and RunMemset write to their channels.
ParticleSystemParticles& Particles()
{
    static ParticleSystemParticles* particles = [] {
        auto* p = new ParticleSystemParticles();
        p->EnableCustomData(0);
        p->EnableCustomData(1);
        kernelfixtures::FillRandom(*p, kParticles, 42);
        return p;
    }();
    return *particles;
}

std::vector<ColorRGBA32>& Colours()
{
    // The buffer holds four entries more than there are particles. It is filled once and nothing
    // here resets it, so each iteration, in either colour benchmark, starts from what the last one
    // left.
    static std::vector<ColorRGBA32> colours(kParticles + 4, ColorRGBA32(200, 180, 160, 255));
    return colours;
}

// Eight colour keys and eight alpha keys at distinct times: a table of sixteen entries.
void EightKeys(Gradient& gradient, uint32_t seed)
{
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        // Since 37 leaves 5 modulo 8, and 5 shares no factor with 8, the eight values of f are a
        // shuffle of 0/7 to 7/7. With seed 1 the numerators run 1, 6, 3, 0, 5, 2, 7, 4.
        const float f = float((i * 37 + int(seed)) % 8) / 7.0f;
        colors[i] = {ColorRGBAf(f, 1.0f - f, 0.5f * f, 1.0f), float(i) / 7.0f};
        // Alpha times sit at odd sixteenths, 0.0625 to 0.9375, while colour times are sevenths, so
        // no two coincide and the merged table cannot shrink below sixteen entries.
        alphas[i] = {1.0f - 0.1f * float(i), (float(i) + 0.5f) / 8.0f};
    }
    gradient.SetKeys(colors, 8, alphas, 8);
}

ColorModule MakeColorModule(bool twoGradients)
{
    ColorModule module;
    module.Reset();
    module.gradient.Reset(twoGradients ? kGradientModeRandomBetweenGradients : kGradientModeGradient);
    // Seeds 1 and 5 shift the shuffle by four places, so the two gradients differ in colour at
    // every key but share their key times and alpha values.
    EightKeys(module.gradient.EditMaxGradient(), 1);
    if (twoGradients)
        EightKeys(module.gradient.EditMinGradient(), 5);
    return module;
}

void BM_ColorBlend8_Ours(benchmark::State& state)
{
    const ColorModule module = MakeColorModule(false);
    for (auto _ : state)
        module.Process(Particles(), Colours().data());
    benchmark::DoNotOptimize(Colours().data());
}
// Same module, particles and output buffer as the run above; only the kernel differs, so the ratio
// of the two times compares the kernels alone.
void BM_ColorBlend8_Reference(benchmark::State& state)
{
    const ColorModule module = MakeColorModule(false);
    for (auto _ : state)
        reference::ColorModuleProcess(module, Particles(), Colours().data());
    benchmark::DoNotOptimize(Colours().data());
}
void BM_ColorTwoGradients_Ours(benchmark::State& state)
{
    const ColorModule module = MakeColorModule(true);
    for (auto _ : state)
        module.Process(Particles(), Colours().data());
    benchmark::DoNotOptimize(Colours().data());
}
void BM_ColorTwoGradients_Reference(benchmark::State& state)
{
    const ColorModule module = MakeColorModule(true);
    for (auto _ : state)
        reference::ColorModuleProcess(module, Particles(), Colours().data());
    benchmark::DoNotOptimize(Colours().data());
}

// ---- Velocity limit and drag ------------------------------------------------------------------

constexpr float kStep = 1.0f / 60.0f;
constexpr float kLimit = 2.5f;
constexpr float kDampen = 0.3f;
constexpr float kDrag = 0.05f;

ClampVelocityModule MakeClamp(bool separate)
{
    ClampVelocityModule module;
    module.Reset();
    module.separateAxis = separate;
    module.dampen = kDampen;
    // All four curves get the same constant, so the limit is 2.5 whether separateAxis selects the
    // per-axis test or the speed test.
    for (MinMaxCurve* curve : {&module.x, &module.y, &module.z, &module.magnitude})
        curve->Reset(kCurveModeConstant, kLimit);
    module.drag.Reset(kCurveModeConstant, kDrag);
    return module;
}

void RunClamp(benchmark::State& state, bool separate)
{
    const ClampVelocityModule module = MakeClamp(separate);
    ParticleSystemMainSettings settings;
    settings.moveWithTransform = 0;
    ParticleSystemState systemState;
    // Identity matrices leave vectors unchanged by a change of space, which is why the plain loop
    // can do the same arithmetic without transforms.
    systemState.localToWorld.SetIdentity();
    systemState.worldToLocal.SetIdentity();
    // Process takes an array of four time steps; they are equal here to match the single kStep of
    // the plain loop.
    const float steps[4] = {kStep, kStep, kStep, kStep};
    ParticleSystemParticles& p = Particles();
    // Velocities are changed in place and not restored, so an iteration starts from the speeds the
    // previous one produced.
    for (auto _ : state)
        module.Process(settings, systemState, p, 0, p.GetCount(), steps);
    benchmark::DoNotOptimize(p.Channel(kParticleVelocityX));
}

// The same limit and drag written as one plain loop over the arrays.
void RunPlainClamp(benchmark::State& state, bool separate)
{
    ParticleSystemParticles& p = Particles();
    float* v[3];
    const float* av[3];
    for (int a = 0; a < 3; ++a)
    {
        // Adding the axis to the X channel relies on the X, Y and Z channels being consecutive in
        // the enum.
        v[a] = p.Channel(ParticleChannel(kParticleVelocityX + a));
        av[a] = p.Channel(ParticleChannel(kParticleAnimatedVelocityX + a));
    }
    const float* size = p.Channel(kParticleStartSizeX);
    const size_t n = p.GetCount();
    for (auto _ : state)
    {
        // The share of the excess speed removed in one step, scaled so that dampen applies per
        // thirtieth of a second. Here it is 1 - 0.7^0.5, about 0.163; two such steps leave 0.7 of
        // the excess, just as one step of 1/30 would.
        const float f = 1.0f - std::pow(1.0f - kDampen, 30.0f * kStep);
        for (size_t i = 0; i < n; ++i)
        {
            // Limit and drag act on the total velocity. The animated part is added here and taken
            // off again at the end, so the stored velocity absorbs the whole change.
            float x = v[0][i] + av[0][i], y = v[1][i] + av[1][i], z = v[2][i] + av[2][i];
            if (separate)
            {
                float* c[3] = {&x, &y, &z};
                for (float* component : c)
                {
                    const float m = std::fabs(*component);
                    // A component at or under the limit is left alone. One of -4.5 has m = 4.5 and
                    // becomes 4.5 - 2 * 0.163, about 4.17, with its minus sign put back by
                    // copysign.
                    if (kLimit < m)
                        *component = std::copysign(m + (kLimit - m) * f, *component);
                }
            }
            else
            {
                const float s = std::sqrt(x * x + y * y + z * z);
                const float newSpeed = kLimit < s ? s + (kLimit - s) * f : s;
                // The vector is scaled as a whole, which keeps its direction. A speed of nearly
                // zero gets scale 0 instead of a division by zero.
                const float scale = s > 1e-15f ? newSpeed / s : 0.0f;
                x *= scale;
                y *= scale;
                z *= scale;
            }
            const float half = size[i] * 0.5f;
            const float s = std::sqrt(x * x + y * y + z * z);
            // Drag grows with the area of a disc of diameter size and with the square of the
            // speed. Size 1 at speed 2.5 loses 0.05 * 0.785 * 6.25 / 60, about 0.004. The max
            // stops strong drag from reversing the motion.
            const float newSpeed = std::max(0.0f, s - kDrag * (3.1415927f * half * half) * (s * s) * kStep);
            const float scale = s > 1e-30f ? newSpeed / s : 0.0f;
            v[0][i] = x * scale - av[0][i];
            v[1][i] = y * scale - av[1][i];
            v[2][i] = z * scale - av[2][i];
        }
        benchmark::ClobberMemory();
    }
}

void BM_ClampMagnitude_Ours(benchmark::State& state) { RunClamp(state, false); }
void BM_ClampMagnitude_Plain(benchmark::State& state) { RunPlainClamp(state, false); }
void BM_ClampAxes_Ours(benchmark::State& state) { RunClamp(state, true); }
void BM_ClampAxes_Plain(benchmark::State& state) { RunPlainClamp(state, true); }

// ---- Custom data ------------------------------------------------------------------------------

void RunCustomData(benchmark::State& state, bool colour)
{
    CustomDataModule module;
    module.Reset();
    for (int s = 0; s < 2; ++s)
    {
        // With colour set, stream 0 is a colour and stream 1 is off, so four float channels are
        // written; otherwise both streams are vectors and eight are. RunMemset is given the same
        // counts.
        module.mode[s] = colour && s == 0 ? kCustomDataModeColor : colour ? kCustomDataModeDisabled : kCustomDataModeVector;
        for (MinMaxCurve& curve : module.vector[s])
        {
            curve.Reset(kCurveModeCurve, 2.0f);
            curve.CalculateIsOptimized();
        }
    }
    module.color[0].Reset(kGradientModeGradient);
    EightKeys(module.color[0].EditMaxGradient(), 3);
    ParticleSystemParticles& p = Particles();
    for (auto _ : state)
        module.Process(p, 0, p.GetCount());
    benchmark::DoNotOptimize(p.Channel(kParticleCustomData0X));
}

// memset of the arrays the kernel writes: eight for two vector streams, four for one colour.
void RunMemset(benchmark::State& state, int arrays)
{
    ParticleSystemParticles& p = Particles();
    // One channel is 1,000,000 floats, or 4,000,000 bytes, so the eight-array run clears 32 MB and
    // the four-array run 16 MB.
    const size_t bytes = RoundUpParticleCount(p.GetCount(), 4) * sizeof(float);
    for (auto _ : state)
    {
        // With eight arrays, k from 4 to 7 passes from the first stream into the second, which
        // relies on the custom data channels being consecutive in the enum.
        for (int k = 0; k < arrays; ++k)
            std::memset(p.Channel(ParticleChannel(kParticleCustomData0X + k)), 0, bytes);
        benchmark::ClobberMemory();
    }
}

void BM_CustomDataVectors_Ours(benchmark::State& state) { RunCustomData(state, false); }
void BM_CustomDataVectors_Memset(benchmark::State& state) { RunMemset(state, 8); }
void BM_CustomDataColor_Ours(benchmark::State& state) { RunCustomData(state, true); }
void BM_CustomDataColor_Memset(benchmark::State& state) { RunMemset(state, 4); }
}

// Each function name registered here is also the key main uses to look up its time, so a rename
// has to be made in both places.
BENCHMARK(BM_ColorBlend8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorBlend8_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorTwoGradients_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorTwoGradients_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClampMagnitude_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClampMagnitude_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClampAxes_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClampAxes_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomDataVectors_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomDataVectors_Memset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomDataColor_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomDataColor_Memset)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A speed-up of at least 4 over the scalar reference: at most a quarter of its time.
    reporter.TimeRatio("BM_ColorBlend8_Ours", "BM_ColorBlend8_Reference", TimeGoal::AtMost(0.25));
    reporter.TimeRatio("BM_ColorTwoGradients_Ours", "BM_ColorTwoGradients_Reference", TimeGoal::AtMost(0.25));
    // The limit allows 20 percent more time than the plain loop: against 10 ms, ours may take 12
    // ms.
    reporter.TimeRatio("BM_ClampMagnitude_Ours", "BM_ClampMagnitude_Plain", TimeGoal::AtMost(1.2));
    reporter.TimeRatio("BM_ClampAxes_Ours", "BM_ClampAxes_Plain", TimeGoal::AtMost(1.2));
    reporter.TimeRatio("BM_CustomDataVectors_Ours", "BM_CustomDataVectors_Memset", TimeGoal::None("reported"));
    reporter.TimeRatio("BM_CustomDataColor_Ours", "BM_CustomDataColor_Memset", TimeGoal::None("reported"));
    benchmark::Shutdown();
    return 0;
}
