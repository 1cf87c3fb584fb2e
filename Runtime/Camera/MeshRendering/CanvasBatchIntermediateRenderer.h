#pragma once
// A per-frame renderer that draws one batch of a UI canvas: shared vertex and index buffers and a
// list of sub-batches, each an index range with its own property sheet. Taken from its own block
// pool and handed to the scene like every per-frame renderer; its render node carries a copy of
// the sub-batches (with references on their sheets and on both buffers), so the canvas may change
// its batch while nodes are being drawn. A canvas that drops the batch tells its renderers, which
// then release the batch data and add no node.
#include <atomic>
#include <cstdint>
#include "Runtime/Camera/MeshRendering/IntermediateRenderer.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class GfxBuffer;
class RenderNodeQueue;
class CanvasBatchIntermediateRenderer;
struct RenderNodeDrawArgs;
struct VertexDeclaration;

// A device buffer the canvas shares with renderers and nodes; the last release deletes it.
struct SharedGfxBuffer
{
    std::atomic<int32_t> count;
    GfxBuffer* buffer;

    // One reference, held by the caller.
    static SharedGfxBuffer* Create(GfxBuffer* buffer);
    void Retain() { count.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

// What a canvas keeps of the renderers that draw its batches this frame.
class CanvasBatchOwner
{
public:
    CanvasBatchOwner() : m_Listeners(kMemDynamicArray) {}
    void AddListener(CanvasBatchIntermediateRenderer* renderer) { m_Listeners.push_back(renderer); }
    void RemoveListener(CanvasBatchIntermediateRenderer* renderer);
    // The batch data is going away: every listening renderer releases its share.
    void NotifyBatchDestroyed();

private:
    dynamic_array<CanvasBatchIntermediateRenderer*> m_Listeners;
};

struct CanvasSubBatch
{
    DrawBuffersRange range;
    ShaderPropertySheet* properties;
};

struct CanvasBatchSettings
{
    CanvasBatchOwner* owner = nullptr;
    SharedGfxBuffer* vertexBuffer = nullptr;
    VertexDeclaration* vertexDeclaration = nullptr;
    int32_t stride = 0;
    SharedGfxBuffer* indexBuffer = nullptr;
    int16_t sortOrder = 0;
    int32_t materialID = 0;
    int32_t layer = 0;
    int32_t cameraID = 0;
};

class CanvasBatchIntermediateRenderer final : public IntermediateRenderer
{
public:
    // The renderer in its scene (one reference taken on each buffer), or null (with an error) when
    // no pool block can be had or no scene takes it. Canvas batches never cast or receive shadows
    // through this call and are seen by every scene mask bit 63 camera.
    static CanvasBatchIntermediateRenderer* Create(const CanvasBatchSettings& settings, const Matrix4x4f& objectToWorld, const AABB& localBounds);

    ~CanvasBatchIntermediateRenderer() override;
    void DeleteRenderer() override;
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request) override;

    // Takes a reference on the sheet (which may be null).
    void AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* properties);
    uint32_t GetSubBatchCount() const { return uint32_t(m_SubBatches.size()); }
    void OnCanvasBatchDestroyed();

private:
    CanvasBatchIntermediateRenderer();
    void ReleaseBatchData();

    CanvasBatchOwner* m_Owner;
    SharedGfxBuffer* m_VertexBuffer;
    SharedGfxBuffer* m_IndexBuffer;
    int32_t m_Stride;
    VertexDeclaration* m_VertexDeclaration;
    int16_t m_SortOrder;
    dynamic_array<CanvasSubBatch> m_SubBatches;
};

void CreateCanvasBatchIntermediateRendererPool();
void DestroyCanvasBatchIntermediateRendererPool();
int32_t GetCanvasBatchIntermediateRendererCount();

// The node callbacks: every sub-batch's range from the index buffer, with its sheet applied.
void DrawCanvasBatchNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
void CleanupCanvasBatchNode(RenderNodeQueue& queue, uint32_t nodeIndex);
