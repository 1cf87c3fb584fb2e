#pragma once
// The wrapper every engine thread is started through. It gives the thread its own temporary
// allocator from the memory manager for its whole life.
//   Thread thread;
//   thread.SetName("Loader");
//   if (!thread.Run(&LoaderMain, &state)) ...;
//   thread.WaitForExit(true);      // before the Thread is destroyed or run again
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/ThreadId.h"

typedef void* (*ThreadEntryFunction)(void* userData);

// Callers use these four values; any other value is treated like Low.
enum class ThreadPriority : int32_t
{
    Low = 0,
    BelowNormal = 1,
    Normal = 2,
    High = 4,
};

class Thread;

// The operating-system side of a Thread.
class PlatformThread
{
public:
    // False (with an error logged) when the thread could not be started.
    [[nodiscard]] bool Create(Thread* thread, uint32_t stackSize, int32_t processorMask);
    void Join(Thread* thread);
    void ApplyPriority(Thread* thread);

    ThreadID GetHandle() const { return m_Handle; }
    int32_t GetProcessorMask() const { return m_ProcessorMask; }

private:
    ThreadID m_Handle = 0;          // 0 when no thread is attached
    int32_t m_CreatorProcess = 0;   // the process that started the thread
    int32_t m_DefaultPriority = 0;  // the scheduler priority that Normal maps to
    int32_t m_ProcessorMask = 0;    // kept but not applied on this platform
};

class Thread
{
public:
    static const uint64_t kDefaultTempAllocatorSize = 65536;

    Thread() = default;
    // Does nothing: owners call WaitForExit first.
    ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts entry(userData) on a new thread. stackSize 0 means the platform default;
    // processorMask -1 means any processor. False when the thread could not be created:
    // the object is then not running and may be run again.
    [[nodiscard]] bool Run(ThreadEntryFunction entry, void* userData, uint32_t stackSize = 0, int32_t processorMask = -1);
    // Joins the thread (at once when it was never started); with signalQuit, asks it to stop first.
    void WaitForExit(bool signalQuit);
    void SignalQuit();
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_relaxed); }
    // True from Run until the entry function has returned (or WaitForExit).
    bool IsRunning() const { return m_Running.load(std::memory_order_relaxed); }

    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority; }
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    void SetTempAllocatorSize(uint64_t size) { m_TempAllocatorSize = size; }
    uint64_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    const PlatformThread& GetPlatformThread() const { return m_Thread; }

    static ThreadID GetCurrentThreadID() { return ::GetCurrentThreadID(); }
    // Sleeps with microsecond resolution; 0 only yields. Not resumed after a signal.
    static void Sleep(double seconds);

private:
    friend class PlatformThread;
    friend void* ThreadStartRoutine(void* argument);

    PlatformThread m_Thread;
    void* m_UserData = nullptr;
    ThreadEntryFunction m_EntryPoint = nullptr;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_QuitRequested{false};
    ThreadPriority m_Priority = ThreadPriority::Normal;
    uint64_t m_TempAllocatorSize = kDefaultTempAllocatorSize;
    const char* m_Name = nullptr;   // used in messages only; not passed to the operating system
};

// The start routine handed to pthread_create for every engine thread.
void* ThreadStartRoutine(void* argument);
