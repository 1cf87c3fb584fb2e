/*
 * Sets up and takes down the world the tilemap renderer tests run in, and turns visible chunks or
 * hand-made chunk data into render nodes drawn on a recording device. Update culls and schedules
 * chunk builds, then waits on their fences, so a test can read the meshes as soon as it returns.
 * Draw and DrawChunkLists each fill one NodeStorage per node and pass the list to DrawNodes, which
 * draws all of them as one run. Tests share nothing but what SetUp makes, and TearDown takes it
 * apart in an order that keeps each piece alive while another may still use it.
 */
#include "Modules/Tilemap/Tests/TilemapRendererTestSupport.h"

#include <cstring>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace tilemaptests
{
Matrix4x4f OrthoWorldToClip(float left, float right, float bottom, float top, bool behind)
{
    Matrix4x4f projection;
    projection.SetOrtho(left, right, bottom, top, 0.1f, 100.0f);
    Matrix4x4f view;
    view.SetIdentity();
    // The tiles lie at world z = 0, so -10 puts them at view z = -10, between the near and far
    // planes at 0.1 and 100; +10 puts them behind the camera.
    view.Get(2, 3) = behind ? 10.0f : -10.0f;
    projection *= view;
    return projection;
}

void TilemapRendererTest::SetUp()
{
    TilemapTest::SetUp();
    if (GetGraphicsCapsIfCreated() == nullptr)
        CreateGraphicsCapsInstance();
    // TearDown does not end the registry, so a later test in the same process finds it already
    // there.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    CreateJobSystem(1);
    CreateTilemapMaskStencilStates();
    renderer = static_cast<TilemapRenderer*>(AddComponentByName(*mapObject, "TilemapRenderer", nullptr));
    ASSERT_NE(renderer, nullptr);
}

void TilemapRendererTest::TearDown()
{
    // Chunk jobs may still be reading the tile store and the sprites, so they have to finish
    // before either goes.
    WaitForBuilds(*renderer);
    TilemapTest::TearDown();
    // In reverse order a sprite goes before its texture, which was there first.
    for (auto it = graphicsObjects.rbegin(); it != graphicsObjects.rend(); ++it)
        DestroySingleObject(*it);
    DestroyJobSystem();
    ClearTilemapMaskStencilStates();
    GetVertexFormatManager().ClearDeclarationCaches();
    SetGfxDevice(nullptr);
    TOVAN_DELETE(device, kMemGfxDevice);
    DestroyGraphicsCapsInstance();
}

Sprite* TilemapRendererTest::NewSprite(Texture2D* texture)
{
    if (texture == nullptr)
    {
        // A texture made here goes on the list for TearDown; one passed in is not added again, or
        // it would be destroyed twice.
        texture = NewObject<Texture2D>();
        graphicsObjects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, -1));
    }
    char error[256] = {};
    Sprite* sprite = CreateSprite(*texture, Rectf(0, 0, 2, 2), Vector2f(0.5f, 0.5f), 2.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), error,
                                  sizeof(error));
    EXPECT_NE(sprite, nullptr) << error;
    graphicsObjects.push_back(sprite);
    return sprite;
}

InstanceID TilemapRendererTest::NewSpriteTile(Sprite* sprite, const ColorRGBAf& color)
{
    return NewDataTile(sprite->GetInstanceID(), color);
}

void TilemapRendererTest::FillBlock(Tilemap& tilemap, const Vector3Int& start, int32_t width, int32_t height, InstanceID tile)
{
    std::vector<InstanceID> assets(size_t(width) * size_t(height), tile);
    tilemap.SetTileAssetsBlock(start, Vector3Int(width, height, 1), assets.data(), assets.size());
}

void TilemapRendererTest::WaitForBuilds(TilemapRenderer& r)
{
    const TilemapChunkTable& table = r.GetChunkTable();
    for (uint32_t i = 0; i < table.GetBucketCount(); ++i)
        if (TilemapChunkTable::IsLive(table.GetBucket(i)) && table.GetBucket(i).chunk->data != nullptr)
            WaitForJobFence(table.GetBucket(i).chunk->data->buildFence);
    // The link is null once the tilemap has been removed from the object.
    if (r.GetTilemap() != nullptr)
        r.GetTilemap()->SyncTileReaders();
}

