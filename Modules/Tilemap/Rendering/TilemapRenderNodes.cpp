/*
 * Puts tilemap renderers into the render queue and draws them from there. The prepare and add
 * callbacks list a renderer's visible chunks in sort order in a node's custom data, with one
 * reference per chunk. When drawing, the sub-meshes of those chunks are grouped by texture and
 * vertex channels, and geometry jobs copy each group in world space into a dynamic buffer for a
 * single draw. Each copy holds its own record reference, while the node's references go back in
 * its cleanup callback. The mask stencil states are a shared table that must be created before
 * masked tilemaps are drawn.
 */
#include "Modules/Tilemap/Rendering/TilemapRenderNodes.h"

#include <atomic>
#include <new>
#include "Modules/Tilemap/Rendering/TilemapChunkBuild.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/SpriteMaskStencil.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const uint32_t kTilemapNodeFlags = 1u;
const DeviceStencilState* s_MaskStates[kSpriteMaskInteractionCount] = {};

// ---- Node fills ------------------------------------------------------------------------------------

uint32_t NodeDataBytes(uint64_t chunkCount)
{
    // The node data is rounded up to 8 bytes so that the pointer array behind it is aligned. A
    // 20-byte header with 3 chunks and 8-byte pointers would need 24 + 24 = 48 bytes.
    return uint32_t((sizeof(TilemapRenderNodeData) + 7u) & ~size_t(7)) + uint32_t(chunkCount) * uint32_t(sizeof(TilemapChunkData*));
}

// A node's chunk list lives in the queue's pages; ranges too large for one page block get no node.
const uint64_t kMaxNodeChunks = 1u << 24;

// Fails only before a chunk reference is taken, so on false the caller has just the node's own
// references to give back. The memory belongs to the page block and is not freed separately.
bool FinishTilemapNode(RenderNode& node, TilemapRenderer& renderer, PageBlock& pageBlock, bool evict)
{
    const uint64_t count = renderer.GetVisibleChunkCount();
    if (count == 0 || count > kMaxNodeChunks)
        return false;
    uint8_t* memory = static_cast<uint8_t*>(AllocateFromPageBlock(pageBlock, (NodeDataBytes(count) + 7u) & ~7u));
    if (memory == nullptr)
        return false;
    TilemapRenderNodeData* data = new (memory) TilemapRenderNodeData();
    // Must use the same rounding as NodeDataBytes, or the list would run past the reserved memory.
    data->chunks = reinterpret_cast<TilemapChunkData**>(memory + ((sizeof(TilemapRenderNodeData) + 7u) & ~size_t(7)));
    const int32_t frame = GetTilemapRenderedFrame();
    // Comes before eviction: the chunks collected now carry this frame's number, which makes them
    // too recent to be evicted below.
    CollectVisibleChunks(renderer, *data, frame);
    if (evict)
        EvictChunks(renderer.GetChunkTable(), renderer.GetMaxChunkCount(), renderer.GetMaxFrameAge(), frame);
    node.customData = data;
    node.drawCallback = &DrawTilemapNode;
    node.batchedDrawCallback = &DrawTilemapNodes;
    node.cleanupCallback = &ReleaseTilemapRenderNodeData;
    node.drawFlags = renderer.IsBatchable() ? kTilemapNodeFlags : 0u;
    return true;
}

