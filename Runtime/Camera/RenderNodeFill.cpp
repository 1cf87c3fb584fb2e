/*
 * Builds a self-contained node from one renderer in three steps: the block copy of its data, then
 * its probe lighting, then its material list in page memory. The copy has to come first, because
 * the lighting step reads the probe usage from the node and corrects it there. Each node ends up
 * with its own references, one on the properties sheet and one for each material entry that has
 * data, so a fill that fails must give back what it took. The main-thread material fill puts the
 * default material in for a missing one, while the threaded fill gives up so that the renderer can
 * be filled again.
 */
#include "Runtime/Camera/RenderNodeFill.h"
#include <cstring>
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Camera/Probes/ReflectionProbeSelection.h"
#include "Runtime/Camera/RenderNodeMaterials.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
enum LightProbeUsage : uint8_t
{
    kLightProbeUsageOff = 0,
    kLightProbeUsageBlendProbes = 1,
    kLightProbeUsageProxyVolume = 2,
    kLightProbeUsageCustom = 3,
};

void SetDefaultMaterial(RenderNodeMaterial& entry)
{
    // The pointer is null while no default material exists, so readers of the entry must allow for
    // that; ReleaseNodeMaterialData does.
    entry.sharedMaterialData = AcquireDefaultNodeMaterialData();
    entry.customRenderQueue = -1;
}

void ReleaseMaterialEntries(RenderNodeMaterial* entries, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        ReleaseNodeMaterialData(entries[i].sharedMaterialData);
        entries[i].sharedMaterialData = nullptr;
    }
}

// Takes the entries for the renderer's materials; null (count 0) when it has none.
RenderNodeMaterial* TakeMaterialEntries(const BaseRenderer& renderer, PageBlock& pageBlock, RenderNode& node)
{
    const int32_t count = renderer.GetMaterialCount();
    // The count is written even when the list is empty, so loops over the node's materials simply
    // do not run.
    node.materialCount = count > 0 ? count : 0;
    node.materials = nullptr;
    if (count < 1)
        return nullptr;
    node.materials = static_cast<RenderNodeMaterial*>(AllocateFromPageBlock(pageBlock, uint32_t(count) * sizeof(RenderNodeMaterial)));
    // Dropping the count to 0 keeps it in step with the null pointer. Callers tell "no room" from
    // "no materials" by asking the renderer for its count again.
    if (node.materials == nullptr)
        node.materialCount = 0;
    return node.materials;
}

bool IsRendererComponent(const BaseRenderer& renderer)
{
    // Types below kRendererIntermediate derive from Renderer; CopyRendererData relies on this test
    // before its downcast.
    return renderer.GetRendererType() < kRendererIntermediate;
}

Transform* FindAnchorInMemory(int32_t anchorID)
{
    if (anchorID == kInstanceIDNone)
        return nullptr;
    // A look-up in the map loads nothing, and the type test covers an id that names some other
    // kind of object.
    Object* object = FindObjectInIdMap(anchorID);
    return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
}
}

void* AllocateFromPageBlock(PageBlock& block, uint32_t size)
{
    // Rounds up to a multiple of 8, so 20 becomes 24; every piece then starts at a multiple of 8
    // within its page.
    size = (size + 7u) & ~7u;
    // Comparing with the space left, rather than adding size to used, avoids an overflow in the
    // sum.
    if (block.data == nullptr || block.capacity - block.used < size)
    {
        if (block.pageAllocator == nullptr)
            return nullptr;
        block.BeginSized(size > PageAllocator::kPageSize ? size : PageAllocator::kPageSize);
        if (block.data == nullptr)
            return nullptr;
    }
    void* result = block.data + block.used;
    block.used += size;
    return result;
}

