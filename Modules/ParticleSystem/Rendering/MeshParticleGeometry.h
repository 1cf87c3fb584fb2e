#pragma once
// Mesh particles: every particle drawn becomes a copy of one of the renderer's meshes, moved to
// the particle, turned by its rotation and alignment and scaled by its size, written in draw
// order into the job's vertex destination, with the mesh's triangles shifted by a running 16-bit
// base into its index destination.
//
// Batches restart the base exactly where the renderer's batch walk ended them (the walk that
// sized the destinations), so the writer and the draw ranges agree; the writer never goes past
// a batch's vertex or index end nor past the destination. When the draw order differs from the
// buffer order (sorting) and the meshes differ in size, a copy that no longer fits its batch is
// left out, and the batch's unused indices are made degenerate.
#include <cstdint>

struct MeshParticleBatches;
struct ParticleGeometryJobParams;
struct ParticleGeometryJobArrays;
struct ParticleTextureSheetInfo;
class ParticleSystemParticles;

struct MeshParticleDestination
{
    void* vertices;
    uint32_t vertexCount;
    uint16_t* indices;
    uint32_t indexCount;
    uint32_t stride;
};

struct MeshParticleInputs
{
    const MeshParticleBatches* batches;
    const ParticleGeometryJobParams* params;
    const ParticleTextureSheetInfo* sheet;
    const ParticleSystemParticles* particles;
    const ParticleGeometryJobArrays* arrays;
    // Texture coordinate sets each vertex carries (0 to 4).
    uint32_t uvSetCount;
    // The shape module aligns to the emission direction: 3D rotations are negated.
    bool alignToDirection;
};

// Answers the number of particles written.
uint32_t GenerateMeshParticles(const MeshParticleInputs& in, const MeshParticleDestination& out);
