#pragma once
// The 2D physics run's scene: one body falling under the 2D settings' gravity. Part of the
// builder's own program.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// Adds "Body2D" (a Rigidbody2D without colliders at y = 10, carrying the script
// "Rigidbody2DFallBody") to the level. False (logged) when it cannot be made.
[[nodiscard]] bool AddPhysics2DRunBody(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
