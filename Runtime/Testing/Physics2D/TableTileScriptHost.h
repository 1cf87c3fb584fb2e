#pragma once
// A tile script host for tests and benchmarks outside the tilemap module: each tile asset id
// refreshes its own cell and answers GetTileData from a table; nothing animates or starts up.
#include <map>
#include "Modules/Tilemap/TileScriptHost.h"
#include "Modules/Tilemap/Tilemap.h"

class TableTileScriptHost final : public ITileScriptHost
{
public:
    std::map<InstanceID, TileAssetData> tiles;

    bool RefreshTile(const Vector3Int& cell, InstanceID, Tilemap& tilemap) override
    {
        tilemap.RefreshTile(cell);
        return true;
    }
    bool GetTileData(const Vector3Int&, InstanceID asset, Tilemap&, TileAssetData& out) override
    {
        auto it = tiles.find(asset);
        if (it == tiles.end())
            return false;
        out = it->second;
        return true;
    }
    bool StartUp(const Vector3Int&, InstanceID, Tilemap&, GameObject*) override { return true; }
    bool GetTileAnimationData(const Vector3Int&, InstanceID, Tilemap&, TileAnimationData&) override { return false; }
};
