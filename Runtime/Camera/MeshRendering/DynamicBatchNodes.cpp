// Dynamic batching of small meshes: the nodes' sub-meshes are transformed into one chunk of the
// device's dynamic buffer by geometry jobs of up to 64 meshes each, then drawn with one call.
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/MeshRendering/Internal/DynamicBatchJobRecord.h"
#include "Runtime/Camera/MeshRendering/Internal/MeshNodeAccess.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The smallest index budget of a job, so that many workers do not split a batch into tiny jobs.
const uint32_t kMinIndicesPerJob = 4000;

// A block is laid out as header, entries, then records. The fixed header size lets a job find the
// header from the entries pointer alone.
const size_t kBlockHeaderSize = 16;
static_assert(sizeof(BatchJobBlockHeader) <= kBlockHeaderSize, "the header fits before the entries");

BatchJobBlockHeader* HeaderOf(void* entries)
{
    return reinterpret_cast<BatchJobBlockHeader*>(static_cast<uint8_t*>(entries) - kBlockHeaderSize);
}

// The fence of the jobs just scheduled, handed back by the device.
thread_local JobFence t_ScheduledFence;

// Called back by the device while jobs are scheduled. The fence is kept per thread, so this must
// run on the thread that scheduled them, where WaitAndReleaseChunk reads it.
void RememberScheduledFence(const JobFence& fence)
{
    t_ScheduledFence = fence;
}

// How many indices a mesh takes in the chunk, which can differ from its own count. Quads become
// two triangles each, and a remainder is dropped: 8 indices give 12, and 10 also give 12. A
// strip's count depends on whether it comes first, as later ones are stitched on.
uint32_t IndicesForMesh(int32_t topology, uint32_t count, bool firstInChunk)
{
    if (topology == kMeshTopologyQuads)
        return count / 4 * 6;
    if (topology == kMeshTopologyTriangleStrip)
        return StitchedStripIndexCount(count, firstInChunk);
    return count;
}

// Fills the records of one pass from items[next..]; returns the number of jobs and advances next.
struct PassTotals
{
    uint32_t vertices;
    uint32_t indices;
};

struct PassInput
{
    const RenderNode* nodes;
    const BatchItem* items;
    uint32_t count;
    uint32_t availableChannels;
    uint32_t defaultFlags;
    bool renormalize;
    int32_t topology;
    uint32_t stride;
    // A job is closed once its indices reach this number, so its last mesh may carry it past the
    // budget.
    uint32_t indexBudget;
};

// Packs items into jobs until the items, the chunk's index limit or the block's entries run out; a
// strip pass ends with its first job. `next` is left at the first item not taken, where the
// following pass resumes. The result is 0 when the items looked at had no mesh to draw.
uint32_t BuildPass(const PassInput& in, BatchJobBlockHeader& block, uint32_t& next, PassTotals& totals, dynamic_array<const SharedMeshData*>& remembered)
{
    uint32_t jobCount = 0;
    bool open = false;
    totals = PassTotals{0, 0};
    DynamicVBOGeometryJobEntry* entries = BatchJobEntries(&block);
    while (next < in.count)
    {
        const RenderNode& node = in.nodes[in.items[next].nodeIndex];
        const SharedMeshData* mesh = meshnodes::DrawsMesh(node) ? meshnodes::SharedDataOf(node) : nullptr;
        if (mesh == nullptr || mesh->m_SubMeshes.empty())
        {
            ++next;
            continue;
        }
        const SubMesh& subMesh = meshnodes::ClampedSubMesh(*mesh, in.items[next].subMesh);
        const uint32_t indexCount = IndicesForMesh(in.topology, subMesh.indexCount, totals.vertices == 0);
        if (open && totals.indices + indexCount >= kMaxDynamicBatchIndices)
            break;
        // The records point into the mesh's memory, so it is kept alive until the batch is drawn.
        // Only the previous mesh is compared: A, A, B takes two references, while A, B, A takes
        // three, and each entry in the list is released once.
        if (remembered.empty() || remembered.back() != mesh)
        {
            const_cast<SharedMeshData*>(mesh)->refCount.fetch_add(1, std::memory_order_relaxed);
            remembered.push_back(mesh);
        }
        if (!open)
        {
            BatchJobRecord& record = block.records[jobCount];
            record.topology = in.topology;
            // The vertices of the jobs before this one: if the first job holds 300, the second
            // starts at chunk vertex 300.
            record.chunkVertex = int32_t(totals.vertices);
            record.channelMask = in.availableChannels;
            record.meshCount = 0;
            record.stride = int32_t(in.stride);
            // The destination pointers start null and are filled in by the device; the job tests
            // them before writing.
            entries[jobCount] = DynamicVBOGeometryJobEntry{nullptr, nullptr, 0, 0, in.stride};
            ++jobCount;
            open = true;
        }
        BatchJobRecord& record = block.records[jobCount - 1];
        DynamicVBOGeometryJobEntry& entry = entries[jobCount - 1];
        const int32_t m = record.meshCount++;
        // Normals are renormalized only if the draw uses them and one of the low two bits of the
        // node's transform type is set.
        record.flags[m] = in.defaultFlags | (in.renormalize && (node.rendererData.transformType & 3u) != 0 ? kBatchRenormalizeNormals : 0u);
        CopyBatchVertexSource(*mesh, record.sources[m], in.availableChannels);
        record.matrices[m] = node.rendererData.worldMatrix;
        record.firstVertex[m] = int32_t(subMesh.firstVertex);
        record.vertexCount[m] = int32_t(subMesh.vertexCount);
        record.indices[m] = reinterpret_cast<const uint16_t*>(mesh->m_IndexBuffer.data() + subMesh.firstByte);
        // The record keeps the mesh's own index count, while the entry sums the converted one: a
        // mesh of two quads adds 8 here and 12 there.
        record.indexCount[m] = int32_t(subMesh.indexCount);
        entry.vertexCount += subMesh.vertexCount;
        entry.indexCount += indexCount;
        totals.vertices += subMesh.vertexCount;
        totals.indices += indexCount;
        ++next;
        // A closed job makes the next mesh open a new record, so the pass has to stop when the
        // block has no record left.
        if (entry.indexCount >= in.indexBudget || uint32_t(record.meshCount) == kMaxMeshesPerBatchJob)
        {
            open = false;
            // A strip stitches onto the previous index, which another job would be writing.
            if (in.topology == kMeshTopologyTriangleStrip || jobCount == block.count)
                break;
        }
    }
    return jobCount;
}

