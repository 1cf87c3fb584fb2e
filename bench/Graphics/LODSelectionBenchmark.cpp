// Level selection for 100,000 LOD groups of three levels and one perspective camera, against a
// plain loop over the same values (one distance, one square root and a threshold scan per group);
// and the manager following 10 % of the groups moved per frame. Reported: the time ratio of the
// selection (goal at most 1.5x) and ns per moved group.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/LOD/LODGroupWiring.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Measures level selection and transform tracking on two separate sets of groups. Groups owns a
// manager and mirrors its records in plain arrays, so both selection benchmarks work on identical
// values. TrackedGroups puts real components on game objects and goes through the global manager.
// Each set is a static local built on first use, and manual timing keeps that cost, and the moving
// of transforms, out of the results.
const int kGroups = 100000;
const int kMoved = kGroups / 10;
// The moved set rotates with a stride of 10, so sets 0 to 7 touch different groups and successive
// frames do not keep moving the same ones.
const int kMoveSets = 8;

// Seconds from a clock that does not go backwards, so differences between two calls can be used as
// iteration times.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The same groups as records and as plain arrays.
struct Groups
{
    LODGroupManager manager{kMemRenderer};
    std::vector<float> x, y, z, d0, d1, d2;
    // The manager's outputs have one entry more than there are groups, in line with the Reserve
    // call; the plain loop writes exactly one per group.
    std::vector<uint8_t> masks, plainMasks;
    std::vector<float> fades;
    LODCameraParameters camera;

    Groups()
    {
        // A fixed seed gives the same groups on every run of a build.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(-200.0f, 200.0f);
        std::uniform_real_distribution<float> size(0.5f, 4.0f);
        manager.Reserve(kGroups + 1);
        for (int i = 0; i < kGroups; ++i)
        {
            LODGroupRecord record;
            // C++ leaves the order of these three draws open. The arrays are therefore copied from
            // the finished record instead of being drawn again.
            record.worldReferencePoint = Vector3f(position(random), position(random), position(random));
            record.worldSize = size(random);
            record.lodCount = 3;
            // The thresholds grow with the size: a group of size 3 switches at 5 and 10 and is
            // culled at 30.
            record.lodDistances[0] = record.worldSize / 0.6f;
            record.lodDistances[1] = record.worldSize / 0.3f;
            record.lodDistances[2] = record.worldSize / 0.1f;
            record.cullDistance = record.lodDistances[2];
            manager.AddRecord(record);
            x.push_back(record.worldReferencePoint.x);
            y.push_back(record.worldReferencePoint.y);
            z.push_back(record.worldReferencePoint.z);
            d0.push_back(record.lodDistances[0]);
            d1.push_back(record.lodDistances[1]);
            d2.push_back(record.lodDistances[2]);
        }
        masks.resize(kGroups + 1);
        fades.resize(kGroups + 1);
        plainMasks.resize(kGroups);
    }
};

Groups& GetGroups()
{
    static Groups groups;
    return groups;
}

void BM_CalculateLODMasks(benchmark::State& state)
{
    Groups& groups = GetGroups();
    for (auto _ : state)
    {
        const double start = Now();
        groups.manager.CalculateLODMasks(groups.camera, groups.masks.data(), groups.fades.data(), 0.016f);
        // Makes the compiler assume the masks are read, so their writes cannot be dropped from the
        // timed section.
        benchmark::ClobberMemory();
        const double seconds = Now() - start;
        state.SetIterationTime(seconds);
    }
}

void BM_PlainSelectionReference(benchmark::State& state)
{
    Groups& groups = GetGroups();
    // Twice the tangent of 30 degrees is about 1.155, the factor for a 60-degree field of view.
    // Its square, about 1.333, goes inside the root, so one square root yields the scaled
    // distance.
    const float k = 2.0f * std::tan(30.0f * 3.1415927f / 180.0f);
    const float k2 = k * k;
    for (auto _ : state)
    {
        const double start = Now();
        for (int i = 0; i < kGroups; ++i)
        {
            // No camera position is subtracted, which places the reference camera at the origin.
            const float dx = groups.x[i], dy = groups.y[i], dz = groups.z[i];
            const float distance = std::sqrt((dx * dx + dy * dy + dz * dz) * k2);
            // One bit per level, and 0 for culled. A group of size 3 at distance 8 has a scaled
            // distance of about 9.24, which is past 5 but below 10, so its mask is 2. The
            // comparisons are strict: a distance equal to the last threshold is culled.
            groups.plainMasks[i] = distance < groups.d0[i] ? 1 : distance < groups.d1[i] ? 2 : distance < groups.d2[i] ? 4 : 0;
        }
        benchmark::ClobberMemory();
        const double seconds = Now() - start;
        state.SetIterationTime(seconds);
    }
}

// Groups on game objects, registered with the global manager.
struct TrackedGroups
{
    std::vector<Transform*> transforms;
    TrackedGroups()
    {
        // The environment, thread id, job system and wiring are set up before the first object is
        // created.
        rendertest::EnsureRendererEnvironment();
        SetMainThreadId();
        CreateJobSystem(2);
        InstallLODGroupWiring();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> position(-200.0f, 200.0f);
        for (int i = 0; i < kGroups; ++i)
        {
            GameObject* go = NewObject<GameObject>();
            Transform* transform = NewObject<Transform>();
            go->AppendComponent(transform);
            LODGroup* group = NewObject<LODGroup>();
            group->Reset();
            group->SmartReset();
            go->AppendComponent(group);
            go->Activate();
            // Moved after activation, so the loop leaves position changes behind for all 100,000
            // groups.
            transform->SetPosition(Vector3f(position(random), position(random), position(random)));
            transforms.push_back(transform);
        }
        // Consumes the changes made while building. Without it the first timed update would handle
        // all the groups instead of a tenth of them.
        GetLODGroupManager()->UpdateChangedTransforms();
    }
};

void BM_UpdateChangedTransforms(benchmark::State& state)
{
    // The library may call this function several times to settle the iteration count; static keeps
    // the costly setup to one run.
    static TrackedGroups tracked;
    int set = 0;
    double total = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kMoved; ++i)
        {
            // Picks every tenth group, shifted by the set. The highest index is 99,990 + 7, so the
            // modulo does not wrap with the present constants and no group is picked twice in a
            // frame.
            Transform* transform = tracked.transforms[(size_t(i) * 10 + size_t(set)) % kGroups];
            transform->SetPosition(transform->GetPosition() + Vector3f(0.01f, 0.0f, 0.0f));
        }
        set = (set + 1) % kMoveSets;
        // The clock starts after the moves, so the cost of SetPosition is not counted.
        const double start = Now();
        GetLODGroupManager()->UpdateChangedTransforms();
        const double seconds = Now() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // Total seconds become nanoseconds per update, then per group: an update of 1 ms comes to 100
    // ns for each of the 10,000 moved groups.
    state.counters["ns_per_moved_group"] = total * 1e9 / double(state.iterations()) / kMoved;
}

BENCHMARK(BM_CalculateLODMasks)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSelectionReference)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateChangedTransforms)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // UseManualTime makes the library append "/manual_time" to the names, so the lookups need the
    // suffix.
    reporter.TimeRatio("BM_CalculateLODMasks/manual_time", "BM_PlainSelectionReference/manual_time", TimeGoal::AtMost(1.5));
    reporter.CounterAmount("BM_UpdateChangedTransforms/manual_time", "ns_per_moved_group", "ns per moved group",
                           AmountGoal::None("for scale"));
    benchmark::Shutdown();
    return 0;
}
