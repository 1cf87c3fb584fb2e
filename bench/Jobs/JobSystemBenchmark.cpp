// The job system against a plain std::thread pool (one mutex-and-condition-variable queue) with
// the same number of workers, and the command stream against memcpy, in the same run. The
// "ratio" counter is our time over the reference's: below 1 means faster.
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Jobs/ThreadedCommandStream.h"
#include "Runtime/Memory/MainThread.h"
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The reference: workers take (function, data, index) tasks from one locked queue.
class ThreadPool
{
public:
    explicit ThreadPool(unsigned workers)
    {
        for (unsigned i = 0; i < workers; ++i)
            m_Threads.emplace_back([this] { Work(); });
    }
    ~ThreadPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Wake.notify_all();
        for (std::thread& t : m_Threads)
            t.join();
    }
    void Submit(JobForEachFunc function, void* data, uint32_t count)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (uint32_t i = 0; i < count; ++i)
                m_Tasks.push_back(Task{function, data, i});
            m_Pending += count;
        }
        m_Wake.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_Pending == 0; });
    }

private:
    struct Task
    {
        JobForEachFunc function;
        void* data;
        uint32_t index;
    };
    void Work()
    {
        for (;;)
        {
            Task task;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait(lock, [this] { return m_Quit || m_Next < m_Tasks.size(); });
                if (m_Next >= m_Tasks.size())
                    return;
                task = m_Tasks[m_Next++];
            }
            task.function(task.data, task.index);
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (--m_Pending == 0)
            {
                m_Tasks.clear();
                m_Next = 0;
                m_Done.notify_all();
            }
        }
    }

    std::vector<std::thread> m_Threads;
    std::vector<Task> m_Tasks;
    size_t m_Next = 0;
    size_t m_Pending = 0;
    bool m_Quit = false;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
};

void EmptyJob(void*, uint32_t) {}

struct MemoryWork
{
    static const size_t kBytesPerJob = 64 * 1024;
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> sums;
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

unsigned MachineWorkers()
{
    unsigned n = std::thread::hardware_concurrency();
    return n > 1 ? n - 1 : 1;
}

// Schedule, run and wait for `jobs` jobs over the job system and over the pool.
void CompareJobs(benchmark::State& state, JobForEachFunc function, void* data, uint32_t jobs, unsigned workers)
{
    SetMainThreadId();
    CreateJobSystem(static_cast<int32_t>(workers));
    double ours = 0;
    double reference = 0;
    {
        ThreadPool pool(workers);
        for (auto _ : state)
        {
            auto start = std::chrono::steady_clock::now();
            JobFence fence;
            ScheduleJobForEach(fence, function, data, jobs);
            SyncJobFence(fence);
            ours += Seconds(start);

            start = std::chrono::steady_clock::now();
            pool.Submit(function, data, jobs);
            pool.Wait();
            reference += Seconds(start);
        }
    }
    StopJobSystem();
    DestroyJobSystem();
    state.counters["ratio"] = ours / reference;
    state.counters["ns_per_job"] = ours * 1e9 / (double(state.iterations()) * jobs);
}

void BM_EmptyJobs(benchmark::State& state)
{
    CompareJobs(state, &EmptyJob, nullptr, static_cast<uint32_t>(state.range(0)), MachineWorkers());
}
BENCHMARK(BM_EmptyJobs)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryJobs(benchmark::State& state)
{
    const uint32_t kJobs = 256;
    MemoryWork work;
    work.bytes.assign(size_t(kJobs) * MemoryWork::kBytesPerJob, 1);
    work.sums.assign(kJobs, 0);
    unsigned workers = state.range(0) == 0 ? MachineWorkers() : static_cast<unsigned>(state.range(0));
    CompareJobs(state, &TouchMemory, &work, kJobs, workers);
}
// 0 means every worker the machine has. Compare the times across worker counts for scaling.
BENCHMARK(BM_MemoryJobs)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        auto start = std::chrono::steady_clock::now();
        if (!writer.Run([](void* user) -> void* {
                StreamTransfer& t = *static_cast<StreamTransfer*>(user);
                t.stream->WriteData(t.source->data(), static_cast<uint32_t>(t.source->size()), 16, 64 * 1024);
                return nullptr;
            }, &transfer))
            break;
        stream.ReadData(target.data(), static_cast<uint32_t>(target.size()), 16, kPiece);
        writer.WaitForExit(false);
        ours += Seconds(start);

        start = std::chrono::steady_clock::now();
        memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        reference += Seconds(start);
    }
    state.counters["ratio"] = ours / reference;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_CommandStreamThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK_MAIN();
