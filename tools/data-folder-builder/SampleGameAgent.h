#pragma once
// The sample game's walking agent, in level 0 beside its world: the navmesh baked over the ground
// with the cube as an obstacle, and an agent sent across the ground by its script, round the cube.
// Written through the scene writer's level-asset hook, as the navigation and its builder are
// linked only into the builder's own program.

namespace databuilder
{
class FileUnderConstruction;

// Bakes the navmesh of the ground box (8 x 0.02 x 8 at (0, -0.51, 0)) and the unit cube at the
// origin for an agent of radius 0.2, height 1, slope 45 and step 0.3 into a navmesh data asset the
// level's navigation settings refer to, and adds "Agent" at (-3, -0.5, -3): a NavMeshAgent of
// radius 0.2, speed 2, acceleration 8, angular speed 720, stopping distance 0.05 with auto-braking,
// carrying the script "AgentScript". False (logged) when a piece cannot be made.
[[nodiscard]] bool AddSampleGameAgent(FileUnderConstruction& level);

// With `off`, the agent's body is stored with its renderer disabled (the agent still walks), so
// that the pixel check of a capture has a copy of the game without the body to fail on.
void SetSampleAgentRendererOff(bool off);
}
