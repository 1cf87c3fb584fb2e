#pragma once
// The argument checks the terrain's array calls share: a rectangle inside a map of the given
// width and height, and an array long enough for it. Computed in 64 bits so that no sum or
// product of script integers can wrap into a passing value.
#include <cstdint>

inline bool TerrainRectangleInside(int64_t x, int64_t y, int64_t width, int64_t height, int64_t mapWidth, int64_t mapHeight)
{
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && x + width <= mapWidth && y + height <= mapHeight;
}

inline bool TerrainArrayHolds(int64_t arrayLength, int64_t width, int64_t height, int64_t layers)
{
    return arrayLength >= width * height * layers;
}
