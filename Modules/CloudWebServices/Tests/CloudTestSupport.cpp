/*
 * Shared ground for the cloud service tests: a fixture that starts the local test server, points
 * the service at a temporary disk folder and at fake clocks, and takes it all down again. Tests
 * drive a handler by calling Pump over and over, which moves the web requests and then the
 * handler. What the server received is fetched back with plain curl, outside the web request code
 * under test, and parsed into CollectedRequest entries. RecordingListener guards its list with a
 * mutex, so reports and reads may come from different threads.
 */
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include <curl/curl.h>
#include <dirent.h>
#include <cstdlib>
#include "Modules/CloudWebServices/CloudEnvironment.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/TovanWebRequest/Tests/WebRequestSession.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"

namespace
{
size_t AppendBody(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    // curl takes any other number than the bytes it handed over as an error and breaks off the
    // transfer.
    return size * count;
}
}

// The constant true lets the wait stand inside a loop condition.
bool WaitBriefly()
{
    Thread::Sleep(0.002);
    return true;
}

std::string CollectedRequest::Header(const std::string& name) const
{
    for (const auto& header : headers)
    {
        // Compares the spelling exactly, case included, and the first match wins. A missing header
        // and an empty one both give an empty string.
        if (header.first == name)
            return header.second;
    }
    return std::string();
}

void RecordingListener::OnDownloadComplete(const core::string& fileName, const core::string& entityTag, bool changed, uint32_t responseCode)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Downloads.push_back(Download{fileName.c_str(), entityTag.c_str(), changed, responseCode});
}

// Returns a copy made under the lock, so the caller can go through it while further reports
// arrive.
std::vector<RecordingListener::Download> RecordingListener::Downloads()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Downloads;
}

void CloudFixture::SetUp()
{
    LocalDiskFixture::SetUp();
    const char* source = getenv("TOVAN_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TOVAN_SOURCE_DIR is not set: the test server tools/webtest/server.py cannot be found";
    ASSERT_TRUE(server.Start(std::string(source) + "/tools/webtest/server.py", {})) << "the test server did not start";
    SetCloudBaseFolders(core::string(PersistentFolder().c_str()), core::string());
    // The service is given the addresses of this fixture's clocks; TearDown has to take them back
    // before the fixture is destroyed.
    SetCloudClocks(&FakeClock::Read, &wallClock, &FakeClock::Read, &startupClock);
    webtests::StartWebRequests();
}

void CloudFixture::TearDown()
{
    // Web requests stop before the clocks, folders and server they may still use are withdrawn.
    webtests::StopWebRequests();
    GetWebRequestModule().Shutdown();
    SetCloudClocks(nullptr, nullptr, nullptr, nullptr);
    SetCloudBaseFolders(core::string(), core::string());
    server.Stop();
    LocalDiskFixture::TearDown();
}

std::string CloudFixture::Fetch(const std::string& path) const
{
    std::string body;
    CURL* curl = curl_easy_init();
    const std::string url = server.Url(path);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // The star turns proxies off for every host, so a proxy set in the environment can't catch
    // requests to the local server.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return body;
}

std::vector<CollectedRequest> CloudFixture::Collected(const std::string& name) const
{
    std::vector<CollectedRequest> requests;
    const std::string text = Fetch("/collected/" + name);
    JSONAllocator allocator;
    JSONDocument document{&allocator, 4096, &allocator};
    document.Parse(text.c_str(), text.size());
    // A fetch that failed leaves an empty text, which RapidJSON reports as a parse error, so it
    // shows up here as a test failure and not as an empty list.
    if (document.HasParseError() || !document.IsArray())
    {
        ADD_FAILURE() << "the server's record is no JSON array: " << text;
        return requests;
    }
    for (const auto& entry : document.GetArray())
    {
        CollectedRequest request;
        request.method = entry["method"].GetString();
        // Copied with its length, because a request body may contain zero bytes that would cut a C
        // string short.
        request.body.assign(entry["body"].GetString(), entry["body"].GetStringLength());
        for (const auto& header : entry["headers"].GetObject())
            request.headers.emplace_back(header.name.GetString(), header.value.GetString());
        requests.push_back(request);
    }
    return requests;
}

// Name and codes are put into the URL unescaped, and the server's answer is dropped.
void CloudFixture::Script(const std::string& name, const std::string& codes) const { Fetch("/script/" + name + "?codes=" + codes); }

CloudServiceHandler* CloudFixture::MakeHandler(uint32_t deleteFlags)
{
    CloudServiceHandler* handler = TOVAN_NEW(CloudServiceHandler, kMemCloudService)();
    handler->SetServiceType(kCloudServiceAnalytics);
    // A failed Init marks the test as failed but still returns the handler, so the caller releases
    // it in either case.
    EXPECT_TRUE(handler->Init(core::string("proj"), deleteFlags));
    return handler;
}

void CloudFixture::Pump(CloudServiceHandler* handler)
{
    webtests::PumpWebRequests();
    // With a null handler only the web requests move on.
    if (handler != nullptr)
        handler->Update();
}

std::vector<std::string> CloudFixture::SessionFolders() const
{
    std::vector<std::string> names;
    DIR* directory = opendir(ArchiveFolder().c_str());
    // A folder that doesn't exist yet gives the same empty list as one without sessions.
    if (directory == nullptr)
        return names;
    while (dirent* entry = readdir(directory))
    {
        // Leaves out "." and ".." along with other dot names. The rest comes in the order of the
        // directory, which isn't sorted.
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(directory);
    return names;
}

QueuedEvent* CloudFixture::MakeEvent(const std::string& text, uint32_t groupKind, const std::string& groupKey)
{
    QueuedEvent* event = QueuedEvent::Create();
    event->text = text.c_str();
    event->groupKind = groupKind;
    event->groupKey = groupKey.c_str();
    return event;
}
