#pragma once
// The records the dynamic-batching geometry jobs read: one per job, up to 64 meshes in parallel
// arrays. The device hands each job its entry of the entry array; the records sit in the same
// block, reached through a header just before the entries.
#include <cstddef>
#include <cstdint>
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/Math/Matrix4x4f.h"

struct BatchJobRecord
{
    uint32_t flags[kMaxMeshesPerBatchJob];
    BatchVertexSource sources[kMaxMeshesPerBatchJob];
    Matrix4x4f matrices[kMaxMeshesPerBatchJob];
    int32_t firstVertex[kMaxMeshesPerBatchJob];
    int32_t vertexCount[kMaxMeshesPerBatchJob];
    // The sub-mesh's first index in the mesh's CPU-side index data.
    const uint16_t* indices[kMaxMeshesPerBatchJob];
    int32_t indexCount[kMaxMeshesPerBatchJob];
    int32_t topology;
    // Where the job's vertices start in the chunk.
    int32_t chunkVertex;
    uint32_t channelMask;
    int32_t meshCount;
    int32_t stride;
};

struct BatchJobBlockHeader
{
    BatchJobRecord* records;
    uint64_t count;
};

// A block of `jobCount` zeroed entries and uninitialised records (temp-job label).
BatchJobBlockHeader* AllocateBatchJobBlock(uint32_t jobCount);
void FreeBatchJobBlock(BatchJobBlockHeader* block);
// The entry array handed to the device (and to DynamicBatchJob).
DynamicVBOGeometryJobEntry* BatchJobEntries(BatchJobBlockHeader* block);
