/*
 * Draws one mesh many times for a single frame, either from an array of matrices or from arguments
 * in a compute buffer. A draw call builds a renderer in its kind's pool, gives it world bounds and
 * adds it to a scene. When the renderer is asked for a node, FillMeshNode writes the shared part
 * and the kind adds its own data and callbacks. The draw callbacks then read only that node data,
 * and the cleanup callbacks drop the references it holds. The pools must be created before the
 * first draw call, and a renderer must go back to the pool it came from.
 */
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderers.h"
#include <cmath>
#include <limits>
#include <new>
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// FillMeshNode reserves this size for either kind, before the caller writes the fields of its own
// kind. Enlarging a node data struct past it would overrun the reservation, which the assertions
// below stop at compile time.
const uint32_t kNodeDataBytes = 64;
// Chunks scale with the renderer's size: a block of 320 bytes would give chunks of 320 * 64 =
// 20480 bytes.
const int32_t kBlocksPerChunk = 64;
const int32_t kPoolAlignment = 16;
// Draw flags of the nodes of mesh-drawing per-frame renderers.
const uint32_t kMeshIntermediateDrawFlags = 3;

// The node data of each kind: the mesh's rendering data first, so that mesh batching reads both.
struct InstancedNodeData
{
    MeshRenderingData mesh;
    // A counted reference of the node's own, taken in AddAsRenderNode and dropped in
    // CleanupInstancedNode.
    ShaderPropertySheet* properties;
};
struct IndirectNodeData
{
    MeshRenderingData mesh;
    // Kept as an id and resolved only when the node is drawn; the node holds no reference to the
    // buffer, so cleanup has only the mesh data to release.
    ComputeBufferID argsBuffer;
    uint32_t argsOffset;
};
static_assert(sizeof(InstancedNodeData) <= kNodeDataBytes, "node data takes 64 bytes");
static_assert(sizeof(IndirectNodeData) <= kNodeDataBytes, "node data takes 64 bytes");

FixedBlockPool* s_InstancedPool = nullptr;
FixedBlockPool* s_IndirectPool = nullptr;

FixedBlockPool* CreatePool(int32_t blockSize)
{
    return TOVAN_NEW(FixedBlockPool, kMemPoolAlloc)(kMemPoolAlloc, blockSize, blockSize * kBlocksPerChunk, kPoolAlignment);
}

// Takes the pointer by reference so that it can be cleared: a second destroy then does nothing,
// and a later create makes a new pool.
void DestroyPool(FixedBlockPool*& pool)
{
    if (pool == nullptr)
        return;
    pool->DeallocateAll();
    TOVAN_DELETE(pool, kMemPoolAlloc);
    pool = nullptr;
}

void CreatePoolsCallback(void*) { CreateMeshInstancingRendererPools(); }
void DestroyPoolsCallback(void*) { DestroyMeshInstancingRendererPools(); }
RegisterRuntimeInitializeAndCleanup s_MeshInstancingPoolsRegistration(CreatePoolsCallback, DestroyPoolsCallback, -1);

FastPropertyName BaseInstanceIdName()
{
    static FastPropertyName s_Name;
    // Looked up on first use and then kept, so later draws skip the lookup by string.
    if (!s_Name.IsValid())
        s_Name = FastPropertyName::FromName("tovan_BaseInstanceID");
    return s_Name;
}

// Block from the pool, constructed in place; null (logged by the pool) when none can be had.
template<class Kind, class... Args>
Kind* NewFromPool(FixedBlockPool* pool, Args&&... args)
{
    // Asking before the pools are created, or after they are destroyed, ends here with an error
    // instead of a null dereference.
    if (pool == nullptr)
    {
        ErrorString("Mesh instancing renderers are drawn before their pools exist.");
        return nullptr;
    }
    void* block = pool->Allocate(sizeof(Kind));
    return block != nullptr ? new (block) Kind(static_cast<Args&&>(args)...) : nullptr;
}

