#pragma once
// The device buffers of terrain patches and the terrain renderer's services that patch renderers
// use. A patch's vertex buffer and the index buffer of its edge-stitching mask are shared through
// reference counts: the terrain renderer holds one, and every render node that draws the patch
// another until the node is cleaned up, so buffers replaced while a frame still draws them live
// on until then. Counts change atomically, since render nodes are drawn and cleaned up apart from
// the terrain renderer's rebuilding.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class GfxBuffer;
class VertexFormat;

struct GpuBufferRef
{
    MemLabelIdentifier label;
    std::atomic<int32_t> referenceCount;
    GfxBuffer* buffer;

    // A record holding one reference to the device buffer (which may be null).
    static GpuBufferRef* Create(GfxBuffer* buffer, MemLabelIdentifier label);
    void Retain() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference deletes the device buffer through the calling thread's device and frees
    // the record under its label.
    void Release();
};

enum QuadTreeNodeFlags : uint32_t
{
    kPatchVerticesDirty = 1,
    kPatchStitchMaskChanged = 2,
};

// The render data of one node of a terrain renderer's quad tree.
struct QuadTreeNodeData
{
    GpuBufferRef* indexBuffer = nullptr;
    GpuBufferRef* vertexBuffer = nullptr;
    // The edge mask, 0 .. 15: bit i set where side i is drawn at full resolution, clear where it is
    // stitched to a coarser neighbour; -1 before the patch was first drawn.
    int32_t stitchMask = 0;
    int32_t x = 0;
    int32_t z = 0;
    int32_t level = 0;
    uint32_t flags = 0;
};

// What a patch renderer asks of the terrain renderer that made it.
class TerrainPatchRenderer
{
public:
    // Bytes per vertex of the patch vertex buffers (289 vertices each).
    virtual int32_t GetVertexStride() const = 0;
    // Made from the renderer's vertex layout on first use.
    virtual const VertexFormat* GetVertexFormat() = 0;
    // Rebuilds the patch's vertex buffer when it is flagged or missing and takes the shared index
    // buffer of its stitching mask when the mask changed or none is set.
    virtual void PreparePatchBuffers(QuadTreeNodeData& patch) = 0;
    // A patch renderer holds one from its initialisation to its deletion, so that a terrain
    // renderer its owner lets go of mid-frame lives until the frame's patch renderers are gone.
    virtual void RetainForPatchRenderer() {}
    virtual void ReleaseForPatchRenderer() {}

protected:
    ~TerrainPatchRenderer() = default;
};
