#pragma once
// The solver's per-system working state, kept in kit memory beside each system.
#include <cstdint>

namespace Enlighten
{
struct SolverState
{
    uint32_t clusterCount;
    uint32_t texelCount;
    float* input;      // 3 per cluster: the last solve's direct input
    float* radiance;   // 3 per cluster
    float* gathered;   // 3 per cluster: bounce light for the next solve
    float* output;     // 3 per texel
    float* previous;   // 3 per texel: the output before the last solve
    float* direction;  // 3 per texel: luminance-weighted cluster normals
    float maxChange;
    bool solved;            // at least one solve ran
    bool solvedSinceCommit; // written by the solve, cleared by the commit

    // Null when memory is short.
    static SolverState* Create(uint32_t clusterCount, uint32_t texelCount);
    static void Destroy(SolverState* state);
};
}  // namespace Enlighten
