#pragma once
// Three 32-bit integers: the cell coordinate of grids and tilemaps.
#include <cstdint>

struct Vector3Int
{
    int32_t x, y, z;

    constexpr Vector3Int() : x(0), y(0), z(0) {}
    constexpr Vector3Int(int32_t inX, int32_t inY, int32_t inZ) : x(inX), y(inY), z(inZ) {}

    int32_t& operator[](int i) { return (&x)[i]; }
    const int32_t& operator[](int i) const { return (&x)[i]; }
    constexpr bool operator==(const Vector3Int& v) const { return x == v.x && y == v.y && z == v.z; }
};
