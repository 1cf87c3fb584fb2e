// The job system against TBB on the same threads in the same run, and the command stream against
// memcpy. Every benchmark times ours and the reference in each iteration, one after the other,
// so that a machine busy with other work slows both alike; "ratio" is our time over the
// reference's (below 1 means faster).
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Jobs/ThreadedCommandStream.h"
#include "Runtime/Threads/ThreadId.h"
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <sched.h>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class Function>
double TimeOf(const Function& function)
{
    Clock::time_point start = Clock::now();
    function();
    return Seconds(start);
}

// Threads that run jobs: the main queue's workers plus the main thread, which helps while it waits.
unsigned MachineThreads()
{
    unsigned n = std::thread::hardware_concurrency();
    return n > 1 ? n : 2;
}

unsigned ThreadsArgument(const benchmark::State& state)
{
    return state.range(0) == 0 ? MachineThreads() : static_cast<unsigned>(state.range(0));
}

// The job system for one benchmark, with the benchmark's thread as the main thread.
struct ScopedJobSystem
{
    explicit ScopedJobSystem(unsigned threads)
    {
        SetMainThreadId();
        CreateJobSystem(static_cast<int32_t>(threads - 1));
    }
    ~ScopedJobSystem()
    {
        StopJobSystem();
        DestroyJobSystem();
    }
};

// ---------------------------------------------------------------------------------------------
// Per-job overhead: schedule, run and wait for a million empty jobs, on 2 threads and on every
// thread the machine has (argument 0).

const uint32_t kEmptyJobs = 1000000;

void EmptyForEachJob(void*, uint32_t) {}
void EmptyJob(void*) {}

void ReportOverhead(benchmark::State& state, double ours, double reference)
{
    double jobs = double(state.iterations()) * kEmptyJobs;
    state.counters["ratio"] = ours / reference;
    state.counters["ns_per_job"] = ours * 1e9 / jobs;
    state.counters["tbb_ns_per_job"] = reference * 1e9 / jobs;
}

// One for-each group of a million jobs and one fence, against a parallel_for that makes every
// index a task of its own (simple partitioner, grain 1).
void BM_EmptyJobsForEach(benchmark::State& state)
{
    unsigned threads = ThreadsArgument(state);
    ScopedJobSystem jobSystem(threads);
    tbb::task_arena arena(static_cast<int>(threads));
    auto runOurs = [] {
        JobFence fence;
        ScheduleJobForEach(fence, &EmptyForEachJob, nullptr, kEmptyJobs);
        SyncJobFence(fence);
    };
    auto runReference = [&arena] {
        arena.execute([] {
            tbb::parallel_for(tbb::blocked_range<uint32_t>(0, kEmptyJobs, 1),
                              [](const tbb::blocked_range<uint32_t>& range) {
                                  for (uint32_t i = range.begin(); i != range.end(); ++i)
                                      EmptyForEachJob(nullptr, i);
                              },
                              tbb::simple_partitioner());
        });
    };
    // Both pool what they allocate: the first round fills the pools and is not timed.
    runOurs();
    runReference();
    double ours = 0;
    double reference = 0;
    for (auto _ : state)
    {
        ours += TimeOf(runOurs);
        reference += TimeOf(runReference);
    }
    ReportOverhead(state, ours, reference);
}
BENCHMARK(BM_EmptyJobsForEach)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A million single jobs, each with a fence of its own that is then waited for, against a
// task_group running a million tasks and waiting for them.
void BM_EmptyJobsSingle(benchmark::State& state)
{
    unsigned threads = ThreadsArgument(state);
    ScopedJobSystem jobSystem(threads);
    tbb::task_arena arena(static_cast<int>(threads));
    std::vector<JobFence> fences(kEmptyJobs);
    auto runOurs = [&fences] {
        for (JobFence& fence : fences)
            ScheduleJob(fence, &EmptyJob, nullptr);
        for (JobFence& fence : fences)
            SyncJobFence(fence);
    };
    auto runReference = [&arena] {
        arena.execute([] {
            tbb::task_group group;
            for (uint32_t i = 0; i < kEmptyJobs; ++i)
                group.run([] { EmptyJob(nullptr); });
            group.wait();
        });
    };
    runOurs();
    runReference();
    double ours = 0;
    double reference = 0;
    for (auto _ : state)
    {
        ours += TimeOf(runOurs);
        reference += TimeOf(runReference);
    }
    ReportOverhead(state, ours, reference);
}
BENCHMARK(BM_EmptyJobsSingle)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Scaling: 256 jobs each reading and writing its own 64 KiB, on 1 worker, 2 workers and every
// worker the machine has (the main thread helps in every case). Each iteration also runs the
// same jobs one after the other on the main thread; "efficiency" is that serial time over
// (threads x parallel time), 1 being ideal. TBB runs the same jobs in an arena of as many threads.

