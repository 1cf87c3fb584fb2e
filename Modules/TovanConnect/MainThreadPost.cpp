/*
 * Hands a job and its user data to the installed poster or, without one, to the background job
 * queue; with neither, the job is logged as dropped and never runs.
 */
#include "Modules/TovanConnect/MainThreadPost.h"
#include <atomic>
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
std::atomic<MainThreadPoster> s_Poster{nullptr};
}

void PostToMainThread(MainThreadJob job, void* userData)
{
    // Loaded once into a local, so a poster cleared between the check and the call cannot cause a
    // call through null.
    if (MainThreadPoster poster = s_Poster.load(std::memory_order_acquire))
    {
        poster(job, userData);
        return;
    }
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue == nullptr)
    {
        ErrorString("No background job queue: main-thread work of the analytics service is dropped.");
        return;
    }
    queue->ScheduleMainThreadJob(job, userData);
}

void SetMainThreadPoster(MainThreadPoster poster) { s_Poster.store(poster, std::memory_order_release); }
