// DynamicHeapAllocator against glibc malloc on the same workloads, in the same run. Each step
// replaces one block of a live working set (a free, then an allocation of a new size), so both
// sides are measured in their steady state. The "ratio" counter is our time over malloc's:
// below 1 means faster.
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Threads/ThreadId.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
struct Step
{
    uint32_t slot;
    size_t size;
};

// Sizes spread evenly over orders of magnitude, as real programs' sizes are.
std::vector<Step> MakeWorkload(size_t minSize, size_t maxSize, uint32_t slots, size_t steps)
{
    std::mt19937 random(42);
    std::vector<Step> workload;
    for (size_t i = 0; i < steps; ++i)
    {
        double t = double(random()) / double(std::mt19937::max());
        size_t size = size_t(double(minSize) * std::pow(double(maxSize) / double(minSize), t));
        workload.push_back({uint32_t(random() % slots), size});
    }
    return workload;
}

template<class Allocate, class Free>
double Replay(const std::vector<Step>& workload, std::vector<void*>& slots, Allocate allocate, Free release)
{
    auto start = std::chrono::steady_clock::now();
    for (const Step& step : workload)
    {
        release(slots[step.slot]);
        void* p = allocate(step.size);
        *static_cast<char*>(p) = 1;
        slots[step.slot] = p;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template<class Allocate, class Free>
void Fill(std::vector<void*>& slots, const std::vector<Step>& workload, Allocate allocate, Free release)
{
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = allocate(workload[i % workload.size()].size);
    Replay(workload, slots, allocate, release);
}

void RunComparison(benchmark::State& state, size_t minSize, size_t maxSize, uint32_t liveBlocks)
{
    SetMainThreadId();
    const std::vector<Step> workload = MakeWorkload(minSize, maxSize, liveBlocks, 50000);
    DynamicHeapAllocator heap(4 << 20, 1024, false, "BENCH");
    auto ourAllocate = [&heap](size_t size) { return heap.Allocate(size, 16); };
    auto ourFree = [&heap](void* p) { heap.Deallocate(p); };
    auto systemAllocate = [](size_t size) { return malloc(size); };
    auto systemFree = [](void* p) { free(p); };

    std::vector<void*> ourSlots(liveBlocks), systemSlots(liveBlocks);
    Fill(ourSlots, workload, ourAllocate, ourFree);
    Fill(systemSlots, workload, systemAllocate, systemFree);
    double ours = 0, reference = 0;
    for (auto _ : state)
    {
        ours += Replay(workload, ourSlots, ourAllocate, ourFree);
        reference += Replay(workload, systemSlots, systemAllocate, systemFree);
    }
    for (void* p : ourSlots)
        ourFree(p);
    for (void* p : systemSlots)
        systemFree(p);

    const double steps = double(workload.size()) * double(state.iterations());
    state.counters["ours_ns"] = ours * 1e9 / steps;
    state.counters["malloc_ns"] = reference * 1e9 / steps;
    state.counters["ratio"] = ours / reference;
}

void BM_SmallBlocks(benchmark::State& state) { RunComparison(state, 16, 256, 1000); }
void BM_MixedBlocks(benchmark::State& state) { RunComparison(state, 16, 64 * 1024, 1000); }
}

BENCHMARK(BM_SmallBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
