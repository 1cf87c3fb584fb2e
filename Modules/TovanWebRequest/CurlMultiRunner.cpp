/*
 * Drives the queued transfers through one libcurl multi handle on a background job. Queue puts a
 * transport on the pending list and starts a job if none is active. Each pass of Run takes the
 * pending transports, ends the aborted ones, resumes held ones, lets libcurl work and reports
 * those that finished. A transport leaves the active list by way of OnTransferDone, and the job
 * ends once both lists are empty.
 */
#include "Modules/TovanWebRequest/CurlMultiRunner.h"
#include <curl/curl.h>
#include "Modules/TovanWebRequest/CurlWebTransport.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/Thread.h"

namespace
{
const int kRunnerWaitMilliseconds = 10;

// Holds the runtime's clean-up back until no runner job is left that could still use libcurl or
// the transports.
void WaitForRunnerAtCleanup(void*) { GetCurlMultiRunner().WaitUntilIdle(); }
RegisterRuntimeInitializeAndCleanup s_CurlRunnerRegistration(nullptr, WaitForRunnerAtCleanup, 0);

// Moves the last entry into the gap, so the order isn't kept: removing index 0 from A, B, C leaves
// C, B. A loop that goes on afterwards has to look at the same index again.
void RemoveTransport(dynamic_array<CurlWebTransport*>& active, size_t index)
{
    active[index] = active.back();
    active.pop_back();
}

// Every active transfer fails with result (after a multi-handle failure).
void FailAll(dynamic_array<CurlWebTransport*>& active, CURLM* multi, int32_t result, bool remove)
{
    for (CurlWebTransport* transport : active)
    {
        // Detached before OnTransferDone, after which the transport isn't touched again.
        if (remove)
            curl_multi_remove_handle(multi, transport->GetHandle());
        transport->OnTransferDone(result);
    }
    active.clear();
}

// The reaction to a failed pass of the multi handle; false ends the multi handle.
bool HandleMultiFailure(CURLMcode code, dynamic_array<CurlWebTransport*>& active, CURLM* multi)
{
    switch (code)
    {
        // The multi handle itself is unusable, so the transfers aren't removed from it, and Run
        // doesn't clean it up either.
        case CURLM_BAD_HANDLE:
            ErrorString("Downloads failed. Please report a bug to Tovan.");
            FailAll(active, multi, kWebErrorUnknown, false);
            return false;
        // The one failure that keeps the multi handle and the active transfers; Run carries on
        // with the same pass.
        case CURLM_BAD_EASY_HANDLE:
            ErrorString("Download failed (bad easy handle). Please report a bug to Tovan.");
            return true;
        case CURLM_OUT_OF_MEMORY:
            FailAll(active, multi, kWebErrorOutOfMemory, true);
            return false;
        case CURLM_INTERNAL_ERROR:
            ErrorString("Downloads failed. Internal libcurl error.");
            FailAll(active, multi, kWebErrorUnknown, true);
            return false;
        case CURLM_BAD_SOCKET:
        case CURLM_UNKNOWN_OPTION:
        case CURLM_ADDED_ALREADY:
            ErrorString("Downloads failed. Please report a bug to Tovan.");
            FailAll(active, multi, kWebErrorUnknown, true);
            return false;
        default:
            ErrorStringFormat("Downloads failed. Unknown CURLMcode: %d.\n", int(code));
            FailAll(active, multi, kWebErrorUnknown, true);
            return false;
    }
}

// Aborted transfers leave the multi handle at once, whatever state libcurl has them in (held,
// connecting, or waiting for a peer that never answers): their callbacks may never run again.
// While someone waits for the runner to end, a transfer held for main-thread work that nobody does
// any more would never end either: it is aborted.
void FinishAbortedTransfers(dynamic_array<CurlWebTransport*>& active, CURLM* multi, bool draining)
{
    for (size_t i = 0; i < active.size();)
    {
        CurlWebTransport* transport = active[i];
        // A held transfer whose handler has room again is spared even while draining:
        // ResumeReadyTransfers comes next in the pass and lets it go on.
        if (draining && transport->IsPaused() && !transport->ShouldResume())
            transport->Abort();
        if (!transport->IsAborted())
        {
            ++i;
            continue;
        }
        curl_multi_remove_handle(multi, transport->GetHandle());
        // The index stays where it is, because the last transport has moved into this slot and
        // hasn't been tested yet. With A, B, C and A aborted, the list becomes C, B and C is
        // tested next.
        RemoveTransport(active, i);
        transport->OnTransferDone(kWebErrorAborted);
    }
}

void ResumeReadyTransfers(dynamic_array<CurlWebTransport*>& active)
{
    for (size_t i = 0; i < active.size(); ++i)
    {
        CurlWebTransport* transport = active[i];
        if (!transport->IsPaused() || !transport->ShouldResume())
            continue;
        // Cleared first: resuming delivers the held bytes at once, which may hold it again.
        transport->ClearPaused();
        curl_easy_pause(transport->GetHandle(), CURLPAUSE_CONT);
    }
}

void FinishCompletedTransfers(dynamic_array<CurlWebTransport*>& active, CURLM* multi)
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* handle = message->easy_handle;
        // Read before the handle is removed, because libcurl's message doesn't stay valid after
        // that.
        const int32_t result = MapCurlResult(int32_t(message->data.result));
        curl_multi_remove_handle(multi, handle);
        for (size_t i = 0; i < active.size(); ++i)
        {
            if (active[i]->GetHandle() != handle)
                continue;
            CurlWebTransport* transport = active[i];
            // The search stops after this, since the list has changed and a handle belongs to one
            // transport.
            RemoveTransport(active, i);
            transport->OnTransferDone(result);
            break;
        }
    }
}
}

