#pragma once
// Render nodes of tilemap renderers (renderer type 4): a node lists the built chunks inside the
// renderer's visible cell rectangle in its sort order, each with one reference on its geometry.
// Drawing groups the chunks' meshes into batches by texture and vertex layout, and each batch
// goes to the device's dynamic buffer through geometry jobs that copy the meshes into world space;
// a batch is drawn before it would pass 65534 vertices, so its 16-bit indices always reach.
// Consecutive nodes with the same mask interaction share batches.
//
// Threads: the main-thread fill may evict chunks; the job fill only reads the chunk table and
// stamps last-used frames, and hands a renderer that needs eviction to the main thread. Drawing
// waits for each chunk's build before reading its meshes.
#include <cstdint>
#include "Modules/Tilemap/Rendering/TilemapChunks.h"
#include "Runtime/Camera/RenderNodePrepare.h"

class GfxDevice;
class RenderNodeQueue;
class TilemapRenderer;
struct DeviceStencilState;
struct RenderNode;
struct RenderNodeDrawArgs;

// The most vertices one tilemap draw holds: every index of it must be a 16-bit value below 65535.
const uint32_t kTilemapBatchMaxVertices = 65534;

struct TilemapRenderNodeData
{
    uint64_t chunkCount;
    int32_t maskInteraction;
    TilemapChunkData** chunks;
};

// Values outside 0-2 draw as 0.
int32_t SanitizeTilemapMaskInteraction(int32_t mask);

void PrepareTilemapRenderNodesMainThread(RenderNodePrepareContext& context);
void PrepareTilemapRenderNodesJob(RenderNodePrepareContext& context);
// The node index, or -1 when the renderer gets no node (more than one material: warned).
int32_t AddTilemapAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);
// The node's chunk list in sort order, each chunk stamped as used in `frame`.
void CollectVisibleChunks(TilemapRenderer& renderer, TilemapRenderNodeData& data, int32_t frame);

void DrawTilemapNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
void DrawTilemapNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args);
void ReleaseTilemapRenderNodeData(RenderNodeQueue& queue, uint32_t nodeIndex);

void CreateTilemapMaskStencilStates();
void ClearTilemapMaskStencilStates();
const DeviceStencilState* GetTilemapMaskStencilState(int32_t maskInteraction);

void RegisterTilemapRenderNodeCallbacks();
void UnregisterTilemapRenderNodeCallbacks();
