/*
 * Draws a sprite mask as a pair of stencil writes that bracket the renderers sorted between them.
 * The job pass only marks masks for the main thread, which prepares the sprite's geometry and
 * writes a back node and then a front node into the queue. When a node is drawn, its record
 * selects one of two shared stencil states before the sprite drawing code takes over. Those states
 * belong to the current graphics device, so they must be created after it starts and forgotten
 * when it goes. A separate entry point adds the front node alone to a caller's node array.
 */
#include "Modules/SpriteMask/SpriteMaskRenderNodes.h"

#include <new>
#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Graphics/SpriteMaskStencil.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Sprites/SpriteRenderData.h"

namespace
{
// Rounded up to a multiple of 8 so that successive page allocations stay aligned: 41 bytes would
// become 48, while 40 stays 40.
const uint32_t kNodeDataBytes = (sizeof(SpriteMaskRenderNodeData) + 7u) & ~7u;
const uint8_t kCompareAlways = 8;
const uint8_t kStencilKeep = 0;
const uint8_t kStencilIncrementSaturate = 3;
const uint8_t kStencilDecrementSaturate = 4;
const uint32_t kMaskHideFlags = 61;

// Slot 0 raises the stencil and slot 1 lowers it. Both are null while no device has made them.
DeviceStencilState* s_WriteStates[2] = {};

// Both faces get the same operations, so a mask mirrored by a negative scale still writes. All
// eight stencil bits are read and written.
DeviceStencilState* CreateWriteState(uint8_t passOperation)
{
    GfxStencilStateDesc desc;
    const GfxStencilFaceDesc face{kCompareAlways, passOperation, kStencilKeep, kStencilKeep};
    desc.enabled = 1;
    desc.readMask = 0xFF;
    desc.writeMask = 0xFF;
    desc.spare = 0;
    desc.front = face;
    desc.back = face;
    return GetGfxDevice().CreateStencilState(desc);
}

// The mask pointer is assigned even when the result is false and may then be null, so callers use
// it only after true.
bool ShouldPrepare(const RenderNodePrepareContext& context, SpriteMask*& mask)
{
    const SceneNode& sceneNode = context.GetSceneNode(context.currentIndex);
    mask = SpriteMask::FromBase(sceneNode.renderer);
    return mask != nullptr && !sceneNode.GetFlag(kSceneNodePendingRemovalBit) && mask->GetCachedSprite() != nullptr;
}

// The node's record, references and callbacks for one end; false when the pages are full.
bool FinishMaskNode(RenderNode& node, SpriteMask& mask, const SpriteRenderData& renderData, SharedMeshData* shared, PageBlock& pageBlock, int32_t entry)
{
    // Allocation is the only step that can fail and it comes first, so on false no mesh reference
    // has been taken and the caller still owns the shared geometry.
    void* memory = AllocateFromPageBlock(pageBlock, kNodeDataBytes);
    if (memory == nullptr)
        return false;
    SpriteMaskRenderNodeData* data = new (memory) SpriteMaskRenderNodeData();
    data->sprite.meshBuffers = renderData.AcquireMeshBuffers();
    data->sprite.sharedData = shared;
    data->sprite.color = ColorRGBAf(1, 1, 1, 1);
    data->sprite.flipX = 0;
    data->sprite.flipY = 0;
    data->sprite.maskInteraction = kSpriteMaskNone;
    data->increment = entry == SpriteMask::kBackEntry ? 1 : 0;
    // The low half is the key by layer and order, for example 0x80008005 for the default layer at
    // order 5. The high half places the entry in its sorting group: the group's index sits above a
    // 12-bit position.
    const uint64_t sorting = mask.GetSortingEntryData(entry);
    node.rendererData.sortingKey = uint32_t(sorting);
    node.rendererData.sortingGroupWord = uint32_t(sorting >> 32);
    node.meshIndex = uint32_t(mask.GetCachedSprite()->GetSpriteID());
    node.customData = data;
    node.drawFlags = 0;
    node.drawCallback = &SpriteMaskRenderNodeData::Draw;
    // Without a batched callback the node is drawn through Draw, which chooses the stencil state
    // for that one node.
    node.batchedDrawCallback = nullptr;
    node.cleanupCallback = &SpriteRenderNodeData::Release;
    return true;
}

// One node of the mask at the context's output index; false when nothing was written.
bool FillMaskNode(RenderNodePrepareContext& context, SpriteMask& mask, const SceneNode& sceneNode, int32_t entry)
{
    const SpriteRenderData& renderData = mask.GetCachedSprite()->GetRenderData();
    // Takes a reference that passes to the node's record on success and is given back below on
    // failure.
    SharedMeshData* shared = AcquireDrawableGeometry(renderData);
    if (shared == nullptr)
        return false;
    // Two nodes per mask: the array made for one node per renderer may need room for the second.
    RenderNodeQueue& queue = *context.prepareData->queue;
    dynamic_array<RenderNode>& nodes = queue.GetNodeArray();
    // With one mask and an array of size 1, the back node fills index 0 and the front node needs
    // index 1, so the array grows to 2.
    if (size_t(context.outputNodeIndex) >= nodes.size())
        nodes.resize_uninitialized(size_t(context.outputNodeIndex) + 1);
    // Growing may move the storage, so the context's pointer is fetched again before it is
    // indexed.
    context.nodes = queue.GetNodes();
    RenderNode& node = context.nodes[context.outputNodeIndex];
    CopyRendererData(mask, node, context.GetLODFade(sceneNode));
    ClearProbeUsage(node);
    // A slot added by the resize holds garbage. Both fields are cleared before the steps that can
    // fail, so a half-filled node carries no stray record or callback.
    node.customData = nullptr;
    node.cleanupCallback = nullptr;
    if (FillNodeMaterials(mask, context.pageBlock, node) && FinishMaskNode(node, mask, renderData, shared, context.pageBlock, entry))
    {
        // Advances only on success, so a failed slot is reused by the next node.
        ++context.outputNodeIndex;
        return true;
    }
    ReleaseRenderNodeReferences(node);
    ReleaseSharedMeshData(shared);
    return false;
}
}

