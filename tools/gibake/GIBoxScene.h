#pragma once
// The realtime GI box as a scene the player draws: one quad renderer for each of the box's
// systems (its five walls and the panel below the ceiling), lit only by the realtime GI
// lightmap, and a camera looking through the open side at the back wall. The renderers are
// listed in the lightmap settings' scene mapping, so that the runtime draws their albedo and
// scripts can set their emission. Part of the data-folder builder's program.
#include <string>

class LightmapSettings;

namespace databuilder
{
class FileUnderConstruction;
}

namespace gibake
{
// The box's camera: at (2, 2, -3.5) looking along +z, a 60 degree field of view, black clear.
// Renderers are named after their systems without the slash ("GIBoxBack" is the back wall's).
// Bakes the box's data into the data folder as BakeBoxIntoLevel does, then adds the objects and
// fills the mapping's renderers; false (logged) when any part cannot be made.
[[nodiscard]] bool AddGIBoxScene(databuilder::FileUnderConstruction& level, const std::string& dataFolder, const std::string& scenePath,
                                 LightmapSettings& settings);
}  // namespace gibake
