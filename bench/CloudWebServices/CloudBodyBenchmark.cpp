// The cloud services' text paths against RapidJSON and fread, each pair timed in turns in one run
// (BenchTakingTurns):
//   - a 300-event upload body: each event's envelope written by the engine's JSON writer, queued,
//     and the object body built through the chunked builder, against RapidJSON's writer producing
//     the same bytes into one StringBuffer;
//   - the same body split into its envelopes and the body built from them;
//   - the floor: the events made and queued with their finished texts and the body built, no writer;
//   - RapidJSON's own tree per event under the writer's rules, without our transfer layer;
//   - the temporary blocks an envelope's writer takes, alone;
//   - ReadLines over a 10 MB events file against fread of the same file.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Modules/CloudWebServices/SessionRecord.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"
#include "Runtime/Transfer/JSONWrite.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kEvents = 300;
const size_t kEventsFileBytes = 10u << 20;

class CustomEvent final : public AnalyticsEvent
{
public:
    explicit CustomEvent(int index) : AnalyticsEvent("custom", 0), m_Index(index) { SetTimestamp(1500000000000ull + uint64_t(index)); }
    void WriteFields(JSONWrite& writer) const override
    {
        AnalyticsEvent::WriteFields(writer);
        WriteStringMember(writer, core::string("level_complete", kMemString), "name");
        WriteIntMember(writer, m_Index, "index");
    }

private:
    int m_Index;
};

const char kHeader[] = "{\"appid\":\"abc\",\"userid\":\"u\",\"sessionid\":1,\"platform\":\"LinuxPlayer\",\"platformid\":13,\"sdk_ver\":\"2017.2.0b11\"}";

size_t OurBody(core::string& body)
{
    SessionRecord record;
    record.headerText = kHeader;
    for (int i = 0; i < kEvents; ++i)
    {
        QueuedEvent* entry = QueuedEvent::Create();
        CustomEvent(i).ToJson(entry->text, 0, nullptr);
        record.events.Push(entry);
    }
    uint64_t rejected = 0;
    return record.BuildArrayRequestBody(kEvents, core::string("header"), core::string("events"), body, rejected);
}

