#pragma once
// A tilemap with a TilemapRenderer over the recording device and a job system of one worker: quad
// sprites of a 2 x 2 texture one cell in size, cameras as orthographic world-to-clip matrices,
// and a draw of render nodes made the way the node fill makes them.
#include <memory>
#include <vector>
#include "Modules/Tilemap/Rendering/TilemapRenderNodes.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tests/TestTileScriptHost.h"

class RecordingGfxDevice;
class Sprite;
class Texture2D;

namespace tilemaptests
{
// World x from left to right and y from bottom to top across the view, looking down -z from
// z = 10 (behind: from z = -10 looking away from the tilemap).
Matrix4x4f OrthoWorldToClip(float left, float right, float bottom, float top, bool behind = false);

class TilemapRendererTest : public TilemapTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A one-cell quad sprite of a new 2 x 2 texture (or of `texture`).
    Sprite* NewSprite(Texture2D* texture = nullptr);
    InstanceID NewSpriteTile(Sprite* sprite, const ColorRGBAf& color = ColorRGBAf(1, 1, 1, 1));
    void FillBlock(Tilemap& tilemap, const Vector3Int& start, int32_t width, int32_t height, InstanceID tile);
    // Updates the renderer for the camera and waits for every chunk's build.
    void Update(TilemapRenderer& r, const Matrix4x4f& worldToClip);
    static void WaitForBuilds(TilemapRenderer& r);
    const TilemapChunk* ChunkAt(const TilemapRenderer& r, int32_t x, int32_t y) const { return r.GetChunkTable().Find(TilemapChunkCoord{x, y}); }
    // Draws one node per renderer (its visible chunks, identity world matrix) as one batched run.
    void Draw(const std::vector<TilemapRenderer*>& renderers, uint32_t passChannels = 0x9);
    // Draws nodes over hand-made chunk data.
    void DrawChunkLists(const std::vector<std::vector<TilemapChunkData*>>& lists, const std::vector<int32_t>& masks, uint32_t passChannels = 0x9);

    RecordingGfxDevice* device = nullptr;
    TilemapRenderer* renderer = nullptr;
    std::vector<Object*> graphicsObjects;
};

// A chunk record with one sub-mesh per (vertex count, index count) pair, all of one texture, in
// the layout of chunk meshes (position, colour, first texture coordinate).
TilemapChunkData* MakeChunkData(const std::vector<std::pair<uint32_t, uint32_t>>& meshes, int32_t textureId);
} // namespace tilemaptests
