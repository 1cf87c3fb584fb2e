#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include <cstddef>
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/MeshRendering/Internal/MeshNodeAccess.h"
#include "Runtime/Camera/MeshRendering/MeshNodeDrawCallbacks.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const int kHullStage = 4;
const int kDomainStage = 5;
const int kStaticRangesOnStack = 63;

// One node's mesh as the batching decisions see it.
struct MeshCandidate
{
    const MeshRenderingData* data;
    const SharedMeshData* shared;
    const SubMesh* subMesh;
    MeshBuffers buffers;
    DrawBuffersRange range;
    // Index count with one more for a strip, as the limits count it.
    uint32_t indexCount;
    uint32_t vertexCount;
    int32_t topology;
    uint32_t meshChannels;
};

bool DescribeMesh(const RenderNode& node, const BatchItem& item, uint32_t channels, MeshCandidate& out)
{
    if (!meshnodes::DrawsMesh(node) || node.customData == nullptr)
        return false;
    out.data = meshnodes::MeshDataOf(node);
    out.shared = meshnodes::SharedDataOf(node);
    if (!GetMeshBuffers(*out.data, channels, uint32_t(std::max(item.subMesh, 0)), out.buffers, out.range, false))
        return false;
    if (out.shared == nullptr || out.shared->m_SubMeshes.empty())
        return false;
    out.subMesh = &meshnodes::ClampedSubMesh(*out.shared, item.subMesh);
    out.topology = out.subMesh->topology;
    out.indexCount = out.subMesh->indexCount + (out.topology == kMeshTopologyTriangleStrip ? 1u : 0u);
    out.vertexCount = out.subMesh->vertexCount;
    out.meshChannels = out.shared->m_VertexData.GetChannelMask();
    return true;
}

// The references a mesh description is made from: two nodes whose records hold the same ones and
// draw the same sub-mesh are described alike while the pass stays bound.
bool DescribesAlike(const MeshRenderingData& a, const MeshRenderingData& b)
{
    return a.sharedMeshData == b.sharedMeshData && a.gpuBuffers == b.gpuBuffers && a.additionalSharedMeshData == b.additionalSharedMeshData &&
           a.additionalGpuBuffers == b.additionalGpuBuffers && a.firstExtraBuffer == b.firstExtraBuffer;
}

// A run's last description, kept for the next node of the same mesh: the buffer and declaration
// lookups are then made once per stretch of one mesh instead of once per node. Its record is that
// of the stretch's first node; the later ones hold the same references.
struct LastDescription
{
    MeshCandidate mesh;
    int32_t subMesh = 0;
    bool valid = false;
};

// The node's description, kept in `last` for the nodes after it; null when the node draws no mesh.
const MeshCandidate* DescribeMeshOnce(const RenderNode& node, const BatchItem& item, uint32_t channels, LastDescription& last)
{
    if (last.valid && meshnodes::DrawsMesh(node) && node.customData != nullptr && item.subMesh == last.subMesh &&
        DescribesAlike(*meshnodes::MeshDataOf(node), *last.mesh.data))
        return &last.mesh;
    last.valid = DescribeMesh(node, item, channels, last.mesh);
    last.subMesh = item.subMesh;
    return last.valid ? &last.mesh : nullptr;
}

uint32_t StripExtra(int32_t topology, uint32_t extra)
{
    return topology == kMeshTopologyTriangleStrip ? extra : 0u;
}

// How many items from `first` on draw as one static-batch stretch (at least 1).
uint32_t StaticStretchLength(const RenderNode* nodes, const MeshNodeBatch& batch, uint32_t first, uint32_t channels, const MeshCandidate& start)
{
    uint32_t indexTotal = start.subMesh->indexCount + StripExtra(start.topology, 3);
    uint32_t n = 1;
    for (uint32_t j = first + 1; j < batch.count; ++j, ++n)
    {
        const RenderNode& node = nodes[batch.items[j].nodeIndex];
        MeshCandidate next;
        if (node.meshIndex != nodes[batch.items[first].nodeIndex].meshIndex || !DescribeMesh(node, batch.items[j], channels, next))
            break;
        if (next.shared != start.shared || next.topology != start.topology || next.buffers.indexBuffer != start.buffers.indexBuffer)
            break;
        if ((channels & next.meshChannels) != (channels & start.meshChannels))
            break;
        indexTotal += next.subMesh->indexCount + StripExtra(next.topology, 3);
        if (indexTotal > GfxDevice::GetDynamicBatchingLimit())
            break;
    }
    return n;
}