struct MemoryWork
{
    static const size_t kBytesPerJob = 64 * 1024;
    static const uint32_t kJobs = 256;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kJobs) * kBytesPerJob, 1);
    std::vector<uint64_t> sums = std::vector<uint64_t>(kJobs, 0);
};

void TouchMemory(void* user, uint32_t index)
{
    MemoryWork& work = *static_cast<MemoryWork*>(user);
    uint8_t* block = work.bytes.data() + size_t(index) * MemoryWork::kBytesPerJob;
    uint64_t sum = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (size_t i = 0; i < MemoryWork::kBytesPerJob; ++i)
        {
            block[i] = static_cast<uint8_t>(block[i] * 3 + 1);
            sum += block[i];
        }
    work.sums[index] = sum;
}

void BM_MemoryJobsScaling(benchmark::State& state)
{
    unsigned workers = state.range(0) == 0 ? MachineThreads() - 1 : static_cast<unsigned>(state.range(0));
    unsigned threads = workers + 1;
    ScopedJobSystem jobSystem(threads);
    tbb::task_arena arena(static_cast<int>(threads));
    MemoryWork work;
    double serial = 0;
    double ours = 0;
    double reference = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        for (uint32_t i = 0; i < MemoryWork::kJobs; ++i)
            TouchMemory(&work, i);
        serial += Seconds(start);

        start = Clock::now();
        JobFence fence;
        ScheduleJobForEach(fence, &TouchMemory, &work, MemoryWork::kJobs);
        SyncJobFence(fence);
        ours += Seconds(start);

        start = Clock::now();
        arena.execute([&work] {
            tbb::parallel_for(tbb::blocked_range<uint32_t>(0, MemoryWork::kJobs, 1),
                              [&work](const tbb::blocked_range<uint32_t>& range) {
                                  for (uint32_t i = range.begin(); i != range.end(); ++i)
                                      TouchMemory(&work, i);
                              },
                              tbb::simple_partitioner());
        });
        reference += Seconds(start);
        benchmark::DoNotOptimize(work.sums.data());
    }
    state.counters["threads"] = threads;
    state.counters["efficiency"] = serial / (threads * ours);
    state.counters["tbb_efficiency"] = serial / (threads * reference);
    state.counters["ratio"] = ours / reference;
}
// 0 means every worker the machine has.
BENCHMARK(BM_MemoryJobsScaling)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Command stream: 64 MiB from a writer thread to the reading main thread through a 1 MiB ring,
// against one memcpy of the same bytes.

struct StreamTransfer
{
    ThreadedCommandStream* stream;
    const std::vector<uint8_t>* source;
};

void BM_CommandStreamThroughput(benchmark::State& state)
{
    const uint32_t kPiece = 64 * 1024;
    std::vector<uint8_t> source(64 * 1024 * 1024, 7);
    std::vector<uint8_t> target(source.size());
    double ours = 0;
    double reference = 0;
    for (auto _ : state)
    {
        ThreadedCommandStream stream(ThreadedCommandStream::kModeThreaded, 1024 * 1024, kMemUtility);
        StreamTransfer transfer{&stream, &source};
        Thread writer;
        Clock::time_point start = Clock::now();
        if (!writer.Run([](void* user) -> void* {
                StreamTransfer& t = *static_cast<StreamTransfer*>(user);
                t.stream->WriteData(t.source->data(), static_cast<uint32_t>(t.source->size()), 16, kPiece);
                return nullptr;
            }, &transfer))
            break;
        stream.ReadData(target.data(), static_cast<uint32_t>(target.size()), 16, kPiece);
        writer.WaitForExit(false);
        ours += Seconds(start);

        start = Clock::now();
        memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        reference += Seconds(start);
    }
    state.counters["ratio"] = ours / reference;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_CommandStreamThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// Thread::Sleep against what it was asked for: a zero sleep against a plain yield, and a
// 100-microsecond sleep against spinning on the clock for as long.
void BM_ThreadSleep(benchmark::State& state)
{
    const double seconds = double(state.range(0)) * 1e-6;
    double ours = 0.0, reference = 0.0;
    for (auto _ : state)
    {
        ours += TimeOf([&] { Thread::Sleep(seconds); });
        reference += TimeOf([&] {
            if (seconds == 0.0)
                sched_yield();
            else
                for (const Clock::time_point start = Clock::now(); Seconds(start) < seconds;)
                    ;
        });
    }
    state.counters["asked_ratio"] = ours / reference;
}
BENCHMARK(BM_ThreadSleep)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.EachCounterTimeRatio("BM_", "ratio", "TBB or memcpy on the same work", TimeGoal::None("for information"));
    reporter.CounterTimeRatio("BM_ThreadSleep/0/real_time", "asked_ratio", "a yield", TimeGoal::AtMost(3.0));
    reporter.CounterTimeRatio("BM_ThreadSleep/100/real_time", "asked_ratio", "spinning 100 us", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
