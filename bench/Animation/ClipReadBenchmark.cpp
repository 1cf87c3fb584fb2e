// Reading 1,000 float curves of 100 keys each from a serialized clip's curve array, against
// memcpy of the same key bytes. Keys are read as one block per curve, so the read should run at a
// good fraction of the copy's rate despite the per-curve records, strings and key storage. The
// goal is on the read; the same read with the curves freed inside the timing is printed beside it.
#include <cstring>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr int kCurves = 1000;
constexpr int kKeysPerCurve = 100;
constexpr size_t kKeyBytes = size_t(kCurves) * kKeysPerCurve * sizeof(Keyframe);

dynamic_array<uint8_t> WriteCurves()
{
    AnimationClip::FloatCurves curves(kMemAnimation);
    curves.resize(kCurves);
    for (int c = 0; c < kCurves; ++c)
    {
        FloatCurve& curve = curves[c];
        curve.path = "Root/Body";
        curve.attribute = "m_Value";
        for (int k = 0; k < kKeysPerCurve; ++k)
            curve.curve.GetKeys().push_back(Keyframe(float(k) * 0.1f, float(c + k)));
    }
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(0, false);
    transfer.GetCachedWriter().InitWrite(target);
    transfer.Transfer(curves, "m_FloatCurves");
    // Bytes that did not complete read back as a failure, which the benchmark reports.
    if (!transfer.GetCachedWriter().CompleteWriting())
        bytes.clear();
    return bytes;
}

// One read of the curves into `curves`; false when they did not read back.
bool ReadCurves(const dynamic_array<uint8_t>& bytes, AnimationClip::FloatCurves& curves)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, kMemAnimation, false);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    transfer.Transfer(curves, "m_FloatCurves");
    transfer.GetCachedReader().End();
    benchmark::DoNotOptimize(curves.data());
    return curves.size() == size_t(kCurves) && !transfer.HasReadError();
}

// freeInside: the curves read are freed inside the timing as well (reading and unloading).
void RunReadFloatCurves(benchmark::State& state, bool freeInside)
{
    const dynamic_array<uint8_t> bytes = WriteCurves();
    // A running player's heap always holds other objects, so its pools stay between loads. Without
    // this block the heap would empty at the end of every iteration and hand its pool back to the
    // system, to be created again by the next read.
    dynamic_array<uint8_t> resident(kMemAnimation);
    resident.resize_uninitialized(4096);
    benchmark::DoNotOptimize(resident.data());
    for (auto _ : state)
    {
        AnimationClip::FloatCurves curves(kMemAnimation);
        if (!ReadCurves(bytes, curves))
            state.SkipWithError("the curves did not read back");
        if (freeInside)
            continue;
        // Freeing what was read is the clip's unloading, not its reading.
        state.PauseTiming();
        curves.clear_dealloc();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kKeyBytes));
}

void BM_ReadFloatCurves(benchmark::State& state) { RunReadFloatCurves(state, false); }
void BM_ReadAndFreeFloatCurves(benchmark::State& state) { RunReadFloatCurves(state, true); }

void BM_MemcpyKeyBytes(benchmark::State& state)
{
    std::vector<uint8_t> source(kKeyBytes, 1), destination(kKeyBytes);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), kKeyBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kKeyBytes));
}
}

BENCHMARK(BM_ReadFloatCurves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAndFreeFloatCurves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyKeyBytes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The benchmark's thread is the main thread of an activated manager, as in the player.
    SetMainThreadId();
    GetMemoryManager().InitializeMainThread();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Bandwidth("BM_ReadFloatCurves", "BM_MemcpyKeyBytes", FractionGoal::AtLeast(0.3));
    reporter.Bandwidth("BM_ReadAndFreeFloatCurves", "BM_MemcpyKeyBytes", FractionGoal::None("the read with the curves freed inside the timing, for comparison"));
    benchmark::Shutdown();
    return 0;
}
