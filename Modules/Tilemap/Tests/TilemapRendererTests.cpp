// The tilemap renderer component: defaults, the stored chunk size, the change stamp and the
// messages it reacts to, culling of chunks, the rebuild into texture groups, chunk meshes, and
// drawing in batches on the recording device.
#include "Modules/Tilemap/Tests/TilemapRendererTestSupport.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>
#include "Modules/Tilemap/Rendering/TilemapChunkBuild.h"
#include "Modules/Tilemap/Rendering/TilemapChunkCulling.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/LogCapture.h"

namespace tilemaptests
{
namespace
{
// The renderer's default chunk size, for calls that take the size directly instead of reading it
// from the renderer.
const Vector3Int kChunk32(32, 32, 32);

// The whole view of cells [x0, x1) x [y0, y1) of a unit grid at the origin.
Matrix4x4f CellView(float x0, float x1, float y0, float y1)
{
    return OrthoWorldToClip(x0, x1, y0, y1);
}

const SharedMeshData& SubMesh(const TilemapChunk& chunk, size_t i)
{
    return *chunk.data->subMeshes[i].mesh;
}

// Copies one vertex's value out of the raw stream, where it need not be aligned for T. T must have
// the size of the stored channel: Vector3f for positions and normals, Vector2f for texture
// coordinates, uint32_t for the packed colour. Neither the channel nor the vertex number is
// checked.
template<class T>
T VertexValue(const SharedMeshData& mesh, int channel, uint32_t vertex)
{
    T value;
    std::memcpy(&value, mesh.m_VertexData.GetChannelPointer(channel) + size_t(vertex) * mesh.m_VertexData.GetChannelStride(channel), sizeof(T));
    return value;
}
} // namespace

// ---- Component ---------------------------------------------------------------------------------------

TEST_F(TilemapRendererTest, DefaultsAndTheTilemapLink)
{
    EXPECT_EQ(renderer->GetRendererType(), kRendererTilemap);
    EXPECT_EQ(renderer->GetChunkSize().x, 32);
    EXPECT_EQ(renderer->GetMaxChunkCount(), 16u);
    EXPECT_EQ(renderer->GetMaxFrameAge(), 16u);
    EXPECT_EQ(renderer->GetCastShadows(), 0);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetLightProbeUsage(), 0);
    EXPECT_EQ(renderer->GetTilemap(), map);
    // Nothing has been culled yet, so there is no visible cell to report.
    EXPECT_TRUE(renderer->GetVisibleCellRect().IsEmpty());

    // The renderer requires a tilemap, which is found when the renderer is added.
    GameObject& later = NewGameObject("Later", "TilemapRenderer");
    TilemapRenderer& r = *later.QueryComponent<TilemapRenderer>();
    Tilemap* own = later.QueryComponent<Tilemap>();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(r.GetTilemap(), own);

    // Removing another component changes nothing; removing the tilemap clears the link and moves
    // the stamp; a tilemap added while the object is active is linked without a stamp.
    StepFrame();
    // The rendered frame is now 2, so a stamp set by the next messages can be told from the
    // initial 0.
    StepFrame();
    MessageData other(Component::GetTypeStatic(), static_cast<void*>(later.QueryComponent<Transform>()));
    later.SendMessageAny(kOnDidRemoveComponent, other);
    EXPECT_EQ(r.GetTilemap(), own);
    EXPECT_EQ(r.GetChangeStamp(), 0);
    // The message is sent by hand and the tilemap itself stays on the object, which is why the
    // same data can serve for the add message further down.
    MessageData removed(Component::GetTypeStatic(), static_cast<void*>(own));
    later.SendMessageAny(kOnDidRemoveComponent, removed);
    EXPECT_EQ(r.GetTilemap(), nullptr);
    EXPECT_EQ(r.GetChangeStamp(), 2);
    // Frame 3 begins here, so a stamp that still reads 2 shows that linking the tilemap did not
    // set it.
    StepFrame();
    later.SendMessageAny(kOnDidAddComponent, removed);
    EXPECT_EQ(r.GetTilemap(), own);
    EXPECT_EQ(r.GetChangeStamp(), 2);
}

// Bad sizes can come in two ways: from stored data, which is taken over as it is until
// CheckConsistency runs, and through the setter, which corrects them at once. A size of zero would
// leave the division of cells into chunks undefined.
TEST_F(TilemapRendererTest, TheChunkSizeIsRaisedToOneWhenStoredAndWhenSet)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*renderer, bytes, TransferInstructionFlags(0));
    const int32_t defaults[3] = {32, 32, 32};
    // Looks for the three default values 32, 32, 32 in the written bytes, in steps of 4, so the
    // test does not depend on where the field is stored. If they are missing the loop ends with
    // less than 12 bytes left and the assertion below fails.
    size_t at = 0;
    while (at + 12 <= bytes.size() && std::memcmp(bytes.data() + at, defaults, 12) != 0)
        at += 4;
    ASSERT_LE(at + 12, bytes.size());
    const int32_t stored[3] = {0, -3, 5};
    std::memcpy(bytes.data() + at, stored, 12);
    ASSERT_TRUE(ReadObjectFromByteArray(*renderer, bytes, TransferInstructionFlags(0)));
    // Reading alone keeps the -3; the check then turns 0 and -3 into 1 and leaves 5 alone.
    EXPECT_EQ(renderer->GetChunkSize().y, -3);
    renderer->CheckConsistency();
    ExpectCell(renderer->GetChunkSize(), Vector3Int(1, 1, 5));

    renderer->SetChunkSize(Vector3Int(0, 0, 1));
    ExpectCell(renderer->GetChunkSize(), Vector3Int(1, 1, 1));
}

