#pragma once
// The render worker: reads a device client's live command stream on its own thread
// ("TovanGfxDeviceWorker") and executes each command on the real device. Exactly one thread owns
// the real device at a time; the client moves ownership with AcquireThreadOwnership and
// ReleaseThreadOwnership, each hand-over confirmed through the acknowledge semaphore.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class AtomicQueue;
class GfxCommandStream;
class GfxDevice;
class Thread;
class ThreadableGfxDevice;

class GfxDeviceWorker
{
public:
    // The worker reads `stream` (null for a client without a worker thread).
    explicit GfxDeviceWorker(GfxCommandStream* stream);
    // Joins the thread, then destroys the real device on the calling thread.
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Executes commands until one ends the loop (Quit).
    virtual bool RunCommands(GfxCommandStream& stream);
    // A job's stream read in place of one command: while waiting in it the worker serves program
    // requests as it does on the main stream.
    void AdoptJobStream(GfxCommandStream& stream);
    virtual void ReportUnhandledCommand(uint32_t id, GfxCommandStream& stream);
    virtual int32_t GetThreadProcessor() const { return -1; }
    virtual int32_t GetThreadPriority() const { return 2; }

    // Hands the real device to a new thread "TovanGfxDeviceWorker" and starts it. False (logged)
    // when the thread could not be started; the calling thread then keeps the device.
    [[nodiscard]] bool StartThread();
    bool HasThread() const { return m_Thread != nullptr; }
    const char* GetThreadName() const;

    void SetRealDevice(GfxDevice* device);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    // The real device when it binds programs on its owning thread, else null.
    ThreadableGfxDevice* GetRealThreadable() const { return m_RealThreadable; }
    GfxCommandStream* GetStream() const { return m_Stream; }
    AtomicQueue& GetProgramRequests() { return *m_ProgramRequests; }

    // Client side waits; each returns false only when the semaphore itself failed (logged).
    bool WaitForAcknowledge() { return m_Acknowledge.WaitForSignal(); }
    bool WaitForPresentSignal() { return m_PresentSignal.WaitForSignal(); }
    void WaitForCpuFence(uint32_t fence);
    void CopyStats(GfxDeviceStats& destination);
    uint32_t GetLastCommand() const { return m_LastCommand.load(std::memory_order_relaxed); }
    int32_t GetLastPresentedFrame() const { return m_LastPresentedFrame.load(std::memory_order_acquire); }
    uint32_t GetCompletedCpuFences() const { return m_CompletedCpuFences.load(std::memory_order_acquire); }

    // Worker side, used by command execution.
    void PostAcknowledge() { m_Acknowledge.Signal(); }
    void PassCpuFence();
    void Presented(bool signal, int32_t presentCounter);
    void PublishStats();
    void SetOwnsDevice(bool owns) { m_OwnsDevice = owns; }
    // Serves the GPU-program requests while this thread owns the real device.
    void ServeProgramRequests();
    void SetLastCommand(uint32_t id) { m_LastCommand.store(id, std::memory_order_relaxed); }
    // While a display list runs nobody waits for its commands: they are not acknowledged.
    bool IsReplaying() const { return m_ReplayDepth != 0; }
    void EnterReplay() { ++m_ReplayDepth; }
    void LeaveReplay() { --m_ReplayDepth; }
    // The chunk the real dynamic VBO gave for the last released client chunk, drawn next.
    DynamicVBOChunk& GetReleasedChunk() { return m_ReleasedChunk; }
    // Reusable memory for bulk data that is streamed in chunks.
    uint8_t* GetBulkBuffer(uint32_t size);

private:
    static void* ThreadEntry(void* userData);

    Semaphore m_PresentSignal;
    Semaphore m_FenceSignal;
    Semaphore m_Acknowledge;
    Mutex m_StatsMutex;
    GfxDeviceStats m_RenderThreadStats;
    std::atomic<uint32_t> m_LastCommand{0};
    GfxDevice* m_RealDevice = nullptr;
    ThreadableGfxDevice* m_RealThreadable = nullptr;
    Thread* m_Thread = nullptr;
    GfxCommandStream* m_Stream;
    std::atomic<uint32_t> m_CompletedCpuFences{0};
    std::atomic<int32_t> m_LastPresentedFrame{0};
    bool m_OwnsDevice = true;
    AtomicQueue* m_ProgramRequests;
    int32_t m_ReplayDepth = 0;
    DynamicVBOChunk m_ReleasedChunk;
    uint8_t* m_BulkBuffer = nullptr;
    uint32_t m_BulkBufferSize = 0;
};

// CPU fences count up from 1 and skip 0 when they wrap: the fence after 4294967295 is 1. The client
// numbers them and the worker counts them with this same step.
inline uint32_t NextCpuFence(uint32_t fence) { return fence + 1 == 0 ? 1u : fence + 1; }

// Executes one command of the stream on the worker's real device; true ends the caller's loop.
bool ExecuteGfxCommand(GfxDeviceWorker& worker, GfxCommandStream& stream);
