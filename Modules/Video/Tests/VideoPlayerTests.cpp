// The video player's component state and the video manager's list and clock, on game objects
// built in memory with a fake real time.
#include <cmath>
#include <limits>
#include <vector>
#include "Modules/Audio/AudioSource.h"
#include "Modules/Video/Player/VideoAspectFit.h"
#include "Modules/Video/Player/VideoManager.h"
#include "Modules/Video/Player/VideoPlayer.h"
#include "Modules/Video/Tests/VideoPlaybackFixtures.h"
#include "Modules/Video/Tests/WebMFixtures.h"
#include "Modules/Video/Playback/VideoPlaybackEntryPoints.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace videotests
{
namespace
{
// The tests look these texts up in the captured log, so rewording a message in the manager or the
// player makes the counts below come out wrong.
constexpr const char* kInvalidPlayer = "VideoManager::AddVideoPlayer() : Invalid VideoPlayer";
constexpr const char* kExternalOnly = "VideoPlayer::SetExternalReferenceTime : Only in kExternalTimeReference can the clock be set.";

class VideoPlayerTest : public FakeRealTimeTest
{
protected:
    // The base runs first, so the object model and the fake-clock time manager are in place before
    // a test creates its first component. The name registry and the video manager are made only if
    // absent and TearDown leaves them alone, so they carry over from one test to the next.
    void SetUp() override
    {
        FakeRealTimeTest::SetUp();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        if (GetVideoManager() == nullptr)
            CreateVideoManager();
    }
    // Game objects go first, newest to oldest, while the time manager is still in its slot; the
    // base then clears the slot and destroys the manager.
    void TearDown() override
    {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DestroyObjectChecked(*it);
        FakeRealTimeTest::TearDown();
    }
    // The last nullptr ends the argument list of CreateGameObject, and an omitted name ends it
    // earlier. Tests that need a renderer, camera or audio source beside the player name it before
    // "VideoPlayer", since the new player takes its defaults from it. The object is recorded for
    // TearDown, so a test must not destroy the object itself.
    GameObject& Make(const char* first, const char* second = nullptr, const char* third = nullptr)
    {
        GameObject* go = CreateGameObject("Video", "Transform", first, second, third, nullptr);
        created.push_back(go);
        return *go;
    }
    // Without play on awake: these players never open their URLs.
    VideoPlayer& MakePlayer()
    {
        VideoPlayer& player = *Make("VideoPlayer").QueryComponent<VideoPlayer>();
        player.SetPlayOnAwake(false);
        return player;
    }
    // Objects in order of creation, which TearDown walks backwards.
    std::vector<GameObject*> created;
};
} // namespace

TEST_F(VideoPlayerTest, NewComponentTakesItsRenderModeFromItsGameObject)
{
    // A renderer on the same object makes the player draw into that renderer's material, through
    // the property checked below.
    VideoPlayer& withRenderer = *Make("MeshRenderer", "VideoPlayer").QueryComponent<VideoPlayer>();
    EXPECT_EQ(withRenderer.GetRenderMode(), kRenderToRendererMaterial);
    EXPECT_STREQ(withRenderer.GetTargetMaterialProperty(), "_MainTex");

    GameObject& cameraObject = Make("Camera", "VideoPlayer");
    VideoPlayer& withCamera = *cameraObject.QueryComponent<VideoPlayer>();
    EXPECT_EQ(withCamera.GetRenderMode(), kRenderToFarPlane);
    EXPECT_EQ(withCamera.GetTargetCamera(), cameraObject.QueryComponent<Camera>());

    // With neither renderer nor camera the mode falls back to the target texture. The audio source
    // beside the player becomes the target of track 0 without any call from the test.
    GameObject& plainObject = Make("AudioSource", "VideoPlayer");
    VideoPlayer& plain = *plainObject.QueryComponent<VideoPlayer>();
    EXPECT_EQ(plain.GetRenderMode(), kRenderToTargetTexture);
    EXPECT_EQ(plain.GetAudioOutputMode(), kAudioOutputAudioSource);
    EXPECT_EQ(plain.GetControlledAudioTrackCount(), 1);
    EXPECT_EQ(plain.GetTargetAudioSource(0), plainObject.QueryComponent<AudioSource>());
    EXPECT_TRUE(plain.IsAudioTrackEnabled(0));
    EXPECT_EQ(plain.GetDirectAudioVolume(0), 1.0f);
    EXPECT_EQ(plain.GetAspectRatio(), kAspectMatchWidth);
    EXPECT_TRUE(plain.GetPlayOnAwake() && plain.GetWaitForFirstFrame() && plain.GetSkipOnDrop());
    EXPECT_FALSE(plain.IsLooping() || plain.GetSendFrameReadyEvents());
}

TEST_F(VideoPlayerTest, CameraPlaneModesHangOneHookOfTheirKindOnTheTargetCamera)
{
    GameObject& cameraObject = Make("Camera", "VideoPlayer");
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    VideoPlayer& player = *cameraObject.QueryComponent<VideoPlayer>();
    player.SetPlayOnAwake(false);
    const struct
    {
        int32_t mode;
        float alpha;
        int32_t kind;
    } cases[] = {
        {kRenderToFarPlane, 1.0f, VideoPlayer::kHookBeforeTransparent},
        // A see-through near plane is drawn after the transparent objects, an opaque one first.
        {kRenderToNearPlane, 0.5f, VideoPlayer::kHookAfterTransparent},
        {kRenderToNearPlane, 1.0f, VideoPlayer::kHookBeforeOpaque},
        {kRenderToTargetTexture, 1.0f, VideoPlayer::kNoHook},
    };
    // One player goes through the cases in turn, so each step also proves that the former hook was
    // withdrawn: going from the far to the near plane must leave 1 hook on the camera, not 2.
    for (const auto& c : cases)
    {
        // Between the second and the third case the mode stays the near plane and only alpha goes
        // from 0.5 to 1.0. The hook must still move from after the transparent objects to before
        // the opaque ones.
        player.SetTargetCameraAlpha(c.alpha);
        player.SetRenderMode(c.mode);
        EXPECT_EQ(player.GetHookKind(), c.kind) << c.mode << " " << c.alpha;
        const dynamic_array<CameraRenderCallback>& hooks = camera.GetRenderCallbacks();
        // This has to be an ASSERT, because the first hook is read by index below.
        ASSERT_EQ(hooks.size(), c.kind == VideoPlayer::kNoHook ? 0u : 1u) << c.mode;
        if (!hooks.empty())
        {
            // The hook kind is compared directly with the camera's event, so the player's kinds
            // and the camera's events must keep equal values.
            EXPECT_EQ(hooks[0].event, c.kind);
        }
    }
    // Disabling withdraws the hook; a camera destroyed under an installed hook is skipped.
    player.SetRenderMode(kRenderToFarPlane);
    player.SetEnabled(false);
    EXPECT_TRUE(camera.GetRenderCallbacks().empty());
    player.SetEnabled(true);
    ASSERT_EQ(camera.GetRenderCallbacks().size(), 1u);
    // Only the camera component dies here; its game object stays in `created` for TearDown. The
    // `camera` reference must not be used after this line.
    DestroyObjectChecked(&camera);
    player.SetRenderMode(kRenderToNearPlane);
    // Alpha is still 1.0 from the last case, so a near plane with a living camera would give
    // kHookBeforeOpaque. The kind stays that of the far plane because the player changes no hook
    // once its camera is gone.
    EXPECT_EQ(player.GetHookKind(), VideoPlayer::kHookBeforeTransparent);
    EXPECT_EQ(player.GetTargetCamera(), nullptr);
}

// Zero, negative and NaN speeds are all stored as 0.001. NaN is the delicate one: comparisons with
// it are false, so a clamp written as "if below the minimum" would let it through.
TEST_F(VideoPlayerTest, PlaybackSpeedNeverFallsBelowTheSmallestRate)
{
    VideoPlayer& player = MakePlayer();
    const struct
    {
        float given;
        float stored;
    } cases[] = {{2.5f, 2.5f}, {0.0f, 0.001f}, {-3.0f, 0.001f}, {std::numeric_limits<float>::quiet_NaN(), 0.001f}};
    for (const auto& c : cases)
    {
        player.SetPlaybackSpeed(c.given);
        EXPECT_EQ(player.GetPlaybackSpeed(), c.stored) << c.given;
    }
}

TEST_F(VideoPlayerTest, TrackListsFollowTheControlledCountAndTheSource)
{
    VideoPlayer& player = MakePlayer();
    // The clip source lets the clip decide: a script's count changes nothing.
    player.SetControlledAudioTrackCount(5);
    // The 1 is the count a new player starts with; the 5 was ignored.
    EXPECT_EQ(player.GetControlledAudioTrackCount(), 1);

    player.SetUrl("http://127.0.0.1/c.webm");
    EXPECT_EQ(player.GetSource(), kUrlSource);
    // Under the URL source the script's count is taken but capped: 100 becomes 64, and both the
    // enabled list and the target list are resized to match.
    player.SetControlledAudioTrackCount(100);
    EXPECT_EQ(player.GetControlledAudioTrackCount(), 64);
    EXPECT_EQ(player.GetEnabledAudioTrackListSize(), 64u);
    EXPECT_EQ(player.GetTargetAudioSourceCount(), 64u);
    EXPECT_TRUE(player.IsAudioTrackEnabled(63));
    // Index 64 is one past the last track. The getters answer false and 0 for it instead of
    // reading beyond their lists.
    EXPECT_FALSE(player.IsAudioTrackEnabled(64));
    EXPECT_EQ(player.GetDirectAudioVolume(64), 0.0f);

    // Back to the clip source without a clip: no tracks.
    player.SetClip(nullptr);
    // Clearing the clip gives 0 tracks, not the 1 of a new player, and the enabled list shrinks
    // from 64 entries along with the count.
    EXPECT_EQ(player.GetControlledAudioTrackCount(), 0);
    EXPECT_EQ(player.GetEnabledAudioTrackListSize(), 0u);
}

TEST_F(VideoPlayerTest, OneAudioSourceServesOneTrack)
{
    VideoPlayer& player = MakePlayer();
    AudioSource* a = Make("AudioSource").QueryComponent<AudioSource>();
    player.SetUrl("movie.webm");
    player.SetControlledAudioTrackCount(2);
    player.SetTargetAudioSource(0, nullptr);
    // Track 3 lies beyond the controlled count of 2, yet the target is accepted: the list grows to
    // 3 + 1 = 4 entries.
    player.SetTargetAudioSource(3, a);
    EXPECT_EQ(player.GetTargetAudioSourceCount(), 4u);
    EXPECT_EQ(player.GetTargetAudioSource(3), a);
    // Giving the same source to track 0 takes it away from track 3, so two tracks cannot feed one
    // source.
    player.SetTargetAudioSource(0, a);
    EXPECT_EQ(player.GetTargetAudioSource(0), a);
    EXPECT_EQ(player.GetTargetAudioSource(3), nullptr);
}

TEST_F(VideoPlayerTest, UrlIsTrimmedRefusedWhenNotWebMAndHiddenUnderTheClipSource)
{
    VideoPlayer& player = MakePlayer();
    player.SetUrl(" \tmovie.webm");
    EXPECT_EQ(player.GetUrl(), "movie.webm");
    // A refused path changes nothing: the former URL and the URL source both stay.
    player.SetUrl("clip.mp4");
    EXPECT_EQ(player.GetUrl(), "movie.webm");
    EXPECT_EQ(player.GetSource(), kUrlSource);
    // Under the clip source GetUrl answers with an empty string, although a URL was accepted
    // before.
    player.SetSource(kVideoClipSource);
    EXPECT_EQ(player.GetUrl(), "");
}

TEST_F(VideoPlayerTest, ClockSettingsRefuseTheWrongModeAndNonFiniteTimes)
{
    VideoPlayer& player = MakePlayer();
    LogCapture log;
    // External time is accepted only under the external reference. Here the call logs one message
    // and the stored time stays 0.
    player.SetTimeReference(kManagerTimeReference);
    player.SetExternalReferenceTime(4.0);
    EXPECT_EQ(log.Count(kExternalOnly), 1u);
    EXPECT_EQ(player.GetExternalReferenceTime(), 0.0);

    player.SetTimeReference(kExternalTimeReference);
    player.SetExternalReferenceTime(4.0);
    // NaN and infinity are dropped even in the right mode, so the 4.0 set before them survives.
    player.SetExternalReferenceTime(std::numeric_limits<double>::quiet_NaN());
    player.SetExternalReferenceTime(std::numeric_limits<double>::infinity());
    EXPECT_EQ(player.GetExternalReferenceTime(), 4.0);

    player.SetTime(2.0);
    player.SetTime(std::numeric_limits<double>::quiet_NaN());
    // Without a playback the seek stays pending, and the NaN did not overwrite it. The flag below
    // tells a seek in seconds from one in frames.
    EXPECT_EQ(player.GetPendingSeek(), 2.0);
    EXPECT_TRUE(player.IsPendingSeekTime());
}

TEST_F(VideoPlayerTest, ManagerListsEnabledPlayersOnceInOrder)
{
    // This is the manager shared by all tests of the fixture. Expecting exactly the two new
    // players also means that players of earlier tests left the list when they were destroyed.
    VideoManager& manager = *GetVideoManager();
    VideoPlayer& a = MakePlayer();
    VideoPlayer& b = MakePlayer();
    // The list is copied afresh at each call, because the steps below change it.
    auto listed = [&] { return std::vector<VideoPlayer*>(manager.GetPlayers().begin(), manager.GetPlayers().end()); };
    EXPECT_EQ(listed(), (std::vector<VideoPlayer*>{&a, &b}));

    LogCapture log;
    // A player already in the list is refused with the same message as a null one, hence the count
    // of 2, and the order stays as it was.
    manager.AddVideoPlayer(&a);
    manager.AddVideoPlayer(nullptr);
    EXPECT_EQ(log.Count(kInvalidPlayer), 2u);
    EXPECT_EQ(listed(), (std::vector<VideoPlayer*>{&a, &b}));

    a.SetEnabled(false);
    EXPECT_EQ(listed(), (std::vector<VideoPlayer*>{&b}));
    // Enabling again appends at the end, so the list follows the order of enabling, not of
    // creation.
    a.SetEnabled(true);
    EXPECT_EQ(listed(), (std::vector<VideoPlayer*>{&b, &a}));
    // Deactivating the game object removes its player too, though the component itself stays
    // enabled.
    b.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(listed(), (std::vector<VideoPlayer*>{&a}));
}

TEST_F(VideoPlayerTest, ManagerClockFollowsRealTimeAndDoesNotJumpOverAPause)
{
    // A manager of its own gives this test a clock that starts at 0, untouched by updates of the
    // shared one.
    VideoManager manager;
    At(10.0);
    manager.Update();  // the first update advances by 0
    EXPECT_EQ(manager.GetClock().GetTime(), 0.0);
    At(10.5);
    manager.Update();
    EXPECT_DOUBLE_EQ(manager.GetClock().GetTime(), 0.5);

    manager.SetPaused(true);
    const double paused = manager.GetClock().GetTime();
    manager.SetPaused(false);
    // Real time moves from 10.5 to 100.0, but the first update after the pause adds none of those
    // 89.5 seconds; it only sets the new starting point. The next update adds 101.0 - 100.0 = 1.0,
    // so the clock goes from 0.5 to 1.5.
    At(100.0);
    manager.Update();
    EXPECT_DOUBLE_EQ(manager.GetClock().GetTime(), paused);
    At(101.0);
    manager.Update();
    EXPECT_DOUBLE_EQ(manager.GetClock().GetTime(), paused + 1.0);
}
} // namespace videotests

