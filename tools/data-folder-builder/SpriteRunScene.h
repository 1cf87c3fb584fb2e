#pragma once
// The sprite run's level: an orthographic camera of size 1 at z = -10 clearing to blue, and two
// sprites of one white 8 x 8 texture at 16 pixels per unit on the x axis: at x = -0.6 a red one
// drawn simple (0.5 x 0.5 units), at x = 0.6 a green one with 2-pixel borders drawn sliced at
// 0.6 x 0.5 units. Both use a material of the default sprite shader stored in the level.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

[[nodiscard]] bool AddSpriteRunScene(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
