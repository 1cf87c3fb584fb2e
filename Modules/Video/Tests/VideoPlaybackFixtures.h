#pragma once
// What the playback tests share: a time manager whose real time is a fake clock, a playback made
// of plain values (length, frame rate, looping) that records the seeks it is asked for, the
// decoding threads' counting hooks and a bounded wait for them.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Playback/VideoPlaybackManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace videotests
{
// The time manager's real time is `clock`, starting at 0.
class FakeRealTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        timeManager = NewObject<TimeManager>();
        SetManagerInContext(kTimeManagerSlot, timeManager);
        timeManager->ResetTime();
    }
    void TearDown() override
    {
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(timeManager);
    }
    void At(double seconds) { fake.clock.Set(seconds); }

    playertests::ScopedFakeTimeManagerClock fake;
    TimeManager* timeManager = nullptr;
};

// The answers of a playback without a medium: no picture, no audio, nothing presented.
template <class Base>
class PlaybackWithPlainAnswers : public Base
{
public:
    bool CanSetTime() override { return true; }
    bool CanStep() override { return true; }
    bool IsLooping() override { return looping; }
    void SetLooping(bool value) override { looping = value; }
    uint32_t GetWidth() override { return 0; }
    uint32_t GetHeight() override { return 0; }
    float GetFrameRate() override { return fps; }
    float GetLength() override { return length; }
    uint64_t GetFrameCount() override { return 0; }
    int32_t GetAlphaLayout() override { return 0; }
    int32_t GetStatus() override { return 0; }
    bool HasEnoughFramesBuffered() override { return true; }
    bool PresentCurrentFrame(Texture*, int64_t*) override { return false; }
    bool PresentFrame(Texture*, int64_t*, double) override { return false; }
    uint16_t GetAudioTrackCount() override { return 0; }
    core::string GetAudioLanguageCode(uint16_t) override { return core::string(); }
    uint16_t GetAudioChannelCount(uint16_t) override { return 0; }
    bool CanSetDirectAudioVolume() override { return false; }
    float GetDirectAudioVolume(uint16_t) override { return 0.0f; }
    void SetDirectAudioVolume(uint16_t, float) override {}
    bool GetDirectAudioMute(uint16_t) override { return false; }
    void SetDirectAudioMute(uint16_t, bool) override {}
    using Base::OnPause;
    using Base::OnStop;
    void OnPlay() override {}
    void OnPause() override {}
    void OnStop() override {}
    void SeekToTime(double time, VideoSeekCompletionCallback completion, void* userData) override
    {
        ++seeks;
        seekTarget = time;
        seekCompletion = completion;
        seekUserData = userData;
    }
    void SeekToFrame(int64_t, VideoSeekCompletionCallback completion, void* userData) override { SeekToTime(0.0, completion, userData); }
    void AdvanceOneFrame() override {}

    float fps = 30.0f;
    float length = 10.0f;
    bool looping = false;
    int seeks = 0;
    double seekTarget = -1.0;
    VideoSeekCompletionCallback seekCompletion = nullptr;
    void* seekUserData = nullptr;
};

class ScriptedPlayback final : public PlaybackWithPlainAnswers<VideoPlayback>
{
public:
    bool IsPlaying() override { return clock.IsRunning(); }
    double GetTime() override { return clock.GetTime(); }
    float GetClockRate() override { return float(clock.GetRate()); }
    void SetClockRate(float rate) override { clock.SetRate(rate); }
    VideoClock& GetClock() override { return clock; }

    // Runs the completion of the last seek as the playback's update would.
    void CompleteSeek(double time)
    {
        if (seekCompletion)
            seekCompletion(seekUserData, time);
        seekCompletion = nullptr;
        clock.SetTime(time);
    }
    void RefreshForTest() { RefreshAudioTargets(); }
    void ReleaseForTest() { ReleaseAudioProviders(); }

    VideoPlaybackClock clock;
};
// Counts the decoding threads through the hooks; one thread, as on a two-core machine.
class CountingThreadHooks final : public VideoThreadHooks
{
public:
    int32_t GetMaxThreadCount() override { return threads; }
    void OnThreadStarted(const char* name) override
    {
        if (std::string(name) == "TovanVideo")
            started.fetch_add(1);
    }
    void OnThreadStopped() override { stopped.fetch_add(1); }
    int32_t threads = 1;
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
};

// A bound on waiting for a decoding thread, never a speed goal.
inline constexpr auto kWaitLimit = std::chrono::seconds(20);

template<class Condition>
inline bool WaitFor(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + kWaitLimit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace videotests