namespace videotests
{
namespace
{
// Players driving real playbacks of an ffmpeg-made clip on one decoding thread.
class VideoPlayerControlTest : public WebMFixtureTest
{
protected:
    // Everything a playback relies on is set up before a test makes a player: graphics device,
    // main thread id, job system, time manager and thread hooks.
    void SetUp() override
    {
        WebMFixtureTest::SetUp();
        playertests::EnsurePlayerObjectModel();
        // A static initialiser runs once per process, so the graphics caps and the null device are
        // made for the first test and kept for the later ones.
        static bool graphics = [] {
            CreateGraphicsCapsInstance();
            if (!IsGfxDevice())
                SetGfxDevice(TOVAN_NEW(NullGfxDevice, kMemGfxDevice)());
            return true;
        }();
        (void)graphics;
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        if (GetVideoManager() == nullptr)
            CreateVideoManager();
        SetMainThreadId();
        CreateJobSystem(2);
        timeManager = NewObject<TimeManager>();
        SetManagerInContext(kTimeManagerSlot, timeManager);
        timeManager->ResetTime();
        // The hooks are a member of the fixture, so TearDown must take this pointer back before
        // the fixture is destroyed.
        SetVideoThreadHooks(&hooks);
    }
    // The order matters. Players are destroyed before the playbacks are shut down, and one more
    // Frame runs the main-thread jobs still queued while the job system exists. The hooks are
    // reset only after the job system has stopped, and the time manager goes after that.
    void TearDown() override
    {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DestroyObjectChecked(*it);
        ShutdownPlaybacks();
        Frame();
        StopJobSystem();
        DestroyJobSystem();
        ResetVideoThreadHooks();
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(timeManager);
        WebMFixtureTest::TearDown();
    }
    // Does the main thread's share of one frame by hand. Queued main-thread jobs run before the
    // playbacks update, so the update can see their results in the same frame. Without a
    // background queue only the update runs.
    void Frame()
    {
        if (BackgroundJobQueue* background = GetBackgroundJobQueue())
            background->ExecuteMainThreadJobs();
        UpdatePlaybacks();
    }
    VideoPlayer& MakePlayer()
    {
        GameObject* go = CreateGameObject("Video", "Transform", "VideoPlayer", nullptr);
        created.push_back(go);
        VideoPlayer& player = *go->QueryComponent<VideoPlayer>();
        player.SetPlayOnAwake(false);
        return player;
    }
    // Reduces the pending events to their kinds, in order, for comparison with a plain list.
    // Nothing is removed; only FlushScriptEvents empties the queue in these tests.
    static std::vector<VideoScriptEvent> Events(const VideoPlayer& player)
    {
        std::vector<VideoScriptEvent> events;
        for (const VideoScriptEventRecord& record : player.GetPendingEvents())
            events.push_back(record.event);
        return events;
    }

