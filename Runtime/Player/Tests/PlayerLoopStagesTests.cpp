/*
 * Drives the player's frame stages, some called alone and others through PlayerLoop, and checks
 * pacing, presenting, input, hooks, delayed calls and uploads. The fixtures build on each other:
 * the first installs a recording limiter, a fake screen and a counting device, the next adds the
 * core callbacks on an emptied slot table, and the last adds a time manager on a fake clock. A
 * test sets global state, runs a stage or a frame, then reads what the fakes recorded. Managers,
 * device, limiter and callbacks are global, so each derived fixture takes down its own part before
 * calling its base.
 */
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/ClusterRendererInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Player/FramePacing.h"
#include "Runtime/Player/FramePresentation.h"
#include "Runtime/Player/Tests/CountingGfxDevice.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopFixedStep.h"
#include "Runtime/Player/PlayerLoopStages.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One call to the frame limiter. The target is compared exactly, which works because the expected
// rates, such as 60 / 2 = 30, have exact float values.
struct LimiterCall
{
    FrameLimitMode mode;
    float target;
    bool operator==(const LimiterCall& o) const { return mode == o.mode && target == o.target; }
};
std::vector<LimiterCall> g_LimiterCalls;

// Takes the limiter's place and returns at once, so a request to hold the frame costs no time and
// can be read back.
void RecordLimiter(FrameLimitMode mode, float target)
{
    g_LimiterCalls.push_back({mode, target});
}

class PacingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
    Resolution GetCurrentResolution() const override { return {800, 600, refreshRate}; }
    int refreshRate = 60;
};
PacingScreen* g_PacingScreen = nullptr;
ScreenManager* CreatePacingScreen() { return g_PacingScreen = new PacingScreen(); }
void DestroyPacingScreen(ScreenManager* screen) { delete screen; g_PacingScreen = nullptr; }

class FramePacingTest : public ::testing::Test
{
protected:
    // SetVSync needs both the screen manager and the quality settings made here. Graphics caps may
    // already exist in the process, so they are created only when missing, and m_OwnsCaps notes
    // whether this fixture has to destroy them.
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        SetScreenManagerFactory({&CreatePacingScreen, &DestroyPacingScreen});
        ASSERT_TRUE(CreateScreenManager());
        quality = NewObject<QualitySettings>();
        quality->Reset();
        quality->CheckConsistency();
        SetManagerInContext(kQualitySettingsSlot, quality);
        SetGfxDevice(&device);
        SetFrameRateLimiter(&RecordLimiter);
        g_LimiterCalls.clear();
        m_OwnsCaps = GetGraphicsCapsPtr() == nullptr;
        if (m_OwnsCaps)
            CreateGraphicsCapsInstance();
    }
    // The swap interval is reset before the caps may go, as caps created elsewhere outlive this
    // test. The device is a member of the fixture, so the global pointer to it has to be cleared
    // before the fixture is gone.
    void TearDown() override
    {
        SetTargetFrameRate(-1);
        GetGraphicsCaps().maxSwapInterval = 0;
        if (m_OwnsCaps)
            DestroyGraphicsCapsInstance();
        ResetFrameRateLimiter();
        SetGfxDevice(nullptr);
        DestroySingleObject(quality);
        ReleaseScreenManager();
        SetScreenManagerFactory({});
    }
    void SetVSync(int32_t count)
    {
        quality->SetVSyncCount(count);
        (void)GetScreenManager().ApplyPendingResolution();
    }
    QualitySettings* quality = nullptr;
    CountingGfxDevice device;
    bool m_OwnsCaps = false;
};
}

