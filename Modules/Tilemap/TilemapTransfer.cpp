// The stored form of a tilemap: the behaviour part, the two maps of tile and animation records,
// the four reference-counted arrays and the map-wide settings. Reading stores what the stream
// holds; the records are checked against the arrays when the tilemap is awakened.
#include "Modules/Tilemap/Tilemap.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
const TransferMetaFlags kStoreFieldFlags = 0x800001;
const TransferMetaFlags kSettingFlags = 0x800000;
const TransferMetaFlags kCompactRecordFlag = 0x200000;
}

// Cells: "int3_storage" of three "int".
template<>
struct SerializeTraits<Vector3Int>
{
    static const char* GetTypeString(const Vector3Int*) { return "int3_storage"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = true;
    static constexpr uint64_t kMinStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(Vector3Int& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

// References kept as ids, stored like the references of their classes.
template<class Reference>
struct TileReferenceTraits
{
    static constexpr bool kMightContainPPtr = true;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(Reference& data, TransferFunction& transfer)
    {
        InstanceID id = data.id;
        transfer.TransferPPtrInstanceID(id);
        if (transfer.AssignsReferences())
            data.id = id;
    }
};

template<>
struct SerializeTraits<TileAssetReference> : TileReferenceTraits<TileAssetReference>
{
    static const char* GetTypeString(const TileAssetReference*) { return "PPtr<Object>"; }
};

template<>
struct SerializeTraits<SpriteReference> : TileReferenceTraits<SpriteReference>
{
    static const char* GetTypeString(const SpriteReference*) { return "PPtr<Sprite>"; }
};

template<class TransferFunction>
void Tile::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_TileIndex);
    TRANSFER(m_TileSpriteIndex);
    TRANSFER(m_TileMatrixIndex);
    TRANSFER(m_TileColorIndex);
    PPtr<GameObject> object = PPtr<GameObject>::FromInstanceID(m_ObjectToInstantiate);
    transfer.Transfer(object, "m_ObjectToInstantiate");
    m_ObjectToInstantiate = object.GetInstanceID();
    int32_t flags = int32_t(m_TileFlags);
    transfer.Transfer(flags, "m_TileFlags");
    TRANSFER(m_ColliderType);
    // The animation frame a cell shows is run-time state: no transfer carries it out, and a
    // writer leaves it cleared behind (the stream holds the value before clearing).
    m_TileFlags = uint32_t(flags) & ~uint32_t(kTileFlagShowsAnimationFrame);
}

template<class TransferFunction>
void TileAnimationData::Transfer(TransferFunction& transfer)
{
    AlignedInside<dynamic_array<SpriteReference>> sprites{m_AnimatedSprites};
    transfer.Transfer(sprites, "m_AnimatedSprites");
    TRANSFER(m_AnimationSpeed);
    TRANSFER(m_AnimationTimeOffset);
    TRANSFER_WITH_FLAGS(m_IsLooping, kAlignBytesFlag);
}

template<class T>
template<class TransferFunction>
void TilemapRefCountedData<T>::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RefCount, "m_RefCount", kNotEditableMask);
    if constexpr (std::is_same_v<T, ColorRGBAf>)
        transfer.Transfer(m_Data, "m_Data", kCompactRecordFlag);
    else
        transfer.Transfer(m_Data, "m_Data");
}

template<class TransferFunction>
void Tilemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        SyncTileReaders();
        ForgetFoundTile();
    }
    transfer.Transfer(m_Tiles, "m_Tiles", kStoreFieldFlags);
    transfer.Transfer(m_AnimatedTiles, "m_AnimatedTiles", kStoreFieldFlags);
    AlignedInside<TileAssetArray> assets{m_TileAssetArray};
    AlignedInside<TileSpriteArray> sprites{m_TileSpriteArray};
    AlignedInside<TileMatrixArray> matrices{m_TileMatrixArray};
    AlignedInside<TileColorArray> colors{m_TileColorArray};
    transfer.Transfer(assets, "m_TileAssetArray", kStoreFieldFlags);
    transfer.Transfer(sprites, "m_TileSpriteArray", kStoreFieldFlags);
    transfer.Transfer(matrices, "m_TileMatrixArray", kStoreFieldFlags);
    transfer.Transfer(colors, "m_TileColorArray", kStoreFieldFlags);
    TRANSFER_WITH_FLAGS(m_AnimationFrameRate, kSettingFlags);
    TRANSFER_WITH_FLAGS(m_Color, kCompactRecordFlag);
    TRANSFER_WITH_FLAGS(m_Origin, kSettingFlags | kCompactRecordFlag);
    TRANSFER_WITH_FLAGS(m_Size, kSettingFlags | kCompactRecordFlag);
    TRANSFER_WITH_FLAGS(m_TileAnchor, kSettingFlags | kCompactRecordFlag);
    TRANSFER_WITH_FLAGS(m_TileOrientation, kSettingFlags | kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_TileOrientationMatrix, kSettingFlags);
    if constexpr (TransferFunction::kIsReading)
        ForgetFoundTile();
    // Reads and reference remapping change the shared entries' values under their indices.
    if (TransferFunction::kIsReading || transfer.AssignsReferences())
        InvalidateSharedIndices();
}
IMPLEMENT_TRANSFERS(Tilemap)
