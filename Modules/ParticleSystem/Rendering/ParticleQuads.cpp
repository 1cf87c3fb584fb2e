/*
 * Chooses the routine that writes a system's billboard quads and works out how many bytes each
 * vertex takes. Selection reduces the settings, particles and texture sheet to four keys and looks
 * them up in a table of template instances. The chosen instance decides between the AVX2 and SSE
 * builds each time it is called, so a stored pointer follows a later change of the test switch.
 */
#include "Modules/ParticleSystem/Rendering/ParticleQuads.h"
#include <atomic>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Internal/ParticleQuadGenerator.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreamWriter.h"
#include "Runtime/Core/Utilities/ProcessorFeatures.h"

// Whether the AVX2 generator (ParticleQuadsAvx*.cpp) is built; the sanitizer flavours build the
// SSE one alone. The generator's instances are compiled in ParticleQuadsSse*.cpp and
// ParticleQuadsAvx*.cpp; this unit chooses between them.
#ifndef TOVAN_PARTICLE_QUADS_AVX2
#define TOVAN_PARTICLE_QUADS_AVX2 1
#endif

namespace
{
constexpr float kGeneralPathPivotSquaredLength = 0.00001f;

// Relaxed access is enough because the flag guards no other data; it only has to be read and
// written whole across threads.
std::atomic<bool> s_SseForTests{false};

struct GeneratorEntry
{
    bool general;
    uint16_t renderMode;
    int alignment;
    bool rotation3D;
    ParticleQuadGenerator generate;
};

#define PARTICLE_QUAD_ENTRY(G, M, A, R) {G, M, A, R, &GenerateParticleQuads<G, M, A, R>},
// The same instance list fills this table and drives the explicit instantiations below, so each
// entry has a compiled function behind it.
const GeneratorEntry kGenerators[] = {PARTICLE_QUAD_INSTANCES(PARTICLE_QUAD_ENTRY)};
#undef PARTICLE_QUAD_ENTRY
} // namespace

template<bool General, uint16_t RenderMode, int Alignment, bool Rotation3D>
void GenerateParticleQuads(const ParticleQuadOutput& output, const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet,
                           const ParticleSystemParticles& particles, const ParticleGeometryJobArrays& arrays)
{
#if TOVAN_PARTICLE_QUADS_AVX2
    if (ParticleQuadsUseAvx())
    {
        ParticleQuadDetail::Avx::GenerateQuads<General, RenderMode, Alignment, Rotation3D>(output, params, sheet, particles, arrays);
        return;
    }
#endif
    ParticleQuadDetail::Sse::GenerateQuads<General, RenderMode, Alignment, Rotation3D>(output, params, sheet, particles, arrays);
}

#define PARTICLE_QUAD_INSTANTIATE(G, M, A, R)                                                                                                    \
    template void GenerateParticleQuads<G, M, A, R>(const ParticleQuadOutput&, const ParticleGeometryJobParams&, const ParticleTextureSheetInfo&, \
                                                    const ParticleSystemParticles&, const ParticleGeometryJobArrays&);
PARTICLE_QUAD_INSTANCES(PARTICLE_QUAD_INSTANTIATE)
#undef PARTICLE_QUAD_INSTANTIATE

bool ParticleQuadsUseAvx()
{
    // When the AVX2 build is compiled out, the constant 0 ends the test before the processor is
    // queried.
    return TOVAN_PARTICLE_QUADS_AVX2 && GetProcessorFeatureFlags().avx2 && !s_SseForTests.load(std::memory_order_relaxed);
}

void SetParticleQuadsSseForTests(bool sse)
{
    s_SseForTests.store(sse, std::memory_order_relaxed);
}

ParticleQuadGenerator SelectParticleQuadGenerator(const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet,
                                                  const ParticleSystemParticles& particles)
{
    const ParticleRendererSettings& settings = params.settings;
    const uint16_t mode = settings.renderMode;
    // Modes numbered above the vertical billboard get null, so the caller must test the result
    // before calling it.
    if (mode > kParticleRenderModeVerticalBillboard)
        return nullptr;
    // One of these is enough for the general path: an offset pivot, per-axis sizes, or sprites,
    // which bring their own pivots and size ratios.
    const bool general = SqrMagnitude(settings.pivot) > kGeneralPathPivotSquaredLength || particles.UsesSize3D() || (sheet.enabled && sheet.spriteMode);
    // These defaults stand for the modes other than the plain billboard, where the alignment
    // setting and 3D rotation do not affect the choice.
    int alignment = kParticleQuadAlignmentMatrix;
    bool rotation3D = false;
    if (mode == kParticleRenderModeBillboard)
    {
        alignment = settings.renderAlignment == kParticleRenderAlignmentFacing     ? kParticleQuadAlignmentFacing
                    : settings.renderAlignment == kParticleRenderAlignmentVelocity ? kParticleQuadAlignmentVelocity
                                                                                   : kParticleQuadAlignmentMatrix;
        rotation3D = particles.UsesRotation3D();
    }
    // All four keys must match exactly; a combination absent from the list falls through to null.
    for (const GeneratorEntry& entry : kGenerators)
        if (entry.general == general && entry.renderMode == mode && entry.alignment == alignment && entry.rotation3D == rotation3D)
            return entry.generate;
    return nullptr;
}

uint32_t GetParticleQuadVertexBytes(const ParticleGeometryJobParams& params)
{
    const ParticleRendererSettings& settings = params.settings;
    if (!settings.useCustomVertexStreams)
        return kParticleQuadDefaultVertexBytes;
    bool present[4] = {};
    // Marking presence counts a repeated stream once, and the upper bound on the code keeps larger
    // codes from indexing the array.
    for (int i = 0; i < kMaxParticleVertexStreams && settings.vertexStreams.codes[i] != kVertexStreamEnd; ++i)
        if (settings.vertexStreams.codes[i] <= kVertexStreamColor)
            present[settings.vertexStreams.codes[i]] = true;
    // The first 12 bytes count whatever is listed. Normal and colour make 28, a tangent 44, plus
    // the stream block's stride.
    return 12u + (present[kVertexStreamNormal] ? 12u : 0u) + (present[kVertexStreamColor] ? 4u : 0u) + ComputeParticleStreamBlockStride(settings.vertexStreams) +
           (present[kVertexStreamTangent] ? 16u : 0u);
}
