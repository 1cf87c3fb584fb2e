// The memory manager's entry points and the bare TLSF heap against glibc malloc and mimalloc on
// the same workloads, in the same run. Each step replaces one block of a live working set (a free,
// then an allocation of a new size), so every side is measured in its steady state. "ratio" is our
// time over malloc's and "mimalloc_ratio" mimalloc's time over malloc's: below 1 means faster.
// Goals per size class: the bucket allocator's sizes (up to 128 bytes) at most 1.0x malloc, the
// whole 16-256-byte mix at most 1.5x, four threads with cross-thread frees at most 2.0x.
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadId.h"
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <dlfcn.h>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct Step
{
    uint32_t slot;
    size_t size;
};

// Sizes spread evenly over orders of magnitude, as real programs' sizes are.
std::vector<Step> MakeWorkload(size_t minSize, size_t maxSize, uint32_t slots, size_t steps, uint32_t seed = 42)
{
    std::mt19937 random(seed);
    std::vector<Step> workload;
    for (size_t i = 0; i < steps; ++i)
    {
        double t = double(random()) / double(std::mt19937::max());
        size_t size = size_t(double(minSize) * std::pow(double(maxSize) / double(minSize), t));
        workload.push_back({uint32_t(random() % slots), size});
    }
    return workload;
}

