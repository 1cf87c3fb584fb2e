/*
 * Tints particle colours by how fast the particles move, either for the whole buffer or for one
 * particle record. Both paths add velocity and animated velocity, take the length, turn it into a
 * gradient time through SpeedToTime and multiply the gradient's colour into the caller's colour.
 * SpeedToTime is built afresh from the range on each call, so a range written by animation takes
 * effect without any further update. The row table at the end exposes the settings to the property
 * system.
 */
#include "Modules/ParticleSystem/Modules/ColorBySpeedModule.h"
#include <algorithm>
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Internal/GradientColorPass.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/ColorRows.h"
#include "Modules/ParticleSystem/Modules/InverseRangeScaleOffset.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

// For a range of (2, 6) the scale is 0.25 and the offset -0.5, so speed 3 maps to 0.25.
SpeedToTime::SpeedToTime(const Vector2f& range)
{
    const RangeScaleOffset map = InverseRangeScaleOffset(range);
    scale = map.scale;
    offset = map.offset;
    lower = range.x;
    // An infinite scale would give infinity minus infinity, a NaN time, at the lower end.
    step = !std::isfinite(scale) || !std::isfinite(offset);
}

__m128 SpeedToTime::Map4(__m128 speed) const
{
    // The comparison gives all-one or all-zero bits per lane, and masking 1.0 with them leaves
    // exactly 1 or 0. A NaN speed compares false and gives 0.
    if (step)
        return _mm_and_ps(_mm_cmpge_ps(speed, _mm_set1_ps(lower)), _mm_set1_ps(1.0f));
    const __m128 t = _mm_add_ps(_mm_mul_ps(speed, _mm_set1_ps(scale)), _mm_set1_ps(offset));
    // _mm_max_ps returns its second operand when either is NaN, so a NaN time becomes 0; swapping
    // the operands would let it through.
    return _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(1.0f));
}

// Goes through Map4 so that a single particle gets the same time as it would in a batch.
float SpeedToTime::Map(float speed) const
{
    alignas(16) float t[4];
    _mm_store_ps(t, Map4(_mm_set1_ps(speed)));
    return t[0];
}

void ColorBySpeedModule::Reset()
{
    m_Enabled = false;
    range = Vector2f(0.0f, 1.0f);
    gradient.Reset(kGradientModeGradient);
}

void ColorBySpeedModule::CheckConsistency()
{
    // Equal or reversed ends are pulled apart: (5, 2) becomes (1.999, 2).
    range.x = std::min(range.x, range.y - kMinRangeWidth);
}

void ColorBySpeedModule::Process(const ParticleSystemParticles& particles, ColorRGBA32* colours) const
{
    const SpeedToTime map(range);
    const float* v[3];
    const float* av[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        v[axis] = particles.Channel(ParticleChannel(kParticleVelocityX + axis));
        av[axis] = particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + axis));
    }
    // The loads are aligned, so the channels must be 16-byte aligned and i a multiple of four.
    colorpass::Apply(gradient, particles, colours, kColorBySpeedRandomOffset, [&](size_t i) {
        const __m128 x = _mm_add_ps(_mm_load_ps(v[0] + i), _mm_load_ps(av[0] + i));
        const __m128 y = _mm_add_ps(_mm_load_ps(v[1] + i), _mm_load_ps(av[1] + i));
        const __m128 z = _mm_add_ps(_mm_load_ps(v[2] + i), _mm_load_ps(av[2] + i));
        const __m128 speed = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
        return map.Map4(speed);
    });
}

void ColorBySpeedModule::ApplyToParticle(const Particle& particle, ColorRGBA32& colour) const
{
    const Vector3f v = particle.velocity + particle.animatedVelocity;
    const float speed = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    const float t = SpeedToTime(range).Map(speed);
    const float r = ParticleRandom01(particle.randomSeed, kColorBySpeedRandomOffset);
    colour = colorlookup8::Mul256(colour, colorpass::EvaluateOne(gradient, t, r));
}

namespace
{
ColorBySpeedModule* ColorBySpeedModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_ColorBySpeedModule : nullptr;
}
using ColorBySpeedRow = ParticlePropertyRow<ColorBySpeedModule>;
const ColorBySpeedRow kColorBySpeedRows[] = {
    EnabledPropertyRow<ColorBySpeedModule>("ColorBySpeedModule.enabled"),
    GRADIENT_COLOR_ROWS(ColorBySpeedModule, gradient, "ColorBySpeedModule.gradient"),
    ColorBySpeedRow{"ColorBySpeedModule.range.x", ParticlePropertyKind::kFloat, [](const ColorBySpeedModule& m) { return m.range.x; },
        [](ColorBySpeedModule& m, float v) { m.range.x = v; }},
    ColorBySpeedRow{"ColorBySpeedModule.range.y", ParticlePropertyKind::kFloat, [](const ColorBySpeedModule& m) { return m.range.y; },
        [](ColorBySpeedModule& m, float v) { m.range.y = v; }},
};
// One enabled row, eight colour rows and two range rows.
static_assert(sizeof(kColorBySpeedRows) / sizeof(kColorBySpeedRows[0]) == 11, "the colour-by-speed module animates eleven values");
}

ParticleModuleRowsHandler<ColorBySpeedModule> g_ColorBySpeedModulePropertyHandler(kColorBySpeedRows, &ColorBySpeedModuleOf);