// The per-mesh conditions of dynamic batching that every member of a batch meets.
bool MeshCanJoinDynamicBatch(const RenderNode& node, const MeshCandidate& mesh, uint32_t channels)
{
    if (meshnodes::IsMirrored(node) || mesh.data->additionalSharedMeshData != nullptr)
        return false;
    if (mesh.vertexCount > kMaxDynamicBatchMeshVertices || mesh.vertexCount * uint32_t(__builtin_popcount(channels)) > kMaxDynamicBatchVertexAttributes)
        return false;
    const VertexData& vertices = mesh.shared->m_VertexData;
    const uint64_t indexEnd = uint64_t(mesh.subMesh->firstByte) + 2ull * mesh.subMesh->indexCount;
    if (vertices.GetData() == nullptr || indexEnd > mesh.shared->m_IndexBuffer.size() || !IsLayoutDynamicBatchable(vertices.GetChannels()))
        return false;
    // The vertex transform must be able to write this layout with the pass's defaults.
    BatchVertexSource source;
    CopyBatchVertexSource(*mesh.shared, source, channels);
    const uint32_t defaults = channels & GetGraphicsCaps().vertexChannelMask & ~mesh.meshChannels;
    return CanTransformBatchVertices(source, channels & mesh.meshChannels & kBatchExtraChannels, meshnodes::DefaultedChannelFlags(defaults));
}

// How many items from `first` on form one dynamic batch (1 when the first draws alone).
uint32_t DynamicBatchLength(const RenderNode* nodes, const MeshNodeBatch& batch, uint32_t first, uint32_t channels, const MeshCandidate& start)
{
    const RenderNode& firstNode = nodes[batch.items[first].nodeIndex];
    if (!batch.allowDynamicBatching || start.indexCount > kMaxDynamicBatchMeshIndices || start.topology == kMeshTopologyLineStrip)
        return 1;
    if (!MeshCanJoinDynamicBatch(firstNode, start, channels))
        return 1;
    uint32_t vertexTotal = start.vertexCount;
    uint32_t indexTotal = start.subMesh->indexCount + StripExtra(start.topology, 3);
    uint32_t n = 1;
    for (uint32_t j = first + 1; j < batch.count; ++j, ++n)
    {
        const RenderNode& node = nodes[batch.items[j].nodeIndex];
        MeshCandidate next;
        if (node.rendererData.staticBatchInfo.subMeshCount != 0 || !DescribeMesh(node, batch.items[j], channels, next))
            break;
        if (next.topology != start.topology || !MeshCanJoinDynamicBatch(node, next, channels))
            break;
        vertexTotal += next.vertexCount;
        indexTotal += next.subMesh->indexCount + StripExtra(next.topology, 3);
        if (vertexTotal > kMaxDynamicBatchVertices || indexTotal > kMaxDynamicBatchIndices)
            break;
        if (!SameBatchChannelFormats(channels, start.shared->m_VertexData.GetChannels(), next.shared->m_VertexData.GetChannels()))
            break;
        if ((channels & next.meshChannels) != (channels & start.meshChannels))
            break;
    }
    return n;
}

// Each draw of a run goes through the device and its driver, which sweep the caches: the nodes a
// few items ahead, filled on worker threads, and then their mesh records are fetched ahead. Of a
// node only what the loop reads is fetched: its world matrix, and the run from its transform type
// to its draw callback (custom properties, type byte, mesh data).
const uint32_t kPrefetchNodeAhead = 4;
const uint32_t kPrefetchMeshAhead = 2;

