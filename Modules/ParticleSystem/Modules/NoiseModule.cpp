/*
 * Sets the defaults and limits of the particle noise settings, applies the noise to particle sizes
 * and exposes the settings as named animatable values. The field itself is sampled elsewhere, in
 * the module's update, which leaves each particle's noise in the impulse channels. ApplySize reads
 * those channels, so it has to run after the update of the same step. The property rows read and
 * write the same fields that the update uses.
 */
#include "Modules/ParticleSystem/Modules/NoiseModule.h"
#include <algorithm>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

namespace
{
constexpr float kMaxCurveScalar = 100000.0f;
// Combined with the particle's seed, it gives the size amount a random draw of its own; another
// value would change the sizes of existing effects.
constexpr uint32_t kNoiseSizeRandomOffset = 946354863u;

// With bounds 0.0001 and 100000, a frequency of 0 gives 0.0001 and one of 1e9 gives 100000.
// std::clamp would pass a NaN through.
template<class T>
T ClampValue(T value, T lo, T hi)
{
    // NaN fails both tests and keeps the lower bound.
    if (!(value >= lo))
        return lo;
    return value > hi ? hi : value;
}

// Limits the curve's scalar only; the keys are left as they are.
void ClampScalar(MinMaxCurve& curve)
{
    curve.SetScalar(ClampValue(curve.GetScalar(), -kMaxCurveScalar, kMaxCurveScalar));
    curve.CalculateIsOptimized();
}

// The ramp from −1 at 0 to 1 at 1 with linear tangents, so the remap step gives back its input.
void ResetToIdentityRemap(MinMaxCurve& curve)
{
    curve.Reset(kCurveModeCurve, 1.0f);
    AnimationCurve& c = curve.EditMaxCurve();
    c = AnimationCurve();
    Keyframe start(0.0f, -1.0f), end(1.0f, 1.0f);
    // The slope is the rise of 2 over a width of 1. Equal tangents at both keys make the segment a
    // straight line: 0.5 gives 0 and 0.75 gives 0.5.
    start.outSlope = 2.0f;
    end.inSlope = 2.0f;
    c.AddKey(start);
    c.AddKey(end);
    curve.CalculateIsOptimized();
}
} // namespace

// The plain values repeat the member initialisers in the class, so change both together. With
// rotation and size amounts at 0, a fresh module only moves particles.
void NoiseModule::Reset()
{
    m_Enabled = false;
    strength.Reset(kCurveModeConstant, 1.0f);
    strengthY.Reset(kCurveModeConstant, 1.0f);
    strengthZ.Reset(kCurveModeConstant, 1.0f);
    frequency = 0.5f;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollSpeed.Reset(kCurveModeConstant, 0.0f);
    scrollOffset = 0.0f;
    ResetToIdentityRemap(remap);
    ResetToIdentityRemap(remapY);
    ResetToIdentityRemap(remapZ);
    remapEnabled = false;
    positionAmount.Reset(kCurveModeConstant, 1.0f);
    rotationAmount.Reset(kCurveModeConstant, 0.0f);
    sizeAmount.Reset(kCurveModeConstant, 0.0f);
}

void NoiseModule::CheckConsistency()
{
    ClampScalar(strength);
    ClampScalar(strengthY);
    ClampScalar(strengthZ);
    // The lower bound lies above 0 because the update divides by the frequency.
    frequency = ClampValue(frequency, 0.0001f, 100000.0f);
    octaves = ClampValue<int32_t>(octaves, 1, kMaxOctaves);
    octaveMultiplier = ClampValue(octaveMultiplier, 0.0f, 1.0f);
    octaveScale = ClampValue(octaveScale, 1.0f, 4.0f);
    // The update uses this value as an index into its kernel table.
    quality = ClampValue<int32_t>(quality, 0, kMaxQuality);
    ClampScalar(scrollSpeed);
    ClampScalar(remap);
    ClampScalar(remapY);
    ClampScalar(remapZ);
}

