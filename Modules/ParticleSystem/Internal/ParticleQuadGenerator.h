#pragma once
// The generator instances the selection can return, and the second build of them for processors
// with AVX2. Used only by the quad generator.
#include <cstdint>
#include "Modules/ParticleSystem/Rendering/ParticleQuads.h"

// The instances of the general path (a pivot, 3D sizes or sprite frames) and of the plain one.
// Each half is its own unit per instruction set (ParticleQuads<Isa><Half>.cpp), so that no unit of
// the generator takes minutes to compile.
#define PARTICLE_QUAD_GENERAL_INSTANCES(X)                                               \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentFacing, true)            \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentVelocity, true)          \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, true)            \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentFacing, false)           \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentVelocity, false)         \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, false)           \
    X(true, kParticleRenderModeStretch, kParticleQuadAlignmentMatrix, false)             \
    X(true, kParticleRenderModeHorizontalBillboard, kParticleQuadAlignmentMatrix, false) \
    X(true, kParticleRenderModeVerticalBillboard, kParticleQuadAlignmentMatrix, false)

#define PARTICLE_QUAD_PLAIN_INSTANCES(X)                                                  \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentFacing, true)            \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentVelocity, true)          \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, true)            \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentFacing, false)           \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentVelocity, false)         \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, false)           \
    X(false, kParticleRenderModeStretch, kParticleQuadAlignmentMatrix, false)             \
    X(false, kParticleRenderModeHorizontalBillboard, kParticleQuadAlignmentMatrix, false) \
    X(false, kParticleRenderModeVerticalBillboard, kParticleQuadAlignmentMatrix, false)

#define PARTICLE_QUAD_INSTANCES(X) PARTICLE_QUAD_GENERAL_INSTANCES(X) PARTICLE_QUAD_PLAIN_INSTANCES(X)

namespace ParticleQuadDetail::Sse
{
// The generator's SSE build, which every x86-64 processor runs.
template<bool General, uint16_t RenderMode, int Alignment, bool Rotation3D>
void GenerateQuads(const ParticleQuadOutput& output, const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet,
                   const ParticleSystemParticles& particles, const ParticleGeometryJobArrays& arrays);
} // namespace ParticleQuadDetail::Sse

namespace ParticleQuadDetail::Avx
{
// The same generator compiled for AVX2 without fused multiply-adds, so its vertex bytes equal the
// SSE build's.
template<bool General, uint16_t RenderMode, int Alignment, bool Rotation3D>
void GenerateQuads(const ParticleQuadOutput& output, const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet,
                   const ParticleSystemParticles& particles, const ParticleGeometryJobArrays& arrays);
} // namespace ParticleQuadDetail::Avx
