#pragma once
// The checks a probe set passes before anything walks or blends it. Indices and lengths come from
// scene files and drive array reads in render jobs, so a set that fails any of them is not used.
#include <cstddef>

struct LightProbeData;

enum class LightProbeSetProblem
{
    kNone,
    // A probe index of a cell (the four of an inner tetrahedron, the first three of an outer
    // cell) outside the positions.
    kProbeIndexOutOfRange,
    kNeighborOutOfRange,
    // Outer cells but not one hull ray per probe, or rays of another count than the probes.
    kHullRayCount,
    kCoefficientCount,
    kOcclusionCount,
    // A probe set whose range leaves the probe arrays.
    kProbeSetRange,
    // A map entry that names no probe set.
    kProbeSetMapIndex,
};

// The first problem found; kNone for a sound set. The per-probe arrays (coefficients, occlusion)
// are either empty or of the probe count.
[[nodiscard]] LightProbeSetProblem ValidateLightProbeSet(const LightProbeData& data, size_t coefficientCount, size_t occlusionCount);
const char* DescribeLightProbeSetProblem(LightProbeSetProblem problem);
