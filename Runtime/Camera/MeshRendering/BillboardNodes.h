#pragma once
// Render nodes of BillboardRenderer (renderer type 9): a node carries a BillboardNodeData from the
// queue's page block holding its own reference on the asset's record, drawn by the billboard draw
// routines and released by its clean-up callback. Also the shadow passes' billboard hooks, which
// face billboards to each shadow view and put the camera's parameters back after it.
#include <cstdint>
#include "Runtime/Camera/RenderNodePrepare.h"

// -1 without an asset, without a material that exists, or with a record that cannot be drawn.
int32_t AddBillboardRendererAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);

void DrawBillboardNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
void DrawBillboardNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args);
void CleanupBillboardNode(RenderNodeQueue& queue, uint32_t nodeIndex);

// The node fill; the second removes it.
void RegisterBillboardNodeCallbacks();
void UnregisterBillboardNodeCallbacks();
// The shadow passes' billboard hooks (one entry of the camera library's wiring).
void InstallShadowBillboardHooks();
void RemoveShadowBillboardHooks();
