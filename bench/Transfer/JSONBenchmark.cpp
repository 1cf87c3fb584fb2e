// JSON parsing and printing through the engine's reader and writer against raw RapidJSON on the
// same 1 MiB document of mixed objects, arrays, numbers and strings: in-place parsing into a
// document (ours on the engine's temporary allocator with the depth limit, RapidJSON's on its
// memory pool) and compact printing into a string. Prints each of ours as a throughput ratio to
// RapidJSON's (goal: at least 0.5).
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"
#include "Runtime/Transfer/JSONRead.h"
#include "Runtime/Transfer/JSONWrite.h"
#include <rapidjson/stringbuffer.h>

namespace
{
const size_t kDocumentSize = size_t(1) << 20;

// Deterministic mixed content: records with integers, doubles, strings with escapes, booleans,
// nulls, nested objects and arrays.
const std::string& DocumentText()
{
    static std::string text;
    if (!text.empty())
        return text;
    text = "{\"name\":\"benchmark\",\"items\":[";
    for (int i = 0; text.size() < kDocumentSize; ++i)
    {
        char item[512];
        snprintf(item, sizeof(item),
            "%s{\"id\":%d,\"label\":\"item %d \\\"quoted\\\" \\u00e9\",\"price\":%.6f,\"big\":%lld,"
            "\"active\":%s,\"none\":null,\"position\":{\"x\":%.3f,\"y\":%.3f,\"z\":-%d.5},"
            "\"tags\":[\"a%d\",\"b\",\"c\"],\"samples\":[%d,%d,%d,%.2f,%.9g]}",
            i == 0 ? "" : ",", i, i, i * 1.37, 1000000000000LL * i, i % 3 == 0 ? "true" : "false",
            i * 0.5, i * 0.25, i, i % 7, i, i * 3, i * 7, i * 0.01, 1.0 / (i + 1));
        text += item;
    }
    text += "]}";
    return text;
}

void BM_Parse_Engine(benchmark::State& state)
{
    const std::string& text = DocumentText();
    std::string buffer;
    for (auto _ : state)
    {
        buffer = text;
        core::string error;
        JSONRead* reader = ParseJSONText(buffer.data(), error, 0);
        if (reader == nullptr)
            state.SkipWithError(error.c_str());
        DestroyJSONRead(reader);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Parse_RapidJSON(benchmark::State& state)
{
    const std::string& text = DocumentText();
    std::string buffer;
    for (auto _ : state)
    {
        buffer = text;
        rapidjson::Document document;
        document.ParseInsitu(buffer.data());
        if (document.HasParseError())
            state.SkipWithError("parse error");
        benchmark::DoNotOptimize(document.MemberCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Print_Engine(benchmark::State& state)
{
    std::string text = DocumentText();
    JSONRead reader(text.c_str(), 0);
    JSONWrite writer;
    JSONAllocator allocator;
    ToJSONValue(writer.GetCurrentNode())->CopyFrom(*ToJSONValue(reader.GetCurrentNode()), allocator);
    core::string printed(kMemTempAlloc);
    for (auto _ : state)
    {
        writer.OutputToString(printed);
        benchmark::DoNotOptimize(printed.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(printed.size()));
}

void BM_Print_RapidJSON(benchmark::State& state)
{
    std::string text = DocumentText();
    rapidjson::Document document;
    document.ParseInsitu(text.data());
    rapidjson::StringBuffer printed;
    for (auto _ : state)
    {
        printed.Clear();
        rapidjson::Writer<rapidjson::StringBuffer> writer(printed);
        document.Accept(writer);
        benchmark::DoNotOptimize(printed.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(printed.GetSize()));
}
}

BENCHMARK(BM_Parse_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print_RapidJSON)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The benchmark's thread is the main thread of an activated manager, as in the player: the
    // engine's documents then take their blocks from the thread's temporary allocator.
    SetMainThreadId();
    GetMemoryManager().InitializeMainThread();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // RapidJSON's time over ours, from the fastest repetitions of each.
    reporter.Bandwidth("BM_Parse_Engine", "BM_Parse_RapidJSON", FractionGoal::AtLeast(0.5));
    reporter.Bandwidth("BM_Print_Engine", "BM_Print_RapidJSON", FractionGoal::AtLeast(0.5));
    benchmark::Shutdown();
    return 0;
}
