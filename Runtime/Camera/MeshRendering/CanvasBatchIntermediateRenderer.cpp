/*
 * Puts a canvas batch into a scene for a frame and draws it from render nodes that own their share
 * of the data. Create takes a pool block, registers with the owner and retains the buffers;
 * sub-batches are added afterwards, and a node can be made only once there is one. Each node
 * copies the sub-batches and takes references of its own, so renderer and node can let go in
 * either order. The pool must exist before the first Create and outlive the last DeleteRenderer,
 * which uses it unchecked.
 */
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include <new>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const int32_t kCanvasPoolChunkBytes = 65536;
const int32_t kCanvasPoolAlignment = 16;

// What a node holds: its own references on both buffers and a copy of the sub-batches.
struct CanvasBatchNodeData
{
    SharedGfxBuffer* vertexBuffer;
    SharedGfxBuffer* indexBuffer;
    int32_t stride;
    VertexDeclaration* vertexDeclaration;
    int32_t subBatchCount;
    CanvasSubBatch* subBatches;
};

// The count goes up in Create and down in DeleteRenderer. It is a plain integer, so those calls
// must not run at the same time on different threads.
FixedBlockPool* s_CanvasPool = nullptr;
int32_t s_CanvasCount = 0;

void CreateCanvasPoolCallback(void*) { CreateCanvasBatchIntermediateRendererPool(); }
void DestroyCanvasPoolCallback(void*) { DestroyCanvasBatchIntermediateRendererPool(); }
RegisterRuntimeInitializeAndCleanup s_CanvasBatchPoolRegistration(CreateCanvasPoolCallback, DestroyCanvasPoolCallback, -1);

// Keeps successive page-block allocations at multiples of 8 bytes: 20 becomes 24, and 24 stays 24.
uint32_t RoundUpTo8(size_t bytes)
{
    return uint32_t((bytes + 7u) & ~size_t(7u));
}
}

SharedGfxBuffer* SharedGfxBuffer::Create(GfxBuffer* buffer)
{
    SharedGfxBuffer* shared = TOVAN_NEW(SharedGfxBuffer, kMemRenderer);
    // Relaxed order is enough, as no other thread can know of the object yet.
    shared->count.store(1, std::memory_order_relaxed);
    shared->buffer = buffer;
    return shared;
}