// Hands the renderer to its scene; a renderer no scene takes is destroyed at once.
AABB* AddToSceneOrDelete(IntermediateRenderer* renderer, int32_t cameraID)
{
    // The renderer must already be initialised here. After a null result the pointer is dead,
    // since DeleteRenderer has destroyed it and returned its block.
    AABB* bounds = renderer->AddToScene(cameraID);
    if (bounds == nullptr)
        renderer->DeleteRenderer();
    return bounds;
}

// The index k is the position in the batch, not the node's index in the queue. A batch without a
// sub-mesh array uses the one sub-mesh for all its nodes.
int32_t SubMeshOf(const RenderNodeDrawArgs& args, uint32_t k)
{
    return args.subMeshes != nullptr ? args.subMeshes[k] : args.subMesh;
}

void InitializeRenderer(IntermediateRenderer& renderer, const MeshDrawSettings& settings, const AABB& worldBounds)
{
    // The renderer sits at the bounds' centre; its local bounds are the box around that point.
    Matrix4x4f toCentre;
    // For bounds with centre (10, 0, 0) and extent (2, 1, 1), the matrix moves the origin to x =
    // 10 and the local box reaches from -2 to 2 in x, which gives 8 to 12 in the world.
    toCentre.SetTranslate(worldBounds.m_Center);
    const AABB local(Vector3f(0, 0, 0), worldBounds.m_Extent);
    // The scene culling mask has only its top bit set and is the same for both kinds, as the draw
    // settings carry no mask.
    renderer.Initialize(toCentre, local, settings.materialID, settings.layer, uint64_t(1) << 63, settings.castShadows, settings.receiveShadows);
}

void DrawIndirectNode(GfxDevice& device, const RenderNode& node, int32_t subMesh, uint32_t channels)
{
    const IndirectNodeData* data = static_cast<const IndirectNodeData*>(node.customData);
    if (data == nullptr)
        return;
    // An id that no longer resolves to a buffer gives null, and the node is then skipped without
    // affecting the rest of the batch.
    GfxBuffer* args = ResolveComputeBufferForIndirectDraws(data->argsBuffer);
    InstancedMeshBuffers buffers;
    DrawBuffersRange range;
    if (args == nullptr || !PrepareMeshNodeBuffers(&data->mesh, channels, subMesh, buffers, range))
        return;
    // The node's own properties have to be on the device before the draw is issued, and a node
    // without them sets nothing.
    if (node.rendererData.customProperties != nullptr)
        device.SetShaderPropertiesCopied(node.rendererData.customProperties);
    device.DrawBuffersIndirect(buffers.indexBuffer, buffers.streams, buffers.streamCount, args, data->argsOffset, int(range.topology), buffers.declaration);
}

// The sheet comes from the caller because the device is given its address: it has to stay in scope
// while the caller issues its draws.
void ApplyBaseInstanceZero(GfxDevice& device, ShaderPropertySheet& sheet)
{
    sheet.SetFloat(BaseInstanceIdName(), 0.0f, kShaderPropFlagNone);
    device.SetShaderPropertiesShared(&sheet);
}

// Gives back what the node took when it was filled: the mesh data references and the hold on the
// instance sheet. The 64 bytes themselves belong to the page block and are not freed here.
void CleanupInstancedNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    InstancedNodeData* data = static_cast<InstancedNodeData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr)
        return;
    data->mesh.Release();
    if (data->properties != nullptr)
        data->properties->Release();
}

void CleanupIndirectNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    IndirectNodeData* data = static_cast<IndirectNodeData*>(queue.GetNode(nodeIndex).customData);
    if (data != nullptr)
        data->mesh.Release();
}

