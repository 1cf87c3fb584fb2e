#pragma once
// Four vertices per particle for the quad render modes (billboard, stretched, horizontal,
// vertical): a pure function of the particle buffer and the job's parameters that writes vertex
// bytes. Particles are taken four at a time; the last group's padding lanes also get quads, which
// are not drawn. Corner k of a quad is the (-x, +y), (+x, +y), (+x, -y), (-x, -y) corner for
// k = 0..3 with texture coordinates (0, 1), (1, 1), (1, 0), (0, 0), drawn as triangles (0, 1, 2)
// and (0, 2, 3).
//
// The generator is one template per combination of path, render mode, alignment class and
// rotation kind, so the per-particle loop tests none of them; SelectParticleQuadGenerator picks
// the combination for a system and frame. Each instance runs the AVX2 build when the processor
// features read at start-up have it, the SSE build otherwise.
#include <cstddef>
#include <cstdint>

struct ParticleGeometryJobParams;
struct ParticleGeometryJobArrays;
struct ParticleTextureSheetInfo;
class ParticleSystemParticles;

// The vertex region of one system. The generator never writes past `byteCapacity`: a region too
// small for every quad gets the whole quads that fit (and a debug assertion).
struct ParticleQuadOutput
{
    void* vertices;
    size_t byteCapacity;
};

// The default vertex: position, normal (3 floats each), the colour word, u and v.
constexpr uint32_t kParticleQuadDefaultVertexBytes = 36;

// The alignment classes of the billboard mode: facing and velocity build their axes per
// particle, the matrix class takes them from one matrix (view, world or local).
enum ParticleQuadAlignment : int
{
    kParticleQuadAlignmentMatrix = 0,
    kParticleQuadAlignmentFacing = 1,
    kParticleQuadAlignmentVelocity = 2,
};

typedef void (*ParticleQuadGenerator)(const ParticleQuadOutput& output, const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet,
                                      const ParticleSystemParticles& particles, const ParticleGeometryJobArrays& arrays);

// General: honours the pivot, unequal half sizes and sprite frames. Uniform: no pivot, the
// particle's size on both axes. Rotation3D applies to the billboard mode only.
template<bool General, uint16_t RenderMode, int Alignment, bool Rotation3D>
void GenerateParticleQuads(const ParticleQuadOutput& output, const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet,
                           const ParticleSystemParticles& particles, const ParticleGeometryJobArrays& arrays);

// The instance for this system and frame; null for the mesh and none render modes. The general
// path is taken for a pivot longer than sqrt(0.00001), per-axis particle sizes, or sprite frames.
ParticleQuadGenerator SelectParticleQuadGenerator(const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet,
                                                  const ParticleSystemParticles& particles);

// Whether the generators run their AVX2 build: on processors that have it, unless tests forced
// the SSE build, which stays the fallback. Both write the same bytes.
bool ParticleQuadsUseAvx();
void SetParticleQuadsSseForTests(bool sse);

// Bytes per vertex the generator writes with these settings: 36 in the default layout; in a
// custom layout a position always, then what the list holds.
uint32_t GetParticleQuadVertexBytes(const ParticleGeometryJobParams& params);