template<class Allocator>
double Replay(const std::vector<Step>& workload, void** slots, const Allocator& allocator)
{
    Clock::time_point start = Clock::now();
    for (const Step& step : workload)
    {
        allocator.Free(slots[step.slot]);
        void* p = allocator.Allocate(step.size);
        *static_cast<char*>(p) = 1;
        slots[step.slot] = p;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template<class Allocator>
void Fill(void** slots, size_t count, const std::vector<Step>& workload, const Allocator& allocator)
{
    for (size_t i = 0; i < count; ++i)
        slots[i] = allocator.Allocate(workload[i % workload.size()].size);
}

template<class Allocator>
void Release(void** slots, size_t count, const Allocator& allocator)
{
    for (size_t i = 0; i < count; ++i)
        allocator.Free(slots[i]);
}

// The way every engine allocation goes: a labelled request through the manager.
struct ManagerAllocator
{
    void* Allocate(size_t size) const { return TOVAN_MALLOC(kMemDefault, size); }
    void Free(void* p) const { TOVAN_FREE(kMemDefault, p); }
};

struct HeapAllocator
{
    DynamicHeapAllocator* heap;
    void* Allocate(size_t size) const { return heap->Allocate(size, 16); }
    void Free(void* p) const { heap->Deallocate(p); }
};

struct SystemAllocator
{
    void* Allocate(size_t size) const { return malloc(size); }
    void Free(void* p) const { free(p); }
};

// mimalloc is loaded privately: linked in, it would replace malloc itself for the whole program.
struct MimallocAllocator
{
    typedef void* (*AllocateFunc)(size_t);
    typedef void (*FreeFunc)(void*);
    AllocateFunc allocate = nullptr;
    FreeFunc release = nullptr;

    MimallocAllocator()
    {
        void* library = dlopen(TOVAN_MIMALLOC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            fprintf(stderr, "Could not load %s: %s\n", TOVAN_MIMALLOC_LIBRARY, dlerror());
            abort();
        }
        allocate = reinterpret_cast<AllocateFunc>(dlsym(library, "mi_malloc"));
        release = reinterpret_cast<FreeFunc>(dlsym(library, "mi_free"));
        if (allocate == nullptr || release == nullptr)
        {
            fprintf(stderr, "%s lacks mi_malloc or mi_free\n", TOVAN_MIMALLOC_LIBRARY);
            abort();
        }
    }
    void* Allocate(size_t size) const { return allocate(size); }
    void Free(void* p) const { release(p); }
};

void Report(benchmark::State& state, double steps, double ours, double system, double mimalloc)
{
    state.counters["ours_ns"] = ours * 1e9 / steps;
    state.counters["malloc_ns"] = system * 1e9 / steps;
    state.counters["mimalloc_ns"] = mimalloc * 1e9 / steps;
    state.counters["ratio"] = ours / system;
    state.counters["mimalloc_ratio"] = mimalloc / system;
}

template<class Ours>
void RunComparison(benchmark::State& state, const Ours& ourAllocator, size_t minSize, size_t maxSize, uint32_t liveBlocks)
{
    const std::vector<Step> workload = MakeWorkload(minSize, maxSize, liveBlocks, 50000);
    SystemAllocator system;
    MimallocAllocator mimalloc;
    std::vector<void*> ourSlots(liveBlocks), systemSlots(liveBlocks), mimallocSlots(liveBlocks);
    Fill(ourSlots.data(), liveBlocks, workload, ourAllocator);
    Fill(systemSlots.data(), liveBlocks, workload, system);
    Fill(mimallocSlots.data(), liveBlocks, workload, mimalloc);
    Replay(workload, ourSlots.data(), ourAllocator);
    Replay(workload, systemSlots.data(), system);
    Replay(workload, mimallocSlots.data(), mimalloc);
    double ours = 0, reference = 0, second = 0;
    for (auto _ : state)
    {
        ours += Replay(workload, ourSlots.data(), ourAllocator);
        reference += Replay(workload, systemSlots.data(), system);
        second += Replay(workload, mimallocSlots.data(), mimalloc);
    }
    Release(ourSlots.data(), liveBlocks, ourAllocator);
    Release(systemSlots.data(), liveBlocks, system);
    Release(mimallocSlots.data(), liveBlocks, mimalloc);
    Report(state, double(workload.size()) * double(state.iterations()), ours, reference, second);
}

// The benchmark's thread is the main thread of an activated manager, as in the player.
void ActivateManager()
{
    SetMainThreadId();
    GetMemoryManager().InitializeMainThread();
}

// Only sizes that the bucket allocator serves.
void BM_BucketBlocks(benchmark::State& state)
{
    ActivateManager();
    RunComparison(state, ManagerAllocator(), 16, 128, 1000);
}

void BM_SmallBlocks(benchmark::State& state)
{
    ActivateManager();
    RunComparison(state, ManagerAllocator(), 16, 256, 1000);
}

void BM_MixedBlocks(benchmark::State& state)
{
    ActivateManager();
    RunComparison(state, ManagerAllocator(), 16, 64 * 1024, 1000);
}

// The TLSF heap on its own, without the manager and the bucket allocator in front of it.
void BM_HeapSmallBlocks(benchmark::State& state)
{
    SetMainThreadId();
    DynamicHeapAllocator heap(4 << 20, 1024, false, "BENCH");
    RunComparison(state, HeapAllocator{&heap}, 16, 256, 1000);
}

void BM_HeapMixedBlocks(benchmark::State& state)
{
    SetMainThreadId();
    DynamicHeapAllocator heap(4 << 20, 1024, false, "BENCH");
    RunComparison(state, HeapAllocator{&heap}, 16, 64 * 1024, 1000);
}

// ---------------------------------------------------------------------------------------------
// Four engine threads (none of them the main thread) replace blocks of one shared working set.
// The set is cut into four parts; in every round each thread works on another part than in the
// round before, so most blocks are freed by another thread than the one that allocated them.

const int kThreadCount = 4;
const int kRounds = 8;
const uint32_t kBlocksPerPart = 1000;
const size_t kStepsPerRound = 12500;

template<class Allocator>
double RunThreadedRounds(std::vector<std::thread>& threads, const std::vector<std::vector<Step>>& workloads,
                         std::vector<void*>& slots, const Allocator& allocator, bool engineThreads)
{
    std::barrier start(kThreadCount + 1);
    std::barrier done(kThreadCount + 1);
    for (int t = 0; t < kThreadCount; ++t)
    {
        threads[size_t(t)] = std::thread([&, t] {
            if (engineThreads)
                GetMemoryManager().ThreadInitialize(1 << 16);
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
            {
                int part = (t + round) % kThreadCount;
                Replay(workloads[size_t(t)], slots.data() + size_t(part) * kBlocksPerPart, allocator);
                done.arrive_and_wait();
            }
            if (engineThreads)
                GetMemoryManager().ThreadCleanup();
        });
    }
    start.arrive_and_wait();
    Clock::time_point begin = Clock::now();
    for (int round = 0; round < kRounds; ++round)
        done.arrive_and_wait();
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    for (std::thread& thread : threads)
        thread.join();
    return seconds;
}

void BM_ThreadedSmallBlocks(benchmark::State& state)
{
    ActivateManager();
    std::vector<std::vector<Step>> workloads;
    for (int t = 0; t < kThreadCount; ++t)
        workloads.push_back(MakeWorkload(16, 256, kBlocksPerPart, kStepsPerRound, 42 + uint32_t(t)));
    const size_t blocks = size_t(kThreadCount) * kBlocksPerPart;
    ManagerAllocator ours;
    SystemAllocator system;
    MimallocAllocator mimalloc;
    std::vector<void*> ourSlots(blocks), systemSlots(blocks), mimallocSlots(blocks);
    Fill(ourSlots.data(), blocks, workloads[0], ours);
    Fill(systemSlots.data(), blocks, workloads[0], system);
    Fill(mimallocSlots.data(), blocks, workloads[0], mimalloc);
    std::vector<std::thread> threads(kThreadCount);
    double ourTime = 0, systemTime = 0, mimallocTime = 0;
    for (auto _ : state)
    {
        ourTime += RunThreadedRounds(threads, workloads, ourSlots, ours, true);
        systemTime += RunThreadedRounds(threads, workloads, systemSlots, system, false);
        mimallocTime += RunThreadedRounds(threads, workloads, mimallocSlots, mimalloc, false);
    }
    Release(ourSlots.data(), blocks, ours);
    Release(systemSlots.data(), blocks, system);
    Release(mimallocSlots.data(), blocks, mimalloc);
    // Per step of one thread: the wall time of a round over the steps each thread took in it.
    Report(state, double(kStepsPerRound) * kRounds * double(state.iterations()), ourTime, systemTime, mimallocTime);
}
}

BENCHMARK(BM_BucketBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapSmallBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapMixedBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadedSmallBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const struct
    {
        const char* run;
        TimeGoal goal;
    } lines[] = {
        {"BM_BucketBlocks", TimeGoal::AtMost(1.0)},
        {"BM_SmallBlocks", TimeGoal::AtMost(1.5)},
        {"BM_MixedBlocks", TimeGoal::None("sizes up to 64 KiB, for scale")},
        {"BM_HeapSmallBlocks", TimeGoal::None("the TLSF heap alone")},
        {"BM_HeapMixedBlocks", TimeGoal::None("the TLSF heap alone")},
        {"BM_ThreadedSmallBlocks/real_time", TimeGoal::AtMost(2.0)},
    };
    for (const auto& line : lines)
    {
        reporter.CounterTimeRatio(line.run, "ratio", "glibc malloc", line.goal);
        reporter.CounterTimeRatio(line.run, "mimalloc_ratio", "glibc malloc", TimeGoal::None("mimalloc's own ratio, for reference"),
                                  "  mimalloc in " + std::string(line.run));
    }
    benchmark::Shutdown();
    return 0;
}
