/*
 * Turns a billboard into a render node and later draws and releases it. A renderer that passes the
 * checks has its scale, heading and wind value copied into page-block memory, so drawing reads the
 * node and not the renderer. The node holds one reference on the asset's record from its filling
 * until its clean-up. The shadow view calls share a per-thread scope and must run on one thread in
 * the order begin, apply, end.
 */
#include "Runtime/Camera/MeshRendering/BillboardNodes.h"
#include "Runtime/Camera/MeshRendering/BillboardDrawing.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include "Runtime/Graphics/Billboards/BillboardShaderInputs.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// Rounded up to a multiple of 8: 28 bytes would take 32, and 32 stays 32.
const uint32_t kBillboardNodeDataBytes = (sizeof(BillboardNodeData) + 7u) & ~7u;
const uint32_t kBillboardNodeFlags = 1u;

// Shadow views are rendered one at a time on the thread that renders the camera.
thread_local BillboardCameraScope t_ShadowScope;

void ApplyNodeProperties(const RenderNode& node)
{
    if (node.rendererData.customProperties != nullptr)
        GetGfxDevice().SetShaderPropertiesCopied(node.rendererData.customProperties);
}
}

int32_t AddBillboardRendererAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    BillboardRenderer* renderer = BillboardRenderer::FromBase(&base);
    if (renderer == nullptr || request.pageBlock == nullptr)
        return -1;
    const BillboardAsset* asset = renderer->GetBillboard();
    const InstanceID material = renderer->GetMaterialID(0);
    if (asset == nullptr || material == kInstanceIDNone)
        return -1;
    // Checked here once per asset change rather than per draw: no vertices, no indices, more
    // vertices than 16-bit indices reach, or an index past the vertices.
    if (!asset->IsDrawable())
        return -1;
    // An id that is set may still name an object that no longer exists, so the lookup is needed
    // besides the test for none.
    if (static_cast<Object*>(PPtr<Object>::FromInstanceID(material)) == nullptr)
        return -1;
    return FillBillboardNode(nodes, request, *asset, renderer->GetScaleX(), renderer->GetScaleY(), renderer->GetYaw(), renderer->GetBillboardWindValue(),
                             renderer->GetInstanceID());
}

int32_t FillBillboardNode(RenderNode* nodes, const NodeFillRequest& request, const BillboardAsset& asset, float scaleX, float scaleY, float yaw, float fourth,
                          InstanceID rendererID)
{
    if (request.pageBlock == nullptr)
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return -1;
    RenderNode& node = nodes[index];
    // The node is filled before its data is allocated, so a failure here has to give back the
    // references that filling took.
    void* memory = AllocateFromPageBlock(*request.pageBlock, kBillboardNodeDataBytes);
    if (memory == nullptr)
    {
        ReleaseRenderNodeReferences(node);
        return -1;
    }
    // The record's reference is acquired only once there is memory to hold it; the failure paths
    // above therefore have none to release.
    node.customData = new (memory) BillboardNodeData{asset.AcquireSharedBillboardData(), scaleX, scaleY, yaw, fourth, rendererID};
    node.drawCallback = &DrawBillboardNode;
    node.batchedDrawCallback = &DrawBillboardNodes;
    node.cleanupCallback = &CleanupBillboardNode;
    node.drawFlags = kBillboardNodeFlags;
    return index;
}

void DrawBillboardNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    ApplyNodeProperties(node);
    BillboardRendering::DrawSingle(node, args.channels);
}

void DrawBillboardNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args)
{
    if (nodeCount == 0)
        return;
    // The first node's sheet serves the whole batch; the sheets of the later nodes are not looked
    // at here.
    ApplyNodeProperties(queue.GetNode(nodeIndices[0]));
    if (nodeCount == 1)
        BillboardRendering::DrawSingle(queue.GetNode(nodeIndices[0]), args.channels);
    else
        BillboardRendering::DrawBatch(queue, nodeIndices, nodeCount, args.channels);
}

void CleanupBillboardNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    BillboardNodeData* data = static_cast<BillboardNodeData*>(node.customData);
    // Clearing the pointer after the release makes a second clean-up of the same node do nothing.
    // The data's memory belongs to the page block and is not freed here.
    if (data != nullptr && data->data != nullptr)
    {
        data->data->Release();
        data->data = nullptr;
    }
}

void BeginShadowBillboardView(ShaderPassContext& context)
{
    // Without a device (tools, tests of the shadow pass alone) there is nothing to keep; the
    // scope stays unapplied and its end restores nothing.
    if (!IsGfxDevice())
    {
        // Replaces whatever an earlier view on this thread left in the scope.
        t_ShadowScope = BillboardCameraScope();
        return;
    }
    t_ShadowScope.Begin(context.keywords, GetGfxDevice().GetBuiltinParamValues());
}

void ApplyShadowBillboardView(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    t_ShadowScope.Apply(faceCameraPosition, worldToCamera, cameraPosition);
}

void EndShadowBillboardView()
{
    t_ShadowScope.End();
}
