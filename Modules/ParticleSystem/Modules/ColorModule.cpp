/*
 * Multiplies colours by a gradient read at each particle's normalized age, for the whole buffer or
 * for one record. The batch path reads the stored age channel, while the single path derives the
 * age from the record's lifetimes; both use the same random offset. The row table exposes the
 * settings for animation.
 */
#include "Modules/ParticleSystem/Modules/ColorModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Internal/GradientColorPass.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/ColorRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

void ColorModule::Reset()
{
    m_Enabled = false;
    gradient.Reset(kGradientModeGradient);
}

void ColorModule::Process(const ParticleSystemParticles& particles, ColorRGBA32* colours) const
{
    const float* age = particles.Channel(kParticleAge);
    // The age channel is held in percent, so an age of 25 becomes time 0.25. The aligned load
    // needs i to be a multiple of four.
    colorpass::Apply(gradient, particles, colours, kColorRandomOffset,
        [age](size_t i) { return _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f)); });
}

// A start lifetime of 4 with 3 remaining gives time 0.25.
void ColorModule::ApplyToParticle(const Particle& particle, ColorRGBA32& colour) const
{
    // A particle born with no lifetime shows the colour of its birth.
    const float t = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
    const float r = ParticleRandom01(particle.randomSeed, kColorRandomOffset);
    colour = colorlookup8::Mul256(colour, colorpass::EvaluateOne(gradient, t, r));
}

namespace
{
ColorModule* ColorModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_ColorModule : nullptr;
}
const ParticlePropertyRow<ColorModule> kColorRows[] = {
    EnabledPropertyRow<ColorModule>("ColorModule.enabled"),
    GRADIENT_COLOR_ROWS(ColorModule, gradient, "ColorModule.gradient"),
};
static_assert(sizeof(kColorRows) / sizeof(kColorRows[0]) == 9, "the colour module animates nine values");
}

ParticleModuleRowsHandler<ColorModule> g_ColorModulePropertyHandler(kColorRows, &ColorModuleOf);
