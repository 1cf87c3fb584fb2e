/*
 * Turns one skinned renderer into a render node and draws its sub-meshes. The fill brings the mesh
 * and the skinned buffer up to date before it claims a node, then hangs a record from the page
 * block on the node's customData. The draw callback reads that record back, and the cleanup
 * callback releases it.
 */
#include "Runtime/Camera/MeshRendering/SkinnedMeshRendererNodes.h"
#include <algorithm>
#include "Runtime/Camera/MeshRendering/MeshNodeDrawCallbacks.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"

namespace
{
// Bit 1 of the node's copy of the renderer flags: the node draws skinned motion vectors.
const uint8_t kSkinnedMotionVectorsNodeBit = 1u << 1;

// Gives the node its own reference on a skinned buffer. Null passes through, so a missing previous
// buffer leaves its slot empty.
CountedGfxBufferHolder* Retain(CountedGfxBufferHolder* holder)
{
    if (holder != nullptr)
        holder->refCount.fetch_add(1, std::memory_order_relaxed);
    return holder;
}
}

int32_t AddSkinnedMeshRendererAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    if (base.GetRendererType() != kRendererSkinnedMesh || request.pageBlock == nullptr)
        return -1;
    SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(base);
    Mesh* mesh = renderer.GetCachedMesh();
    if (mesh == nullptr)
        return -1;
    RefreshMesh(mesh);
    CountedGfxBufferHolder* current = renderer.GetCurrentSkinnedBuffer();
    if (renderer.NeedsSkinning() || current == nullptr || current->buffer == nullptr)
    {
        if (!renderer.SkinSingle())
            return -1;
    }
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return -1;
    RenderNode& node = nodes[index];
    void* memory = AllocateFromPageBlock(*request.pageBlock, kMeshRenderingDataBytes);
    if (memory == nullptr)
    {
        // The base fill has already taken references for this node, so they are given back when no
        // record can be had.
        ReleaseRenderNodeReferences(node);
        return -1;
    }
    MeshRenderingData* data = static_cast<MeshRenderingData*>(memory);
    InitMeshRenderingData(*data, *mesh, nullptr, renderer.GetInstanceID());
    // Asked for again instead of using current, because SkinSingle may have put another buffer in
    // place.
    data->firstExtraBuffer = Retain(renderer.GetCurrentSkinnedBuffer());
    data->secondExtraBuffer = Retain(renderer.GetPreviousSkinnedBuffer());
    node.meshIndex = mesh->GetMeshId();
    node.customData = data;
    node.drawCallback = &DrawSkinnedMeshNode;
    node.batchedDrawCallback = nullptr;
    node.cleanupCallback = &ReleaseMeshNode;
    // Written both ways, so whatever the base fill left in this bit does not survive.
    if (renderer.GetSkinnedMotionVectors())
        node.rendererData.flags |= kSkinnedMotionVectorsNodeBit;
    else
        node.rendererData.flags &= uint8_t(~kSkinnedMotionVectorsNodeBit);
    return index;
}

void DrawSkinnedMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr || data->sharedMeshData == nullptr)
        return;
    const SharedMeshData& shared = *static_cast<const SharedMeshData*>(data->sharedMeshData);
    // With 3 sub-meshes last is 2: index 5 draws 2 and index -1 draws 0. An empty list also gives
    // 0, never -1.
    const int32_t last = std::max(int32_t(shared.m_SubMeshes.size()) - 1, 0);
    RenderNodeDrawArgs clamped = args;
    clamped.subMesh = std::min(std::max(args.subMesh, 0), last);
    DrawMeshNode(queue, nodeIndex, clamped);
}
