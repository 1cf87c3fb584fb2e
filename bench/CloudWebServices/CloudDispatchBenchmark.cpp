// One cloud service handler uploading 10,000 events in batches of 100 to the loopback test server
// (queueing, saving the session, building each body, hashing it, posting it, removing the
// folder) against libcurl's easy interface posting the same 100 bodies with the same headers,
// taking turns in one run (a fresh connection a post on both sides, as the engine's transfer job
// opens a new multi handle, and so a new connection, for a request that follows an idle period);
// and the CPU time a batch costs outside libcurl: building its body and hashing it, and its share
// of saving and removing the session's folder.
#include <curl/curl.h>
#include <dirent.h>
#include <chrono>
#include <string>
#include <vector>
#include "Modules/CloudWebServices/CloudEnvironment.h"
#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/CloudWebServices/SessionRecord.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/UploadHandler.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/WebTestServer.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// The events split evenly: 10000 / 100 gives 100 full batches. The per-batch figures divide by
// that integer quotient, and CurlPosts writes "event_count: 100" as literal text, so a new batch
// size has to be changed there and in the labels in main too.
const int kEvents = 10000;
const uint32_t kBatch = 100;
const char* const kHeader = R"({"appid":"bench","userid":"0123456789abcdef0123456789abcdef","sessionid":12345,"platformid":13,"sdk_ver":"bench","debug_device":false})";

// Started by the first caller and kept for the process. While the port is still 0 another call
// tries the start again, and a failed start only prints, so callers get the object either way.
WebTestServer& Server()
{
    static WebTestServer s_Server;
    if (s_Server.Port() == 0 && !s_Server.Start(TOVAN_WEBTEST_SERVER, {}))
        fprintf(stderr, "the loopback test server did not start\n");
    return s_Server;
}

// The index makes each event's text distinct: 7 gives ts 1700000000007 and level 7. The timestamp
// keeps 13 digits over the whole range, so texts differ in length only by the digits of the level.
std::string EventText(int i)
{
    return "{\"type\":\"custom\",\"msg\":{\"ts\":" + std::to_string(1700000000000LL + i) + ",\"name\":\"level_done\",\"custom_params\":{\"level\":" +
           std::to_string(i) + "}}}";
}

// Made on first use and shared by main, which hands it to the cloud services as their base, and by
// the CPU benchmark, which puts its session beneath it.
std::string& Folder()
{
    static std::string s_Folder = MakeWebTestFolder();
    return s_Folder;
}

// A folder that can't be opened counts as empty, so a wait on this also ends when the folder
// itself has been removed. Names that begin with a dot are passed over, which covers the "." and
// ".." entries readdir reports.
bool ArchiveEmpty(const std::string& archive)
{
    DIR* directory = opendir(archive.c_str());
    if (directory == nullptr)
        return true;
    bool empty = true;
    while (dirent* entry = readdir(directory))
        empty = empty && entry->d_name[0] == '.';
    closedir(directory);
    return empty;
}

// The 100 bodies the dispatcher posts, built the same way.
std::vector<std::string> Bodies()
{
    SessionRecord record;
    record.headerText = kHeader;
    for (int i = 0; i < kEvents; ++i)
    {
        QueuedEvent* event = QueuedEvent::Create();
        event->text = EventText(i).c_str();
        record.AddEvent(event);
        // Drops the creator's reference; the record goes on using the event when the bodies are
        // built below.
        event->Release();
    }
    std::vector<std::string> bodies;
    const core::string headerKey("header"), eventsKey("events");
    while (record.events.Size() > 0)
    {
        core::string body;
        uint64_t rejected = 0;
        // Building leaves the events in the record. DropSentEvents at the end of the pass is what
        // moves on to the next hundred and lets the loop finish, after 100 passes here.
        record.BuildArrayRequestBody(kBatch, headerKey, eventsKey, body, rejected);
        bodies.emplace_back(body.c_str(), body.size());
        record.DropSentEvents(kBatch);
    }
    return bodies;
}

