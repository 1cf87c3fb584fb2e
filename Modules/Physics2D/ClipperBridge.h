#pragma once
// The only door to the polygon clipper. The clipper reports coordinates outside its range by
// throwing, which the engine (built without exceptions) cannot survive; its one translation unit is
// built with exceptions, catches everything at its boundary, logs the reason and answers false
// with an empty result. Every operation here works on closed polygons.
#include <cstdint>
#include "Modules/Physics2D/IntPaths2D.h"

enum ClipperFillRule2D
{
    kClipperFillEvenOdd = 0,
    kClipperFillNonZero = 1,
};

// out = the union of subject and clip paths (either may be null), both filled by the rule.
bool ClipperUnion(const IntPaths* subject, const IntPaths* clip, ClipperFillRule2D rule, IntPaths& out);
// out = subject minus clip, both filled by the rule.
bool ClipperDifference(const IntPaths& subject, const IntPaths& clip, ClipperFillRule2D rule, IntPaths& out);
// Removes points closer than distance (integer units) to a neighbour or to the line through
// their neighbours, in place.
bool ClipperCleanPolygons(IntPaths& paths, double distance);

// How many clipper operations ran in this process: tests show work that must not happen.
uint64_t GetClipperCallCount();
