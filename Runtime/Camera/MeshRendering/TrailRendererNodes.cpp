/*
 * Connects trail renderers to the shared LineStripNodes template. TrailTraits supplies the
 * renderer type, the test for drawable geometry, the fade and the job scheduling, and the public
 * functions forward to the one instantiation built from it.
 */
#include "Runtime/Camera/MeshRendering/TrailRendererNodes.h"
#include "Runtime/Camera/MeshRendering/LineStripNodes.h"
#include "Runtime/Graphics/Lines/TrailGeometryJobs.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"

namespace
{
struct TrailTraits
{
    using Renderer = TrailRenderer;
    static const RendererType kType = kRendererTrail;

    // Both tests are needed: a point recorded after scheduling makes the position count positive
    // while the slot can still hold zero vertices. The count is read now, the slot describes what
    // was scheduled.
    static bool HasRange(const TrailRenderer& renderer)
    {
        return renderer.GetPositionCount() > 0 && renderer.GetGeometrySlot().vertexCount > 0;
    }

    // Trails take no part in level-of-detail fading.
    static float LODFade(const RenderNodePrepareContext&, const SceneNode&) { return 0.0f; }

    // Expires old points, then schedules the geometry of what is left.
    static void PrepareGeometryJobs(GfxDevice& device, TrailRenderer** trails, uint32_t count, const Matrix4x4f& worldToView)
    {
        PrepareTrailGeometryJobs(device, trails, count, worldToView);
    }
};
typedef LineStripNodes<TrailTraits> TrailNodes;
}

void PrepareTrailRendererNodesJob(RenderNodePrepareContext& context)
{
    TrailNodes::PrepareJob(context);
}

void PrepareTrailRendererNodesMainThread(RenderNodePrepareContext& context)
{
    TrailNodes::PrepareMainThread(context);
}

int32_t AddTrailRendererAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    return TrailNodes::AddAsRenderNode(base, nodes, request);
}

void RegisterTrailRendererNodeCallbacks()
{
    TrailNodes::Register();
}

void UnregisterTrailRendererNodeCallbacks()
{
    TrailNodes::Unregister();
}
