#pragma once
// An Animator with one animated bone for scripted runs: "AnimatedRoot" holds an Animator without a
// controller and runs the script class "AnimatedBoneRun"; its child "Bone" is what the clip
// "Slide" moves, its local position going linearly from (0, 0, 0) at 0 s to (1, 2, 3) at 1 s.
// Written through the scene writer's level-asset hook, as the animation classes are linked only
// into the builder's own program.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// False (logged) when a piece cannot be made.
[[nodiscard]] bool AddAnimatedBone(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
