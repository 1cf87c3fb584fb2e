/*
 * Posts the events of one session at a time, batch by batch, then moves on to the next session.
 * SendPending picks a session and posts its first batch; the end of the transfer calls
 * OnDownloadFinished, which schedules ContinueAfterRequest to drop what was sent and post the next
 * batch. A failed post stores a delay, and Update has to be called regularly to notice when it is
 * over and schedule the retry. A completion that arrives while sending is off is kept as a code
 * for the next Start. Init must come before Start.
 */
#include "Modules/CloudWebServices/SessionDispatcher.h"
#include <cstdlib>
#include <cstring>
#include "Modules/CloudWebServices/CloudEnvironment.h"
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/CloudWebRequest.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
const int32_t kDefaultRetryDelay = 60;

void SetHeader(CloudWebRequestInterface& request, const char* name, const core::string& value)
{
    request.SetRequestHeader(core::string(name, kMemString), value);
}

void SetCountHeader(CloudWebRequestInterface& request, const char* name, uint64_t value)
{
    SetHeader(request, name, FormatString("%u", unsigned(value)));
}

// Lower-case scheme and host of an absolute URL (user information and port left out); false
// for a text that is no absolute URL.
bool SplitSchemeAndHost(const core::string& url, core::string& scheme, core::string& host)
{
    const size_t separator = url.find("://");
    if (separator == core::string::npos || separator == 0)
        return false;
    scheme = url.substr(0, separator);
    size_t end = url.find_first_of("/?#", separator + 3);
    if (end == core::string::npos)
        end = url.size();
    core::string authority = url.substr(separator + 3, end - separator - 3);
    // The last "@" ends the user information, so an earlier one is not taken for the start of the
    // host: "u@v@Host:80" becomes "Host:80" here and "host" in the end.
    const size_t at = authority.rfind('@');
    if (at != core::string::npos)
        authority = authority.substr(at + 1);
    size_t hostEnd = authority.size();
    // A bracketed IPv6 host has colons of its own, so it ends at the bracket: "[a::b]:80" gives
    // "[a::b]".
    if (!authority.empty() && authority[0] == '[')
    {
        const size_t close = authority.find(']');
        hostEnd = close == core::string::npos ? authority.size() : close + 1;
    }
    else
    {
        const size_t colon = authority.rfind(':');
        if (colon != core::string::npos)
            hostEnd = colon;
    }
    host = authority.substr(0, hostEnd);
    // Scheme and host ignore case, so lowering them lets callers compare with ==. The cast is
    // needed because tolower is undefined for negative values other than EOF.
    for (size_t i = 0; i < scheme.size(); ++i)
        scheme[i] = char(tolower((unsigned char)scheme[i]));
    for (size_t i = 0; i < host.size(); ++i)
        host[i] = char(tolower((unsigned char)host[i]));
    return !host.empty();
}

// Client errors other than 408 (timeout) and 429 (too many requests) are not worth a resend, so
// they end the batch like a success: after a 404 the events are dropped, after a 503 they are
// retried.
bool IsDeliveredCode(int32_t code) { return code >= 400 && code <= 499 && code != 408 && code != 429; }
}

SessionDispatcher::SessionDispatcher(CloudWebRequestInterface* request) : m_Request(request), m_DownloadTarget(this) {}

bool SessionDispatcher::Init(const core::string& archiveFolder, char* scratchBuffer, size_t scratchSize, CloudJobScheduler* scheduler)
{
    if (GetState() != kNotInitialized)
        return false;
    m_ScratchBuffer = scratchBuffer;
    m_ScratchSize = scratchSize;
    m_Scheduler = scheduler;
    m_SessionInFlight.store(nullptr);
    m_ScanRecord.Reset();
    m_OpenSessionName.clear();
    m_ArchiveFolder = archiveFolder;
    m_ScanRecord.rootPath = archiveFolder;
    m_Request->SetDownloadTarget(&m_DownloadTarget);
    // Stored last with release order, so that a thread which acquires the new state also sees the
    // fields set above.
    m_State.store(kStopped, std::memory_order_release);
    return true;
}