void PrefetchDrawnLines(const RenderNode& node)
{
    PrefetchBytes(&node.rendererData.worldMatrix, sizeof(node.rendererData.worldMatrix));
    const char* first = reinterpret_cast<const char*>(&node.rendererData.transformType);
    const char* end = reinterpret_cast<const char*>(&node.drawCallback) + sizeof(node.drawCallback);
    PrefetchBytes(first, size_t(end - first));
}

void PrefetchAheadOfItem(const RenderNode* nodes, const MeshNodeBatch& batch, uint32_t i)
{
    if (i + kPrefetchNodeAhead < batch.count)
        PrefetchDrawnLines(nodes[batch.items[i + kPrefetchNodeAhead].nodeIndex]);
    if (i + kPrefetchMeshAhead < batch.count)
    {
        const void* data = nodes[batch.items[i + kPrefetchMeshAhead].nodeIndex].customData;
        if (data != nullptr)
            PrefetchBytes(data, sizeof(MeshRenderingData));
    }
}

// The plain mesh callback would look up the same buffers the description found: they are drawn
// as it would draw them.
[[gnu::always_inline]] inline void DrawPlainMesh(GfxDevice& device, const RenderNode& node, const MeshCandidate& mesh)
{
    if (node.rendererData.customProperties != nullptr)
        device.SetShaderPropertiesCopied(node.rendererData.customProperties);
    device.DrawBuffers(mesh.buffers.indexBuffer, mesh.buffers.streams, mesh.buffers.streamCount, &mesh.range, 1, mesh.buffers.declaration);
}

// Answers whether the device state the description depends on is as it was: true after the
// plain mesh draw, false after a callback of another kind (which may bind anything).
bool DrawAlone(GfxDevice& device, const RenderNodeQueue& queue, const RenderNode& node, const BatchItem& item, uint32_t channels, const MeshCandidate& mesh)
{
    device.SetWorldMatrixAndType(node.rendererData.worldMatrix, int32_t(node.rendererData.transformType));
    if (node.drawCallback == nullptr)
        return true;
    if (node.drawCallback == &DrawMeshNode)
    {
        DrawPlainMesh(device, node, mesh);
        return true;
    }
    RenderNodeDrawArgs args;
    args.channels = channels;
    args.subMesh = item.subMesh;
    node.drawCallback(queue, uint32_t(item.nodeIndex), args);
    return false;
}

// Draws the items from `i` on that each draw alone through the plain mesh callback with the
// last description (the same mesh records, the same sub-mesh, no static batch) and answers the
// first item that does not; the caller's loop takes every other case. Such runs are most of a
// pass without dynamic batching, and this loop is their short path: the driver's draw between
// two nodes pushes the code out of the cache, and the general loop's branches spread every node's
// draw over many more lines.
[[gnu::noinline]] uint32_t DrawRepeatedMeshes(GfxDevice& device, const RenderNode* nodes, const MeshNodeBatch& batch, uint32_t i, const LastDescription& last)
{
    const MeshCandidate& mesh = last.mesh;
    for (; i < batch.count; ++i)
    {
        const BatchItem& item = batch.items[i];
        const RenderNode& node = nodes[item.nodeIndex];
        if (!meshnodes::DrawsMesh(node) || node.customData == nullptr || item.subMesh != last.subMesh || node.drawCallback != &DrawMeshNode ||
            node.rendererData.staticBatchInfo.subMeshCount != 0 || !DescribesAlike(*meshnodes::MeshDataOf(node), *mesh.data))
            break;
        PrefetchAheadOfItem(nodes, batch, i);
        device.SetWorldMatrixAndType(node.rendererData.worldMatrix, int32_t(node.rendererData.transformType));
        DrawPlainMesh(device, node, mesh);
    }
    return i;
}
}

