// Throughput of CRC-32, CityHash64 and SpookyHash V2 against XXH3 (64-bit) on the same inputs in
// the same run. The "ratio" counter is our time over XXH3's; it is a report, not a goal: the
// three functions are fixed by the values they must reproduce.
#include "Runtime/Core/Hash/CityHash.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Hash/SpookyHash.h"
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <xxhash.h>
#include <chrono>
#include <vector>

namespace
{
template<class Ours>
void CompareWithXXH3(benchmark::State& state, Ours ours)
{
    const size_t size = size_t(state.range(0));
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(i * 131 + 17);
    // Enough calls per timing that small inputs are not lost in the clock's resolution.
    const size_t calls = size >= (1 << 20) ? 4 : (size >= 1024 ? 4096 : 65536);

    double ourTime = 0, referenceTime = 0;
    uint64_t sink = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < calls; ++i)
            sink += ours(data.data(), size);
        auto middle = std::chrono::steady_clock::now();
        for (size_t i = 0; i < calls; ++i)
            sink += XXH3_64bits(data.data(), size);
        auto end = std::chrono::steady_clock::now();
        ourTime += std::chrono::duration<double>(middle - start).count();
        referenceTime += std::chrono::duration<double>(end - middle).count();
        benchmark::DoNotOptimize(sink);
    }
    const double total = double(calls) * double(state.iterations());
    state.counters["ours_ns"] = ourTime * 1e9 / total;
    state.counters["xxh3_ns"] = referenceTime * 1e9 / total;
    state.counters["ours_GBps"] = double(size) * total / ourTime / 1e9;
    state.counters["ratio"] = ourTime / referenceTime;
}

void BM_CRC32(benchmark::State& state)
{
    CompareWithXXH3(state, [](const uint8_t* p, size_t n) { return uint64_t(ComputeCRC32(p, n)); });
}

void BM_CityHash64(benchmark::State& state)
{
    CompareWithXXH3(state, [](const uint8_t* p, size_t n) { return CityHash64(p, n); });
}

void BM_SpookyHash128(benchmark::State& state)
{
    CompareWithXXH3(state, [](const uint8_t* p, size_t n) {
        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(p, n, &h1, &h2);
        return h1 ^ h2;
    });
}
} // namespace

BENCHMARK(BM_CRC32)->Arg(16)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CityHash64)->Arg(16)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpookyHash128)->Arg(16)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.EachCounterTimeRatio("Decode64K", "ratio", "the library called directly", TimeGoal::AtMost(1.05));
    reporter.EachCounterTimeRatio("UTF", "ratio", "iconv", TimeGoal::AtMost(1.5));
    for (const char* hash : {"BM_CRC32", "BM_CityHash64", "BM_SpookyHash128"})
        reporter.EachCounterTimeRatio(hash, "ratio", "XXH3", TimeGoal::None("the functions are fixed by the values they reproduce"));
    benchmark::Shutdown();
    return 0;
}
