// The device buffers of a terrain renderer: patch vertex buffers filled from the heightmap and
// recycled through the renderer's pool, the shared index buffer of each edge mask, and the vertex
// format of the patch layout.
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The device's buffer kinds.
const int32_t kVertexBufferKind = 0;
const int32_t kIndexBufferKind = 1;
const int32_t kDynamicUsage = 1;
const int32_t kStaticUsage = 0;
// Byte offsets inside one interleaved vertex: three floats of position end at 12, three of normal
// at 24 and two of texture coordinate at 32, which is kPatchVertexStride. The channel layout and
// the fill in AcquireVertexBuffer both use these constants, so shader input and data move
// together.
const uint32_t kPositionOffset = 0;
const uint32_t kNormalOffset = 12;
const uint32_t kUVOffset = 24;

// The size does not depend on the patch's level, 17 × 17 vertices of 32 bytes or 9248 bytes, so a
// pooled buffer can pass from a patch of one level to a patch of another.
GfxBufferDesc PatchVertexBufferDesc()
{
    GfxBufferDesc desc;
    desc.size = uint64_t(TerrainRenderer::kPatchVertexStride) * kPatchVertexCount;
    desc.kind = kVertexBufferKind;
    desc.usage = kDynamicUsage;
    return desc;
}

bool SameDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.size == b.size && a.kind == b.kind && a.usage == b.usage && a.stride == b.stride && a.bufferId == b.bufferId;
}
} // namespace

// Must have run before the first GetVertexFormat, which looks the format up from m_PatchChannels
// and keeps the result.
void TerrainRenderer::FillPatchChannelLayout()
{
    const ChannelInfo position = {0, uint8_t(kPositionOffset), kChannelFormatFloat, 3};
    const ChannelInfo normal = {0, uint8_t(kNormalOffset), kChannelFormatFloat, 3};
    const ChannelInfo uv = {0, uint8_t(kUVOffset), kChannelFormatFloat, 2};
    m_PatchChannels[kShaderChannelVertex] = position;
    m_PatchChannels[kShaderChannelNormal] = normal;
    // Both texture coordinates read the same data.
    m_PatchChannels[kShaderChannelTexCoord0] = uv;
    m_PatchChannels[kShaderChannelTexCoord1] = uv;
}

const VertexFormat* TerrainRenderer::GetVertexFormat()
{
    if (m_VertexFormat == nullptr)
        m_VertexFormat = GetVertexFormatManager().GetVertexFormat(m_PatchChannels);
    return m_VertexFormat;
}

// The node's reference moves into the pool without a change of count. The index buffer is merely
// borrowed from m_IndexBuffers, so its pointer is dropped without a release. Clearing the dirty
// bits loses nothing, because PreparePatchBuffers treats a null pointer like a set bit.
void TerrainRenderer::ReturnVertexBuffer(QuadTreeNode& node)
{
    if (node.vertexBuffer != nullptr)
        m_VertexBufferPool.push_back(node.vertexBuffer);
    node.vertexBuffer = nullptr;
    node.indexBuffer = nullptr;
    node.flags &= ~uint32_t(kPatchVerticesDirty | kPatchStitchMaskChanged);
}