void WaitAndReleaseChunk(GfxDevice& device, DynamicVBOChunk& chunk, const PassTotals& totals)
{
    // The jobs write into the chunk, so they must be finished before it is released or drawn. The
    // fence is then reset so that a later pass does not wait on it again.
    if (!t_ScheduledFence.IsEmpty())
        SyncJobFence(t_ScheduledFence);
    t_ScheduledFence = JobFence();
    // Devices that finish jobs at present release the chunk on their render thread themselves.
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (!device.FinishesJobsAtPresent() && vbo.IsChunkInUse())
        vbo.ReleaseChunk(chunk, totals.vertices, totals.indices);
}
}

// One allocation holds all three parts. The entries' size is rounded up to 16 so that the records
// stay aligned: 120 bytes take 128. Only the entries are zeroed; a record is uninitialized until
// BuildPass sets it up.
BatchJobBlockHeader* AllocateBatchJobBlock(uint32_t jobCount)
{
    const size_t entryBytes = (sizeof(DynamicVBOGeometryJobEntry) * jobCount + 15) / 16 * 16;
    uint8_t* memory = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, kBlockHeaderSize + entryBytes + sizeof(BatchJobRecord) * jobCount, 16));
    BatchJobBlockHeader* header = reinterpret_cast<BatchJobBlockHeader*>(memory);
    header->records = reinterpret_cast<BatchJobRecord*>(memory + kBlockHeaderSize + entryBytes);
    header->count = jobCount;
    memset(static_cast<void*>(BatchJobEntries(header)), 0, sizeof(DynamicVBOGeometryJobEntry) * jobCount);
    return header;
}

// The header is the start of the allocation, so this frees entries and records too. Jobs read
// both, so they must have finished.
void FreeBatchJobBlock(BatchJobBlockHeader* block)
{
    TOVAN_FREE(kMemTempJobAlloc, block);
}

DynamicVBOGeometryJobEntry* BatchJobEntries(BatchJobBlockHeader* block)
{
    return reinterpret_cast<DynamicVBOGeometryJobEntry*>(reinterpret_cast<uint8_t*>(block) + kBlockHeaderSize);
}

