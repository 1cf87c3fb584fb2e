/*
 * Collects exceptions in a table keyed by a hash of message and stack trace, and sends them as
 * JSON web requests. OnLogMessage takes a reference to the published reporter and calls
 * ReportException, which adds an entry or counts a repeat; PostEntry moves an entry's count into a
 * request, and CollectFinishedPosts gives the count back when the request failed. m_Mutex guards
 * the table and the list of posts, while reference counts keep the reporter alive for log calls
 * and main-thread jobs. Stop withdraws the callbacks first, then starts the last posts and clears
 * the table.
 */
#include "Modules/CrashReporting/CrashReporter.h"
#include <cstring>
#include "Modules/TovanConnect/MainThreadPost.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/UploadHandler.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Modules/TovanWebRequest/WebTransport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// A non-null pointer here owns one reference. AcquirePublished adds its own under the same mutex,
// so a withdrawal cannot free the reporter between reading the pointer and counting the use.
struct PublishedReporter
{
    Mutex mutex;
    CrashReporter* reporter = nullptr;
};

PublishedReporter& Published()
{
    static PublishedReporter s_Published;
    return s_Published;
}

CrashReporter& ReporterOf(const void* userData) { return *static_cast<CrashReporter*>(const_cast<void*>(userData)); }
} // namespace

CrashReporter::CrashReporter(const core::string& addressBase, const core::string& projectId, uint64_t sessionId)
    : m_ProjectId(projectId), m_SessionId(sessionId)
{
    // Address and template are set before RegisterCallbacks publishes the reporter, since from
    // then on another thread may already report through it.
    m_ReportAddress = addressBase + "/" + projectId;
    m_Template = BuildCrashReportTemplate(projectId, sessionId);
    RegisterCallbacks();
}

CrashReporter::~CrashReporter()
{
    // The main thread stops a reporter before it gives up its reference; a reporter still
    // active here is being dropped on the main thread without a stop.
    if (IsActive() && IsMainThread())
        StopOnMainThread();
    for (const Post& post : m_Posts)
        post.request->Release();
}

void CrashReporter::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~CrashReporter();
        TOVAN_FREE(kMemDefault, this);
    }
}

void CrashReporter::RegisterCallbacks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    (void)callbacks.willQuit.Register(&CrashReporter::OnQuit, this);
    (void)callbacks.unraised37.Register(&CrashReporter::OnQuit, this);
    (void)callbacks.didReloadScriptDomain.Register(&CrashReporter::OnScriptsReloaded, this);
    Publish(this);
    m_Registered = true;
}

