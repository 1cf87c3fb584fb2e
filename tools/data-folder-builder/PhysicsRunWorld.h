#pragma once
// A small physics world for scripted runs: a ground, a box that falls onto it through a trigger
// zone, the box running the script class "FallingBoxScript" and the zone "TriggerZoneScript".
// Written through the scene writer's level-asset hook, as the physics classes are linked only into
// the builder's own program.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// Adds "Ground" (a static box collider whose top is at y = 0), "FallingBox" (a unit box with a
// rigidbody, starting at y = 3) and "TriggerZone" (a trigger box around y = 1.5, which the box
// falls through) to the level. False (logged) when a piece cannot be made.
[[nodiscard]] bool AddPhysicsRunWorld(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
