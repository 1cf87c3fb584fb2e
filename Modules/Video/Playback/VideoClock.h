#pragma once
// The presentation clock of a playback: which moment of the video is due now. A clock counts its
// own time (real time scaled by the playback speed, for a playback's clock) and, when it follows a
// time reference, also the time that reference has run since the clock's anchor; the playback
// compares the two once a frame and resynchronises when they drift apart.
// Threads: changed on the main thread only. The state is an atomic word because the scheduler of
// the decoding threads asks whether a playback is playing.
#include <atomic>
#include <cstdint>

// The time a playback may follow: the video manager's game-time reference or a player's external
// one. Embedded in its owner.
struct VideoTimeReference
{
    enum Mode : int32_t
    {
        kHeld = 1,
        kAdvancing = 2,
    };

    int32_t mode = kAdvancing;
    double time = 0.0;

    void Initialize() { mode = kAdvancing; time = 0.0; }
    double GetTime() const { return time; }
    void SetTime(double t) { time = t; }
    // A held reference does not move.
    void Advance(double delta) { if (mode != kHeld) time += delta; }
    void Hold() { mode = kHeld; }
    void Resume() { mode = kAdvancing; }
    bool IsHeld() const { return mode == kHeld; }
};

enum VideoClockState : int32_t
{
    kVideoClockStopped = 0,
    kVideoClockPaused = 1,
    kVideoClockRunning = 2,
};

class VideoClock
{
public:
    virtual ~VideoClock() = default;
    // The clock's own time in seconds.
    virtual double GetTime() = 0;
    virtual double GetRate() = 0;

    void Start();
    void Pause();
    void Stop();
    // Makes GetTime answer t; does nothing at a rate of 0 or below. Outside a resync hold the
    // reference anchor moves with it, so no drift appears.
    void SetTime(double t);
    void SetReference(VideoTimeReference* reference);
    VideoTimeReference* GetReference() const { return m_Reference; }
    // The reference's time since the anchor, scaled by the rate; 0 without a reference.
    double GetReferenceTime();
    // Reference minus clock, into *drift; false (nothing measured) during a resync or a seek, or
    // without a reference. A looping clip measures across the loop point.
    bool ComputeDrift(bool looping, double* drift, double length);

    void SetHold() { m_ResyncHold = true; }
    void ClearHold() { m_ResyncHold = false; }
    bool IsHeld() const { return m_ResyncHold; }
    void SetSeeking() { m_Seeking = true; }
    bool IsSeeking() const { return m_Seeking; }
    bool IsPaused() const { return m_State == kVideoClockPaused; }
    bool IsRunning() const { return m_State == kVideoClockRunning; }
    int32_t GetState() const { return m_State; }

protected:
    virtual void OnStart(int32_t previousState) { (void)previousState; }
    virtual void OnPause(int32_t previousState) { (void)previousState; }
    virtual void OnStop(int32_t previousState) { (void)previousState; }
    // `unscaledTime` is the wanted time divided by the rate.
    virtual void OnSetTime(double unscaledTime) { (void)unscaledTime; }

    double ReferenceNow() const;

    std::atomic<int32_t> m_State{kVideoClockStopped};
    VideoTimeReference* m_Reference = nullptr;
    double m_ReferenceStart = 0.0;
    double m_ReferencePause = 0.0;
    bool m_ResyncHold = false;
    bool m_Seeking = false;
};

// Real time (the time manager's seconds since start-up, read at each call) times the rate.
class VideoPlaybackClock final : public VideoClock
{
public:
    double GetTime() override;
    double GetRate() override { return m_Rate; }
    void SetRate(double rate) { m_Rate = rate; }

protected:
    void OnStart(int32_t previousState) override;
    void OnPause(int32_t previousState) override;
    void OnSetTime(double unscaledTime) override;

private:
    double m_StartRealTime = 0.0;
    double m_PauseRealTime = 0.0;
    double m_Rate = 1.0;
};

// The real time the playback clocks count: seconds since start-up of the time manager.
double GetVideoRealTime();
