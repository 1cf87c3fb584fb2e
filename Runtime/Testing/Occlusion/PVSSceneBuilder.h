#pragma once
// Scenes of cells, portals and static boxes baked into visibility blocks in the tests, fuzz seeds
// and benchmarks, the same way tools/occlusion/bake_pvs.py bakes them for game data.
#include <cstdint>
#include <vector>

namespace pvstest
{
struct Box
{
    float min[3];
    float max[3];
};

struct ScenePortal
{
    uint32_t cells[2];
    float corners[4][3];
    uint32_t userID;
};

struct SceneObject
{
    Box box;
    uint32_t userID;
};

struct PVSScene
{
    std::vector<Box> cells;
    std::vector<ScenePortal> portals;
    std::vector<SceneObject> objects;
    bool keepUserIDs = true;
    uint32_t version = 18;
    bool otherByteOrder = false;
};

std::vector<uint8_t> Bake(const PVSScene& scene);

// Rooms A (x -10..0) and B (x 0..10), 4 high and 10 deep, a 2 wide and 3 high door at x = 0
// (portal 0, user id 1) and a cube in B (static object 0, x 4..6, y 0..2, z -1..1).
PVSScene TwoRoomsAndADoor();
// A side x side grid of 20-unit street cells, each open to its neighbours through a 2 by 6 portal
// in the middle of the shared side, with boxesPerCell unit boxes scattered in each cell.
PVSScene City(int side, int boxesPerCell);
} // namespace pvstest
