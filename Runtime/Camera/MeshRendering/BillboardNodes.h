#pragma once
// Render nodes of BillboardRenderer (renderer type 9): a node carries a BillboardNodeData from the
// queue's page block holding its own reference on the asset's record, drawn by the billboard draw
// routines and released by its clean-up callback. Also the shadow passes' billboard views.
#include <cstdint>
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Transfer/InstanceID.h"

class BillboardAsset;
struct Matrix4x4f;
struct ShaderPassContext;
struct Vector3f;

// -1 without an asset, without a material that exists, or with a record that cannot be drawn.
int32_t AddBillboardRendererAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);
// The node of any renderer that draws one billboard of `asset` (whose record can be drawn) with the
// billboard draw callbacks; -1 when no node or page could be had.
int32_t FillBillboardNode(RenderNode* nodes, const NodeFillRequest& request, const BillboardAsset& asset, float scaleX, float scaleY, float yaw, float fourth,
                          InstanceID rendererID);

void DrawBillboardNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
void DrawBillboardNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args);
void CleanupBillboardNode(RenderNodeQueue& queue, uint32_t nodeIndex);

// Billboards cast their shadows facing the shadow view, not the camera. A shadow pass begins a
// view (keeping the parameters in force in the pass context and on the device), applies each of
// its views (a cube face faces its light's position; a cascade or spot view faces its plane) and
// ends it, which puts the kept parameters back.
void BeginShadowBillboardView(ShaderPassContext& context);
void ApplyShadowBillboardView(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);
void EndShadowBillboardView();
