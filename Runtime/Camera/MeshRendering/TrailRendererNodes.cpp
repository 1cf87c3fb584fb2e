#include "Runtime/Camera/MeshRendering/TrailRendererNodes.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/MeshRendering/LineNodeDrawCallbacks.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Lines/TrailGeometryJobs.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint32_t kTrailDrawDataBytes = (sizeof(LineDrawData) + 7u) & ~7u;
const uint32_t kTrailNodeFlags = 1u;
// Up to this many visible trails the pointer list lives on the stack.
const uint32_t kTrailsOnStack = 249;

bool TrailHasRange(const TrailRenderer& renderer)
{
    return renderer.GetPositionCount() > 0 && renderer.GetGeometrySlot().vertexCount > 0;
}

// Node fields after the base data and materials; false when the page block has no room.
bool FinishTrailNode(RenderNode& node, const TrailRenderer& renderer, PageBlock& pageBlock)
{
    void* memory = AllocateFromPageBlock(pageBlock, kTrailDrawDataBytes);
    if (memory == nullptr)
        return false;
    LineDrawData* data = new (memory) LineDrawData();
    const LineGeometrySlot& slot = renderer.GetGeometrySlot();
    data->chunk = slot.chunk;
    data->vertexByteOffset = slot.vertexByteOffset;
    data->hasLightingData = slot.hasLightingData;
    data->vertexCount = slot.vertexCount;
    node.customData = data;
    node.drawFlags = kTrailNodeFlags;
    node.drawCallback = &DrawLineNode;
    node.batchedDrawCallback = &DrawLineNodesBatched;
    return true;
}

template<bool kJob>
void PrepareTrailRendererNodes(RenderNodePrepareContext& context)
{
    do
    {
        const SceneNode& sceneNode = context.GetSceneNode(context.currentIndex);
        BaseRenderer* base = sceneNode.renderer;
        if (base == nullptr || base->GetRendererType() != kRendererTrail)
            break;
        TrailRenderer* trail = TrailRenderer::FromBase(base);
        if (trail != nullptr && !sceneNode.GetFlag(kSceneNodePendingRemovalBit) && TrailHasRange(*trail))
        {
            TrailRenderer& renderer = *trail;
            RenderNode& node = context.nodes[context.outputNodeIndex];
            CopyRendererData(renderer, node, 0.0f);
            if (context.GetFlags() & kRenderNodePrepareLighting)
                FillNodeLightingThreaded(renderer, context.GetLightProbeContext(), node);
            else
                node.lightProbeCoordinates = LightProbeCoordinates{Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, -1};
            node.customData = nullptr;
            node.cleanupCallback = nullptr;
            const bool materials = kJob ? TryFillNodeMaterialsThreaded(renderer, context.pageBlock, node) : FillNodeMaterials(renderer, context.pageBlock, node);
            if (materials && FinishTrailNode(node, renderer, context.pageBlock))
                ++context.outputNodeIndex;
            else
            {
                ReleaseRenderNodeReferences(node);
                if (kJob)
                    context.DeferToMainThread();
            }
        }
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex);
}

// The visible trails of a pass, after culling: expiry and geometry jobs for the current camera.
void ScheduleVisibleTrails(VisibleRendererList* visible, uint32_t count, const CullingContext&, const CullingParameters&)
{
    // Without a device (tools, tests of culling alone) there is nothing to build geometry for.
    if (!IsGfxDevice())
        return;
    Matrix4x4f worldToView;
    worldToView.SetIdentity();
    if (Camera* camera = RenderManagerGetCurrentCamera())
        worldToView = camera->GetWorldToCameraMatrix();
    TrailRenderer* onStack[kTrailsOnStack];
    TrailRenderer** trails = count <= kTrailsOnStack ? onStack : static_cast<TrailRenderer**>(TOVAN_MALLOC(kMemTempAlloc, sizeof(TrailRenderer*) * count));
    uint32_t trailCount = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (TrailRenderer* trail = TrailRenderer::FromBase(visible[i].renderer))
            trails[trailCount++] = trail;
    PrepareTrailGeometryJobs(GetGfxDevice(), trails, trailCount, worldToView);
    if (trails != onStack)
        TOVAN_FREE(kMemTempAlloc, trails);
}
}

void PrepareTrailRendererNodesJob(RenderNodePrepareContext& context)
{
    PrepareTrailRendererNodes<true>(context);
}

void PrepareTrailRendererNodesMainThread(RenderNodePrepareContext& context)
{
    PrepareTrailRendererNodes<false>(context);
}

int32_t AddTrailRendererAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    const TrailRenderer* trail = TrailRenderer::FromBase(&base);
    if (trail == nullptr || request.pageBlock == nullptr || !TrailHasRange(*trail))
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return -1;
    RenderNode& node = nodes[index];
    if (!FinishTrailNode(node, *trail, *request.pageBlock))
    {
        ReleaseRenderNodeReferences(node);
        return -1;
    }
    return index;
}

void RegisterTrailRendererNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererTrail, &PrepareTrailRendererNodesMainThread, &PrepareTrailRendererNodesJob, nullptr, nullptr);
    GetRenderNodePrepareHooks().addAsRenderNode[kRendererTrail] = &AddTrailRendererAsRenderNode;
    // A full array refuses the callback and reports it.
    (void)GetGlobalCallbacks().visibleRenderersOfType[kRendererTrail].Register(&ScheduleVisibleTrails);
}

void UnregisterTrailRendererNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererTrail, nullptr, nullptr, nullptr, nullptr);
    RenderNodePrepareHooks& hooks = GetRenderNodePrepareHooks();
    if (hooks.addAsRenderNode[kRendererTrail] == &AddTrailRendererAsRenderNode)
        hooks.addAsRenderNode[kRendererTrail] = nullptr;
    GetGlobalCallbacks().visibleRenderersOfType[kRendererTrail].Unregister(&ScheduleVisibleTrails);
}
