// The engine's playbacks on real WebM clips made by ffmpeg, with one decoding thread, the fake
// real-time clock and RGBA output: looping and ending, seeks through the worker, the output's
// skip-ahead, the scheduler, and the decoding threads' lifetime.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Playback/VideoDecodePasses.h"
#include "Modules/Video/Playback/VideoMediaDirectOutput.h"
#include "Modules/Video/Playback/VideoMediaMemoryOutput.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackManager.h"
#include "Modules/Video/Tests/VideoPlaybackFixtures.h"
#include "Modules/Video/Tests/WebMFixtures.h"
#include "Runtime/Core/Callbacks/MaterialResetCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/ThreadId.h"

namespace videotests
{
namespace
{
// The 300-frame (10 s) copy of a.webm, made once.
const std::string& LongClip()
{
    static std::string path;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        const std::string folder = WebMFixtureFolder() + "/long";
        const char* root = std::getenv("TOVAN_SOURCE_DIR");
        const ChildResult result = RunProgram("/usr/bin/python3", {std::string(root ? root : ".") + "/Modules/Video/Tests/make_webm_fixtures.py", "--frames", "300",
                                                                    "--only", "a.webm", "--no-reference", folder});
        if (result.exitCode == 0)
            path = folder + "/a.webm";
        else
            ADD_FAILURE() << "making the long clip failed: " << result.output;
    }
    return path;
}
} // namespace

class VideoPlaybackEngineTest : public WebMFixtureTest
{
protected:
    void SetUp() override
    {
        WebMFixtureTest::SetUp();
        playertests::EnsurePlayerObjectModel();
        static bool graphics = [] {
            CreateGraphicsCapsInstance();
            if (!IsGfxDevice())
                SetGfxDevice(TOVAN_NEW(NullGfxDevice, kMemGfxDevice)());
            return true;
        }();
        (void)graphics;
        SetMainThreadId();
        CreateJobSystem(2);
        timeManager = NewObject<TimeManager>();
        SetManagerInContext(kTimeManagerSlot, timeManager);
        timeManager->ResetTime();
        SetVideoThreadHooks(&hooks);
    }
    void TearDown() override
    {
        ShutdownPlaybacks();
        Frame();
        StopJobSystem();
        DestroyJobSystem();
        ResetVideoThreadHooks();
        for (Texture2D* texture : textures)
            DestroySingleObject(texture);
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(timeManager);
        WebMFixtureTest::TearDown();
    }

    // One frame of the main thread: queued main-thread steps, then the playbacks' update.
    void Frame()
    {
        if (BackgroundJobQueue* background = GetBackgroundJobQueue())
            background->ExecuteMainThreadJobs();
        UpdatePlaybacks();
    }
    VideoMediaPlayback* Open(const std::string& path, bool looping, VideoEventCallback loopPoint = nullptr, void* userData = nullptr, bool planes = false)
    {
        VideoPlayback* playback = CreateClipPlayback(core::string(path.c_str()), core::string(), 0, 0, 6, planes, false, nullptr, nullptr, loopPoint, userData);
        if (!playback)
            return nullptr;
        playback->SetLooping(looping);
        if (!WaitFor([&] { Frame(); return playback->IsReady() || playback->GetStatus() != 0; }))
            return nullptr;
        return static_cast<VideoMediaPlayback*>(playback);
    }
    Texture2D* Target(int width, int height)
    {
        Texture2D* texture = NewObject<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::RGBA32, 0, 1, 1));
        textures.push_back(texture);
        return texture;
    }
    // Waits until the frame due at the playback's time is decoded (or the pool is full).
    bool WaitForDueFrame(VideoMediaPlayback& playback)
    {
        VideoMediaMemoryOutput& output = *static_cast<VideoMediaMemoryOutput*>(playback.GetOutput());
        const double lastFrame = double(playback.GetFrameCount() - 1) / playback.GetFrameRate();
        return WaitFor([&] {
            double first = -1.0, last = -1.0;
            output.GetPool().FindBest(&first, &last, 0.0, playback.GetLength());
            const double t = playback.GetTime();
            // Ready frames that wrap round the loop point run from `first` to the clip's end and on
            // from 0 to `last`: a time before `first` is in the new pass and needs `last` past it.
            const bool wrappedAndDue = first > last && t >= first - 1e-6;
            return !output.HasRoom() || wrappedAndDue || last >= std::min(t, lastFrame) - 1e-6;
        });
    }
    // The frame index the bar code along the picture's top block row carries (the picture is
    // stored bottom row first: the top row is the image's last).
    static int BarCode(Texture2D& texture)
    {
        ImageReference image;
        if (!texture.GetReadImageReference(image, 0, 0))
            return -1;
        const uint8_t* row = image.GetRowPtr(image.GetHeight() - 4);
        int index = 0;
        for (int bit = 0; bit < 8 && bit * 8 + 4 < image.GetWidth(); ++bit)
            if (row[(bit * 8 + 4) * 4] > 128)
                index |= 1 << bit;
        return index;
    }
    static void CountCall(void* counter) { ++*static_cast<int*>(counter); }

    playertests::ScopedFakeTimeManagerClock fake;
    TimeManager* timeManager = nullptr;
    CountingThreadHooks hooks;
    std::vector<Texture2D*> textures;
};

