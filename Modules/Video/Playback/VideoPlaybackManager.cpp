/*
 * Shares a few decoding threads among the open playbacks and controls how long each playback
 * lives. A worker asks the manager for the playback furthest below its fair share, claims it
 * through the playback's worker pointer, visits it once and gives the claim back. Creation lists a
 * playback and makes sure threads exist; removal moves it to a release list, from which the
 * per-frame update hands it to a background release and then to a deletion on the main thread. The
 * manager's lock guards the lists and the pick history, while the claim keeps a playback alive
 * during a visit. The free functions at the end forward to a single manager made on the first
 * creation.
 */
#include "Modules/Video/Playback/VideoPlaybackManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Media/VideoMediaKind.h"
#include "Modules/Video/Playback/VideoMediaOutput.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const char* const kWorkerName = "TovanVideo";
// How long a worker sleeps when its step did nothing or while some playback plays, and otherwise.
constexpr double kBusyPoll = 0.001;
constexpr double kIdlePoll = 0.1;

VideoPlaybackManager* s_Manager = nullptr;
// Playbacks whose release job was scheduled and whose deletion on the main thread has not run.
std::atomic<int32_t> s_ReleasesInFlight{0};
// How long the manager's end waits for them before it gives up on the rest.
constexpr double kReleaseDrainSeconds = 10.0;

void DestroyPlaybackObject(VideoMediaPlayback* playback)
{
    TOVAN_DELETE(playback, kMemVideo);
}

// Whether the worker has anything to do for the playback.
bool HasWork(VideoMediaPlayback& playback)
{
    VideoMediaOutput* output = playback.GetOutput();
    // A seek or rewind counts even when the output has no room; otherwise a full output would hold
    // back the very visit that applies it.
    return playback.HasPendingSeek() || playback.IsLoopRestartPending() || (output && output->HasRoom());
}
} // namespace

// Priority is the part of the total want a candidate has minus the part of recent picks it got;
// the highest wins and a tie goes to the earlier one. Example with weights of 1: buffered 0 s and
// 0.5 s, shares 3 and 1. The wants are 1 and 0.75, so the priorities are 0.571 - 0.75 = -0.179 and
// 0.429 - 0.25 = 0.179, and the second is chosen although it has more queued.
int32_t PickFairShare(const VideoScheduleCandidate* candidates, int32_t count, float* priorities)
{
    if (count <= 0)
        return -1;
    float shareSum = 0.0f;
    float mostBuffered = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        shareSum += candidates[i].share;
        mostBuffered = std::max(mostBuffered, candidates[i].buffered);
    }
    // Both divisors are kept at 1 or more, which avoids a division by zero before the first pick
    // or with empty queues. It also means that short queues are measured against one second: 0.5 s
    // at most buffered still leaves a want of 0.75, not half.
    shareSum = shareSum <= 1.0f ? 1.0f : shareSum;
    mostBuffered = mostBuffered < 1.0f ? 1.0f : mostBuffered;
    // A playback with the most video queued wants half of what an empty one wants.
    float wantSum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
        wantSum += candidates[i].weight * (2.0f * mostBuffered - candidates[i].buffered) / (2.0f * mostBuffered);
    int32_t chosen = -1;
    float best = -1.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float want = candidates[i].weight * (2.0f * mostBuffered - candidates[i].buffered) / (2.0f * mostBuffered);
        const float priority = (wantSum > 0.0f ? want / wantSum : 0.0f) - candidates[i].share / shareSum;
        if (priorities)
            priorities[i] = priority;
        if (priority > best)
        {
            best = priority;
            chosen = i;
        }
    }
    return chosen;
}

bool VideoDecodeWorker::Start()
{
    m_Thread.SetName(kWorkerName);
    return m_Thread.Run(&Run, this);
}

