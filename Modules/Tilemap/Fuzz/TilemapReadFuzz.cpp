// libFuzzer target: a tilemap read from arbitrary object bytes, through the streamed reader or the
// type-tree reader against the class's own tree, in either byte order, then awakened as after a
// load and edited. Whatever the bytes, the read stays inside them and sizes no allocation by an
// unchecked count; after awakening every record names its asset and only entries that exist, and
// every shared entry counts exactly the records that use it.
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using fuzzsupport::FuzzInput;

namespace
{
// Choice bits: 1 type-tree road, 2 other byte order.
const uint8_t kTreeRoad = 1;
const uint8_t kOtherByteOrder = 2;
const TransferInstructionFlags kFlags = kIgnoreHierarchyLinks;

TypeTree& TilemapTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        testclasses::EnsureObjectModel();
        s_Tree = fuzzsupport::NewOwnTypeTree<Tilemap>();
    }
    return *s_Tree;
}

template<class Array>
bool CountsMatch(const Array& array, const Tilemap::TileMap& tiles, uint32_t Tile::* member)
{
    dynamic_array<uint32_t> counts(array.size(), 0u, kMemTempAlloc);
    for (const auto& [cell, tile] : tiles)
    {
        const uint32_t index = tile.*member;
        if (index == kNoTileIndex)
            continue;
        if (index >= array.size())
            return false;
        ++counts[index];
    }
    for (size_t i = 0; i < array.size(); ++i)
        if (counts[i] != array[i].m_RefCount)
            return false;
    return true;
}

void WriteSeeds(const char* folder)
{
    TilemapTree();
    Tilemap* blank = NewObject<Tilemap>();
    fuzzsupport::WriteObjectSeeds(folder, "blank", *blank);
    Tilemap* map = NewObject<Tilemap>();
    const InstanceID asset = NewObject<testclasses::TestTexture2D>()->GetInstanceID();
    for (int i = 0; i < 4; ++i)
    {
        const Vector3Int cell(i, i / 2, 0);
        map->SetTileAsset(cell, asset);
        map->SetTileColor(cell, ColorRGBAf(0.25f * i, 0, 0, 1));
    }
    TileAnimationData animation;
    animation.m_AnimatedSprites.push_back(SpriteReference{asset});
    map->SetTileAnimation(Vector3Int(1, 0, 0), animation);
    fuzzsupport::WriteObjectSeeds(folder, "tiles", *map);
    DestroySingleObject(blank);
    DestroySingleObject(map);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree& tree = TilemapTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    const bool otherByteOrder = (choice & kOtherByteOrder) != 0;
    Tilemap* map = NewObject<Tilemap>();
    if ((choice & kTreeRoad) != 0)
        fuzzsupport::ReadObjectWithTree(*map, tree, bytes, kFlags, otherByteOrder);
    else
        fuzzsupport::ReadObjectStreamed(*map, bytes, kFlags, otherByteOrder);
    map->CheckConsistency();
    map->AwakeFromLoad(kDidLoadFromDisk);

    const Tilemap::TileMap& tiles = map->GetTiles();
    for (const auto& [cell, tile] : tiles)
        FUZZ_CHECK(tile.m_TileIndex < map->GetTileAssetArray().size());
    FUZZ_CHECK(CountsMatch(map->GetTileAssetArray(), tiles, &Tile::m_TileIndex));
    FUZZ_CHECK(CountsMatch(map->GetTileSpriteArray(), tiles, &Tile::m_TileSpriteIndex));
    FUZZ_CHECK(CountsMatch(map->GetTileMatrixArray(), tiles, &Tile::m_TileMatrixIndex));
    FUZZ_CHECK(CountsMatch(map->GetTileColorArray(), tiles, &Tile::m_TileColorIndex));

    // The repaired store takes edits: reads, colours, a block read, compaction and clearing.
    for (const auto& [cell, tile] : tiles)
    {
        (void)map->GetTileColor(cell);
        (void)map->GetSprite(cell);
        (void)map->GetShownSprite(cell);
        map->SetTileColor(cell, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    }
    const Vector3Int origin = map->GetOrigin(), extent = map->GetSize();
    (void)map->GetTileAssetsBlock(origin, Vector3Int(extent.x < 64 ? extent.x : 64, extent.y < 64 ? extent.y : 64, extent.z < 4 ? extent.z : 4));
    map->AddAnimationArea(TileCellRect{-64, -64, 64, 64});
    map->CompressBounds();
    FUZZ_CHECK(CountsMatch(map->GetTileColorArray(), tiles, &Tile::m_TileColorIndex));
    map->ResizeBounds();
    map->ClearAllTiles();
    FUZZ_CHECK(map->GetTileCount() == 0);
    DestroySingleObject(map);
    return 0;
}
