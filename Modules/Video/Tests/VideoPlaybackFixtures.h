#pragma once
// What the playback tests share: a time manager whose real time is a fake clock, and a playback
// made of plain values (length, frame rate, looping) that records the seeks it is asked for.
#include <gtest/gtest.h>
#include "Modules/Video/Playback/VideoPlayback.h"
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

class ScriptedPlayback final : public VideoPlayback
{
public:
    bool IsPlaying() override { return clock.IsRunning(); }
    bool CanSetTime() override { return true; }
    double GetTime() override { return clock.GetTime(); }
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
    float fps = 30.0f;
    float length = 10.0f;
    bool looping = false;
    int seeks = 0;
    double seekTarget = -1.0;
    VideoSeekCompletionCallback seekCompletion = nullptr;
    void* seekUserData = nullptr;
};
} // namespace videotests