TEST_F(TilemapRendererTest, OnlyRealChangesMoveTheStamp)
{
    // From frame 1 on, a stamp set by mistake would read 1 and not the initial 0.
    StepFrame();
    renderer->SetChunkSize(kChunk32);
    // Both calls set the value the renderer already has, so neither may cause a rebuild.
    renderer->SetSortOrder(kTilemapSortBottomLeft);
    EXPECT_EQ(renderer->GetChangeStamp(), 0);
    renderer->SetSortOrder(kTilemapSortTopRight);
    EXPECT_EQ(renderer->GetChangeStamp(), 1);
    StepFrame();
    // A difference in one axis is enough to count as a change.
    renderer->SetChunkSize(Vector3Int(16, 32, 32));
    EXPECT_EQ(renderer->GetChangeStamp(), 2);

    struct Case
    {
        int32_t kind;
        bool stamp;
    };
    // The kinds 1, 2, 4 and 6 call for new chunk meshes, while 0x10000 and 0x20 leave the meshes
    // as they are.
    const Case kinds[] = {{0x10000, false}, {1, true}, {4, true}, {2, true}, {6, true}, {0x20, false}};
    for (const Case& c : kinds)
    {
        // Each case gets a frame of its own; otherwise the stamp left by the case before would
        // equal the current frame and hide a missing or an extra one.
        StepFrame();
        const int32_t frame = GetTilemapRenderedFrame();
        MessageData data(kOnTilemapChanged.parameterType, c.kind);
        mapObject->SendMessageAny(kOnTilemapChanged, data);
        EXPECT_EQ(renderer->GetChangeStamp() == frame, c.stamp) << c.kind;
    }
}

TEST_F(TilemapRendererTest, MaskInteractionOutsideTheTableDrawsAsNone)
{
    EXPECT_EQ(SanitizeTilemapMaskInteraction(1), 1);
    EXPECT_EQ(SanitizeTilemapMaskInteraction(2), 2);
    EXPECT_EQ(SanitizeTilemapMaskInteraction(3), 0);
    EXPECT_EQ(SanitizeTilemapMaskInteraction(-1), 0);
    // The setter keeps the value as given. It is brought into range where the stencil state is
    // looked up, so 7 gets the state of 0.
    renderer->SetMaskInteraction(7);
    EXPECT_EQ(renderer->GetMaskInteraction(), 7);
    EXPECT_EQ(GetTilemapMaskStencilState(7), GetTilemapMaskStencilState(0));
}

// ---- Culling ---------------------------------------------------------------------------------------

TEST_F(TilemapRendererTest, CullingTestsTheBlocksChunksAndReducesThemToOneRectangle)
{
    map->SetOrigin(Vector3Int(0, 0, 0));
    map->SetSize(Vector3Int(64, 64, 1));
    // A chunk touched by the block's far edge counts: 64 / 32 = 2, so the range is chunks 0 to 2
    // on each axis, 3 * 3 = 9.
    EXPECT_EQ(ChunkRangeOfBlock(*map, kChunk32).Count(), 9u);

    // Cells 10..70 by 10..40 touch chunks (0..2, 0..1).
    renderer->CullChunks(CellView(10, 70, 10, 40));
    const TilemapVisibleCellRect& r = renderer->GetVisibleCellRect();
    EXPECT_EQ(r.minX, 0);
    EXPECT_EQ(r.minY, 0);
    // The rectangle covers whole chunks and its far corner is inclusive: x = 70 falls in chunk 2,
    // which ends at cell 3 * 32 - 1 = 95, and y = 40 in chunk 1, which ends at 2 * 32 - 1 = 63.
    EXPECT_EQ(r.maxX, 95);
    EXPECT_EQ(r.maxY, 63);

    // The same area seen from behind passes the side planes but not the near plane, so no chunk is
    // left.
    renderer->CullChunks(OrthoWorldToClip(0, 64, 0, 64, true));
    EXPECT_TRUE(renderer->GetVisibleCellRect().IsEmpty());
    EXPECT_EQ(renderer->GetVisibleChunkCount(), 0u);
}

// The job count is the chunk count divided by 128, rounded up, but bounded by the number of
// workers. So 300 chunks give 3 jobs, while 100000 would give 782 and are held to 4 with one
// worker and 16 with fifteen. Without workers there is a single job.
TEST_F(TilemapRendererTest, CullingSplitsIntoJobsOfAtLeast128Chunks)
{
    EXPECT_EQ(CullingJobCount(300, 1), 3u);
    EXPECT_EQ(CullingJobCount(100, 1), 1u);
    EXPECT_EQ(CullingJobCount(300, 0), 1u);
    EXPECT_EQ(CullingJobCount(100000, 1), 4u);
    EXPECT_EQ(CullingJobCount(100000, 15), 16u);

    // One cell less than 300 chunks keeps the far edge at 9599, inside chunk 299. A width of 9600
    // would touch chunk 300 and make the count 301.
    map->SetSize(Vector3Int(300 * 32 - 1, 1, 1));
    const TilemapChunkRange range = ChunkRangeOfBlock(*map, kChunk32);
    ASSERT_EQ(range.Count(), 300u);
    Plane planes[6];
    ExtractProjectionPlanes(CellView(0, 300 * 32, -1, 2), planes);
    // Six planes go into packs of four, so two packs are needed.
    PackedPlanes4 packed[2];
    PackPlanes4(planes, 6, packed);
    TilemapVisibleCellRect rect;
    Matrix4x4f identity;
    identity.SetIdentity();
    // The jobs each cover a part of the range, and their results are merged into one rectangle
    // from cell 0 to 9599. It is read right after the call, so the call must not return before the
    // jobs are done.
    EXPECT_EQ(ScheduleChunkCulling(range, kChunk32, packed, 6, *map, identity, rect, 1), 3u);
    EXPECT_EQ(rect.minX, 0);
    EXPECT_EQ(rect.maxX, 300 * 32 - 1);
}