// The caller must have claimed the playback through PickNext. A pending seek and a loop restart
// are applied before the decoding step, so the step already reads from the new position.
void VideoDecodeWorker::Visit(VideoMediaPlayback& playback)
{
    bool worked;
    {
        Mutex::AutoLock lock(playback.VisitLock());
        if (playback.HasPendingSeek())
            playback.ApplyPendingSeek();
        playback.ApplyLoopRestart();
        worked = playback.DecodeStep();
        // The pause comes before the claim is given up, so other workers skip this playback
        // meanwhile instead of retrying it at once.
        if (!worked)
            Thread::Sleep(kBusyPoll);
    }
    // This must be the last access to the playback, and it must come after the lock is released:
    // once the claim is gone the main thread may send a removed playback to its release and
    // deletion, and the lock is a member of it.
    playback.worker.store(nullptr, std::memory_order_release);
}

void* VideoDecodeWorker::Run(void* userData)
{
    VideoDecodeWorker& worker = *static_cast<VideoDecodeWorker*>(userData);
    GetVideoThreadHooks()->OnThreadStarted(kWorkerName);
    // The quit signal is looked at only between visits, so a visit that has begun runs to its end.
    while (!worker.m_Thread.IsQuitSignaled())
    {
        if (VideoMediaPlayback* playback = worker.m_Manager.PickNext(&worker))
            worker.Visit(*playback);
        else
            Thread::Sleep(worker.m_Manager.HasActivePlayback() ? kBusyPoll : kIdlePoll);
    }
    GetVideoThreadHooks()->OnThreadStopped();
    return nullptr;
}

// A thread limit of zero or less still gives one worker, without which nothing would be decoded.
VideoPlaybackManager::VideoPlaybackManager(int32_t threadCount) : m_ThreadCount(std::max(threadCount, 1))
{
    m_Workers.reserve(size_t(m_ThreadCount));
}

VideoPlaybackManager::~VideoPlaybackManager()
{
    // The workers go first because they may still be using the playbacks deleted below.
    JoinAllWorkers();
    for (VideoMediaPlayback* playback : m_Playbacks)
        DestroyPlaybackObject(playback);
    for (VideoMediaPlayback* playback : m_ReleaseList)
        DestroyPlaybackObject(playback);
    // A release already handed to the background queue ends with a main-thread deletion: run the
    // main-thread jobs until every one has come back, or the playback would outlive its manager.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kReleaseDrainSeconds);
    while (s_ReleasesInFlight.load(std::memory_order_acquire) > 0)
    {
        BackgroundJobQueue* background = GetBackgroundJobQueue();
        if (background == nullptr || std::chrono::steady_clock::now() > deadline)
        {
            ErrorStringFormat("%d video playbacks were still being released when the video manager ended", int(s_ReleasesInFlight.load()));
            break;
        }
        background->ExecuteMainThreadJobs();
        Thread::Sleep(0.001);
    }
    m_Playbacks.clear();
    m_ReleaseList.clear();
    m_History.clear();
}

VideoPlayback* VideoPlaybackManager::CreatePlayback(const VideoPlaybackDefinition& definition)
{
    if (definition.mediaPath.empty())
        return nullptr;
    VideoPlaybackDefinition queued = definition;
    // Replaces whatever queue length the caller's definition asked for.
    queued.maxQueuedFrames = kVideoMaxQueuedFrames;
    VideoMediaPlayback* playback;
    {
        Mutex::AutoLock lock(m_Lock);
        playback = TOVAN_NEW(VideoMediaPlayback, kMemVideo)(queued);
        // Only a playback that could not start opening is refused here; one whose open already
        // failed on the background thread is listed and reports status 2 like any later failure.
        if (!playback->IsOpening())
        {
            DestroyPlaybackObject(playback);
            return nullptr;
        }
    }
    // Outside the lock: joining threads told to stop waits for them, and a thread on its way
    // out may still be waiting for the lock to ask for work. The workers are the main thread's.
    EnsureWorkers(m_ThreadCount);
    Mutex::AutoLock lock(m_Lock);
    // Workers find playbacks only through this list, so none can claim the new one earlier.
    m_Playbacks.push_back(playback);
    return playback;
}

