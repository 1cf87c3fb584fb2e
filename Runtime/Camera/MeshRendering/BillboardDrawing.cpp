/*
 * Draws billboards by writing their vertices and indices into the device's dynamic vertex buffer,
 * either one node at a time or many nodes in one draw. For a batch, PlanBatches groups nodes that
 * share asset data, one instance per node is gathered in that order, and jobs fill separate parts
 * of the chunk. A single draw uses the same fill code directly. World positions travel in the
 * vertices, so the world matrix is set to identity. A chunk must be filled, released and then
 * drawn, in that order.
 */
#include "Runtime/Camera/MeshRendering/BillboardDrawing.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Billboards/BillboardShaderInputs.h"
#include "Runtime/Graphics/Billboards/SharedBillboardData.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const uint32_t kBillboardsPerFillJob = 512;


// One fill job's share of a batch, written straight into the batch's chunk.
struct BillboardFillJob
{
    // first, end and batchFirst are positions in the instance array of the whole DrawBatch call,
    // while vertices and indices already point at this job's own first slot.
    const BillboardInstance* instances;
    uint32_t first;
    uint32_t end;
    uint32_t batchFirst;
    uint8_t* vertices;
    uint16_t* indices;
};

// index picks the job's record. The records cover separate ranges of the chunk, so the jobs need
// no locking.
void BillboardFillJobFunc(void* userData, uint32_t index)
{
    const BillboardFillJob& job = static_cast<const BillboardFillJob*>(userData)[index];
    BillboardRendering::FillInstances(job.instances, job.first, job.end, job.batchFirst, job.vertices, job.indices);
}

// A matrix left over from an earlier draw would move vertices that are already in world space.
void SetIdentityBillboardWorld(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, 0);
}

void ApplyAssetProperties(GfxDevice& device, const SharedBillboardData& data)
{
    // The sheet is gone when this function returns, so the device has to be given a copy.
    ShaderPropertySheet sheet(kMemTempAlloc);
    BillboardRendering::SetAssetProperties(sheet, data);
    device.SetShaderPropertiesCopied(&sheet);
}

// Takes just the translation from the world matrix; size and yaw come from the node's own data.
// The node must have custom data.
BillboardInstance MakeInstance(const RenderNode& node)
{
    const BillboardNodeData& n = *static_cast<const BillboardNodeData*>(node.customData);
    const Matrix4x4f& world = node.rendererData.worldMatrix;
    return BillboardInstance{n.data, {world.Get(0, 3), world.Get(1, 3), world.Get(2, 3)}, {n.scaleX, n.scaleY, n.yaw, n.fourth}};
}

void* Declaration(GfxDevice& device)
{
    return device.GetVertexDeclaration(BillboardRendering::GetVertexLayout());
}
}

namespace BillboardRendering
{
// Rounds down, so a full batch stays within kMaxBillboardVertices. Zero vertices give 0 instead of
// a division by zero.
uint32_t GetMaxInstancesPerBatch(uint32_t vertexCount)
{
    return vertexCount == 0 ? 0 : kMaxBillboardVertices / vertexCount;
}

// Rounds down but gives at least one job: 1023 instances make 1 job, 1024 make 2.
uint32_t GetFillJobCount(uint32_t instances)
{
    return std::max(1u, instances / kBillboardsPerFillJob);
}

// The null test must stay ahead of the read through data. A scale that is zero, negative or not a
// number fails its comparison.
bool IsNodeDrawable(const BillboardNodeData& node)
{
    // The record's flag also rules out more vertices than a batch of one can index, so every
    // drawable record allows at least one instance per batch and batching always advances.
    return node.scaleX > 0.0f && node.scaleY > 0.0f && node.data != nullptr && node.data->drawable != 0;
}

// Groups drawable nodes by data pointer, not by content. Nodes with data A, B, A, B give order 0,
// 2, 1, 3 and sizes 2, 2 when the limit allows. Five nodes of one asset with a limit of 2 give
// sizes 2, 2, 1. Both output arrays need room for count entries, since every node may end up in a
// batch of its own.
uint32_t PlanBatches(const BillboardNodeData* const* nodes, uint32_t count, uint32_t* order, uint32_t* batchSizes)
{
    dynamic_array<uint8_t> taken(count, uint8_t(0), kMemTempAlloc);
    uint32_t written = 0;
    uint32_t batches = 0;
    for (uint32_t start = 0; start < count; ++start)
    {
        if (taken[start] != 0 || !IsNodeDrawable(*nodes[start]))
            continue;
        const SharedBillboardData* data = nodes[start]->data;
        const uint32_t limit = GetMaxInstancesPerBatch(uint32_t(data->vertices.size()));
        uint32_t size = 0;
        // Begins at start itself, which has just passed the same tests, so the batch gets at least
        // that node.
        for (uint32_t i = start; i < count && size < limit; ++i)
        {
            if (taken[i] != 0 || nodes[i]->data != data || !IsNodeDrawable(*nodes[i]))
                continue;
            taken[i] = 1;
            order[written++] = i;
            ++size;
        }
        batchSizes[batches++] = size;
    }
    return batches;
}

// Writes instances first to end - 1. vertices and indices must already point at the slots of
// first, while baseInstance is the start of the whole batch.
void FillInstances(const BillboardInstance* instances, uint32_t first, uint32_t end, uint32_t baseInstance, uint8_t* vertices, uint16_t* indices)
{
    for (uint32_t k = first; k < end; ++k)
    {
        const BillboardInstance& b = instances[k];
        const SharedBillboardData& data = *b.data;
        const uint32_t vertexCount = uint32_t(data.vertices.size());
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            float* out = reinterpret_cast<float*>(vertices);
            // World position in floats 0 to 2, the asset's own vertex in 3 and 4, the instance
            // parameters from 5 on.
            out[0] = b.position[0];
            out[1] = b.position[1];
            out[2] = b.position[2];
            out[3] = data.vertices[v].x;
            out[4] = data.vertices[v].y;
            std::memcpy(out + 5, b.params, sizeof(b.params));
            vertices += kBillboardVertexStride;
        }
        // One index at a time: an odd count has no partner to copy with.
        const uint16_t base = uint16_t((k - baseInstance) * vertexCount);
        // base counts from the batch's start, not the job's, because all jobs share one chunk. The
        // third billboard of a batch with 6 vertices each has base 12, so its index 5 becomes 17.
        for (uint16_t index : data.indices)
            *indices++ = uint16_t(index + base);
    }
}

