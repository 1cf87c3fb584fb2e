#pragma once
// The engine's playback: one medium read by a VideoMedia reader, decoded ahead of its clock into
// a media output by a decoding thread of the playback manager, presented on the main thread.
// Opening runs in two stages: a background job opens the reader and makes the output, then a
// main-thread step completes the open and makes the playback ready.
//
// Threads: a decoding thread holds the playback's lock for a whole visit (seek, rewind, decoding
// step). Main-thread operations do not take it: the pending seek frame, the loop-restart flag and
// the completions-pending flag are atomics (release on write, acquire on read), and the seek
// completions are swapped under the lock. The reader and the description are used on the main
// thread only once the playback is ready, after the open job has finished with them.
#include <atomic>
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Mutex.h"

class VideoDecodeWorker;
class VideoMediaOutput;
class VideoMediaReader;
struct VideoOpenJob;

struct VideoSeekCompletion
{
    VideoSeekCompletionCallback callback = nullptr;
    void* userData = nullptr;
    // The time of the frame reached, or -1.
    double time = -1.0;
};

struct VideoPlaybackDefinition
{
    core::string mediaPath;
    core::string importPath;  // empty for a URL
    uint64_t offset = 0;
    uint64_t size = 0;
    int32_t maxQueuedFrames = 16;
    int32_t mediaKind = 6;  // 6: detect from the path
    bool preferTexturePlanes = false;
    bool splitAlpha = false;
    VideoEventCallback firstStep = nullptr;
    VideoEventCallback loopPoint = nullptr;
    void* userData = nullptr;
};

class VideoMediaPlayback final : public VideoPlayback
{
public:
    // Starts the background open unless no reader exists for the kind (status 2 then).
    explicit VideoMediaPlayback(const VideoPlaybackDefinition& definition);
    ~VideoMediaPlayback() override;

    bool IsPlaying() override { return m_Clock.IsRunning(); }
    // Playing, or opened and never started with its pool not yet half full: a player that waits
    // for its first frames before starting needs them decoded while its clock stands.
    bool WantsDecoding();
    bool CanSetTime() override { return true; }
    // The clock's time wrapped by the length when looping, else held just below the length.
    double GetTime() override;
    bool CanStep() override { return true; }
    bool IsLooping() override { return m_Looping.load(std::memory_order_relaxed); }
    void SetLooping(bool looping) override { m_Looping.store(looping, std::memory_order_relaxed); }
    uint32_t GetWidth() override { return m_Width; }
    uint32_t GetHeight() override { return m_Height; }
    float GetFrameRate() override;
    float GetLength() override;
    uint64_t GetFrameCount() override;
    int32_t GetAlphaLayout() override;
    int32_t GetStatus() override { return m_Status.load(std::memory_order_acquire); }
    bool HasEnoughFramesBuffered() override;
    bool PresentCurrentFrame(Texture* target, int64_t* frameIndex) override { return PresentFrame(target, frameIndex, GetTime()); }
    bool PresentFrame(Texture* target, int64_t* frameIndex, double time) override;
    bool CanSetSkipOnDrop() override { return true; }
    bool PresentEarliestFrame(Texture* target, int64_t* frameIndex) override;
    uint16_t GetAudioTrackCount() override;
    core::string GetAudioLanguageCode(uint16_t track) override;
    uint16_t GetAudioChannelCount(uint16_t track) override;
    bool CanSetDirectAudioVolume() override { return false; }
    float GetDirectAudioVolume(uint16_t) override { return 0.0f; }
    void SetDirectAudioVolume(uint16_t, float) override {}
    bool GetDirectAudioMute(uint16_t) override { return false; }
    void SetDirectAudioMute(uint16_t, bool) override {}
    uint32_t GetPixelAspectRatioNumerator() override;
    uint32_t GetPixelAspectRatioDenominator() override;
    void Update() override;
    bool IsReady() override { return m_Ready.load(std::memory_order_acquire); }
    void RequestDestroyWhenReady() override { m_DestroyWhenReady = true; }
    void OnPlay() override {}
    void OnPause() override {}
    void OnStop() override;
    void SeekToTime(double time, VideoSeekCompletionCallback completion, void* userData) override;
    void SeekToFrame(int64_t frame, VideoSeekCompletionCallback completion, void* userData) override;
    void AdvanceOneFrame() override;
    float GetClockRate() override { return float(m_Clock.GetRate()); }
    void SetClockRate(float rate) override { m_Clock.SetRate(rate); }
    VideoClock& GetClock() override { return m_Clock; }
    void ConfigureAudioTrack(uint16_t track) override;

