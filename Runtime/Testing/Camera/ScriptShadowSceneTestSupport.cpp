/*
 * Presents a list of ready-made render nodes as shadow casters of one light, without scene objects
 * or real culling. The constructor wraps each node in a small renderer and fills the cull results
 * by hand: scene view, visible indices, caster bounds and an active light. When nodes are
 * prepared, the registered callback copies the stored node back out. Cull results point into
 * arrays owned by CasterCull, and the callbacks are global, so destruction order matters and two
 * instances should not overlap.
 */
#include "Runtime/Testing/Camera/ScriptShadowSceneTestSupport.h"
#include <cstring>
#include <limits>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace scriptshadowscene
{
namespace
{
// Carries a pointer to the node it stands for, which FillCasterNode reads back.
struct CasterRenderer : BaseRenderer
{
    CasterRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    const RenderNode* node = nullptr;
};

// One renderer per call; the slot lives in the preparation's pages, and the queue releases the
// material with its nodes.
void FillCasterNode(RenderNodePrepareContext& context)
{
    // The cast relies on the renderers of this kind in the cull all being CasterRenderer.
    const CasterRenderer& renderer = static_cast<const CasterRenderer&>(*context.GetRenderer(context.currentIndex));
    RenderNodeMaterial* slot = static_cast<RenderNodeMaterial*>(AllocateFromPageBlock(context.pageBlock, sizeof(RenderNodeMaterial)));
    // If no page memory is left the renderer is skipped: no output node is used, but the current
    // index still advances below.
    if (slot != nullptr)
    {
        RenderNode& node = context.nodes[context.outputNodeIndex++];
        // A bitwise copy, so the renderer and material pointers it brings along are replaced
        // afterwards. The material is retained because the queue's release would otherwise drop a
        // reference it does not own.
        std::memcpy(static_cast<void*>(&node), renderer.node, sizeof(node));
        node.renderer = const_cast<CasterRenderer*>(&renderer);
        *slot = renderer.node->materials[0];
        slot->sharedMaterialData->Retain();
        node.materials = slot;
        node.materialCount = 1;
    }
    ++context.currentIndex;
}
}

// The renderers point into nodes, and the scene nodes into renderers, so none of these vectors may
// grow once the constructor has filled them.
struct CasterCull::Renderers
{
    std::vector<RenderNode> nodes;
    std::vector<CasterRenderer> renderers;
    std::vector<SceneNode> sceneNodes;
    std::vector<AABB> bounds;
};

CasterCull::CasterCull(const std::vector<RenderNode>& nodes, SharedLightData& light, int32_t lightType)
    : m_Renderers(new Renderers()), m_Cull(CreateCullResults())
{
    Renderers& r = *m_Renderers;
    // Copies the nodes but not what they point to: each needs at least one material, which the
    // caller keeps alive.
    r.nodes = nodes;
    // Sized up front because the loop takes addresses of the elements.
    r.renderers.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        r.renderers[i].node = &r.nodes[i];
        r.sceneNodes.push_back(SceneNode::Make(&r.renderers[i], 0));
        r.bounds.push_back(nodes[i].rendererData.worldBounds);
    }
    ClearRenderNodeCallbacks();
    RegisterRenderNodeCallbacks(kRendererIntermediate, &FillCasterNode, &FillCasterNode, nullptr, nullptr);

    const uint32_t count = uint32_t(nodes.size());
    m_Cull->sources.ranges[kCullSourceDynamic] = CullingSceneView{r.sceneNodes.data(), r.bounds.data(), count};
    // One caster entry; the active light below refers to it as index 0.
    m_Cull->shadowCasters.resize_initialized(1);
    VisibleIndexList& casters = m_Cull->shadowCasters[0].casters.visible[kCullSourceDynamic];
    casters.Init(count);
    // Marks each node as a visible caster: three nodes give indices 0, 1, 2.
    for (uint32_t i = 0; i < count; ++i)
        casters.indices[i] = int32_t(i);
    casters.size = count;
    const float inf = std::numeric_limits<float>::infinity();
    // Starts inverted so that the first box replaces both corners. Boxes of extent 0.5 at x = 0
    // and x = 2 give x from -0.5 to 2.5. Without nodes the bounds stay inverted.
    MinMaxAABB bounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    for (const AABB& box : r.bounds)
        bounds.Encapsulate(MinMaxAABB(box.m_Center - box.m_Extent, box.m_Center + box.m_Extent));
    m_Cull->shadowCasters[0].minBounds = bounds.m_Min;
    m_Cull->shadowCasters[0].maxBounds = bounds.m_Max;

    ActiveLight active;
    std::memset(static_cast<void*>(&active), 0, sizeof(active));
    active.light = &light;
    active.lightType = lightType;
    active.castsShadows = true;
    active.shadowCasterIndex = 0;
    // The cull holds a reference per visible light.
    light.AddRef();
    m_Cull->activeLights.lights.push_back(active);
}

void CasterCull::SetShadowCullingInput(const ShadowCullingInput& input)
{
    // Allocated on the first call and overwritten later, so the cull's pointer stays valid and the
    // caller's input may go away.
    if (m_Input == nullptr)
        m_Input = new ShadowCullingInput();
    *m_Input = input;
    m_Cull->shadowCullingInput = m_Input;
}

CasterCull::~CasterCull()
{
    // The input is ours, not the cull's.
    m_Cull->shadowCullingInput = nullptr;
    // Destroyed while the arrays it points into still exist; the renderers go last.
    DestroyCullResults(m_Cull);
    delete m_Input;
    ClearRenderNodeCallbacks();
    delete m_Renderers;
}
}
