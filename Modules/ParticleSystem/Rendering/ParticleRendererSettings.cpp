/*
 * Forces numbers that may come from files or scripts into the ranges the draw and sort code knows,
 * with None as the fallback.
 */
#include "Modules/ParticleSystem/Rendering/ParticleRendererSettings.h"
#include "Modules/ParticleSystem/Rendering/ParticleSorting.h"

uint16_t SanitizeParticleRenderMode(int32_t mode)
{
    // The range test precedes the narrowing cast because -65536 would otherwise wrap to 0,
    // Billboard.
    if (mode < 0 || mode > kParticleRenderModeNone)
        return kParticleRenderModeNone;
    return uint16_t(mode);
}

int32_t SanitizeSpriteMaskInteraction(int32_t mask)
{
    return mask >= kSpriteMaskInteractionNone && mask <= kSpriteMaskInteractionVisibleOutsideMask ? mask : kSpriteMaskInteractionNone;
}

void SanitizeRendererSettings(ParticleRendererSettings& settings)
{
    settings.renderMode = SanitizeParticleRenderMode(settings.renderMode);
    settings.sortMode = SanitizeParticleSortMode(settings.sortMode);
}
