// Moving 10,000 interpolating bodies between their last two simulated poses for a frame
// (InterpolateBodies: depth order, the kit's poses, lerp and slerp, the Transforms written)
// against a plain loop doing the same lerp and slerp over arrays of poses.
#include <benchmark/benchmark.h>
#include <vector>
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/RigidbodyInterpolation.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics/PhysicsBenchSupport.h"

namespace
{
// Compares the engine's interpolation of 10,000 rigid bodies with a bare lerp and slerp loop over
// the same number of poses. The engine's side needs one simulated step first, which gives each
// body the two poses to blend; the plain side writes out equivalent poses by hand. Both then sweep
// the blend fraction over the same range, one through the frame time and the other directly.
// Building the world or the arrays happens outside the timed loops.
const int kBodies = 10000;
const float kStep = 0.02f;

// A grid of 100 by 100 places, 3 m apart and 10 m up: body 0 is at (0, 10, 0), body 101 at (3, 10,
// 3).
Vector3f Place(int i) { return Vector3f(float(i % 100) * 3.0f, 10.0f, float(i / 100) * 3.0f); }

// Weightless spinning bodies that have run one step, so every node holds a previous pose.
struct InterpolatedWorld
{
    InterpolatedWorld()
    {
        // Physics has to run before the first body is added, and it stops only after the last one
        // is destroyed.
        manager = StartFreshPhysics();
        for (int i = 0; i < kBodies; ++i)
        {
            GameObject* go = CreateGameObject("Body", "Transform", nullptr);
            go->QueryComponent<Transform>()->SetPosition(Place(i));
            core::string error;
            Rigidbody* body = static_cast<Rigidbody*>(AddComponentWithRequirements(*go, Rigidbody::GetTypeStatic(), &error));
            AddComponentWithRequirements(*go, SphereCollider::GetTypeStatic(), &error);
            body->SetUseGravity(false);
            // Set before the step below, so that the step already records poses for interpolation.
            body->SetInterpolation(kInterpolateInterpolate);
            body->SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
            body->SetAngularVelocity(Vector3f(0.0f, 1.0f, 0.0f));
            objects.push_back(go);
        }
        manager->Simulate(kStep);
    }
    ~InterpolatedWorld()
    {
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
        StopPhysics(manager);
    }
    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> objects;
};

struct PoseArrays
{
    PoseArrays() : previousPositions(kBodies), currentPositions(kBodies), outPositions(kBodies), previousRotations(kBodies),
                   currentRotations(kBodies), outRotations(kBodies)
    {
        for (int i = 0; i < kBodies; ++i)
        {
            previousPositions[i] = Place(i);
            // One step at the simulated bodies' 1 m/s: 0.02 m along x.
            currentPositions[i] = Place(i) + Vector3f(kStep, 0.0f, 0.0f);
            previousRotations[i] = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
            // One step at 1 radian per second about y turns by 0.02, and a quaternion holds the
            // half angle: sin 0.01 is about 0.01 and cos 0.01 about 0.99995.
            currentRotations[i] = Quaternionf(0.0f, 0.01f, 0.0f, 0.99995f);
        }
    }
    std::vector<Vector3f> previousPositions, currentPositions, outPositions;
    std::vector<Quaternionf> previousRotations, currentRotations, outRotations;
};
} // namespace

void BM_InterpolateBodies(benchmark::State& state)
{
    InterpolatedWorld world;
    double now = 0.005;
    for (auto _ : state)
    {
        InterpolateBodies(now, 0.0, kStep);
        // Moves on by 0.001 and returns to 0.005 after reaching about 0.015. Within a step of 0.02
        // that is a fraction from 0.25 to 0.75 in steps of 0.05, so each frame has new poses to
        // write.
        now = now < 0.015 ? now + 0.001 : 0.005;
    }
}

void BM_PlainLerpSlerp(benchmark::State& state)
{
    PoseArrays poses;
    float t = 0.25f;
    for (auto _ : state)
    {
        for (int i = 0; i < kBodies; ++i)
        {
            poses.outPositions[i] = poses.previousPositions[i] * (1.0f - t) + poses.currentPositions[i] * t;
            poses.outRotations[i] = Slerp(poses.previousRotations[i], poses.currentRotations[i], t);
        }
        // Marks the results as used, otherwise the compiler could drop the loop.
        benchmark::DoNotOptimize(poses.outPositions.data());
        benchmark::DoNotOptimize(poses.outRotations.data());
        // The same sweep of fractions as in BM_InterpolateBodies.
        t = t < 0.75f ? t + 0.05f : 0.25f;
    }
}

BENCHMARK(BM_InterpolateBodies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLerpSlerp)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The object model must exist before BM_InterpolateBodies creates its GameObjects.
    playertests::EnsurePlayerObjectModel();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The engine's side may take up to twice as long, as it also sorts by depth and writes
    // Transforms.
    PrintTimeRatioGoal(reporter, "BM_InterpolateBodies", "BM_PlainLerpSlerp", 2.0);
    benchmark::Shutdown();
    return 0;
}
