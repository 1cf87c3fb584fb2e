// Applying a remote configuration document of about 20 KB: parsing it, the section dispatch with
// the "connect" record and the remote settings store listening, and the record's copy applied to
// a session, against RapidJSON parsing the same text into a document, taking turns in the
// same run. Also the cost of one event queued through a running session whose cloud channel
// accepts every event.
#include <benchmark/benchmark.h>
#include <string>
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/TovanAnalytics/Events/ApplicationEvents.h"
#include "Modules/TovanAnalytics/Session/ConnectSessionBase.h"
#include "Modules/TovanAnalytics/Session/SessionCloudChannel.h"
#include "Modules/TovanConnect/ConfigValue.h"
#include "Modules/TovanConnect/MainThreadPost.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include "Modules/TovanConnect/RemoteSettingsStore.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// A channel that accepts what it is given and does no I/O, so the time measured is the session's
// own. Reads deliver nothing: ReadFile reports failure, and ReadFileAsync accepts the request but
// never calls back.
class SinkChannel final : public SessionCloudChannel
{
public:
    bool Init(const core::string&, uint32_t) override { return true; }
    void SetListener(CloudServiceListener*) override {}
    bool SetDispatchConfig(const DispatchConfig&, const dynamic_array<CloudRequestHeader>&) override { return true; }
    bool StartSessionQueue(const core::string&, int32_t, int32_t) override { return true; }
    bool QueueEvent(QueuedEvent* event) override
    {
        // Uses the length of the event's text, so the compiler cannot drop the read.
        benchmark::DoNotOptimize(event->text.size());
        return true;
    }
    bool Flush() override { return true; }
    bool PauseSessionQueue(bool) override { return true; }
    bool StopSessionQueue() override { return true; }
    bool StopDispatcher() override { return true; }
    bool ReadFile(const core::string&, size_t, core::string&) override { return false; }
    bool ReadFileAsync(const core::string&) override { return true; }
    bool WriteFile(const core::string&, const core::string&) override { return true; }
    bool DownloadFile(const core::string&, const core::string&, const dynamic_array<CloudRequestHeader>&, const core::string&) override
    {
        return true;
    }
    // The object frees itself, so it has to come from new, as in GetDispatcher below, and must not
    // be touched after this call.
    void Release() override { delete this; }
};

// The smallest session that can run: it supplies the sink as its channel, sends no app running
// event and claims a persistent folder.
class BenchSession final : public ConnectSessionBase
{
public:
    BenchSession() : ConnectSessionBase(values) { m_EventVersion = 1; }
    // Stopped here and not left to the base class: once this destructor has finished, the values
    // member is gone and virtual calls no longer reach the overrides of this class.
    ~BenchSession() override { Stop(); }
    AnalyticsValues values;

protected:
    // Each call makes a new channel, which is given back through Release.
    SessionCloudChannel* GetDispatcher() override { return new SinkChannel(); }
    void SendAppRunning() override {}
    bool HasPersistentFolder() const override { return true; }
};

// Runs the job on the calling thread before returning, so posted work is done inside the timed
// call and no main loop is needed to drain it.
void RunAtOnce(MainThreadJob job, void* userData) { job(userData); }

// Builds the text from a fixed "connect" section and as many "prefs" entries as it takes to reach
// the size. The result is the same on every call.
std::string MakeDocument()
{
    // The text ends inside the open "prefs" object; the two braces added on return close that
    // object and the document.
    std::string text = R"({"connect":{"enabled":true,"protocol_version":1,"events_end_point":"https://events.example.org/v1/events",)"
                       R"("app_running_timeout_in_sec":[60,120,120,300,600,900],"session":{"resume_timeout_in_sec":1800,)"
                       R"("dispatch_retry_in_sec":[1,2,30,60,120,300],"grouping":{"max_num_in_queue":300,"max_num_in_group":30}}},"prefs":{)";
    // Stops at 20 * 1024 - 64 = 20416 bytes. The check comes before an entry is added, and the 64
    // bytes leave room for that last entry and the closing braces, so the document stays below
    // 20480.
    for (int i = 0; text.size() < 20 * 1024 - 64; ++i)
    {
        if (i > 0)
            text += ",";
        text += "\"key" + std::to_string(i) + "\":";
        // Cycles through the value types, so the parser and the store meet integers, fractions,
        // booleans and strings equally often: key4 is 4, key5 is 5.25, key6 is true and key7 is
        // "text value 7".
        switch (i % 4)
        {
            case 0: text += std::to_string(i); break;
            case 1: text += std::to_string(i) + ".25"; break;
            case 2: text += (i % 3 == 0) ? "true" : "false"; break;
            default: text += "\"text value " + std::to_string(i) + "\""; break;
        }
    }
    return text + "}}";
}