// Cells this far out show whether the edit and the drawing agree on the chunk that holds a cell.
// If one of them went through floats, the edit would mark a neighbour and the old sprite would
// stay on screen.
TEST_F(TilemapRendererTest, AnEditFarOutRebuildsTheChunkThatDrawsIt)
{
    Sprite* green = NewSprite();
    Sprite* blue = NewSprite();
    // The value 33554431 needs 25 bits and a float holds 24, so it would round up to 33554432.
    // Divided by 32 that gives chunk 1048576, one past the right chunk 1048575.
    const int32_t x = (1 << 25) - 1;
    map->SetTileAsset(Vector3Int(x, 0, 0), NewSpriteTile(green));
    const Matrix4x4f view = CellView(float(x - 20), float(x + 20), -10, 10);
    Update(*renderer, view);
    ASSERT_NE(ChunkAt(*renderer, (1 << 20) - 1, 0), nullptr);
    StepFrame();
    Update(*renderer, view);
    // A frame without edits builds nothing, so the rebuild counted below comes from the edit
    // alone.
    EXPECT_EQ(renderer->GetLastRebuildCount(), 0u);

    map->SetTileAsset(Vector3Int(x, 0, 0), NewSpriteTile(blue));
    // The edit itself sets the stamp to -1, before any update runs; the next update takes that as
    // a chunk to build.
    EXPECT_EQ(ChunkAt(*renderer, (1 << 20) - 1, 0)->buildStamp, -1);
    Update(*renderer, view);
    EXPECT_EQ(renderer->GetLastRebuildCount(), 1u);
    EXPECT_GE(ChunkAt(*renderer, (1 << 20) - 1, 0)->buildStamp, 0);
}

// ---- Rebuild and chunk meshes --------------------------------------------------------------------

TEST_F(TilemapRendererTest, SevenHundredQuadsOfOneTextureFormGroupsOf666And34)
{
    Texture2D* texture = nullptr;
    Sprite* sprite = NewSprite(texture);
    // 32 * 22 = 704 tiles, and taking the last 4 of the top row away leaves 700.
    FillBlock(*map, Vector3Int(0, 0, 0), 32, 22, NewSpriteTile(sprite));
    for (int i = 0; i < 4; ++i)
        map->SetTileAsset(Vector3Int(28 + i, 21, 0), 0);
    ASSERT_EQ(map->GetTileCount(), 700u);
    // The view stays clear of the chunk's edges, since a chunk whose edge is touched counts as
    // seen; here that is chunk (0, 0) alone.
    Update(*renderer, CellView(1, 30, 1, 20));
    const TilemapChunk* chunk = ChunkAt(*renderer, 0, 0);
    ASSERT_NE(chunk, nullptr);
    // The first group is full at 666 quads, which is 666 * 4 = 2664 vertices and 666 * 6 = 3996
    // indices. The remaining 700 - 666 = 34 quads open a second group of the same texture.
    ASSERT_EQ(chunk->data->subMeshes.size(), 2u);
    EXPECT_EQ(SubMesh(*chunk, 0).m_VertexData.GetVertexCount(), 666u * 4);
    EXPECT_EQ(SubMesh(*chunk, 0).GetIndexCount(), 3996u);
    EXPECT_EQ(SubMesh(*chunk, 1).m_VertexData.GetVertexCount(), 34u * 4);
    EXPECT_EQ(SubMesh(*chunk, 0).m_SubMeshes[0].indexCount, 3996u);
    EXPECT_EQ(chunk->data->subMeshes[0].textureId, chunk->data->subMeshes[1].textureId);
    // The second tile's indices are the first's plus 4.
    const uint16_t* indices = SubMesh(*chunk, 0).GetIndices();
    // The indices of a mesh count from its own first vertex, so each quad's are moved on by the 4
    // vertices of the quad before it.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[6 + i], indices[i] + 4) << i;
}

