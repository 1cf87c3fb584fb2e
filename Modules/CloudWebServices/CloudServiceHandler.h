#pragma once
// Everything the cloud services keep for one service type: the service folder
// "<persistent data>/Tovan/<owner>/<service name>" with its "ArchivedEvents" folder of stored
// sessions, the dispatch configuration, the single worker, the session event queue, the
// dispatcher with its upload request, the download queue and the listener that hears back.
// Shared by reference count; the manager's map holds the creation reference.
// Threads: operations on the caller's thread (the main thread, except QueueEvent, AddRef and
// Release, which any thread may call); file and network work runs as jobs on the worker.
#include <atomic>
#include <cstdint>
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/CloudWebRequest.h"
#include "Modules/CloudWebServices/DispatchConfig.h"
#include "Modules/CloudWebServices/SessionDispatcher.h"
#include "Modules/CloudWebServices/SessionEventQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class CloudDownloadRequest;
struct QueuedEvent;

enum CloudServiceType : int32_t
{
    kCloudServiceUnknown = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditor = 2,
    kCloudServiceTypeCount = 3,
};

const char* GetCloudServiceName(int32_t type);

class CloudServiceListener
{
public:
    // Main thread, once per finished download.
    virtual void OnDownloadComplete(const core::string& fileName, const core::string& entityTag, bool changed, uint32_t responseCode) = 0;
    // Worker thread, once per asynchronous read.
    virtual void OnFileRead(const core::string& fileName, const core::string& content, bool success) = 0;
    virtual ~CloudServiceListener() = default;
};

class CloudServiceHandler
{
public:
    static constexpr uint32_t kDeleteArchivedEvents = 1;
    static constexpr uint32_t kDeleteServiceFolder = 2;
    static constexpr size_t kDispatchBufferSize = 2048;

    CloudServiceHandler();
    // Only through Release.
    ~CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    void SetServiceType(int32_t type);
    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that brings the count to 0 shuts the handler down and destroys it.
    void Release();

    // False when already initialised, or for an owner text that is not one plain path
    // component (it names a folder that is deleted recursively).
    bool Init(const core::string& owner, uint32_t deleteFlags);
    // The worker reads the listener for its file reads: it is published atomically, and once
    // this returns no call into the previous listener is still running.
    void SetListener(CloudServiceListener* listener);
    // Once the worker runs, the record is published as a new copy (the dispatcher's jobs and the
    // transfer thread may be reading the previous one) and the headers reach the upload request
    // through a job, since the worker owns that request.
    bool SetDispatchConfig(const DispatchConfig& config, const dynamic_array<CloudRequestHeader>& headers);
    bool StartSessionQueue(const core::string& sessionHeader, int32_t maximumEvents, int32_t flushIntervalSeconds)
    {
        return m_Queue.Start(sessionHeader, maximumEvents, flushIntervalSeconds);
    }
    bool PauseSessionQueue(bool flushNow) { return m_Queue.Pause(flushNow); }
    bool StopSessionQueue() { return m_Queue.Stop(); }
    bool QueueEvent(QueuedEvent* event) { return m_Queue.QueueEvent(event); }
    bool Flush();
    bool StopDispatcher() { return m_Dispatcher.Stop(); }
    void ResetRetryDelay() { m_Dispatcher.ResetRetry(); }

    // Files directly in the service folder; names are relative, without "..".
    bool ReadFile(const core::string& name, core::string& out);
    bool ReadFileAsync(const core::string& name);
    bool WriteFile(const core::string& name, const core::string& text);
    bool DownloadFile(const core::string& name, const core::string& url, const dynamic_array<CloudRequestHeader>& headers,
                      const core::string& body);

    // Per frame, main thread; true when the manager shall stop calling it.
    bool Update();

    bool IsInitialized() const { return m_Initialized.load(std::memory_order_acquire) != 0; }
    int32_t GetServiceType() const { return m_ServiceType; }
    const core::string& GetServiceFolder() const { return m_ServiceFolder; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    const DispatchConfig& GetDispatchConfig() const { return *m_CurrentConfig.load(std::memory_order_acquire); }
    SessionEventQueue& GetQueue() { return m_Queue; }
    SessionDispatcher& GetDispatcher() { return m_Dispatcher; }
    CloudWebRequest& GetUploadRequest() { return m_UploadRequest; }
    CloudJobScheduler& GetScheduler() { return m_Scheduler; }
    size_t GetDownloadCount() const { return m_Downloads.size(); }

private:
    struct HeaderJob
    {
        dynamic_array<CloudRequestHeader> headers{kMemCloudService};
        CloudServiceHandler* handler = nullptr;
    };
    static void HeaderJobFunction(void* job);
    struct ReadJob
    {
        core::string fileName{kMemString};
        CloudServiceHandler* handler = nullptr;
    };
    static void ReadJobFunction(void* job);
    void ShutdownHandler();
    void ServiceDownloads();
    void StartFirstDownload();
    bool ServicePath(const core::string& name, core::string& path) const;

    int32_t m_ServiceType = kCloudServiceUnknown;
    core::string m_Owner{kMemString};
    core::string m_ServiceName{kMemString};
    core::string m_ServiceFolder{kMemString};
    core::string m_ArchiveFolder{kMemString};
    DispatchConfig m_Config;
    std::atomic<const DispatchConfig*> m_CurrentConfig{&m_Config};
    // Every record published while the worker ran; freed with the handler.
    dynamic_array<DispatchConfig*> m_PublishedConfigs{kMemCloudService};
    CloudJobScheduler m_Scheduler;
    CloudWebRequest m_UploadRequest;
    SessionEventQueue m_Queue;
    SessionDispatcher m_Dispatcher;
    char* m_DispatchBuffer = nullptr;
    std::atomic<int32_t> m_Initialized{0};
    std::atomic<int32_t> m_ReferenceCount{1};
    dynamic_array<CloudDownloadRequest*> m_Downloads{kMemCloudService};
    std::atomic<CloudServiceListener*> m_Listener{nullptr};
    // Worker calls into the listener under way.
    std::atomic<int32_t> m_ListenerCallsInFlight{0};
};

// Whether a text can stand as one component of a path: non-empty, no "/", "\" or NUL, not "."
// or "..".
bool IsPlainPathComponent(const core::string& text);
// Whether a name can be joined to a folder and stay inside it: relative, no ".." component.
bool IsContainedRelativePath(const core::string& name);