    // No test of this fixture moves this clock, so the time manager's real time stands still.
    // WaitFor measures its limit on the steady clock and is not affected.
    playertests::ScopedFakeTimeManagerClock fake;
    TimeManager* timeManager = nullptr;
    CountingThreadHooks hooks;
    std::vector<GameObject*> created;
};
} // namespace

TEST_F(VideoPlayerControlTest, PlayWaitingForTheFirstFramesIsReportedAtTheRequest)
{
    VideoPlayer& player = MakePlayer();
    player.SetUrl(core::string(WebMFixture("a.webm").c_str()));
    ASSERT_EQ(player.GetPlayback(), nullptr);
    // Setting the URL made no playback; Play does. The started event is queued within this call,
    // while IsPlaying and IsPrepared stay false because no frame has been processed yet.
    player.Play();
    ASSERT_NE(player.GetPlayback(), nullptr);
    EXPECT_EQ(Events(player), (std::vector<VideoScriptEvent>{kStarted}));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsPrepared());
    player.FlushScriptEvents();
    EXPECT_TRUE(player.GetPendingEvents().empty());

    player.Stop();
    EXPECT_EQ(player.GetPlayback(), nullptr);
    EXPECT_FALSE(player.IsPrepared());
}

TEST_F(VideoPlayerControlTest, SourcesThatCannotPlayReportErrorsAndLeaveThePlayerIdle)
{
    VideoPlayer& player = MakePlayer();
    // The name ends in .webm, so SetUrl accepts it and the failure shows up only when the file is
    // opened.
    const std::string missing = WebMFixtureFolder() + "/missing.webm";
    player.SetUrl(core::string(missing.c_str()));
    player.Play();
    ASSERT_NE(player.GetPlayback(), nullptr);
    // Drops the events queued by Play, so that the single event expected after the wait can only
    // be the error.
    player.FlushScriptEvents();
    // Each round runs a frame and then the player's own update, until the player lets go of the
    // failed playback. If that doesn't happen within 20 seconds, WaitFor returns false and the
    // test stops here.
    ASSERT_TRUE(WaitFor([&] {
        Frame();
        player.UpdatePlayback();
        return player.GetPlayback() == nullptr;
    }));
    ASSERT_EQ(player.GetPendingEvents().size(), 1u);
    EXPECT_EQ(player.GetPendingEvents()[0].event, kErrorReceived);
    EXPECT_EQ(player.GetPendingEvents()[0].message, core::string(("Can't play movie : " + missing).c_str()));
    player.FlushScriptEvents();

    // A path the WebM reader cannot take is refused before any playback exists.
    player.SetUrl("clip.mp4");
    ASSERT_EQ(player.GetPendingEvents().size(), 1u);
    EXPECT_EQ(player.GetPendingEvents()[0].message, "Can't play movie [clip.mp4]");
    // The refused path did not replace the URL, even though the earlier one could not be played.
    EXPECT_EQ(player.GetUrl(), core::string(missing.c_str()));
    player.FlushScriptEvents();
}