bool SessionDispatcher::Start(const DispatchConfig* config)
{
    const uint32_t state = GetState();
    if (state == kNotInitialized)
        return false;
    if (state == kRunning)
        return true;
    // Only the pointer is kept, so the configuration must outlive its use here. A dispatcher that
    // is already running returns above and keeps its old one.
    m_Config.store(config, std::memory_order_release);
    // Non-zero when a request ended while sending was off: 1 for delivered, 2 for one to retry.
    // The exchange takes the code once. A session in flight without a code still has its
    // completion or retry to come, so no job is scheduled for it.
    const int32_t stranded = m_StrandedCompletion.exchange(0);
    m_State.store(kRunning, std::memory_order_release);
    if (stranded != 0)
    {
        m_StrandedToRelease = stranded;
        Schedule(&ReleaseStrandedJob);
    }
    else if (m_SessionInFlight.load() == nullptr)
        Schedule(&SendPendingJob);
    return true;
}

bool SessionDispatcher::Pause()
{
    uint32_t expected = kRunning;
    return m_State.compare_exchange_strong(expected, kPaused);
}

bool SessionDispatcher::Stop()
{
    if (!IsSending())
        return false;
    m_State.store(kStopped, std::memory_order_release);
    return true;
}

bool SessionDispatcher::Shutdown()
{
    if (GetState() == kNotInitialized)
        return false;
    m_State.store(kNotInitialized, std::memory_order_release);
    m_Scheduler = nullptr;
    return true;
}

void SessionDispatcher::WakeUp()
{
    if (GetState() != kNotInitialized)
        Schedule(&SendPendingJob);
}

void SessionDispatcher::Schedule(void (*job)(void*))
{
    CloudJobScheduler* scheduler = m_Scheduler.load(std::memory_order_acquire);
    if (scheduler != nullptr && GetState() != kNotInitialized)
        scheduler->Schedule(job, this);
}

void SessionDispatcher::SendPendingJob(void* self) { static_cast<SessionDispatcher*>(self)->SendPending(); }
void SessionDispatcher::RetryJob(void* self) { static_cast<SessionDispatcher*>(self)->RetryRequest(); }
void SessionDispatcher::ContinueJob(void* self) { static_cast<SessionDispatcher*>(self)->ContinueAfterRequest(); }
void SessionDispatcher::ReleaseStrandedJob(void* self) { static_cast<SessionDispatcher*>(self)->ReleaseStranded(); }

int32_t SessionDispatcher::SessionTypeOf(const SessionRecord& record) const
{
    if (record.typeText.empty())
        return Config().sessionType;
    // strtol stops at the first character that is no digit, so "3|..." gives 3. A text without a
    // leading number gives 0, which PostNextRequest sends to otherTypesUrl.
    return int32_t(strtol(record.typeText.c_str(), nullptr, 10));
}

bool SessionDispatcher::IsConfiguredEndpoint(const core::string& url) const
{
    core::string scheme(kMemTempAlloc), host(kMemTempAlloc);
    if (!SplitSchemeAndHost(url, scheme, host))
        return false;
    const core::string* endpoints[] = {&Config().typeOneUrl, &Config().otherTypesUrl};
    for (const core::string* endpoint : endpoints)
    {
        core::string endpointScheme(kMemTempAlloc), endpointHost(kMemTempAlloc);
        // Scheme and host must match the same endpoint, so http does not pass where https is
        // configured.
        if (SplitSchemeAndHost(*endpoint, endpointScheme, endpointHost) && endpointScheme == scheme && endpointHost == host)
            return true;
    }
    return false;
}

void SessionDispatcher::BeginSession(SessionRecord& record)
{
    m_Idle.store(false);
    record.inUse = true;
    record.heldByDispatcher = true;
    m_SessionInFlight.store(&record);
}

