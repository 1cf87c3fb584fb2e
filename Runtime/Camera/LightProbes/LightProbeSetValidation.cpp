/*
 * Checks the indices, ranges and array lengths of a probe set against each other and reports the
 * first mismatch. The mesh is checked first, then the two per-probe arrays, then the probe sets
 * and the map into them. The position count is the yardstick for most checks, and nothing in the
 * set is changed.
 */
#include "Runtime/Camera/LightProbes/LightProbeSetValidation.h"
#include "Runtime/Camera/LightProbes/LightProbeData.h"

namespace
{
bool IsIndexBelow(int32_t index, size_t count)
{
    return index >= 0 && size_t(index) < count;
}

bool IsPerProbeLength(size_t length, size_t probeCount)
{
    // An empty array means the set carries no such data, which is allowed; a partly filled one is
    // not.
    return length == 0 || length == probeCount;
}

LightProbeSetProblem CheckCell(const Tetrahedron& cell, size_t probeCount, size_t cellCount)
{
    // The fourth index of an outer cell is a negative marker for the kind of ray equation, not a
    // probe, so it must not be range checked.
    const int corners = cell.IsOuterCell() ? 3 : 4;
    for (int i = 0; i < corners; ++i)
    {
        if (!IsIndexBelow(cell.indices[i], probeCount))
            return LightProbeSetProblem::kProbeIndexOutOfRange;
    }
    // Both kinds of cell need four real neighbours. There is no marker for a missing one, so -1 is
    // rejected here.
    for (int32_t neighbor : cell.neighbors)
    {
        if (!IsIndexBelow(neighbor, cellCount))
            return LightProbeSetProblem::kNeighborOutOfRange;
    }
    return LightProbeSetProblem::kNone;
}

LightProbeSetProblem CheckMesh(const LightProbeData& data)
{
    const dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    const size_t probeCount = data.m_Positions.size();
    bool hasOuterCells = false;
    for (const Tetrahedron& cell : cells)
    {
        const LightProbeSetProblem problem = CheckCell(cell, probeCount, cells.size());
        if (problem != LightProbeSetProblem::kNone)
            return problem;
        hasOuterCells = hasOuterCells || cell.IsOuterCell();
    }
    const size_t rays = data.m_Tetrahedralization.m_HullRays.size();
    // With 8 probes, a mesh of inner cells alone may have 0 or 8 rays, but a single outer cell
    // makes 8 the only accepted count.
    if (!IsPerProbeLength(rays, probeCount) || (hasOuterCells && rays != probeCount))
        return LightProbeSetProblem::kHullRayCount;
    return LightProbeSetProblem::kNone;
}

LightProbeSetProblem CheckProbeSets(const LightProbeData& data)
{
    const int64_t probeCount = int64_t(data.m_Positions.size());
    for (const ProbeSetIndex& set : data.m_ProbeSets)
    {
        // The sum is taken in 64 bits because two large 32-bit values could overflow and seem to
        // fit. With 8 probes, offset 6 and size 3 reach 9 and fail, while offset 8 with size 0
        // passes.
        if (set.m_Offset < 0 || set.m_Size < 0 || int64_t(set.m_Offset) + set.m_Size > probeCount)
            return LightProbeSetProblem::kProbeSetRange;
    }
    for (const auto& entry : data.m_NonTetrahedralizedProbeSetIndexMap.pairs)
    {
        // Map values index the probe sets, not the probes, hence the different bound.
        if (!IsIndexBelow(entry.second, data.m_ProbeSets.size()))
            return LightProbeSetProblem::kProbeSetMapIndex;
    }
    return LightProbeSetProblem::kNone;
}
}

LightProbeSetProblem ValidateLightProbeSet(const LightProbeData& data, size_t coefficientCount, size_t occlusionCount)
{
    const LightProbeSetProblem meshProblem = CheckMesh(data);
    if (meshProblem != LightProbeSetProblem::kNone)
        return meshProblem;
    if (!IsPerProbeLength(coefficientCount, data.m_Positions.size()))
        return LightProbeSetProblem::kCoefficientCount;
    if (!IsPerProbeLength(occlusionCount, data.m_Positions.size()))
        return LightProbeSetProblem::kOcclusionCount;
    return CheckProbeSets(data);
}

const char* DescribeLightProbeSetProblem(LightProbeSetProblem problem)
{
    switch (problem)
    {
        case LightProbeSetProblem::kNone: return "sound";
        case LightProbeSetProblem::kProbeIndexOutOfRange: return "a cell names a probe that does not exist";
        case LightProbeSetProblem::kNeighborOutOfRange: return "a cell names a neighbour that does not exist";
        case LightProbeSetProblem::kHullRayCount: return "the hull rays do not match the probes";
        case LightProbeSetProblem::kCoefficientCount: return "the baked coefficients do not match the probes";
        case LightProbeSetProblem::kOcclusionCount: return "the baked occlusion does not match the probes";
        case LightProbeSetProblem::kProbeSetRange: return "a probe set's range leaves the probes";
        case LightProbeSetProblem::kProbeSetMapIndex: return "a probe set entry names no probe set";
    }
    // Reached only by a value outside the enumerators, as each of those returns above.
    return "unknown";
}
