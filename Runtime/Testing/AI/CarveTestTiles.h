#pragma once
// Tiles for the carving tests, fuzz target and benchmark: a grid of square polygons with chosen
// vertex heights, optionally with a detail vertex at each square's centre (four detail triangles
// instead of two), written by the tile writer; and the check every carved block must pass.
#include <cstdint>
#include <functional>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
struct CarveTestTile
{
    int quadsX = 1;
    int quadsZ = 1;
    int cellsPerQuad = 10;       // cell units along each square's edge
    int cellsPerQuadZ = 0;       // along z, when the squares are rectangles (0: as along x)
    float cellSize = 1.0f;       // world units per cell in x and z
    float cellHeight = 0.1f;     // world units per height unit
    Vector3f bmin = Vector3f(0, 0, 0);
    std::function<bool(int, int)> hasQuad = [](int, int) { return true; };
    // Height units at grid vertex (x, z), 0 .. quadsX and 0 .. quadsZ.
    std::function<uint16_t(int, int)> height = [](int, int) { return uint16_t(0); };
    // With centres: world height added to the mean of the square's corners at its centre.
    bool detailCentres = false;
    std::function<float(int, int)> centreBump = [](int, int) { return 0.0f; };
    uint8_t area = 0;
    bool buildBvTree = false;
};

// The tile's blob; empty when the writer refuses it (no squares).
dynamic_array<uint8_t> MakeCarveTestTile(const CarveTestTile& tileLayout);

// A carved block: the tile validator accepts it, it has no bounding-volume nodes, one detail mesh
// per polygon, and its size is 72 + 12 V + 44 P + 12 DV + 8 DT.
bool IsValidCarvedTile(const unsigned char* data, int32_t size);
} // namespace Tovan
