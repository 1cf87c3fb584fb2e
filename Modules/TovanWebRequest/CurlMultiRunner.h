#pragma once
// The one driver of every libcurl transfer of the process: a libcurl multi handle on the thread
// "WebRequestCurl". The thread and the multi handle exist while transfers run or wait: the first
// transfer queued after an idle period starts both, and the thread ends when nothing is left.
// Between passes it sleeps in libcurl's wait for at most 10 ms. Transfers held by their download
// handler (a full script ring) are resumed here, on this thread, once the handler has room.
//
// Threads: Queue from any thread; everything else on the runner's own thread. The mutex guards
// the pending list and the thread's running flag, never a transfer in progress.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Mutex.h"

class CurlWebTransport;

class CurlMultiRunner
{
public:
    CurlMultiRunner() : m_Pending(kMemWebRequest) {}
    // Adds the transfer at the start of the runner's next pass, starting the runner if needed.
    void Queue(CurlWebTransport* transport);
    // Blocks until the runner has ended (nothing running or pending). Transfers held for
    // main-thread work are aborted meanwhile: the waiter (a shutdown) does none any more.
    void WaitUntilIdle();
    bool IsRunning();

private:
    static void* ThreadMain(void* self);
    void Run();
    bool TakePending(dynamic_array<CurlWebTransport*>& active, void* multi);

    Mutex m_Mutex;
    dynamic_array<CurlWebTransport*> m_Pending;
    bool m_ThreadActive = false;
    // The number of callers in WaitUntilIdle.
    std::atomic<int32_t> m_Draining{0};
    Thread m_Thread;
};

CurlMultiRunner& GetCurlMultiRunner();
