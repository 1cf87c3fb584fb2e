#pragma once
// One queued download of a cloud service handler: a file target inside the service folder with
// its own request, the file name, the body to post (none: a GET) and, once answered, the entity
// tag and whether the content changed against the tag the caller sent in "If-None-Match".
// Threads: main thread; the transfer fills the file from its own thread.
#include "Modules/CloudWebServices/CloudWebRequest.h"
#include "Modules/CloudWebServices/DownloadTarget.h"

class CloudDownloadRequest final : public FileDownloadTarget
{
public:
    // What one download may write; a larger body fails and keeps the previous file.
    static constexpr uint64_t kMaximumDownloadBytes = 1u << 20;

    CloudDownloadRequest();
    ~CloudDownloadRequest() override;

    bool SetFileName(const core::string& folder, const core::string& name);
    // POST with the body, GET without one; false when no transfer was started.
    bool Start();
    // The transfer ended (or never started).
    bool IsFinished() const;

    CloudWebRequest request;
    core::string entityTag{kMemString};
    bool changed = true;
    bool startFailed = false;
    core::string fileName{kMemString};
    core::string body{kMemString};
};