// A rebuild refills the meshes that only the chunk holds instead of making new ones: each must
// come out byte for byte as a new mesh of the same tiles (the block's zeroed tail included), a
// group that is no longer there must drop its mesh, and a mesh somebody else holds stays theirs.
TEST_F(TilemapRendererTest, ARebuildRefillsTheMeshesOnlyTheChunkHolds)
{
    Sprite* sprite = NewSprite();
    FillBlock(*map, Vector3Int(0, 0, 0), 32, 22, NewSpriteTile(sprite));
    const Matrix4x4f view = CellView(1, 30, 1, 20);
    Update(*renderer, view);
    // Builds the chunk's current tiles a second time, on this thread and into new chunk data that
    // has no mesh to refill. The job data takes a reference of its own, so the result outlives
    // BuildChunkMesh and the caller has one reference to release.
    auto freshBuild = [&]() {
        dynamic_array<int32_t> warned(kMemTempAlloc);
        TilemapSpriteCache* cache = BuildTilemapSpriteCache(*map, nullptr, warned);
        ChunkBuildJobData* J = TOVAN_NEW(ChunkBuildJobData, kMemTempJobAlloc)();
        J->coord = TilemapChunkCoord{0, 0};
        TilemapChunkData* data = CreateTilemapChunkData();
        J->chunkData = AcquireTilemapChunkData(data);
        CollectChunkTiles(*map, renderer->GetChunkSize(), renderer->GetSortOrder(), *cache, *J);
        BuildChunkMesh(J);
        ReleaseSpriteCache(cache);
        return data;
    };
    // Takes the vertex block with its padding and then the indices, so bytes left over from an
    // earlier, larger fill would show up as a difference.
    auto bytesOf = [](const SharedMeshData& m) {
        const uint8_t* v = m.m_VertexData.GetData();
        std::vector<uint8_t> bytes(v, v + m.m_VertexData.GetDataSize() + kVertexBlockPadding);
        bytes.insert(bytes.end(), m.m_IndexBuffer.begin(), m.m_IndexBuffer.end());
        return bytes;
    };
    // The red tile has the same sprite as the others, so recolouring changes vertex colours but no
    // group.
    const InstanceID red = NewSpriteTile(sprite, ColorRGBAf(1, 0, 0, 1));
    struct Edit
    {
        const char* what;
        std::function<void()> apply;
        bool holdFirstMesh;
    };
    // The edits build on each other. The block starts with 704 tiles, in groups of 666 and 38;
    // without row 21 there are 672, in groups of 666 and 6; without rows 10 to 20 there are 320,
    // which fit in one group.
    const Edit edits[] = {
        {"one tile recoloured: both groups keep their sizes", [&] { map->SetTileAsset(Vector3Int(3, 3, 0), red); }, false},
        {"the same with the first mesh held elsewhere", [&] { map->SetTileAsset(Vector3Int(4, 3, 0), red); }, true},
        {"a row gone: the second group shrinks", [&] { FillBlock(*map, Vector3Int(0, 21, 0), 32, 1, 0); }, false},
        {"half gone: one group left", [&] { FillBlock(*map, Vector3Int(0, 10, 0), 32, 11, 0); }, false},
    };
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.what);
        const TilemapChunk* chunk = ChunkAt(*renderer, 0, 0);
        ASSERT_NE(chunk, nullptr);
        SharedMeshData* before = chunk->data->subMeshes[0].mesh;
        // A second reference makes the mesh shared, so the rebuild has to leave it alone and take
        // another one.
        SharedMeshData* held = edit.holdFirstMesh ? AcquireSharedMeshData(*before) : nullptr;
        const std::vector<uint8_t> heldBytes = bytesOf(*before);
        edit.apply();
        // The rebuild happens in a later frame than the edit, as it does when a script changes
        // tiles between two frames.
        StepFrame();
        Update(*renderer, view);
        ASSERT_EQ(renderer->GetLastRebuildCount(), 1u);
        TilemapChunkData* fresh = freshBuild();
        ASSERT_EQ(chunk->data->subMeshes.size(), fresh->subMeshes.size());
        for (size_t i = 0; i < fresh->subMeshes.size(); ++i)
        {
            const SharedMeshData& built = SubMesh(*chunk, i);
            EXPECT_EQ(built.m_VertexData.GetVertexCount(), fresh->subMeshes[i].mesh->m_VertexData.GetVertexCount()) << i;
            EXPECT_EQ(built.m_SubMeshes.size(), 1u);
            EXPECT_EQ(built.m_SubMeshes[0].indexCount, fresh->subMeshes[i].mesh->m_SubMeshes[0].indexCount) << i;
            EXPECT_TRUE(bytesOf(built) == bytesOf(*fresh->subMeshes[i].mesh)) << i;
        }
        // The same address means the mesh was refilled. In the held case the old mesh is still
        // alive, so a new one cannot happen to get its address.
        EXPECT_EQ(chunk->data->subMeshes[0].mesh == before, !edit.holdFirstMesh);
        if (held != nullptr)
        {
            EXPECT_TRUE(bytesOf(*held) == heldBytes);
            ReleaseSharedMeshData(held);
        }
        ReleaseTilemapChunkData(fresh);
    }
}

// Checks the order in which CollectChunkTiles lists a chunk's tiles for each sort order; that
// order is also the order of the quads in the mesh. A block of 3 by 2 cells has different ends in
// x and y, so swapped axes would be noticed.
TEST_F(TilemapRendererTest, TopRightStartsWithTheTopRowsHighestX)
{
    FillBlock(*map, Vector3Int(0, 0, 0), 3, 2, NewSpriteTile(NewSprite()));
    dynamic_array<int32_t> warned(kMemTempAlloc);
    TilemapSpriteCache* cache = BuildTilemapSpriteCache(*map, nullptr, warned);
    struct Case
    {
        int32_t order;
        Vector3Int first;
        Vector3Int second;
    };
    const Case cases[] = {{kTilemapSortBottomLeft, {0, 0, 0}, {1, 0, 0}},
                          {kTilemapSortBottomRight, {2, 0, 0}, {1, 0, 0}},
                          {kTilemapSortTopLeft, {0, 1, 0}, {1, 1, 0}},
                          {kTilemapSortTopRight, {2, 1, 0}, {1, 1, 0}}};
    // A tile's matrix places it at its cell's corner plus the anchor, so the anchor is added to
    // each expected cell position.
    const Vector3f anchor = map->CellToLocalInterpolated(map->GetTileAnchorInCells());
    for (const Case& c : cases)
    {
        ChunkBuildJobData* J = TOVAN_NEW(ChunkBuildJobData, kMemTempJobAlloc)();
        J->coord = TilemapChunkCoord{0, 0};
        J->chunkData = CreateTilemapChunkData();
        CollectChunkTiles(*map, kChunk32, c.order, *cache, *J);
        ASSERT_EQ(J->groups.size(), 1u);
        // The six tiles share one sprite and so one group, which makes the first two entries the
        // first two tiles of the whole chunk.
        ASSERT_EQ(J->groups[0].tiles.size(), 6u);
        const Vector3f first = map->CellToLocal(c.first) + anchor;
        const Vector3f second = map->CellToLocal(c.second) + anchor;
        EXPECT_FLOAT_EQ(J->groups[0].tiles[0].matrix.Get(0, 3), first.x) << c.order;
        EXPECT_FLOAT_EQ(J->groups[0].tiles[0].matrix.Get(1, 3), first.y) << c.order;
        // In all four orders the second tile lies in the row of the first, so its x alone tells
        // the direction.
        EXPECT_FLOAT_EQ(J->groups[0].tiles[1].matrix.Get(0, 3), second.x) << c.order;
        TilemapChunkData* data = J->chunkData;
        AcquireTilemapChunkData(data);
        // The order has been checked by now; the build still has to run, because it takes over the
        // job data and the reference in it.
        BuildChunkMesh(J);
        ReleaseTilemapChunkData(data);
    }
    ReleaseSpriteCache(cache);
}