TEST_F(FramePacingTest, AimsAtTheRateTheVSyncCountOrTheTargetGives)
{
    // One row of settings with the limiter calls and the effective rate they must give. A vertical
    // sync count wins over the target: count 1 at 144 Hz with target 30 gives 144 / 1 = 144.
    // Without one the target counts, so 45 stays 45 and 5000 is cut to 1000. An empty list means
    // the limiter must not be called, and an effective rate of -1 means no target.
    struct Case
    {
        int32_t vSync;
        int32_t maxSwapInterval;
        int32_t refreshRate;
        int32_t targetFrameRate;
        std::vector<LimiterCall> expected;
        float effective;
    };
    // The software limiter keeps a vsync count only when the device cannot wait that many
    // refreshes (a context taking no swap interval has a maximum of 0).
    const Case cases[] = {
        {2, 0, 60, -1, {{kFrameLimitSoftwareVSync, 30.0f}}, 30.0f},
        {2, 0, 0, -1, {{kFrameLimitSoftwareVSync, 30.0f}}, 30.0f}, // an unknown refresh rate counts as 60
        {2, 1, 60, -1, {{kFrameLimitSoftwareVSync, 30.0f}}, 30.0f},
        {2, 2, 60, -1, {}, 30.0f},                                 // the swap waits
        {1, 4, 60, -1, {}, 60.0f},
        {0, 0, 60, -1, {{kFrameLimitNoVSync, 1000.0f}}, -1.0f},   // no target: no practical limit
        {0, 0, 60, 0, {{kFrameLimitNoVSync, 1000.0f}}, -1.0f},
        {0, 0, 60, 5000, {{kFrameLimitNoVSync, 1000.0f}}, 1000.0f}, // clamped
        {0, 4, 60, 45, {{kFrameLimitNoVSync, 45.0f}}, 45.0f},
        {1, 0, 144, 30, {{kFrameLimitSoftwareVSync, 144.0f}}, 144.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "vSync " << c.vSync << " (max " << c.maxSwapInterval << ") at " << c.refreshRate << " Hz, target "
                                        << c.targetFrameRate);
        SetVSync(c.vSync);
        GetGraphicsCaps().maxSwapInterval = c.maxSwapInterval;
        g_PacingScreen->refreshRate = c.refreshRate;
        SetTargetFrameRate(c.targetFrameRate);
        // Cleared after the settings are made, so only calls from the stage itself count.
        g_LimiterCalls.clear();
        FramePacingStage();
        EXPECT_EQ(g_LimiterCalls, c.expected);
        EXPECT_EQ(GetEffectiveTargetFrameRate(), c.effective);
    }
}

// A maximum swap interval of 4 would cover a count of 1 and leave the limiter idle, as in the
// table above; with no device to do the waiting the limiter must still be asked, for 60 / 1 = 60.
TEST_F(FramePacingTest, WithoutADeviceVSyncIsKeptByTheSoftwareLimiter)
{
    GetGraphicsCaps().maxSwapInterval = 4;
    SetGfxDevice(nullptr);
    SetVSync(1);
    FramePacingStage();
    ASSERT_EQ(g_LimiterCalls.size(), 1u);
    EXPECT_EQ(g_LimiterCalls[0].mode, kFrameLimitSoftwareVSync);
    EXPECT_EQ(g_LimiterCalls[0].target, 60.0f);
}

TEST_F(FramePacingTest, ALostDeviceSkipsRenderingEachFrameWithOneRecoveryAttempt)
{
    SetPlayerLoopBatchMode(false);
    device.valid = false;
    for (bool recoveryAnswer : {false, true})
    {
        SCOPED_TRACE(recoveryAnswer);
        // A recovery that claims success while the device stays lost must not hold the frame.
        device.recoveryAnswer = recoveryAnswer;
        device.recoveries = 0;
        LogCapture log;
        for (int frame = 0; frame < 3; ++frame)
            RenderFrameStage();
        EXPECT_EQ(log.Count("Skipped rendering frame because GfxDevice is in invalid state (device lost)"), 3u);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
        // Three frames make three attempts: a frame neither retries within itself nor gives up
        // because an earlier one failed.
        EXPECT_EQ(device.recoveries, 3);
        EXPECT_FALSE(device.IsInsideFrame());
    }
}

TEST_F(FramePacingTest, TheFirstFrameAndTheFirstAfterAResolutionChangePresentWithinThemselves)
{
    SetPlayerLoopBatchMode(false);
    ResetFramePresentationState();
    for (int frame = 0; frame < 2; ++frame)
    {
        PresentPreviousFrameStage();
        RenderFrameStage();
        EndOfFrameStage();
    }
    // Frame one: the pending flag starts set (a present at its start) and the frame is presented
    // at its own end. Frame two is presented only at the start of the next frame.
    EXPECT_EQ(device.presents, 2);
    // The present still owed by frame two; the next start of a frame makes it and brings the count
    // from 2 to 3.
    EXPECT_TRUE(IsPresentPending());
    PresentPreviousFrameStage();
    EXPECT_EQ(device.presents, 3);

    GetScreenManager().RequestResolution(1024, 768, false, 0);
    LogCapture log; // this screen refuses every mode switch; the request still counts as handled
    ApplyPendingResolutionStage();
    PresentPreviousFrameStage();
    EXPECT_EQ(device.presents, 3) << "a resolution change drops the pending present";
    RenderFrameStage();
    EndOfFrameStage();
    // With the earlier present dropped, this frame presents at its own end, as the very first one
    // did: 3 becomes 4.
    EXPECT_EQ(device.presents, 4);
}

