#pragma once
// The web request module as a test runs it: started over a job system of two workers, driven
// from the test's thread as the main thread, and stopped once every transfer is idle.
#include <chrono>
#include <future>
#include <thread>
#include "Modules/TovanWebRequest/CurlWebTransport.h"
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/ThreadId.h"

namespace webtests
{
inline void StartWebRequests()
{
    SetMainThreadId();
    CreateJobSystem(2);
    GetWebRequestModule().Initialize();
}

inline void StopWebRequests()
{
    WaitForWebRequestTransfersIdle();
    StopJobSystem();
    // Callbacks the finished jobs handed to the main thread still hold their requests.
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    GetWebRequestModule().Update();
    DestroyJobSystem();
}

// Waits for every transfer to end, on a thread of its own; false when that wait is still blocked
// after the bound (a hang), after `unblock` (an abort) has let it return.
template <class Unblock>
inline bool WaitForTransfersIdleWithin(int seconds, Unblock unblock)
{
    std::promise<void> idle;
    std::future<void> waited = idle.get_future();
    std::thread waiter([&] {
        WaitForWebRequestTransfersIdle();
        idle.set_value();
    });
    const bool ended = waited.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    if (!ended)
        unblock();
    waiter.join();
    return ended;
}

// One frame's worth of main-thread work.
inline void PumpWebRequests()
{
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    GetWebRequestModule().Update();
}

// Runs main-thread work until the request is done; false when it is not done within the bound.
inline bool WaitForRequest(TovanWebRequest& request, double seconds = 30.0)
{
    const double deadline = GetWebRequestTimeNow() + seconds;
    while (!request.IsDone())
    {
        if (GetWebRequestTimeNow() > deadline)
            return false;
        PumpWebRequests();
        Thread::Sleep(0.001);
    }
    PumpWebRequests();
    return true;
}

// A GET of the URL into the handler (whose creation reference the request takes over), sent.
inline TovanWebRequest* SendGet(const char* url, DownloadHandler* handler)
{
    TovanWebRequest* request = GetWebRequestModule().CreateWebRequest();
    request->SetUrl(url);
    request->SetDownloadHandler(handler);
    handler->Release();
    (void)request->Begin();
    return request;
}
}
