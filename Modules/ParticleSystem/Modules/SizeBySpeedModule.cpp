/*
 * Scales particle sizes by a curve that is read at each particle's speed, with the module's range
 * turning speed into curve time. Update does this for a span of particles in the channel buffers,
 * while GetParticleSizeMultiplier does it for a single particle. Both take velocity plus animated
 * velocity, choose curves per axis in the same way and use the same random offset, so a change to
 * one has to be matched in the other. The property rows at the end expose the curves and the range
 * to animation.
 */
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"
#include <algorithm>
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

namespace
{
// Shared by both size paths, so that a particle's seed gives the same random pick in each of them.
constexpr uint32_t kSizeBySpeedRandomOffset = 0xF3857F6Fu;
}

void SizeBySpeedModule::Reset()
{
    m_Enabled = false;
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    curve.Reset(kCurveModeCurve, 1.0f);
    y.Reset(kCurveModeCurve, 1.0f);
    z.Reset(kCurveModeCurve, 1.0f);
}

void SizeBySpeedModule::CheckConsistency()
{
    // Only the lower end moves, which keeps the range at least kMinRangeWidth wide. A reversed
    // range of (5, 3) keeps 3 and gets a lower end just below it.
    const float highest = range.y - kMinRangeWidth;
    if (highest < range.x)
        range.x = highest;
}

void SizeBySpeedModule::Update(ParticleSystemParticles& particles, size_t first, size_t end, bool sizeWritten) const
{
    const int axes = particles.UsesSize3D() ? 3 : 1;
    // Without separate axes the one curve drives every axis, so three-axis sizes keep their
    // proportions.
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    const SpeedTime4 speed{SpeedRangeMapping(range),
        {particles.Channel(kParticleVelocityX), particles.Channel(kParticleVelocityY), particles.Channel(kParticleVelocityZ)},
        {particles.Channel(kParticleAnimatedVelocityX), particles.Channel(kParticleAnimatedVelocityY), particles.Channel(kParticleAnimatedVelocityZ)}};
    for (int a = 0; a < axes; ++a)
    {
        // Adding the axis number relies on the X, Y and Z channels following one another in the
        // enum.
        float* size = particles.Channel(ParticleChannel(kParticleSizeX + a));
        // If nothing has written the sizes yet, scaling begins from the start size, so the effect
        // does not build up over updates: start size 2 with a multiplier of 0.5 gives 1 every
        // time. Otherwise it multiplies what is already there.
        const float* source = sizeWritten ? size : particles.Channel(ParticleChannel(kParticleStartSizeX + a));
        WithCurvePolicy(*curves[a], [&](const auto& policy) {
            ScaleSizes4<false>(size, source, particles.RandomSeeds(), kSizeBySpeedRandomOffset, first, end, speed, policy);
        });
    }
}

// Multiplies in place, so the caller fills `sizes` beforehand, with three entries if `threeAxes`
// is set and one otherwise.
void SizeBySpeedModule::GetParticleSizeMultiplier(const Particle& particle, bool threeAxes, float* sizes) const
{
    const Vector3f v = particle.velocity + particle.animatedVelocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // _mm_store_ps requires a 16-byte aligned target. The speed is copied to all four lanes, so
    // reading t[0] is enough.
    alignas(16) float t[4];
    _mm_store_ps(t, SpeedRangeMapping(range)(_mm_set1_ps(speed)));
    const float r = ParticleRandom01(particle.randomSeed, kSizeBySpeedRandomOffset);
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    for (int a = 0; a < (threeAxes ? 3 : 1); ++a)
        sizes[a] *= std::max(0.0f, curves[a]->Evaluate(t[0], r));
}

namespace
{
// separateAxes has no row, so the y and z curves can be animated even while they are not in use.
const ParticlePropertyRow<SizeBySpeedModule> kSizeBySpeedRows[] = {
    EnabledPropertyRow<SizeBySpeedModule>("SizeBySpeedModule.enabled"),
    CURVE_PROPERTY_ROWS(SizeBySpeedModule, curve, "SizeBySpeedModule"),
    CURVE_PROPERTY_ROWS(SizeBySpeedModule, y, "SizeBySpeedModule"),
    CURVE_PROPERTY_ROWS(SizeBySpeedModule, z, "SizeBySpeedModule"),
    ParticlePropertyRow<SizeBySpeedModule>{"SizeBySpeedModule.range.x", ParticlePropertyKind::kFloat,
        [](const SizeBySpeedModule& m) { return m.range.x; }, [](SizeBySpeedModule& m, float v) { m.range.x = v; }},
    ParticlePropertyRow<SizeBySpeedModule>{"SizeBySpeedModule.range.y", ParticlePropertyKind::kFloat,
        [](const SizeBySpeedModule& m) { return m.range.y; }, [](SizeBySpeedModule& m, float v) { m.range.y = v; }},
};
// One enabled row, two for each of the three curves and two for the range make 9.
static_assert(sizeof(kSizeBySpeedRows) / sizeof(kSizeBySpeedRows[0]) == 9, "the size-by-speed module animates 9 values");

SizeBySpeedModule* SizeBySpeedModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_SizeBySpeedModule : nullptr;
}
} // namespace

ParticleModuleRowsHandler<SizeBySpeedModule> g_SizeBySpeedModulePropertyHandler(kSizeBySpeedRows, &SizeBySpeedModuleOf);
