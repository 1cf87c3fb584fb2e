/*
 * Adds a speed-driven turn rate to the angular velocity channels. Update picks the axes to turn,
 * has each axis's curve resolved to a policy type and runs a kernel instantiated for that type, so
 * what the policy needs is settled at compile time. The random factor and the direction sign are
 * both derived from the particle's seed, so an unchanged seed gives the same ones at every step.
 */
#include "Modules/ParticleSystem/Modules/RotationBySpeedModule.h"
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Modules/RotationModule.h"

namespace
{
// Works on whole groups of four: a range ending at 6 also writes slots 6 and 7, so the channels
// must be padded to a multiple of four. `begin` must be a multiple of four as well, for the
// aligned loads.
template<bool kNeedsSpeed, class Curve>
void AddAngularVelocityBySpeed(ParticleSystemParticles& particles, float* angularVelocity, float randomizeRotationDirection, size_t begin, size_t end,
    const SpeedRangeMapping& mapping, const Curve& curve)
{
    const uint32_t* seeds = particles.RandomSeeds();
    const float* v[3] = {particles.Channel(kParticleVelocityX), particles.Channel(kParticleVelocityY), particles.Channel(kParticleVelocityZ)};
    const float* av[3] = {particles.Channel(kParticleAnimatedVelocityX), particles.Channel(kParticleAnimatedVelocityY),
        particles.Channel(kParticleAnimatedVelocityZ)};
    for (size_t i = begin; i < end; i += 4)
    {
        __m128 s = _mm_setzero_ps();
        if constexpr (kNeedsSpeed)
            s = mapping(SpeedOf4(v, av, i));
        __m128 q = _mm_setzero_ps();
        // One offset serves all axes, so a particle gets the same blend factor on x, y and z.
        if constexpr (Curve::kUsesRandom)
            q = RandomFloatFromSeed4(seeds + i, kRotationBySpeedRandomOffset);
        const __m128 sign = RotationDirectionSign4(seeds + i, randomizeRotationDirection);
        // Added to the channel, not stored over it, so this module and RotationModule can both
        // contribute to the same angular velocity.
        _mm_store_ps(angularVelocity + i, _mm_add_ps(_mm_load_ps(angularVelocity + i), _mm_mul_ps(curve(s, q), sign)));
    }
}
} // namespace

void RotationBySpeedModule::Reset()
{
    m_Enabled = false;
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    x.Reset(kCurveModeConstant, 0.0f);
    y.Reset(kCurveModeConstant, 0.0f);
    curve.Reset(kCurveModeConstant, kDefaultRotationSpeed);
}

void RotationBySpeedModule::CheckConsistency()
{
    // Only the upper end moves: a stored range of (5, 2) becomes (5, 5.001).
    range.y = std::max(range.y, range.x + kMinRangeWidth);
}

void RotationBySpeedModule::Update(ParticleSystemParticles& particles, float randomizeRotationDirection, size_t begin, size_t end) const
{
    if (!particles.UsesAngularVelocity())
        return;
    const SpeedRangeMapping mapping(range);
    RotationAxis axes[3];
    const int count = RotationAxesOf(x, y, curve, separateAxes, particles, axes);
    for (int k = 0; k < count; ++k)
    {
        // The axis number is an offset from the X channel, which relies on the X, Y and Z channels
        // being consecutive in the enum.
        float* angularVelocity = particles.Channel(ParticleChannel(kParticleAngularVelocityX + axes[k].axis));
        WithCurvePolicy(*axes[k].curve, [&](const auto& policy) {
            // The constant rows do not depend on the speed.
            constexpr bool kNeedsSpeed = !std::is_same_v<std::decay_t<decltype(policy)>, ConstantCurve4>
                && !std::is_same_v<std::decay_t<decltype(policy)>, TwoConstantsCurve4>;
            AddAngularVelocityBySpeed<kNeedsSpeed>(particles, angularVelocity, randomizeRotationDirection, begin, end, mapping, policy);
        });
    }
}

namespace
{
const ParticlePropertyRow<RotationBySpeedModule> kRotationBySpeedRows[] = {
    EnabledPropertyRow<RotationBySpeedModule>("RotationBySpeedModule.enabled"),
    CURVE_PROPERTY_ROWS(RotationBySpeedModule, x, "RotationBySpeedModule"),
    CURVE_PROPERTY_ROWS(RotationBySpeedModule, y, "RotationBySpeedModule"),
    CURVE_PROPERTY_ROWS(RotationBySpeedModule, curve, "RotationBySpeedModule"),
    ParticlePropertyRow<RotationBySpeedModule>{"RotationBySpeedModule.range.x", ParticlePropertyKind::kFloat,
        [](const RotationBySpeedModule& m) { return m.range.x; }, [](RotationBySpeedModule& m, float v) { m.range.x = v; }},
    ParticlePropertyRow<RotationBySpeedModule>{"RotationBySpeedModule.range.y", ParticlePropertyKind::kFloat,
        [](const RotationBySpeedModule& m) { return m.range.y; }, [](RotationBySpeedModule& m, float v) { m.range.y = v; }},
};
// One enabled row, two rows for each of the three curves and two range ends make 9.
static_assert(sizeof(kRotationBySpeedRows) / sizeof(kRotationBySpeedRows[0]) == 9, "the rotation-by-speed module animates 9 values");

RotationBySpeedModule* RotationBySpeedModuleOf(ParticlePropertyTarget& target)
{
    // A null here makes the row handler read 0 and drop writes.
    return target.modules ? &target.modules->m_RotationBySpeedModule : nullptr;
}
} // namespace

ParticleModuleRowsHandler<RotationBySpeedModule> g_RotationBySpeedModulePropertyHandler(kRotationBySpeedRows, &RotationBySpeedModuleOf);
