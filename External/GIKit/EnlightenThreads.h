#pragma once
// The worker framework of the kit: the thread group the caller supplies for parallel phases, and
// the command ring through which every change of solver state reaches the kit's command thread.
#include <atomic>
#include <cstdint>
#include "External/GIKit/GeoBase.h"

namespace Enlighten
{
class PhaseWorker;

// Answers whether a phase's work must stop early.
class IStopQuery
{
public:
    virtual bool ShouldStop() = 0;

protected:
    ~IStopQuery() = default;
};

// One record per thread of a phase, handed over as one array.
struct ThreadGroupTask
{
    PhaseWorker* worker;
    IStopQuery* stopQuery;  // may be null
    int32_t threadIndex;
};
static_assert(sizeof(ThreadGroupTask) == 24, "task records lie 24 bytes apart");

// Runs the next work item of the phase on the calling thread; false when none is left.
bool RunNextWorkItem(PhaseWorker* worker, int32_t threadIndex);

// Threads the kit's dispatcher runs parallel phases on. Only one dispatcher uses a group.
class IThreadGroup : public Geo::IGeoReleasable
{
public:
    ~IThreadGroup() override = default;
    virtual void StartThreads() = 0;
    virtual void StopThreads() = 0;
    virtual int32_t GetThreadCount() const = 0;
    // Gives record i to thread i and returns once every thread has finished its share.
    virtual void RunTaskOnAllThreads(ThreadGroupTask* tasks, const char* taskName) = 0;
};

// A command in the ring: constructed in place, executed once on the command thread, destroyed.
class Command
{
public:
    virtual void Execute() = 0;
    virtual ~Command() = default;
};

// Single-producer, single-consumer ring of commands. Records are a 4-byte size header and the
// command, its size rounded up to a multiple of 4 (plus padding that keeps commands 8-byte
// aligned). A reservation waits while the ring is full.
class CommandRing
{
public:
    // capacity: bytes, rounded up to a multiple of 8 and at least 256. Commands must not carry
    // alignment above 8.
    explicit CommandRing(uint32_t capacity);
    ~CommandRing();
    CommandRing(const CommandRing&) = delete;
    CommandRing& operator=(const CommandRing&) = delete;

    bool IsValid() const { return m_Buffer != nullptr; }
    // Producer: space for a command of size bytes (null when it can never fit), then Commit.
    void* Reserve(uint32_t size);
    void Commit();
    // Producer: wakes the consumer.
    void Signal();
    // Consumer: executes and destroys every committed command in order; false when none was
    // queued. WaitForCommands blocks until one is committed or Wake is called.
    bool ExecuteCommands();
    void WaitForCommands();
    // Producer: every committed command has run (its effects are visible to the caller).
    bool IsDrained() const { return m_Read.load(std::memory_order_acquire) == m_Write.load(std::memory_order_relaxed); }
    void Wake();
    uint32_t GetCapacity() const { return m_Capacity; }
    // How many reservations found the ring full and waited (for tests and diagnostics).
    uint32_t GetFullWaitCount() const { return m_FullWaits.load(std::memory_order_relaxed); }

private:
    // Positions grow without bound (64 bits); the ring offset is the position modulo the
    // capacity. Every record starts at an offset of 4 modulo 8, so its command is 8-aligned.
    uint8_t* m_Buffer = nullptr;
    uint32_t m_Capacity = 0;
    uint64_t m_ReservedAt = 0;   // producer only: the reserved record's position
    uint64_t m_ReservedEnd = 0;  // producer only: where the next record will start
    uint32_t m_ReservedSize = 0;
    std::atomic<uint64_t> m_Write{4};
    std::atomic<uint64_t> m_Read{4};
    std::atomic<uint32_t> m_Wakes{0};
    std::atomic<uint32_t> m_FullWaits{0};
};
}  // namespace Enlighten
