/*
 * Supplies pooled renderers for terrain patches and turns each into a render node that draws the
 * patch's vertex and index buffers. Create takes a block from the pool, Initialize binds a terrain
 * renderer and a patch, AddAsRenderNode copies what the draw needs into page memory, and
 * DeleteRenderer returns the block. RenderPatch and CleanupPatchNode work from that copy alone,
 * without the renderer. The pool has to exist before Create and outlast the renderers taken from
 * it; it and the live count are plain statics without a lock.
 */
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include <new>
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Modules/Terrain/Rendering/TerrainPatchBuffers.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"

namespace
{
// A chunk the pool rounds up to one 4 KB page.
const int32_t kPoolChunkBytes = 3600;
const int32_t kPoolAlignment = 16;
// Keeps the low six flag bits when the probe usage above them is replaced.
const uint8_t kFlagsBelowProbeUsage = 0x3F;
const uint32_t kIndexBytes = 2;

FixedBlockPool* s_Pool = nullptr;
int32_t s_Count = 0;
} // namespace

void CreateQuadTreeNodeRendererPool()
{
    if (s_Pool == nullptr)
        s_Pool = TOVAN_NEW(FixedBlockPool, kMemTerrain)(kMemTerrain, int32_t(sizeof(QuadTreeNodeRenderer)), kPoolChunkBytes, kPoolAlignment);
}

void DestroyQuadTreeNodeRendererPool()
{
    if (s_Pool == nullptr)
        return;
    // Blocks are freed without running destructors, so renderers must go through DeleteRenderer
    // first, or their hold on the terrain renderer is not released.
    s_Pool->DeallocateAll();
    TOVAN_DELETE(s_Pool, kMemTerrain);
    s_Pool = nullptr;
    s_Count = 0;
}

int32_t GetQuadTreeNodeRendererCount()
{
    return s_Count;
}

const FixedBlockPool* GetQuadTreeNodeRendererPool() { return s_Pool; }

QuadTreeNodeRenderer* QuadTreeNodeRenderer::Create()
{
    // A missing pool and an exhausted one end the same way, so callers must be ready for null.
    void* block = s_Pool != nullptr ? s_Pool->Allocate(sizeof(QuadTreeNodeRenderer)) : nullptr;
    if (block == nullptr)
    {
        ErrorString("A terrain patch could not be drawn this frame: no block for its renderer.");
        return nullptr;
    }
    ++s_Count;
    return new (block) QuadTreeNodeRenderer();
}

QuadTreeNodeRenderer::QuadTreeNodeRenderer() : m_TerrainRenderer(nullptr), m_PatchData(nullptr)
{
}

QuadTreeNodeRenderer::~QuadTreeNodeRenderer()
{
    if (m_TerrainRenderer != nullptr)
        m_TerrainRenderer->ReleaseForPatchRenderer();
}

void QuadTreeNodeRenderer::DeleteRenderer()
{
    // The destructor is called by hand because the memory belongs to the pool, not the heap. It
    // has to run before the block goes back, and no member may be touched after that.
    this->~QuadTreeNodeRenderer();
    s_Pool->Deallocate(this);
    --s_Count;
}

void QuadTreeNodeRenderer::Initialize(TerrainPatchRenderer* terrainRenderer, QuadTreeNodeData* patch, int32_t reflectionProbeUsage, const Object* anchor)
{
    // The new terrain renderer is retained before the old one is released, so passing the same one
    // again cannot drop its last hold in between. The patch is kept as a bare pointer and must
    // stay valid while this renderer is in use.
    if (terrainRenderer != nullptr)
        terrainRenderer->RetainForPatchRenderer();
    if (m_TerrainRenderer != nullptr)
        m_TerrainRenderer->ReleaseForPatchRenderer();
    m_TerrainRenderer = terrainRenderer;
    m_PatchData = patch;
    // The usage is cut to two bits, so 5 would be stored as 1.
    m_Data.flags = uint8_t((m_Data.flags & kFlagsBelowProbeUsage) | ((reflectionProbeUsage & 3) << kReflectionProbeUsageShift));
    SetProbeAnchor(anchor != nullptr ? anchor->GetInstanceID() : 0);
}