TEST_F(VideoPlaybackEngineTest, ALoopingClipPresentsEveryPassInOrderAndCallsBackAtEachWrap)
{
    int loops = 0;
    VideoMediaPlayback* playback = Open(WebMFixture("a.webm"), true, &CountCall, &loops);
    ASSERT_NE(playback, nullptr);
    ASSERT_EQ(playback->GetFrameCount(), 30u);
    EXPECT_EQ(playback->GetWidth(), 64u);
    Texture2D* target = Target(64, 48);
    playback->Play();
    std::vector<std::vector<int>> passes(1);
    int lastShown = -1;
    for (int step = 0; step <= 150; ++step)  // 2.5 s at 60 frames per second
    {
        ASSERT_TRUE(WaitForDueFrame(*playback)) << "at step " << step;
        int64_t index = -1;
        const bool presented = playback->PresentCurrentFrame(target, &index);
        // The due frame is decoded before each step, so the output never has a reason to skip.
        ASSERT_FALSE(playback->HasPendingSeek()) << "skipped ahead at step " << step;
        if (presented)
        {
            const int shown = BarCode(*target);
            EXPECT_EQ(shown, int(index));
            if (shown < lastShown)
                passes.emplace_back();
            passes.back().push_back(shown);
            lastShown = shown;
        }
        Frame();
        fake.clock.Set((step + 1) / 60.0);
    }
    std::string trace;
    for (const auto& pass : passes)
    {
        for (int i : pass)
            trace += std::to_string(i) + " ";
        trace += "| ";
    }
    ASSERT_EQ(passes.size(), 3u) << trace;
    EXPECT_EQ(passes[0].front(), 0);
    EXPECT_EQ(passes[0].back(), 29);
    EXPECT_EQ(passes[1].front(), 0);
    EXPECT_EQ(passes[1].back(), 29);
    // The last step is at 2.5 s of a clip about 1 s long.
    EXPECT_EQ(passes[2].back(), int(std::fmod(2.5, double(playback->GetLength())) * 30.0 + 0.01));
    EXPECT_EQ(loops, 2);
}