void BM_ApplyConfigurationAgainstRapidJsonParse(benchmark::State& state)
{
    SetMainThreadPoster(&RunAtOnce);
    const std::string text = MakeDocument();
    // The session's own registry with the "connect" record and the store listening; each round
    // parses and dispatches the document, takes the record's copy and applies it.
    BenchSession session;
    // The registry belongs to the session, which is declared first and so is destroyed after the
    // handler and the store that listen to it.
    RemoteConfigRegistry& registry = *session.GetRegistry();
    ConnectConfigHandler handler;
    // Both listeners have to be registered before the loop, or Dispatch would parse the document
    // with nobody taking its sections.
    handler.Subscribe(registry);
    RemoteSettingsStore store;
    store.StartListening(&registry);
    BenchTakingTurns turns;
    for (auto _ : state)
    {
        turns.Run(
            [&] {
                registry.Dispatch(text.c_str(), text.size());
                // Applied after the dispatch, which is what brings the handler's record up to date
                // with this round's text.
                session.ApplyConfig(handler.Snapshot());
                benchmark::DoNotOptimize(store.GetCount());
            },
            [&] {
                // A new document each round, so its allocations and their release count as part of
                // the reference.
                JSONDocument document;
                document.Parse(text.c_str(), text.size());
                benchmark::DoNotOptimize(document.IsObject());
            });
    }
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["ours_us"] = turns.Ours() * 1e6;
    state.counters["rapidjson_us"] = turns.Reference() * 1e6;
    state.counters["document_bytes"] = double(text.size());
    // The listeners leave the registry before they go out of scope, so it is not left with
    // pointers to destroyed objects.
    store.StopListening(&registry);
    handler.Unsubscribe(registry);
    SetMainThreadPoster(nullptr);
}

// Takes a session to its running state by hand and then queues the same event over and over. The
// steps before the loop depend on their order: start, resume, then the answers to the file reads.
void BM_QueueEventThroughARunningSession(benchmark::State& state)
{
    SetMainThreadPoster(&RunAtOnce);
    BenchSession session;
    const core::string config("config");
    session.Start(core::string("proj"), core::string("guid"), 0);
    session.Resume();
    // The sink never answers an asynchronous read, so the two answers are handed in directly:
    // first an empty text with false, then an empty JSON object with true.
    session.OnFileRead(config, core::string(), false);
    session.OnFileRead(config, core::string("{}"), true);
    AppStopEvent event;
    for (auto _ : state)
        benchmark::DoNotOptimize(session.QueueEvent(event, false));
    // 1 if the session is in the running state after the loop. With 0 the time would not be that
    // of a running session, so this is the first thing to look at when the figure changes
    // suddenly.
    state.counters["running"] = session.IsInState(kConnectSessionRunning) ? 1 : 0;
    SetMainThreadPoster(nullptr);
}
} // namespace

BENCHMARK(BM_ApplyConfigurationAgainstRapidJsonParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueEventThroughARunningSession)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only the configuration benchmark has a goal, read from its "ratio" counter: 200 us against
    // 100 us for RapidJSON would just meet it. The event's cost appears in the normal output
    // alone.
    reporter.CounterTimeRatio("BM_ApplyConfigurationAgainstRapidJsonParse", "ratio",
                              "RapidJSON parsing the same 20 KB text into a document (medians)", TimeGoal::AtMost(2.0));
    benchmark::Shutdown();
    return 0;
}