void SessionDispatcher::ReleaseSession(SessionRecord& record)
{
    record.Reset();
    m_SessionInFlight.store(nullptr);
    // Set last because OnSessionFlushed relies on this flag before it begins a session; set
    // earlier, it could let a session in whose m_SessionInFlight entry is then cleared.
    m_Idle.store(true);
}

// Nothing left to send: the folder goes and the session leaves the dispatcher.
void SessionDispatcher::FinishSession(SessionRecord& record)
{
    RemoveSessionFolder(record);
    ReleaseSession(record);
}

void SessionDispatcher::SendPending()
{
    // A posted session stays in m_SessionInFlight, so the next pass returns; one with nothing to
    // send is finished and the loop looks for another.
    for (;;)
    {
        if (m_SessionInFlight.load() != nullptr)
            return;
        if (!IsSending())
        {
            m_Idle.store(true);
            m_ContinuousRequests = 0;
            return;
        }
        SessionRecord* record = FindNextSession();
        if (record == nullptr)
        {
            m_Idle.store(true);
            m_ContinuousRequests = 0;
            return;
        }
        // Sending may have been switched off during the search. The record is given up unposted,
        // and the next pass sets the idle state.
        if (!IsSending())
        {
            record->Reset();
            continue;
        }
        BeginSession(*record);
        if (PostNextRequest(*record) == 0)
            FinishSession(*record);
    }
}

void SessionDispatcher::OnSessionOpened(SessionRecord* record) { m_OpenSessionName = record->folderName; }

void SessionDispatcher::OnSessionFlushed(SessionRecord* record)
{
    m_OpenSessionName.clear();
    if (!m_Idle.load() || !IsSending())
        return;
    BeginSession(*record);
    if (PostNextRequest(*record) == 0)
        FinishSession(*record);
}

// Answers the number of events in the request now posted or waiting to be. 0 means no completion
// will come, so the caller has to finish the session itself.
uint64_t SessionDispatcher::PostNextRequest(SessionRecord& record)
{
    const DispatchConfig& config = Config();
    // A batch whose every event was rejected is dropped and the next batch is tried.
    for (;;)
    {
        uint64_t taken = record.events.Size();
        // With 120 events and a limit of 50, successive batches take 50, 50 and 20; a limit of 0
        // takes all.
        if (config.maximumEventsPerRequest != 0 && config.maximumEventsPerRequest < taken)
            taken = config.maximumEventsPerRequest;
        if (taken == 0)
            return 0;
        const int32_t type = SessionTypeOf(record);
        if (type == 3)
        {
            // The address follows the bar. With no text after it the whole type text is tried, and
            // "3" or "3|" then fails the endpoint check for want of "://".
            const size_t bar = record.typeText.find('|');
            const core::string url =
                bar == core::string::npos || bar + 1 == record.typeText.size() ? record.typeText : record.typeText.substr(bar + 1);
            // Anything that can write the per-user folder can write this address: events go
            // only to the hosts the configuration names.
            if (!IsConfiguredEndpoint(url))
            {
                m_ForeignSessionsDropped.fetch_add(1, std::memory_order_relaxed);
                record.DropAllEvents();
                return 0;
            }
            m_Request->SetUrl(url);
            m_RequestBody = record.events.At(0)->text;
            // This type sends a single event as it stands, so one event is dropped on completion,
            // however large taken is.
            m_EventsInRequest = 1;
            m_RejectedEvents = 0;
        }
        else if (type == 1)
        {
            m_Request->SetUrl(config.typeOneUrl);
            m_EventsInRequest = record.BuildArrayRequestBody(size_t(taken), config.headerKey, config.eventsKey, m_RequestBody, m_RejectedEvents);
        }
        else
        {
            m_Request->SetUrl(config.otherTypesUrl);
            m_EventsInRequest = record.BuildLinesRequestBody(size_t(taken), config.commonKey, m_RequestBody, m_RejectedEvents);
        }
        if (m_RejectedEvents == taken)
        {
            record.DropSentEvents(size_t(taken));
            continue;
        }
        SetRequestHeaders();
        ++m_ContinuousRequests;
        // Either setting at 0 turns the pause off. With a limit of 10, the 11th request in a row
        // is prepared but not posted: it waits pauseSeconds like a failed one until Update
        // schedules its retry, and it counts as the first of the next run.
        if (config.maximumContinuousRequests != 0 && config.pauseSeconds != 0 && m_ContinuousRequests > config.maximumContinuousRequests)
        {
            m_ContinuousRequests = 1;
            // The time is stored before the delay, since Update reads the delay first and must not
            // pair a new delay with an old time.
            m_FailureTime.store(GetCloudSecondsSinceStartup());
            m_PendingDelay.store(int32_t(config.pauseSeconds));
            return m_EventsInRequest;
        }
        PostRequest();
        return m_EventsInRequest;
    }
}