void SpriteMaskRenderNodeData::Draw(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const SpriteMaskRenderNodeData* data = static_cast<const SpriteMaskRenderNodeData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr || data->sprite.sharedData == nullptr)
        return;
    // Must come before the sprite draw, which issues the geometry. Where two masks overlap, their
    // back nodes raise the stencil to 2 and their front nodes bring it back to 0.
    GetGfxDevice().SetStencilState(GetSpriteMaskWriteState(data->increment != 0), 0);
    SpriteRenderNodeData::Draw(queue, nodeIndex, args);
}

// Walks the run of masks starting at the current index and stops at the first other renderer or at
// the end index. The first element is read before the range is tested, so the range must not be
// empty on entry.
void PrepareSpriteMaskRenderNodesJob(RenderNodePrepareContext& context)
{
    do
    {
        BaseRenderer* base = context.GetRenderer(context.currentIndex);
        if (base == nullptr || base->GetRendererType() != kRendererSpriteMask)
            break;
        SpriteMask* mask = nullptr;
        if (ShouldPrepare(context, mask))
            context.DeferToMainThread();
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex);
}

void PrepareSpriteMaskRenderNodesMainThread(RenderNodePrepareContext& context)
{
    do
    {
        BaseRenderer* base = context.GetRenderer(context.currentIndex);
        if (base == nullptr || base->GetRendererType() != kRendererSpriteMask)
            break;
        SpriteMask* mask = nullptr;
        // The render data must be prepared before FillMaskNode reads it. A mask whose preparation
        // fails is skipped, and the walk goes on.
        if (ShouldPrepare(context, mask) && mask->GetCachedSprite()->PrepareRenderData(true))
        {
            const SceneNode& sceneNode = context.GetSceneNode(context.currentIndex);
            // The front node is written only if the back one was, so the stencil is not lowered
            // without having been raised.
            if (FillMaskNode(context, *mask, sceneNode, SpriteMask::kBackEntry))
                FillMaskNode(context, *mask, sceneNode, SpriteMask::kFrontEntry);
        }
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex);
}

int32_t AddSpriteMaskAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    SpriteMask* mask = SpriteMask::FromBase(&base);
    if (mask == nullptr || request.pageBlock == nullptr || mask->GetCachedSprite() == nullptr)
        return -1;
    const SpriteRenderData& renderData = mask->GetCachedSprite()->GetRenderData();
    // Geometry is acquired before a node is filled, so a mask with nothing to draw uses no slot.
    // Each later failure has to release this reference.
    SharedMeshData* shared = AcquireDrawableGeometry(renderData);
    if (shared == nullptr)
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
    {
        ReleaseSharedMeshData(shared);
        return -1;
    }
    RenderNode& node = nodes[index];
    ClearProbeUsage(node);
    if (!FinishMaskNode(node, *mask, renderData, shared, *request.pageBlock, SpriteMask::kFrontEntry))
    {
        ReleaseRenderNodeReferences(node);
        ReleaseSharedMeshData(shared);
        return -1;
    }
    return index;
}

void RegisterSpriteMaskRenderNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererSpriteMask, &PrepareSpriteMaskRenderNodesMainThread, &PrepareSpriteMaskRenderNodesJob, nullptr, nullptr,
                                &AddSpriteMaskAsRenderNode);
}

void UnregisterSpriteMaskRenderNodeCallbacks()
{
    // Overwrites the earlier registration with null callbacks, leaving the last argument at its
    // default.
    RegisterRenderNodeCallbacks(kRendererSpriteMask, nullptr, nullptr, nullptr, nullptr);
}

void CreateSpriteMaskWriteStates()
{
    // The null checks make repeated calls harmless, but they also mean a new device gets its own
    // states only after the old ones were forgotten.
    if (s_WriteStates[0] == nullptr)
        s_WriteStates[0] = CreateWriteState(kStencilIncrementSaturate);
    if (s_WriteStates[1] == nullptr)
        s_WriteStates[1] = CreateWriteState(kStencilDecrementSaturate);
}

// Drops the pointers without destroying the states through the device.
void ForgetSpriteMaskWriteStates()
{
    s_WriteStates[0] = nullptr;
    s_WriteStates[1] = nullptr;
}

const DeviceStencilState* GetSpriteMaskWriteState(bool increment)
{
    return s_WriteStates[increment ? 0 : 1];
}

void OnSpriteMaskGraphicsInitialized()
{
    CreateSpriteMaskWriteStates();
    ScriptMapper* mapper = GetScriptMapperPtr();
    // A missing mapper or shader falls back to the error shader. If that is missing too, the mask
    // material is set to no instance.
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Sprites/Mask")) : nullptr;
    if (shader == nullptr)
        shader = GetErrorShader();
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, kMaskHideFlags) : nullptr;
    SetSpriteMaskMaterial(material != nullptr ? material->GetInstanceID() : kInstanceIDNone);
}
