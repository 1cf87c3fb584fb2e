#pragma once
// Mesh particles drawn in batches that fit 16-bit indices: each particle copies one of up to four
// meshes, chosen by its seed, and a batch grows until the next copy would take it past 65534
// vertices. At most eight batches are drawn; particles after the eighth end are not.
//
// The walk is the one function both the batching here and the geometry writer use, so the batch
// ends and the vertices written always agree; so is the choice of mesh by seed and the index
// data a mesh may contribute (16-bit triangles or strips converted to triangles, whole triangles
// only, every index below the vertex count).
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

struct SharedMeshData;
struct SubMesh;

constexpr int kMaxParticleMeshes = 4;
constexpr int kMaxMeshParticleBatches = 8;
constexpr uint32_t kMeshParticleBatchVertexLimit = 65534;
// Added to a particle's seed for its mesh choice (-0x43ADB1A1 modulo 2^32).
constexpr uint32_t kMeshParticleSeedOffset = 0xBC524E5Fu;

struct MeshParticleEntry
{
    int32_t indexCount;
    const uint16_t* indices;
    SharedMeshData* meshData;
    uint32_t vertexCount;
};

struct MeshParticleBatches
{
    uint16_t meshCount;
    uint16_t batchCount;
    int32_t largestVertexCount;
    uint32_t particleEnd[kMaxMeshParticleBatches];
    uint32_t vertexEnd[kMaxMeshParticleBatches];
    uint32_t indexEnd[kMaxMeshParticleBatches];
    MeshParticleEntry meshes[kMaxParticleMeshes];
};

// The mesh a particle copies among `meshCount` (1 to 4): the first l with l/n <= r <= (l+1)/n for
// its random value r; -1 without meshes.
int PickParticleMesh(uint32_t seed, int meshCount);

// Fills the batch ends of `batches` from its mesh entries (meshCount, vertex and index counts)
// over the seeds of `count` particles. Answers false when the walk stopped at the eighth end.
bool WalkMeshParticleBatches(const uint32_t* seeds, size_t count, MeshParticleBatches& batches);

// The walk, then the warning when it stopped early. The mesh entries are filled by the caller.
void FinishMeshParticleBatches(const uint32_t* seeds, size_t count, MeshParticleBatches& batches);

enum ParticleMeshIndexStatus
{
    kParticleMeshIndicesOk,
    // Lines, points or quads: a particle draws triangles only.
    kParticleMeshIndicesBadTopology,
    // An index names a vertex the mesh does not have.
    kParticleMeshIndicesOutOfRange,
};

// The triangle indices sub-mesh `subMesh` of `data` contributes per particle: its own indices, or
// for a strip the non-degenerate triangles converted into `triangleList`. The count is whole
// triangles only.
ParticleMeshIndexStatus GetParticleMeshIndices(const SharedMeshData& data, uint32_t subMesh, dynamic_array<uint16_t>& triangleList,
                                               const uint16_t*& indices, uint32_t& indexCount);
// Strip indices to a triangle list: degenerate triangles dropped, every other winding flipped.
void ConvertStripToTriangles(const uint16_t* strip, uint32_t count, dynamic_array<uint16_t>& triangles);
