#pragma once
// The object through which a video player plays one opened video (a clip's resource or a URL).
// The player creates it through the entry points of VideoPlaybackEntryPoints.h, drives it with
// the operations below on the main thread and hears back through callbacks; it never touches
// decoders, readers or threads. Only the playback manager destroys a playback.
//
// Threads: every operation here runs on the main thread. A decoding thread works on the playback
// meanwhile, under the playback's own lock, which these operations do not take: what a worker
// consumes or hands back is a single atomic word or a lock-guarded queue.
#include <cstdint>
#include "Modules/Video/Playback/VideoClock.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

class AudioSource;
class Texture;
struct AudioStreamProvider;

typedef void (*VideoErrorCallback)(void* userData, const core::string& message);
typedef void (*VideoEventCallback)(void* userData);
// A seek's completion: the time of the frame reached, or -1.
typedef void (*VideoSeekCompletionCallback)(void* userData, double time);
typedef void (*VideoClockResyncCallback)(void* userData, double time);
typedef void (*VideoSeekCompletedCallback)(void* userData);

enum VideoPlaybackStatus : int32_t
{
    kVideoPlaybackOk = 0,
    kVideoPlaybackOpenFailed = 2,
};

// One audio track the player configured: which source plays it and the ring it is written into.
struct VideoAudioTrackTarget
{
    int32_t target = 0;  // instance id of the AudioSource, 0 for none
    AudioStreamProvider* provider = nullptr;
    uint16_t channelCount = 0;
    bool enabled = false;
    // The target exists, is enabled and its game object is active: only then is it written.
    bool active = true;
};

class VideoPlayback
{
public:
    VideoPlayback();
    virtual ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    virtual bool IsPlaying() = 0;
    virtual bool CanSetTime() = 0;
    // Current presentation time in seconds.
    virtual double GetTime() = 0;
    virtual bool CanStep() = 0;
    virtual bool IsLooping() = 0;
    // Takes effect for the next end of the clip.
    virtual void SetLooping(bool looping) = 0;
    // 0 until prepared.
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    virtual float GetFrameRate() = 0;
    virtual float GetLength() = 0;
    virtual uint64_t GetFrameCount() = 0;
    virtual int32_t GetAlphaLayout() = 0;
    // 0 while all is well, 2 once opening failed.
    virtual int32_t GetStatus() = 0;
    virtual bool HasEnoughFramesBuffered() = 0;
    // Put the frame due now (or at `time`) into the target; true when one was presented, and then
    // *frameIndex (when not null) is its index.
    virtual bool PresentCurrentFrame(Texture* target, int64_t* frameIndex) = 0;
    virtual bool PresentFrame(Texture* target, int64_t* frameIndex, double time) = 0;
    virtual bool CanSetSkipOnDrop() { return true; }
    // The earliest decoded frame, even before the clock reaches it.
    virtual bool PresentEarliestFrame(Texture* target, int64_t* frameIndex) { return PresentCurrentFrame(target, frameIndex); }
    virtual float GetPlaybackSpeed() { return GetClockRate(); }
    // The presentation time does not jump; only its rate changes.
    virtual void SetPlaybackSpeed(float speed);
    virtual uint16_t GetAudioTrackCount() = 0;
    // Empty when the media names no language.
    virtual core::string GetAudioLanguageCode(uint16_t track) = 0;
    virtual uint16_t GetAudioChannelCount(uint16_t track) = 0;
    virtual bool CanSetDirectAudioVolume() = 0;
    virtual float GetDirectAudioVolume(uint16_t track) = 0;
    virtual void SetDirectAudioVolume(uint16_t track, float volume) = 0;
    virtual bool GetDirectAudioMute(uint16_t track) = 0;
    virtual void SetDirectAudioMute(uint16_t track, bool mute) = 0;
    virtual uint32_t GetPixelAspectRatioNumerator() { return 1; }
    virtual uint32_t GetPixelAspectRatioDenominator() { return 1; }
    // Once per frame, by the manager only.
    virtual void Update() { RefreshAudioTargets(); }
    // Prepared: the media is open and frames can be decoded.
    virtual bool IsReady() { return true; }
    virtual void RequestDestroyWhenReady() {}
    virtual void OnPlay() = 0;
    virtual void OnPause() = 0;
    virtual void OnStop() = 0;
    // The internal seeks behind Seek and SeekFrame.
    virtual void SeekToTime(double time, VideoSeekCompletionCallback completion, void* userData) = 0;
    virtual void SeekToFrame(int64_t frame, VideoSeekCompletionCallback completion, void* userData) = 0;
    virtual void AdvanceOneFrame() = 0;
    virtual float GetClockRate() = 0;
    virtual void SetClockRate(float rate) = 0;
    virtual VideoClock& GetClock() = 0;
    // (Re)creates the audio path of one track.
    virtual void ConfigureAudioTrack(uint16_t track) { (void)track; }

    void Play();
    void Pause();
    void Stop();
    bool IsPlayingOrPaused();
    // Drift checks pause until the seek completes; then `completed` is called.
    void Seek(double time, VideoSeekCompletedCallback completed, void* userData);
    void SeekFrame(int64_t frame, VideoSeekCompletedCallback completed, void* userData);
    void StepForward();
    // Attaches the reference (or none) to the clock; `resynced` hears of each resync seek.
    void SetTimeReference(VideoTimeReference* reference, VideoClockResyncCallback resynced, void* userData);

    // Audio tracks: which source plays each and the rings their samples are written into.
    void SetAudioTrackTarget(uint16_t track, bool enabled, AudioSource* target);
    bool IsTrackEnabled(uint16_t track) const;
    bool HasTrackTarget(uint16_t track) const;
    bool CreateTrackProvider(uint16_t track, uint16_t channels, uint32_t sampleRate);
    // Whole sample frames the track's ring can take now.
    uint32_t GetTrackFreeFrames(uint16_t track) const;
    // Writes what fits and warns about the rest; false when the track is not written at all.
    bool WriteTrackSamples(uint16_t track, const float* samples, uint32_t frames);
    const dynamic_array<VideoAudioTrackTarget>& GetAudioTrackTargets() const { return m_TrackTargets; }
    double GetResyncLookAheadFactor() const { return m_ResyncLookAhead; }

    // The drift check at the end of every Update: a seek ahead when the clock lags or leads its
    // reference by more than five frames.
    void ComputeResync();

protected:
    // The targets' activity and stopped providers, then the resync check.
    void RefreshAudioTargets();
    void RefreshTrackActivity();
    void ReleaseAudioProviders();

    static void SeekTrampoline(void* playback, double time);
    static void ResyncTrampoline(void* playback, double time);

    dynamic_array<VideoAudioTrackTarget> m_TrackTargets;
    // The array grows on the main thread while a decoding thread asks which tracks are enabled
    // and writes their samples: every track operation holds this lock.
    mutable Mutex m_TrackTargetsLock;
    double m_ResyncLookAhead = 0.5;
    VideoClockResyncCallback m_ClockResyncCallback = nullptr;
    void* m_ClockResyncUserData = nullptr;
    VideoSeekCompletedCallback m_SeekCompletedCallback = nullptr;
    void* m_SeekCompletedUserData = nullptr;
};

// The smallest power of two that holds channels x 8 x sampleRate bytes: at least two seconds of
// float frames, the room a video's writer counts on; 0 when that passes 2^31.
uint32_t VideoAudioRingCapacity(uint32_t channels, uint32_t sampleRate);
