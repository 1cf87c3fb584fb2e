/*
 * Binds the shared line-strip node code to LineRenderer. LineTraits supplies the renderer type,
 * the test for drawable geometry, the LOD fade and the job scheduling, and the public functions
 * forward to the resulting LineStripNodes instantiation.
 */
#include "Runtime/Camera/MeshRendering/LineRendererNodes.h"
#include "Runtime/Camera/MeshRendering/LineStripNodes.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"

namespace
{
struct LineTraits
{
    using Renderer = LineRenderer;
    static const RendererType kType = kRendererLine;

    // Both conditions are needed: a single point makes no segment, and a line with enough points
    // may still have been given no vertices in its geometry slot.
    static bool HasRange(const LineRenderer& renderer)
    {
        return renderer.GetPositionsCount() >= 2 && renderer.GetGeometrySlot().vertexCount > 0;
    }

    static float LODFade(const RenderNodePrepareContext& context, const SceneNode& sceneNode) { return context.GetLODFade(sceneNode); }

    static void PrepareGeometryJobs(GfxDevice& device, LineRenderer** lines, uint32_t count, const Matrix4x4f& worldToView)
    {
        PrepareLineGeometryJobs(device, lines, count, worldToView);
    }
};
// One instantiation serves fills and registration, so they share the same traits.
typedef LineStripNodes<LineTraits> LineNodes;
}

void FillLineDrawData(const LineRenderer& renderer, LineDrawData& data)
{
    LineNodes::FillDrawData(renderer, data);
}

void PrepareLineRendererNodesJob(RenderNodePrepareContext& context)
{
    LineNodes::PrepareJob(context);
}

void PrepareLineRendererNodesMainThread(RenderNodePrepareContext& context)
{
    LineNodes::PrepareMainThread(context);
}

int32_t AddLineRendererAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    return LineNodes::AddAsRenderNode(base, nodes, request);
}

void RegisterLineRendererNodeCallbacks()
{
    LineNodes::Register();
}

void UnregisterLineRendererNodeCallbacks()
{
    LineNodes::Unregister();
}