TEST_F(VideoPlayerControlTest, DirectAudioOutputWithEnabledTracksIsRefusedWithAWarning)
{
    constexpr const char* kDirectWarning =
        "Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource output mode instead.";
    // Only the direct mode together with an enabled track warns; changing either one of the two
    // brings the count to 0.
    const struct
    {
        int32_t mode;
        bool trackEnabled;
        size_t warnings;
    } cases[] = {{kAudioOutputDirect, true, 1}, {kAudioOutputDirect, false, 0}, {kAudioOutputAudioSource, true, 0}, {kAudioOutputNone, true, 0}};
    for (const auto& c : cases)
    {
        VideoPlayer& player = MakePlayer();
        player.SetUrl(core::string(WebMFixture("a.webm").c_str()));
        player.SetAudioOutputMode(c.mode);
        player.EnableAudioTrack(0, c.trackEnabled);
        // A fresh capture for each case starts the count at 0, and it must exist before Prepare,
        // which writes the warning.
        LogCapture log;
        player.Prepare();
        // The warning does not stop the preparation: a playback exists in all four cases.
        ASSERT_NE(player.GetPlayback(), nullptr);
        EXPECT_EQ(log.Count(kDirectWarning), c.warnings) << c.mode << " " << c.trackEnabled;
        player.Stop();
    }
}

