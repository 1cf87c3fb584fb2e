/*
 * Lets geometry be written by jobs or on the calling thread straight into buffer memory, and
 * closes that memory before it is drawn. Jobs with their own buffers are tracked in a table by job
 * id: scheduling maps the buffers and stores the fence, and ending a job waits on that fence
 * before unmapping. Jobs that share one dynamic chunk form a batch, open while batchCounter and
 * batchFinished differ, and a new batch first ends the previous one. Dynamic batching is a
 * separate begin, add meshes, end sequence that copies transformed meshes into one chunk and draws
 * it once.
 */
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include "Runtime/GfxDevice/Interface/TransformVerticesStrided.h"
#include <chrono>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
// The low 24 bits of a job id index the entry table and the rest is dropped, so 0x01000005 and 5
// name the same entry. Scheduling and ending must apply the same mask.
const uint32_t kJobIdMask = 0xFFFFFF;

// Euclid's algorithm: for 12 and 16 the pair goes (16, 12), (12, 4), (4, 0) and gives 4. A zero b
// returns a unchanged.
uint64_t GreatestCommonDivisor64(uint64_t a, uint64_t b)
{
    while (b != 0)
    {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// A multiple of 0 leaves the value alone, which keeps an entry with stride 0 from dividing by
// zero. Otherwise 36 rounded to 16 gives 51 / 16 * 16 = 48.
uint64_t RoundUp64(uint64_t value, uint64_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

// The unit a batch's chunk is counted in: the least common multiple of the strides, so that every
// request starts at a whole vertex of the chunk; when that multiple is larger than the batch
// itself (a few unrelated strides multiply quickly past the bytes written), 4 bytes, which every
// stride that is a multiple of 4 still divides, or single bytes otherwise.
uint64_t BatchUnit(const DynamicVBOGeometryJobEntry* entries, uint32_t count, uint64_t bytes)
{
    const uint64_t common = CommonVertexStride(entries, count);
    // The unit is handed to GetChunk as a 32-bit stride, hence the second limit. Strides 12 and 16
    // have the multiple 48: a batch of 80 bytes uses it, one of 32 bytes falls through to 4.
    if (common <= bytes && common <= UINT32_MAX)
        return common;
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].vertexCount > 0 && entries[i].stride % 4 != 0)
            return 1;
    return 4;
}

// An interleaved source vertex holds position, the optional normal, colour and texture-coordinate
// bytes, then the optional tangent; the batch vertex keeps that order. The transform writes
// vertices back to back, so a batch stride that differs from what it writes is filled a vertex
// at a time.
void WriteBatchedVertices(uint8_t* destination, uint32_t destinationStride, const DynamicBatchSource& source, const Matrix4x4f& transform,
                          uint32_t baseVertex, uint32_t vertexCount)
{
    // A negative offset means the channel is absent. With the normal at 12, the tangent at 36 and
    // a stride of 52, the extra bytes run from 24 to 36, the fixed channels take 40 bytes, and 52
    // are written per vertex.
    const int32_t extraStart = source.normalOffset >= 0 ? source.normalOffset + 12 : 12;
    const int32_t extraEnd = source.tangentOffset >= 0 ? source.tangentOffset : int32_t(source.stride);
    const int32_t fixedBytes = 12 + (source.normalOffset >= 0 ? 12 : 0) + (source.tangentOffset >= 0 ? 16 : 0);
    int32_t extraBytes = extraEnd > extraStart ? (extraEnd - extraStart) / 4 * 4 : 0;
    // When the batch vertex is smaller than the source, only the extra bytes are cut, in whole
    // groups of 4: 40 fixed bytes in a stride of 48 leave room for 8 of the 12.
    if (fixedBytes + extraBytes > int32_t(destinationStride))
        extraBytes = int32_t(destinationStride) > fixedBytes ? (int32_t(destinationStride) - fixedBytes) / 4 * 4 : 0;
    const uint32_t written = uint32_t(fixedBytes + extraBytes);
    // Reached only when the fixed channels alone exceed the stride; writing them would run into
    // the next vertex and past the end of the chunk.
    if (written > destinationStride)
        return;
    const uint8_t* first = source.vertices + size_t(baseVertex) * source.stride;
    TransformVerticesStridedFunction transformVertices = &TransformVerticesStrided;
    // Equal sizes allow one call for all vertices. Otherwise each vertex gets its own call, so
    // that the next starts at a multiple of the batch stride.
    const uint32_t runs = written == destinationStride ? 1 : vertexCount;
    const uint32_t perRun = written == destinationStride ? vertexCount : 1;
    for (uint32_t r = 0; r < runs; ++r)
    {
        const uint8_t* in = first + size_t(r) * source.stride;
        transformVertices(reinterpret_cast<float*>(destination + size_t(r) * destinationStride), transform, int32_t(perRun), in, source.normalOffset,
                          source.tangentOffset, int32_t(source.stride), extraBytes > 0 ? in + extraStart : nullptr, int32_t(source.stride), extraBytes, 0,
                          0xFFFFFFFFu);
    }
}

// Quads count as already expanded to triangles, six indices for two of them: 12 indices give 4. A
// strip of n indices holds n - 2 triangles, the ones that stitch meshes together included.
uint32_t BatchPrimitiveCount(int topology, uint32_t indexCount)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return indexCount / 3;
        case kPrimitiveTriangleStrip: return indexCount > 2 ? indexCount - 2 : 0;
        case kPrimitiveQuads: return indexCount / 6 * 2;
        case kPrimitiveLines: return indexCount / 2;
        case kPrimitiveLineStrip: return indexCount > 1 ? indexCount - 1 : 0;
        default: return indexCount;
    }
}
}