// The job version neither evicts nor uses the main-thread material fill; it defers a renderer that
// needs one of these. Both versions handle consecutive tilemap scene nodes from currentIndex on
// and leave the context's indices where the next caller goes on.
template<bool kJob>
void PrepareTilemapRenderNodes(RenderNodePrepareContext& context)
{
    do
    {
        const SceneNode& sceneNode = context.GetSceneNode(context.currentIndex);
        BaseRenderer* base = sceneNode.renderer;
        // Leaves the loop without advancing currentIndex, so the scene node of another renderer
        // type is still there for whoever handles it.
        if (base == nullptr || base->GetRendererType() != kRendererTilemap)
            break;
        TilemapRenderer* renderer = TilemapRenderer::FromBase(base);
        if (renderer != nullptr && !sceneNode.GetFlag(kSceneNodePendingRemovalBit) && renderer->GetMaterialCount() <= 1 &&
            renderer->GetVisibleChunkCount() != 0)
        {
            // Eviction changes the chunk table, which only the main thread may do.
            if (kJob && renderer->GetChunkTable().GetLiveCount() > renderer->GetMaxChunkCount())
                context.DeferToMainThread();
            else
            {
                RenderNode& node = context.nodes[context.outputNodeIndex];
                CopyRendererData(*renderer, node, context.GetLODFade(sceneNode));
                ClearProbeUsage(node);
                // The slot has neither data nor cleanup until FinishTilemapNode succeeds, so a
                // node given up halfway has no chunk list to clean.
                node.customData = nullptr;
                node.cleanupCallback = nullptr;
                const bool materials = kJob ? TryFillNodeMaterialsThreaded(*renderer, context.pageBlock, node) : FillNodeMaterials(*renderer, context.pageBlock, node);
                // The output index moves only for a finished node; after a failure the next
                // renderer reuses the slot.
                if (materials && FinishTilemapNode(node, *renderer, context.pageBlock, !kJob))
                    ++context.outputNodeIndex;
                else
                {
                    ReleaseRenderNodeReferences(node);
                    // Only missing materials are worth another try on the main thread. When the
                    // chunk list is what failed, the renderer is skipped.
                    if (kJob && !materials)
                        context.DeferToMainThread();
                }
            }
        }
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex);
}

// ---- Drawing ------------------------------------------------------------------------------------------

struct TilemapDrawItem
{
    uint32_t meshChannels;
    // How many vertices of the batch come before this item: after items of 400 and 120 vertices,
    // the third one starts at 520.
    uint32_t vertexOffset;
    uint32_t subMesh;
    uint32_t vertexCount;
    uint32_t indexCount;
    Matrix4x4f matrix;
    // A reference owned by the item and dropped by FreeTilemapDrawItem.
    TilemapChunkData* chunkData;
};

// The block one batch's geometry jobs share: this header, then the device's descriptors (the
// jobs are handed their address), then the items. The job that finishes last frees it.
struct alignas(16) DrawFillHeader
{
    // The items not yet filled. It starts at the item count, and the fill that takes it to zero
    // frees the block.
    std::atomic<uint32_t> remaining;
    uint32_t fillFlags;
    TilemapDrawItem** items;
};

// Sub-meshes that can share one draw because texture and vertex channels agree. The totals also
// give the next item its offset, so they have to grow with each item added and return to zero once
// the batch is drawn.
struct TilemapDrawBatch
{
    dynamic_array<TilemapDrawItem*> items{kMemTempAlloc};
    int32_t textureId = 0;
    uint32_t meshChannels = 0;
    Vector4f texelSize;
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    int32_t maskInteraction = 0;
};

// Adds up the default size of each channel present. A position of three 4-byte floats and a colour
// of four single bytes, for instance, would make 16.
uint32_t DefaultVertexStride(uint32_t channels)
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (channels & (1u << c))
            stride += GetVertexFormatSize(GetDefaultChannelFormats()[c].format) * GetDefaultChannelFormats()[c].dimension;
    return stride;
}

void FreeTilemapDrawItem(TilemapDrawItem* item)
{
    ReleaseTilemapChunkData(item->chunkData);
    TOVAN_DELETE(item, kMemTempJobAlloc);
}

