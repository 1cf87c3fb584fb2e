/*
 * Picks the polyline points worth keeping and sorts their indices. Both entry points clean the
 * tolerance and call the shared Simplify template, which splits index ranges at their farthest
 * point until no interior point exceeds the threshold. The template relies on overloads of
 * DeviationMeasure, whose unit differs between 2D and 3D, so each entry point must pass a
 * threshold in the matching unit. Splitting finds indices out of order, which is why Simplify
 * finishes with SortIndices, a sort without heap allocation that can also be called alone.
 */
#include "Runtime/Geometry/PolylineSimplification.h"
#include <algorithm>
#include <cmath>

namespace
{
// Points this close to the first one do not end the search range.
const float kSameEndPointSquared = 1e-12f;
const int32_t kInsertionSortLimit = 32;
const int32_t kNintherLimit = 66;

// Both ends are inclusive and serve as the reference line; only the points strictly between them
// are candidates.
struct IndexRange
{
    int32_t start;
    int32_t end;
};

float SafeTolerance(float tolerance)
{
    // A negative tolerance would re-queue the same range for ever; NaN compares false everywhere.
    return tolerance > 0.0f ? tolerance : 0.0f;
}

float DistanceSquared(const Vector2f& a, const Vector2f& b)
{
    const Vector2f d = a - b;
    return d.x * d.x + d.y * d.y;
}

float DistanceSquared(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Compared against the tolerance in the metric each dimension uses: the distance in 2D, its
// square in 3D. Both are 0 when the segment has no direction.
float DeviationMeasure(const Vector2f& start, const Vector2f& end, const Vector2f& point)
{
    const Vector2f d = end - start;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(length > 0.0f))
        return 0.0f;
    // The cross product is twice the area of the triangle, so dividing by the base length gives
    // its height, the distance to the infinite line. For (0, 0), (2, 0) and the point (1, 1) that
    // is 2 / 2 = 1.
    return std::fabs(d.x * (start.y - point.y) - (start.x - point.x) * d.y) / length;
}

float DeviationMeasure(const Vector3f& start, const Vector3f& end, const Vector3f& point)
{
    const Vector3f d = end - start;
    const float lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(lengthSquared > 0.0f))
        return 0.0f;
    // With a unit direction, the cross product with the offset has the perpendicular distance as
    // its length. Returning the square saves a root per point.
    const Vector3f u = d * (1.0f / std::sqrt(lengthSquared));
    const Vector3f a = start - point;
    const Vector3f c(a.y * u.z - a.z * u.y, a.z * u.x - a.x * u.z, a.x * u.y - a.y * u.x);
    return c.x * c.x + c.y * c.y + c.z * c.z;
}

template<class Point>
void Simplify(const Point* points, int32_t count, float threshold, dynamic_array<int32_t>& keep)
{
    if (points == nullptr || count < 2)
        return;
    keep.push_back(0);
    keep.push_back(count - 1);
    if (count == 2)
        return;
    // A closed polyline is searched up to its last point that differs from the first; when none
    // differs the search stops at the first point and nothing else is kept.
    int32_t last = count - 1;
    // The limit is a squared distance, so 1e-12 means within 1e-6 units. Reaching 0 gives the
    // range {0, 0}, which has no interior.
    while (last > 0 && DistanceSquared(points[last], points[0]) <= kSameEndPointSquared)
        --last;

    // An explicit stack keeps a long polyline from causing deep recursion. The order in which
    // ranges are taken does not affect which points are kept.
    dynamic_array<IndexRange> stack(kMemTempAlloc);
    stack.reserve(1);
    stack.push_back(IndexRange{0, last});
    while (!stack.empty())
    {
        const IndexRange range = stack.back();
        stack.pop_back();
        if (range.end <= range.start + 1)
            continue;
        // Starting below zero lets a measure of 0 be recorded, while a NaN measure is never
        // chosen. On ties the lowest index wins.
        float greatest = -1.0f;
        int32_t farthest = -1;
        for (int32_t k = range.start + 1; k < range.end; ++k)
        {
            const float measure = DeviationMeasure(points[range.start], points[range.end], points[k]);
            if (measure > greatest)
            {
                greatest = measure;
                farthest = k;
            }
        }
        // The comparison is strict, so points exactly on the line are dropped even with threshold
        // 0. The split point becomes an end of both halves and is interior to neither, so no index
        // is added twice in one run and the ranges keep shrinking.
        if (farthest >= 0 && greatest > threshold)
        {
            keep.push_back(farthest);
            stack.push_back(IndexRange{range.start, farthest});
            stack.push_back(IndexRange{farthest, range.end});
        }
    }
    SortIndices(keep.begin(), keep.end());
}

