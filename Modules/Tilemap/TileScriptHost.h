#pragma once
// The four calls a tilemap makes into its tile assets' scripts, behind one interface: the
// scripting runtime answers them for script tiles, tests answer them from a table. Every call
// returns true when the script ran without an exception (and, for the animation, answered true);
// false means "no answer", and the caller clears or keeps the cell's data as editing specifies.
// Scripts may call back into the tilemap from inside any of them. Main thread only.
#include "Modules/Tilemap/TilemapRecords.h"

class GameObject;
class Tilemap;

// What a tile script says a cell shows.
struct TileAssetData
{
    InstanceID sprite = 0;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    Matrix4x4f transform;
    InstanceID gameObject = 0;
    uint32_t flags = 0;
    int32_t colliderType = 0;

    TileAssetData() : transform(IdentityTransform()) {}

private:
    // Copied rather than built: a refresh makes one of these for every cell it asks about.
    static const Matrix4x4f& IdentityTransform()
    {
        static const Matrix4x4f identity = Matrix4x4f().SetIdentity();
        return identity;
    }
};

class ITileScriptHost
{
public:
    virtual ~ITileScriptHost() = default;
    // The asset tells the tilemap which cells to refresh (through Tilemap::RefreshTile).
    virtual bool RefreshTile(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap) = 0;
    virtual bool GetTileData(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap, TileAssetData& out) = 0;
    // The cell's game object was created (null when there is none).
    virtual bool StartUp(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap, GameObject* instantiated) = 0;
    // Fills the frames, speed and start time of out when the cell animates.
    virtual bool GetTileAnimationData(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap, TileAnimationData& out) = 0;
};

// Until the scripting runtime installs its host, every call answers as for a tile that overrides
// nothing. Setting null puts that host back.
ITileScriptHost& GetTileScriptHost();
void SetTileScriptHost(ITileScriptHost* host);
