#pragma once
// Geometry jobs: renderers that generate vertices on job threads let the device map GPU memory,
// run their jobs into it, and later finish the writes on the device's thread.
#include <cstdint>
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Mutex.h"

class GfxBuffer;

// Where the device writes what it mapped for one job.
struct GeometryJobOutput
{
    void* vertices;
    uint32_t vertexSize;
    void* indices;
    uint32_t indexSize;
};

struct GeometryJobInstruction
{
    uint32_t jobId;   // the low 24 bits name the job
    GeometryJobOutput* output;
    GfxBuffer* vertexBuffer;
    uint32_t vertexOffset;
    uint32_t vertexSize;
    GfxBuffer* indexBuffer;
    uint32_t indexOffset;
    uint32_t indexSize;
};

struct DynamicVBOGeometryJobEntry
{
    void* vertices;   // set by the device
    uint16_t* indices;   // set by the device
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t stride;
};

typedef void (*GeometryJobFunc)(void* descriptors, uint32_t index);
typedef GeometryJobFunc DynamicVBOGeometryJobFunc;
typedef void (*DynamicVBOGeometryJobDoneFunc)(const JobFence& fence);

struct GeometryJobEntry
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    uint32_t vertexBytes;
    uint32_t indexBytes;
    JobFence fence;
};

// Vertices of one source mesh for dynamic batching: the interleaved source and where its optional
// channels sit (-1 when absent).
struct DynamicBatchSource
{
    const uint8_t* vertices;
    uint32_t stride;
    int32_t normalOffset;
    int32_t tangentOffset;
};

// The least common multiple of the strides (0 strides are skipped; none gives 0), in 64 bits;
// UINT64_MAX when it passes 2^63.
uint64_t CommonVertexStride(const DynamicVBOGeometryJobEntry* entries, uint32_t count);

// The most vertex bytes, and index bytes, one geometry batch may ask of the dynamic buffer.
constexpr uint64_t kMaxGeometryBatchBytes = 0x7FFFFFFFu;

class GeometryJobManager
{
public:
    GeometryJobManager() = default;
    ~GeometryJobManager();
    GeometryJobManager(const GeometryJobManager&) = delete;
    GeometryJobManager& operator=(const GeometryJobManager&) = delete;

    GeometryJobEntry& Entry(uint32_t id);   // grows the table, new entries zeroed
    bool HasEntry(uint32_t id) const { return id < m_Count; }
    uint32_t EntryCount() const { return m_Count; }
    void Reset();

    Mutex mutex;
    // The dynamic-VBO batch of the last ScheduleDynamicVBOGeometryJobs.
    DynamicVBOChunk batchChunk;
    uint32_t batchVertices = 0;
    uint32_t batchIndices = 0;
    JobFence batchFence;
    uint32_t batchCounter = 0;
    uint32_t batchFinished = 0;

private:
    GeometryJobEntry* m_Entries = nullptr;
    uint32_t m_Count = 0;
};
