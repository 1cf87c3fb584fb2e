/*
 * Decides when a system's collisions are due and splits a raycast budget in two passes, with all
 * state held by the caller.
 */
#include "Modules/ParticleSystem/Core/CollisionRaycastBudget.h"
#include <algorithm>

bool AdvanceCollisionCadence(CollisionCadence& cadence, int32_t quality)
{
    if (quality != cadence.qualitySeen)
    {
        // On a change to quality 2 the countdown starts at 4, so calls one to four return false
        // and the fifth returns true.
        cadence.interval = quality == 2 ? 4 : 0;
        cadence.countdown = cadence.interval;
        cadence.qualitySeen = quality;
    }
    const bool due = cadence.countdown == 0;
    if (cadence.countdown != 0)
        --cadence.countdown;
    else
        cadence.countdown = cadence.interval;
    return due;
}

void ShareCollisionRaycastBudget(const uint64_t* particleCounts, int64_t* budgets, size_t count, int64_t budget)
{
    if (count == 0)
        return;
    int64_t left = std::max<int64_t>(budget, 0);
    const int64_t share = left / int64_t(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Counts 10, 100, 50 with budget 90 give a share of 30: this pass grants 10, 30, 30, and
        // the next gives the remaining 20 to the second.
        budgets[i] = std::min<int64_t>(int64_t(std::min<uint64_t>(particleCounts[i], uint64_t(INT64_MAX))), share);
        left = std::max<int64_t>(0, left - budgets[i]);
    }
    for (size_t i = 0; i < count; ++i)
    {
        const int64_t extra = std::min<int64_t>(left, int64_t(std::min<uint64_t>(particleCounts[i], uint64_t(INT64_MAX))) - budgets[i]);
        budgets[i] += extra;
        left -= extra;
    }
}