void DrawSingle(const RenderNode& node, uint32_t channels)
{
    const BillboardNodeData* n = static_cast<const BillboardNodeData*>(node.customData);
    if (n == nullptr || !IsNodeDrawable(*n))
        return;
    const SharedBillboardData& data = *n->data;
    GfxDevice& device = GetGfxDevice();
    SetIdentityBillboardWorld(device);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    const uint32_t vertexCount = uint32_t(data.vertices.size());
    const uint32_t indexCount = uint32_t(data.indices.size());
    // Without usable memory the billboard is skipped for this draw.
    if (!vbo.GetChunk(kBillboardVertexStride, vertexCount, indexCount, kDynamicVBOTriangles, chunk) || chunk.vertices == nullptr || chunk.indices == nullptr)
        return;
    const BillboardInstance instance = MakeInstance(node);
    FillInstances(&instance, 0, 1, 0, static_cast<uint8_t*>(chunk.vertices), chunk.indices);
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    ApplyAssetProperties(device, data);
    vbo.DrawChunk(chunk, channels, kBillboardVertexStride, Declaration(device));
}

void DrawBatch(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, uint32_t channels)
{
    if (nodeCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    SetIdentityBillboardWorld(device);
    dynamic_array<const BillboardNodeData*> nodes(kMemTempAlloc);
    nodes.resize_uninitialized(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i)
        nodes[i] = static_cast<const BillboardNodeData*>(queue.GetNode(nodeIndices[i]).customData);
    // Stands in for nodes without custom data. Its null data and zero scales fail IsNodeDrawable,
    // so PlanBatches drops them and needs no null test of its own.
    static const BillboardNodeData kEmpty = {nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0};
    for (const BillboardNodeData*& n : nodes)
        if (n == nullptr)
            n = &kEmpty;
    dynamic_array<uint32_t> order(kMemTempAlloc);
    dynamic_array<uint32_t> sizes(kMemTempAlloc);
    order.resize_uninitialized(nodeCount);
    sizes.resize_uninitialized(nodeCount);
    const uint32_t batches = PlanBatches(nodes.data(), nodeCount, order.data(), sizes.data());

    dynamic_array<BillboardInstance> instances(kMemTempJobAlloc);
    // Nodes that are not drawable leave unused entries at the end, which are not read.
    instances.resize_uninitialized(nodeCount);
    // Start of the current batch, both in order and in instances.
    uint32_t cursor = 0;
    for (uint32_t b = 0; b < batches; ++b)
    {
        const uint32_t n = sizes[b];
        // Two steps lead to the node: order gives a position in nodeIndices, and that gives the
        // node in the queue.
        for (uint32_t i = 0; i < n; ++i)
            instances[cursor + i] = MakeInstance(queue.GetNode(nodeIndices[order[cursor + i]]));
        // All instances of a batch share their data, so the first one speaks for the rest.
        const SharedBillboardData& data = *instances[cursor].data;
        const uint32_t vertexCount = uint32_t(data.vertices.size());
        const uint32_t indexCount = uint32_t(data.indices.size());
        DynamicVBO& vbo = device.GetDynamicVBO();
        DynamicVBOChunk chunk;
        if (!vbo.GetChunk(kBillboardVertexStride, n * vertexCount, n * indexCount, kDynamicVBOTriangles, chunk) || chunk.vertices == nullptr ||
            chunk.indices == nullptr)
        {
            // The batch is skipped, but cursor must still pass it, or the next batch would be
            // drawn from this one's instances.
            cursor += n;
            continue;
        }
        const uint32_t jobs = GetFillJobCount(n);
        dynamic_array<BillboardFillJob> records(kMemTempJobAlloc);
        records.resize_uninitialized(jobs);
        const uint32_t share = n / jobs;
        for (uint32_t j = 0; j < jobs; ++j)
        {
            const uint32_t first = cursor + j * share;
            // The last job also takes the remainder: 1537 instances make 3 jobs with a share of
            // 512, and the last one fills 513.
            const uint32_t end = j + 1 == jobs ? cursor + n : first + share;
            const uint32_t before = first - cursor;
            records[j] = BillboardFillJob{instances.data(), first, end, cursor,
                                          static_cast<uint8_t*>(chunk.vertices) + size_t(before) * vertexCount * kBillboardVertexStride,
                                          chunk.indices + size_t(before) * indexCount};
        }
        JobFence fence;
        ScheduleJobForEach(fence, &BillboardFillJobFunc, records.data(), jobs);
        // The jobs write into the chunk and read records and instances, so they must finish before
        // the chunk is released and records goes out of scope.
        SyncJobFence(fence);
        vbo.ReleaseChunk(chunk, n * vertexCount, n * indexCount);
        ApplyAssetProperties(device, data);
        vbo.DrawChunk(chunk, channels, kBillboardVertexStride, Declaration(device));
        cursor += n;
    }
}
}