// Builds a chunk mesh directly from a sprite cache, without the renderer, so that the cache's
// channel mask can be changed between the two steps.
TEST_F(TilemapRendererTest, ChunkMeshesCarryTheTileColourAndFillWhatThePassesNeed)
{
    map->SetColor(ColorRGBAf(1, 1, 1, 0.5f));
    map->SetTileAsset(Vector3Int(0, 0, 0), NewSpriteTile(NewSprite(), ColorRGBAf(1, 0.5f, 0, 1)));
    dynamic_array<int32_t> warned(kMemTempAlloc);
    TilemapSpriteCache* cache = BuildTilemapSpriteCache(*map, nullptr, warned);
    // Without a material the tiles need colour alone on top of what the sprite mesh brings.
    EXPECT_EQ(cache->channelMask, uint32_t(kChannelMaskColor));
    // A material whose pass reads normals adds the channel to every tile.
    cache->channelMask |= kChannelMaskNormal;
    ChunkBuildJobData* J = TOVAN_NEW(ChunkBuildJobData, kMemTempJobAlloc)();
    J->coord = TilemapChunkCoord{0, 0};
    TilemapChunkData* data = CreateTilemapChunkData();
    J->chunkData = AcquireTilemapChunkData(data);
    CollectChunkTiles(*map, kChunk32, 0, *cache, *J);
    BuildChunkMesh(J);
    ReleaseSpriteCache(cache);
    ASSERT_EQ(data->subMeshes.size(), 1u);
    const SharedMeshData& mesh = *data->subMeshes[0].mesh;
    // Position and texture coordinates come from the sprite. Colour and normals are there because
    // the mask asks for them, and the build fills them in.
    EXPECT_EQ(mesh.m_VertexData.GetChannelMask(), uint32_t(kChannelMaskVertex | kChannelMaskNormal | kChannelMaskColor | kChannelMaskTexCoord0));
    for (uint32_t v = 0; v < 4; ++v)
    {
        // The tile colour is multiplied by the tilemap's: (1, 0.5, 0, 1) times (1, 1, 1, 0.5) is
        // (1, 0.5, 0, 0.5). A half becomes 127.5, which is rounded to 128.
        const uint8_t* c = mesh.m_VertexData.GetChannelPointer(kShaderChannelColor) + v * mesh.m_VertexData.GetChannelStride(kShaderChannelColor);
        EXPECT_EQ(c[0], 255);
        EXPECT_EQ(c[1], 128);
        EXPECT_EQ(c[2], 0);
        EXPECT_EQ(c[3], 128);
        const Vector3f n = VertexValue<Vector3f>(mesh, kShaderChannelNormal, v);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_EQ(n.z, -1.0f);
    }
    const Vector3f p = VertexValue<Vector3f>(mesh, kShaderChannelVertex, 0);
    // The first vertex of the quad is the top left corner of cell (0, 0), so it lies at x = 0 and
    // y = 1.
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    ReleaseTilemapChunkData(data);
}

// A sprite mesh of an odd vertex count puts every other tile of a group at a vertex that is not
// 16-byte aligned, and leaves a last vertex over after the pairs: every tile's vertices must still
// be its sprite's, placed on its cell, with the tile colour.
TEST_F(TilemapRendererTest, TilesOfAnOddVertexCountAreCopiedWhole)
{
    Sprite* sprite = NewSprite();
    SharedMeshData* shared = sprite->GetRenderData().AcquireWritableSharedData();
    const StreamMasks streams = {kChannelMaskAll, 0, 0, 0};
    // Cuts the sprite's quad down to 3 vertices and adds no channel. A chunk vertex takes 24
    // bytes, so a tile takes 72: the second tile starts at byte 72, which is not a multiple of 16,
    // and the third at 144, which is.
    shared->m_VertexData.Resize(3, 0, 0, streams, GetDefaultChannelFormats());
    ReleaseSharedMeshData(shared);
    const InstanceID tile = NewSpriteTile(sprite, ColorRGBAf(1, 0.5f, 0, 1));
    for (int32_t x = 0; x < 5; ++x)
        map->SetTileAsset(Vector3Int(x, 0, 0), tile);
    Update(*renderer, CellView(0, 5, 0, 1));
    const TilemapChunk* chunk = ChunkAt(*renderer, 0, 0);
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->data->subMeshes.size(), 1u);
    const SharedMeshData& mesh = SubMesh(*chunk, 0);
    ASSERT_EQ(mesh.m_VertexData.GetVertexCount(), 15u);
    const SharedMeshData& source = *sprite->GetRenderData().AcquireSharedData();
    for (uint32_t v = 0; v < 15; ++v)
    {
        SCOPED_TRACE(v);
        // Vertex 7, for example, is vertex 1 of the tile at x = 2, because 7 / 3 = 2 with 1 left
        // over.
        const uint32_t x = v / 3, k = v % 3;
        // The sprite's vertices are relative to its centre, and the anchor puts that centre in the
        // middle of the cell, hence the half on both axes.
        const Vector3f expected = VertexValue<Vector3f>(source, kShaderChannelVertex, k) + Vector3f(float(x) + 0.5f, 0.5f, 0.0f);
        const Vector3f p = VertexValue<Vector3f>(mesh, kShaderChannelVertex, v);
        EXPECT_FLOAT_EQ(p.x, expected.x);
        EXPECT_FLOAT_EQ(p.y, expected.y);
        EXPECT_FLOAT_EQ(p.z, expected.z);
        const Vector2f uv = VertexValue<Vector2f>(mesh, kShaderChannelTexCoord0, v);
        const Vector2f sourceUV = VertexValue<Vector2f>(source, kShaderChannelTexCoord0, k);
        EXPECT_EQ(uv.x, sourceUV.x);
        EXPECT_EQ(uv.y, sourceUV.y);
        // Comparing each packed colour with the first one is enough here, as the bytes of the
        // first are checked after the loop.
        EXPECT_EQ(VertexValue<uint32_t>(mesh, kShaderChannelColor, v), VertexValue<uint32_t>(mesh, kShaderChannelColor, 0));
    }
    const uint8_t* c = mesh.m_VertexData.GetChannelPointer(kShaderChannelColor);
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 128);
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(c[3], 255);
    // Gives back the reference that AcquireSharedData took; the cast is needed because the data
    // was bound as const.
    ReleaseSharedMeshData(const_cast<SharedMeshData*>(&source));
}

