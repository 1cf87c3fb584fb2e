/*
 * Collects events into records, saves each flushed record that has unsaved events and offers it to
 * the listener. QueueEvent schedules a job per event; on the worker, that job adds the event to
 * the current record, or chooses a free one, and flushes it when it is full, flagged or of another
 * type. The timer is shared between threads: the worker arms it, and CheckTimedFlush on the main
 * thread measures it and sends the flush back as a job. Init must precede Start, and events are
 * refused until Start. After Stop or Shutdown a flush still saves but skips the listener.
 */
#include "Modules/CloudWebServices/SessionEventQueue.h"
#include "Modules/CloudWebServices/CloudEnvironment.h"
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
// One warning per run for events dropped while every record is in use; the count goes on.
std::atomic<bool> s_DropWarned{false};

// Kind 3 with key "abc" gives "3|abc", kind 2 gives "2", and other kinds give an empty text, which
// AddEvent treats as untyped.
core::string TypeTextOf(const QueuedEvent& event)
{
    if (event.groupKind == 2)
        return core::string("2", kMemString);
    if (event.groupKind == 3)
        return FormatString("%u|%s", 3u, event.groupKey.c_str());
    return core::string(kMemString);
}
}

SessionEventQueue::SessionEventQueue()
{
    for (int32_t i = 0; i < kRecordCount; ++i)
    {
        m_FlushRequests[i].queue = this;
        m_FlushRequests[i].index = i;
    }
}

bool SessionEventQueue::Init(const core::string& archiveFolder, CloudJobScheduler* scheduler)
{
    if (GetState() != kNotInitialized)
        return false;
    m_Scheduler = scheduler;
    m_CurrentRecord.store(kNoRecord);
    for (int32_t i = 0; i < kRecordCount; ++i)
    {
        m_Records[i].Reset();
        m_Records[i].slotIndex = uint16_t(i);
        m_Records[i].owner = this;
        m_Records[i].rootPath = archiveFolder;
    }
    m_State.store(kStopped, std::memory_order_release);
    return true;
}

bool SessionEventQueue::Shutdown()
{
    if (GetState() == kNotInitialized)
        return false;
    // The state changes first, so the job below finds the queue not sending: Flush then saves the
    // record without calling the listener.
    m_State.store(kNotInitialized, std::memory_order_release);
    // Events already added to the open record would be lost with the process: the job saves the
    // record (without handing it on) after every event still queued.
    if (m_Scheduler != nullptr && m_Scheduler->IsRunning())
        m_Scheduler->Schedule(&FlushCurrentJob, this);
    return true;
}

bool SessionEventQueue::Start(const core::string& sessionHeader, int32_t maximumEvents, int32_t flushIntervalSeconds)
{
    const int32_t state = GetState();
    if (state == kNotInitialized)
        return false;
    if (state == kRunning)
        return true;
    {
        Mutex::AutoLock lock(m_RecordLock);
        m_SessionHeader = sessionHeader;
    }
    m_MaximumEvents.store(maximumEvents);
    m_FlushInterval.store(flushIntervalSeconds);
    m_TimerArmed.store(0);
    m_ArmedIdentity.store(0);
    m_SeenIdentity = 0;
    m_State.store(kRunning, std::memory_order_release);
    return true;
}

bool SessionEventQueue::Pause(bool flushNow)
{
    if (GetState() != kRunning)
        return false;
    // A paused queue still takes events and hands over full records; the timer rests, because
    // CheckTimedFlush needs kRunning.
    m_State.store(kPaused, std::memory_order_release);
    if (flushNow)
        m_Scheduler->Schedule(&FlushCurrentJob, this);
    return true;
}

bool SessionEventQueue::Stop()
{
    if (!IsSending())
        return false;
    m_State.store(kStopped, std::memory_order_release);
    m_TimerArmed.store(0);
    // With events in flight, the last of their jobs flushes the record in AddEvent; with none
    // left, the flush has to be scheduled here.
    if (m_EventsInFlight.load() == 0 && m_CurrentRecord.load() != kNoRecord)
        m_Scheduler->Schedule(&FlushCurrentJob, this);
    return true;
}

bool SessionEventQueue::QueueEvent(QueuedEvent* event)
{
    if (event == nullptr || !IsSending())
        return false;
    // Counted before scheduling, because the job may run and count down before Schedule returns. A
    // refused job undoes the count and the reference.
    m_EventsInFlight.fetch_add(1);
    event->owningQueue = this;
    event->AddRef();
    if (!m_Scheduler->Schedule(&AddEventJob, event))
    {
        event->Release();
        m_EventsInFlight.fetch_sub(1);
        return false;
    }
    return true;
}

bool SessionEventQueue::RequestFlushCurrent()
{
    if (GetState() == kNotInitialized)
        return false;
    return m_Scheduler->Schedule(&FlushCurrentJob, this);
}

void SessionEventQueue::CheckTimedFlush()
{
    if (GetState() != kRunning || m_TimerArmed.load() != 1)
        return;
    const int32_t now = GetCloudSecondsSinceStartup();
    const uint64_t armed = m_ArmedIdentity.load();
    // The interval starts when a new identity is first seen here: with an interval of 30, a record
    // first seen at second 100 is flushed from second 130 on.
    if (armed != m_SeenIdentity)
    {
        m_TimerStart = now;
        m_SeenIdentity = armed;
    }
    if (now - m_TimerStart < m_FlushInterval.load())
        return;
    m_TimerArmed.store(0);
    // The low half of the identity is the slot index: creation second 5 and slot 2 give
    // 0x500000002, hence index 2.
    const int32_t index = int32_t(m_SeenIdentity & 0xffffffffu) % kRecordCount;
    m_FlushRequests[index].requested.store(true);
    m_Scheduler->Schedule(&FlushRequestedJob, &m_FlushRequests[index]);
}

