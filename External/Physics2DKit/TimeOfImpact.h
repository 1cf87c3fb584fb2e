#pragma once
// The earliest time within a step at which two moving convex shapes come within a target
// distance of each other, by conservative advancement along separating axes.
#include "External/Physics2DKit/Distance.h"

namespace Physics2DKit
{
// Process-wide profiling values, only written here.
extern int32_t b2_toiCalls, b2_toiIters, b2_toiMaxIters;
extern int32_t b2_toiRootIters, b2_toiMaxRootIters;
extern float b2_toiTime, b2_toiMaxTime;

struct b2TOIInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Sweep sweepA;
    b2Sweep sweepB;
    float tMax;  // the latest time of interest, as a fraction of the sweep
};

struct b2TOIOutput
{
    enum State
    {
        e_unknown = 0,
        e_failed = 1,
        e_overlapped = 2,
        e_touching = 3,
        e_separated = 4,
    };

    State state;
    float t;
};

// The target keeps the shapes overlapping by three linear slops (but at least one slop apart
// from their cores), so that the solver finds a contact at the reported time.
void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input);
}
