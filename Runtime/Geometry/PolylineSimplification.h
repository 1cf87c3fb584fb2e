#pragma once
// Reduces a polyline to the points that keep its shape within a distance tolerance (the
// Ramer-Douglas-Peucker method with an explicit work stack). The answer is the kept indices in
// ascending order, appended to `keep` and then sorted with the rest of it.
//
// Fewer than two points keep nothing; otherwise the first and last points are always kept. A
// tolerance below zero or NaN counts as zero.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

void SimplifyPolyline2D(const Vector2f* points, int32_t count, const float& tolerance, dynamic_array<int32_t>& keep);
void SimplifyPolyline3D(const Vector3f* points, int32_t count, const float& tolerance, dynamic_array<int32_t>& keep);

// Ascending in-place sort of [first, last): insertion sort for short ranges, three-way
// partitioning around a median otherwise, heap sort once the depth budget runs out.
void SortIndices(int32_t* first, int32_t* last);
