#pragma once
// Outlines in integer form: the coordinates of a body-space point times 10,000,000, truncated.
// The composite collider merges its members' outlines in this form, and stores it.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct IntPoint
{
    int64_t X = 0;
    int64_t Y = 0;

    IntPoint() = default;
    IntPoint(int64_t x, int64_t y) : X(x), Y(y) {}
    bool operator==(const IntPoint& other) const { return X == other.X && Y == other.Y; }

    DECLARE_SERIALIZE_BLITTABLE(IntPoint)
};

template<class TransferFunction>
void IntPoint::Transfer(TransferFunction& transfer)
{
    TRANSFER(X);
    TRANSFER(Y);
}

// A closed polygon: the last point joins the first.
typedef dynamic_array<IntPoint> IntPath;
typedef dynamic_array<IntPath> IntPaths;

// Scale of the integer form.
const float kIntPathScale = 10000000.0f;
const float kIntPathInverseScale = 0.0000001f;
// Coordinates farther out than this are refused before conversion: their product would not fit a
// 64-bit integer, or would leave the range the clipper accepts.
const float kMaxIntPathCoordinate = 1e11f;
// The largest integer coordinate accepted from stored data (the converted form of the bound
// above), well inside the clipper's range.
const int64_t kMaxStoredIntCoordinate = 1000000000000000000LL;

inline bool IsUsableIntPoint(const IntPoint& p)
{
    return p.X >= -kMaxStoredIntCoordinate && p.X <= kMaxStoredIntCoordinate && p.Y >= -kMaxStoredIntCoordinate && p.Y <= kMaxStoredIntCoordinate;
}
