#include "Runtime/Camera/MeshRendering/LineRendererNodes.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/MeshRendering/LineNodeDrawCallbacks.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint32_t kLineDrawDataBytes = (sizeof(LineDrawData) + 7u) & ~7u;
const uint32_t kLineNodeFlags = 1u;
// Up to this many visible lines the pointer list lives on the stack.
const uint32_t kLinesOnStack = 249;

bool HasRange(const LineRenderer& renderer)
{
    return renderer.GetPositionsCount() >= 2 && renderer.GetGeometrySlot().vertexCount > 0;
}

// Node fields after the base data and materials; false when the page block has no room.
bool FinishLineNode(RenderNode& node, const LineRenderer& renderer, PageBlock& pageBlock)
{
    void* memory = AllocateFromPageBlock(pageBlock, kLineDrawDataBytes);
    if (memory == nullptr)
        return false;
    LineDrawData* data = new (memory) LineDrawData();
    FillLineDrawData(renderer, *data);
    node.customData = data;
    node.cleanupCallback = nullptr;
    node.drawFlags = kLineNodeFlags;
    node.drawCallback = &DrawLineNode;
    node.batchedDrawCallback = &DrawLineNodesBatched;
    return true;
}

template<bool kJob>
void PrepareLineRendererNodes(RenderNodePrepareContext& context)
{
    do
    {
        const SceneNode& sceneNode = context.GetSceneNode(context.currentIndex);
        BaseRenderer* base = sceneNode.renderer;
        if (base == nullptr || base->GetRendererType() != kRendererLine)
            break;
        LineRenderer* line = LineRenderer::FromBase(base);
        if (line != nullptr && !sceneNode.GetFlag(kSceneNodePendingRemovalBit) && HasRange(*line))
        {
            LineRenderer& renderer = *line;
            RenderNode& node = context.nodes[context.outputNodeIndex];
            CopyRendererData(renderer, node, context.GetLODFade(sceneNode));
            if (context.GetFlags() & kRenderNodePrepareLighting)
                FillNodeLightingThreaded(renderer, context.GetLightProbeContext(), node);
            else
                node.lightProbeCoordinates = LightProbeCoordinates{Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, -1};
            node.customData = nullptr;
            node.cleanupCallback = nullptr;
            const bool materials = kJob ? TryFillNodeMaterialsThreaded(renderer, context.pageBlock, node) : FillNodeMaterials(renderer, context.pageBlock, node);
            if (materials && FinishLineNode(node, renderer, context.pageBlock))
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

// The visible lines of a pass, after culling: their geometry jobs for the current camera's view.
void ScheduleVisibleLines(VisibleRendererList* visible, uint32_t count, const CullingContext&, const CullingParameters&)
{
    // Without a device (tools, tests of culling alone) there is nothing to build geometry for.
    if (!IsGfxDevice())
        return;
    Matrix4x4f worldToView;
    worldToView.SetIdentity();
    if (Camera* camera = RenderManagerGetCurrentCamera())
        worldToView = camera->GetWorldToCameraMatrix();
    LineRenderer* onStack[kLinesOnStack];
    LineRenderer** lines = count <= kLinesOnStack ? onStack : static_cast<LineRenderer**>(TOVAN_MALLOC(kMemTempAlloc, sizeof(LineRenderer*) * count));
    uint32_t lineCount = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (LineRenderer* line = LineRenderer::FromBase(visible[i].renderer))
            lines[lineCount++] = line;
    PrepareLineGeometryJobs(GetGfxDevice(), lines, lineCount, worldToView);
    if (lines != onStack)
        TOVAN_FREE(kMemTempAlloc, lines);
}
}

void FillLineDrawData(const LineRenderer& renderer, LineDrawData& data)
{
    const LineGeometrySlot& slot = renderer.GetGeometrySlot();
    data.chunk = slot.chunk;
    data.vertexByteOffset = slot.vertexByteOffset;
    data.hasLightingData = slot.hasLightingData;
    // The count the pass scheduled and its job writes, whatever the parameters say by now.
    data.vertexCount = slot.vertexCount;
}

void PrepareLineRendererNodesJob(RenderNodePrepareContext& context)
{
    PrepareLineRendererNodes<true>(context);
}

void PrepareLineRendererNodesMainThread(RenderNodePrepareContext& context)
{
    PrepareLineRendererNodes<false>(context);
}

int32_t AddLineRendererAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    const LineRenderer* line = LineRenderer::FromBase(&base);
    if (line == nullptr || request.pageBlock == nullptr || !HasRange(*line))
        return -1;
    const LineRenderer& renderer = *line;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return -1;
    RenderNode& node = nodes[index];
    if (!FinishLineNode(node, renderer, *request.pageBlock))
    {
        ReleaseRenderNodeReferences(node);
        return -1;
    }
    return index;
}

void RegisterLineRendererNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererLine, &PrepareLineRendererNodesMainThread, &PrepareLineRendererNodesJob, nullptr, nullptr);
    GetRenderNodePrepareHooks().addAsRenderNode[kRendererLine] = &AddLineRendererAsRenderNode;
    // A full array refuses the callback and reports it.
    (void)GetGlobalCallbacks().visibleRenderersOfType[kRendererLine].Register(&ScheduleVisibleLines);
}

void UnregisterLineRendererNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererLine, nullptr, nullptr, nullptr, nullptr);
    RenderNodePrepareHooks& hooks = GetRenderNodePrepareHooks();
    if (hooks.addAsRenderNode[kRendererLine] == &AddLineRendererAsRenderNode)
        hooks.addAsRenderNode[kRendererLine] = nullptr;
    GetGlobalCallbacks().visibleRenderersOfType[kRendererLine].Unregister(&ScheduleVisibleLines);
}