void VideoPlaybackManager::RemovePlayback(VideoPlayback* base)
{
    VideoMediaPlayback* playback = static_cast<VideoMediaPlayback*>(base);
    playback->Stop();
    Mutex::AutoLock lock(m_Lock);
    auto listed = std::find(m_Playbacks.begin(), m_Playbacks.end(), playback);
    if (listed == m_Playbacks.end())
    {
        DestroyPlaybackObject(playback);
        return;
    }
    m_Playbacks.erase(listed);
    // Every history entry has to go, because PickNext later follows the oldest entries to lower
    // their counts and would reach a deleted playback. The count is reset to match.
    m_History.erase(std::remove(m_History.begin(), m_History.end(), playback), m_History.end());
    playback->scheduleCount = 0;
    // Unlisted, the playback can't be claimed again, but a visit may still be under way, so the
    // release itself is left to StartReleases.
    m_ReleaseList.push_back(playback);
}

bool VideoPlaybackManager::IsEmpty()
{
    Mutex::AutoLock lock(m_Lock);
    // Playbacks waiting for their release are not counted, as they need no worker any more.
    return m_Playbacks.empty();
}

// Blocks until each worker has left its loop, which includes finishing a visit in progress.
void VideoPlaybackManager::JoinAllWorkers()
{
    for (VideoDecodeWorker* worker : m_Workers)
    {
        worker->GetThread().WaitForExit(true);
        TOVAN_DELETE(worker, kMemVideo);
    }
    m_Workers.clear();
}

void VideoPlaybackManager::EnsureWorkers(int32_t count)
{
    // Threads told to quit can't be taken back. When the last playback is destroyed and another is
    // created before they were reaped, they are joined here and fresh ones are started.
    if (m_WorkersStopping)
    {
        JoinAllWorkers();
        m_WorkersStopping = false;
    }
    if (!m_Workers.empty())
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        VideoDecodeWorker* worker = TOVAN_NEW(VideoDecodeWorker, kMemVideo)(*this);
        // If a thread fails to start, the ones already running carry on alone; more are not tried
        // until the list of workers is empty again.
        if (!worker->Start())
        {
            TOVAN_DELETE(worker, kMemVideo);
            break;
        }
        m_Workers.push_back(worker);
    }
}

void VideoPlaybackManager::StopWorkers(bool wait)
{
    // Without waiting, the threads are only signaled, and the flag makes Update collect them over
    // the following frames.
    m_WorkersStopping = !wait;
    if (wait)
    {
        JoinAllWorkers();
        return;
    }
    for (VideoDecodeWorker* worker : m_Workers)
        worker->GetThread().SignalQuit();
}

void VideoPlaybackManager::ReapStoppedWorkers()
{
    for (size_t i = 0; i < m_Workers.size();)
    {
        VideoDecodeWorker* worker = m_Workers[i];
        // Only threads that have already ended are joined, so the main thread does not wait for a
        // visit to finish.
        if (worker->GetThread().IsRunning())
        {
            ++i;
            continue;
        }
        worker->GetThread().WaitForExit(true);
        TOVAN_DELETE(worker, kMemVideo);
        m_Workers.erase(m_Workers.begin() + i);
    }
    m_WorkersStopping = !m_Workers.empty();
}

void VideoPlaybackManager::DestroyFailedPlaybacks()
{
    // A playback whose open failed never becomes ready, so its destruction request would wait
    // forever: once its open job is done it is removed like any other.
    dynamic_array<VideoMediaPlayback*> failed(kMemTempAlloc);
    {
        // Collected first and removed afterwards, because RemovePlayback takes the same lock and
        // erases from the list being walked.
        Mutex::AutoLock lock(m_Lock);
        for (VideoMediaPlayback* playback : m_Playbacks)
            if (playback->IsDestroyRequested() && !playback->IsReady() && playback->GetStatus() != kVideoPlaybackOk && playback->IsOpenJobDone())
                failed.push_back(playback);
    }
    for (VideoMediaPlayback* playback : failed)
        RemovePlayback(playback);
    if (!failed.empty() && IsEmpty())
        StopWorkers(false);
}

void VideoPlaybackManager::Update()
{
    if (m_WorkersStopping)
        ReapStoppedWorkers();
    else
    {
        // Playbacks are only added and removed on this thread: the list cannot change under the loop.
        for (size_t i = 0; i < m_Playbacks.size(); ++i)
        {
            VideoMediaPlayback* playback = m_Playbacks[i];
            playback->Update();
            if (m_StepRequested && playback->CanStep())
                playback->StepForward();
        }
        // A step request serves one update: every listed playback has had its chance to step by
        // now.
        m_StepRequested = false;
    }
    // Comes before the releases so that a failed playback removed here can begin its release in
    // the same update.
    DestroyFailedPlaybacks();
    StartReleases();
}