CurlMultiRunner& GetCurlMultiRunner()
{
    static CurlMultiRunner s_Runner;
    return s_Runner;
}

void CurlMultiRunner::Queue(CurlWebTransport* transport)
{
    // The lock covers both the list and the flag. TakePending clears the flag under the same lock
    // and only when nothing is left, so a transport is either seen by the active job or leads to a
    // new one.
    Mutex::AutoLock lock(m_Mutex);
    m_Pending.push_back(transport);
    if (m_JobActive)
        return;
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue == nullptr)
    {
        ErrorString("Unable to start the web request transfer job");
        return;
    }
    m_JobActive = true;
    // Counted before the job is scheduled, so the job's own decrement can't come first and
    // IsRunning is true from here on.
    m_LiveJobs.fetch_add(1, std::memory_order_acq_rel);
    queue->ScheduleJob(&RunJob, this);
}

void CurlMultiRunner::WaitUntilIdle()
{
    // A count, not a flag, so that one waiter leaving doesn't end the draining for another.
    m_Draining.fetch_add(1, std::memory_order_acq_rel);
    while (IsRunning())
        Thread::Sleep(0.001);
    m_Draining.fetch_sub(1, std::memory_order_acq_rel);
}

void CurlMultiRunner::RunJob(void* self)
{
    CurlMultiRunner& runner = *static_cast<CurlMultiRunner*>(self);
    runner.Run();
    // Comes after Run has cleaned up its multi handle and released libcurl. The runner isn't
    // touched after it, since a waiter may go on at once.
    runner.m_LiveJobs.fetch_sub(1, std::memory_order_acq_rel);
}

// Moves the pending transports into the multi handle and tells Run whether to make another pass.
// False also gives up the job's active flag, so Run has to end after it.
bool CurlMultiRunner::TakePending(dynamic_array<CurlWebTransport*>& active, void* multi)
{
    Mutex::AutoLock lock(m_Mutex);
    for (CurlWebTransport* transport : m_Pending)
    {
        active.push_back(transport);
        curl_multi_add_handle(static_cast<CURLM*>(multi), transport->GetHandle());
    }
    m_Pending.clear();
    if (!active.empty())
        return true;
    m_JobActive = false;
    return false;
}

void CurlMultiRunner::Run()
{
    // The multi handle holds a use of libcurl, so the global clean-up never runs under it.
    WebRequestModule& module = GetWebRequestModule();
    module.AcquireCurl();
    CURLM* multi = curl_multi_init();
    dynamic_array<CurlWebTransport*> active(kMemWebRequest);
    while (TakePending(active, multi))
    {
        // Aborted transfers go first, so none of them is resumed or driven in this pass.
        FinishAbortedTransfers(active, multi, m_Draining.load(std::memory_order_acquire) > 0);
        ResumeReadyTransfers(active);
        int running = 0;
        const CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK && !HandleMultiFailure(code, active, multi))
        {
            // A failed multi handle goes; transfers queued meanwhile get a new one.
            if (code != CURLM_BAD_HANDLE)
                curl_multi_cleanup(multi);
            // FailAll has emptied the active list by now. If nothing is pending either,
            // TakePending ends the loop and the new handle is cleaned up below.
            multi = curl_multi_init();
            continue;
        }
        // libcurl counts the transfers still unfinished: with three active and two running, one
        // has a result to collect.
        if (running < int(active.size()))
            FinishCompletedTransfers(active, multi);
        // Queue doesn't wake this wait, so the time limit also bounds how long a new, aborted or
        // resumable transfer waits for its next pass.
        if (running > 0)
            curl_multi_wait(multi, nullptr, 0, kRunnerWaitMilliseconds, nullptr);
    }
    // The multi handle has to go before the use of libcurl that protects it is released.
    curl_multi_cleanup(multi);
    module.ReleaseCurl();
}