// Tiles of a group are copied with one source layout, so a sprite whose mesh has other channels
// cannot join, even when the texture is the same.
TEST_F(TilemapRendererTest, ASpriteWithAnotherVertexLayoutGetsItsOwnGroup)
{
    Sprite* plain = NewSprite();
    // Both sprites use this texture, which leaves the vertex layout as the one difference that can
    // part them.
    Texture2D* texture = plain->GetRenderData().texture;
    Sprite* colored = NewSprite(texture);
    SharedMeshData* shared = colored->GetRenderData().AcquireWritableSharedData();
    const StreamMasks streams = {kChannelMaskAll, 0, 0, 0};
    // Gives the second sprite's mesh a colour channel that the first one lacks.
    shared->m_VertexData.Resize(4, kChannelMaskColor, 0, streams, GetDefaultChannelFormats());
    ReleaseSharedMeshData(shared);
    map->SetTileAsset(Vector3Int(0, 0, 0), NewSpriteTile(plain));
    map->SetTileAsset(Vector3Int(1, 0, 0), NewSpriteTile(colored));
    map->SetTileAsset(Vector3Int(2, 0, 0), NewSpriteTile(plain));
    Update(*renderer, CellView(0, 3, 0, 1));
    const TilemapChunk* chunk = ChunkAt(*renderer, 0, 0);
    ASSERT_NE(chunk, nullptr);
    // The plain tiles at x = 0 and x = 2 share a group although the coloured one lies between
    // them: 2 * 4 = 8 vertices there and 4 in the other group.
    ASSERT_EQ(chunk->data->subMeshes.size(), 2u);
    EXPECT_EQ(SubMesh(*chunk, 0).m_VertexData.GetVertexCount(), 8u);
    EXPECT_EQ(SubMesh(*chunk, 1).m_VertexData.GetVertexCount(), 4u);
    // The layouts differ in the sprites but not in the result: both chunk meshes hold position,
    // colour and texture coordinates, 12 + 4 + 8 = 24 bytes.
    EXPECT_EQ(SubMesh(*chunk, 0).m_VertexData.GetVertexSize(), 24u);
    EXPECT_EQ(SubMesh(*chunk, 1).m_VertexData.GetVertexSize(), 24u);
}

TEST_F(TilemapRendererTest, AMaterialChangeRebuildsEveryVisibleChunkOnce)
{
    Material* material = NewObject<Material>();
    graphicsObjects.push_back(material);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    FillBlock(*map, Vector3Int(0, 0, 0), 64, 64, NewSpriteTile(NewSprite()));
    // A block of 64 by 64 cells fills 2 * 2 chunks. The view keeps one cell away from the outer
    // edges, so exactly these four are seen and built.
    const Matrix4x4f view = CellView(1, 63, 1, 63);
    Update(*renderer, view);
    EXPECT_EQ(renderer->GetLastRebuildCount(), 4u);
    StepFrame();
    Update(*renderer, view);
    EXPECT_EQ(renderer->GetLastRebuildCount(), 0u);
    // The value is written straight into the material and nothing is called on the renderer, so
    // the next update has to find the change by itself.
    material->GetSavedProperties().m_Floats[FastPropertyName::FromName("_Tint")] = 0.25f;
    StepFrame();
    Update(*renderer, view);
    EXPECT_EQ(renderer->GetLastRebuildCount(), 4u);
    StepFrame();
    Update(*renderer, view);
    // The changed material is remembered after the rebuild; otherwise the chunks would be built
    // again in each frame from here on.
    EXPECT_EQ(renderer->GetLastRebuildCount(), 0u);
}

// A change in the rendered frame of the last rebuild (a script after the frame's cameras) must not
// be taken for current by the next frames: its stamp equals the chunks'.
TEST_F(TilemapRendererTest, AChangeInTheFrameOfTheLastRebuildStillRebuilds)
{
    FillBlock(*map, Vector3Int(0, 0, 0), 64, 64, NewSpriteTile(NewSprite()));
    const Matrix4x4f view = CellView(1, 63, 1, 63);
    // Leaves the first frame, so the stamp compared below is not simply the initial 0.
    StepFrame();
    // Stamped in this frame, built in this frame, then changed in this frame.
    renderer->SetSortOrder(kTilemapSortTopLeft);
    Update(*renderer, view);
    EXPECT_EQ(renderer->GetLastRebuildCount(), 4u);
    EXPECT_EQ(renderer->GetChangeStamp(), GetTilemapRenderedFrame());
    // This change gets the stamp of the frame in which the chunks were built, so a plain test for
    // a later stamp would miss it.
    map->SetColor(ColorRGBAf(1, 0, 0, 1));
    StepFrame();
    Update(*renderer, view);
    EXPECT_EQ(renderer->GetLastRebuildCount(), 4u);
    StepFrame();
    Update(*renderer, view);
    // The late change is made up for once; the frame after it finds nothing to do.
    EXPECT_EQ(renderer->GetLastRebuildCount(), 0u);
}

