#pragma once
// The occlusion run's scene, "two rooms and a door": rooms A (x -10..0) and B (x 0..10), both
// 4 high and 10 deep, joined by a door at x = 0 (2 wide, 3 high). The baked visibility block of
// that layout (tools/occlusion/bake_pvs.py --two-rooms) is read from a file and stored in the
// level as the scene's occlusion data, with the scene's settings naming it, the cube as its one
// static renderer and the door as its one portal. Part of the builder's own program.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// The file the baked block is read from; set from the builder's options before the level is
// written.
void SetOcclusionSceneBlock(const std::string& path);

// "OcclusionCamera" at (-5, 1.5, 0) in room A looks along +x at the door with a 60 degree field of
// view over a black clear; "Cube", of side 2 at (5, 1, 0) in room B, is drawn unlit in
// (0.2, 0.8, 0.4); "Door" at (0, 1.5, 0) holds the OcclusionPortal. False (logged) when the block
// cannot be read or a class is missing.
[[nodiscard]] bool AddOcclusionScene(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
