#pragma once
// The crash reporter: every distinct script exception the player logs is posted once as a crash
// report, and its repeats are counted and posted with the count at the next flush (quit, session
// pause, stop). An occurrence stays counted until a post of it has been answered with a 2xx
// status, so a refused or failed post is sent again by the next flush; at most four posts are in
// flight. More than 100 distinct exceptions, or more than 10000 repeats of one between two
// flushes, stop the reporter for good.
//
// Threads: exceptions arrive on whatever thread logged them. The log observer finds the reporter
// through a published reference taken under a lock for the call, so the main thread may withdraw
// and free the reporter while other threads log. The table is guarded by a recursive mutex.
// Posts are started and collected on the main thread only: an exception first seen on another
// thread is posted by a job handed to the main thread, and a stop there leaves the unregistration
// and the flush to the main thread.
#include <atomic>
#include <cstdint>
#include <map>
#include "Modules/CrashReporting/CrashReport.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"

class TovanWebRequest;
struct LogRecord;

class CrashReporter
{
public:
    static constexpr size_t kMaxEntries = 100;
    static constexpr uint32_t kMaxRepeats = 10000;
    static constexpr size_t kMaxPostsInFlight = 4;
    static constexpr int32_t kExceptionLogType = 4;

    // Main thread. Posts to addressBase + "/" + projectId; the caller has checked both.
    CrashReporter(const core::string& addressBase, const core::string& projectId, uint64_t sessionId);

    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the reporter; the main thread stops it before giving up its own.
    void Release();

    // Any thread; only exceptions count.
    void ReportException(const char* message, size_t messageLength, const char* stackTrace, size_t stackLength, int32_t logType);
    // Main thread: posts every entry with unposted occurrences; answers how many posts started.
    uint32_t Flush();
    // Final: leaves the notifications and flushes once (on the main thread).
    void Stop();

    bool IsActive() const { return m_Active.load(std::memory_order_acquire); }
    bool GetCaptureExceptions() const { return m_CaptureExceptions.load(std::memory_order_relaxed); }
    void SetCaptureExceptions(bool capture) { m_CaptureExceptions.store(capture, std::memory_order_relaxed); }
    const core::string& GetReportAddress() const { return m_ReportAddress; }
    uint64_t GetSessionId() const { return m_SessionId; }
    size_t GetEntryCount();
    size_t GetPostsInFlight();

    // The log observer (global log-message observers); registered once by the manager.
    static void OnLogMessage(const LogRecord& record, int32_t logType, bool onMainThread);

private:
    struct Entry
    {
        CrashReport report;
        // Occurrences no post has carried yet.
        uint32_t unposted = 1;
        uint32_t postsInFlight = 0;
        // Seen first off the main thread: the main thread's next job posts it.
        bool awaitingFirstPost = false;
    };
    struct Post
    {
        TovanWebRequest* request;
        ReportKey key;
        uint32_t count;
    };

    ~CrashReporter();
    void RegisterCallbacks();
    void UnregisterCallbacks();
    // With the mutex held.
    bool PostEntry(const ReportKey& key, Entry& entry);
    void CollectFinishedPosts();
    uint32_t FlushLocked();
    void StopOnMainThread();

    static void PostAwaitingJob(void* reporter);
    static void StopJob(void* reporter);
    static void OnQuit(const void* reporter);
    static void OnScriptsReloaded(const void* reporter);
    // The reporter the log observer reaches: published with a reference of its own.
    static void Publish(CrashReporter* reporter);
    static CrashReporter* AcquirePublished();

    std::atomic<int32_t> m_ReferenceCount{1};
    std::atomic<bool> m_Active{true};
    std::atomic<bool> m_CaptureExceptions{true};
    bool m_Registered = false;
    core::string m_ReportAddress{kMemString};
    core::string m_ProjectId{kMemString};
    uint64_t m_SessionId = 0;
    Mutex m_Mutex;
    CrashReport m_Template;
    std::map<ReportKey, Entry> m_Entries;
    dynamic_array<Post> m_Posts{kMemDefault};
};