void VideoPlaybackManager::StartReleases()
{
    Mutex::AutoLock lock(m_Lock);
    for (size_t i = 0; i < m_ReleaseList.size();)
    {
        VideoMediaPlayback* playback = m_ReleaseList[i];
        // A claim that is empty here stays empty, since the playback is no longer listed for
        // PickNext. One still being visited is tried again on the next update.
        if (playback->worker.load(std::memory_order_acquire) != nullptr)
        {
            ++i;
            continue;
        }
        // Raised before the job exists and lowered only after the deletion, so the manager's
        // destructor waits for both stages.
        s_ReleasesInFlight.fetch_add(1, std::memory_order_acq_rel);
        GetBackgroundJobQueue()->ScheduleJob(&ReleaseJob, playback, playback->GetOpenFence());
        m_ReleaseList.erase(m_ReleaseList.begin() + i);
    }
}

void VideoPlaybackManager::ReleaseJob(void* userData)
{
    static_cast<VideoMediaPlayback*>(userData)->ReleaseResources();
    // The main thread may delete the playback from here on, so the job does not touch it
    // afterwards.
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&DeleteOnMainThread, userData);
}

void VideoPlaybackManager::DeleteOnMainThread(void* userData)
{
    DestroyPlaybackObject(static_cast<VideoMediaPlayback*>(userData));
    s_ReleasesInFlight.fetch_sub(1, std::memory_order_acq_rel);
}

// Choosing and claiming happen under one hold of the lock, so two workers can't take the same
// playback. Null means that nothing is eligible right now.
VideoMediaPlayback* VideoPlaybackManager::PickNext(VideoDecodeWorker* worker)
{
    Mutex::AutoLock lock(m_Lock);
    dynamic_array<VideoMediaPlayback*> eligible(kMemTempAlloc);
    dynamic_array<VideoScheduleCandidate> candidates(kMemTempAlloc);
    for (VideoMediaPlayback* playback : m_Playbacks)
    {
        if (!playback->IsReady() || playback->worker.load(std::memory_order_acquire) != nullptr || !playback->WantsDecoding() || !HasWork(*playback))
            continue;
        VideoMediaOutput* output = playback->GetOutput();
        const float fps = playback->GetFrameRate();
        // With a seek pending the queue counts as empty, which raises the playback's want and gets
        // the seek served sooner.
        const float ready = output && !playback->HasPendingSeek() ? float(output->GetReadyCount()) : 0.0f;
        eligible.push_back(playback);
        // Queued frames are compared as seconds, so that frame rates don't skew the choice: 12
        // ready frames at 24 fps are 0.5 s. An unknown frame rate counts as nothing buffered.
        candidates.push_back(VideoScheduleCandidate{playback->schedulingWeight, fps > 0.0f ? ready / fps : 0.0f, float(playback->scheduleCount)});
    }
    const int32_t index = PickFairShare(candidates.data(), int32_t(candidates.size()), nullptr);
    if (index < 0)
        return nullptr;
    // The two arrays are filled in step, so the index of a candidate is also that of its playback.
    VideoMediaPlayback* playback = eligible[size_t(index)];
    playback->worker.store(worker, std::memory_order_release);
    // With one playback there is nothing to share.
    if (m_Playbacks.size() > 1)
    {
        // The newest pick is at the front and each entry stands for one in its playback's count,
        // so dropping the oldest makes the counts reflect recent picks only.
        m_History.insert(m_History.begin(), playback);
        ++playback->scheduleCount;
        // A loop rather than a single removal, because the limit also shrinks when playbacks are
        // removed.
        while (m_History.size() > kHistoryPerPlayback * m_Playbacks.size())
        {
            --m_History.back()->scheduleCount;
            m_History.pop_back();
        }
    }
    return playback;
}

