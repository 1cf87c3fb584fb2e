#pragma once
// A baked navmesh for scripted navigation runs: a flat 20 x 20 floor centred on the origin as one
// navmesh data asset of the level, which the scene's navigation settings refer to.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// False (logged) when the tile cannot be written or the level has no navigation settings.
[[nodiscard]] bool AddNavMeshFloorRun(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