// Runs once per item, on a worker or directly from DrawTilemapBatch. The item is freed here,
// whether or not anything was copied.
void FillTilemapDrawItem(void* descriptors, uint32_t k)
{
    DynamicVBOGeometryJobEntry* entries = static_cast<DynamicVBOGeometryJobEntry*>(descriptors);
    // The device passes on only the address of the descriptors. The header lies directly before
    // them in the block, so one step back finds it.
    DrawFillHeader* header = reinterpret_cast<DrawFillHeader*>(descriptors) - 1;
    TilemapDrawItem* item = header->items[k];
    const DynamicVBOGeometryJobEntry& entry = entries[k];
    // Without buffers to write into, the copy is skipped but the item is still freed and counted,
    // or the block would never be released.
    if (entry.vertices != nullptr && entry.indices != nullptr && item->chunkData != nullptr)
    {
        const SharedMeshData& M = *item->chunkData->subMeshes[item->subMesh].mesh;
        CopyTransformedSpriteVertices(static_cast<uint8_t*>(entry.vertices), item->matrix, M, item->vertexCount, header->fillFlags, 0xFFFFFFFFu);
        AppendBatchIndices(entry.indices, M.GetIndices(), item->indexCount, 0, item->vertexOffset, false);
    }
    FreeTilemapDrawItem(item);
    // The subtraction returns the old value, so 1 means this was the last item. After its own
    // subtraction a job must not touch the header, the descriptors or the item list, because
    // another job may free them.
    if (header->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_FREE(kMemTempJobAlloc, header);
}

// The scheduling callback receives nothing but the fence, so this variable hands it back to
// DrawTilemapBatch on the same thread. One per thread keeps threads that draw at the same time
// apart.
thread_local JobFence t_FillFence;
void RememberFillFence(const JobFence& fence)
{
    t_FillFence = fence;
}

void SetBatchProperties(GfxDevice& device, const TilemapDrawBatch& batch)
{
    static const FastPropertyName kMainTex = FastPropertyName::FromName("_MainTex");
    static const FastPropertyName kMainTexTexelSize = FastPropertyName::FromName("_MainTex_TexelSize");
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.Reserve(2);
    sheet.SetTextureId(kMainTex, batch.textureId, 2, 0);
    sheet.SetVector(kMainTexTexelSize, &batch.texelSize, 0);
    device.SetShaderPropertiesCopied(&sheet);
}

// Hands the items to the geometry jobs, draws the result and leaves the batch empty with its
// texture and channels intact, so that more sub-meshes of the same kind can be added.
void DrawTilemapBatch(GfxDevice& device, TilemapDrawBatch& batch, uint32_t passChannels)
{
    const uint32_t n = uint32_t(batch.items.size());
    if (n == 0)
        return;
    // The layout written is the meshes' own plus what the pass needs and the device may fill, so
    // that the stride drawn is the stride every item writes.
    const uint32_t missing = GetGraphicsCaps().vertexChannelMask & passChannels & kTilemapFillableChannels & ~batch.meshChannels;
    // If the meshes have channel bits 0011 and the pass wants 0111, the missing bit is 0100,
    // provided the device supports it and the fill can supply it. The result is 0111.
    const uint32_t channels = batch.meshChannels | missing;
    const uint32_t stride = DefaultVertexStride(channels);
    // One block holds the header, n descriptors and n item pointers, in that order.
    // FillTilemapDrawItem relies on the first two being adjacent.
    const size_t bytes = sizeof(DrawFillHeader) + sizeof(DynamicVBOGeometryJobEntry) * n + sizeof(TilemapDrawItem*) * n;
    DrawFillHeader* header = new (TOVAN_MALLOC(kMemTempJobAlloc, bytes)) DrawFillHeader();
    // Set before scheduling, since a job may finish before the scheduling call returns.
    header->remaining.store(n, std::memory_order_relaxed);
    header->fillFlags = TilemapFillFlags(missing);
    DynamicVBOGeometryJobEntry* entries = reinterpret_cast<DynamicVBOGeometryJobEntry*>(header + 1);
    header->items = reinterpret_cast<TilemapDrawItem**>(entries + n);
    for (uint32_t i = 0; i < n; ++i)
    {
        entries[i] = DynamicVBOGeometryJobEntry{nullptr, nullptr, batch.items[i]->vertexCount, batch.items[i]->indexCount, stride};
        header->items[i] = batch.items[i];
    }
    DynamicVBOChunk chunk;
    // Reset first, or the fence of an earlier batch could be taken for this one and the fallback
    // below would not run.
    t_FillFence = JobFence();
    device.ScheduleDynamicVBOGeometryJobs(&FillTilemapDrawItem, &RememberFillFence, entries, n, kDynamicVBOTriangles, chunk);
    // Without a job system nothing ran the fills: they run here, before the chunk is drawn.
    if (t_FillFence.IsEmpty() && header->remaining.load(std::memory_order_acquire) == n)
        for (uint32_t i = 0; i < n; ++i)
            FillTilemapDrawItem(entries, i);
    // The handle names what the jobs wrote; the fills finish before the chunk is read.
    chunk.vertexCount = batch.vertexTotal;
    chunk.indexCount = batch.indexTotal;
    device.FinishGeometryBatchOfChunk(chunk);
    SetBatchProperties(device, batch);
    if (batch.maskInteraction != kSpriteMaskNone)
        ApplySpriteMaskStencilState(device, s_MaskStates[batch.maskInteraction]);
    const VertexFormat* format = GetVertexFormatManager().GetDefaultVertexFormat(channels);
    void* declaration = format != nullptr ? const_cast<VertexFormat*>(format)->GetVertexDeclaration(passChannels, nullptr, 0) : nullptr;
    // One range covers the whole batch, because the items lie one after another from offset 0.
    const DynamicVBODrawRange part{stride, 0, batch.vertexTotal, 0, batch.indexTotal};
    device.GetDynamicVBO().DrawChunkParts(chunk, passChannels, declaration, &part, 1);
    // Drops the pointers only. The fills own the items and have freed them or will do so.
    batch.items.clear();
    batch.vertexTotal = 0;
    batch.indexTotal = 0;
}

typedef dynamic_array<TilemapDrawBatch> TilemapBatchList;

void DrawAllBatches(GfxDevice& device, TilemapBatchList& batches, uint32_t passChannels)
{
    for (TilemapDrawBatch& batch : batches)
        DrawTilemapBatch(device, batch, passChannels);
}

// Adds every sub-mesh of the node's chunks to the list; answers the last sub-mesh's batch key.
void AddNodeChunks(GfxDevice& device, TilemapBatchList& batches, const RenderNode& node, uint32_t passChannels, int32_t& lastTexture,
                   uint32_t& lastChannels)
{
    const TilemapRenderNodeData& data = *static_cast<const TilemapRenderNodeData*>(node.customData);
    for (uint64_t c = 0; c < data.chunkCount; ++c)
    {
        TilemapChunkData* D = data.chunks[c];
        // The build job may still be writing the sub-mesh list, so the wait must come before its
        // size is read.
        WaitForJobFence(D->buildFence);
        for (uint32_t j = 0; j < D->subMeshes.size(); ++j)
        {
            const TilemapChunkSubMesh& sub = D->subMeshes[j];
            if (sub.mesh == nullptr)
                continue;
            const uint32_t K = sub.mesh->m_VertexData.GetVertexCount();
            const uint32_t P = sub.mesh->GetIndexCount();
            const uint32_t channels = sub.mesh->m_VertexData.GetChannelMask();
            TilemapDrawBatch* batch = nullptr;
            // Mask interaction is not compared, because DrawTilemapNodes draws and clears the list
            // whenever it changes between nodes.
            for (TilemapDrawBatch& b : batches)
                if (b.textureId == sub.textureId && b.meshChannels == channels)
                {
                    batch = &b;
                    break;
                }
            if (batch == nullptr)
            {
                batch = &batches.emplace_back();
                batch->textureId = sub.textureId;
                batch->meshChannels = channels;
                batch->texelSize = sub.texelSize;
                batch->maskInteraction = data.maskInteraction;
            }
            // Before the batch passes what 16-bit indices reach, whatever its index count.
            if (!batch->items.empty() && batch->vertexTotal + K > kTilemapBatchMaxVertices)
                DrawTilemapBatch(device, *batch, passChannels);
            TilemapDrawItem* item = TOVAN_NEW(TilemapDrawItem, kMemTempJobAlloc)();
            item->meshChannels = channels;
            // Read after the possible draw above, which sets the total back to zero, so the first
            // item of a refilled batch starts at offset 0.
            item->vertexOffset = batch->vertexTotal;
            item->subMesh = j;
            item->vertexCount = K;
            item->indexCount = P;
            item->matrix = node.rendererData.worldMatrix;
            // The fill job may run after the node has been cleaned up, so the item keeps the
            // record alive by itself.
            item->chunkData = AcquireTilemapChunkData(D);
            batch->items.push_back(item);
            batch->vertexTotal += K;
            batch->indexTotal += P;
            lastTexture = sub.textureId;
            lastChannels = channels;
        }
    }
}

void SetIdentityWorld(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
}
} // namespace