TEST_F(FramePacingTest, AFrameWaitsForTheDevicesRecordedJobsButNeverForTheGPU)
{
    SetPlayerLoopBatchMode(false);
    ResetFramePresentationState();
    for (int32_t mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        device.presentMode = mode;
        device.pendingJobWaits = device.gpuWaits = 0;
        for (int frame = 0; frame < 3; ++frame)
        {
            PresentPreviousFrameStage();
            RenderFrameStage();
            EndOfFrameStage();
        }
        EXPECT_EQ(device.pendingJobWaits, 3);
        EXPECT_EQ(device.gpuWaits, 0) << "the next frame's work overlaps this one's rasterising";
    }
}

TEST_F(FramePacingTest, ARenderedFrameIsNotDrawnInBatchMode)
{
    SetPlayerLoopBatchMode(true);
    // The device is made lost on purpose: had the stage looked at it, a recovery attempt would
    // have been counted.
    device.valid = false;
    LogCapture log;
    RenderFrameStage();
    EndOfFrameStage();
    EXPECT_EQ(device.recoveries, 0);
    EXPECT_EQ(device.presents, 0);
    // Batch mode is global and this fixture does not reset it in TearDown.
    SetPlayerLoopBatchMode(false);
}

namespace
{
// Runs the full loop with the core callbacks alone. The table is saved and emptied before they
// register, so slots filled earlier by others cannot take part, and the source set here never
// grants a fixed step.
class CoreStagesTest : public FramePacingTest
{
protected:
    void SetUp() override
    {
        FramePacingTest::SetUp();
        saved = GetPlayerLoopCallbacks();
        GetPlayerLoopCallbacks() = PlayerLoopCallbacks{};
        RegisterCorePlayerLoopCallbacks();
        SetPlayerLoopFixedStepSource([] { return false; });
        SetPlayerLoopBatchMode(true);
        input = NewObject<InputManager>();
        input->Reset();
        SetManagerInContext(kInputManagerSlot, input);
        build = NewObject<BuildSettings>();
        SetManagerInContext(kBuildSettingsSlot, build);
    }
    void TearDown() override
    {
        DestroySingleObject(build);
        DestroySingleObject(input);
        SetPlayerLoopBatchMode(false);
        ResetPlayerLoopFixedStepSource();
        GetPlayerLoopCallbacks() = saved;
        FramePacingTest::TearDown();
    }
    PlayerLoopCallbacks saved;
    InputManager* input = nullptr;
    BuildSettings* build = nullptr;
};
}

TEST_F(CoreStagesTest, ATextFieldGainingInputResetsTheAxesAtTheEndOfThatFrameOnly)
{
    // A key held down stands for axis state that a reset clears.
    static InputManager* s_Input = nullptr;
    // Slots hold plain function pointers, so the lambdas cannot capture and reach the input
    // manager through a static.
    s_Input = input;
    GetPlayerLoopCallbacks().slots[60] = [] {
        s_Input->SetTextFieldInput(true); // between the snapshot (55) and the check (107)
        s_Input->SetKeyState(97, true);
    };
    // The snapshot sees no text input, the check sees it on, and that change triggers the reset
    // which clears key 97.
    PlayerLoop();
    EXPECT_FALSE(input->GetKey(97)) << "reset at the end of the frame it gained input";

    GetPlayerLoopCallbacks().slots[60] = [] { s_Input->SetKeyState(97, true); };
    // Now the snapshot already reads true, so there is no change for the check to see and the key
    // stays down.
    PlayerLoop();
    EXPECT_TRUE(input->GetKey(97)) << "the text field had input all frame: no second reset";
}

namespace
{
// A device that asks the frame, not its present, to finish its jobs and begin its dynamic buffers'
// frame (the threaded client with graphics jobs answers so).
class FrameSteppedDevice : public NullGfxDevice
{
public:
    bool SyncsAtPresent() override { return syncsAtPresent; }
    void ResetDynamicResources(uint32_t) override { ++resets; }
    bool syncsAtPresent = false;
    int resets = 0;
};
}

