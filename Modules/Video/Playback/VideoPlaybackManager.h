#pragma once
// Owns every playback of the process and the "TovanVideo" decoding threads that share them. The
// threads pick a playback with a fair-share scheduler (weight, decoded video queued, and its share
// of the recent decisions), decode it under its lock, and pick again; the main thread updates
// each playback once a frame and releases removed ones in the background once no thread visits
// them.
//
// Locks: the manager's lock guards the lists, the history and the workers' claims on playbacks;
// a worker takes it only to pick (and for its idle check) and releases it before taking the
// playback's own lock. The main thread never holds a playback's lock while taking the manager's.
#include <atomic>
#include <cstdint>
#include "Modules/Video/Playback/VideoPlaybackEntryPoints.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Mutex.h"

class VideoMediaPlayback;
class VideoPlaybackManager;
struct VideoPlaybackDefinition;

class VideoDecodeWorker
{
public:
    explicit VideoDecodeWorker(VideoPlaybackManager& manager) : m_Manager(manager) {}
    [[nodiscard]] bool Start();
    Thread& GetThread() { return m_Thread; }

private:
    static void* Run(void* worker);
    void Visit(VideoMediaPlayback& playback);

    VideoPlaybackManager& m_Manager;
    Thread m_Thread;
};

// One playback the scheduler may pick: its weight, the seconds of video it has queued and how
// many of the recent decisions named it.
struct VideoScheduleCandidate
{
    float weight = 1.0f;
    float buffered = 0.0f;
    float share = 0.0f;
};

// The fair-share choice among the candidates: the index of the first with the greatest priority
// above -1, or -1. Each candidate's priority goes to `priorities` when not null.
int32_t PickFairShare(const VideoScheduleCandidate* candidates, int32_t count, float* priorities);

class VideoPlaybackManager
{
public:
    static constexpr int32_t kVideoMaxQueuedFrames = 16;
    // The history holds this many decisions per listed playback.
    static constexpr size_t kHistoryPerPlayback = 60;

    explicit VideoPlaybackManager(int32_t threadCount);
    ~VideoPlaybackManager();

    VideoPlayback* CreatePlayback(const VideoPlaybackDefinition& definition);
    void RemovePlayback(VideoPlayback* playback);
    void Update();
    bool IsEmpty();
    void EnsureWorkers(int32_t count);
    // With wait, joins the threads now; without, only tells them to stop (Update reaps them).
    void StopWorkers(bool wait);
    // Called by a worker: the playback it should decode next, claimed for it; null when none has work.
    VideoMediaPlayback* PickNext(VideoDecodeWorker* worker);
    // Whether a listed playback plays and is ready (an idle worker then polls sooner).
    bool HasActivePlayback();
    void NotifyPlayerPaused();
    void NotifyPlayerResumed();

    int32_t GetThreadCount() const { return m_ThreadCount; }
    size_t GetWorkerCount() const { return m_Workers.size(); }
    size_t GetHistoryLength();
    size_t GetReleaseListLength();

private:
    void ReapStoppedWorkers();
    void JoinAllWorkers();
    void StartReleases();
    void DestroyFailedPlaybacks();
    static void ReleaseJob(void* playback);
    static void DeleteOnMainThread(void* playback);

    dynamic_array<VideoDecodeWorker*> m_Workers{kMemVideo};
    dynamic_array<VideoMediaPlayback*> m_Playbacks{kMemVideo};
    dynamic_array<VideoMediaPlayback*> m_ReleaseList{kMemVideo};
    dynamic_array<VideoMediaPlayback*> m_History{kMemVideo};
    Mutex m_Lock;
    int32_t m_ThreadCount;
    bool m_PlayerPaused = false;
    bool m_StepRequested = false;
    bool m_WorkersStopping = false;
};

VideoPlaybackManager* GetVideoPlaybackManager();
