// Web requests against libcurl used directly, on the loopback test server, each pair timed in turns
// in one run (BenchTakingTurns):
//   - 100 MiB into a DownloadHandlerBuffer against one curl_easy_perform appending to a vector;
//   - 200 concurrent 64 KB requests against one libcurl multi handle driving 200 easy handles;
//   - the script handler's ring (transfer-thread writes, main-thread pump) against memcpy of the
//     same bytes.
#include <curl/curl.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Modules/TovanWebRequest/DownloadHandlerScript.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Testing/WebTestServer.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const size_t kLargeBody = 100u << 20;
const int kConcurrentRequests = 200;
const size_t kSmallBody = 64u << 10;
const size_t kRingBytes = 64u << 20;

WebTestServer& Server()
{
    static WebTestServer s_Server;
    if (s_Server.Port() == 0 && !s_Server.Start(TOVAN_WEBTEST_SERVER, {}))
        fprintf(stderr, "the loopback test server did not start\n");
    return s_Server;
}

void PumpUntilDone(TovanWebRequest** requests, int count)
{
    for (;;)
    {
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        GetWebRequestModule().Update();
        bool all = true;
        for (int i = 0; i < count; ++i)
            all = all && requests[i]->IsDone();
        if (all)
            return;
        Thread::Sleep(0.0002);
    }
}

// Ours: n buffered requests of the URL at once; answers the bytes received.
size_t OurDownloads(const std::string& url, int n)
{
    std::vector<TovanWebRequest*> requests;
    std::vector<DownloadHandlerBuffer*> buffers;
    for (int i = 0; i < n; ++i)
    {
        buffers.push_back(TOVAN_NEW(DownloadHandlerBuffer, kMemWebRequest)());
        requests.push_back(GetWebRequestModule().CreateWebRequest());
        requests.back()->SetUrl(url.c_str());
        requests.back()->SetDownloadHandler(buffers.back());
        requests.back()->Begin();
    }
    PumpUntilDone(requests.data(), n);
    size_t bytes = 0;
    for (int i = 0; i < n; ++i)
    {
        bytes += buffers[i]->GetDataLength();
        requests[i]->Release();
        buffers[i]->Release();
    }
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    return bytes;
}

size_t AppendToVector(char* data, size_t size, size_t count, void* user)
{
    std::vector<char>& body = *static_cast<std::vector<char>*>(user);
    body.insert(body.end(), data, data + size * count);
    return size * count;
}

CURL* MakeEasy(const std::string& url, std::vector<char>& body)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToVector);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    return easy;
}

size_t CurlEasyDownload(const std::string& url)
{
    std::vector<char> body;
    CURL* easy = MakeEasy(url, body);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return body.size();
}

size_t CurlMultiDownloads(const std::string& url, int n)
{
    std::vector<std::vector<char>> bodies(n);
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    for (int i = 0; i < n; ++i)
    {
        handles.push_back(MakeEasy(url, bodies[i]));
        curl_multi_add_handle(multi, handles.back());
    }
    int running = n;
    while (running > 0)
    {
        curl_multi_perform(multi, &running);
        if (running > 0)
            curl_multi_wait(multi, nullptr, 0, 10, nullptr);
    }
    size_t bytes = 0;
    for (int i = 0; i < n; ++i)
    {
        curl_multi_remove_handle(multi, handles[i]);
        curl_easy_cleanup(handles[i]);
        bytes += bodies[i].size();
    }
    curl_multi_cleanup(multi);
    return bytes;
}

void BM_BufferDownloadAgainstCurlEasy(benchmark::State& state)
{
    const std::string url = Server().Url("/bytes?n=" + std::to_string(kLargeBody));
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { benchmark::DoNotOptimize(OurDownloads(url, 1)); }, [&] { benchmark::DoNotOptimize(CurlEasyDownload(url)); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["ours_MB_per_s"] = double(kLargeBody) / turns.Ours() / 1e6;
}

void BM_ConcurrentRequestsAgainstCurlMulti(benchmark::State& state)
{
    const std::string url = Server().Url("/bytes?n=" + std::to_string(kSmallBody));
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { benchmark::DoNotOptimize(OurDownloads(url, kConcurrentRequests)); },
                  [&] { benchmark::DoNotOptimize(CurlMultiDownloads(url, kConcurrentRequests)); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
}

// The script side over plain memory: every chunk is copied once more, as a script's array is.
class SinkScriptHandler final : public DownloadHandlerScript
{
public:
    uint64_t delivered = 0;

protected:
    uint8_t* ScriptChunkBuffer(uint32_t, uint32_t& capacity) override
    {
        capacity = uint32_t(sizeof(m_Chunk));
        return m_Chunk;
    }
    bool ScriptReceiveData(uint32_t length) override
    {
        delivered += length;
        benchmark::DoNotOptimize(m_Chunk[0]);
        return true;
    }

private:
    uint8_t m_Chunk[16384];
};

void BM_ScriptRingAgainstMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(16384, 7);
    std::vector<uint8_t> destination(kRingBytes);
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run(
            [&] {
                SinkScriptHandler* handler = TOVAN_NEW(SinkScriptHandler, kMemWebRequest)();
                std::thread producer([&] {
                    for (size_t sent = 0; sent < kRingBytes; sent += source.size())
                        while (handler->ReceiveData(source.data(), source.size(), true) == DownloadHandler::kReceivePause)
                            std::this_thread::yield();
                });
                while (handler->delivered < kRingBytes)
                    handler->Pump();
                producer.join();
                handler->Release();
            },
            [&] {
                for (size_t offset = 0; offset < kRingBytes; offset += source.size())
                    memcpy(destination.data() + offset, source.data(), source.size());
                benchmark::DoNotOptimize(destination.data());
            });
    state.counters["fraction"] = turns.Reference() / turns.Ours();
    state.counters["ring_MB_per_s"] = double(kRingBytes) / turns.Ours() / 1e6;
    state.counters["memcpy_MB_per_s"] = double(kRingBytes) / turns.Reference() / 1e6;
}
}

BENCHMARK(BM_BufferDownloadAgainstCurlEasy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcurrentRequestsAgainstCurlMulti)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptRingAgainstMemcpy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadId();
    CreateJobSystem(2);
    GetWebRequestModule().Initialize();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_BufferDownloadAgainstCurlEasy", "ratio", "curl_easy_perform into a vector (100 MiB, medians)",
                              TimeGoal::AtMost(1.1));
    reporter.CounterTimeRatio("BM_ConcurrentRequestsAgainstCurlMulti", "ratio", "one libcurl multi handle (200 x 64 KB, medians)",
                              TimeGoal::AtMost(1.3));
    reporter.CounterBandwidth("BM_ScriptRingAgainstMemcpy", "fraction", "memcpy of the same 64 MiB (medians)",
                              FractionGoal::None("reported: the ring's MB/s in the run's counters"));
    benchmark::Shutdown();
    GetWebRequestModule().Shutdown();
    Server().Stop();
    StopJobSystem();
    DestroyJobSystem();
    return 0;
}