void QuadTreeNodeRenderer::SetLightmapIndex(int16_t index, const Vector4f& scaleOffset, int32_t slot)
{
    // Any slot other than 0 selects the realtime lightmap.
    const LightmapKind which = slot == 0 ? kBakedLightmap : kRealtimeLightmap;
    SetLightmapIndex(int32_t(index), which);
    SetLightmapScaleOffset(scaleOffset, which);
}

int32_t QuadTreeNodeRenderer::AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request)
{
    if (m_TerrainRenderer == nullptr || m_PatchData == nullptr || request.pageBlock == nullptr)
        return -1;
    // Has to come before the buffer pointers are read, since it may set them on the patch.
    m_TerrainRenderer->PreparePatchBuffers(*m_PatchData);
    GpuBufferRef* vertices = m_PatchData->vertexBuffer;
    GpuBufferRef* indices = m_PatchData->indexBuffer;
    if (vertices == nullptr || indices == nullptr)
        return -1;
    // Taken before the fill, so that a refused page leaves no node holding references.
    void* memory = AllocateFromPageBlock(*request.pageBlock, uint32_t((sizeof(PatchDrawData) + 7) & ~size_t(7)));
    if (memory == nullptr)
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return index;
    RenderNode& node = nodes[index];
    node.drawCallback = &RenderPatch;
    node.cleanupCallback = &CleanupPatchNode;
    PatchDrawData* data = static_cast<PatchDrawData*>(memory);
    // The node takes its own reference on each buffer, which CleanupPatchNode gives back. The
    // vertex format is stored without one, so it must stay valid until the node has drawn.
    vertices->Retain();
    data->vertexBuffer = vertices;
    data->vertexStride = m_TerrainRenderer->GetVertexStride();
    indices->Retain();
    data->indexBuffer = indices;
    // A 3072-byte buffer gives 1536 indices, the full-resolution list. A reference without a
    // device buffer gives 0.
    data->indexCount = indices->buffer != nullptr ? int32_t(indices->buffer->GetDesc().size / kIndexBytes) : 0;
    data->vertexFormat = m_TerrainRenderer->GetVertexFormat();
    node.customData = data;
    return index;
}

void QuadTreeNodeRenderer::RenderPatch(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const PatchDrawData* data = static_cast<const PatchDrawData*>(node.customData);
    if (data == nullptr || data->vertexFormat == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    if (node.rendererData.customProperties != nullptr)
        device.SetShaderPropertiesCopied(node.rendererData.customProperties);
    MeshBuffers buffers;
    buffers.indexBuffer = data->indexBuffer->buffer;
    buffers.streams[0].buffer = data->vertexBuffer->buffer;
    buffers.streams[0].stride = uint32_t(data->vertexStride);
    buffers.streamCount = 1;
    buffers.declaration = const_cast<VertexFormat*>(data->vertexFormat)->GetVertexDeclaration(args.channels, nullptr, 0);
    DrawBuffersRange range;
    // The index buffer holds the triangle list, not the strip.
    range.topology = kPrimitiveTriangles;
    range.firstIndexByte = 0;
    range.indexCount = uint32_t(data->indexCount);
    range.baseVertex = 0;
    range.firstVertex = 0;
    range.vertexCount = uint32_t(kPatchVertexCount);
    // Given both the channels the draw asks for and those the format has; if it fails, the patch
    // is not drawn.
    if (!AddDefaultStreams(device, buffers, range.vertexCount, args.channels, data->vertexFormat->GetAvailableChannels()))
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration);
}

void QuadTreeNodeRenderer::CleanupPatchNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    PatchDrawData* data = static_cast<PatchDrawData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr)
        return;
    // Must run once per node, matching the two retains made when it was added. The data itself is
    // not freed here, as it lives in the page block.
    data->vertexBuffer->Release();
    data->indexBuffer->Release();
}