void CopyBatchVertexSource(const SharedMeshData& mesh, BatchVertexSource& out, uint32_t channelMask)
{
    const VertexData& vertices = mesh.m_VertexData;
    out = BatchVertexSource();
    out.channelMask = vertices.GetChannelMask() & (channelMask | kChannelMaskVertex);
    for (int c = 0; c < kShaderChannelCount; ++c)
        out.channels[c] = (out.channelMask & (1u << c)) ? vertices.GetChannel(c) : ChannelInfo();
    for (int s = 0; s < kBatchVertexStreamCount; ++s)
        out.streams[s] = BatchVertexStream{vertices.GetStream(s).offset, vertices.GetStream(s).stride};
    out.data = vertices.GetData();
    out.value = 0;
}

InstanceNodeView MakeInstanceNodeView(const RenderNodeQueue& queue)
{
    InstanceNodeView view;
    view.nodes = reinterpret_cast<const uint8_t*>(queue.GetNodes());
    view.stride = sizeof(RenderNode);
    view.objectToWorldOffset = offsetof(RenderNode, rendererData) + offsetof(RendererData, worldMatrix);
    view.transformTypeOffset = offsetof(RenderNode, rendererData) + offsetof(RendererData, transformType);
    view.customPropertiesOffset = offsetof(RenderNode, rendererData) + offsetof(RendererData, customProperties);
    view.propertiesHashOffset = offsetof(RenderNode, customPropertiesHash);
    view.lodFadeOffset = offsetof(RenderNode, lodFade);
    view.meshIndexOffset = offsetof(RenderNode, meshIndex);
    view.customDataOffset = offsetof(RenderNode, customData);
    return view;
}

bool PrepareMeshNodeBuffers(const void* meshRenderingData, uint32_t channels, int32_t subMesh, InstancedMeshBuffers& buffers, DrawBuffersRange& range)
{
    if (meshRenderingData == nullptr)
        return false;
    MeshBuffers mesh;
    if (!GetMeshBuffers(*static_cast<const MeshRenderingData*>(meshRenderingData), channels, uint32_t(std::max(subMesh, 0)), mesh, range, false))
        return false;
    buffers.indexBuffer = mesh.indexBuffer;
    buffers.streamCount = mesh.streamCount;
    for (int s = 0; s < mesh.streamCount && s < 4; ++s)
        buffers.streams[s] = mesh.streams[s];
    buffers.declaration = mesh.declaration;
    return true;
}

void DrawStaticBatchRanges(GfxDevice& device, const SharedMeshData& mesh, const MeshBuffers& buffers, const BatchItem* items, uint32_t count,
                           const Matrix4x4f& objectToWorld)
{
    device.BatchedDrawNotify(1);
    device.SetWorldMatrixAndType(objectToWorld, 0);
    const bool tessellating = device.IsShaderActive(kHullStage) || device.IsShaderActive(kDomainStage);
    DrawBuffersRange onStack[kStaticRangesOnStack];
    dynamic_array<DrawBuffersRange> onHeap(kMemTempAlloc);
    DrawBuffersRange* ranges = onStack;
    if (count >= uint32_t(kStaticRangesOnStack))
    {
        onHeap.resize_uninitialized(count);
        ranges = onHeap.data();
    }
    uint32_t rangeCount = 0;
    uint32_t previousEnd = 0;
    int32_t previousTopology = -1;
    for (uint32_t i = 0; i < count; ++i)
    {
        const SubMesh& subMesh = meshnodes::ClampedSubMesh(mesh, items[i].subMesh);
        const bool adjacent = rangeCount > 0 && previousEnd == subMesh.firstByte && previousTopology == subMesh.topology;
        // Quads without a tessellation stage draw from their triangle copies, which are not
        // adjacent to one another: they keep a range each.
        const bool mergeable = subMesh.topology == kMeshTopologyTriangles || (tessellating && subMesh.topology == kMeshTopologyQuads);
        if (adjacent && mergeable)
        {
            DrawBuffersRange& range = ranges[rangeCount - 1];
            range.indexCount += subMesh.indexCount;
            const uint32_t end = std::max(range.firstVertex + range.vertexCount, subMesh.firstVertex + subMesh.vertexCount);
            range.firstVertex = std::min(range.firstVertex, subMesh.firstVertex);
            range.vertexCount = end - range.firstVertex;
        }
        else
        {
            DrawBuffersRange& range = ranges[rangeCount++];
            range = DrawBuffersRange();
            range.topology = uint32_t(subMesh.topology);
            range.firstIndexByte = subMesh.firstByte;
            range.indexCount = subMesh.indexCount;
            range.firstVertex = subMesh.firstVertex;
            range.vertexCount = subMesh.vertexCount;
            const int32_t substituted = tessellating ? kMeshTopologyTriangleStrip : kMeshTopologyQuads;
            if (subMesh.topology == substituted)
            {
                range.topology = kMeshTopologyTriangles;
                range.firstIndexByte = subMesh.triangulatedFirstByte;
                range.indexCount = subMesh.triangulatedIndexCount;
            }
        }
        previousEnd = subMesh.firstByte + 2 * subMesh.indexCount;
        previousTopology = subMesh.topology;
    }
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, ranges, int(rangeCount), buffers.declaration);
    device.BatchedDrawNotify(0);
}

