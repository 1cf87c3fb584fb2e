#pragma once
// What the sample game's first level holds beyond its first frame: a ground plane the cube shadows,
// a ball that falls onto it under the physics world, and a tone the camera plays at start from an
// asset bundle. Written
// through the scene writer's level-asset hook, as these classes (physics, sound) are linked only
// into the builder's own program.
#include <string>
#include <vector>

class GameObject;
class Material;
class Mesh;
class Object;

namespace databuilder
{
class FileUnderConstruction;

// The tone's samples: a 1-second 16-bit mono WAV at 44,100 Hz of a 440 Hz sine of amplitude 0.5.
std::string SampleToneWav();

// Gives `go` a MeshFilter with `mesh` and a MeshRenderer drawing it with `material`; false when the
// components cannot be added.
[[nodiscard]] bool AddRenderer(FileUnderConstruction& level, GameObject& go, Mesh& mesh, Material& material, bool castShadows, bool receiveShadows);

// Adds the ground, the ball (with its script), the colliders, and the camera's AudioSource,
// AudioListener and tone script to level 0, which already holds the first frame, and writes the
// tone's bundle into the data folder `folder` (see WriteSoundBundle). False (logged) when a piece
// cannot be made.
[[nodiscard]] bool AddSampleGameWorld(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
// The same with the tone as the game stored it before its bundle (the benchmarks' baseline): the
// clip in level 0 with its resource file "level0.resource" in `folder` (appended to `assets`),
// played on awake by the camera's AudioSource.
[[nodiscard]] bool AddSampleGameWorldWithToneInLevel(FileUnderConstruction& level, const std::string& folder, int buildIndex,
    std::vector<Object*>& assets);
}
