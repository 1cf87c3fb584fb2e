/*
 * Scales particle sizes by the size curves, either for a range of particles channel by channel or
 * for one particle passed in. Both paths pick their curves by `separateAxes` and use the same seed
 * offset, so they have to change together. The row table at the end exposes the enabled flag and
 * the three curves to property animation through the global handler.
 */
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include <algorithm>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kSizeRandomOffset = 0x8D2C8431u;
}

void SizeModule::Reset()
{
    m_Enabled = false;
    separateAxes = false;
    curve.Reset(kCurveModeCurve, 1.0f);
    y.Reset(kCurveModeCurve, 1.0f);
    z.Reset(kCurveModeCurve, 1.0f);
}

void SizeModule::Update(ParticleSystemParticles& particles, size_t first, size_t end) const
{
    const int axes = particles.UsesSize3D() ? 3 : 1;
    // With `separateAxes` off, all three slots point at `curve`, so 3D sizes scale evenly and `y`
    // and `z` are ignored.
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    const AgeTime4 age{particles.Channel(kParticleAge)};
    for (int a = 0; a < axes; ++a)
    {
        float* size = particles.Channel(ParticleChannel(kParticleSizeX + a));
        const float* source = particles.Channel(ParticleChannel(kParticleStartSizeX + a));
        WithCurvePolicy(*curves[a], [&](const auto& policy) {
            ScaleSizes4<true>(size, source, particles.RandomSeeds(), kSizeRandomOffset, first, end, age, policy);
        });
    }
}

void SizeModule::GetParticleSizeMultiplier(const Particle& particle, bool threeAxes, float* sizes) const
{
    // Normalised age: a start lifetime of 4 with 1 remaining gives 0.75. A start lifetime of 0
    // reads the curve at 0 instead of dividing by zero.
    const float t = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
    const float r = ParticleRandom01(particle.randomSeed, kSizeRandomOffset);
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    for (int a = 0; a < (threeAxes ? 3 : 1); ++a)
        sizes[a] *= std::max(0.0f, curves[a]->Evaluate(t, r));
}

namespace
{
const ParticlePropertyRow<SizeModule> kSizeRows[] = {
    EnabledPropertyRow<SizeModule>("SizeModule.enabled"),
    CURVE_PROPERTY_ROWS(SizeModule, curve, "SizeModule"),
    CURVE_PROPERTY_ROWS(SizeModule, y, "SizeModule"),
    CURVE_PROPERTY_ROWS(SizeModule, z, "SizeModule"),
};
// One row for the enabled flag and two for each of the three curves.
static_assert(sizeof(kSizeRows) / sizeof(kSizeRows[0]) == 7, "the size module animates 7 values");

SizeModule* SizeModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_SizeModule : nullptr;
}
} // namespace

ParticleModuleRowsHandler<SizeModule> g_SizeModulePropertyHandler(kSizeRows, &SizeModuleOf);