// Folds the strides one by one into their least common multiple: 12 then 16 gives 12 / 4 * 16 =
// 48. Zero strides are skipped, and the result is 0 when there is no other.
uint64_t CommonVertexStride(const DynamicVBOGeometryJobEntry* entries, uint32_t count)
{
    uint64_t common = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t stride = entries[i].stride;
        if (stride == 0)
            continue;
        if (common == 0)
        {
            common = stride;
            continue;
        }
        // Dividing before multiplying keeps the intermediate value small, and lets the limit be
        // tested without overflowing.
        const uint64_t factor = common / GreatestCommonDivisor64(common, stride);
        // Past 2^63 the multiple is of no use to anyone: the batch falls back to small units.
        if (factor > (uint64_t(1) << 63) / stride)
            return UINT64_MAX;
        common = factor * stride;
    }
    return common;
}

GeometryJobManager::~GeometryJobManager()
{
    TOVAN_FREE(kMemGfxDevice, m_Entries);
}

// Grows the table on demand to hold the id. Growth may move the array, so a reference from an
// earlier call must not be used after a call with a larger id.
GeometryJobEntry& GeometryJobManager::Entry(uint32_t id)
{
    if (id >= m_Count)
    {
        const uint32_t count = id + 1;
        m_Entries = static_cast<GeometryJobEntry*>(TOVAN_REALLOC(kMemGfxDevice, m_Entries, count * sizeof(GeometryJobEntry)));
        // Zeroed memory is the idle state: with both buffers null, EndGeometryJob finds nothing to
        // unmap.
        memset(static_cast<void*>(m_Entries + m_Count), 0, (count - m_Count) * sizeof(GeometryJobEntry));
        m_Count = count;
    }
    return m_Entries[id];
}

// Clears the entries but keeps the allocation for the next frame. It neither waits nor unmaps, so
// open jobs must be ended first, as EndGeometryJobFrame does.
void GeometryJobManager::Reset()
{
    for (uint32_t i = 0; i < m_Count; ++i)
        memset(static_cast<void*>(&m_Entries[i]), 0, sizeof(GeometryJobEntry));
}