// The result carries one reference, which passes to the caller. Null means that the heightmap did
// not resolve or that a buffer or the staging memory could not be made.
GpuBufferRef* TerrainRenderer::AcquireVertexBuffer(const QuadTreeNode& node)
{
    const Heightmap* heightmap = ResolveHeightmap();
    // The node's coordinates belong to a tree of m_Levels levels and would address the wrong
    // samples in a heightmap of another level count.
    if (heightmap == nullptr || heightmap->GetLevels() != m_Levels)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const GfxBufferDesc wanted = PatchVertexBufferDesc();
    GpuBufferRef* handle = nullptr;
    if (!m_VertexBufferPool.empty())
    {
        // One pooled entry is tried per call. If the oldest is rejected a new buffer is made, even
        // when later entries would fit.
        handle = m_VertexBufferPool.front();
        m_VertexBufferPool.erase(m_VertexBufferPool.begin());
        // A buffer a queued draw still reads cannot be refilled under it.
        if (handle->referenceCount.load(std::memory_order_acquire) != 1 || handle->buffer == nullptr || !SameDesc(handle->buffer->GetDesc(), wanted))
        {
            // Drops the pool's reference alone; a queued draw that holds its own keeps the buffer
            // alive.
            handle->Release();
            handle = nullptr;
        }
    }
    if (handle == nullptr)
    {
        GfxBuffer* buffer = device.CreateGpuBuffer(wanted, nullptr, 0);
        if (buffer == nullptr)
            return nullptr;
        handle = GpuBufferRef::Create(buffer, kMemGeometry);
    }
    uint8_t* staging = static_cast<uint8_t*>(TOVAN_MALLOC(kMemTempAlloc, size_t(wanted.size)));
    if (staging == nullptr)
    {
        // The handle's old contents do not matter in the pool, since whoever takes it out refills
        // it completely.
        m_VertexBufferPool.push_back(handle);
        return nullptr;
    }
    PatchVertexStreams streams;
    streams.positions = staging + kPositionOffset;
    streams.positionStride = kPatchVertexStride;
    streams.normals = staging + kNormalOffset;
    streams.normalStride = kPatchVertexStride;
    streams.uvs = staging + kUVOffset;
    streams.uvStride = kPatchVertexStride;
    heightmap->FillPatchVertices(streams, node.x, node.z, node.level, &m_NeighborSet);
    device.UpdateGpuBuffer(handle->buffer, staging, 0);
    TOVAN_FREE(kMemTempAlloc, staging);
    return handle;
}

// Bits above the four sides are masked off, so 16 shares slot 0. The slot owns the reference and
// callers borrow it. A failed creation leaves the slot null, and the next call tries again.
GpuBufferRef* TerrainRenderer::GetIndexBuffer(int32_t mask)
{
    if (mask < 0)
        return nullptr;
    GpuBufferRef*& slot = m_IndexBuffers[uint32_t(mask) & kPatchFullResolutionMask];
    if (slot != nullptr)
        return slot;
    // Made from the triangle list, which holds the strip's triangles: a mask whose strip could not
    // be built still draws.
    const PatchIndices list = GetPatchTriangleList(uint32_t(mask));
    GfxBufferDesc desc;
    desc.size = uint64_t(list.count) * sizeof(uint16_t);
    desc.kind = kIndexBufferKind;
    desc.usage = kStaticUsage;
    GfxBuffer* buffer = GetGfxDevice().CreateGpuBuffer(desc, list.indices, 0);
    if (buffer == nullptr)
        return nullptr;
    slot = GpuBufferRef::Create(buffer, kMemGeometry);
    return slot;
}

void TerrainRenderer::PreparePatchBuffers(QuadTreeNodeData& patch)
{
    QuadTreeNode& node = NodeOf(patch);
    if ((node.flags & kPatchVerticesDirty) != 0 || node.vertexBuffer == nullptr)
    {
        // Pooled before the new one is acquired: with an otherwise empty pool and no queued draw
        // on it, the same buffer comes straight back and is refilled in place.
        if (node.vertexBuffer != nullptr)
            m_VertexBufferPool.push_back(node.vertexBuffer);
        node.vertexBuffer = AcquireVertexBuffer(node);
        node.flags &= ~uint32_t(kPatchVerticesDirty);
    }
    if ((node.flags & kPatchStitchMaskChanged) != 0 || node.indexBuffer == nullptr)
    {
        node.indexBuffer = GetIndexBuffer(node.stitchMask);
        node.flags &= ~uint32_t(kPatchStitchMaskChanged);
    }
}

// Node buffers go into the pool first, so that the one loop over the pool releases both kinds. The
// flags are set after ReturnVertexBuffer because it clears the same bits.
void TerrainRenderer::ReleaseAllBuffers(uint32_t nodeFlagsAfter)
{
    for (QuadTreeNode& node : m_Nodes)
    {
        ReturnVertexBuffer(node);
        node.flags |= nodeFlagsAfter;
    }
    for (GpuBufferRef* handle : m_VertexBufferPool)
        handle->Release();
    m_VertexBufferPool.clear_dealloc();
    for (GpuBufferRef*& slot : m_IndexBuffers)
    {
        if (slot != nullptr)
            slot->Release();
        slot = nullptr;
    }
}

void TerrainRenderer::UnloadGfxResources()
{
    ReleaseAllBuffers(kPatchVerticesDirty | kPatchStitchMaskChanged);
    m_VertexFormat = nullptr;
}