// The result is used as an index into the stencil table, so values outside it, negative ones
// included, become kSpriteMaskNone.
int32_t SanitizeTilemapMaskInteraction(int32_t mask)
{
    return mask >= 0 && mask < kSpriteMaskInteractionCount ? mask : kSpriteMaskNone;
}

// Fills the list in the order the chunks are to be drawn. The caller must have set data.chunks to
// an array with room for every chunk of the visible range; chunkCount ends at the number found.
void CollectVisibleChunks(TilemapRenderer& renderer, TilemapRenderNodeData& data, int32_t frame)
{
    data.chunkCount = 0;
    data.maskInteraction = SanitizeTilemapMaskInteraction(renderer.GetMaskInteraction());
    const TilemapChunkRange range = renderer.GetVisibleChunkRange();
    if (range.IsEmpty())
        return;
    const int32_t order = renderer.GetSortOrder();
    const bool downward = SortsRowsDownward(order);
    const bool leftward = SortsCellsLeftward(order);
    const int64_t rows = int64_t(range.last.y) - range.first.y + 1;
    const int64_t columns = int64_t(range.last.x) - range.first.x + 1;
    TilemapChunkTable& table = renderer.GetChunkTable();
    if (table.GetLiveCount() == 0)
        return;
    for (int64_t r = 0; r < rows; ++r)
    {
        // The sort order decides where the walk begins: rows 2 to 4 are visited as 4, 3, 2 when
        // sorting downward and as 2, 3, 4 otherwise. Columns work the same way.
        const int64_t y = downward ? range.last.y - r : range.first.y + r;
        for (int64_t c = 0; c < columns; ++c)
        {
            const int64_t x = leftward ? range.last.x - c : range.first.x + c;
            TilemapChunk* chunk = table.Find(TilemapChunkCoord{int32_t(x), int32_t(y)});
            // Coordinates in the range without a chunk are left out, so the list has no null
            // entries.
            if (chunk == nullptr)
                continue;
            // The node's reference, given back by ReleaseTilemapRenderNodeData.
            data.chunks[data.chunkCount++] = chunk->AcquireData();
            chunk->lastUsedFrame = frame;
        }
    }
}

