/*
 * Supplies the input and the measurement for the image benchmarks. A benchmark takes its side from
 * the environment, fills a source with repeatable bytes and passes two callables to the timing
 * loop. That loop runs them back to back in each iteration, so that other load on the machine
 * tends to slow both alike. The summed times end up as counters on the benchmark state, and the
 * comparison rests on those.
 */
#pragma once
// Shared pieces of the image benchmarks: the image side, noise images and the ours-against-reference
// timing loop.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include "Runtime/Image/ImageReference.h"

namespace imagebench
{
inline int Side()
{
    const char* size = std::getenv("TOVAN_IMAGE_BENCH_SIZE");
    int side = size != nullptr ? std::atoi(size) : 4096;
    // Rounds down to a multiple of 16, so later divisions by 4 are exact: 100 becomes 96. Values
    // below 16 and text that parses as 0 fall back to 4096.
    return side >= 16 ? side / 16 * 16 : 4096;
}

inline Image RandomImage(int width, int height, TextureFormat format)
{
    Image image(width, height, format);
    uint32_t seed = 2024;
    int64_t bytes = int64_t(image.GetRowBytes()) * height;
    for (int64_t i = 0; i < bytes; ++i)
    {
        // Unsigned wrap-around is intended here. The top byte is used because the low bits of such
        // a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        image.GetImageData()[i] = uint8_t(seed >> 24);
    }
    return image;
}

// Runs ours and the reference alternately; reports both times and their ratio.
template<class Ours, class Reference>
void Compare(benchmark::State& state, Ours ours, Reference reference, bool bandwidth)
{
    double ourTime = 0, referenceTime = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        ours();
        auto middle = std::chrono::steady_clock::now();
        reference();
        auto end = std::chrono::steady_clock::now();
        ourTime += std::chrono::duration<double>(middle - start).count();
        referenceTime += std::chrono::duration<double>(end - middle).count();
    }
    const double runs = double(state.iterations());
    state.counters["ours_ms"] = ourTime * 1e3 / runs;
    state.counters["reference_ms"] = referenceTime * 1e3 / runs;
    // Both sides handle the same input, so the bandwidth ratio is the inverse of the time ratio:
    // 20 ms for ours against 10 ms gives 0.5 here, or 2.0 below.
    if (bandwidth)
        state.counters["bandwidth_ratio"] = referenceTime / ourTime;
    else
        state.counters["time_ratio"] = ourTime / referenceTime;
}

}