void InsertionSort(int32_t* first, int32_t* last)
{
    for (int32_t* i = first + 1; i < last; ++i)
    {
        const int32_t value = *i;
        int32_t* j = i;
        while (j > first && j[-1] > value)
        {
            *j = j[-1];
            --j;
        }
        *j = value;
    }
}

// For 7, 2, 5 this is max(2, min(7, 5)) = 5.
int32_t MedianOfThree(int32_t a, int32_t b, int32_t c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

int32_t ChoosePivot(const int32_t* first, int32_t count)
{
    const int32_t mid = count / 2;
    if (count < kNintherLimit)
        return MedianOfThree(first[0], first[mid], first[count - 1]);
    // Samples nine spread-out values and takes the median of three medians. For 66 elements step
    // is 8, and the indices are 0, 8, 16, then 25, 33, 41, then 49, 57, 65.
    const int32_t step = count / 8;
    return MedianOfThree(MedianOfThree(first[0], first[step], first[2 * step]),
                         MedianOfThree(first[mid - step], first[mid], first[mid + step]),
                         MedianOfThree(first[count - 1 - 2 * step], first[count - 1 - step], first[count - 1]));
}

// Restores the max-heap below root. The value is held aside while larger children move up into the
// gap, and is stored once at the end.
void SiftDown(int32_t* heap, int32_t root, int32_t count)
{
    const int32_t value = heap[root];
    for (;;)
    {
        int32_t child = 2 * root + 1;
        if (child >= count)
            break;
        if (child + 1 < count && heap[child + 1] > heap[child])
            ++child;
        if (heap[child] <= value)
            break;
        heap[root] = heap[child];
        root = child;
    }
    heap[root] = value;
}

void HeapSort(int32_t* first, int32_t count)
{
    for (int32_t i = count / 2 - 1; i >= 0; --i)
        SiftDown(first, i, count);
    // The heap's greatest value moves to the end of the shrinking prefix, which yields ascending
    // order.
    for (int32_t end = count - 1; end > 0; --end)
    {
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end);
    }
}

void SortRange(int32_t* first, int32_t* last, int32_t budget)
{
    while (last - first >= kInsertionSortLimit)
    {
        const int32_t count = int32_t(last - first);
        if (budget <= 0)
        {
            HeapSort(first, count);
            return;
        }
        // The budget falls to about three quarters each round, as in 100, 75, 55, 40, so it
        // reaches 0 after a logarithmic number of rounds and heap sort caps the cost of bad
        // pivots.
        budget = budget / 2 + budget / 4;
        const int32_t pivot = ChoosePivot(first, count);
        // Three-way partition: [first, low) < pivot, [low, high) == pivot, [high, last) > pivot.
        int32_t* low = first;
        int32_t* scan = first;
        int32_t* high = last;
        // A value swapped in from high has not been examined yet, so scan stays put; one swapped
        // in from low is already known to equal the pivot, or is the element itself, so scan moves
        // on. The pivot is taken from the range, so the middle band is never empty and each round
        // makes progress, even when all values are equal.
        while (scan < high)
        {
            if (*scan < pivot)
                std::swap(*low++, *scan++);
            else if (*scan > pivot)
                std::swap(*scan, *--high);
            else
                ++scan;
        }
        // The smaller side recurses, the larger one continues here, so the depth stays logarithmic.
        if (low - first < last - high)
        {
            SortRange(first, low, budget);
            first = high;
        }
        else
        {
            SortRange(high, last, budget);
            last = low;
        }
    }
    if (last - first > 1)
        InsertionSort(first, last);
}
}

void SimplifyPolyline2D(const Vector2f* points, int32_t count, const float& tolerance, dynamic_array<int32_t>& keep)
{
    Simplify(points, count, SafeTolerance(tolerance), keep);
}

void SimplifyPolyline3D(const Vector3f* points, int32_t count, const float& tolerance, dynamic_array<int32_t>& keep)
{
    // The tolerance is cleaned before squaring, since -2 would otherwise become a valid threshold
    // of 4. Squaring matches the 3D measure: a tolerance of 0.5 compares against 0.25.
    const float safe = SafeTolerance(tolerance);
    Simplify(points, count, safe * safe, keep);
}

void SortIndices(int32_t* first, int32_t* last)
{
    if (first == nullptr || last - first < 2)
        return;
    SortRange(first, last, int32_t(last - first));
}