void PrepareTilemapRenderNodesMainThread(RenderNodePrepareContext& context)
{
    PrepareTilemapRenderNodes<false>(context);
}

void PrepareTilemapRenderNodesJob(RenderNodePrepareContext& context)
{
    PrepareTilemapRenderNodes<true>(context);
}

// Adds one renderer outside the prepare loop and returns its node index, or -1 when nothing is to
// be drawn. It does not evict chunks, whatever the table holds.
int32_t AddTilemapAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    TilemapRenderer* renderer = TilemapRenderer::FromBase(&base);
    if (renderer == nullptr || request.pageBlock == nullptr)
        return -1;
    // Asked for at every frame: the surplus materials are warned about once while they stay.
    if (renderer->GetMaterialCount() >= 2)
    {
        const GameObject* go = renderer->GetGameObjectPtr();
        if (renderer->GetManyMaterialsReport().Raise())
            LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, renderer->GetInstanceID(),
                         "%s has more than 1 material attached to its TilemapRenderer. Use Debug Inspector to reset the TilemapRenderer's material list.",
                         go != nullptr ? go->GetName() : "");
        return -1;
    }
    renderer->GetManyMaterialsReport().Clear();
    if (renderer->GetVisibleChunkCount() == 0)
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return -1;
    ClearProbeUsage(nodes[index]);
    if (!FinishTilemapNode(nodes[index], *renderer, *request.pageBlock, false))
    {
        // The node was already filled, so the references it took have to be returned before its
        // index is given up.
        ReleaseRenderNodeReferences(nodes[index]);
        return -1;
    }
    return index;
}

void DrawTilemapNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    DrawTilemapNodes(queue, &nodeIndex, 1, args);
}

// Batches stay open from one node to the next, so neighbouring tilemaps with the same texture,
// channels and mask interaction can share a draw. Nodes are taken in the order given, and a batch
// is drawn before later content would have to go on top of it.
void DrawTilemapNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args)
{
    if (nodeCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The chunk meshes are copied into world space.
    SetIdentityWorld(device);
    TilemapBatchList batches(kMemTempAlloc);
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = queue.GetNode(nodeIndices[n]);
        const TilemapRenderNodeData* data = static_cast<const TilemapRenderNodeData*>(node.customData);
        if (data == nullptr)
            continue;
        // The first batch speaks for the whole list, since the list is emptied whenever the mask
        // interaction changes.
        if (!batches.empty() && data->maskInteraction != batches[0].maskInteraction)
        {
            DrawAllBatches(device, batches, args.channels);
            batches.clear();
        }
        int32_t lastTexture = 0;
        uint32_t lastChannels = 0;
        AddNodeChunks(device, batches, node, args.channels, lastTexture, lastChannels);
        // A single batch stays open as it is, for the next node may add to it.
        if (batches.size() <= 1)
            continue;
        // The last batch stays open for the next node when the node ended in it.
        const TilemapDrawBatch& last = batches.back();
        // If a node's sub-meshes use textures A, B, A, the batches are A and B but the node ended
        // in A, so both are drawn. If they use A, A, B, only A is drawn and B stays open.
        const bool keepLast = last.textureId == lastTexture && last.meshChannels == lastChannels;
        const size_t drawn = keepLast ? batches.size() - 1 : batches.size();
        for (size_t b = 0; b < drawn; ++b)
            DrawTilemapBatch(device, batches[b], args.channels);
        if (keepLast)
        {
            // Moved out before the clear, which would destroy it along with the batches already
            // drawn.
            TilemapDrawBatch open = std::move(batches.back());
            batches.clear();
            batches.push_back(std::move(open));
        }
        else
            batches.clear();
    }
    // Draws what the last node left open. Batches without items return at once.
    DrawAllBatches(device, batches, args.channels);
}

void ReleaseTilemapRenderNodeData(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    TilemapRenderNodeData* data = static_cast<TilemapRenderNodeData*>(node.customData);
    if (data == nullptr)
        return;
    for (uint64_t c = 0; c < data->chunkCount; ++c)
        ReleaseTilemapChunkData(data->chunks[c]);
    // A second call then finds nothing to release. The data itself lies in the queue's pages and
    // is not freed here.
    data->chunkCount = 0;
}

void CreateTilemapMaskStencilStates()
{
    for (int32_t i = 0; i < kSpriteMaskInteractionCount; ++i)
        s_MaskStates[i] = CreateSpriteMaskStencilState(i);
}

// Only forgets the pointers; the states themselves are not destroyed here. Until they are created
// again, GetTilemapMaskStencilState returns null.
void ClearTilemapMaskStencilStates()
{
    for (const DeviceStencilState*& state : s_MaskStates)
        state = nullptr;
}

const DeviceStencilState* GetTilemapMaskStencilState(int32_t maskInteraction)
{
    return s_MaskStates[SanitizeTilemapMaskInteraction(maskInteraction)];
}

// Connects the renderer type to the main-thread, job and single-node paths above. The draw and
// cleanup callbacks are not registered here; FinishTilemapNode sets them on each node.
void RegisterTilemapRenderNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererTilemap, &PrepareTilemapRenderNodesMainThread, &PrepareTilemapRenderNodesJob, nullptr, nullptr,
                                &AddTilemapAsRenderNode);
}

void UnregisterTilemapRenderNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererTilemap, nullptr, nullptr, nullptr, nullptr);
}