TEST_F(CoreStagesTest, AFrameBeginsTheDynamicBuffersOfADeviceThatDoesNotSyncAtPresent)
{
    FrameSteppedDevice* device = TOVAN_NEW(FrameSteppedDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    PlayerLoop();
    EXPECT_EQ(device->resets, 1);
    // One that syncs at present does it there.
    device->syncsAtPresent = true;
    PlayerLoop();
    // Still 1, from the first frame: another reset here would begin the buffers' frame twice, once
    // in the loop and once at the present.
    EXPECT_EQ(device->resets, 1);
    SetGfxDevice(nullptr);
    TOVAN_DELETE(device, kMemGfxDevice);
}

TEST_F(CoreStagesTest, TheHookStagesCallTheirHooksInOrder)
{
    static std::vector<int> s_Hooks;
    s_Hooks.clear();
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    // Filled out of order, so the recorded order can only come from the stages that call the
    // hooks. The fixture has batch mode on, so the hooks have to be called in batch mode too.
    callbacks.slots[123] = [] { s_Hooks.push_back(123); };
    callbacks.slots[127] = [] { s_Hooks.push_back(127); };
    callbacks.slots[125] = [] { s_Hooks.push_back(125); };
    callbacks.slots[117] = [] { s_Hooks.push_back(117); };
    callbacks.slots[118] = [] { s_Hooks.push_back(118); };
    callbacks.slots[120] = [] { s_Hooks.push_back(120); };
    callbacks.slots[119] = [] { s_Hooks.push_back(119); };
    callbacks.slots[128] = [] { s_Hooks.push_back(128); };
    callbacks.slots[124] = [] { s_Hooks.push_back(124); };
    callbacks.slots[102] = [] { s_Hooks.push_back(102); };
    PlayerLoop();
    // 126 is the core's own before-render hook; it calls into scripts, which have none here.
    EXPECT_EQ(s_Hooks, (std::vector<int>{128, 123, 127, 125, 117, 118, 120, 119, 124, 102}));
}

namespace
{
// The core stages on a real time manager (read from a fake clock) and a delayed-call manager.
class TimedStagesTest : public CoreStagesTest
{
protected:
    // The fake clock is a member and so already in place when the time manager is created and
    // reset, which makes its times start from the fake clock.
    void SetUp() override
    {
        CoreStagesTest::SetUp();
        time = NewObject<TimeManager>();
        time->Reset();
        time->ResetTime();
        SetManagerInContext(kTimeManagerSlot, time);
        delayed = NewObject<DelayedCallManager>();
        SetManagerInContext(kDelayedCallManagerSlot, delayed);
        SetIsWorldPlaying(true);
    }
    // Each slot is emptied before its object is destroyed, so the context does not hold a dead
    // manager. The game time is global as well and goes back to its default.
    void TearDown() override
    {
        SetManagerInContext(kDelayedCallManagerSlot, nullptr);
        DestroySingleObject(delayed);
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(time);
        SetGameTime(GameTime());
        CoreStagesTest::TearDown();
    }
    // Frames of 20 ms until the predicate holds; the number of frames, or -1 after 100.
    template<class Predicate> int FramesUntil(Predicate done)
    {
        // A hundred frames are two seconds of fake time, which bounds a predicate that never
        // holds. Advancing before the loop lets the frame being run see the new time.
        for (int frame = 1; frame <= 100; ++frame)
        {
            fake.clock.Advance(0.02);
            PlayerLoop();
            if (done())
                return frame;
        }
        return -1;
    }
    playertests::ScopedFakeTimeManagerClock fake;
    TimeManager* time = nullptr;
    DelayedCallManager* delayed = nullptr;
};

// Negative means not called yet, as game time does not go below zero here.
double g_CalledAtGameTime = -1.0;
int32_t RecordGameTimeOfCall(Object*, void*)
{
    g_CalledAtGameTime = GetTimeManagerPtr()->GetCurTime();
    return 1;
}
}

namespace
{
// Answers the two role questions with fixed values and does nothing else, so a test can put the
// player in any of the four role combinations.
class FixedClusterRole final : public ClusterRendererInterface
{
public:
    FixedClusterRole(bool master, bool disconnected) : m_Master(master), m_Disconnected(disconnected) {}
    void InitializeFromCommandLine() override {}
    void SynchronizeFrame() override {}
    bool IsMasterOfCluster() const override { return m_Master; }
    bool IsDisconnected() const override { return m_Disconnected; }
    void Shutdown() override {}
    int32_t GetNodeIndex() const override { return -1; }
    void SetNodeIndex(int32_t) override {}

private:
    bool m_Master;
    bool m_Disconnected;
};
}

// A slave still connected to its master takes the frame's clocks from it: its frame start
// neither waits for the frame rate nor advances its own clock.
TEST_F(TimedStagesTest, OnlyAConnectedClusterSlaveLeavesTheFrameRateAndClockAlone)
{
    struct Case
    {
        bool master;
        bool disconnected;
        bool ownClock;
    };
    // Without vertical sync every frame start that waits calls the limiter.
    SetVSync(0);
    // Only the last row, neither master nor disconnected, is a connected slave; the other three
    // have to run their own clock.
    for (const Case& c : {Case{true, false, true}, Case{false, true, true}, Case{true, true, true}, Case{false, false, false}})
    {
        SCOPED_TRACE(testing::Message() << "master " << c.master << ", disconnected " << c.disconnected);
        FixedClusterRole role(c.master, c.disconnected);
        // The role lives for one pass of the loop, so the global pointer is set just around the
        // stage and cleared before the checks.
        SetClusterRendererInterface(&role);
        const int32_t frameBefore = time->GetFrameCount();
        g_LimiterCalls.clear();
        fake.clock.Advance(0.02);
        FramePacingStage();
        SetClusterRendererInterface(nullptr);
        EXPECT_EQ(time->GetFrameCount(), frameBefore + (c.ownClock ? 1 : 0));
        EXPECT_EQ(g_LimiterCalls.size(), c.ownClock ? 1u : 0u);
    }
}

TEST_F(TimedStagesTest, ADelayedCallRunsOnceItsDelayHasPassedOnTheTimeManagersClock)
{
    g_CalledAtGameTime = -1.0;
    // A delay of 0.1 s spans about five frames of 20 ms. Hence the result below must be above 1,
    // which rules out both a call in the first frame and the -1 of a call that never came.
    delayed->CallDelayed(&RecordGameTimeOfCall, input->GetInstanceID(), nullptr, nullptr, DelayedCallFrameClock, 0.1f, 0.0f);
    // The frame hands each new time over before the frame's delayed-call passes read it.
    ASSERT_GT(FramesUntil([] { return g_CalledAtGameTime >= 0.0; }), 1);
    EXPECT_GE(g_CalledAtGameTime, 0.1);
    EXPECT_DOUBLE_EQ(GetGameTime().frameTime, time->GetDynamicClock().time);
    EXPECT_EQ(GetGameTime().frameCount, time->GetFrameCount());
}

TEST_F(TimedStagesTest, InputAdvancesOnTheFramesScaledTimeOnlyWhileTheWorldPlays)
{
    input->SetKeyState(StringToKey("right"), true);
    SetIsWorldPlaying(false);
    ASSERT_EQ(FramesUntil([] { return true; }), 1);
    EXPECT_EQ(input->GetAxis(core::string("Horizontal")), 0.0f);

    SetIsWorldPlaying(true);
    // Frames run until one has a positive delta, since input moves the axis by that delta; asking
    // for more than 0 excludes the -1 of a timeout.
    ASSERT_GT(FramesUntil([this] { return time->GetDeltaTime() > 0.0f; }), 0);
    EXPECT_GT(input->GetAxis(core::string("Horizontal")), 0.0f);
}

// The frame's upload stage and each preload update step the uploads with the quality level's
// slice and buffer; once the core stages are unregistered, preloading no longer does.
TEST_F(FramePacingTest, TheUploadStageAndEachPreloadUpdateStepTheUploads)
{
    // This fixture does not register the core callbacks, so the test can do it itself and undo it
    // midway.
    RegisterCorePlayerLoopCallbacks();
    GetGlobalCallbacks().didUpdatePreloading.Invoke(true);
    GetGlobalCallbacks().didUpdatePreloading.Invoke(false);
    ScheduleAsyncUploads();
    UnregisterCorePlayerLoopCallbacks();
    GetGlobalCallbacks().didUpdatePreloading.Invoke(false);
    const std::pair<int32_t, int32_t> step(quality->GetCurrent().asyncUploadTimeSlice, quality->GetCurrent().asyncUploadBufferSize);
    // Three steps for four triggers: two preload updates, whatever their flag, and the scheduled
    // upload; the last update comes after the unregistering and adds none.
    EXPECT_EQ(device.uploadSteps, (std::vector<std::pair<int32_t, int32_t>>{step, step, step}));
}
