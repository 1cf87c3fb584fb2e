#pragma once
// The tilemap run's scene: a Grid with a 16 x 16 Tilemap of a red and a green tile in a
// checkerboard, drawn by its TilemapRenderer with the sprite and tilemap shader, and an
// orthographic camera that shows the whole map. Part of the builder's own program.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// The camera "TileCamera" at (8, 8, -10) looking along +z with orthographic size 8 over a black
// clear; the grid "TileGrid" at the origin with unit cells; its child "Tilemap" holding cells
// (0, 0) to (15, 15), red where x + y is even. The tiles' assets are their sprites, "RedTile" and
// "GreenTile" (2 x 2 textures of one colour, one cell each). False (logged) when they cannot be made.
[[nodiscard]] bool AddTileScene(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