JobFence GfxDevice::ScheduleGeometryJobs(GeometryJobFunc function, GeometryJobInstruction* descriptors, uint32_t count)
{
    return ScheduleGeometryJobsMapped(function, descriptors, count, nullptr);
}

// Works in three steps: map every buffer and fill the outputs, schedule the jobs, then store their
// fence in the entries. Mapping comes first because a job may start as soon as it is scheduled and
// needs its pointers by then. The optional callback translates the caller's buffers into the ones
// to map; without it they are used as given.
JobFence GfxDevice::ScheduleGeometryJobsMapped(GeometryJobFunc function, GeometryJobInstruction* descriptors, uint32_t count,
                                               GfxBuffer* (*toDeviceBuffer)(GfxBuffer*))
{
    for (uint32_t i = 0; i < count; ++i)
    {
        GeometryJobInstruction& job = descriptors[i];
        GeometryJobEntry& entry = m_GeometryJobs.Entry(job.jobId & kJobIdMask);
        GeometryJobOutput* output = job.output;
        GfxBuffer* vertexBuffer = toDeviceBuffer != nullptr ? toDeviceBuffer(job.vertexBuffer) : job.vertexBuffer;
        GfxBuffer* indexBuffer = toDeviceBuffer != nullptr ? toDeviceBuffer(job.indexBuffer) : job.indexBuffer;
        if (vertexBuffer != nullptr)
        {
            void* mapped = BeginBufferWrite(vertexBuffer, job.vertexOffset, job.vertexSize);
            // Only a successful map is recorded, so EndGeometryJob never ends a write that did not
            // begin.
            if (mapped != nullptr)
            {
                entry.vertexBuffer = vertexBuffer;
                entry.vertexBytes = job.vertexSize;
            }
            if (output != nullptr)
            {
                // A failed map hands the job no room, so it cannot write through a null pointer.
                output->vertices = mapped;
                output->vertexSize = mapped != nullptr ? job.vertexSize : 0;
            }
        }
        if (indexBuffer != nullptr)
        {
            void* mapped = BeginBufferWrite(indexBuffer, job.indexOffset, job.indexSize);
            if (mapped != nullptr)
            {
                entry.indexBuffer = indexBuffer;
                entry.indexBytes = job.indexSize;
            }
            if (output != nullptr)
            {
                output->indices = mapped;
                output->indexSize = mapped != nullptr ? job.indexSize : 0;
            }
        }
    }
    JobFence fence;
    if (count > 0 && function != nullptr)
        ScheduleJobForEach(fence, function, descriptors, count);
    // All jobs of one call share a fence, so ending any of them waits for the whole group. The
    // first loop already created these entries, so the table does not grow here.
    for (uint32_t i = 0; i < count; ++i)
        m_GeometryJobs.Entry(descriptors[i].jobId & kJobIdMask).fence = fence;
    return fence;
}

// Waits for the job's group, then unmaps what was mapped for this id. The entry is cleared
// afterwards, so ending the same id again does nothing.
void GfxDevice::EndGeometryJob(int jobId)
{
    const uint32_t id = uint32_t(jobId) & kJobIdMask;
    if (!m_GeometryJobs.HasEntry(id))
        return;
    GeometryJobEntry& entry = m_GeometryJobs.Entry(id);
    if (entry.vertexBuffer == nullptr && entry.indexBuffer == nullptr)
    {
        memset(static_cast<void*>(&entry), 0, sizeof(entry));
        return;
    }
    // The jobs write into the mapped memory, so the wait has to come before either write is ended.
    if (!entry.fence.IsEmpty())
        SyncJobFence(entry.fence);
    if (entry.vertexBuffer != nullptr)
        EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
    if (entry.indexBuffer != nullptr)
        EndBufferWrite(entry.indexBuffer, entry.indexBytes);
    memset(static_cast<void*>(&entry), 0, sizeof(entry));
}

