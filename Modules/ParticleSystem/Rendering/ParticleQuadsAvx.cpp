// The quad generator's second build, for processors with AVX2: the same code as
// ParticleQuads.cpp's, in its own namespace, with the wider encodings and three-operand forms that
// save moves between registers. Fused multiply-adds stay off (the target names AVX2 alone and
// contraction is off), so every vertex byte equals the SSE build's.
//
// Headers outside the quad code come before the target change: their inline functions are the
// same in every file and must keep the SSE encoding, since the linker may keep any one copy.
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Internal/ParticleQuadGenerator.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Modules/ParticleSystem/Rendering/ParticleQuads.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreamWriter.h"
#include "Runtime/Core/Logging/LogAssert.h"

#pragma GCC push_options
#pragma GCC target("avx2")

#define PARTICLE_QUAD_ISA Avx
// In C++ GCC leaves the feature macros (__AVX2__ and the rest) as they were at the start of the
// file whatever the pragma says: this one tells the shared code that what follows may use AVX2.
// Clang ignores the pragma, so its second build stays the SSE code.
#if !defined(__clang__)
#define PARTICLE_QUAD_AVX2 1
#endif
#include "Modules/ParticleSystem/Internal/ParticleQuadCorners.h"
#include "Modules/ParticleSystem/Internal/ParticleQuadRecords.h"
#include "Modules/ParticleSystem/Internal/ParticleQuadVertices.h"
#include "Modules/ParticleSystem/Internal/QuadLanes.h"

#include "Modules/ParticleSystem/Internal/ParticleQuadGenerator.inc"

#define PARTICLE_QUAD_INSTANTIATE(G, M, A, R)                                                                                                    \
    template void ParticleQuadDetail::Avx::GenerateQuads<G, M, A, R>(const ParticleQuadOutput&, const ParticleGeometryJobParams&,                \
                                                                     const ParticleTextureSheetInfo&, const ParticleSystemParticles&,              \
                                                                     const ParticleGeometryJobArrays&);
PARTICLE_QUAD_INSTANCES(PARTICLE_QUAD_INSTANTIATE)
#undef PARTICLE_QUAD_INSTANTIATE

#pragma GCC pop_options
