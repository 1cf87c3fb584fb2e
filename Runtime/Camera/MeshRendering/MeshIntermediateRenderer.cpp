/*
 * Takes per-frame renderers for single meshes out of a block pool and turns them into render
 * nodes. Create constructs a renderer in a pool block, initialises it and hands it to a scene;
 * AddAsRenderNode later fills a node from it, and DeleteRenderer gives the block back. The pool
 * and the count of blocks in use are file-wide state, so the pool has to exist before Create can
 * return a renderer. The node filling itself is a free function that needs only a mesh, a request
 * and draw flags.
 */
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include <new>
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include "Runtime/Camera/MeshRendering/MeshNodeDrawCallbacks.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const int32_t kMeshPoolChunkBytes = 65536;
const int32_t kMeshPoolAlignment = 16;
// Draw flags of the nodes of mesh-drawing per-frame renderers.
const uint32_t kSingleMeshDrawFlags = 3;

FixedBlockPool* s_MeshPool = nullptr;
// Raised in Create, lowered in DeleteRenderer and set to zero with the pool, so it has to change
// wherever a block changes hands.
int32_t s_MeshCount = 0;

void CreateMeshPoolCallback(void*) { CreateMeshIntermediateRendererPool(); }
void DestroyMeshPoolCallback(void*) { DestroyMeshIntermediateRendererPool(); }
RegisterRuntimeInitializeAndCleanup s_MeshIntermediatePoolRegistration(CreateMeshPoolCallback, DestroyMeshPoolCallback, -1);
}

void CreateMeshIntermediateRendererPool()
{
    // A repeated call keeps the existing pool, and with it the renderers that live in its blocks.
    if (s_MeshPool == nullptr)
        s_MeshPool = TOVAN_NEW(FixedBlockPool, kMemPoolAlloc)(kMemPoolAlloc, int32_t(sizeof(MeshIntermediateRenderer)), kMeshPoolChunkBytes, kMeshPoolAlignment);
}

void DestroyMeshIntermediateRendererPool()
{
    if (s_MeshPool == nullptr)
        return;
    s_MeshPool->DeallocateAll();
    TOVAN_DELETE(s_MeshPool, kMemPoolAlloc);
    s_MeshPool = nullptr;
    s_MeshCount = 0;
}

int32_t GetMeshIntermediateRendererCount()
{
    return s_MeshCount;
}

MeshIntermediateRenderer* MeshIntermediateRenderer::Create(const Matrix4x4f& objectToWorld, Mesh* mesh, int32_t materialID, int32_t layer,
                                                           uint8_t castShadows, bool receiveShadows, int32_t subMesh, uint64_t sceneCullingMask,
                                                           int32_t cameraID)
{
    // A failed pool or block would otherwise be constructed into: the request draws nothing.
    void* block = s_MeshPool != nullptr ? s_MeshPool->Allocate(sizeof(MeshIntermediateRenderer)) : nullptr;
    if (block == nullptr)
    {
        ErrorString("A mesh could not be drawn this frame: no block for its renderer.");
        return nullptr;
    }
    // The negative test comes first because the cast would turn -1 into a huge unsigned value.
    // With three sub-meshes, 2 stays 2 while 3 becomes 0; without a mesh the index is kept as
    // given.
    if (mesh != nullptr && (subMesh < 0 || uint32_t(subMesh) >= mesh->GetSubMeshCount()))
        subMesh = 0;
    MeshIntermediateRenderer* renderer = new (block) MeshIntermediateRenderer(mesh, subMesh);
    // Counted before the scene is tried, because the failure path below goes through
    // DeleteRenderer, which lowers the count again.
    ++s_MeshCount;
    const AABB bounds = mesh != nullptr ? mesh->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    renderer->Initialize(objectToWorld, bounds, materialID, layer, sceneCullingMask, castShadows, receiveShadows);
    if (renderer->AddToScene(cameraID) == nullptr)
    {
        renderer->DeleteRenderer();
        return nullptr;
    }
    return renderer;
}

MeshIntermediateRenderer::MeshIntermediateRenderer(Mesh* mesh, int32_t subMesh) : m_Mesh(mesh), m_SubMesh(subMesh)
{
    m_MeshLink.listener = this;
    if (mesh != nullptr)
        mesh->AddListener(m_MeshLink);
}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    // The link is null when no mesh was given, so there is nothing to take out of a listener list.
    if (m_MeshLink.next != nullptr)
        m_MeshLink.Unlink();
}

void MeshIntermediateRenderer::DeleteRenderer()
{
    // The object was built with placement new, so its destructor is called by hand before the
    // block returns to the pool. Nothing may touch a member after this line.
    this->~MeshIntermediateRenderer();
    s_MeshPool->Deallocate(this);
    --s_MeshCount;
}

void MeshIntermediateRenderer::OnMeshDestroyed(Mesh&)
{
    m_Mesh = nullptr;
}

int32_t MeshIntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request)
{
    if (m_Mesh == nullptr)
        return -1;
    return FillSingleMeshNode(nodes, request, *m_Mesh, kSingleMeshDrawFlags);
}

int32_t FillSingleMeshNode(RenderNode* nodes, const NodeFillRequest& request, Mesh& mesh, uint32_t drawFlags)
{
    if (request.pageBlock == nullptr)
        return -1;
    // The hook runs before the dirty flags are read, so a change it makes to the mesh still
    // reaches the GPU buffers for this node.
    mesh.PreRenderHook();
    if (mesh.GetMeshFlags() & (kMeshVerticesDirty | kMeshIndicesDirty))
        mesh.UpdateGpuBuffers();
    // Memory is taken before the node is filled: when the page block is full, no half-filled node
    // is left behind that would need releasing.
    void* memory = AllocateFromPageBlock(*request.pageBlock, kMeshRenderingDataBytes);
    if (memory == nullptr)
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return index;
    RenderNode& node = nodes[index];
    node.meshIndex = mesh.GetMeshId();
    MeshRenderingData* data = static_cast<MeshRenderingData*>(memory);
    InitMeshRenderingData(*data, mesh, nullptr, 0);
    node.customData = data;
    node.drawFlags = drawFlags;
    node.drawCallback = &DrawMeshNode;
    node.batchedDrawCallback = &RenderMeshNodesBatchCallback;
    node.cleanupCallback = &ReleaseMeshNode;
    return index;
}
