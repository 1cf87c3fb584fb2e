/*
 * Adds a share of the emitter's velocity to the particles' animated velocity, four particles at a
 * time. Update first rules out the cases with nothing to add, then picks a kernel by curve policy
 * and by the velocity to scale: the emitter's present one, or the one stored for each particle at
 * birth. The kernel accumulates into the animated channels, so the per-step clear has to come
 * before it. The property rows let animation drive the enabled flag and the curve.
 */
#include "Modules/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

namespace
{
// V is the emitter's velocity now (current mode) or at each particle's birth (initial mode).
template<bool kBirthVelocity, class Share>
void AddInheritedVelocity(ParticleSystemParticles& particles, size_t begin, size_t end, const Vector3f& current, const Share& share)
{
    const float* age = particles.Channel(kParticleAge);
    const uint32_t* seeds = particles.RandomSeeds();
    float* av[3] = {particles.Channel(kParticleAnimatedVelocityX), particles.Channel(kParticleAnimatedVelocityY),
        particles.Channel(kParticleAnimatedVelocityZ)};
    const float* birth[3] = {};
    if constexpr (kBirthVelocity)
    {
        birth[0] = particles.Channel(kParticleInitialVelocityX);
        birth[1] = particles.Channel(kParticleInitialVelocityY);
        birth[2] = particles.Channel(kParticleInitialVelocityZ);
    }
    const __m128 now[3] = {_mm_set1_ps(current.x), _mm_set1_ps(current.y), _mm_set1_ps(current.z)};
    // Aligned loads and stores need `begin` to be a multiple of 4. When `end` is not, the last
    // group still writes all four lanes: a range of 0 to 6 touches slots 0 to 7.
    for (size_t i = begin; i < end; i += 4)
    {
        // The age channel runs in percent, so an age of 50 evaluates the curve at 0.5.
        const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f));
        __m128 r = _mm_setzero_ps();
        // Derived from the particle's stored seed, the factor comes out the same at every step
        // without being kept anywhere.
        if constexpr (std::decay_t<Share>::kUsesRandom)
            r = RandomFloatFromSeed4(seeds + i, kInheritVelocityRandomOffset);
        const __m128 k = share(t, r);
        for (int axis = 0; axis < 3; ++axis)
        {
            const __m128 v = kBirthVelocity ? _mm_load_ps(birth[axis] + i) : now[axis];
            _mm_store_ps(av[axis] + i, _mm_add_ps(_mm_load_ps(av[axis] + i), _mm_mul_ps(k, v)));
        }
    }
}
} // namespace

void InheritVelocityModule::Reset()
{
    m_Enabled = false;
    m_Mode = kInheritModeInitial;
    m_Curve.Reset(kCurveModeConstant, 0.0f);
}

void InheritVelocityModule::CheckConsistency()
{
    float share = m_Curve.GetScalar();
    // NaN fails the first test and takes the lower bound.
    if (!(share >= -kMaxShare))
        share = -kMaxShare;
    else if (share > kMaxShare)
        share = kMaxShare;
    // The scalar goes in before the optimised flag is recomputed, so the flag describes the
    // clamped curve. A share of 250000 is stored as 100000.
    m_Curve.SetScalar(share);
    m_Curve.CalculateIsOptimized();
    m_Mode = NormalizedInheritMode(m_Mode);
}

void InheritVelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
    size_t begin, size_t end) const
{
    if (settings.moveWithTransform != 1)
        return;
    const bool current = NormalizedInheritMode(m_Mode) == kInheritModeCurrent;
    // A constant share was already added to the persistent velocity at emission; adding it here
    // would count it twice.
    if (!current && !MinMaxCurve::IsCurveMode(m_Curve.GetMode()))
        return;
    if (!current && !particles.UsesInitialVelocity())
        return;
    // The curve mode is resolved once out here, so the loop over particles has no branch on it.
    WithCurvePolicy(m_Curve, [&](const auto& share) {
        if (current)
            AddInheritedVelocity<false>(particles, begin, end, state.emitterVelocity, share);
        else
            AddInheritedVelocity<true>(particles, begin, end, state.emitterVelocity, share);
    });
}

void InheritVelocityModule::ApplyOldInheritVelocity(float share)
{
    // Zero, negative and NaN shares all return here and leave the module's own settings as they
    // were.
    if (!(share > 0.0f))
        return;
    m_Enabled = true;
    m_Curve.Reset(kCurveModeConstant, share);
}

namespace
{
const ParticlePropertyRow<InheritVelocityModule> kInheritVelocityRows[] = {
    EnabledPropertyRow<InheritVelocityModule>("InheritVelocityModule.enabled"),
    CURVE_PROPERTY_ROWS(InheritVelocityModule, m_Curve, "InheritVelocityModule"),
};

InheritVelocityModule* InheritVelocityModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_InheritVelocityModule : nullptr;
}
} // namespace

ParticleModuleRowsHandler<InheritVelocityModule> g_InheritVelocityModulePropertyHandler(kInheritVelocityRows, &InheritVelocityModuleOf);