// The job system restarted between frames (another worker count) frees the job groups the last
// builds' fences name: the next update forgets those fences before anything waits on them, so
// neither the rebuild nor a wait reads a freed group.
TEST_F(TilemapRendererTest, ARestartOfTheJobSystemLeavesNoChunkWaitingOnAFreedFence)
{
    FillBlock(*map, Vector3Int(0, 0, 0), 64, 64, NewSpriteTile(NewSprite()));
    const Matrix4x4f view = CellView(1, 63, 1, 63);
    Update(*renderer, view);
    ASSERT_EQ(renderer->GetLastRebuildCount(), 4u);
    // The chunks still hold the fences of the builds just made, and the groups these name go away
    // here.
    DestroyJobSystem();
    CreateJobSystem(2);
    // The first round changes nothing, so no chunk is built and no fence may be left. The second
    // marks the renderer dirty, and the rebuild must not wait on an old fence before it sets new
    // ones.
    for (bool dirty : {false, true})
    {
        StepFrame();
        if (dirty)
            renderer->SetDirty();
        // Called without the wait that Update adds, because the fences have to be looked at first.
        renderer->UpdateVisibleChunks(view);
        EXPECT_EQ(renderer->GetLastRebuildCount(), dirty ? 4u : 0u);
        const TilemapChunkTable& table = renderer->GetChunkTable();
        uint32_t fenced = 0;
        for (uint32_t i = 0; i < table.GetBucketCount(); ++i)
            fenced += TilemapChunkTable::IsLive(table.GetBucket(i)) && !table.GetBucket(i).chunk->data->buildFence.IsEmpty();
        // The rebuild's own jobs may be running, each with its fresh fence.
        EXPECT_TRUE(dirty || fenced == 0u) << fenced;
        WaitForBuilds(*renderer);
    }
}

// ---- Render nodes and drawing ---------------------------------------------------------------------

TEST_F(TilemapRendererTest, TwoMaterialsAreWarnedAboutOnceWhileTheyStayAndGetNoNode)
{
    // One request a frame: the warning once for as long as the renderer has two materials, and
    // again once it came back to one and then got two again.
    const int32_t materialCounts[] = {2, 2, 1, 2, 2};
    // Running totals of logged messages, one per request: the second 2 adds nothing, the 1 in the
    // middle arms the warning again, and the 2 after it logs the second message.
    const size_t warnings[] = {1u, 1u, 1u, 2u, 2u};
    LogCapture log;
    PageBlock block;
    RenderNode nodes[1];
    NodeFillRequest request{renderer, 0.0f, 0, &block};
    for (size_t i = 0; i < std::size(materialCounts); ++i)
    {
        renderer->SetMaterialCount(materialCounts[i]);
        if (materialCounts[i] >= 2)
        {
            // With two materials the renderer adds no node, which the result -1 reports.
            EXPECT_EQ(AddTilemapAsRenderNode(*renderer, nodes, request), -1) << i;
        }
        else
        {
            AddTilemapAsRenderNode(*renderer, nodes, request);
        }
        // The capture is never emptied, so an unrelated message would break the count as well.
        ASSERT_EQ(log.Entries().size(), warnings[i]) << i;
    }
    for (const auto& entry : log.Entries())
        EXPECT_EQ(entry.message,
                  "Map has more than 1 material attached to its TilemapRenderer. Use Debug Inspector to reset the TilemapRenderer's material list.");
}

// Batches are drawn with 16-bit indices, so vertices are merged only as long as the indices of the
// whole batch still fit. A mesh that would go past the limit ends the batch and starts the next.
TEST_F(TilemapRendererTest, BatchesAreDrawnBeforeTheyPassSixteenBitIndices)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> meshes;
        std::vector<uint32_t> drawnVertices;
    };
    // In the first case the quad would bring the batch to 65536 vertices and 98304 indices, so it
    // is drawn apart. In the second the 12 indices are few, but 120000 vertices are too many. The
    // three quads stay far below and are merged to 3 * 4 = 12 vertices.
    const Case cases[] = {
        {"65532 vertices and 98298 indices, then a quad", {{65532, 98298}, {4, 6}}, {65532, 4}},
        {"two meshes of 60000 vertices and 6 indices", {{60000, 6}, {60000, 6}}, {60000, 60000}},
        {"quads that fit share one draw", {{4, 6}, {4, 6}, {4, 6}}, {12}},
    };
    for (const Case& c : cases)
    {
        // The device records across cases, so the calls of the case before are dropped first.
        device->ClearCalls();
        std::vector<TilemapChunkData*> chunks;
        // Each mesh goes into a chunk of its own, all with texture 5, so that a split can come
        // from size alone.
        for (const auto& mesh : c.meshes)
            chunks.push_back(MakeChunkData({mesh}, 5));
        DrawChunkLists({chunks}, {0});
        ASSERT_EQ(device->ChunkDraws().size(), c.drawnVertices.size()) << c.name;
        for (size_t i = 0; i < c.drawnVertices.size(); ++i)
        {
            ASSERT_EQ(device->ChunkDraws()[i].parts.size(), 1u) << c.name;
            EXPECT_EQ(device->ChunkDraws()[i].parts[0].vertexCount, c.drawnVertices[i]) << c.name << " draw " << i;
            EXPECT_LE(device->ChunkDraws()[i].parts[0].vertexCount, kTilemapBatchMaxVertices) << c.name;
        }
        // The nodes had references of their own; these are the ones from MakeChunkData.
        for (TilemapChunkData* d : chunks)
            ReleaseTilemapChunkData(d);
    }
}

// Chunks of different nodes may be merged when texture and mask interaction agree. The mask picks
// the stencil state of a draw, so a change from 0 to 1 must end the batch.
TEST_F(TilemapRendererTest, ConsecutiveTilemapsShareABatchUnlessTheirMasksDiffer)
{
    struct Case
    {
        int32_t firstMask;
        int32_t secondMask;
        size_t draws;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{1, 1, 1}, Case{0, 1, 2}})
    {
        device->ClearCalls();
        // Both chunks have the same texture and one quad, so nothing but the masks differs between
        // the cases.
        TilemapChunkData* a = MakeChunkData({{4, 6}}, 9);
        TilemapChunkData* b = MakeChunkData({{4, 6}}, 9);
        DrawChunkLists({{a}, {b}}, {c.firstMask, c.secondMask});
        EXPECT_EQ(device->ChunkDraws().size(), c.draws) << c.firstMask << " " << c.secondMask;
        ReleaseTilemapChunkData(a);
        ReleaseTilemapChunkData(b);
    }
}