TEST_F(VideoPlayerControlTest, AudioSourceOutputGivesEachEnabledTrackItsSourceOrNothing)
{
    const struct
    {
        bool withSource;
        bool trackEnabled;
        bool targetOn;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases)
    {
        GameObject* go = CreateGameObject("Video", "Transform", "AudioSource", "VideoPlayer", nullptr);
        created.push_back(go);
        VideoPlayer& player = *go->QueryComponent<VideoPlayer>();
        player.SetPlayOnAwake(false);
        AudioSource* source = go->QueryComponent<AudioSource>();
        player.SetUrl(core::string(WebMFixture("a.webm").c_str()));
        player.SetAudioOutputMode(kAudioOutputAudioSource);
        player.SetControlledAudioTrackCount(1);
        // The audio source sits on the player's own object, so the player may already have it as a
        // target; passing null clears it for the second case.
        player.SetTargetAudioSource(0, c.withSource ? source : nullptr);
        player.EnableAudioTrack(0, c.trackEnabled);
        LogCapture log;
        player.Prepare();
        ASSERT_NE(player.GetPlayback(), nullptr);
        const dynamic_array<VideoAudioTrackTarget>& targets = player.GetPlayback()->GetAudioTrackTargets();
        ASSERT_EQ(targets.size(), 1u);
        // A target is on only if the track is enabled and has a source.
        EXPECT_EQ(targets[0].enabled, c.targetOn) << c.withSource << " " << c.trackEnabled;
        // The two fields are independent: a disabled track still carries its source's id, as in
        // the third case, while a track without a source carries 0.
        EXPECT_EQ(targets[0].target, c.withSource ? source->GetInstanceID() : 0);
        // A missing source is a valid setting, so it must pass without a warning or an error.
        EXPECT_EQ(log.CountOfType(kLogTypeWarning) + log.CountOfType(kLogTypeError), 0u);
        player.Stop();
    }
}

