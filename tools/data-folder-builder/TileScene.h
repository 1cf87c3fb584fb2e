#pragma once
// The tilemap run's scene: a Grid with a 16 x 16 Tilemap of a red and a green tile in a
// checkerboard, drawn by its TilemapRenderer with the sprite and tilemap shader, and an
// orthographic camera that shows the whole map. Part of the builder's own program.
#include <cstdint>
#include <string>
#include <vector>
#include "Modules/Tilemap/TileScriptHost.h"

class MonoBehaviour;
class Object;
class Sprite;
class Texture2D;
class Tilemap;
struct Vector3Int;

namespace databuilder
{
class FileUnderConstruction;

// The camera "TileCamera" at (8, 8, -10) looking along +z with orthographic size 8 over a black
// clear; the grid "TileGrid" at the origin with unit cells; its child "Tilemap" holding cells
// (0, 0) to (15, 15), red where x + y is even. The tiles' assets are their sprites, "RedTile" and
// "GreenTile" (2 x 2 textures of one colour, one cell each). False (logged) when they cannot be made.
[[nodiscard]] bool AddTileScene(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);

// A size x size RGBA32 texture of one opaque colour, without mip maps; null when it cannot be made.
Texture2D* AddSolidTexture(FileUnderConstruction& level, const char* name, int size, uint8_t r, uint8_t g, uint8_t b);

// A tile asset: a script object of the tilemap module's class "Tile" (no game object), stored with
// the values of `data` in that class's fields, so that the loaded tile shows them. Null (logged) when
// it cannot be made.
MonoBehaviour* AddTileAsset(FileUnderConstruction& level, const char* name, const TileAssetData& data);

// A cell's tile asset and what it shows there.
struct StoredTile
{
    Object* asset;
    TileAssetData data;
};

// Lays tiles over the block of `size` cells from `origin`, one per cell in row order (x fastest),
// through the tilemap's own editing, so its stored cells and tile-asset references are those a game
// would store. False when a cell stays empty.
[[nodiscard]] bool LayTiles(Tilemap& tilemap, const Vector3Int& origin, const Vector3Int& size, const std::vector<StoredTile>& tiles);

// Lays tiles over the block of `size` cells from `origin`, one sprite per cell in row order (x
// fastest), each tile's asset being its own sprite and colliding as `colliderType`. Filled through
// the tilemap's own editing, so its stored cells are those a game would store. False when a cell
// stays empty.
[[nodiscard]] bool LaySpriteTiles(Tilemap& tilemap, const Vector3Int& origin, const Vector3Int& size, const std::vector<Sprite*>& sprites,
    int32_t colliderType);
}
