#pragma once
// The one driver of every libcurl transfer of the process: a libcurl multi handle driven by one
// job on the background job queue. The job and the multi handle exist while transfers run or
// wait: the first transfer queued after an idle period schedules the job, which makes the multi
// handle, and the job ends when nothing is left. It runs on a worker that is already there, so a
// lone request pays no thread start. Between passes it sleeps in libcurl's wait for at most
// 10 ms. Transfers held by their download handler (a full script ring) are resumed here, on the
// job's thread, once the handler has room.
//
// Threads: Queue from any thread; everything else on the job's thread. The mutex guards the
// pending list and the job's active flag, never a transfer in progress.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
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
    // True from the scheduling of a runner job until that job has released libcurl.
    bool IsRunning() const { return m_LiveJobs.load(std::memory_order_acquire) > 0; }

private:
    static void RunJob(void* self);
    void Run();
    bool TakePending(dynamic_array<CurlWebTransport*>& active, void* multi);

    Mutex m_Mutex;
    dynamic_array<CurlWebTransport*> m_Pending;
    // A job drives the transfers (it takes the pending ones at its next pass).
    bool m_JobActive = false;
    // Jobs scheduled and not yet finished: an ended job still cleans up its multi handle after it
    // gave up the active flag, and a waiter for idle must outwait that too.
    std::atomic<int32_t> m_LiveJobs{0};
    // The number of callers in WaitUntilIdle.
    std::atomic<int32_t> m_Draining{0};
};

CurlMultiRunner& GetCurlMultiRunner();