TEST_F(VideoPlayerControlTest, PendingSeeksWaitForAPlaybackOrAreDroppedByPause)
{
    VideoPlayer& player = MakePlayer();
    // With no URL there is no playback to take the seek, so frame 12 is kept as pending.
    player.SetFrame(12);
    EXPECT_EQ(player.GetPendingSeek(), 12.0);
    player.Pause();
    // A pending seek of -1 means there is none; Pause dropped the 12.
    EXPECT_EQ(player.GetPendingSeek(), -1.0);

    player.SetUrl(core::string(WebMFixture("a.webm").c_str()));
    player.SetTime(0.5);
    player.Prepare();
    ASSERT_NE(player.GetPlayback(), nullptr);
    // Prepare created the playback and handed the 0.5 second seek over to it, so nothing is left
    // pending.
    EXPECT_EQ(player.GetPendingSeek(), -1.0);
}
} // namespace videotests

namespace videotests
{
// Rectangles are fractions of the target, and values outside 0 to 1 hang over its edge. Fitting
// 1280 × 720 into 1000 × 1000 scales by 1000 / 1280, giving a height of 562.5 and margins of
// 218.75, or 0.21875. Covering scales by 1000 / 720, giving a width of about 1777.8, so about
// 388.9, or 0.388889, sticks out on each side.
TEST(VideoCompositeRectTest, EachAspectModePlacesThePictureCentred)
{
    const struct
    {
        int32_t mode;
        float vw, vh, w, h;
        // For the native size the picture keeps its pixels: 64 / 128 = 0.5 of the width, so x runs
        // from 0.25 to 0.75, and 48 / 128 = 0.375 of the height, so y runs from 0.3125 to 0.6875.
        VideoCompositeRect expected;
    } cases[] = {
        {kAspectFitInside, 1280, 720, 1000, 1000, {0.0f, 0.21875f, 1.0f, 0.78125f}},
        {kAspectCover, 1280, 720, 1000, 1000, {-0.388889f, 0.0f, 1.388889f, 1.0f}},
        {kAspectMatchHeight, 64, 48, 128, 128, {-0.166667f, 0.0f, 1.166667f, 1.0f}},
        // A 64 × 48 picture matched to the width of a 128 square: rows 0-15 and 112-127 stay empty.
        {kAspectMatchWidth, 64, 48, 128, 128, {0.0f, 0.125f, 1.0f, 0.875f}},
        {kAspectNativeSize, 64, 48, 128, 128, {0.25f, 0.3125f, 0.75f, 0.6875f}},
        {kAspectStretch, 64, 48, 128, 100, {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        VideoCompositeRect rect;
        ASSERT_TRUE(ComputeVideoCompositeRect(c.mode, c.vw, c.vh, c.w, c.h, &rect)) << c.mode;
        // The expected values are rounded to six decimals, for example 0.166667 for 1/6, so an
        // exact comparison would fail.
        EXPECT_NEAR(rect.x0, c.expected.x0, 1e-5f) << c.mode;
        EXPECT_NEAR(rect.y0, c.expected.y0, 1e-5f) << c.mode;
        EXPECT_NEAR(rect.x1, c.expected.x1, 1e-5f) << c.mode;
        EXPECT_NEAR(rect.y1, c.expected.y1, 1e-5f) << c.mode;
    }
}

TEST(VideoCompositeRectTest, APictureOrTargetWithoutSizeDrawsNothing)
{
    // Each row sets one size to zero, in the order picture width, picture height, target width,
    // target height.
    const float sizes[][4] = {{0, 48, 128, 128}, {64, 0, 128, 128}, {64, 48, 0, 128}, {64, 48, 128, 0}};
    for (const auto& s : sizes)
    {
        VideoCompositeRect rect;
        // Both modes are tried because they choose opposite scales. With a picture width of 0 the
        // horizontal ratio 128 / 0 has no usable value: fitting could still pick the vertical 128
        // / 48, while covering would pick the larger one. The function must answer false in either
        // case.
        EXPECT_FALSE(ComputeVideoCompositeRect(kAspectFitInside, s[0], s[1], s[2], s[3], &rect));
        EXPECT_FALSE(ComputeVideoCompositeRect(kAspectCover, s[0], s[1], s[2], s[3], &rect));
    }
}
} // namespace videotests
