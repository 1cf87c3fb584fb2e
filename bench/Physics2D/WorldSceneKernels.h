#pragma once
// The world scenes both 2D engines step. Each engine's side lives in its own unit (the reference
// engine's headers declare the same b2 names at global scope), so this header names no type of
// either: a scene is an opaque handle.
#include <cstdint>

namespace Physics2DBench
{
enum class WorldScene
{
    kLargePyramid,      // 5,050 boxes in one pyramid, sleeping off
    kSmallPyramids,     // 20 pyramids of 55 boxes
    kCirclesAndCapsules,  // 1,000 circles and 1,000 capsules poured into a box
    kBulletRain,        // 400 fast bullets onto a thin floor over stacked boxes
    kJoints,            // a 100-link hanging bridge, 50 carts on prismatic joints with 50 wheels
    // The scenes the 2D module builds from components, with its ground a static box as a box
    // collider makes it: the large pyramid on a 400 x 1 box, and 2,000 circles falling onto a
    // 60 x 1 box (sleeping on).
    kLargePyramidOnBox,
    kFallingCircles,
};

// Steps of the scene that one benchmark run times.
int32_t WorldSceneSteps(WorldScene scene);

#define PHYSICS2D_WORLD_KERNELS(Engine)                  \
    namespace Engine                                     \
    {                                                    \
    void* BuildWorldScene(WorldScene scene);             \
    void StepWorldScene(void* handle);                   \
    int32_t WorldSceneContactCount(const void* handle);  \
    int32_t WorldSceneTouchingCount(const void* handle); \
    int32_t WorldSceneBodyCount(const void* handle);     \
    int32_t WorldSceneBodiesBelow(const void* handle, float y); \
    /* The last step's solver time (preparation, velocity and position passes) and its whole time, ms. */ \
    float WorldSceneSolverMs(const void* handle);        \
    float WorldSceneStepMs(const void* handle);          \
    void DestroyWorldScene(void* handle);                \
    }
PHYSICS2D_WORLD_KERNELS(Ours)
PHYSICS2D_WORLD_KERNELS(Reference)
#undef PHYSICS2D_WORLD_KERNELS
}