// Through the pass's instancing layout; a pass without an instancing variant draws the mesh once
// per instance instead of drawing nothing.
void DrawInstancedNode(GfxDevice& device, const RenderNode& node, int32_t subMesh, const RenderNodeDrawArgs& args)
{
    const InstancedNodeData* data = static_cast<const InstancedNodeData*>(node.customData);
    InstancedMeshBuffers buffers;
    DrawBuffersRange range;
    // A node without an instance sheet has no matrices to draw with, so it is skipped just like
    // one whose mesh buffers cannot be prepared.
    if (data == nullptr || data->properties == nullptr || !PrepareMeshNodeBuffers(&data->mesh, args.channels, subMesh, buffers, range))
        return;
    if (args.instancing != nullptr)
        DrawMeshInstancedFromArrays(device, *args.instancing, *data->properties, buffers, range);
    else
        DrawMeshOncePerMatrix(device, *data->properties, buffers, range);
}

void DrawInstancedNodeAlone(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    DrawInstancedNode(GetGfxDevice(), queue.GetNode(nodeIndex), args.subMesh, args);
}
}

void CreateMeshInstancingRendererPools()
{
    // The two pools are tested separately, so a repeated call creates only what is absent and
    // leaves existing renderers in place.
    if (s_InstancedPool == nullptr)
        s_InstancedPool = CreatePool(int32_t(sizeof(InstancedMeshIntermediateRenderer)));
    if (s_IndirectPool == nullptr)
        s_IndirectPool = CreatePool(int32_t(sizeof(IndirectMeshIntermediateRenderer)));
}

void DestroyMeshInstancingRendererPools()
{
    DestroyPool(s_InstancedPool);
    DestroyPool(s_IndirectPool);
}

AABB* DrawMeshInstanced(const MeshDrawSettings& settings, const Matrix4x4f* matrices, int32_t count)
{
    // Without instances the bounds would stay at +/- infinity and reach culling as NaN.
    if (settings.mesh == nullptr || matrices == nullptr || count <= 0)
        return nullptr;
    // The box starts inside out, so the first instance replaces both corners whatever its
    // position; starting from zero would wrongly pull the origin into the bounds.
    const float infinity = std::numeric_limits<float>::infinity();
    Vector3f minimum(infinity, infinity, infinity);
    Vector3f maximum(-infinity, -infinity, -infinity);
    const AABB& local = settings.mesh->GetBounds();
    for (int32_t i = 0; i < count; ++i)
    {
        // Each instance's box is moved to the world and its corners widen the total. A mesh of
        // extent 1 placed at x = 0 and x = 10 gives a minimum of -1 and a maximum of 11, hence
        // centre 5 and extent 6 below.
        const AABB moved = TransformAABB(local, matrices[i]);
        minimum = Vector3f(std::min(minimum.x, moved.m_Center.x - moved.m_Extent.x), std::min(minimum.y, moved.m_Center.y - moved.m_Extent.y),
                           std::min(minimum.z, moved.m_Center.z - moved.m_Extent.z));
        maximum = Vector3f(std::max(maximum.x, moved.m_Center.x + moved.m_Extent.x), std::max(maximum.y, moved.m_Center.y + moved.m_Extent.y),
                           std::max(maximum.z, moved.m_Center.z + moved.m_Extent.z));
    }
    const AABB bounds((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
    // This function owns the sheet's reference until a renderer has been constructed, which then
    // takes it over.
    ShaderPropertySheet* sheet = BuildInstancedRendererProperties(matrices, uint32_t(count), settings.properties);
    InstancedMeshIntermediateRenderer* renderer = NewFromPool<InstancedMeshIntermediateRenderer>(s_InstancedPool, *settings.mesh, settings.subMesh, sheet);
    if (renderer == nullptr)
    {
        // No renderer took the reference, so it is dropped here. On the later failure, when no
        // scene accepts the renderer, its destructor does this instead.
        sheet->Release();
        return nullptr;
    }
    InitializeRenderer(*renderer, settings, bounds);
    return AddToSceneOrDelete(renderer, settings.cameraID);
}

AABB* DrawMeshInstancedIndirect(const MeshDrawSettings& settings, const AABB& bounds, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    // The instance count lives in the buffer and is not known here, so unlike the matrix variant
    // this one cannot turn away an empty draw, and the caller must supply bounds that cover all
    // instances.
    if (settings.mesh == nullptr || argsBuffer == 0)
        return nullptr;
    IndirectMeshIntermediateRenderer* renderer =
        NewFromPool<IndirectMeshIntermediateRenderer>(s_IndirectPool, *settings.mesh, settings.subMesh, argsBuffer, argsOffset);
    if (renderer == nullptr)
        return nullptr;
    InitializeRenderer(*renderer, settings, bounds);
    if (settings.properties != nullptr)
    {
        // The caller's sheet is const, so the hash is computed on a temporary copy, before that
        // copy is given to the renderer. The instanced kind instead merges these properties into
        // its instance sheet.
        ShaderPropertySheet block(kMemTempAlloc, *settings.properties);
        block.ComputeHash();
        renderer->SetPropertyBlock(block);
    }
    return AddToSceneOrDelete(renderer, settings.cameraID);
}

void DrawIndirectMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    GfxDevice& device = GetGfxDevice();
    // Declared before the draw so that it outlives it; the device was handed its address.
    ShaderPropertySheet baseInstance(kMemTempAlloc);
    ApplyBaseInstanceZero(device, baseInstance);
    DrawIndirectNode(device, queue.GetNode(nodeIndex), args.subMesh, args.channels);
}

void DrawIndirectMeshNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPropertySheet baseInstance(kMemTempAlloc);
    // Set once for the whole batch, as the value is the same for each node; the loop then issues a
    // separate indirect draw per node with that node's own arguments.
    ApplyBaseInstanceZero(device, baseInstance);
    for (uint32_t k = 0; k < nodeCount; ++k)
        DrawIndirectNode(device, queue.GetNode(nodeIndices[k]), SubMeshOf(args, k), args.channels);
}

