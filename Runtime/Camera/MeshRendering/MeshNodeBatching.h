#pragma once
// Batched drawing of mesh render nodes. The render loops hand runs of visible nodes that share a
// material pass to their renderer's batch callback; mesh renderers and the mesh-drawing
// intermediate renderers use RenderMeshNodesBatch, which picks for each stretch of nodes the
// cheapest way to draw them: instancing, one draw over the adjacent sub-meshes of a statically
// batched mesh, dynamic batching of small meshes into the device's dynamic buffer through
// geometry jobs, or one draw per node.
//
// The nodes of mesh kinds (renderer type 1 and the per-frame kinds from 11 on) carry their
// MeshRenderingData at the start of their custom data. Render thread only; the vertex jobs read
// the meshes' CPU-side data, on which a reference is held until the jobs are done.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"

class GfxDevice;
class RenderNodeQueue;
struct RenderNode;
struct RenderNodeDrawArgs;
struct MeshRenderingData;
struct MeshBuffers;
struct SharedMeshData;
struct SubMesh;

// A stretch of nodes to draw with one pass.
struct MeshNodeBatch
{
    const BatchItem* items;
    uint32_t count;
    bool allowDynamicBatching;
    const InstancingLayout* instancing;   // null: the pass is not instanced
};

// Meshes above these are drawn alone; a dynamic batch stays within 16-bit indices.
const uint32_t kMaxDynamicBatchMeshVertices = 300;
const uint32_t kMaxDynamicBatchVertexAttributes = 900;
const uint32_t kMaxDynamicBatchVertices = 65535;
const uint32_t kMaxDynamicBatchIndices = 32000;
const uint32_t kMaxDynamicBatchMeshIndices = 31999;
const uint32_t kMaxMeshesPerBatchJob = 64;
const uint32_t kMaxBatchJobsPerPass = 88;

void RenderMeshNodesBatch(const RenderNodeQueue& queue, const MeshNodeBatch& batch, uint32_t channels);
// The batch callback mesh nodes install: the node indices with the sub-meshes of `args`.
void RenderMeshNodesBatchCallback(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args);

// One draw over the sub-meshes of a statically batched mesh; adjacent index ranges share a range.
void DrawStaticBatchRanges(GfxDevice& device, const SharedMeshData& mesh, const MeshBuffers& buffers, const BatchItem* items, uint32_t count,
                           const Matrix4x4f& objectToWorld);
// Transforms the nodes' sub-meshes into the device's dynamic buffer with geometry jobs and draws
// them with the identity world matrix. `formatKey` holds the first mesh's channel formats.
void DynamicBatchNodes(GfxDevice& device, const RenderNode* nodes, const BatchItem* items, uint32_t count, uint32_t channels,
                       uint32_t availableChannels, const ChannelFormats& formatKey, int32_t topology);
// The geometry-job function of DynamicBatchNodes: writes the vertices and indices of one job.
void DynamicBatchJob(void* jobs, uint32_t jobIndex);

// Where one mesh's vertices are, restricted to the channels of channelMask.
void CopyBatchVertexSource(const SharedMeshData& mesh, BatchVertexSource& out, uint32_t channelMask);
// The nodes of the queue as instancing reads them.
InstanceNodeView MakeInstanceNodeView(const RenderNodeQueue& queue);
// Mesh preparation for instanced draws: the node's MeshRenderingData buffers and sub-mesh range.
bool PrepareMeshNodeBuffers(const void* meshRenderingData, uint32_t channels, int32_t subMesh, InstancedMeshBuffers& buffers, DrawBuffersRange& range);