size_t RapidJsonBody(rapidjson::StringBuffer& buffer)
{
    buffer.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("header");
    writer.RawValue(kHeader, sizeof(kHeader) - 1, rapidjson::kObjectType);
    writer.Key("events");
    writer.StartArray();
    for (int i = 0; i < kEvents; ++i)
    {
        writer.StartObject();
        writer.Key("type");
        writer.String("custom");
        writer.Key("ts");
        writer.Uint64(1500000000000ull + uint64_t(i));
        writer.Key("name");
        writer.String("level_complete");
        writer.Key("index");
        writer.Int(i);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return buffer.GetSize();
}

void BM_UploadBodyAgainstRapidJson(benchmark::State& state)
{
    core::string body;
    rapidjson::StringBuffer buffer;
    OurBody(body);
    RapidJsonBody(buffer);
    if (std::string(body.c_str(), body.size()) != std::string(buffer.GetString(), buffer.GetSize()))
    {
        state.SkipWithError("the two bodies differ");
        return;
    }
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { benchmark::DoNotOptimize(OurBody(body)); }, [&] { benchmark::DoNotOptimize(RapidJsonBody(buffer)); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["ours_ns_per_event"] = turns.Ours() * 1e9 / kEvents;
    state.counters["rapidjson_ns_per_event"] = turns.Reference() * 1e9 / kEvents;
}

// Where the upload body's time goes: writing the 300 envelopes (each event's JSON tree and its
// compact text, queued) against building the body from the queued texts.
void BM_UploadBodySplit(benchmark::State& state)
{
    std::vector<double> envelopes, bodies;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        SessionRecord record;
        record.headerText = kHeader;
        for (int i = 0; i < kEvents; ++i)
        {
            QueuedEvent* entry = QueuedEvent::Create();
            CustomEvent(i).ToJson(entry->text, 0, nullptr);
            record.events.Push(entry);
        }
        const auto middle = std::chrono::steady_clock::now();
        core::string body;
        uint64_t rejected = 0;
        benchmark::DoNotOptimize(record.BuildArrayRequestBody(kEvents, core::string("header"), core::string("events"), body, rejected));
        const auto end = std::chrono::steady_clock::now();
        envelopes.push_back(std::chrono::duration<double>(middle - start).count());
        bodies.push_back(std::chrono::duration<double>(end - middle).count());
    }
    state.counters["envelopes_ns_per_event"] = BenchMedian(envelopes) * 1e9 / kEvents;
    state.counters["body_ns_per_event"] = BenchMedian(bodies) * 1e9 / kEvents;
}

// The floor under the writer: the same 300 events made and queued, each given its finished
// envelope text (printed beforehand), and the body built from them; against RapidJSON's writer.
// What it costs is the part of the upload body that no JSON writer can remove.
void BM_UploadBodyFloorAgainstRapidJson(benchmark::State& state)
{
    std::vector<core::string> texts;
    for (int i = 0; i < kEvents; ++i)
    {
        core::string text(kMemString);
        CustomEvent(i).ToJson(text, 0, nullptr);
        texts.push_back(text);
    }
    core::string body;
    rapidjson::StringBuffer buffer;
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run(
            [&] {
                SessionRecord record;
                record.headerText = kHeader;
                for (int i = 0; i < kEvents; ++i)
                {
                    CustomEvent event(i);
                    benchmark::DoNotOptimize(&event);
                    QueuedEvent* entry = QueuedEvent::Create();
                    entry->text = texts[size_t(i)];
                    record.events.Push(entry);
                }
                uint64_t rejected = 0;
                benchmark::DoNotOptimize(record.BuildArrayRequestBody(kEvents, core::string("header"), core::string("events"), body, rejected));
            },
            [&] { benchmark::DoNotOptimize(RapidJsonBody(buffer)); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["floor_ns_per_event"] = turns.Ours() * 1e9 / kEvents;
    state.counters["rapidjson_ns_per_event"] = turns.Reference() * 1e9 / kEvents;
}

// RapidJSON's own tree under the writer's rules, with no transfer layer: per event a document on
// the engine allocator, the four members added with copied texts, RapidJSON's writer (room for 32
// levels) into a growable temporary buffer, the text copied into the queued event; then the body.
// Against the streaming reference, it is what a tree per event costs before any code of ours.
size_t RapidJsonTreeBody(core::string& body)
{
    SessionRecord record;
    record.headerText = kHeader;
    JSONAllocator allocator;
    for (int i = 0; i < kEvents; ++i)
    {
        CustomEvent event(i);
        benchmark::DoNotOptimize(&event);
        JSONDocument document(rapidjson::kObjectType, &allocator, 0, &allocator);
        document.AddMember(JSONValue("type", allocator), JSONValue("custom", allocator), allocator);
        document.AddMember(JSONValue("ts", allocator), JSONValue(uint64_t(1500000000000ull + uint64_t(i))), allocator);
        document.AddMember(JSONValue("name", allocator), JSONValue("level_complete", allocator), allocator);
        document.AddMember(JSONValue("index", allocator), JSONValue(i), allocator);
        rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONAllocator> text(&allocator, 256);
        rapidjson::Writer<rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONAllocator>, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> writer(text, &allocator, 32);
        document.Accept(writer);
        QueuedEvent* entry = QueuedEvent::Create();
        entry->text.assign(text.GetString(), text.GetSize());
        record.events.Push(entry);
    }
    uint64_t rejected = 0;
    return record.BuildArrayRequestBody(kEvents, core::string("header"), core::string("events"), body, rejected);
}

void BM_UploadBodyRapidJsonTreeAgainstRapidJson(benchmark::State& state)
{
    core::string body, ours;
    rapidjson::StringBuffer buffer;
    RapidJsonTreeBody(body);
    OurBody(ours);
    if (body != ours)
    {
        state.SkipWithError("the two bodies differ");
        return;
    }
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { benchmark::DoNotOptimize(RapidJsonTreeBody(body)); }, [&] { benchmark::DoNotOptimize(RapidJsonBody(buffer)); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["tree_ns_per_event"] = turns.Ours() * 1e9 / kEvents;
    state.counters["rapidjson_ns_per_event"] = turns.Reference() * 1e9 / kEvents;
}

// The temporary blocks one envelope's writer takes and gives back, in its order and of its sizes:
// the meta-flag and node stacks (64 entries each), the root object's member array, the copy of a
// text too long to sit inside its value, the printer's stack of 32 levels and its output buffer.
// Each comes from the engine allocator; this row is what those blocks cost an event on their own.
void WriterBlocks()
{
    for (int i = 0; i < kEvents; ++i)
    {
        void* metaFlags = TOVAN_MALLOC(kMemTempAlloc, 64 * sizeof(uint32_t));
        void* nodes = TOVAN_MALLOC(kMemTempAlloc, 64 * 16);
        void* members = TOVAN_MALLOC(kMemTempAlloc, 16 * 32);
        void* copied = TOVAN_MALLOC(kMemTempAlloc, 15);
        void* levels = TOVAN_MALLOC(kMemTempAlloc, 32 * 16);
        void* output = TOVAN_MALLOC(kMemTempAlloc, 256);
        benchmark::DoNotOptimize(output);
        TOVAN_FREE(kMemTempAlloc, levels);
        TOVAN_FREE(kMemTempAlloc, output);
        TOVAN_FREE(kMemTempAlloc, copied);
        TOVAN_FREE(kMemTempAlloc, members);
        TOVAN_FREE(kMemTempAlloc, nodes);
        TOVAN_FREE(kMemTempAlloc, metaFlags);
    }
}

void BM_WriterBlocksAgainstRapidJson(benchmark::State& state)
{
    rapidjson::StringBuffer buffer;
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { WriterBlocks(); }, [&] { benchmark::DoNotOptimize(RapidJsonBody(buffer)); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["blocks_ns_per_event"] = turns.Ours() * 1e9 / kEvents;
    state.counters["rapidjson_ns_per_event"] = turns.Reference() * 1e9 / kEvents;
}

std::string WriteEventsFile()
{
    char path[] = "/tmp/cloudbench-XXXXXX";
    const int fd = mkstemp(path);
    // About 2 KB a line: 5,000 events in the file.
    const std::string line = "(1){\"type\":\"custom\",\"ts\":1500000000000,\"name\":\"level_complete\",\"pad\":\"" + std::string(1900, 'x') + "\"}\n";
    std::string text;
    while (text.size() < kEventsFileBytes)
        text += line;
    if (fd >= 0)
    {
        if (write(fd, text.data(), text.size()) != ssize_t(text.size()))
            fprintf(stderr, "the events file was not written\n");
        close(fd);
    }
    return path;
}

void BM_ReadLinesAgainstFread(benchmark::State& state)
{
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    const std::string path = WriteEventsFile();
    std::vector<char> buffer(65536);
    std::vector<char> whole(kEventsFileBytes + 65536);
    size_t bytes = 0;
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run(
            [&] {
                File file;
                if (file.Open(path.c_str(), kFileOpenRead))
                {
                    QueuedEventList list;
                    list.ReadLines(file, buffer.data(), buffer.size());
                    benchmark::DoNotOptimize(list.Size());
                }
                file.Close();
            },
            [&] {
                FILE* file = fopen(path.c_str(), "rb");
                bytes = file != nullptr ? fread(whole.data(), 1, whole.size(), file) : 0;
                if (file != nullptr)
                    fclose(file);
                benchmark::DoNotOptimize(bytes);
            });
    unlink(path.c_str());
    DestroyFileSystem();
    SetLocalFileSystemFactory(nullptr);
    state.counters["fraction"] = turns.Reference() / turns.Ours();
    state.counters["ours_MB_per_s"] = double(bytes) / turns.Ours() / 1e6;
    state.counters["fread_MB_per_s"] = double(bytes) / turns.Reference() / 1e6;
}
}

BENCHMARK(BM_UploadBodyAgainstRapidJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadBodySplit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadBodyFloorAgainstRapidJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadBodyRapidJsonTreeAgainstRapidJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriterBlocksAgainstRapidJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLinesAgainstFread)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The benchmark's thread is the main thread of an activated manager, as in the player: without
    // it every temporary block would come from the manager's locked fallback heap.
    SetMainThreadId();
    GetMemoryManager().InitializeMainThread();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_UploadBodyAgainstRapidJson", "ratio", "RapidJSON's writer into one StringBuffer (300 events, medians)",
                              TimeGoal::AtMost(1.5));
    reporter.CounterTimeRatio("BM_UploadBodyFloorAgainstRapidJson", "ratio", "RapidJSON's writer into one StringBuffer (300 events, medians)",
                              TimeGoal::None("the floor: events made and queued with finished texts, the body built, no JSON writer"));
    reporter.CounterTimeRatio("BM_UploadBodyRapidJsonTreeAgainstRapidJson", "ratio", "RapidJSON's writer into one StringBuffer (300 events, medians)",
                              TimeGoal::None("a RapidJSON tree per event on the engine allocator, printed and queued, no transfer layer"));
    reporter.CounterTimeRatio("BM_WriterBlocksAgainstRapidJson", "ratio", "RapidJSON's writer into one StringBuffer (300 events, medians)",
                              TimeGoal::None("the six temporary blocks of each envelope's writer, alone"));
    reporter.CounterBandwidth("BM_ReadLinesAgainstFread", "fraction", "fread of the same 10 MB file (medians)",
                              FractionGoal::None("reported: ReadLines' MB/s in the run's counters"));
    benchmark::Shutdown();
    return 0;
}