// Nodes in a batch are not merged into one draw: each keeps its own matrices and instance count,
// and only the pass arguments are shared.
void DrawInstancedMeshNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args)
{
    GfxDevice& device = GetGfxDevice();
    for (uint32_t k = 0; k < nodeCount; ++k)
        DrawInstancedNode(device, queue.GetNode(nodeIndices[k]), SubMeshOf(args, k), args);
}

MeshInstancingRenderer::MeshInstancingRenderer(Mesh& mesh, int32_t subMesh) : m_Mesh(&mesh), m_SubMesh(subMesh)
{
    // The listener must be set before the link joins the mesh's list, since the mesh reaches this
    // object through it.
    m_MeshLink.listener = this;
    mesh.AddListener(m_MeshLink);
}

MeshInstancingRenderer::~MeshInstancingRenderer()
{
    // A null link means it is in no list, and unlinking is then skipped.
    if (m_MeshLink.next != nullptr)
        m_MeshLink.Unlink();
}

void MeshInstancingRenderer::OnMeshDestroyed(Mesh&)
{
    // From here on FillMeshNode returns -1, so the renderer can stay in its scene until it is
    // deleted without touching the dead mesh.
    m_Mesh = nullptr;
}

// Fills everything the two kinds have in common and hands the node data back through nodeData. The
// caller still has to write its own fields and set the draw and cleanup callbacks.
int32_t MeshInstancingRenderer::FillMeshNode(RenderNode* nodes, const NodeFillRequest& request, void*& nodeData)
{
    if (m_Mesh == nullptr || request.pageBlock == nullptr)
        return -1;
    // Hook, then flags, then upload: the order lets changes made by the hook be uploaded before
    // the GPU buffers are acquired below.
    m_Mesh->PreRenderHook();
    if (m_Mesh->GetMeshFlags() & (kMeshVerticesDirty | kMeshIndicesDirty))
        m_Mesh->UpdateGpuBuffers();
    nodeData = AllocateFromPageBlock(*request.pageBlock, kNodeDataBytes);
    if (nodeData == nullptr)
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    RenderNode& node = nodes[index];
    node.meshIndex = m_Mesh->GetMeshId();
    MeshRenderingData& mesh = *static_cast<MeshRenderingData*>(nodeData);
    mesh = MeshRenderingData();
    // The node takes its own references to the mesh data and buffers, so it can still be drawn
    // after the renderer or the mesh is gone. The kind's cleanup callback releases them.
    mesh.sharedMeshData = m_Mesh->AcquireSharedMeshData();
    mesh.gpuBuffers = m_Mesh->AcquireGpuBuffers();
    node.customData = nodeData;
    node.drawFlags = kMeshIntermediateDrawFlags;
    return index;
}