// A clock that sums real frame times reaches the loop point a hair before the next pass's first
// frame, and one slow frame of the main thread leaves the clock past every decoded frame. The
// next pass's first frame is then not taken for one a whole loop late: only the slow frame makes
// the output skip ahead, once, and every frame shown is shown at its time round the loop. A skip starts on the main thread by marking the clock as
// seeking until the seek's completion is taken at the next frame.
TEST_F(VideoPlaybackEngineTest, ALoopingClipSkipsOnlyForASlowFrameAndShowsItsFramesOnTime)
{
    VideoMediaPlayback* playback = Open(WebMFixture("a.webm"), true);
    ASSERT_NE(playback, nullptr);
    VideoMediaMemoryOutput& output = *static_cast<VideoMediaMemoryOutput*>(playback->GetOutput());
    Texture2D* target = Target(64, 48);
    playback->Play();
    const double frame = 1.0 / playback->GetFrameRate();
    const double length = playback->GetLength();
    const int slowStep = 28;
    std::vector<int> skipSteps;
    bool wasSeeking = false;
    int presents = 0;
    for (int step = 0; step <= 150; ++step)
    {
        ASSERT_TRUE(WaitFor([&] { return !playback->HasPendingSeek(); })) << "at step " << step;
        ASSERT_TRUE(WaitForDueFrame(*playback)) << "at step " << step;
        // Before the slow frame the decoder runs as far ahead as the pool lets it.
        if (step == slowStep + 1)
        {
            ASSERT_TRUE(WaitFor([&] { return !output.HasRoom(); }));
        }
        const double t = playback->GetTime();
        int64_t index = -1;
        if (playback->PresentCurrentFrame(target, &index))
        {
            ++presents;
            // How far the frame's time lies behind the clock, round the loop.
            double behind = std::fmod(t - double(index) * frame, length);
            behind = behind < 0.0 ? behind + length : behind;
            behind = behind > length / 2 ? behind - length : behind;
            EXPECT_GT(behind, -0.02 * frame) << "frame " << index << " shown early at " << t << ", step " << step;
            EXPECT_LT(behind, frame) << "frame " << index << " shown late at " << t << ", step " << step;
        }
        // A skip's seek completes on a later frame: a new skip is one made while none was under way.
        const bool seeking = playback->GetClock().IsSeeking();
        if (seeking && !wasSeeking)
            skipSteps.push_back(step);
        Frame();
        wasSeeking = playback->GetClock().IsSeeking();
        // The clock a microsecond short of the exact steps, 0.6 s on from the slow frame.
        const double now = (step + 1) / 60.0 + (step >= slowStep ? 0.6 : 0.0);
        fake.clock.Set(now - 1e-6);
    }
    ASSERT_EQ(skipSteps.size(), 1u) << "first skip at step " << skipSteps.front() << ", last at " << skipSteps.back();
    EXPECT_GT(skipSteps[0], slowStep);
    EXPECT_LT(skipSteps[0], slowStep + 15);
    EXPECT_GT(presents, 50);
}

TEST_F(VideoPlaybackEngineTest, AClipThatDoesNotLoopPausesAtItsEndAndCallsBackOnce)
{
    int ends = 0;
    VideoMediaPlayback* playback = Open(WebMFixture("a.webm"), false, &CountCall, &ends);
    ASSERT_NE(playback, nullptr);
    Texture2D* target = Target(64, 48);
    playback->Play();
    int lastShown = -1;
    for (int step = 0; step <= 90; ++step)
    {
        // After the last frame nothing more is decoded.
        if (lastShown < 29)
        {
            ASSERT_TRUE(WaitForDueFrame(*playback));
        }
        int64_t index = -1;
        if (playback->PresentCurrentFrame(target, &index))
            lastShown = int(index);
        Frame();
        fake.clock.Set((step + 1) / 60.0);
    }
    EXPECT_EQ(lastShown, 29);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(playback->IsPlaying());
    EXPECT_TRUE(playback->GetClock().IsPaused());
    EXPECT_DOUBLE_EQ(playback->GetTime(), double(playback->GetLength()) - 2.220446049250313e-16);
}

TEST_F(VideoPlaybackEngineTest, SeeksAreClampedAndOnlyTheLastBeforeAVisitRuns)
{
    VideoMediaPlayback* playback = Open(LongClip(), false);
    ASSERT_NE(playback, nullptr);
    ASSERT_EQ(playback->GetFrameCount(), 300u);
    // Not playing: no worker visits it, so the requests wait.
    playback->SeekToFrame(-5, nullptr, nullptr);
    EXPECT_EQ(playback->GetPendingSeekFrame(), 0);
    playback->SeekToFrame(10000, nullptr, nullptr);
    EXPECT_EQ(playback->GetPendingSeekFrame(), 299);

    struct Calls
    {
        int first = 0, second = 0;
    } calls;
    playback->Seek(2.0, [](void* c) { ++static_cast<Calls*>(c)->first; }, &calls);
    playback->Seek(5.0, [](void* c) { ++static_cast<Calls*>(c)->second; }, &calls);
    EXPECT_EQ(playback->GetPendingSeekFrame(), 150);
    playback->Play();
    ASSERT_TRUE(WaitFor([&] { Frame(); return calls.second > 0; }));
    EXPECT_EQ(calls.first, 0);
    EXPECT_EQ(calls.second, 1);
    EXPECT_NEAR(playback->GetTime(), 5.0, 1e-6);
    EXPECT_FALSE(playback->GetClock().IsSeeking());
}

