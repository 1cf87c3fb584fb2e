#pragma once
// The sending side of a cloud service handler: picks a session (one the queue just flushed, or a
// stored session folder), posts its events in batches to the endpoint of the session's type,
// retries failed posts on the configured delays with the same body and "data_block_id", paces
// long runs of requests, drops expired sessions, and removes the folders that were sent (a folder
// that cannot be removed gets a done file and is reported once).
// Threads: the sending steps run as jobs on the handler's worker; OnDownloadFinished on the
// transfer's thread touches only the retry fields (atomics) or schedules the continue job;
// Init, Start, Pause, Stop, Shutdown, WakeUp, Update and ResetRetry run on the main thread.
#include <atomic>
#include <cstdint>
#include <map>
#include "Modules/CloudWebServices/DispatchConfig.h"
#include "Modules/CloudWebServices/DownloadTarget.h"
#include "Modules/CloudWebServices/SessionEventQueue.h"
#include "Modules/CloudWebServices/SessionRecord.h"

class CloudJobScheduler;
class CloudWebRequestInterface;

class SessionDispatcher final : public SessionEventQueueListener, public DownloadTargetListener
{
public:
    enum State : uint32_t
    {
        kNotInitialized = 0,
        kRunning = 1,
        kPaused = 2,
        kStopped = 3,
    };

    explicit SessionDispatcher(CloudWebRequestInterface* request);

    bool Init(const core::string& archiveFolder, char* scratchBuffer, size_t scratchSize, CloudJobScheduler* scheduler);
    bool Start(const DispatchConfig* config);
    // Replaces the record the running dispatcher reads from its next use on (the old one must
    // stay alive: a job may still hold it).
    void UseConfig(const DispatchConfig* config)
    {
        if (GetState() != kNotInitialized)
            m_Config.store(config, std::memory_order_release);
    }
    bool Pause();
    bool Stop();
    bool Shutdown();
    void WakeUp();
    void Update();
    void ResetRetry();
    // The folder that deletion reports give their paths relative to (the persistent-data folder).
    void SetReportBase(const core::string& base) { m_ReportBase = base; }

    void OnSessionOpened(SessionRecord* record) override;
    void OnSessionFlushed(SessionRecord* record) override;
    void OnDownloadFinished(DownloadTarget* target) override;

    uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    bool IsIdle() const { return m_Idle.load(std::memory_order_acquire); }
    int32_t GetPendingDelay() const { return m_PendingDelay.load(std::memory_order_acquire); }
    uint64_t GetRetryIndex() const { return m_RetryIndex.load(std::memory_order_acquire); }
    // Type-3 sessions whose stored address names no configured endpoint: dropped unsent.
    uint32_t GetForeignSessionsDropped() const { return m_ForeignSessionsDropped.load(std::memory_order_relaxed); }
    // Folder names whose deletion failed, with their failed attempts. Worker thread only.
    const std::map<core::string, int32_t>& GetUndeletableFolders() const { return m_Undeletable; }

    // The disk side (worker thread; public for the scan's tests).
    SessionRecord* FindNextSession();
    bool RemoveSessionFolder(SessionRecord& record);
    static void ParseSessionStamp(const char* folderName, uint64_t& stamp, uint32_t& seconds, uint16_t& counter);

private:
    static void SendPendingJob(void* self);
    static void RetryJob(void* self);
    static void ContinueJob(void* self);
    static void ReleaseStrandedJob(void* self);

    bool IsSending() const
    {
        const uint32_t state = GetState();
        return state == kRunning || state == kPaused;
    }
    const DispatchConfig& Config() const { return *m_Config.load(std::memory_order_acquire); }
    int32_t SessionTypeOf(const SessionRecord& record) const;
    bool IsConfiguredEndpoint(const core::string& url) const;
    void Schedule(void (*job)(void*));

    void SendPending();
    void BeginSession(SessionRecord& record);
    void ReleaseSession(SessionRecord& record);
    void FinishSession(SessionRecord& record);
    uint64_t PostNextRequest(SessionRecord& record);
    void SetRequestHeaders();
    void PostRequest();
    void ScheduleRetry();
    void RetryRequest();
    void ContinueAfterRequest();
    void ReleaseStranded();
    void ReturnUnsentEvents(SessionRecord& record);

    bool ScanListing(uint32_t now, SessionRecord*& found);
    void DiagnoseSessionFolder(SessionRecord& record, const core::string& path);
    bool HasDoneFile(const SessionRecord& record) const;
    void CreateDoneFile(const SessionRecord& record);
    void ReportUndeletableSession(SessionRecord& record);
    core::string ReportedPath(const core::string& folder) const;

    std::atomic<uint32_t> m_State{kNotInitialized};
    std::atomic<const DispatchConfig*> m_Config{nullptr};
    core::string m_ArchiveFolder{kMemString};
    core::string m_ReportBase{kMemString};
    std::atomic<CloudJobScheduler*> m_Scheduler{nullptr};
    core::string m_OpenSessionName{kMemString};
    std::atomic<bool> m_Idle{true};
    char* m_ScratchBuffer = nullptr;
    size_t m_ScratchSize = 0;
    uint64_t m_EventsInRequest = 0;
    uint64_t m_RejectedEvents = 0;
    uint64_t m_RetryCount = 0;
    std::atomic<uint64_t> m_RetryIndex{0};
    std::atomic<int32_t> m_FailureTime{0};
    std::atomic<int32_t> m_PendingDelay{0};
    uint32_t m_ContinuousRequests = 0;
    uint32_t m_ExpiredSessionsDropped = 0;
    CloudWebRequestInterface* m_Request;
    DownloadTarget m_DownloadTarget;
    core::string m_RequestBody{kMemString};
    std::atomic<SessionRecord*> m_SessionInFlight{nullptr};
    SessionRecord m_ScanRecord;
    std::map<core::string, int32_t> m_Undeletable;
    // A completion that came while the dispatcher was stopped: 1 delivered, 2 to be retried.
    // Start sends the stranded session back to its folder.
    std::atomic<int32_t> m_StrandedCompletion{0};
    int32_t m_StrandedToRelease = 0;
    std::atomic<uint32_t> m_ForeignSessionsDropped{0};
};
