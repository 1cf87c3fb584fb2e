#pragma once
// Render nodes of LineRenderer (renderer type 7): the fills of the render-node preparation, in
// their job and main-thread forms, and the single-renderer fill. A node carries a LineDrawData
// taken from the preparation's page block that names the range the line's geometry job wrote in
// the pass's chunk, with the vertex count that was scheduled; lines with fewer than two points,
// or that got no range, get no node. Also the visible-lines callback that schedules the jobs.
#include <cstdint>
#include "Runtime/Camera/RenderNodePrepare.h"

class LineRenderer;
struct LineDrawData;

// The line's recorded range: chunk, byte offset, vertex kind and the scheduled vertex count.
void FillLineDrawData(const LineRenderer& renderer, LineDrawData& data);

void PrepareLineRendererNodesJob(RenderNodePrepareContext& context);
void PrepareLineRendererNodesMainThread(RenderNodePrepareContext& context);
// The node index, or -1 for a line without a range (fewer than two points included).
int32_t AddLineRendererAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);

// Both fills, the single-renderer fill and the visible-lines callback; the second removes them.
void RegisterLineRendererNodeCallbacks();
void UnregisterLineRendererNodeCallbacks();