// Follows two tiles the whole way, from the tilemap through the chunk build and the render node to
// the vertices the device receives.
TEST_F(TilemapRendererTest, DrawnVerticesAreTheChunkMeshesInWorldSpace)
{
    FillBlock(*map, Vector3Int(0, 0, 0), 2, 1, NewSpriteTile(NewSprite(), ColorRGBAf(0, 1, 0, 1)));
    Update(*renderer, CellView(0, 2, 0, 1));
    device->ClearCalls();
    Draw({renderer});
    ASSERT_EQ(device->ChunkDraws().size(), 1u);
    const RecordedChunkDraw& draw = device->ChunkDraws()[0];
    ASSERT_EQ(draw.parts.size(), 1u);
    // Two quads of 4 vertices and 6 indices are merged into one part, with 24 bytes per vertex.
    EXPECT_EQ(draw.parts[0].vertexCount, 8u);
    EXPECT_EQ(draw.parts[0].indexCount, 12u);
    EXPECT_EQ(draw.parts[0].stride, 24u);
    ASSERT_GE(draw.indices.size(), 12u);
    EXPECT_EQ(draw.indices[6], draw.indices[0] + 4);
    // The second quad's first vertex: cell (1, 0)'s top left corner, green.
    float position[3];
    // Vertex 4 starts at byte 4 * 24 = 96, with the position in its first 12 bytes.
    std::memcpy(position, draw.vertices.data() + 4 * 24, 12);
    EXPECT_NEAR(position[0], 1.0f, 1e-6f);
    EXPECT_NEAR(position[1], 1.0f, 1e-6f);
    // The colour follows the position at byte 12 of the vertex, so byte 12 is red and byte 13
    // green.
    EXPECT_EQ(draw.vertices[4 * 24 + 12], 0);
    EXPECT_EQ(draw.vertices[4 * 24 + 13], 255);
}
} // namespace tilemaptests

namespace tilemaptests
{
// The chunk jobs of a pass that no node waits for still read the tile store when the next edits
// come (a camera whose pass culled the tilemap but drew nothing): every edit waits for them first.
// The thread sanitizer build sees a race here otherwise.
TEST_F(TilemapRendererTest, EditsRightAfterAPassWaitForItsChunkJobs)
{
    Sprite* red = NewSprite();
    Sprite* blue = NewSprite();
    FillBlock(*map, Vector3Int(0, 0, 0), 64, 64, NewSpriteTile(red));
    const Matrix4x4f view = CellView(0, 64, 0, 64);
    // The update is called without a wait, so the chunk jobs may still be running when the edits
    // start.
    renderer->UpdateVisibleChunks(view);
    // Three edits that take different paths into the tilemap: one tile's sprite, one tile's colour
    // and the colour of the whole map. Each has to wait for the readers before it writes.
    map->SetTileAsset(Vector3Int(5, 5, 0), NewSpriteTile(blue));
    map->SetTileColor(Vector3Int(6, 5, 0), ColorRGBAf(0, 1, 0, 1));
    map->SetColor(ColorRGBAf(1, 1, 1, 0.5f));
    WaitForBuilds(*renderer);
    StepFrame();
    // A second pass puts new jobs in flight, because the first edits have already waited for the
    // earlier ones.
    renderer->UpdateVisibleChunks(view);
    map->ClearAllTiles();
    WaitForBuilds(*renderer);
    EXPECT_EQ(map->GetTileCount(), 0u);
}
} // namespace tilemaptests

namespace tilemaptests
{
// The renderer reports the cells a camera saw; animated tiles advance only there, and a camera
// that saw nothing reports no cell at all.
TEST_F(TilemapRendererTest, AnimatedTilesAdvanceOnlyWhereACameraSawThem)
{
    Sprite* own = NewSprite();
    const InstanceID frames[2] = {NewSprite()->GetInstanceID(), NewSprite()->GetInstanceID()};
    const InstanceID tile = NewSpriteTile(own);
    // The callback copies the two frame ids into itself, so it does not depend on the local array.
    host.tiles[tile].getAnimation = [frames](const Vector3Int&, Tilemap&, TileAnimationData& out) {
        out.m_AnimatedSprites.clear();
        for (InstanceID frame : frames)
            out.m_AnimatedSprites.push_back(SpriteReference{frame});
        out.m_AnimationSpeed = 1.0f;
        return true;
    };
    map->SetAnimationFrameRate(20.0f);
    map->SetTileAsset(Vector3Int(0, 0, 0), tile);
    for (int frame = 0; frame < 3; ++frame)
    {
        StepFrame();
        // The camera looks away from the map, so the renderer reports no cell and the tile must
        // keep its own sprite for all three frames.
        Update(*renderer, OrthoWorldToClip(0, 4, 0, 4, true));
        map->Update();
        EXPECT_EQ(map->GetShownSprite(Vector3Int(0, 0, 0)), own->GetInstanceID()) << frame;
    }
    StepFrame();
    Update(*renderer, CellView(0, 4, 0, 4));
    // The tilemap's update comes after the renderer's, because it advances the animation in the
    // cells the renderer has just reported.
    map->Update();
    const InstanceID shown = map->GetShownSprite(Vector3Int(0, 0, 0));
    // Which of the two frames is shown depends on the time that has passed, so either will do, as
    // long as it is no longer the tile's own sprite.
    EXPECT_TRUE(shown == frames[0] || shown == frames[1]);
}
} // namespace tilemaptests