// Writes one entry's meshes back to back. The device passes only the entries, and the matching
// record is found through the header in front of them. Entries without destination memory are left
// alone.
void DynamicBatchJob(void* jobs, uint32_t jobIndex)
{
    const DynamicVBOGeometryJobEntry& entry = static_cast<const DynamicVBOGeometryJobEntry*>(jobs)[jobIndex];
    if (entry.vertices == nullptr || entry.indices == nullptr)
        return;
    const BatchJobRecord& record = HeaderOf(jobs)->records[jobIndex];
    uint8_t* vertices = static_cast<uint8_t*>(entry.vertices);
    uint16_t* indices = entry.indices;
    uint32_t chunkVertex = uint32_t(record.chunkVertex);
    const bool strip = record.topology == kMeshTopologyTriangleStrip;
    const uint32_t extraChannels = record.channelMask & kBatchExtraChannels;
    dynamic_array<uint16_t> quads(kMemTempJobAlloc);
    for (int32_t m = 0; m < record.meshCount; ++m)
    {
        const uint16_t* source = record.indices[m];
        uint32_t count = uint32_t(record.indexCount[m]);
        if (record.topology == kMeshTopologyQuads)
        {
            // Quads are expanded into a scratch array first, and from there on are handled as a
            // triangle list with the new count.
            quads.resize_uninitialized(count / 4 * 6);
            count = ExpandQuadIndices(quads.data(), source, count);
            source = quads.data();
        }
        // Advances by the number of indices written; the vertex pointer below advances by bytes.
        indices += AppendBatchIndices(indices, source, count, uint32_t(record.firstVertex[m]), chunkVertex, strip);
        const uint32_t vertexCount = uint32_t(record.vertexCount[m]);
        vertices += TransformBatchVertices(vertices, record.matrices[m], record.sources[m], vertexCount, uint32_t(record.firstVertex[m]), record.flags[m],
                                           extraChannels);
        // The next mesh's indices start after this one's vertices: from chunk vertex 300, a mesh
        // of 24 moves it to 324.
        chunkVertex += vertexCount;
    }
}

// Needs at least one item, as the first one's node supplies the property sheet for the whole
// batch.
void DynamicBatchNodes(GfxDevice& device, const RenderNode* nodes, const BatchItem* items, uint32_t count, uint32_t channels,
                       uint32_t availableChannels, const ChannelFormats& formatKey, int32_t topology)
{
    device.BatchedDrawNotify(2);
    // Channels that are asked for and supported by the device but absent from the meshes: asked
    // 1011, supported 1111 and available 0011 leave 1000.
    const uint32_t defaulted = channels & GetGraphicsCaps().vertexChannelMask & ~availableChannels;
    ChannelInfo layout[kShaderChannelCount] = {};
    const uint32_t stride = BuildMergedSingleStreamChannelLayout(availableChannels, formatKey, defaulted, GetDefaultChannelFormats(), layout);
    const VertexFormat* format = GetVertexFormatManager().GetVertexFormat(layout);
    VertexDeclaration* declaration = format != nullptr ? const_cast<VertexFormat*>(format)->GetVertexDeclaration(channels, nullptr, 0) : nullptr;
    const uint32_t workers = std::max(GetJobWorkerCount(), 1u);
    // The index limit is shared out among the workers, but a share below 4000 is raised to 4000.
    PassInput input = {nodes, items, count, availableChannels, meshnodes::DefaultedChannelFlags(defaulted), (channels & kChannelMaskNormal) != 0, topology,
                       stride, std::max(kMinIndicesPerJob, kMaxDynamicBatchIndices / workers)};
    const int32_t drawTopology = topology == kMeshTopologyQuads ? kMeshTopologyTriangles : topology;
    const ShaderPropertySheet* firstSheet = nodes[items[0].nodeIndex].rendererData.customProperties;
    Matrix4x4f identity;
    identity.SetIdentity();

    dynamic_array<const SharedMeshData*> remembered(kMemTempAlloc);
    uint32_t next = 0;
    // Each pass fills and draws one chunk. It takes or skips at least one item, so the loop ends.
    while (next < count)
    {
        // A job holds at least one mesh, so a pass never needs more entries than there are items
        // left.
        BatchJobBlockHeader* block = AllocateBatchJobBlock(std::min(count - next, kMaxBatchJobsPerPass));
        PassTotals totals;
        const uint32_t jobCount = BuildPass(input, *block, next, totals, remembered);
        if (jobCount > 0)
        {
            DynamicVBOChunk chunk;
            t_ScheduledFence = JobFence();
            device.ScheduleDynamicVBOGeometryJobs(DynamicBatchJob, RememberScheduledFence, BatchJobEntries(block), jobCount, drawTopology, chunk);
            WaitAndReleaseChunk(device, chunk, totals);
            if (firstSheet != nullptr)
                device.SetShaderPropertiesCopied(firstSheet);
            // The jobs have already applied each node's world matrix to its vertices, so the chunk
            // is drawn with the identity.
            device.SetWorldMatrixAndType(identity, 0);
            device.GetDynamicVBO().DrawChunk(chunk, channels, stride, declaration);
        }
        FreeBatchJobBlock(block);
    }
    device.BatchedDrawNotify(0);
    // By now every pass has waited for its jobs, so nothing reads the meshes' vertices or indices
    // through the records any more.
    for (const SharedMeshData* mesh : remembered)
        device.ReleaseSharedMeshData(const_cast<SharedMeshData*>(mesh));
}
