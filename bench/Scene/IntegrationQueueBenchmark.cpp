// The preload thread's id queue against a mutex-guarded deque: ids handed from a producer thread
// to a consumer thread, as the loading thread hands read objects to the main thread.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <deque>
#include <mutex>
#include <thread>
#include "Runtime/Scene/IntegrationQueue.h"

namespace
{
// About 10 million ids pass through per iteration. Their sum, 49,999,995,000,000, is far beyond 32
// bits, so it is kept in an int64_t.
const int64_t kIdCount = 10000000;

void BM_IntegrationQueueIds(benchmark::State& state)
{
    for (auto _ : state)
    {
        IntegrationQueue queue(sizeof(int32_t), 4096, kMemSerialization);
        std::thread producer([&] {
            for (int32_t i = 0; i < kIdCount; ++i)
                queue.Push(&i);
        });
        int64_t received = 0;
        int64_t sum = 0;
        int32_t value;
        // Peek returns false while nothing is ready and the loop simply tries again, so the
        // consumer spins instead of sleeping. Pop follows only a successful Peek, once the value
        // has been added to the sum.
        while (received < kIdCount)
        {
            if (!queue.Peek(&value))
                continue;
            sum += value;
            queue.Pop();
            ++received;
        }
        // The producer uses the queue by reference, so it must finish before the queue goes out of
        // scope; destroying a thread that is still joinable would also end the process.
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIdCount);
}

void BM_MutexDequeIds(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::deque<int32_t> queue;
        std::mutex mutex;
        std::thread producer([&] {
            for (int32_t i = 0; i < kIdCount; ++i)
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(i);
            }
        });
        int64_t received = 0;
        int64_t sum = 0;
        while (received < kIdCount)
        {
            // The guard lives for one pass of the loop, so the continue on an empty deque also
            // unlocks the mutex and gives the producer its chance to push.
            std::lock_guard<std::mutex> lock(mutex);
            if (queue.empty())
                continue;
            sum += queue.front();
            queue.pop_front();
            ++received;
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIdCount);
}
}

// Wall time is measured because the work is spread over two threads. It also adds "/real_time" to
// the run names, which the ratio in main looks up.
BENCHMARK(BM_IntegrationQueueIds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDequeIds)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_IntegrationQueueIds/real_time", "BM_MutexDequeIds/real_time", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
