#pragma once
// How the frame's world-collision raycasts are shared among particle systems, and how often a
// system of each collision quality collides at all. Pure arithmetic, main thread.
#include <cstddef>
#include <cstdint>

// The collision cadence of one system across frames.
struct CollisionCadence
{
    int32_t qualitySeen = 0;
    int32_t interval = 0;
    int32_t countdown = 0;
};

// Whether a system of collision `quality` collides with the world this frame; moves the cadence
// on by one frame. Quality 2 collides in one frame out of five, 0 and 1 in every frame.
bool AdvanceCollisionCadence(CollisionCadence& cadence, int32_t quality);

// Shares `budget` raycasts among `count` candidates in order: each gets an equal share (no more
// than its particles), then what is left goes to the first ones that can use more.
void ShareCollisionRaycastBudget(const uint64_t* particleCounts, int64_t* budgets, size_t count, int64_t budget);
