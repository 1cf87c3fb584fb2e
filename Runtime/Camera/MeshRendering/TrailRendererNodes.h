#pragma once
// Render nodes of TrailRenderer (renderer type 6): the fills of the render-node preparation, in
// their job and main-thread forms, and the single-renderer fill. A node carries a LineDrawData
// taken from the preparation's page block that names the range the trail's geometry job wrote,
// with the vertex count that was scheduled (recording may add points between the scheduling and
// the fill); trails without points, or that got no range, get no node. Also the visible-trails
// callback that expires points and schedules the jobs.
#include <cstdint>
#include "Runtime/Camera/RenderNodePrepare.h"

void PrepareTrailRendererNodesJob(RenderNodePrepareContext& context);
void PrepareTrailRendererNodesMainThread(RenderNodePrepareContext& context);
// The node index, or -1 for a trail without points or without a range.
int32_t AddTrailRendererAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);

// Both fills, the single-renderer fill and the visible-trails callback; the second removes them.
void RegisterTrailRendererNodeCallbacks();
void UnregisterTrailRendererNodeCallbacks();