// Runs once per body; a retry goes straight to PostRequest and keeps these headers, including the
// block id.
void SessionDispatcher::SetRequestHeaders()
{
    m_RetryCount = 0;
    CloudWebRequestInterface& request = *m_Request;
    SetHeader(request, "Accept", core::string("*/*", kMemString));
    SetHeader(request, "Content-Type", core::string("application/json", kMemString));
    SetCountHeader(request, "event_count", m_EventsInRequest);
    request.SetUploadData(m_RequestBody.c_str(), m_RequestBody.size());
    // The words go in as seeds and come out as the hash; with fixed seeds, equal bodies get equal
    // ids.
    uint64_t words[2] = {0, 0};
    SpookyHash::Hash128(m_RequestBody.c_str(), m_RequestBody.size(), &words[0], &words[1]);
    Hash128 hash;
    memcpy(hash.bytes, words, sizeof(hash.bytes));
    SetHeader(request, "data_block_id", Hash128ToString(hash));
    SetCountHeader(request, "expired_session_dropped", m_ExpiredSessionsDropped);
    m_ExpiredSessionsDropped = 0;
}

void SessionDispatcher::PostRequest()
{
    ++m_RetryCount;
    SetCountHeader(*m_Request, "data_retry_count", m_RetryCount);
    SetCountHeader(*m_Request, "continuous_request", m_ContinuousRequests);
    // Cleared before the post, because the completion may come from the transfer's thread and
    // reads HasFailed.
    m_DownloadTarget.Reset();
    // A post that cannot start gets no completion: it waits for its retry like a failed one.
    if (m_Request->Post())
        ScheduleRetry();
}

void SessionDispatcher::ScheduleRetry()
{
    const DispatchConfig* config = m_Config.load(std::memory_order_acquire);
    const size_t tableSize = config != nullptr ? config->retryDelays.size() : 0;
    uint64_t index = m_RetryIndex.load();
    // The index advances before it is used and stops at the last entry: after a success, a table
    // of 10, 20, 40 gives waits of 20, 40, 40. An entry must be above 0, which Update takes for
    // nothing pending.
    if (index + 1 < tableSize)
        ++index;
    m_RetryIndex.store(index);
    m_FailureTime.store(GetCloudSecondsSinceStartup());
    m_PendingDelay.store(tableSize == 0 ? kDefaultRetryDelay : int32_t(config->retryDelays[size_t(index)]));
}

// May run on the transfer's thread, so it does not touch the session record and passes the work on
// through atomics and a job.
void SessionDispatcher::OnDownloadFinished(DownloadTarget*)
{
    const int32_t code = m_Request->GetResponseCode();
    const bool retry = m_DownloadTarget.HasFailed() && !IsDeliveredCode(code);
    if (!IsSending())
    {
        m_StrandedCompletion.store(retry ? 2 : 1);
        return;
    }
    if (retry)
    {
        ScheduleRetry();
        return;
    }
    m_PendingDelay.store(0);
    m_RetryIndex.store(0);
    Schedule(&ContinueJob);
}