// Answering the full byte count tells libcurl the data was consumed; a smaller number would make
// the transfer fail with a write error. Without a callback libcurl would write the response to
// stdout.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void CurlPosts(CURL* easy, const std::string& url, const std::vector<std::string>& bodies)
{
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        // SpookyHash reads these two words as its seeds and overwrites them with the result, so
        // they are set back to zero for each body. The hashing sits inside the timed call because
        // the handler's side hashes its bodies too.
        uint64_t words[2] = {0, 0};
        SpookyHash::Hash128(bodies[i].data(), bodies[i].size(), &words[0], &words[1]);
        Hash128 hash;
        memcpy(hash.bytes, words, sizeof(hash.bytes));
        const std::string lines[] = {"Accept: */*", "Content-Type: application/json", "event_count: 100",
                                     std::string("data_block_id: ") + Hash128ToString(hash).c_str(), "expired_session_dropped: 0",
                                     "data_retry_count: 1", "continuous_request: " + std::to_string(i + 1)};
        curl_slist* headers = nullptr;
        // curl_slist_append copies the text and answers the list's head, which has to be stored
        // again on each pass.
        for (const std::string& line : lines)
            headers = curl_slist_append(headers, line.c_str());
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        // libcurl keeps this pointer and doesn't copy the bytes, so the bodies must outlive the
        // transfer. Setting it also makes the request a POST, and the explicit size below saves
        // libcurl from measuring the text with strlen.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodies[i].data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(bodies[i].size()));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_perform(easy);
        // The handle refers to the list during the transfer, so it is freed only afterwards; the
        // next pass installs a new list before it performs.
        curl_slist_free_all(headers);
    }
}

// Answers the seconds until every event was added to its session.
double OurUpload(CloudServiceHandler* handler, const std::vector<std::string>& texts, const std::string& archive)
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& text : texts)
    {
        QueuedEvent* event = QueuedEvent::Create();
        event->text = text.c_str();
        handler->QueueEvent(event);
        event->Release();
    }
    // Only the hand-over of events is waited for here, without running main-thread jobs or Update,
    // so the queued time leaves out the uploading that this thread drives below.
    while (handler->GetQueue().GetEventsInFlight() != 0)
        Thread::Sleep(0.0001);
    const double queued = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The turn ends when no event is in flight, the dispatcher is idle and the archive is empty.
    // The last condition keeps the removal of the session's folder inside the timed turn, and lets
    // the next turn start from an empty archive.
    while (handler->GetQueue().GetEventsInFlight() != 0 || !handler->GetDispatcher().IsIdle() || !ArchiveEmpty(archive))
    {
        // This is the main thread, so it has to run the jobs queued for it and update the handler
        // itself while it waits.
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        handler->Update();
        Thread::Sleep(0.0002);
    }
    return queued;
}

void BM_DispatcherUploadAgainstCurlEasy(benchmark::State& state)
{
    const std::string url = Server().Url("/count");
    std::vector<std::string> texts;
    for (int i = 0; i < kEvents; ++i)
        texts.push_back(EventText(i));
    // The reference bodies are made before the timing, so building them isn't charged to curl,
    // whereas the handler builds its own within its turn.
    const std::vector<std::string> bodies = Bodies();

    CloudServiceHandler* handler = TOVAN_NEW(CloudServiceHandler, kMemCloudService)();
    handler->SetServiceType(kCloudServiceAnalytics);
    handler->Init(core::string("bench"), CloudServiceHandler::kDeleteServiceFolder);
    DispatchConfig config;
    config.typeOneUrl = url.c_str();
    config.maximumEventsPerRequest = kBatch;
    config.maximumContinuousRequests = 0;
    handler->SetDispatchConfig(config, dynamic_array<CloudRequestHeader>(kMemCloudService));
    handler->StartSessionQueue(core::string(kHeader), kEvents, 100000);
    const std::string archive = handler->GetArchiveFolder().c_str();
    CURL* easy = curl_easy_init();
    // NOSIGNAL keeps libcurl from using signals in this threaded process, NOPROXY "*" keeps a
    // proxy from the environment off the loopback path, and FORBID_REUSE closes the connection
    // after each post although the handle is reused.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);

    BenchTakingTurns turns;
    std::vector<double> queued;
    for (auto _ : state)
        turns.Run([&] { queued.push_back(OurUpload(handler, texts, archive)); }, [&] { CurlPosts(easy, url, bodies); });
    // Above 1 the handler is slower: 13 ms against curl's 10 ms gives 1.3, the limit main sets.
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["ours_ms"] = turns.Ours() * 1e3;
    state.counters["curl_ms"] = turns.Reference() * 1e3;
    state.counters["queued_ms"] = BenchMedian(queued) * 1e3;
    curl_easy_cleanup(easy);
    handler->Release();
}