void SharedGfxBuffer::Release()
{
    // fetch_sub answers the count before the subtraction, so 1 marks the last holder. The
    // acquire-release order makes the other holders' earlier writes visible before the buffer is
    // deleted.
    if (count.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (buffer != nullptr)
        GetGfxDevice().DeleteGpuBuffer(buffer);
    SharedGfxBuffer* self = this;
    TOVAN_DELETE(self, kMemRenderer);
}

// Fills the gap with the last listener, so order is not kept: removing A from A, B, C leaves C, B.
// A renderer that is not listed changes nothing.
void CanvasBatchOwner::RemoveListener(CanvasBatchIntermediateRenderer* renderer)
{
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        if (m_Listeners[i] == renderer)
        {
            m_Listeners[i] = m_Listeners.back();
            m_Listeners.pop_back();
            return;
        }
}

void CanvasBatchOwner::NotifyBatchDestroyed()
{
    dynamic_array<CanvasBatchIntermediateRenderer*> listeners(kMemTempAlloc);
    // The list is emptied before the calls go out, so the loop runs over a local copy that no
    // change to the member list can disturb.
    listeners.swap(m_Listeners);
    for (CanvasBatchIntermediateRenderer* renderer : listeners)
        renderer->OnCanvasBatchDestroyed();
}

void CreateCanvasBatchIntermediateRendererPool()
{
    if (s_CanvasPool == nullptr)
        s_CanvasPool = TOVAN_NEW(FixedBlockPool, kMemPoolAlloc)(kMemPoolAlloc, int32_t(sizeof(CanvasBatchIntermediateRenderer)), kCanvasPoolChunkBytes, kCanvasPoolAlignment);
}

void DestroyCanvasBatchIntermediateRendererPool()
{
    if (s_CanvasPool == nullptr)
        return;
    // Renderers still counted lose their blocks here, which is why the count restarts at zero.
    s_CanvasPool->DeallocateAll();
    TOVAN_DELETE(s_CanvasPool, kMemPoolAlloc);
    s_CanvasPool = nullptr;
    s_CanvasCount = 0;
}

int32_t GetCanvasBatchIntermediateRendererCount()
{
    return s_CanvasCount;
}

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer()
    : m_Owner(nullptr), m_VertexBuffer(nullptr), m_IndexBuffer(nullptr), m_Stride(0), m_VertexDeclaration(nullptr), m_SortOrder(0),
      m_SubBatches(kMemDynamicArray)
{
}

CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create(const CanvasBatchSettings& settings, const Matrix4x4f& objectToWorld,
                                                                         const AABB& localBounds)
{
    // A failed pool or block would otherwise be constructed into: the batch draws nothing.
    void* block = s_CanvasPool != nullptr ? s_CanvasPool->Allocate(sizeof(CanvasBatchIntermediateRenderer)) : nullptr;
    if (block == nullptr)
    {
        ErrorString("A canvas batch could not be drawn this frame: no block for its renderer.");
        return nullptr;
    }
    CanvasBatchIntermediateRenderer* renderer = new (block) CanvasBatchIntermediateRenderer();
    // Counted as soon as it is constructed, so that DeleteRenderer on the failure path below
    // brings the count back to where it was.
    ++s_CanvasCount;
    renderer->m_Owner = settings.owner;
    if (settings.owner != nullptr)
        settings.owner->AddListener(renderer);
    renderer->m_VertexBuffer = settings.vertexBuffer;
    renderer->m_IndexBuffer = settings.indexBuffer;
    if (settings.vertexBuffer != nullptr)
        settings.vertexBuffer->Retain();
    if (settings.indexBuffer != nullptr)
        settings.indexBuffer->Retain();
    renderer->m_Stride = settings.stride;
    renderer->m_VertexDeclaration = settings.vertexDeclaration;
    renderer->m_SortOrder = settings.sortOrder;
    renderer->Initialize(objectToWorld, localBounds, settings.materialID, settings.layer, uint64_t(1) << 63, 0, false);
    // When no scene takes the renderer, deleting it also undoes the steps above: its destructor
    // leaves the owner's list and releases both buffers.
    if (renderer->AddToScene(settings.cameraID) == nullptr)
    {
        renderer->DeleteRenderer();
        return nullptr;
    }
    return renderer;
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    // The owner is null when there was none, or when it has already announced the end of the batch
    // and dropped its list.
    if (m_Owner != nullptr)
        m_Owner->RemoveListener(this);
    ReleaseBatchData();
}

// The object lives in a pool block, so the destructor is called by hand and the block returned
// after it. The renderer must not be used after this call.
void CanvasBatchIntermediateRenderer::DeleteRenderer()
{
    this->~CanvasBatchIntermediateRenderer();
    s_CanvasPool->Deallocate(this);
    --s_CanvasCount;
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* properties)
{
    if (properties != nullptr)
        properties->Retain();
    m_SubBatches.push_back(CanvasSubBatch{range, properties});
}

// Empties the list and nulls both buffers, so a second call releases nothing. That happens when
// the owner drops the batch first and the destructor runs later.
void CanvasBatchIntermediateRenderer::ReleaseBatchData()
{
    for (CanvasSubBatch& sub : m_SubBatches)
        if (sub.properties != nullptr)
            sub.properties->Release();
    m_SubBatches.clear();
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Release();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Release();
    m_VertexBuffer = nullptr;
    m_IndexBuffer = nullptr;
}

void CanvasBatchIntermediateRenderer::OnCanvasBatchDestroyed()
{
    // Forgetting the owner keeps the destructor from calling into a canvas that may be gone by
    // then. With the sub-batches released, AddAsRenderNode answers -1 from here on.
    m_Owner = nullptr;
    ReleaseBatchData();
}

int32_t CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request)
{
    if (m_SubBatches.empty() || request.pageBlock == nullptr)
        return -1;
    const uint32_t count = uint32_t(m_SubBatches.size());
    // Both blocks are obtained before the node is filled and before a reference is taken, so these
    // failures have nothing to undo. A null `copies` stands for either allocation failing.
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(AllocateFromPageBlock(*request.pageBlock, RoundUpTo8(sizeof(CanvasBatchNodeData))));
    CanvasSubBatch* copies =
        data != nullptr ? static_cast<CanvasSubBatch*>(AllocateFromPageBlock(*request.pageBlock, RoundUpTo8(sizeof(CanvasSubBatch) * count))) : nullptr;
    if (copies == nullptr)
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return index;
    RenderNode& node = nodes[index];
    node.variantWord = m_SortOrder;
    data->vertexBuffer = m_VertexBuffer;
    data->indexBuffer = m_IndexBuffer;
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Retain();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Retain();
    data->stride = m_Stride;
    data->vertexDeclaration = m_VertexDeclaration;
    data->subBatchCount = int32_t(count);
    data->subBatches = copies;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The copy duplicates the sheet pointer without counting it, so the node adds its own
        // reference, which CleanupCanvasBatchNode gives back.
        copies[i] = m_SubBatches[i];
        if (copies[i].properties != nullptr)
            copies[i].properties->Retain();
    }
    node.customData = data;
    node.drawCallback = &DrawCanvasBatchNode;
    // With no batched callback, nodes of this kind have only the single-node draw.
    node.batchedDrawCallback = nullptr;
    node.cleanupCallback = &CleanupCanvasBatchNode;
    return index;
}

void DrawCanvasBatchNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    const CanvasBatchNodeData* data = static_cast<const CanvasBatchNodeData*>(queue.GetNode(nodeIndex).customData);
    // Either buffer may be null, because Create accepts settings without them and the clean-up
    // nulls them; such a node draws nothing.
    if (data == nullptr || data->vertexBuffer == nullptr || data->indexBuffer == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    VertexStreamSource stream;
    stream.buffer = data->vertexBuffer->buffer;
    stream.stride = uint32_t(data->stride);
    for (int32_t i = 0; i < data->subBatchCount; ++i)
    {
        const CanvasSubBatch& sub = data->subBatches[i];
        // The sheet has to be set before its own range is drawn; the vertex stream stays the same
        // for the whole loop.
        if (sub.properties != nullptr)
            device.SetShaderPropertiesCopied(sub.properties);
        device.DrawBuffers(data->indexBuffer->buffer, &stream, 1, &sub.range, 1, data->vertexDeclaration);
    }
}

void CleanupCanvasBatchNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr)
        return;
    if (data->vertexBuffer != nullptr)
        data->vertexBuffer->Release();
    if (data->indexBuffer != nullptr)
        data->indexBuffer->Release();
    for (int32_t i = 0; i < data->subBatchCount; ++i)
        if (data->subBatches[i].properties != nullptr)
            data->subBatches[i].properties->Release();
    // Nulled buffers and a zero count make a repeated clean-up harmless to the reference counts.
    // The node data itself stays in the page block.
    data->vertexBuffer = nullptr;
    data->indexBuffer = nullptr;
    data->subBatchCount = 0;
}