void CrashReporter::UnregisterCallbacks()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.willQuit.Unregister(&CrashReporter::OnQuit, this);
    callbacks.unraised37.Unregister(&CrashReporter::OnQuit, this);
    callbacks.didReloadScriptDomain.Unregister(&CrashReporter::OnScriptsReloaded, this);
    Mutex::AutoLock lock(Published().mutex);
    // Publish may have put a newer reporter here and released this one's reference already; then
    // nothing is left to give back.
    if (Published().reporter == this)
    {
        Published().reporter = nullptr;
        // The published reference; the caller holds another, so this is never the last.
        m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void CrashReporter::Publish(CrashReporter* reporter)
{
    reporter->AddRef();
    CrashReporter* previous = nullptr;
    {
        Mutex::AutoLock lock(Published().mutex);
        previous = Published().reporter;
        Published().reporter = reporter;
    }
    // Released after the lock has gone, because a last release runs the destructor, which can take
    // the same mutex again.
    if (previous != nullptr)
        previous->Release();
}

CrashReporter* CrashReporter::AcquirePublished()
{
    Mutex::AutoLock lock(Published().mutex);
    CrashReporter* reporter = Published().reporter;
    if (reporter != nullptr)
        reporter->AddRef();
    return reporter;
}

void CrashReporter::OnLogMessage(const LogRecord& record, int32_t logType, bool)
{
    // Other log types are common and cost only this test: nothing is copied for them.
    if (logType != kExceptionLogType)
        return;
    CrashReporter* reporter = AcquirePublished();
    if (reporter == nullptr)
        return;
    const char* message = record.message != nullptr ? record.message : "";
    const char* stackTrace = record.stackTrace != nullptr ? record.stackTrace : "";
    reporter->ReportException(message, strlen(message), stackTrace, strlen(stackTrace), logType);
    reporter->Release();
}

void CrashReporter::OnQuit(const void* reporter) { (void)ReporterOf(reporter).Flush(); }

void CrashReporter::OnScriptsReloaded(const void*)
{
    (void)GetGlobalCallbacks().logMessageObservers.RegisterOnce(&CrashReporter::OnLogMessage);
}

void CrashReporter::ReportException(const char* message, size_t messageLength, const char* stackTrace, size_t stackLength,
    int32_t logType)
{
    if (logType != kExceptionLogType || !IsActive() || !GetCaptureExceptions())
        return;
    const ReportKey key = HashCrashReport(message, messageLength, stackTrace, stackLength);
    Mutex::AutoLock lock(m_Mutex);
    // Asked again under the lock: a stop may have cleared the table since the first test, and a
    // stopped reporter takes no new entries.
    if (!IsActive())
        return;
    const auto found = m_Entries.find(key);
    if (found != m_Entries.end())
    {
        ++found->second.unposted;
        // Once a first post has set unposted to 0, repeats 1 to 10000 are counted and the 10001st
        // stops the reporter. Stop may clear the table, so found must not be used after it.
        if (found->second.unposted > kMaxRepeats || m_Entries.size() > kMaxEntries)
            Stop();
        return;
    }
    Entry& entry = m_Entries[key];
    entry.report = BuildCrashReport(m_Template, message, messageLength, stackTrace, stackLength);
    if (IsMainThread())
    {
        (void)PostEntry(key, entry);
    }
    else
    {
        // The flag lets one job handle every entry that waits. The job gets its own reference,
        // since the reporter may be released before the main thread runs it.
        entry.awaitingFirstPost = true;
        AddRef();
        PostToMainThread(&CrashReporter::PostAwaitingJob, this);
    }
    if (m_Entries.size() > kMaxEntries)
        Stop();
}

void CrashReporter::PostAwaitingJob(void* userData)
{
    CrashReporter& reporter = *static_cast<CrashReporter*>(userData);
    {
        // The lock ends with this block, before Release, which may destroy the reporter and the
        // mutex in it.
        Mutex::AutoLock lock(reporter.m_Mutex);
        if (reporter.IsActive())
            for (auto& item : reporter.m_Entries)
                if (item.second.awaitingFirstPost)
                    (void)reporter.PostEntry(item.first, item.second);
    }
    reporter.Release();
}

// Needs the mutex and the main thread. A false answer leaves unposted as it was, for a later flush
// to try; on success the count moves to the post, so three repeats give counter 3, a Post with
// count 3 and unposted 0.
bool CrashReporter::PostEntry(const ReportKey& key, Entry& entry)
{
    entry.awaitingFirstPost = false;
    CollectFinishedPosts();
    if (m_Posts.size() >= kMaxPostsInFlight)
        return false;
    TovanWebRequest* request = GetWebRequestModule().CreateWebRequest();
    if (request == nullptr)
        return false;
    entry.report.counter = entry.unposted;
    core::string body(kMemTempAlloc);
    entry.report.ToJSON(body);
    UploadHandlerRaw* upload = TOVAN_NEW(UploadHandlerRaw, kMemWebRequest)(body.c_str(), body.size());
    upload->SetContentType("application/json");
    request->SetUrl(m_ReportAddress.c_str());
    request->SetMethod(kWebMethodPost);
    (void)request->SetRequestHeader("Content-Type", "application/json");
    request->SetUploadHandler(upload);
    upload->Release();
    if (request->Begin() != 0)
    {
        request->Release();
        return false;
    }
    // The reporter keeps its reference until the answer is in.
    m_Posts.push_back(Post{request, key, entry.unposted});
    ++entry.postsInFlight;
    entry.unposted = 0;
    return true;
}

void CrashReporter::CollectFinishedPosts()
{
    // Runs from the back, so an erase shifts only posts already looked at.
    for (size_t i = m_Posts.size(); i-- > 0;)
    {
        const Post post = m_Posts[i];
        if (!post.request->IsDone())
            continue;
        const int64_t status = post.request->GetResponseCode();
        const bool delivered = post.request->GetState() == kWebRequestDone && status >= 200 && status < 300;
        const auto found = m_Entries.find(post.key);
        // The entry is gone only when a stop has cleared the table, since a flush keeps entries
        // with posts in flight.
        if (found != m_Entries.end())
        {
            --found->second.postsInFlight;
            // A refused post of 3 with 2 new repeats since then leaves 5 unposted.
            if (!delivered)
                found->second.unposted += post.count;
        }
        post.request->Release();
        m_Posts.erase(m_Posts.begin() + i);
    }
}

uint32_t CrashReporter::Flush()
{
    Mutex::AutoLock lock(m_Mutex);
    return FlushLocked();
}

uint32_t CrashReporter::FlushLocked()
{
    if (!IsMainThread())
        return 0;
    // The device id follows the user's tracking choice; it is read here, on the main thread.
    m_Template.deviceId = CurrentReportDeviceId();
    CollectFinishedPosts();
    uint32_t posted = 0;
    for (auto& item : m_Entries)
        if (item.second.unposted != 0 && PostEntry(item.first, item.second))
            ++posted;
    // Entries with nothing unposted and nothing in flight go, so their next occurrence is handled
    // as new; one still in flight stays to take its count back on failure.
    for (auto it = m_Entries.begin(); it != m_Entries.end();)
    {
        const bool settled = it->second.unposted == 0 && it->second.postsInFlight == 0;
        it = settled ? m_Entries.erase(it) : std::next(it);
    }
    return posted;
}

void CrashReporter::Stop()
{
    // The exchange lets just the first caller through, so the limits and the manager may both call
    // Stop.
    if (!m_Active.exchange(false))
        return;
    if (IsMainThread())
    {
        StopOnMainThread();
        return;
    }
    AddRef();
    PostToMainThread(&CrashReporter::StopJob, this);
}

void CrashReporter::StopJob(void* userData)
{
    CrashReporter& reporter = *static_cast<CrashReporter*>(userData);
    reporter.StopOnMainThread();
    reporter.Release();
}

void CrashReporter::StopOnMainThread()
{
    m_Active.store(false);
    // Withdrawn before the last posts start, so later log calls no longer find the reporter; calls
    // that already hold it meet the inactive flag.
    UnregisterCallbacks();
    Mutex::AutoLock lock(m_Mutex);
    // Once before leaving for good: what was counted is posted, then nothing is kept.
    for (auto& item : m_Entries)
        if (item.second.unposted != 0)
            (void)PostEntry(item.first, item.second);
    m_Entries.clear();
}

size_t CrashReporter::GetEntryCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries.size();
}

size_t CrashReporter::GetPostsInFlight()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Posts.size();
}
