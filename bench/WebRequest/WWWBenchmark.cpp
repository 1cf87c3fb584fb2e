// The legacy WWW download on the loopback test server, each pair timed in turns in one run
// (BenchTakingTurns):
//   - 100 MiB through WWW against one curl_easy_perform appending to a vector on the same route;
//   - a bundle downloaded in 4 KB chunks and loaded through its web stream, against the same
//     bundle loaded from a local file by the bundle pipeline (reported in MB/s, no goal).
#include <curl/curl.h>
#include <fstream>
#include <string>
#include <vector>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include "Modules/TovanWebRequestWWW/CurlWWW.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Testing/WebTestServer.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// 104,857,600 bytes for the plain download and 16,777,216 for the bundle's payload before
// compression.
const size_t kLargeBody = 100u << 20;
const size_t kBundlePayload = 16u << 20;

// Both are set in main before any benchmark runs. The server is started with this folder, so it
// has to be known before the first call to Server().
std::string s_Folder;
std::string s_BundlePath;

// Starts the server on first use. A port of 0 means it is not running, so a failed start is tried
// again on the next call.
WebTestServer& Server()
{
    static WebTestServer s_Server;
    if (s_Server.Port() == 0 && !s_Server.Start(TOVAN_WEBTEST_SERVER, {"--files", s_Folder}))
        fprintf(stderr, "the loopback test server did not start\n");
    return s_Server;
}

// libcurl calls this once for each piece that arrives and treats any return value other than the
// piece's size as an error that ends the transfer.
size_t AppendToVector(char* data, size_t size, size_t count, void* user)
{
    std::vector<char>& body = *static_cast<std::vector<char>*>(user);
    body.insert(body.end(), data, data + size * count);
    return size * count;
}

// The reference download: one blocking transfer on the calling thread, with a new handle each
// time, so the connection is set up anew. The vector grows as data arrives, without a size
// reserved up front.
size_t CurlEasyDownload(const std::string& url)
{
    std::vector<char> body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToVector);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    // Keeps libcurl from using signals, which act on the whole process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return body.size();
}

size_t WWWDownload(const std::string& url)
{
    CurlWWW* www = static_cast<CurlWWW*>(CreateWWW(url.c_str(), nullptr, -1, WWWHeaders(), false, WWWCacheEntry(), 0));
    // Read before Release, after which the object may no longer be used.
    const size_t size = size_t(www->GetSize());
    www->Release();
    return size;
}

// A bundle of one serialized file (a bundle object and an asset) and a resource node of bytes that
// LZ4 packs about two to one, in 128 KiB LZ4 blocks; written to the served folder.
std::string WriteBundle()
{
    {
        // The inner scope ends the fixture's life before the file is opened for reading below. The
        // "mem:/" path needs the memory file system that main acquires first.
        persistenttests::FixtureFile fixture("mem:/fixture/CAB-bench");
        fixture.Add<AssetBundle>(1);
        fixture.Add<persistenttests::LinkedAsset>(2);
    }
    File file;
    std::string serialized;
    if (file.Open("mem:/fixture/CAB-bench", 0))
    {
        serialized.resize(file.GetSize());
        uint64_t read = 0;
        (void)file.Read(serialized.size(), serialized.data(), &read);
        (void)file.Close();
    }
    std::string payload(kBundlePayload, '\0');
    uint32_t state = 7;
    for (size_t i = 0; i < payload.size(); ++i)
    {
        state = state * 1103515245u + 12345u;
        // Odd bytes are pseudo-random values from 0 to 15, the state's top four bits; even bytes
        // stay the same for 256 positions. Byte 512 is 2, for example, and byte 513 some value
        // below 16.
        payload[i] = (i & 1) != 0 ? char(state >> 28) : char(i / 256);
    }
    const std::string path = s_Folder + "/bench.bundle";
    ArchiveStorageWriter writer;
    uint32_t crc = 0;
    // The steps are chained so that the first failure stops the rest: open, begin the block, add
    // both nodes, finish. The block has to be begun before the nodes are added to it.
    if (!writer.Open(core::string(path.c_str()), true) || !writer.BeginBlock(kCompressionLZ4, 1, 131072) ||
        !writer.AddNodeWithData(core::string("CAB-bench"), 4, serialized.data(), serialized.size()) ||
        !writer.AddNodeWithData(core::string("CAB-bench.resource"), 0, payload.data(), payload.size()) || !writer.Finish(&crc))
        fprintf(stderr, "the benchmark bundle could not be written\n");
    return path;
}

