#pragma once
// Render nodes of SpriteRenderer (renderer type 3). A sprite is not drawn from its own device
// buffers: each pass copies its vertices into the device's dynamic buffer, with the renderer's
// colour and flips baked in, one chunk per node or one per run of nodes that batch together.
// Each node carries a SpriteRenderNodeData from the preparation's page block, holding one
// reference to the render data's geometry and one to its buffer set for the frame.
//
// Threads: the job fill reads renderers and takes atomic references only; renderers whose data
// is not ready, or whose materials are not loaded, go to the main-thread fill, which may prepare
// and upload. Draw callbacks run on the thread that draws the nodes and read only the records.
#include <cstdint>
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Math/ColorRGBAf.h"

class RenderNodeQueue;
struct DeviceStencilState;
struct MeshGpuBuffers;
struct RenderNodeDrawArgs;
struct SharedMeshData;
class SpriteRenderData;

struct SpriteRenderNodeData
{
    MeshGpuBuffers* meshBuffers;
    SharedMeshData* sharedData;
    ColorRGBAf color;
    uint8_t flipX;
    uint8_t flipY;
    // The interaction as drawn: 0 none, 1 visible inside masks, 2 visible outside them.
    int32_t maskInteraction;

    static void Draw(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
    static void Release(RenderNodeQueue& queue, uint32_t nodeIndex);
};

// Batching flags of the culling fills: bit 0 lets the render loop hand runs of equal nodes to the
// batch callback. The single-renderer fill sets 1.
const uint32_t kSpriteNodeBatchFlags = 3;
const uint32_t kSpriteNodeSingleFlags = 1;

// The limits of a dynamic batch: the node that starts a run has at most 300 vertices, 900
// vertex-channel products and 31999 indices; a run holds at most 65535 vertices and 32000 indices.
const uint32_t kSpriteBatchStartMaxVertices = 300;
const uint32_t kSpriteBatchStartMaxChannelProducts = 900;
const uint32_t kSpriteBatchStartMaxIndices = 31999;
const uint32_t kSpriteBatchMaxVertices = 65535;
const uint32_t kSpriteBatchMaxIndices = 32000;

// The batch callback: runs of consecutive nodes with equal mask interaction and vertex layout
// within the limits are drawn as one chunk; the others are drawn alone.
void DrawSpriteRenderNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args);
// Tests: the batch callback writes with 128-bit registers even where AVX2 is available.
void SetSpriteBatchNarrowWritesForTests(bool narrow);

// A reference on the render data's geometry when it can be drawn (one sub-mesh, indices and
// vertices), else null (the reference taken to look is dropped again). Incomplete geometry is
// reported.
SharedMeshData* AcquireDrawableGeometry(const SpriteRenderData& renderData);

void PrepareSpriteRenderNodesJob(RenderNodePrepareContext& context);
void PrepareSpriteRenderNodesMainThread(RenderNodePrepareContext& context);
// The node index, or -1 (more than one material logs a warning; no sprite, no drawable geometry).
int32_t AddSpriteRendererAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);

void RegisterSpriteRenderNodeCallbacks();
void UnregisterSpriteRenderNodeCallbacks();

// The sprite renderer's own table of the three mask-interaction stencil states, made through the
// calling thread's device once graphics are up; cleared when the device goes.
void CreateSpriteMaskStencilStates();
void ClearSpriteMaskStencilStates();
// The state of interaction 0, 1 or 2; null outside them and before the states are made.
const DeviceStencilState* GetSpriteMaskStencilState(int32_t interaction);