// Closes the open batch, if there is one. Devices that finish jobs at present only wait here,
// since a scheduled job releases the chunk; the others wait and release it themselves.
void GfxDevice::EndDynamicVBOBatch()
{
    GeometryJobManager& jobs = m_GeometryJobs;
    if (jobs.batchFinished == jobs.batchCounter)
        return;
    if (FinishesJobsAtPresent())
    {
        // Fence and counter are copied under the lock so that they belong to the same batch. The
        // wait happens outside it, so that others can take the mutex meanwhile.
        jobs.mutex.Lock();
        JobFence fence = jobs.batchFence;
        const uint32_t batch = jobs.batchCounter;
        jobs.mutex.Unlock();
        if (!fence.IsEmpty())
            WaitForJobFence(fence);
        jobs.mutex.Lock();
        // Another batch may have been recorded during the wait. Its chunk and fence must stay, so
        // the state is cleared only if the counter has not moved.
        if (jobs.batchCounter == batch)
        {
            jobs.batchChunk = DynamicVBOChunk();
            jobs.batchFence = JobFence();
            jobs.batchFinished = batch;
        }
        jobs.mutex.Unlock();
        return;
    }
    if (!jobs.batchFence.IsEmpty())
        SyncJobFence(jobs.batchFence);
    // A batch that got no chunk has nothing to release, so the release depends on a chunk being
    // open.
    if (m_DynamicVBO != nullptr && m_DynamicVBO->IsChunkInUse())
        m_DynamicVBO->ReleaseChunk(jobs.batchChunk, jobs.batchVertices, jobs.batchIndices);
    jobs.batchChunk = DynamicVBOChunk();
    jobs.batchFence = JobFence();
    jobs.batchFinished = jobs.batchCounter;
}

// Ends the open batch only when the given chunk is the batch's own; id and frame stamp must both
// match. Other chunks do not cause a wait.
void GfxDevice::FinishGeometryBatchOfChunk(const DynamicVBOChunk& chunk)
{
    const GeometryJobManager& jobs = m_GeometryJobs;
    if (jobs.batchFinished != jobs.batchCounter && chunk.chunkId == jobs.batchChunk.chunkId && chunk.frameStamp == jobs.batchChunk.frameStamp)
        EndDynamicVBOBatch();
}

void GfxDevice::EndGeometryJobFrame()
{
    for (uint32_t id = 0; id < m_GeometryJobs.EntryCount(); ++id)
        EndGeometryJob(int(id));
    EndDynamicVBOBatch();
    m_GeometryJobs.Reset();
}

namespace
{
struct ReleaseChunkJobData
{
    DynamicVBOChunk chunk;
};

// Runs once the batch's jobs are done. It owns its data and frees it after the release.
void ReleaseChunkJob(void* userData)
{
    ReleaseChunkJobData* data = static_cast<ReleaseChunkJobData*>(userData);
    ReleaseRealDeviceChunk(data->chunk);
    TOVAN_DELETE(data, kMemGfxDevice);
}
}