// The aligned loads need first to be a multiple of 4. The last group may reach up to three lanes
// past end, so the channels must have room for whole groups.
void NoiseModule::ApplySize(ParticleSystemParticles& particles, bool sizeWritten, size_t first, size_t end) const
{
    // A NaN amount does not return here: it reaches the sizes as the curve gives it.
    if (sizeAmount.GetScalar() == 0.0f || !particles.UsesNoiseImpulse() || !particles.UsesSize())
        return;
    const int axes = particles.UsesSize3D() ? 3 : 1;
    const float* age = particles.Channel(kParticleAge);
    const uint32_t* seeds = particles.RandomSeeds();
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    for (int a = 0; a < axes; ++a)
    {
        float* size = particles.Channel(ParticleChannel(kParticleSizeX + a));
        // Starting from the start size keeps the factor from compounding step after step; the
        // current size is a valid source only if it was written afresh in this pass.
        const float* source = sizeWritten ? size : particles.Channel(ParticleChannel(kParticleStartSizeX + a));
        const float* noise = particles.Channel(ParticleChannel(kParticleNoiseImpulseX + a));
        for (size_t i = first; i < end; i += 4)
        {
            const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f));
            const __m128 amount = sizeAmount.Evaluate4(t, RandomUnit4(seeds + i, kNoiseSizeRandomOffset));
            // An amount of 1 with noise 0.6 gives a factor of 1.3; an amount of 2 with noise -1.5
            // gives -0.5, which becomes 0, as a size must not turn negative.
            const __m128 factor = _mm_max_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(amount, half), _mm_load_ps(noise + i)), one), _mm_setzero_ps());
            _mm_store_ps(size + i, _mm_mul_ps(factor, _mm_load_ps(source + i)));
        }
    }
}

namespace
{
// Any value but 0 switches damping on, unlike the other switches' ±0.001: this row has always
// been read that way, and data animated against it (0.0005 turns damping on) must keep working.
void SetDampingFromProperty(NoiseModule& m, float v)
{
    m.damping = v != 0.0f;
}

// The octave count, the quality, separateAxes and remapEnabled have no row and so cannot be
// animated through this table.
const ParticlePropertyRow<NoiseModule> kNoiseRows[] = {
    EnabledPropertyRow<NoiseModule>("NoiseModule.enabled"),
    CURVE_PROPERTY_ROWS(NoiseModule, strength, "NoiseModule"),
    CURVE_PROPERTY_ROWS(NoiseModule, strengthY, "NoiseModule"),
    CURVE_PROPERTY_ROWS(NoiseModule, strengthZ, "NoiseModule"),
    FloatFieldRow<NoiseModule, &NoiseModule::frequency>("NoiseModule.frequency"),
    ParticlePropertyRow<NoiseModule>{"NoiseModule.damping", ParticlePropertyKind::kBool,
        [](const NoiseModule& m) { return PropertyValueFromBool(m.damping); }, &SetDampingFromProperty},
    FloatFieldRow<NoiseModule, &NoiseModule::octaveMultiplier>("NoiseModule.octaveMultiplier"),
    FloatFieldRow<NoiseModule, &NoiseModule::octaveScale>("NoiseModule.octaveScale"),
    CURVE_PROPERTY_ROWS(NoiseModule, scrollSpeed, "NoiseModule"),
    CURVE_PROPERTY_ROWS(NoiseModule, remap, "NoiseModule"),
    CURVE_PROPERTY_ROWS(NoiseModule, remapY, "NoiseModule"),
    CURVE_PROPERTY_ROWS(NoiseModule, remapZ, "NoiseModule"),
    CURVE_PROPERTY_ROWS(NoiseModule, positionAmount, "NoiseModule"),
    CURVE_PROPERTY_ROWS(NoiseModule, rotationAmount, "NoiseModule"),
    CURVE_PROPERTY_ROWS(NoiseModule, sizeAmount, "NoiseModule"),
};
// Five single values and two rows for each of the ten curves.
static_assert(sizeof(kNoiseRows) / sizeof(kNoiseRows[0]) == 25, "the noise module animates 25 values");

// A target without modules gives null rather than an address worked out from a null pointer.
NoiseModule* NoiseModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_NoiseModule : nullptr;
}
} // namespace

// Has to stay below the table: objects in one source file are initialised in order, so the rows
// exist before the handler receives them.
ParticleModuleRowsHandler<NoiseModule> g_NoiseModulePropertyHandler(kNoiseRows, &NoiseModuleOf);