// Takes 0 for a load that gave no bundle. Both sides load the same bundle in turns, so each one
// unloads its own before the other begins; the unloading is therefore in both times.
void UnloadBundle(InstanceID id)
{
    if (Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr)
        UnloadAssetBundle(*static_cast<AssetBundle*>(object), true);
    else
        fprintf(stderr, "the benchmark bundle did not load\n");
}

// Downloads the whole bundle, then takes it from the web stream. A missing stream is passed on as
// id 0, which UnloadBundle reports.
void StreamedBundle(const std::string& url)
{
    CurlWWW* www = static_cast<CurlWWW*>(CreateWWW(url.c_str(), nullptr, -1, WWWHeaders(), false, WWWCacheEntry(), 0));
    (void)www->WaitUntilDone();
    WebStream* stream = www->GetWebStream();
    UnloadBundle(stream != nullptr ? stream->TakeAssetBundle() : 0);
    // Comes last because the stream was obtained from this object.
    www->Release();
}

void LocalFileBundle(const std::string& path)
{
    AssetBundleLoadFromFileOperation* operation = TOVAN_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc)(kMemTempAlloc);
    operation->SetPath(core::string(path.c_str()));
    operation->LoadSync();
    // The id is fetched while the operation is still held; the bundle is then unloaded by id,
    // without the operation.
    const InstanceID id = operation->GetAssetBundleInstanceID();
    operation->Release();
    UnloadBundle(id);
}

void BM_WWWDownloadAgainstCurlEasy(benchmark::State& state)
{
    // Building the address also starts the server, so that happens before anything is timed.
    const std::string url = Server().Url("/bytes?n=" + std::to_string(kLargeBody));
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { benchmark::DoNotOptimize(WWWDownload(url)); }, [&] { benchmark::DoNotOptimize(CurlEasyDownload(url)); });
    // Above 1 means WWW is the slower side: 0.11 s against 0.10 s gives 1.1.
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    // Decimal megabytes: 104,857,600 bytes in 0.1 s are about 1,049 MB/s.
    state.counters["ours_MB_per_s"] = double(kLargeBody) / turns.Ours() / 1e6;
}

void BM_BundleStreamAgainstLocalFile(benchmark::State& state)
{
    const std::string& path = s_BundlePath;
    const std::string url = Server().Url("/bench.bundle?chunk=4096");
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { StreamedBundle(url); }, [&] { LocalFileBundle(path); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    // Counts the unpacked payload, not the compressed bytes sent, so the value can be higher than
    // the transfer rate itself.
    state.counters["stream_MB_per_s"] = double(kBundlePayload) / turns.Ours() / 1e6;
    state.counters["file_MB_per_s"] = double(kBundlePayload) / turns.Reference() / 1e6;
}
}

BENCHMARK(BM_WWWDownloadAgainstCurlEasy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundleStreamAgainstLocalFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadId();
    // The folder comes first, since the bundle is written into it and the server serves it.
    s_Folder = MakeWebTestFolder();
    testclasses::EnsureObjectModel();
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    // Needed by WriteBundle, which builds the serialized file under "mem:/" before packing it.
    GetFileSystem()->AcquireMemoryFileSystem();
    CreateAsyncReadManager();
    // A fixture file is written through a throwaway manager of its own, before the real one.
    s_BundlePath = WriteBundle();
    CreatePersistentManager();
    CreateAssetBundleManager();
    // Done once here, before any transfer, since global setup should not happen while other
    // threads use libcurl.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Reads the counter called "ratio" from the named run, so both strings have to match those the
    // benchmark sets.
    reporter.CounterTimeRatio("BM_WWWDownloadAgainstCurlEasy", "ratio", "curl_easy_perform into a vector (100 MiB, medians)",
                              TimeGoal::AtMost(1.1));
    reporter.CounterTimeRatio("BM_BundleStreamAgainstLocalFile", "ratio", "the same LZ4 bundle loaded from a local file (medians)",
                              TimeGoal::None("reported: the stream's and the file's MB/s in the run's counters"));
    benchmark::Shutdown();
    // Teardown runs against the order of creation: the bundles go while their manager exists, and
    // the managers before the async reads they were created after.
    UnloadAllAssetBundles(true);
    DestroyAssetBundleManager();
    DestroyPersistentManager();
    DestroyAsyncReadManager();
    // The server is stopped before the folder it serves is removed.
    Server().Stop();
    RemoveWebTestFolder(s_Folder);
    return 0;
}