// Walks the entries twice: first to add up the room needed, then to hand each entry its place in
// the single chunk. The previous batch is ended first because the device keeps the state of only
// one.
void GfxDevice::ScheduleDynamicVBOGeometryJobs(DynamicVBOGeometryJobFunc function, DynamicVBOGeometryJobDoneFunc done, DynamicVBOGeometryJobEntry* entries,
                                               uint32_t count, int topology, DynamicVBOChunk& chunk)
{
    EndDynamicVBOBatch();
    // 64-bit totals: many large requests must not wrap into a small chunk.
    uint64_t cursor = 0;
    uint64_t indexTotal = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each request starts at a multiple of its own stride. Three vertices of 12 bytes end at
        // 36, so two of 16 start at 48 and end at 80; with a unit of 48 the chunk then needs 2
        // units, 96 bytes.
        cursor = RoundUp64(cursor, entries[i].stride);
        cursor += uint64_t(entries[i].vertexCount) * entries[i].stride;
        indexTotal += entries[i].indexCount;
    }
    const uint64_t unit = cursor > 0 ? BatchUnit(entries, count, cursor) : 0;
    const uint64_t units = unit != 0 ? RoundUp64(cursor, unit) / unit : 0;
    // A batch above the chunk limit gets no chunk: its jobs still run (they release what they
    // hold) but are handed no room.
    const bool fits = cursor <= kMaxGeometryBatchBytes && 2 * indexTotal <= kMaxGeometryBatchBytes;
    const uint32_t vertexTotal = fits ? uint32_t(units) : 0;
    const uint32_t indexCount = fits ? uint32_t(indexTotal) : 0;
    chunk = DynamicVBOChunk();
    bool haveChunk = false;
    if (fits && (vertexTotal > 0 || indexCount > 0))
        haveChunk = GetDynamicVBO().GetChunk(uint32_t(unit), vertexTotal, indexCount, DynamicVBORenderMode(topology), chunk);

    // This walk must round and advance exactly as the first one did, or the pointers would no
    // longer fit the size requested.
    cursor = 0;
    uint64_t indexCursor = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        DynamicVBOGeometryJobEntry& entry = entries[i];
        cursor = RoundUp64(cursor, entry.stride);
        entry.vertices = haveChunk && entry.vertexCount > 0 && chunk.vertices != nullptr ? static_cast<uint8_t*>(chunk.vertices) + cursor : nullptr;
        entry.indices = haveChunk && entry.indexCount > 0 && chunk.indices != nullptr ? chunk.indices + indexCursor : nullptr;
        cursor += uint64_t(entry.vertexCount) * entry.stride;
        indexCursor += entry.indexCount;
    }

    JobFence fence;
    if (count > 0 && function != nullptr)
        ScheduleJobForEach(fence, function, entries, count);

    GeometryJobManager& jobs = m_GeometryJobs;
    const bool atPresent = FinishesJobsAtPresent();
    // The batch state and its release job are set up under one lock, so EndDynamicVBOBatch cannot
    // pick up the fence of one batch with the counter of another.
    if (atPresent)
        jobs.mutex.Lock();
    jobs.batchChunk = chunk;
    jobs.batchVertices = vertexTotal;
    jobs.batchIndices = indexCount;
    jobs.batchFence = fence;
    // Moving the counter ahead of batchFinished is what marks the batch as open.
    ++jobs.batchCounter;
    if (atPresent)
    {
        ReleaseChunkJobData* data = TOVAN_NEW(ReleaseChunkJobData, kMemGfxDevice)();
        // The job gets a copy of the chunk, as it may run after this call has returned. The counts
        // are in the units the chunk was requested in, not in vertices of the single entries.
        data->chunk = chunk;
        data->chunk.vertexCount = vertexTotal;
        data->chunk.indexCount = indexCount;
        JobFence releaseFence;
        ScheduleJobAfterFence(releaseFence, ReleaseChunkJob, data, fence);
        jobs.mutex.Unlock();
    }
    // The callback gets the fence while the jobs may still be running; it is empty if none were
    // scheduled.
    if (done != nullptr)
        done(fence);
}

// ---- dynamic batching ----

void GfxDevice::BeginDynamicBatching(uint32_t channelMask, uint32_t drawStride, uint32_t vertexStride, VertexDeclaration* declaration,
                                     uint32_t maxVertices, uint32_t maxIndices, int topology)
{
    DynamicBatchingState& batch = m_DynamicBatching;
    batch.channelMask = channelMask;
    batch.drawStride = drawStride;
    batch.vertexStride = vertexStride;
    batch.declaration = declaration;
    batch.maxVertices = maxVertices;
    batch.topology = topology;
    batch.startTimeNs = GfxStatsNowNanoseconds();
    batch.vertexCount = 0;
    batch.indexCount = 0;
    batch.batchedMeshes = 0;
    // Four quad indices become six triangle indices, so room for 8 becomes room for 12. The chunk
    // is therefore requested as triangles, while the batch keeps the quad topology to know that
    // meshes need expanding.
    batch.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    batch.chunk = DynamicVBOChunk();
    const int requested = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    batch.active = GetDynamicVBO().GetChunk(vertexStride, maxVertices, batch.maxIndices, DynamicVBORenderMode(requested), batch.chunk);
    batch.vertexWrite = static_cast<uint8_t*>(batch.chunk.vertices);
    batch.indexWrite = batch.chunk.indices;
}

