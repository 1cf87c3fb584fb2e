/*
 * Turns particles by curves over their age, in two ways. Update adds the present turn rate to the
 * angular velocity channels, while UpdateProcedural adds the whole angle turned so far straight to
 * the rotation channels, using the curve's integral. Both take their axes from RotationAxesOf and
 * use the same random offset and direction sign, so a particle keeps its blend and direction on
 * either path.
 */
#include "Modules/ParticleSystem/Modules/RotationModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Modules/ProceduralCurveForms.h"

namespace
{
template<class Curve>
void AddAngularVelocity(ParticleSystemParticles& particles, float* angularVelocity, float randomizeRotationDirection, size_t begin, size_t end,
    const Curve& curve)
{
    const float* age = particles.Channel(kParticleAge);
    const uint32_t* seeds = particles.RandomSeeds();
    for (size_t i = begin; i < end; i += 4)
    {
        // Age is held as a percentage of the lifetime: 25 becomes t = 0.25.
        const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f));
        __m128 q = _mm_setzero_ps();
        if constexpr (Curve::kUsesRandom)
            q = RandomFloatFromSeed4(seeds + i, kRotationRandomOffset);
        const __m128 sign = RotationDirectionSign4(seeds + i, randomizeRotationDirection);
        _mm_store_ps(angularVelocity + i, _mm_add_ps(_mm_load_ps(angularVelocity + i), _mm_mul_ps(curve(t, q), sign)));
    }
}
} // namespace

// Fills `axes` from the front and returns 1 or 3; entries past the count are not set. The z curve
// is listed in both cases, x and y only when the particles also store 3D rotation. The entries
// point at the caller's curves, which must outlive them.
int RotationAxesOf(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool separateAxes, const ParticleSystemParticles& particles,
    RotationAxis (&axes)[3])
{
    int count = 0;
    if (separateAxes && particles.UsesRotation3D())
    {
        axes[count++] = RotationAxis{&x, 0};
        axes[count++] = RotationAxis{&y, 1};
    }
    axes[count++] = RotationAxis{&z, 2};
    return count;
}

void RotationModule::Reset()
{
    m_Enabled = false;
    separateAxes = false;
    x.Reset(kCurveModeConstant, 0.0f);
    y.Reset(kCurveModeConstant, 0.0f);
    curve.Reset(kCurveModeConstant, kDefaultRotationSpeed);
}

void RotationModule::Update(ParticleSystemParticles& particles, float randomizeRotationDirection, size_t begin, size_t end) const
{
    if (!particles.UsesAngularVelocity())
        return;
    RotationAxis axes[3];
    const int count = RotationAxesOf(x, y, curve, separateAxes, particles, axes);
    for (int k = 0; k < count; ++k)
    {
        float* angularVelocity = particles.Channel(ParticleChannel(kParticleAngularVelocityX + axes[k].axis));
        // The policy is chosen per axis, so the three curves may be in different modes.
        WithCurvePolicy(*axes[k].curve, [&](const auto& policy) {
            AddAngularVelocity(particles, angularVelocity, randomizeRotationDirection, begin, end, policy);
        });
    }
}

// Expects the rotation channels to hold the starting rotation on entry. The full turn is added
// each time, so a second call without restoring them would count it twice.
void RotationModule::UpdateProcedural(ParticleSystemParticles& particles, float randomizeRotationDirection) const
{
    RotationAxis axes[3];
    const int count = RotationAxesOf(x, y, curve, separateAxes, particles, axes);
    const size_t n = particles.GetCount();
    const float* age = particles.Channel(kParticleAge);
    const float* inverseLifetime = particles.Channel(kParticleInverseStartLifetime);
    const uint32_t* seeds = particles.RandomSeeds();
    for (int k = 0; k < count; ++k)
    {
        ProceduralCurveForms forms;
        // Going from turn rate to angle takes one integration, so the double integral is not
        // prepared.
        forms.Prepare(*axes[k].curve, false);
        float* rotation = particles.Channel(ParticleChannel(kParticleRotationX + axes[k].axis));
        for (size_t i = 0; i < n; i += 4)
        {
            const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f));
            const __m128 lifetime = StartLifetimeFromInverse4(_mm_load_ps(inverseLifetime + i));
            const __m128 q = RandomFloatFromSeed4(seeds + i, kRotationRandomOffset);
            const __m128 sign = RotationDirectionSign4(seeds + i, randomizeRotationDirection);
            // The integral runs over normalised age, and the lifetime scales it back to time. A
            // constant rate of 2 at t 0.5 in a lifetime of 4 gives 2 · 0.5 · 4 = 4, the same as
            // turning at 2 for 2 time units.
            const __m128 turned = _mm_mul_ps(_mm_mul_ps(forms.Integral4(t, q), sign), lifetime);
            _mm_store_ps(rotation + i, _mm_add_ps(_mm_load_ps(rotation + i), turned));
        }
    }
}

namespace
{
const ParticlePropertyRow<RotationModule> kRotationRows[] = {
    EnabledPropertyRow<RotationModule>("RotationModule.enabled"),
    CURVE_PROPERTY_ROWS(RotationModule, x, "RotationModule"),
    CURVE_PROPERTY_ROWS(RotationModule, y, "RotationModule"),
    CURVE_PROPERTY_ROWS(RotationModule, curve, "RotationModule"),
};
// One enabled row and two rows for each of the three curves make 7.
static_assert(sizeof(kRotationRows) / sizeof(kRotationRows[0]) == 7, "the rotation module animates 7 values");

RotationModule* RotationModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_RotationModule : nullptr;
}
} // namespace

ParticleModuleRowsHandler<RotationModule> g_RotationModulePropertyHandler(kRotationRows, &RotationModuleOf);
