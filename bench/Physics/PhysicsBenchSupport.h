#pragma once
// Times a number of steps on a world built afresh, untimed, for every iteration, so that every run
// steps the same scene from the same start; reports milliseconds per step.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>
#include "bench/BenchRatioReporter.h"

// benchmark::Initialize with the repetitions of all benchmarks run in a shuffled order, unless the
// command line says otherwise: a burst of other work on a shared machine then slows runs of both
// sides of a ratio instead of all the runs of one.
inline void InitializeInterleaved(int* argc, char** argv)
{
    static std::vector<char*> args;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.assign(argv, argv + *argc);
    bool given = false;
    for (char* arg : args)
        given |= std::string(arg).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!given)
        args.insert(args.begin() + (args.empty() ? 0 : 1), interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    *argc = count;
}

template<class MakeWorld>
void TimeStepsOnFreshWorlds(benchmark::State& state, int steps, MakeWorld makeWorld)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto* world = makeWorld();
        state.ResumeTiming();
        for (int i = 0; i < steps; ++i)
            world->Step();
        state.PauseTiming();
        delete world;
        state.ResumeTiming();
    }
    state.counters["ms_per_step"] = benchmark::Counter(double(steps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <vector>

// A Bullet world set up as the physics kit sets up its own (gravity, restitution threshold,
// friction, damping and sleep speeds), with a static ground box and unit boxes of mass 1, for the
// benchmarks' "stepped directly" side.
struct DirectBulletWorld
{
    DirectBulletWorld(int solverIterations, const btVector3& groundHalfExtents)
        : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config), ground(groundHalfExtents), box(btVector3(0.5f, 0.5f, 0.5f))
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world.getSolverInfo().m_numIterations = solverIterations;
        world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, &ground);
        groundInfo.m_startWorldTransform.setOrigin(btVector3(0.0f, -groundHalfExtents.y(), 0.0f));
        // The library multiplies the two frictions; the kit averages its materials' 0.6 and 0.6.
        groundInfo.m_friction = std::sqrt(0.6f);
        bodies.push_back(new btRigidBody(groundInfo));
        world.addRigidBody(bodies.back(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    ~DirectBulletWorld()
    {
        for (btRigidBody* body : bodies)
        {
            world.removeRigidBody(body);
            delete body;
        }
        for (btBoxShape* shape : ownShapes)
            delete shape;
    }
    // A unit box at the position: its own shape (as the kit has one shape per actor) or the
    // shared one.
    btRigidBody* AddBox(const btVector3& position, bool ownShape)
    {
        btBoxShape* shape = &box;
        if (ownShape)
        {
            ownShapes.push_back(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
            shape = ownShapes.back();
        }
        const float sleepSpeed = std::sqrt(2.0f * 0.005f);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape, btVector3(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f));
        info.m_startWorldTransform.setOrigin(position);
        info.m_friction = std::sqrt(0.6f);
        info.m_linearDamping = 0.0f;
        info.m_angularDamping = 0.05f;
        info.m_linearSleepingThreshold = sleepSpeed;
        info.m_angularSleepingThreshold = sleepSpeed;
        bodies.push_back(new btRigidBody(info));
        world.addRigidBody(bodies.back());
        return bodies.back();
    }
    void Step(float step) { world.stepSimulation(step, 0, step); }

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape ground;
    btBoxShape box;
    std::vector<btBoxShape*> ownShapes;
    // The ground first, then the boxes in the order added.
    std::vector<btRigidBody*> bodies;
};

// One line: our time over the reference's (lower is better), the goal and whether it was met.
inline void PrintTimeRatioGoal(const BenchRatioReporter& reporter, const std::string& ours, const std::string& reference, double goal)
{
    reporter.TimeRatio(ours, reference, TimeGoal::AtMost(goal));
}