InstancedMeshIntermediateRenderer::InstancedMeshIntermediateRenderer(Mesh& mesh, int32_t subMesh, ShaderPropertySheet* instanceProperties)
    : MeshInstancingRenderer(mesh, subMesh), m_InstanceProperties(instanceProperties)
{
}

InstancedMeshIntermediateRenderer::~InstancedMeshIntermediateRenderer()
{
    // Drops only the renderer's reference; nodes that are still queued keep the sheet alive
    // through theirs.
    if (m_InstanceProperties != nullptr)
        m_InstanceProperties->Release();
}

void InstancedMeshIntermediateRenderer::DeleteRenderer()
{
    // Placement new calls for an explicit destructor call, and it has to come first because it
    // releases the sheet and unlinks from the mesh while the block is still owned.
    this->~InstancedMeshIntermediateRenderer();
    s_InstancedPool->Deallocate(this);
}

int32_t InstancedMeshIntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request)
{
    void* nodeData = nullptr;
    const int32_t index = FillMeshNode(nodes, request, nodeData);
    if (index < 0)
        return index;
    InstancedNodeData* data = static_cast<InstancedNodeData*>(nodeData);
    data->properties = m_InstanceProperties;
    // Without this extra reference, deleting the renderer before the node is drawn would leave the
    // node with a dangling sheet.
    if (data->properties != nullptr)
        data->properties->Retain();
    RenderNode& node = nodes[index];
    node.drawCallback = DrawInstancedNodeAlone;
    node.batchedDrawCallback = DrawInstancedMeshNodes;
    node.cleanupCallback = CleanupInstancedNode;
    return index;
}

IndirectMeshIntermediateRenderer::IndirectMeshIntermediateRenderer(Mesh& mesh, int32_t subMesh, ComputeBufferID argsBuffer, uint32_t argsOffset)
    : MeshInstancingRenderer(mesh, subMesh), m_ArgsBuffer(argsBuffer), m_ArgsOffset(argsOffset)
{
}

void IndirectMeshIntermediateRenderer::DeleteRenderer()
{
    this->~IndirectMeshIntermediateRenderer();
    // The block must return to the indirect pool: the two kinds have separate pools with block
    // sizes taken from their own classes.
    s_IndirectPool->Deallocate(this);
}

int32_t IndirectMeshIntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request)
{
    void* nodeData = nullptr;
    const int32_t index = FillMeshNode(nodes, request, nodeData);
    if (index < 0)
        return index;
    IndirectNodeData* data = static_cast<IndirectNodeData*>(nodeData);
    // Copied into the node because the draw callbacks see only node data, never the renderer.
    data->argsBuffer = m_ArgsBuffer;
    data->argsOffset = m_ArgsOffset;
    RenderNode& node = nodes[index];
    node.drawCallback = DrawIndirectMeshNode;
    node.batchedDrawCallback = DrawIndirectMeshNodes;
    node.cleanupCallback = CleanupIndirectNode;
    return index;
}
