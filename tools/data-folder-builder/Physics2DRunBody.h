#pragma once
// The 2D physics runs' scenes: one body falling under the 2D settings' gravity, a box falling
// onto the ground, or particles falling onto it. Part of the builder's own program.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// Adds "Body2D" (a Rigidbody2D without colliders at y = 10, carrying the script
// "Rigidbody2DFallBody") to the level. False (logged) when it cannot be made.
[[nodiscard]] bool AddPhysics2DRunBody(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
// Adds "Ground2D" (a static BoxCollider2D of size (10, 1) centred at y = 0, without a body) and
// "Box2D_A", "Box2D_B" and "Box2D_C" (unit BoxCollider2Ds with Rigidbody2Ds at (-3, 3), (0, 4)
// and (3, 5), each carrying the script "Collision2DRunBox") to the level. False (logged) when they cannot be made.
[[nodiscard]] bool AddPhysics2DCollisionRun(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
// Adds the same "Ground2D", carrying the script "Physics2DQueriesRun", and "Particles2D": a particle
// system at y = 3 dropping particles of size 0.2 under gravity, colliding with the 2D world and
// sending collision messages, carrying the script "Physics2DQueriesParticles".
[[nodiscard]] bool AddPhysics2DParticleRun(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
// Adds "Grid2D" (a Grid of unit cells) with the child "Tiles2D": a Tilemap whose TilemapCollider2D
// feeds the CompositeCollider2D of its static Rigidbody2D, holding a row of 20 cells, x from -10 to 9
// at y = 0, of the stored tile asset "GridTile" (a "Tile" whose collider type is the grid cell), and
// carrying the script "Physics2DTileRunMap"; and "Ball2D", a circle of radius 0.5 with
// a Rigidbody2D at (0.5, 4), carrying the script "Physics2DTileRunBall". False (logged) when they
// cannot be made.
// Adds "Anchor2D" (a static Rigidbody2D at (0, 5)) and "Hinged2D" (a unit box with a Rigidbody2D at
// (0, 5), hinged to the anchor by a HingeJoint2D whose motor turns the box counter-clockwise at 45
// degrees per second with a torque of 10000, carrying the script "Joints2DRunHinge"), and "Platform2D" (a static 4 x 0.5 box
// at (5, 0) used by a one-way PlatformEffector2D) under "Ball2D" (a circle of radius 0.5 with a
// Rigidbody2D at (5, 3), carrying the script "Joints2DRunBall"). False (logged) when they cannot be
// made.
[[nodiscard]] bool AddPhysics2DJointsRun(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
[[nodiscard]] bool AddPhysics2DTileRun(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
// Adds "Walker2D" (a dynamic Rigidbody2D without colliders at (0, 10) with an Animator that applies
// root motion, carrying the script "RootMotion2DWalker") and the clip "Walk2D", whose root motion
// goes from (0, 0, 0) at 0 s to (2, 1, 0) at 1 s in a straight line. False (logged) when they
// cannot be made.
[[nodiscard]] bool AddPhysics2DRootMotionRun(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