// Appends one transformed mesh to the open chunk. The write pointers and the counts advance
// together, so the next mesh lands directly behind this one.
void GfxDevice::DynamicBatchMesh(const DynamicBatchSource& source, const Matrix4x4f& transform, uint32_t baseVertex, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount)
{
    DynamicBatchingState& batch = m_DynamicBatching;
    if (!batch.active)
        return;
    // Has to outlive the append below, because indices points into it once quads are expanded.
    dynamic_array<uint16_t> converted(kMemTempAlloc);
    if (batch.topology == kPrimitiveQuads)
    {
        converted.resize_uninitialized(indexCount / 4 * 6);
        indexCount = ExpandQuadIndices(converted.data(), indices, indexCount);
        indices = converted.data();
    }
    const bool stitch = batch.topology == kPrimitiveTriangleStrip;
    // Joining strips takes extra indices, so the room is checked with those included. A mesh that
    // does not fit is left out whole, with the batch unchanged.
    const uint32_t reserved = stitch ? StitchedStripIndexCount(indexCount, batch.vertexCount == 0) : indexCount;
    if (batch.vertexCount + vertexCount > batch.maxVertices || batch.indexCount + reserved > batch.maxIndices)
        return;
    // The source indices name mesh vertices from baseVertex on; in the batch they name the copies,
    // which follow the vertices batched so far.
    if (batch.indexWrite != nullptr)
        indexCount = AppendBatchIndices(batch.indexWrite, indices, 0, indexCount, baseVertex, batch.vertexCount, stitch);
    if (batch.vertexWrite != nullptr && source.vertices != nullptr)
        WriteBatchedVertices(batch.vertexWrite, batch.vertexStride, source, transform, baseVertex, vertexCount);
    batch.vertexWrite += size_t(vertexCount) * batch.vertexStride;
    if (batch.indexWrite != nullptr)
        batch.indexWrite += indexCount;
    batch.vertexCount += vertexCount;
    batch.indexCount += indexCount;
    batch.batchedMeshes++;
}

// Releases the chunk with the counts really written, then draws it in one call. The release must
// come first, since only a released chunk can be drawn.
void GfxDevice::EndDynamicBatching(int transformType)
{
    DynamicBatchingState& batch = m_DynamicBatching;
    if (!batch.active)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.ReleaseChunk(batch.chunk, batch.vertexCount, batch.indexCount);
    // The vertices were transformed while being copied, so the mesh transform must not be applied
    // a second time.
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixAndType(identity, transformType);
    vbo.DrawChunk(batch.chunk, batch.channelMask, batch.drawStride, batch.declaration);
    batch.chunk = DynamicVBOChunk();
    GfxDeviceStats& stats = GetFrameStats();
    if (stats.timerRunning)
    {
        stats.counters.batchedMeshes += batch.batchedMeshes;
        stats.counters.batches += 1;
        stats.counters.drawCalls += 1;
        stats.counters.triangles += BatchPrimitiveCount(batch.topology, batch.indexCount);
        stats.counters.vertices += batch.vertexCount;
        // The time runs from BeginDynamicBatching, so it covers copying the meshes as well as the
        // draw.
        stats.counters.batchNanoseconds += GfxStatsNowNanoseconds() - batch.startTimeNs;
    }
    batch.active = false;
}