// Leaves the materials, the callbacks, the custom data, the light probe coordinates and the probe
// query bounds unset; the later steps of a fill have to write them.
void CopyRendererData(const BaseRenderer& renderer, RenderNode& node, float lodFade)
{
    node.meshIndex = 0;
    node.sortingFudge = 0.0f;
    node.variantWord = 0;
    node.drawFlags = 0;
    node.reserved2 = 0;
    node.proxyVolumeIndex = -1;
    node.ownReflectionProbeSlot = -1;
    std::memcpy(static_cast<void*>(&node.rendererData), &renderer.GetRendererData(), kRendererDataCopySize);

    ShaderPropertySheet* sheet = node.rendererData.customProperties;
    if (sheet != nullptr)
    {
        // The byte copy duplicated the sheet pointer without counting it, so the node takes its
        // own reference here.
        sheet->Retain();
        node.customPropertiesHash[0] = sheet->GetHash();
        node.customPropertiesHash[1] = sheet->GetLayoutHash();
    }
    else
    {
        node.customPropertiesHash[0] = node.customPropertiesHash[1] = 0;
    }
    node.nodeKind = kRenderNodeKindRenderer;
    node.lodFade = lodFade;
    node.layer = renderer.GetLayer();
    node.rendererInstanceID = IsRendererComponent(renderer) ? static_cast<const Renderer&>(renderer).GetInstanceID() : 0;
    node.renderer = const_cast<BaseRenderer*>(&renderer);
}

void ClearProbeUsage(RenderNode& node)
{
    // Clears the two usage bits and keeps the other flags. With usage 0,
    // RenderNodeTakesDefaultReflectionProbes answers true for the node.
    node.rendererData.flags &= uint8_t(~(3u << kReflectionProbeUsageShift));
    node.rendererData.probeFlags &= uint8_t(~kLightProbeUsageMask);
    node.proxyVolumeIndex = -1;
    node.ownReflectionProbeSlot = -1;
}

// Needs a node that CopyRendererData has already filled. It also writes the renderer's light probe
// index, so two fills of the same renderer must not overlap.
void FillNodeLightingThreaded(BaseRenderer& renderer, const LightProbeContext& context, RenderNode& node)
{
    Transform* anchor = FindAnchorInMemory(renderer.GetProbeAnchor());
    const AABB& worldBounds = renderer.GetRendererData().worldBounds;

    int16_t ownSlot = -1;
    int16_t ownImportance = -1;
    // The renderer's own bounds and the two -1 values stand when the search finds no own probe.
    AABB queryBounds = worldBounds;
    // Runs in node-fill jobs: the anchor counts only when it is in memory.
    (void)FindOwnProbeAndBounds(anchor, worldBounds, queryBounds, ownSlot, ownImportance);
    node.reflectionProbeQueryBounds = queryBounds;
    node.ownReflectionProbeSlot = ownSlot;
    node.ownReflectionProbeImportance = ownImportance;

    // Without proxy volumes a renderer samples no volume: -1, where zero would name the first.
    const LightProbeProxyVolumeManager* proxyVolumes = GetLightProbeProxyVolumeManagerPtr();
    const int32_t volume = proxyVolumes != nullptr ? proxyVolumes->GetRenderDataIndex(renderer) : -1;
    node.proxyVolumeIndex = int16_t(volume);

    uint8_t usage = node.GetLightProbeUsage();
    // Only the node's copy changes from proxy volume (2) to blended probes (1). The renderer keeps
    // its setting, so a later fill can pick up a volume that exists by then.
    if (usage == kLightProbeUsageProxyVolume && volume == -1)
    {
        usage = kLightProbeUsageBlendProbes;
        node.rendererData.probeFlags = uint8_t((node.rendererData.probeFlags & ~kLightProbeUsageMask) | usage);
    }
    // Neither usage needs interpolation, so the node's coordinates and the renderer's search hint
    // stay as they were. Proxy volume nodes do go on and get coordinates too.
    if (usage == kLightProbeUsageOff || usage == kLightProbeUsageCustom)
        return;

    RendererData& data = renderer.GetRendererDataForWrite();
    if ((node.rendererData.flags & kFixedLightProbeBit) != 0)
    {
        // A fixed probe skips the search: the weights stay zero and tetrahedronIndex carries the
        // renderer's index unchanged.
        node.lightProbeCoordinates.weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        node.lightProbeCoordinates.t = 0.0f;
        node.lightProbeCoordinates.tetrahedronIndex = data.lightProbeIndex;
        return;
    }
    const Vector3f position = anchor != nullptr ? anchor->GetPosition() : worldBounds.m_Center;
    // The last index goes in as the starting hint and the one found is stored back for the next
    // fill.
    InterpolateLightProbeCoordinates(context, position, data.lightProbeIndex, node.lightProbeCoordinates);
    data.lightProbeIndex = node.lightProbeCoordinates.tetrahedronIndex;
}

