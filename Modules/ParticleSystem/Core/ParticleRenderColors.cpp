// The per-particle colour stream handed to the renderer.
#include <cstring>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Shaders/GraphicsCaps.h"

void ParticleSystemModules::GenerateRenderColors(const ParticleSystemParticles& particles, ColorRGBA32* output) const
{
    const size_t padded = RoundUpParticleCount(particles.GetCount(), 4);
    const bool tinted = m_ColorModule.GetEnabled() || m_ColorBySpeedModule.GetEnabled();
    // The colour modules multiply the particles' own colours in the output, the colour over
    // lifetime first; the texture-sheet module joins here once built.
    if (tinted)
    {
        std::memcpy(output, particles.Colors(), padded * sizeof(ColorRGBA32));
        if (m_ColorModule.GetEnabled())
            m_ColorModule.Process(particles, output);
        if (m_ColorBySpeedModule.GetEnabled())
            m_ColorBySpeedModule.Process(particles, output);
    }
    const __m128i* source = reinterpret_cast<const __m128i*>(tinted ? output : particles.Colors());
    __m128i* destination = reinterpret_cast<__m128i*>(output);
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    const bool swap = caps != nullptr && caps->hasSwappedColorByteOrder;
    if (tinted && !swap)
        return;
    const __m128i greenAlpha = _mm_set1_epi32(int32_t(0xFF00FF00u));
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    for (size_t i = 0; i < padded / 4; ++i)
    {
        const __m128i c = _mm_loadu_si128(source + i);
        // Bytes 0 and 2 (red and blue) trade places.
        const __m128i swapped = _mm_or_si128(_mm_and_si128(c, greenAlpha),
            _mm_or_si128(_mm_slli_epi32(_mm_and_si128(c, lowByte), 16), _mm_and_si128(_mm_srli_epi32(c, 16), lowByte)));
        _mm_storeu_si128(destination + i, swap ? swapped : c);
    }
}
