#pragma once
// What the cloud service tests share: a fixture with a file system on a temporary folder (the
// persistent-data folder lives inside it), the web request module running, fake wall and
// start-up clocks, and its own loopback server (tools/webtest/server.py) whose /collect routes
// record what the handlers post.
#include <mutex>
#include <string>
#include <vector>
#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Runtime/Testing/FakeClock.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/WebTestServer.h"

struct QueuedEvent;

struct CollectedRequest
{
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The header's value, empty when it was not sent.
    std::string Header(const std::string& name) const;
};

class RecordingListener final : public CloudServiceListener
{
public:
    struct Download
    {
        std::string fileName;
        std::string entityTag;
        bool changed;
        uint32_t code;
    };
    void OnDownloadComplete(const core::string& fileName, const core::string& entityTag, bool changed, uint32_t responseCode) override;
    void OnFileRead(const core::string& fileName, const core::string& content, bool success) override {}
    std::vector<Download> Downloads();

private:
    std::mutex m_Mutex;
    std::vector<Download> m_Downloads;
};

class CloudFixture : public LocalDiskFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Url(const std::string& path) const { return server.Url(path); }
    // GETs a route of the server directly (libcurl, outside the engine).
    std::string Fetch(const std::string& path) const;
    std::vector<CollectedRequest> Collected(const std::string& name) const;
    void Script(const std::string& name, const std::string& codes) const;

    // A new initialised "Analytics" handler for owner "proj"; the test releases it.
    CloudServiceHandler* MakeHandler(uint32_t deleteFlags = 0);
    // One frame of main-thread work: the web requests' pump and the handler's update.
    void Pump(CloudServiceHandler* handler);
    // Pumps until the condition holds; false after the bound.
    template<class Condition>
    bool PumpUntil(CloudServiceHandler* handler, Condition condition, double seconds = 20.0);

    std::string PersistentFolder() const { return At("persistent"); }
    std::string ArchiveFolder() const { return At("persistent/Tovan/proj/Analytics/ArchivedEvents"); }
    std::vector<std::string> SessionFolders() const;
    static QueuedEvent* MakeEvent(const std::string& text, uint32_t groupKind = 0, const std::string& groupKey = "");

    WebTestServer server;
    FakeClock wallClock{1700000000.0};
    FakeClock startupClock{100.0};
};

bool WaitBriefly();

template<class Condition>
bool CloudFixture::PumpUntil(CloudServiceHandler* handler, Condition condition, double seconds)
{
    for (double waited = 0.0; waited < seconds; waited += 0.002)
    {
        Pump(handler);
        if (condition())
            return true;
        WaitBriefly();
    }
    return false;
}
