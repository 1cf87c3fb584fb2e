#pragma once
// Batches a handler's events into session records (four at most): a record is complete when it
// holds the configured number of events, when an event asks for it, when the events' type text
// changes, when its timer runs out or when the queue stops. A complete record is saved into its
// session folder and handed to the listener (the dispatcher), which uploads it.
// Threads: QueueEvent and RequestFlushCurrent from any thread; Init, Start, Pause, Stop,
// Shutdown and CheckTimedFlush on the main thread; every record is touched only by the jobs on
// the handler's worker.
#include <atomic>
#include <cstdint>
#include "Modules/CloudWebServices/SessionRecord.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

class CloudJobScheduler;
struct QueuedEvent;

class SessionEventQueueListener
{
public:
    // The queue saved a record that still takes events.
    virtual void OnSessionOpened(SessionRecord* record) = 0;
    virtual void OnSessionFlushed(SessionRecord* record) = 0;
    virtual ~SessionEventQueueListener() = default;
};

class SessionEventQueue
{
public:
    enum State : int32_t
    {
        kNotInitialized = 0,
        kRunning = 1,
        kPaused = 2,
        kStopped = 3,
    };
    static constexpr int32_t kRecordCount = 4;
    static constexpr int32_t kNoRecord = 4;

    SessionEventQueue();

    bool Init(const core::string& archiveFolder, CloudJobScheduler* scheduler);
    // Saves the open record on the worker (while the scheduler runs) and refuses further work.
    bool Shutdown();
    bool Start(const core::string& sessionHeader, int32_t maximumEvents, int32_t flushIntervalSeconds);
    bool Pause(bool flushNow);
    bool Stop();
    bool QueueEvent(QueuedEvent* event);
    bool RequestFlushCurrent();
    void CheckTimedFlush();

    void SetListener(SessionEventQueueListener* listener) { m_Listener = listener; }
    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    SessionRecord& GetRecord(int32_t index) { return m_Records[index]; }
    int32_t GetEventsInFlight() const { return m_EventsInFlight.load(std::memory_order_acquire); }
    // Events dropped because every record was in use.
    uint32_t GetDroppedEvents() const { return m_DroppedEvents.load(std::memory_order_relaxed); }

private:
    struct FlushRequest
    {
        SessionEventQueue* queue = nullptr;
        int32_t index = 0;
        // Set by the timer on the main thread, taken by the job on the worker.
        std::atomic<bool> requested{false};
    };
    static void AddEventJob(void* event);
    static void FlushCurrentJob(void* queue);
    static void FlushRequestedJob(void* request);

    bool ChooseRecord();
    void AddEvent(QueuedEvent* event);
    void Flush(SessionRecord& record);
    void FlushClearingTimer(SessionRecord& record);
    void ArmTimer(SessionRecord& record);
    static uint64_t Identity(const SessionRecord& record) { return uint64_t(record.creationSeconds) << 32 | record.slotIndex; }
    bool IsSending() const
    {
        const int32_t state = GetState();
        return state == kRunning || state == kPaused;
    }

    std::atomic<int32_t> m_State{kNotInitialized};
    std::atomic<int32_t> m_MaximumEvents{0};
    std::atomic<int32_t> m_FlushInterval{0};
    core::string m_SessionHeader{kMemString};
    Mutex m_RecordLock;
    CloudJobScheduler* m_Scheduler = nullptr;
    SessionEventQueueListener* m_Listener = nullptr;
    SessionRecord m_Records[kRecordCount];
    std::atomic<int32_t> m_CurrentRecord{kNoRecord};
    std::atomic<int32_t> m_EventsInFlight{0};
    std::atomic<int32_t> m_TimerArmed{0};
    std::atomic<uint64_t> m_ArmedIdentity{0};
    uint64_t m_SeenIdentity = 0;
    int32_t m_TimerStart = 0;
    std::atomic<uint32_t> m_DroppedEvents{0};
    FlushRequest m_FlushRequests[kRecordCount];
};