void SessionDispatcher::Update()
{
    if (GetState() != kRunning)
        return;
    if (m_Request->NeedsUpdate())
        m_Request->Update();
    int32_t delay = m_PendingDelay.load();
    if (delay == 0)
        return;
    if (GetCloudSecondsSinceStartup() - m_FailureTime.load() < delay)
        return;
    // The exchange fails if the delay has changed since it was read, so a wait that was just reset
    // is judged again on the next call, and one wait schedules one job.
    if (m_PendingDelay.compare_exchange_strong(delay, 0))
        Schedule(&RetryJob);
}

void SessionDispatcher::ResetRetry()
{
    m_RetryIndex.store(0);
    if (m_PendingDelay.load() == 0)
        return;
    const DispatchConfig* config = m_Config.load(std::memory_order_acquire);
    // m_FailureTime is kept, so time already waited counts: 100 seconds into a wait of 300, a
    // first delay of 60 is due at the next Update.
    m_PendingDelay.store(config == nullptr || config->retryDelays.empty() ? kDefaultRetryDelay : int32_t(config->retryDelays[0]));
}

void SessionDispatcher::RetryRequest()
{
    SessionRecord* record = m_SessionInFlight.load();
    if (record == nullptr || !IsSending())
        return;
    const uint32_t expiry = Config().expirySeconds;
    const uint32_t now = GetCloudWallSeconds();
    // Comparing now with creationSeconds first keeps the unsigned difference from wrapping when
    // the clock was set back. Created at 1000 with an expiry of 600, a session is dropped from
    // 1600 on; 0 in either value means no expiry.
    if (record->creationSeconds != 0 && expiry != 0 && now >= record->creationSeconds && now - record->creationSeconds >= expiry)
    {
        ++m_ExpiredSessionsDropped;
        if (RemoveSessionFolder(*record))
        {
            ReleaseSession(*record);
            SendPending();
        }
        else
        {
            CreateDoneFile(*record);
            ReportUndeletableSession(*record);
        }
        return;
    }
    PostRequest();
}

// Lets go of a session without posting. Delivered events must have been dropped before this call,
// or they would be stored again with the rest.
void SessionDispatcher::ReturnUnsentEvents(SessionRecord& record)
{
    if (record.events.Size() > 0)
        record.RewriteEvents();
    else
        RemoveSessionFolder(record);
    ReleaseSession(record);
}

void SessionDispatcher::ContinueAfterRequest()
{
    SessionRecord* record = m_SessionInFlight.load();
    if (record != nullptr)
    {
        // Rejected events come from the same front part of the list as the sent ones: 48 sent and
        // 2 rejected take 50 away. This precedes the state test so that delivered events are not
        // written back.
        record->DropSentEvents(size_t(m_RejectedEvents + m_EventsInRequest));
        if (!IsSending())
        {
            ReturnUnsentEvents(*record);
            return;
        }
        if (PostNextRequest(*record) != 0)
            return;
        if (!RemoveSessionFolder(*record))
        {
            CreateDoneFile(*record);
            ReportUndeletableSession(*record);
            return;
        }
        ReleaseSession(*record);
    }
    SendPending();
}

void SessionDispatcher::ReleaseStranded()
{
    SessionRecord* record = m_SessionInFlight.load();
    if (record != nullptr)
    {
        // Code 1 means the batch was delivered and must not go out again; with 2 its events stay
        // in the record and are written back with the rest.
        if (m_StrandedToRelease == 1)
            record->DropSentEvents(size_t(m_RejectedEvents + m_EventsInRequest));
        ReturnUnsentEvents(*record);
    }
    m_StrandedToRelease = 0;
    SendPending();
}
