// The render walk of a terrain renderer: the edge masks of the drawn patches, their patch renderers
// queued in the camera's renderer scene, and the vertex buffers of patches that stopped being
// drawn going back to the pool.
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include <cfloat>
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const uint8_t kShadowCastingOn = 2;
const uint8_t kShadowCastingOff = 0;
} // namespace

// An early return leaves previousState and the buffers as they were, so the next walk still
// compares against the last one that ran.
void TerrainRenderer::Render(const ScriptableCullingParameters& camera, const TerrainRenderSettings& settings)
{
    // Destroyed data leaves the renderer until its owner rebuilds or removes it: nothing to draw.
    if (m_Nodes.empty() || ResolveTerrainData() == nullptr)
        return;
    RenderNode(GetRoot(), camera, settings);
}

// A set bit keeps that side at full resolution: there is no neighbour, or the neighbour node of
// the same level is drawn or split. A clear bit means a coarser patch lies there and the side is
// stitched to it. With just the -x neighbour inactive the mask is 2 + 4 + 8 = 14. Levels must
// already be within one of each other, so this runs after EnforceNeighborLevels.
int32_t TerrainRenderer::ComputeEdgeMask(const QuadTreeNode& node)
{
    int32_t mask = 0;
    for (int32_t direction = 0; direction < 4; ++direction)
    {
        TerrainRenderer* owner = nullptr;
        const QuadTreeNode* neighbor = FindNeighbor(node, direction, owner);
        if (neighbor == nullptr || neighbor->state != kQuadTreeNodeInactive)
            mask |= 1 << direction;
    }
    return mask;
}

// Compares the state chosen for this frame with the one the last walk left, to find buffers that
// are no longer needed. Each case reads previousState before overwriting it, so the assignment has
// to stay last.
void TerrainRenderer::RenderNode(QuadTreeNode& node, const ScriptableCullingParameters& camera, const TerrainRenderSettings& settings)
{
    switch (node.state)
    {
        case kQuadTreeNodeDrawn:
        {
            const int32_t mask = ComputeEdgeMask(node);
            // A patch that was not drawn last time may have missed height changes. An infinite
            // error, the mark of a pending recompute, exceeds FLT_MAX and so forces a refill on
            // every walk until the real error is read.
            if (node.previousState != kQuadTreeNodeDrawn || node.maximumHeightError > FLT_MAX)
                node.flags |= kPatchVerticesDirty;
            if (mask != node.stitchMask)
            {
                node.flags |= kPatchStitchMaskChanged;
                node.stitchMask = mask;
            }
            if (node.withinSplatDistance)
            {
                for (int32_t i = 0; i < settings.splatMaterialCount; ++i)
                    AddNodeRenderer(node, settings.splatMaterials[i], camera, settings);
            }
            else
                AddNodeRenderer(node, settings.baseMapMaterial, camera, settings);
            // The children's buffers go by what was drawn last time, as the children are not
            // visited by this walk once their parent is drawn.
            if (node.previousState == kQuadTreeNodeSplit)
                for (int32_t i = 0; i < 4; ++i)
                    ReleaseSubtree(*GetChild(node, i));
            node.previousState = kQuadTreeNodeDrawn;
            break;
        }
        case kQuadTreeNodeSplit:
            // The parent's buffer is in the pool before the frame's nodes are prepared, so one of
            // the newly drawn children can take it over.
            if (node.previousState == kQuadTreeNodeDrawn)
                ReturnVertexBuffer(node);
            for (int32_t i = 0; i < 4; ++i)
                RenderNode(*GetChild(node, i), camera, settings);
            node.previousState = kQuadTreeNodeSplit;
            break;
        default:
            if (node.previousState == kQuadTreeNodeSplit)
                for (int32_t i = 0; i < 4; ++i)
                    ReleaseSubtree(*GetChild(node, i));
            else if (node.previousState == kQuadTreeNodeDrawn)
                ReturnVertexBuffer(node);
            node.previousState = kQuadTreeNodeInactive;
            break;
    }
}

// Follows previousState and not state, because level selection may already have changed state
// while the buffers still sit where the last walk left them. The descent stops at nodes that were
// inactive then. Resetting to inactive makes RenderNode flag the vertices for refilling when the
// patch is drawn again.
void TerrainRenderer::ReleaseSubtree(QuadTreeNode& node)
{
    if (node.previousState == kQuadTreeNodeDrawn)
        ReturnVertexBuffer(node);
    else if (node.previousState == kQuadTreeNodeSplit)
        for (int32_t i = 0; i < 4; ++i)
            ReleaseSubtree(*GetChild(node, i));
    node.previousState = kQuadTreeNodeInactive;
}

void TerrainRenderer::AddNodeRenderer(QuadTreeNode& node, Material* material, const ScriptableCullingParameters& camera,
                                      const TerrainRenderSettings& settings)
{
    QuadTreeNodeRenderer* renderer = QuadTreeNodeRenderer::Create();
    if (renderer == nullptr)
        return;
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    // The matrix adds the terrain's position back, so it is taken off the world box here: a centre
    // at x = 150 on a terrain at x = 100 becomes 50. The extent stays, as the matrix only
    // translates.
    const AABB localBounds(node.bounds.m_Center - m_Position, node.bounds.m_Extent);
    const InstanceID materialID = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    renderer->IntermediateRenderer::Initialize(matrix, localBounds, materialID, settings.layer, camera.cullingParameters.sceneMask,
                                               settings.castShadows ? kShadowCastingOn : kShadowCastingOff, true);
    renderer->Initialize(this, &node, settings.reflectionProbeUsage, settings.probeAnchor);
    renderer->SetLightmapIndex(m_LightmapIndex, m_LightmapScaleOffset, 0);
    renderer->SetLightmapIndex(m_RealtimeLightmapIndex, m_RealtimeLightmapScaleOffset, 1);
    if (m_CustomProperties != nullptr)
        renderer->SetPropertyBlock(*m_CustomProperties);
    // A renderer the scene did not accept still belongs to this method and is deleted here.
    if (renderer->AddToScene(camera.cameraProperties.coreCameraValues.instanceID) == nullptr)
        renderer->DeleteRenderer();
}
