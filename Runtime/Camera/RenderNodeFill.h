#pragma once
// Building blocks that turn a renderer into a render node: the block copy of its data, its probe
// lighting, and its material list. The main-thread forms may load objects; the threaded forms use
// only objects already in memory and report failure, so that the renderer can be filled again on
// the main thread.
//
// The fills ask the reflection probes and the proxy volume manager directly: without their
// managers a node has no own reflection probe and no proxy volume.
#include <cstdint>
#include "Runtime/Camera/RenderNode.h"

struct LightProbeContext;
struct NodeMaterialRun;
struct PageBlock;
class RenderNodeQueue;
class SharedMaterialData;

enum MaterialAcquireResult : int32_t
{
    // The entry holds the material's shared data (one reference taken) and its custom queue.
    kMaterialAcquired = 0,
    // No such material: the default material stands in.
    kMaterialMissing = 1,
    // Threaded form only: the material is not in memory or its shared data is not built and current.
    kMaterialNotReady = 2,
};

// The per-renderer argument of the fills.
struct NodeFillRequest
{
    BaseRenderer* renderer;
    float lodFade;
    uint32_t nodeIndex;
    PageBlock* pageBlock;
    // The preparation's probe snapshot; null: the fill captures its own.
    const LightProbeContext* lightProbeContext = nullptr;
    // False for nodes that need no lighting (shadow casters): probe interpolation is skipped.
    bool fillLighting = true;
};

// Resets the node's derived fields and copies the renderer data in one block; takes a reference
// on the custom properties sheet.
void CopyRendererData(const BaseRenderer& renderer, RenderNode& node, float lodFade);
// Clears reflection and light probe usage, proxy volume index and own probe slot.
void ClearProbeUsage(RenderNode& node);
// Probe lighting from objects already in memory. Updates the renderer's light probe index (the
// hint of the next search) unless its index is fixed. Job-safe.
void FillNodeLightingThreaded(BaseRenderer& renderer, const LightProbeContext& context, RenderNode& node);
// The material list, loading materials when needed; missing ones become the default material.
// Main thread only. False (count 0) only when the queue's pages have no room for the list.
[[nodiscard]] bool FillNodeMaterials(const BaseRenderer& renderer, PageBlock& pageBlock, RenderNode& node);
// As FillNodeMaterials from materials already in memory and built. False (with every reference
// taken for this node released) when any is not, or when the pages have no room. Job-safe.
[[nodiscard]] bool TryFillNodeMaterialsThreaded(const BaseRenderer& renderer, PageBlock& pageBlock, RenderNode& node);
// As above, the references taken through the job's run; a failure flushes the run first.
[[nodiscard]] bool TryFillNodeMaterialsThreaded(const BaseRenderer& renderer, PageBlock& pageBlock, RenderNode& node, NodeMaterialRun& run);
// The main-thread full fill of node request.nodeIndex; answers that index, or -1 (nothing held)
// when the material list finds no room in the pages.
int32_t FillRenderNodeForRenderer(RenderNode* nodes, const NodeFillRequest& request);

// Takes `size` bytes (a multiple of 8) from the block, starting a page of max(size, 32 KB) when
// they do not fit. Null when the allocator refuses a page.
void* AllocateFromPageBlock(PageBlock& block, uint32_t size);
