/*
 * Keeps the one script host that tilemaps call, with a stand-by that answers false to everything,
 * so the getter has a host to return at any time.
 */
#include "Modules/Tilemap/TileScriptHost.h"

namespace
{
class NoTileScripts final : public ITileScriptHost
{
public:
    bool RefreshTile(const Vector3Int&, InstanceID, Tilemap&) override { return false; }
    bool GetTileData(const Vector3Int&, InstanceID, Tilemap&, TileAssetData&) override { return false; }
    bool StartUp(const Vector3Int&, InstanceID, Tilemap&, GameObject*) override { return false; }
    bool GetTileAnimationData(const Vector3Int&, InstanceID, Tilemap&, TileAnimationData&) override { return false; }
};

NoTileScripts s_NoTileScripts;
ITileScriptHost* s_Host = &s_NoTileScripts;
} // namespace

ITileScriptHost& GetTileScriptHost() { return *s_Host; }
// The host is not owned: whoever installs one must keep it alive until another, or null, is set.
void SetTileScriptHost(ITileScriptHost* host) { s_Host = host != nullptr ? host : &s_NoTileScripts; }