namespace
{
// A medium that presents by itself, at 30 frames per second with one stereo track; it records
// what the output asks of it.
class PresentingMedium final : public DirectlyPresentedVideoMedia
{
public:
    PresentingMedium()
    {
        description.SetFrameRate(30.0f);
        description.SetAudioTrackCount(1);
        description.SetAudioChannelCount(0, 2);
    }
    VideoMediaDescription* GetDescription() override { return &description; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    bool DecodeFrameToImage(ImageReference&) override { return false; }
    bool TakeAudioSamples(uint16_t, dynamic_array<float>& samples) override
    {
        offeredSize = samples.size();
        samples.resize_uninitialized(3);
        samples[0] = 0.25f, samples[1] = 0.5f, samples[2] = 0.75f;
        return true;
    }
    bool SeekToTime(double) override { return false; }
    bool SeekToFrame(int64_t) override { return false; }
    bool SeekToFrameAndDecode(int64_t, ImageReference&) override { return false; }
    bool SeekToTimeAndDecode(ImageReference&, double) override { return false; }
    double GetLength() override { return 10.0; }
    int64_t GetFrameCount() override { return 300; }
    void GetFrameRange(int64_t& first, int64_t& count) override { first = 0, count = 300; }
    int64_t SecondsToFrame(double seconds) override { return int64_t(seconds * 30.0 + 0.5); }
    double FrameToSeconds(int64_t frame) override { return double(frame) / 30.0; }
    core::string GetPath() override { return core::string(); }
    bool OpenPath(const core::string&, char, const VideoMediaDescription*) override { return true; }
    bool Close() override { return true; }
    bool DecodeToRGBA(ImageReference*, VideoFrameInfo*) override { return false; }
    void CloseMedia() override {}

    bool HasRoom() override { return true; }
    bool IsHalfFull() override { return true; }
    uint32_t GetReadyCount() override { return 3; }
    bool DecodeNextFrame(VideoMediaPlayback&, int64_t* frameIndex) override
    {
        *frameIndex = 42;
        return true;
    }
    bool PresentFrame(Texture* target, int64_t* frameIndex) override
    {
        presentedInto = target;
        *frameIndex = current;
        return true;
    }
    bool GetCurrentFrame(int64_t* frame) override
    {
        *frame = current;
        return current >= 0;
    }

    PlainVideoMediaDescription description;
    int64_t current = -1;
    Texture* presentedInto = nullptr;
    size_t offeredSize = 0;
};
} // namespace

// The direct output asks the medium about everything the buffered output keeps itself: its
// room, its frames, its time and audio; it presents through the medium unless the loop restarts,
// and skips ahead when the medium's frame is too late (and not the last).
TEST_F(VideoPlaybackEngineTest, TheDirectOutputLeavesFramesToTheMedium)
{
    VideoMediaPlayback* playback = Open(LongClip(), false);
    ASSERT_NE(playback, nullptr);
    PresentingMedium medium;
    VideoMediaDirectOutput output(&medium);
    EXPECT_TRUE(output.HasRoom());
    EXPECT_TRUE(output.IsHalfFull());
    EXPECT_EQ(output.GetReadyCount(), 3u);
    EXPECT_FALSE(output.DecodesAhead());
    EXPECT_EQ(output.GetMedia(), &medium);
    int64_t index = -1;
    EXPECT_TRUE(output.DecodeNextFrame(*playback, &index));
    EXPECT_EQ(index, 42);

    double earliest = -1.0;
    EXPECT_FALSE(output.GetEarliestReadyTime(&earliest));
    struct
    {
        int64_t current;
        double t;
        bool selected;
        bool skips;
    } cases[] = {
        {-1, 1.5, true, false},   // no current frame
        {42, 1.5, true, false},   // 1.4 s: within 1/6 s
        {299, 11.0, true, false}, // the last frame is shown however late
        {30, 1.5, false, true},   // 1.0 s: too late (last, as its seek stays pending)
    };
    for (const auto& c : cases)
    {
        medium.current = c.current;
        VideoFrameHandle chosen = nullptr;
        EXPECT_EQ(output.SelectFrame(*playback, &chosen, c.t), c.selected) << c.current;
        EXPECT_EQ(chosen, &output);
        EXPECT_EQ(playback->HasPendingSeek(), c.skips) << c.current;
        if (c.skips)
        {
            EXPECT_EQ(playback->GetPendingSeekFrame(), 65);   // 1.5 s + 2/3 s
    }
    medium.current = 45;
        }
    EXPECT_TRUE(output.GetEarliestReadyTime(&earliest));
    EXPECT_DOUBLE_EQ(earliest, 1.5);

    Texture2D* target = Target(64, 48);
    index = -1;
    EXPECT_FALSE(output.PresentFrame(target, &output, *playback, true, &index));
    EXPECT_EQ(medium.presentedInto, nullptr);
    EXPECT_TRUE(output.PresentFrame(target, &output, *playback, false, &index));
    EXPECT_EQ(medium.presentedInto, target);
    EXPECT_EQ(index, 45);

    dynamic_array<float>* audio = output.GetFrameAudio(nullptr, 0, 100);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(medium.offeredSize, 200u);
    ASSERT_EQ(audio->size(), 3u);
    EXPECT_EQ((*audio)[2], 0.75f);
    EXPECT_NE(output.GetFrameAudio(&output, 0, 10), nullptr);
    int other = 0;
    EXPECT_EQ(output.GetFrameAudio(&other, 0, 10), nullptr);
}

TEST_F(VideoPlaybackEngineTest, AFrameTooLateSkipsAheadWithoutMovingTheClock)
{
    VideoMediaPlayback* playback = Open(LongClip(), false);
    ASSERT_NE(playback, nullptr);
    VideoMediaMemoryOutput& output = *static_cast<VideoMediaMemoryOutput*>(playback->GetOutput());
    // Frames at 1.0 and 1.033 s, wanted at 1.5 s: the later one is 0.467 s late, past 1/6 s.
    VideoFramePool& pool = output.GetPool();
    pool.ResetAll();
    for (double time : {1.0, 1.0 + 1.0 / 30.0})
    {
        VideoFrameBuffer* frame = pool.AcquireFree();
        ASSERT_NE(frame, nullptr);
        frame->time = time;
        frame->frameIndex = int64_t(time * 30.0 + 0.5);
        pool.MarkReady(frame);
    }
    VideoFrameHandle chosen = nullptr;
    EXPECT_FALSE(output.SelectFrame(*playback, &chosen, 1.5));
    EXPECT_EQ(chosen, nullptr);
    EXPECT_EQ(playback->GetPendingSeekFrame(), 65);  // 2.1667 s
    EXPECT_TRUE(playback->GetClock().IsSeeking());

    // The same lateness on the clip's last frame shows that frame.
    pool.ResetAll();
    VideoFrameBuffer* last = pool.AcquireFree();
    last->time = 299.0 / 30.0 - 0.5;
    last->frameIndex = 299;
    pool.MarkReady(last);
    EXPECT_TRUE(output.SelectFrame(*playback, &chosen, 299.0 / 30.0));
    EXPECT_EQ(chosen, last);
}

TEST_F(VideoPlaybackEngineTest, ThePoolChoosesAcrossTheLoopPointAndKeepsFramesWhilePaused)
{
    VideoMediaPlayback* playback = Open(LongClip(), true);
    ASSERT_NE(playback, nullptr);
    VideoMediaMemoryOutput& output = *static_cast<VideoMediaMemoryOutput*>(playback->GetOutput());
    VideoFramePool& pool = output.GetPool();
    ASSERT_EQ(pool.GetFrameCount(), 16u);
    pool.ResetAll();
    VideoFrameBuffer* end = pool.AcquireFree();
    end->time = 9.9;
    pool.MarkReady(end);
    VideoFrameBuffer* start = pool.AcquireFree();
    start->time = 0.0;
    pool.MarkReady(start);
    double first = -1.0, lastTime = -1.0;
    EXPECT_EQ(pool.FindBest(&first, &lastTime, 0.02, 10.0), start);
    EXPECT_EQ(first, 9.9);
    EXPECT_EQ(lastTime, 0.0);
    EXPECT_TRUE(output.HasRoom());
    EXPECT_FALSE(output.IsHalfFull());

    // Only the next pass decoded (0 to 0.5 s) while the clock shows the end of this one: none is
    // due yet, and no frame counts as late.
    pool.ResetAll();
    for (int i = 0; i <= 15; ++i)
    {
        VideoFrameBuffer* frame = pool.AcquireFree();
        frame->time = i / 30.0;
        frame->frameIndex = i;
        pool.MarkReady(frame);
    }
    EXPECT_EQ(pool.FindBest(&first, &lastTime, 9.98, 10.0, true), nullptr);
    VideoFrameHandle none = nullptr;
    EXPECT_FALSE(output.SelectFrame(*playback, &none, 9.98));
    EXPECT_FALSE(playback->HasPendingSeek());
    EXPECT_FALSE(output.HasRoom());
    EXPECT_TRUE(output.IsHalfFull());
    pool.ResetAll();
    end = pool.AcquireFree();
    end->time = 9.9;
    pool.MarkReady(end);
    start = pool.AcquireFree();
    start->time = 0.0;
    pool.MarkReady(start);

    // Paused: presenting twice shows the same frame; playing frees it and those before it. No
    // thread decodes meanwhile.
    GetVideoPlaybackManager()->StopWorkers(true);
    Texture2D* target = Target(64, 48);
    VideoFrameHandle chosen = nullptr;
    ASSERT_TRUE(output.SelectFrame(*playback, &chosen, 0.02));
    int64_t index = -1;
    EXPECT_TRUE(output.PresentFrame(target, chosen, *playback, false, &index));
    EXPECT_EQ(output.GetReadyCount(), 2u);
    playback->Play();
    EXPECT_TRUE(output.PresentFrame(target, chosen, *playback, false, &index));
    EXPECT_EQ(output.GetReadyCount(), 0u);

    // The clock runs on past the length; the presentation time wraps.
    fake.clock.Set(10.25);
    EXPECT_NEAR(playback->GetTime(), 0.25, 1e-3);
}

TEST_F(VideoPlaybackEngineTest, AShortLoopShowsTheDueFrameWhileItsPoolHoldsHalfTheClipAcrossTheLoopPoint)
{
    // A 1 s clip and a 16-frame pool: once frame 14 is shown the decoder can hold frames 15 to 29
    // and frame 0 of the next pass, so the ready frames wrap round the loop point and span half
    // the clip. No thread decodes meanwhile.
    VideoMediaPlayback* playback = Open(WebMFixture("a.webm"), true);
    ASSERT_NE(playback, nullptr);
    ASSERT_FLOAT_EQ(playback->GetLength(), 1.0f);
    GetVideoPlaybackManager()->StopWorkers(true);
    VideoMediaMemoryOutput& output = *static_cast<VideoMediaMemoryOutput*>(playback->GetOutput());
    VideoFramePool& pool = output.GetPool();
    ASSERT_EQ(pool.GetFrameCount(), 16u);
    pool.ResetAll();
    auto add = [&](int64_t index, double time) {
        VideoFrameBuffer* frame = pool.AcquireFree();
        ASSERT_NE(frame, nullptr);
        frame->frameIndex = index;
        frame->time = time;
        pool.MarkReady(frame);
    };
    // Timed as the reader times them, by adding up frame durations (frame 15 lands just below 0.5 s).
    double time = 0.0;
    for (int64_t index = 0; index < 30; ++index, time += 1.0 / 30.0)
        if (index >= 15)
            add(index, time);
    add(0, 0.0);

    const struct
    {
        double t;
        int64_t shown;  // -1: nothing is due yet
    } cases[] = {{0.4833, -1}, {0.5, 15}, {0.5167, 15}, {0.75, 22}, {0.99, 29}};
    for (const auto& c : cases)
    {
        VideoFrameHandle chosen = nullptr;
        const bool selected = output.SelectFrame(*playback, &chosen, c.t);
        EXPECT_EQ(selected && chosen ? static_cast<VideoFrameBuffer*>(chosen)->frameIndex : -1, c.shown) << "at " << c.t;
        EXPECT_FALSE(playback->HasPendingSeek()) << "skipped ahead at " << c.t;
    }
}

TEST_F(VideoPlaybackEngineTest, DestroyingTheLastPlaybackStopsTheThreadsAndANewOneStartsThem)
{
    hooks.threads = 4;
    VideoMediaPlayback* playback = Open(WebMFixture("a.webm"), false);
    ASSERT_NE(playback, nullptr);
    ASSERT_TRUE(WaitFor([&] { return hooks.started.load() == 4; }));
    VideoPlaybackManager* manager = GetVideoPlaybackManager();
    ASSERT_NE(manager, nullptr);
    playback->Play();
    ASSERT_TRUE(WaitFor([&] { return manager->GetHistoryLength() == 0 && !playback->GetOutput()->HasRoom(); }));
    EXPECT_EQ(manager->GetHistoryLength(), 0u);  // one playback shares with no one
    EXPECT_EQ(playback->scheduleCount, 0);
    DestroyPlayback(playback);
    ASSERT_TRUE(WaitFor([&] { Frame(); return hooks.stopped.load() == 4 && manager->GetWorkerCount() == 0; }));
    EXPECT_EQ(manager->GetReleaseListLength(), 0u);

    VideoMediaPlayback* next = Open(WebMFixture("a.webm"), false);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(WaitFor([&] { return hooks.started.load() == 8; }));
    EXPECT_EQ(manager->GetWorkerCount(), 4u);

    // Destroyed and created in one frame: the stopping threads are joined and four fresh ones
    // start, while the stopping ones may still be asking the manager for work.
    for (int round = 0; round < 8; ++round)
    {
        const int started = hooks.started.load();
        DestroyPlayback(next);
        next = Open(WebMFixture("a.webm"), false);
        ASSERT_NE(next, nullptr);
        ASSERT_TRUE(WaitFor([&] { return hooks.started.load() == started + 4; }));
        EXPECT_EQ(hooks.stopped.load(), started);
    }
}

TEST_F(VideoPlaybackEngineTest, AnOpenedPlaybackThatNeverStartedFillsHalfItsPoolAndThenWaits)
{
    // A player that starts only once the first frames are there needs them decoded first.
    VideoMediaPlayback* playback = Open(WebMFixture("a.webm"), false);
    ASSERT_NE(playback, nullptr);
    ASSERT_FALSE(playback->IsPlaying());
    ASSERT_TRUE(WaitFor([&] { Frame(); return playback->HasEnoughFramesBuffered(); }));
    EXPECT_FALSE(playback->WantsDecoding());
    // Paused after a start, it decodes no further either.
    playback->Play();
    playback->Pause();
    EXPECT_FALSE(playback->WantsDecoding());
    DestroyPlayback(playback);
}

TEST_F(VideoPlaybackEngineTest, APlaybackDestroyedWhileOpeningGoesWhenItsOpenEnds)
{
    int loops = 0;
    VideoPlayback* playback = CreateClipPlayback(core::string(WebMFixture("a.webm").c_str()), core::string(), 0, 0, 6, false, false, nullptr,
                                                 nullptr, &CountCall, &loops);
    ASSERT_NE(playback, nullptr);
    EXPECT_FALSE(playback->IsReady());
    DestroyPlayback(playback);
    VideoPlaybackManager* manager = GetVideoPlaybackManager();
    ASSERT_TRUE(WaitFor([&] { Frame(); return manager->IsEmpty() && manager->GetReleaseListLength() == 0; }));
    EXPECT_EQ(loops, 0);

    // A clip that cannot be opened fails with status 2 and, once destroyed, leaves the list.
    LogCapture log;
    VideoPlayback* broken = CreateClipPlayback(core::string((WebMFixtureFolder() + "/missing.webm").c_str()), core::string(), 0, 0, 6, false,
                                               false, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(broken, nullptr);
    ASSERT_TRUE(WaitFor([&] { Frame(); return broken->GetStatus() == 2; }));
    EXPECT_FALSE(broken->IsReady());
    DestroyPlayback(broken);
    ASSERT_TRUE(WaitFor([&] { Frame(); return manager->IsEmpty(); }));

    // Nothing is created for an empty path or a kind without a reader.
    EXPECT_EQ(CreateUrlPlayback(core::string(), false, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateUrlPlayback(core::string("http://example.invalid/clip.mp4"), false, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(VideoPlaybackEngineTest, WithoutTheDecodeShaderTexturePlanesCannotBeShown)
{
    ReleaseVideoDecodeMaterials();
    LogCapture log;
    VideoMediaPlayback* playback = Open(WebMFixture("a.webm"), false, nullptr, nullptr, true);
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback->GetStatus(), 2);
    EXPECT_FALSE(playback->IsReady());
    EXPECT_EQ(log.Count("Could not find material Hidden/VideoDecode"), 1u);
    EXPECT_EQ(log.Count("Could not find video decode shader pass "), 7u);
    EXPECT_EQ(log.Count(" in shader <not found>"), 7u);
    for (const char* pass : {"YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "Flip_RGBA_To_RGBA", "Flip_RGBASplit_To_RGBA",
                             "Flip_SemiPlanarYCbCr_To_RGB1", "Flip_SemiPlanarYCbCrA_To_RGBA"})
        EXPECT_EQ(log.Count((std::string("shader pass ") + pass + " in").c_str()), 1u) << pass;
    // Looked up once: asking again reports nothing, and the blits and the composite do nothing.
    EXPECT_FALSE(IsVideoDecodeShaderAvailable());
    const float scale[2] = {1.0f, 1.0f}, offset[2] = {0.0f, 0.0f};
    EXPECT_FALSE(BlitWithDecodePass(kDecodeYCbCrToRGB1, nullptr, nullptr, scale, offset));
    EXPECT_FALSE(DrawVideoComposite(nullptr, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1.0f));
    EXPECT_EQ(log.Count("Could not find material"), 1u);
    EXPECT_EQ(GetVideoDecodePass(VideoDecodePassKind(9)).pass, -1);
    // Released, the next use looks again.
    ReleaseVideoDecodeMaterials();
    EXPECT_FALSE(IsVideoDecodeShaderAvailable());
    EXPECT_EQ(log.Count("Could not find material"), 2u);
}

TEST(VideoScheduler, SharesWorkByWeightQueueAndHistory)
{
    // 16 frames queued at 30 fps against none: the empty one is chosen.
    const VideoScheduleCandidate two[] = {{1.0f, 16.0f / 30.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    float priorities[2] = {};
    EXPECT_EQ(PickFairShare(two, 2, priorities), 1);
    EXPECT_NEAR(priorities[0], 0.423f, 0.001f);
    EXPECT_NEAR(priorities[1], 0.577f, 0.001f);
    // Equal queues: the history's share decides.
    const VideoScheduleCandidate shared[] = {{1.0f, 0.0f, 40.0f}, {1.0f, 0.0f, 20.0f}};
    EXPECT_EQ(PickFairShare(shared, 2, nullptr), 1);
    EXPECT_EQ(PickFairShare(nullptr, 0, nullptr), -1);
}
// The composite joins the material-reset event once and leaves it with its materials; a device's
// start raises it, which clears the table's two spare entries, and a device's shutdown does not.
TEST_F(VideoPlaybackEngineTest, ADeviceStartResetsTheSpareDecodePassesWhileTheCompositeIsSetUp)
{
    LogCapture log;   // no decode shader here: its lookups report errors
    ReleaseVideoDecodeMaterials();
    const uint32_t before = MaterialResetCallbacks().GetCount();
    InitVideoComposite();
    InitVideoComposite();
    EXPECT_TRUE(MaterialResetCallbacks().Contains(&ResetSpareDecodePasses));
    EXPECT_EQ(MaterialResetCallbacks().GetCount(), before + 1);
    const auto fillSpares = [] {
        for (int32_t kind = kSpareDecodePassFirst; kind < kDecodePassKindCount; ++kind)
            GetVideoDecodePass(VideoDecodePassKind(kind)).pass = 3;
    };
    const auto spares = [] {
        std::vector<int32_t> passes;
        for (int32_t kind = kSpareDecodePassFirst; kind < kDecodePassKindCount; ++kind)
            passes.push_back(GetVideoDecodePass(VideoDecodePassKind(kind)).pass);
        return passes;
    };
    fillSpares();
    DispatchGfxDeviceEventToPlugins(1, 0);   // shutdown
    EXPECT_EQ(spares(), std::vector<int32_t>(6, 3));
    DispatchGfxDeviceEventToPlugins(0, 0);   // start
    EXPECT_EQ(spares(), (std::vector<int32_t>{-1, -1, 3, 3, 3, 3}));

    ReleaseVideoDecodeMaterials();
    EXPECT_FALSE(MaterialResetCallbacks().Contains(&ResetSpareDecodePasses));
    EXPECT_EQ(MaterialResetCallbacks().GetCount(), before);
    fillSpares();
    DispatchGfxDeviceEventToPlugins(0, 0);
    EXPECT_EQ(spares(), std::vector<int32_t>(6, 3));
    ReleaseVideoDecodeMaterials();
}
} // namespace videotests
