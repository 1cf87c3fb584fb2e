#pragma once
// The benchmark scene of a frame at 1,000 renderers and 8 lights: the first frame (camera,
// directional light, cube) with a grid of 999 small cubes of the first frame's mesh and material
// and seven point lights around them, no shadows. Where they go: RendererCrowdLayout.h.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// Adds the cubes and the point lights to level 0, which already holds the first frame. False
// (logged) when a piece cannot be made.
[[nodiscard]] bool AddRendererCrowd(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
