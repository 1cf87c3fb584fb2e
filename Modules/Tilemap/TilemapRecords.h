#pragma once
// The records of a tile store: the per-cell tile, the animation of a cell, the reference-counted
// entries of the shared arrays, the cell order every ordered container of cells uses, and the
// change kinds and masks that the tilemap's messages carry.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/Vector3Int.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Transfer/InstanceID.h"
#include "Runtime/Transfer/TransferFwd.h"

const uint32_t kNoTileIndex = 0xFFFFFFFFu;

// Rows of increasing y, within a row increasing x, within a cell position increasing z; row scans
// (block reads, animation areas, the renderer's chunks) rely on this order.
struct TileCellLess
{
    bool operator()(const Vector3Int& a, const Vector3Int& b) const
    {
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        return a.z < b.z;
    }
};

enum TileFlags : uint32_t
{
    kTileFlagColorFromAsset = 1,
    kTileFlagTransformFromAsset = 2,
    // Internal: the cell shows an animation frame instead of its own sprite. Never taken from
    // outside and cleared by every transfer.
    kTileFlagShowsAnimationFrame = 8,
};

enum TilemapChangeKind : int32_t
{
    kTilemapBoundsChanged = 1,
    kTilemapAppearanceChanged = 2,
    kTilemapLayoutChanged = 4,
    kTilemapLayoutAndAppearanceChanged = 6,
    kTilemapTilesCleared = 0x10000,
};

enum TileChangeMask : uint32_t
{
    kTileDataChanged = 0x10000,
    kTileAnimationChanged = 0x40000,
    kTileTransformChanged = 0x80000,
    kTileColorChanged = 0x100000,
    kTileFlagsChanged = 0x200000,
    kTileColliderTypeChanged = 0x800000,
};

// The parameter of "kOnTilemapTilePreChange" and "kOnTilemapTileChanged", sent by pointer.
struct TilemapTileChange
{
    Vector3Int cell;
    uint32_t mask;
};

// References held by id: tile assets are script objects of any class, and sprites belong to a
// module above this one. Stored as "PPtr<Object>" and "PPtr<Sprite>".
struct TileAssetReference
{
    InstanceID id = 0;
    bool operator==(const TileAssetReference& o) const { return id == o.id; }
};

struct SpriteReference
{
    InstanceID id = 0;
    bool operator==(const SpriteReference& o) const { return id == o.id; }
};

struct Tile
{
    uint32_t m_TileIndex = kNoTileIndex;
    uint32_t m_TileSpriteIndex = kNoTileIndex;
    uint32_t m_TileMatrixIndex = kNoTileIndex;
    uint32_t m_TileColorIndex = kNoTileIndex;
    InstanceID m_ObjectToInstantiate = 0;
    uint32_t m_TileFlags = 0;
    int32_t m_ColliderType = 0;
    // Run time only.
    uint32_t m_AnimationSpriteIndex = 0;
    InstanceID m_InstantiatedObject = 0;

    bool IsInitialised() const { return m_TileSpriteIndex != kNoTileIndex && m_TileMatrixIndex != kNoTileIndex && m_TileColorIndex != kNoTileIndex; }

    DECLARE_SERIALIZE(Tile)
    static constexpr uint64_t kMinStoredSize = 36;
};

struct TileAnimationData
{
    dynamic_array<SpriteReference> m_AnimatedSprites;
    float m_AnimationSpeed = 1.0f;
    float m_AnimationTimeOffset = 0.0f;
    bool m_IsLooping = true;
    // Run time only.
    double m_LastUpdateTime = 0.0;
    float m_AnimationTime = 0.0f;
    int32_t m_CurrentFrame = -1;

    DECLARE_SERIALIZE(TileAnimationData)
    static constexpr uint64_t kMinStoredSize = 16;
};

// An entry of a shared array: how many records use it, and the value. An entry whose count is 0
// is free and holds zero.
template<class T>
struct TilemapRefCountedData
{
    uint32_t m_RefCount = 0;
    T m_Data = T();

    static const char* GetTypeString() { return "TilemapRefCountedData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static constexpr uint64_t kMinStoredSize = 4 + (sizeof(T) == 4 ? 12 : sizeof(T));
};

typedef dynamic_array<TilemapRefCountedData<TileAssetReference>> TileAssetArray;
typedef dynamic_array<TilemapRefCountedData<SpriteReference>> TileSpriteArray;
typedef dynamic_array<TilemapRefCountedData<Matrix4x4f>> TileMatrixArray;
typedef dynamic_array<TilemapRefCountedData<ColorRGBAf>> TileColorArray;

// A cell rectangle, all four bounds inclusive.
struct TileCellRect
{
    int32_t minX, minY, maxX, maxY;
};