// Sets how long an idle worker sleeps. It ignores whether there is work at the moment: a playback
// with a full output keeps the short sleep, so that room is noticed soon after it appears.
bool VideoPlaybackManager::HasActivePlayback()
{
    Mutex::AutoLock lock(m_Lock);
    for (VideoMediaPlayback* playback : m_Playbacks)
        if (playback->IsReady() && playback->WantsDecoding())
            return true;
    return false;
}

// The first call pauses; another one while still paused asks the next update to step the playbacks
// by one frame.
void VideoPlaybackManager::NotifyPlayerPaused()
{
    if (m_PlayerPaused)
        m_StepRequested = true;
    m_PlayerPaused = true;
}

void VideoPlaybackManager::NotifyPlayerResumed()
{
    m_PlayerPaused = false;
    // Drops a step requested but not yet carried out, which would otherwise advance a frame after
    // resuming.
    m_StepRequested = false;
}

size_t VideoPlaybackManager::GetHistoryLength()
{
    Mutex::AutoLock lock(m_Lock);
    return m_History.size();
}

size_t VideoPlaybackManager::GetReleaseListLength()
{
    Mutex::AutoLock lock(m_Lock);
    return m_ReleaseList.size();
}

VideoPlaybackManager* GetVideoPlaybackManager()
{
    return s_Manager;
}

namespace
{
VideoPlaybackManager& EnsureManager()
{
    // The thread limit is read once, when the manager is made. A creation after shutdown makes a
    // new manager and reads it again.
    if (!s_Manager)
        s_Manager = TOVAN_NEW(VideoPlaybackManager, kMemVideo)(GetVideoThreadHooks()->GetMaxThreadCount());
    return *s_Manager;
}
} // namespace

VideoPlayback* CreateClipPlayback(const core::string& resourcePath, const core::string& importPath, uint64_t offset, uint64_t size,
                                  int32_t formatCode, bool preferTexturePlanes, bool splitAlpha, VideoErrorCallback, VideoEventCallback firstStep,
                                  VideoEventCallback loopPoint, void* userData)
{
    if (resourcePath.empty())
        return nullptr;
    VideoPlaybackDefinition definition;
    definition.mediaPath = resourcePath;
    definition.importPath = importPath;
    definition.offset = offset;
    definition.size = size;
    definition.mediaKind = formatCode;
    definition.preferTexturePlanes = preferTexturePlanes;
    definition.splitAlpha = splitAlpha;
    definition.firstStep = firstStep;
    definition.loopPoint = loopPoint;
    definition.userData = userData;
    return EnsureManager().CreatePlayback(definition);
}

VideoPlayback* CreateUrlPlayback(const core::string& url, bool preferTexturePlanes, VideoErrorCallback, VideoEventCallback firstStep,
                                 VideoEventCallback loopPoint, void* userData)
{
    if (url.empty())
        return nullptr;
    VideoPlaybackDefinition definition;
    definition.mediaPath = url;
    // The kind is settled from the address here, whereas a clip passes its format code on. The
    // import path and the range keep their defaults.
    definition.mediaKind = DetectMediaKind(url);
    definition.preferTexturePlanes = preferTexturePlanes;
    definition.firstStep = firstStep;
    definition.loopPoint = loopPoint;
    definition.userData = userData;
    return EnsureManager().CreatePlayback(definition);
}

void DestroyPlayback(VideoPlayback* playback)
{
    if (!playback || !s_Manager)
        return;
    // Not ready means still opening or failed. Only the request is recorded here; a failed
    // playback is picked up by DestroyFailedPlaybacks in a later update.
    if (!playback->IsReady())
    {
        playback->RequestDestroyWhenReady();
        return;
    }
    s_Manager->RemovePlayback(playback);
    if (s_Manager->IsEmpty())
        s_Manager->StopWorkers(false);
}

void UpdatePlaybacks()
{
    if (s_Manager)
        s_Manager->Update();
}

void NotifyPlayerPaused()
{
    if (s_Manager)
        s_Manager->NotifyPlayerPaused();
}

void NotifyPlayerResumed()
{
    if (s_Manager)
        s_Manager->NotifyPlayerResumed();
}

void ShutdownPlaybacks()
{
    TOVAN_DELETE(s_Manager, kMemVideo);
    // Cleared so that later calls of the other entry points do nothing and a new creation starts
    // afresh.
    s_Manager = nullptr;
}