void TilemapRendererTest::Update(TilemapRenderer& r, const Matrix4x4f& worldToClip)
{
    r.UpdateVisibleChunks(worldToClip);
    WaitForBuilds(r);
}

namespace
{
// The data's chunk pointer points into the vector beside it, so the storage must outlive the queue
// whose nodes refer to it.
struct NodeStorage
{
    TilemapRenderNodeData data;
    std::vector<TilemapChunkData*> chunks;
};

void DrawNodes(std::vector<std::unique_ptr<NodeStorage>>& storage, uint32_t passChannels)
{
    std::unique_ptr<RenderNodeQueue> queue(new RenderNodeQueue(kMemTempJobAlloc));
    std::vector<uint32_t> indices;
    for (auto& s : storage)
    {
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.typeByte = kRendererTilemap;
        node.customData = &s->data;
        node.drawCallback = &DrawTilemapNode;
        node.batchedDrawCallback = &DrawTilemapNodes;
        node.cleanupCallback = &ReleaseTilemapRenderNodeData;
        queue->GetNodeArray().push_back(node);
        indices.push_back(uint32_t(indices.size()));
    }
    RenderNodeDrawArgs args;
    args.channels = passChannels;
    DrawTilemapNodes(*queue, indices.data(), uint32_t(indices.size()), args);
    // The queue goes while the caller still holds the storage its nodes point into.
    queue.reset();
}
} // namespace

void TilemapRendererTest::Draw(const std::vector<TilemapRenderer*>& renderers, uint32_t passChannels)
{
    std::vector<std::unique_ptr<NodeStorage>> storage;
    for (TilemapRenderer* r : renderers)
    {
        auto s = std::make_unique<NodeStorage>();
        // The spare slot keeps the array pointer valid when no chunk is visible.
        s->chunks.resize(size_t(r->GetVisibleChunkCount()) + 1);
        s->data.chunks = s->chunks.data();
        CollectVisibleChunks(*r, s->data, GetTilemapRenderedFrame());
        storage.push_back(std::move(s));
    }
    DrawNodes(storage, passChannels);
}

void TilemapRendererTest::DrawChunkLists(const std::vector<std::vector<TilemapChunkData*>>& lists, const std::vector<int32_t>& masks,
                                         uint32_t passChannels)
{
    std::vector<std::unique_ptr<NodeStorage>> storage;
    for (size_t i = 0; i < lists.size(); ++i)
    {
        auto s = std::make_unique<NodeStorage>();
        // Each node gets a reference of its own; the caller keeps and later releases the one it
        // came with.
        for (TilemapChunkData* d : lists[i])
            s->chunks.push_back(AcquireTilemapChunkData(d));
        // The pointer is taken after the last push, since growth would move the array.
        s->data.chunks = s->chunks.data();
        s->data.chunkCount = s->chunks.size();
        s->data.maskInteraction = masks[i];
        storage.push_back(std::move(s));
    }
    DrawNodes(storage, passChannels);
}

TilemapChunkData* MakeChunkData(const std::vector<std::pair<uint32_t, uint32_t>>& meshes, int32_t textureId)
{
    const StreamMasks streams = {kChannelMaskAll, 0, 0, 0};
    TilemapChunkData* data = CreateTilemapChunkData();
    for (const auto& [vertices, indices] : meshes)
    {
        SharedMeshData* mesh = CreateSharedMeshData(kMemVertexData);
        mesh->m_VertexData.Resize(vertices, kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0, 0, streams, GetDefaultChannelFormats());
        // Indices take 2 bytes each and are all zero: the batching tests look at counts, not at
        // shapes.
        mesh->m_IndexBuffer.resize_initialized(size_t(indices) * 2, 0);
        data->subMeshes.push_back(TilemapChunkSubMesh{mesh, textureId, Vector4f(0.5f, 0.5f, 2, 2)});
    }
    return data;
}
} // namespace tilemaptests