// The same 100 posts as plain engine requests one after another: the share of the handler's
// time that is the web request's own.
void EnginePosts(const std::string& url, const std::vector<std::string>& bodies)
{
    for (const std::string& body : bodies)
    {
        TovanWebRequest* request = GetWebRequestModule().CreateWebRequest();
        request->SetUrl(url.c_str());
        request->SetMethod(kWebMethodPost);
        UploadHandlerRaw* upload = TOVAN_NEW(UploadHandlerRaw, kMemWebRequest)(body.data(), body.size());
        request->SetUploadHandler(upload);
        // The request holds the upload handler from here on, so the creator's reference can go
        // before the request begins.
        upload->Release();
        (void)request->SetRequestHeader("Content-Type", "application/json");
        (void)request->Begin();
        // Waiting for completion before the next body keeps one request running at a time, as
        // curl_easy_perform does on the other side. The polling step of 0.05 ms is part of the
        // measured time.
        while (!request->IsDone())
            Thread::Sleep(0.00005);
        request->Release();
    }
}

void BM_EngineRequestsAgainstCurlEasy(benchmark::State& state)
{
    const std::string url = Server().Url("/count");
    const std::vector<std::string> bodies = Bodies();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { EnginePosts(url, bodies); }, [&] { CurlPosts(easy, url, bodies); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    curl_easy_cleanup(easy);
}

// CPU time of one batch outside libcurl: its body and hash, and a hundredth of saving the
// 10,000-event session and removing its folder.
void BM_BatchCpuOutsideCurl(benchmark::State& state)
{
    // The two sides taking turns here are two separate costs, not rivals: the "reference" time is
    // that of the files, and no ratio is formed.
    SessionRecord record;
    record.rootPath = (Folder() + "/batch").c_str();
    (void)CreateDirectoryRecursive(record.rootPath);
    record.headerText = kHeader;
    for (int i = 0; i < kEvents; ++i)
    {
        QueuedEvent* event = QueuedEvent::Create();
        event->text = EventText(i).c_str();
        record.AddEvent(event);
        event->Release();
    }
    const core::string headerKey("header"), eventsKey("events");
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run(
            [&] {
                // Nothing is dropped from the record, so all 100 passes build from the same first
                // hundred events and the record is just as full for the next turn.
                for (int batch = 0; batch < kEvents / int(kBatch); ++batch)
                {
                    core::string body;
                    uint64_t rejected = 0;
                    record.BuildArrayRequestBody(kBatch, headerKey, eventsKey, body, rejected);
                    uint64_t words[2] = {0, 0};
                    SpookyHash::Hash128(body.c_str(), body.size(), &words[0], &words[1]);
                    benchmark::DoNotOptimize(words[0]);
                }
            },
            [&] {
                // Clearing the name and setting both flags presents the session as unsaved, so
                // that Save has the whole of it to write again in each turn. The path to delete is
                // put together after Save because it reads the folder name anew.
                record.folderName.clear();
                record.headerChanged = true;
                record.unsavedEvents = true;
                record.Save();
                DeletePathIfExists((std::string(record.rootPath.c_str()) + "/" + record.folderName.c_str()).c_str(), true);
            });
    // Seconds for 100 batches become microseconds for one: a turn of 0.005 s is 5000 us, or 50 us
    // a batch.
    state.counters["body_and_hash_us_per_batch"] = turns.Ours() * 1e6 / (kEvents / kBatch);
    state.counters["files_us_per_batch"] = turns.Reference() * 1e6 / (kEvents / kBatch);
}
}

BENCHMARK(BM_DispatcherUploadAgainstCurlEasy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRequestsAgainstCurlEasy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchCpuOutsideCurl)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadId();
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    SetCloudBaseFolders(core::string(Folder().c_str()), core::string());
    CreateJobSystem(2);
    GetWebRequestModule().Initialize();
    // Done once before the first curl_easy_init, which would otherwise do this global set-up
    // itself inside a benchmark.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The CPU benchmark has no line here; its two figures appear only among the run's counters.
    reporter.CounterTimeRatio("BM_DispatcherUploadAgainstCurlEasy", "ratio",
                              "libcurl's easy interface posting the same 100 bodies (10,000 events, medians)", TimeGoal::AtMost(1.3));
    reporter.CounterTimeRatio("BM_EngineRequestsAgainstCurlEasy", "ratio", "libcurl's easy interface posting the same 100 bodies (medians)",
                              TimeGoal::None("reported: the engine's web request alone, the floor under the handler's figure"));
    benchmark::Shutdown();
    // The teardown runs roughly backwards through the set-up: web requests end before their server
    // and the job system, and the temporary folder goes last, once nothing above uses it.
    GetWebRequestModule().Shutdown();
    Server().Stop();
    StopJobSystem();
    DestroyJobSystem();
    SetCloudBaseFolders(core::string(), core::string());
    DestroyFileSystem();
    RemoveWebTestFolder(Folder());
    return 0;
}
