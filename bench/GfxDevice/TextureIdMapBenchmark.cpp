// The texture-id map (a table its readers read under a sequence lock) against a dense hash map
// read without any lock. The locked readers run while a writer keeps registering and removing ids;
// the goal is a single locked reader within 2x of the unlocked rate.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <sparsehash/dense_hash_map>
#include <atomic>
#include <chrono>
#include <thread>
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"

namespace
{
const int32_t kRegisteredIds = 1024;
const int32_t kFirstId = 11;
int s_Records[kRegisteredIds];

std::atomic<bool> s_StopWriter{false};
std::thread s_Writer;

// Registers and removes ids outside the readers' range. A device thread registers a texture when
// one is created or loaded: thousands a second at the most, so the writer pauses between edits.
void WriterLoop()
{
    int32_t round = 0;
    while (!s_StopWriter.load(std::memory_order_relaxed))
    {
        const int32_t id = kFirstId + kRegisteredIds + (round++ % 256);
        TextureIdMap::Update(id, &s_Records[0]);
        TextureIdMap::Remove(id);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_TextureIdMapLookupWithWriter(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        TextureIdMap::Initialize();
        for (int32_t i = 0; i < kRegisteredIds; ++i)
            TextureIdMap::Update(kFirstId + i, &s_Records[i]);
        s_StopWriter.store(false);
        s_Writer = std::thread(WriterLoop);
    }
    int32_t i = int32_t(state.thread_index()) * 97;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TextureIdMap::Query(kFirstId + (i & (kRegisteredIds - 1))));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        s_StopWriter.store(true);
        s_Writer.join();
        TextureIdMap::Cleanup();
    }
}
BENCHMARK(BM_TextureIdMapLookupWithWriter)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();

struct JenkinsHash
{
    size_t operator()(int32_t key) const
    {
        uint32_t a = uint32_t(key);
        a = (a + 0x7ed55d16) + (a << 12);
        a = (a ^ 0xc761c23c) ^ (a >> 19);
        a = (a + 0x165667b1) + (a << 5);
        a = (a + 0xd3a2646c) ^ (a << 9);
        a = (a + 0xfd7046c5) + (a << 3);
        a = (a ^ 0xb55a4f09) ^ (a >> 16);
        return a;
    }
};
typedef google::dense_hash_map<int32_t, void*, JenkinsHash> PlainMap;
PlainMap* s_Plain = nullptr;

void BM_DenseHashMapLookupUnlocked(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        s_Plain = new PlainMap(32);
        s_Plain->set_empty_key(-1);
        s_Plain->set_deleted_key(-2);
        for (int32_t i = 0; i < kRegisteredIds; ++i)
            (*s_Plain)[kFirstId + i] = &s_Records[i];
    }
    int32_t i = int32_t(state.thread_index()) * 97;
    for (auto _ : state)
    {
        PlainMap::const_iterator it = s_Plain->find(kFirstId + (i & (kRegisteredIds - 1)));
        benchmark::DoNotOptimize(it != s_Plain->end() ? it->second : nullptr);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete s_Plain;
        s_Plain = nullptr;
    }
}
BENCHMARK(BM_DenseHashMapLookupUnlocked)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_TextureIdMapLookupWithWriter/real_time/threads:1", "BM_DenseHashMapLookupUnlocked/real_time/threads:1", TimeGoal::AtMost(2.0));
    for (const char* threads : {"/real_time/threads:2", "/real_time/threads:8"})
        reporter.TimeRatio(std::string("BM_TextureIdMapLookupWithWriter") + threads, std::string("BM_DenseHashMapLookupUnlocked") + threads,
                           TimeGoal::None("more readers, for scale"));
    benchmark::Shutdown();
    return 0;
}
