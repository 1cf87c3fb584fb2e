// Streamed binary reads against memcpy of the same bytes (the physical limit): an array of 10^6
// small records, field by field and as one copy, and a 64 MiB "TypelessData" blob. Prints each
// read's time as a ratio to memcpy.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

namespace
{
// Read field by field (four values per record).
struct Key
{
    float time, value, inSlope, outSlope;
    DECLARE_SERIALIZE_NO_PPTR(Key)
};
// Writing and reading both go through this function, so the order of the fields here is also their
// order in the stored bytes.
template<class T> void Key::Transfer(T& transfer) { TRANSFER(time); TRANSFER(value); TRANSFER(inSlope); TRANSFER(outSlope); }

// Read with one copy: memory layout equals stored layout.
struct Vertex
{
    // Three floats and a uint32_t fill 16 bytes without padding, which the single copy relies on.
    // Key is 16 bytes too, so the memcpy of Key's bytes serves as the reference for both record
    // types; a new field in one of them would upset that comparison.
    float x, y, z;
    uint32_t color;
    DECLARE_SERIALIZE_BLITTABLE(Vertex)
};
template<class T> void Vertex::Transfer(T& transfer) { TRANSFER(x); TRANSFER(y); TRANSFER(z); TRANSFER(color); }

// At 16 bytes a record this makes 16,000,000 bytes of record data.
const size_t kRecordCount = 1000000;
const size_t kBlobSize = size_t(64) << 20;

template<class T>
dynamic_array<uint8_t>& RecordBytes()
{
    // Each T has its own static buffer, written on the first call and shared by every later one,
    // so callers must treat it as read-only.
    static dynamic_array<uint8_t> bytes;
    if (bytes.empty())
    {
        dynamic_array<T> records;
        records.resize_uninitialized(kRecordCount);
        // memset keeps only the low byte of i, so record 258 is filled with bytes of 2. The fill
        // is needed because the resize leaves the memory uninitialized.
        for (size_t i = 0; i < kRecordCount; ++i)
            memset(&records[i], int(i), sizeof(T));
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer;
        transfer.GetCachedWriter().InitWrite(target);
        transfer.Transfer(records, "m_Records");
        (void)transfer.GetCachedWriter().CompleteWriting();
    }
    return bytes;
}

dynamic_array<uint8_t>& BlobBytes()
{
    static dynamic_array<uint8_t> bytes;
    if (bytes.empty())
    {
        dynamic_array<uint8_t> blob;
        blob.resize_initialized(kBlobSize, 0x5A);
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer;
        transfer.GetCachedWriter().InitWrite(target);
        uint32_t count = uint32_t(blob.size());
        // The count is stored ahead of the raw bytes, and ReadBlob has to make the same two calls
        // in the same order.
        transfer.TransferTypeless(&count, "image data");
        transfer.TransferTypelessData(count, blob.data());
        (void)transfer.GetCachedWriter().CompleteWriting();
    }
    return bytes;
}

void Memcpy(benchmark::State& state, const dynamic_array<uint8_t>& bytes)
{
    dynamic_array<uint8_t> destination;
    // Filling the destination touches its memory before the timing starts, so the loop measures
    // copying and not the first use of fresh pages.
    destination.resize_initialized(bytes.size(), 0);
    for (auto _ : state)
    {
        memcpy(destination.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(destination.data());
        // Together with DoNotOptimize this makes the compiler treat the copied bytes as read, so
        // that it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

template<class T>
void ReadRecords(benchmark::State& state)
{
    // Fetched before the loop, so the cost of writing the bytes stays out of the measured time.
    const dynamic_array<uint8_t>& bytes = RecordBytes<T>();
    // Kept across iterations, so that storage gained in the first read can be used again by the
    // later ones.
    dynamic_array<T> records;
    for (auto _ : state)
    {
        // Reader and transfer are made anew each time, so every iteration starts at offset 0 and
        // their set-up is part of the measured time.
        ByteArrayCacheReader source(bytes);
        StreamedBinaryRead transfer;
        transfer.GetCachedReader().InitRead(source, 0, bytes.size());
        transfer.Transfer(records, "m_Records");
        transfer.GetCachedReader().End();
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void ReadBlob(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = BlobBytes();
    dynamic_array<uint8_t> blob;
    blob.resize_initialized(kBlobSize, 0);
    for (auto _ : state)
    {
        ByteArrayCacheReader source(bytes);
        StreamedBinaryRead transfer;
        transfer.GetCachedReader().InitRead(source, 0, bytes.size());
        uint32_t count = 0;
        transfer.TransferTypeless(&count, "image data");
        // The length comes from the stream, while the destination was sized from kBlobSize;
        // BlobBytes writes that same size, so the two agree.
        transfer.TransferTypelessData(count, blob.data());
        transfer.GetCachedReader().End();
        benchmark::DoNotOptimize(blob.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Records_FieldByField(benchmark::State& state) { ReadRecords<Key>(state); }
void BM_Records_Memcpy(benchmark::State& state) { Memcpy(state, RecordBytes<Key>()); }
void BM_Records_Blittable(benchmark::State& state) { ReadRecords<Vertex>(state); }
void BM_Blob_TypelessData(benchmark::State& state) { ReadBlob(state); }
void BM_Blob_Memcpy(benchmark::State& state) { Memcpy(state, BlobBytes()); }
}

// The function names are the keys by which main finds the results, so a renamed benchmark must be
// renamed there as well. All use the same time unit, which lets their times be divided directly.
BENCHMARK(BM_Records_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Records_FieldByField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Records_Blittable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blob_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blob_TypelessData)->Unit(benchmark::kMillisecond);

namespace
{
// Keeps every repetition's time per iteration so that the ratios can be printed at the end. Other
// work on the machine only ever slows a run down, so the ratio of the fastest repetitions is the
// steadiest figure; the ratio of the medians is printed beside it. Run with
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true on a busy machine.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // With repetitions the library also reports aggregates such as the mean and median; these and
    // failed runs are left out of the stored times. The base class is still called so that the
    // usual table appears.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
};

// Takes a copy, so sorting leaves the reporter's list in its order. The list must not be empty,
// which PrintRatio checks beforehand.
double Fastest(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.front();
}

void PrintRatio(const RatioReporter& reporter, const char* name, const char* reference, double goal)
{
    auto ours = reporter.times.find(name);
    auto theirs = reporter.times.find(reference);
    // A benchmark that was filtered out or failed has no times, and its ratio is then silently
    // left out.
    if (ours == reporter.times.end() || theirs == reporter.times.end() || ours->second.empty() || theirs->second.empty())
        return;
    // If the fastest read takes 12 ms and the fastest memcpy 5 ms, the ratio is 2.4, which is
    // within a goal of 3.0.
    double fastest = Fastest(ours->second) / Fastest(theirs->second);
    double median = BenchMedian(ours->second) / BenchMedian(theirs->second);
    char against[160];
    snprintf(against, sizeof(against), "x the time of %s (median %.2fx over %zu runs)", reference, median, ours->second.size());
    BenchRatioReporter::PrintTimeLine(name, fastest, against, TimeGoal::AtMost(goal));
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "BM_Records_FieldByField", "BM_Records_Memcpy", 3.0);
    PrintRatio(reporter, "BM_Records_Blittable", "BM_Records_Memcpy", 3.0);
    // The blob gets a tighter goal than the records because it is one block of bytes with no
    // structure to walk.
    PrintRatio(reporter, "BM_Blob_TypelessData", "BM_Blob_Memcpy", 1.2);
    benchmark::Shutdown();
    return 0;
}
