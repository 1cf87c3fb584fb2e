#pragma once
// The terrain run's scene: two neighbouring terrains of 65 x 65 samples side by side with one
// ridge running across both, a camera looking straight down on their seam and a directional
// light shining straight down. The terrains' layers are left to the script that runs on it.
// Part of the builder's own program.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// "TerrainLeft" at the origin and "TerrainRight" at (64, 0, 0), each 64 x 16 x 64 over the data
// "TerrainDataLeft" or "TerrainDataRight": flat, with a ridge of half the height along the
// sample row z = 32 that falls to nothing four samples either side, the same in both, so that
// the two meet along x = 64. Both draw with the legacy diffuse splat map. "TerrainCamera" at (64, 100, 32) looks down with a 60 degree field
// of view over a white clear; "TerrainLight" is white, of intensity 1, shining along -y.
// False (logged) when they cannot be made.
[[nodiscard]] bool AddTerrainScene(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