    // A seek whose completion leaves the clock where it is (the output's skip-ahead).
    void SeekKeepingClock(double time, VideoSeekCompletedCallback completed, void* userData);

    // Decoding thread, with the lock held (VisitLock): one decoding step; whether work was done.
    bool DecodeStep();
    void ApplyPendingSeek();
    // The reader's rewind for the next loop pass, when one is asked for.
    void ApplyLoopRestart();
    bool HasPendingSeek() const { return m_PendingSeekFrame.load(std::memory_order_acquire) != -1; }
    int64_t GetPendingSeekFrame() const { return m_PendingSeekFrame.load(std::memory_order_acquire); }
    bool IsLoopRestartPending() const { return m_LoopRestart.load(std::memory_order_acquire); }
    Mutex& VisitLock() { return m_Lock; }

    // Decoded audio to the track rings: the frame's own samples, or the reader's without a frame.
    void PushAudio(void* frame);

    // What the playback manager keeps per playback.
    std::atomic<VideoDecodeWorker*> worker{nullptr};
    int32_t scheduleCount = 0;
    float schedulingWeight = 1.0f;

    VideoMediaOutput* GetOutput() const { return m_Output; }
    bool IsDestroyRequested() const { return m_DestroyWhenReady; }
    // The background open has finished (its main-thread step may still be queued).
    bool IsOpenJobDone() const;
    const JobFence& GetOpenFence() const { return m_OpenFence; }
    // False when no reader exists for the medium's kind: nothing was started.
    bool IsOpening() const { return !m_OpenFence.IsEmpty(); }
    // Background, before deletion: closes the medium and frees the frames.
    void ReleaseResources();

    static void RunOpenJob(void* job);
    static void FinishOpen(void* job);

private:
    void DrainSeekCompletions();
    void CheckEndOfClip();
    // The reader once the main thread may use it (ready), else null.
    VideoMediaReader* ReadyMedia() const { return m_Ready ? m_Reader : nullptr; }

    // Set on the main thread once the open completed; the scheduler reads it on the workers.
    std::atomic<bool> m_Ready{false};
    Mutex m_Lock;
    std::atomic<int64_t> m_PendingSeekFrame{-1};
    std::atomic<bool> m_LoopRestart{false};
    // Guards the callback of the pending seek and the suppress flag, which the main thread sets
    // and a worker takes with the frame; held for a few stores only.
    Mutex m_SeekRequestLock;
    bool m_SuppressSeekTime = false;
    dynamic_array<VideoSeekCompletion> m_Completions{kMemVideo};
    std::atomic<bool> m_CompletionsPending{false};
    VideoMediaReader* m_Reader = nullptr;
    VideoMediaOutput* m_Output = nullptr;
    VideoPlaybackClock m_Clock;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    std::atomic<bool> m_Looping{false};
    std::atomic<int32_t> m_Status{kVideoPlaybackOk};
    VideoEventCallback m_LoopPointCallback = nullptr;
    void* m_LoopPointUserData = nullptr;
    VideoEventCallback m_FirstStepCallback = nullptr;
    void* m_FirstStepUserData = nullptr;
    VideoSeekCompletionCallback m_SeekRequestCallback = nullptr;
    void* m_SeekRequestUserData = nullptr;
    bool m_DestroyWhenReady = false;
    // The open's main-thread step has run: the reader is the playback's from then on.
    bool m_OpenFinished = false;
    double m_LastTime = -1.0;
    JobFence m_OpenFence;
};
