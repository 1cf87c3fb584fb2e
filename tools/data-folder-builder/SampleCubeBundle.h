#pragma once
// The asset bundle "StreamingAssets/cube" beside a level that holds the sample game's first frame:
// the frame's cube as assets of their own (its mesh "SampleCube", its texture "SampleTexels", its
// lit shader and its material "SampleCubeMaterial") and a prefab of the cube ("Cube", with its mesh
// filter and renderer), made as the level makes them, so that a game can load each one from the
// bundle and meet the same object as in its level.
#include <string>

namespace databuilder
{
extern const char kCubeBundlePath[];

// Writes the bundle into `dataFolder`'s "StreamingAssets" folder (made when missing): one LZ4
// archive holding the serialized file "CAB-cube". False (logged) when a piece cannot be made or a
// file cannot be written. The object model and the persistent manager must be set up.
[[nodiscard]] bool WriteCubeBundle(const std::string& dataFolder);
}