bool FillNodeMaterials(const BaseRenderer& renderer, PageBlock& pageBlock, RenderNode& node)
{
    RenderNodeMaterial* entries = TakeMaterialEntries(renderer, pageBlock, node);
    // Null entries with a positive count mean the pages had no room; a renderer without materials
    // succeeds with an empty list.
    if (entries == nullptr && renderer.GetMaterialCount() > 0)
        return false;
    for (int32_t i = 0; i < node.materialCount; ++i)
    {
        const int32_t id = renderer.GetMaterialID(i);
        // Every slot gets an entry, so entry i always stands for the renderer's material i.
        if (id == kInstanceIDNone || AcquireNodeMaterialData(id, entries[i]) != kMaterialAcquired)
            SetDefaultMaterial(entries[i]);
    }
    return true;
}

bool TryFillNodeMaterialsThreaded(const BaseRenderer& renderer, PageBlock& pageBlock, RenderNode& node)
{
    NodeMaterialRun run;
    const bool filled = TryFillNodeMaterialsThreaded(renderer, pageBlock, node, run);
    // Adds the references still pending after a success; after a failure the run is already
    // flushed and this does nothing.
    run.Flush();
    return filled;
}

// After a success the run may still hold uncounted references, so the caller must flush it when
// its last fill is done.
bool TryFillNodeMaterialsThreaded(const BaseRenderer& renderer, PageBlock& pageBlock, RenderNode& node, NodeMaterialRun& run)
{
    RenderNodeMaterial* entries = TakeMaterialEntries(renderer, pageBlock, node);
    if (entries == nullptr && renderer.GetMaterialCount() > 0)
        return false;
    for (int32_t i = 0; i < node.materialCount; ++i)
    {
        const int32_t id = renderer.GetMaterialID(i);
        if (id == kInstanceIDNone)
        {
            // An empty slot is no failure. It bypasses the run, so with ids 5, none, 5 the third
            // look-up still finds 5 kept.
            SetDefaultMaterial(entries[i]);
            continue;
        }
        if (TryAcquireNodeMaterialDataThreaded(id, entries[i], run) == kMaterialAcquired)
            continue;
        // The entries stay taken from the page until the queue is cleaned up; only the references
        // go, once the run has added those it counted.
        run.Flush();
        // Only the entries before i hold references: if the third material fails, i is 2 and
        // entries 0 and 1 are released.
        ReleaseMaterialEntries(entries, i);
        node.materialCount = 0;
        node.materials = nullptr;
        return false;
    }
    return true;
}

int32_t FillRenderNodeForRenderer(RenderNode* nodes, const NodeFillRequest& request)
{
    RenderNode& node = nodes[request.nodeIndex];
    CopyRendererData(*request.renderer, node, request.lodFade);
    if (request.fillLighting)
    {
        LightProbeContext ownContext;
        if (request.lightProbeContext == nullptr)
            InitLightProbeContext(ownContext);
        FillNodeLightingThreaded(*request.renderer, request.lightProbeContext != nullptr ? *request.lightProbeContext : ownContext, node);
    }
    else
    {
        // The copy has already set the proxy volume index and own probe slot to -1, so only the
        // coordinates need neutral values.
        node.lightProbeCoordinates.weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        node.lightProbeCoordinates.t = 0.0f;
        node.lightProbeCoordinates.tetrahedronIndex = -1;
    }
    if (!FillNodeMaterials(*request.renderer, *request.pageBlock, node))
    {
        // The pages are exhausted: the renderer gets no node rather than one without materials.
        ReleaseRenderNodeReferences(node);
        return -1;
    }
    node.customData = nullptr;
    node.drawCallback = nullptr;
    node.batchedDrawCallback = nullptr;
    node.cleanupCallback = nullptr;
    node.reservedPointer = nullptr;
    node.drawFlags = 0;
    node.reserved2 = 0;
    return int32_t(request.nodeIndex);
}
