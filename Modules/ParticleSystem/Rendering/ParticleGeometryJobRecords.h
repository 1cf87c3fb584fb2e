#pragma once
// The records that pass between the main thread and the particle geometry jobs of one camera
// pass. The main thread fills one input record per drawn system and one output request per job;
// the device fills each request's destinations in its dynamic buffer and then runs the jobs,
// which only read the inputs and write their own destinations.
//
// Both batches keep their records in one block each: a header, the requests (which the device
// hands to every job as its user data), then the inputs. The block outlives the jobs: a job
// scheduled after the batch's fence frees it (FreeParticleJobData).
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Core/ParticleSystemSharedData.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleBatches.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"

// One job's request: vertex and index counts and the vertex stride in, the destinations out.
typedef DynamicVBOGeometryJobEntry ParticleGeometryOutput;

// One system of the particle batch. `shared` holds one reference on the system's buffer and
// module set, dropped by the job; both pointers are null in the batch's shared quad-index record.
struct ParticleGeometryJobData
{
    // Camera, system matrices, size limits and the copy of the renderer's settings.
    ParticleGeometryJobParams params;
    // Mesh mode: the meshes (one reference on each mesh's shared data) and the batch ends;
    // mesh count 0 otherwise.
    MeshParticleBatches meshBatches;
    ParticleTextureSheetInfo textureSheet;
    // The shape module aligns particles to their emission direction: mesh rotations are negated.
    bool alignToDirection;
    // Texture coordinate sets of the renderer's layout (mesh particles copy as many).
    uint16_t uvSetCount;
    ParticleSystemSharedData shared;
};

// One system of the trail batch; the trail geometry fills and reads it.
struct ParticleTrailJobData
{
    ParticleSystemSharedData shared;
    // The trail points' space to the camera: world-to-camera with world-space heads, else the
    // system's simulation space to camera.
    Matrix4x4f pointsToView;
    Matrix4x4f viewToWorld;
    Matrix4x4f localToWorld;
    Vector3f scale;
    bool sizeAffectsWidth;
    bool inheritParticleColor;
    bool meshMode;
    bool headsInWorld;
};

// The head of a job block. `requests` is where the device's requests start; `records` the
// per-system inputs (ParticleGeometryJobData or ParticleTrailJobData).
struct ParticleJobBlock
{
    ParticleGeometryOutput* requests;
    void* records;
    // The allocation, which may start before the header when the records align above 16.
    void* base;
    uint32_t capacity;
};

// The requests follow the header at this fixed distance, so a job finds the block from the
// requests pointer it is handed.
constexpr size_t kParticleJobBlockHeaderBytes = 32;

// One allocation (temporary-job label) for `capacity` requests and records, every request
// zeroed; null when the allocation fails.
ParticleJobBlock* AllocateParticleJobData(uint32_t capacity, size_t recordBytes, size_t recordAlignment);
ParticleJobBlock* ParticleJobBlockOf(void* requests);
// The release of a block: frees it under the temporary-job label. Null is ignored.
void FreeParticleJobData(void* block);

inline ParticleGeometryJobData* GeometryRecordsOf(ParticleJobBlock* block)
{
    return static_cast<ParticleGeometryJobData*>(block->records);
}
inline ParticleTrailJobData* TrailRecordsOf(ParticleJobBlock* block)
{
    return static_cast<ParticleTrailJobData*>(block->records);
}