void SessionEventQueue::AddEventJob(void* userData)
{
    QueuedEvent* event = static_cast<QueuedEvent*>(userData);
    SessionEventQueue& queue = *event->owningQueue;
    queue.AddEvent(event);
    event->Release();
    queue.m_EventsInFlight.fetch_sub(1);
}

void SessionEventQueue::FlushCurrentJob(void* userData)
{
    SessionEventQueue& queue = *static_cast<SessionEventQueue*>(userData);
    const int32_t current = queue.m_CurrentRecord.load();
    if (current == kNoRecord)
        return;
    queue.FlushClearingTimer(queue.m_Records[current]);
}

void SessionEventQueue::FlushRequestedJob(void* userData)
{
    FlushRequest& request = *static_cast<FlushRequest*>(userData);
    SessionRecord& record = request.queue->m_Records[request.index];
    if (request.requested.exchange(false))
        record.flushRequested = true;
    // A record flushed in the meantime has flushPending false, so a late job does nothing.
    if (record.flushPending && record.flushRequested && request.queue->IsSending())
        request.queue->Flush(record);
}

bool SessionEventQueue::ChooseRecord()
{
    for (int32_t i = 0; i < kRecordCount; ++i)
    {
        SessionRecord& record = m_Records[i];
        if (record.inUse)
            continue;
        // Start can replace the header text on the main thread while the worker copies it here.
        Mutex::AutoLock lock(m_RecordLock);
        record.inUse = true;
        record.headerText = m_SessionHeader;
        record.headerChanged = true;
        m_CurrentRecord.store(i);
        return true;
    }
    m_CurrentRecord.store(kNoRecord);
    return false;
}

void SessionEventQueue::AddEvent(QueuedEvent* event)
{
    for (;;)
    {
        if (m_CurrentRecord.load() == kNoRecord && !ChooseRecord())
        {
            m_DroppedEvents.fetch_add(1, std::memory_order_relaxed);
            if (!s_DropWarned.exchange(true))
                WarningString("Cloud services: an event was dropped because every session record is in use; later drops are counted only");
            return;
        }
        SessionRecord& record = m_Records[m_CurrentRecord.load()];
        const core::string typeText = TypeTextOf(*event);
        if (typeText.empty() && record.typeText.empty())
            break;
        if (record.events.Size() == 0)
        {
            record.typeText = typeText;
            record.headerChanged = true;
            break;
        }
        // An event of kind 3 does not join a record that holds events, even under the same key.
        // After the flush no record is current, so the loop chooses another and drops the event if
        // none is free.
        if (typeText != record.typeText || event->groupKind == 3)
        {
            FlushClearingTimer(record);
            continue;
        }
        break;
    }
    SessionRecord& record = m_Records[m_CurrentRecord.load()];
    record.AddEvent(event);
    // The comparison is unsigned: a maximum of 0 makes the record full at its first event, while
    // -1 becomes the largest value and the count never fills it.
    const bool full = uint64_t(int64_t(m_MaximumEvents.load())) <= uint64_t(record.events.Size());
    if (IsSending())
    {
        bool flush = full;
        if ((event->eventFlags & 1u) != 0)
            flush = true;
        else if ((event->eventFlags & 2u) != 0)
        {
            record.Save();
            if (m_Listener != nullptr && record.events.Size() == 1)
                m_Listener->OnSessionOpened(&record);
        }
        // An already pending record is not armed again, so later events do not extend its
        // interval.
        if (flush)
            FlushClearingTimer(record);
        else if (!record.flushPending)
            ArmTimer(record);
        return;
    }
    // This event is counted down only after AddEvent returns, so 1 means it is the last in flight.
    if (m_EventsInFlight.load() == 1 || full)
        FlushClearingTimer(record);
}

void SessionEventQueue::ArmTimer(SessionRecord& record)
{
    m_ArmedIdentity.store(Identity(record));
    record.flushPending = true;
    record.flushRequested = false;
    m_FlushRequests[record.slotIndex].requested.store(false);
    // Set last, so that the main thread, once it sees the timer armed, finds the new identity.
    m_TimerArmed.store(1);
}

void SessionEventQueue::FlushClearingTimer(SessionRecord& record)
{
    m_TimerArmed.store(0);
    Flush(record);
}

void SessionEventQueue::Flush(SessionRecord& record)
{
    int32_t expected = record.slotIndex;
    // Gives up the current slot only if it is still this record's; the next event then chooses a
    // record.
    m_CurrentRecord.compare_exchange_strong(expected, kNoRecord);
    record.flushPending = false;
    record.flushRequested = false;
    if (record.unsavedEvents)
        record.Save();
    if (m_Listener != nullptr && IsSending())
        m_Listener->OnSessionFlushed(&record);
    // A record held by the dispatcher keeps its slot in use and its events in memory; otherwise
    // the slot is free again at once.
    if (!record.heldByDispatcher)
        record.Reset();
}