void RenderMeshNodesBatch(const RenderNodeQueue& queue, const MeshNodeBatch& batch, uint32_t channels)
{
    if (batch.count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    if (batch.instancing != nullptr)
    {
        DrawInstancedNodes(device, *batch.instancing, MakeInstanceNodeView(queue), batch.items, batch.count, channels, PrepareMeshNodeBuffers);
        return;
    }
    const RenderNode* nodes = queue.GetNodes();
    if (const ShaderPropertySheet* sheet = nodes[batch.items[0].nodeIndex].rendererData.customProperties)
        device.SetShaderPropertiesCopied(sheet);
    channels = FillChannelMaskGaps(channels);
    LastDescription last;
    uint32_t i = 0;
    while (i < batch.count)
    {
        PrefetchAheadOfItem(nodes, batch, i);
        const RenderNode& node = nodes[batch.items[i].nodeIndex];
        const MeshCandidate* described = DescribeMeshOnce(node, batch.items[i], channels, last);
        if (described == nullptr)
        {
            ++i;
            continue;
        }
        const MeshCandidate& mesh = *described;
        if (node.rendererData.staticBatchInfo.subMeshCount != 0)
        {
            const uint32_t n = StaticStretchLength(nodes, batch, i, channels, mesh);
            DrawStaticBatchRanges(device, *mesh.shared, mesh.buffers, batch.items + i, n, node.rendererData.worldMatrix);
            last.valid = false;
            i += n;
            continue;
        }
        const uint32_t n = DynamicBatchLength(nodes, batch, i, channels, mesh);
        if (n >= 2)
        {
            ChannelFormats formats;
            ExtractChannelFormats(mesh.shared->m_VertexData, formats);
            DynamicBatchNodes(device, nodes, batch.items + i, n, channels, channels & mesh.meshChannels, formats, mesh.topology);
            last.valid = false;
            i += n;
            continue;
        }
        last.valid = DrawAlone(device, queue, node, batch.items[i], channels, mesh) && last.valid;
        ++i;
        if (last.valid && !batch.allowDynamicBatching)
            i = DrawRepeatedMeshes(device, nodes, batch, i, last);
    }
}

void RenderMeshNodesBatchCallback(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args)
{
    dynamic_array<BatchItem> items(kMemTempAlloc);
    items.resize_uninitialized(nodeCount);
    for (uint32_t k = 0; k < nodeCount; ++k)
        items[k] = BatchItem{int32_t(nodeIndices[k]), args.subMeshes != nullptr ? args.subMeshes[k] : args.subMesh};
    const MeshNodeBatch batch = {items.data(), nodeCount, args.allowDynamicBatching, args.instancing};
    RenderMeshNodesBatch(queue, batch, args.channels);
}
