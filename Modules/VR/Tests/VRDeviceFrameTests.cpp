/*
 * Runs a VR device through whole player frames and checks what it sends to a recording provider
 * and a recording graphics device, and in which order. The fixture sets the build list and
 * registers the provider, Start() creates and loads the device, and RunFrame() calls the loop
 * slots and camera hooks that make the device send its codes. Tests clear the recorded calls
 * between start-up and the part they examine, so the expected lists hold that part alone. The
 * later tests swap in provider callbacks for sleeping and for boundary geometry, which keep their
 * state in file statics.
 */
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/VRCameraAdapter.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"
#include "Platform/LinuxWindow/PlayerFocusHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

using namespace vrtests;

namespace
{
// Pairs of a code and its argument in the order heard, so comparing two lists checks count, order
// and arguments at once.
typedef std::vector<std::pair<int32_t, intptr_t>> Codes;

// One frame as the player loop runs it: early update, one fixed step, before rendering, one
// camera's two eyes through the camera hooks, after rendering, end of frame.
void RunFrame(Camera& camera)
{
    // The slots are called with no null check, so the manager's and the device's callbacks must be
    // installed before a frame runs.
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.slots[4]();
    loop.slots[28]();
    loop.slots[45]();
    InvokePlayerLoopHook(kXRLateUpdateHookSlot);
    CameraVRDevice* vr = GetCameraVRInterface();
    // Read once before the first eye and put back after each, so that the second eye and the next
    // frame start from the same rectangle whatever the hooks do to it.
    const Rectf viewport = camera.GetNormalizedViewportRect();
    for (int eye = 0; eye < 2; ++eye)
    {
        vr->BeginEye(camera, eye);
        vr->EndEye(camera, eye, StereoEyeResult());
        camera.SetNormalizedViewportRect(viewport);
    }
    InvokePlayerLoopHook(kXRAfterRenderHookSlot);
    InvokePlayerLoopHook(kXRBeforePresentHookSlot);
}

// Keeps the order in which the calls were recorded, not the order of the names, and joins name and
// arguments into one string, as in "WaitOnCpuFence(1)".
std::vector<std::string> DeviceCallsNamed(const RecordingGfxDevice& device, std::vector<const char*> names)
{
    std::vector<std::string> out;
    for (const RecordedCall& call : device.Calls())
        for (const char* name : names)
            if (call.name == name)
                out.push_back(call.name + "(" + call.arguments + ")");
    return out;
}

class VRDeviceFrame : public VRTest
{
protected:
    void SetUp() override
    {
        VRTest::SetUp();
        // Fences are numbered by incrementing first: the counter starts at 0, so the first fence
        // is 1 and the next is 2. The tests rely on these numbers. The lambda points into the
        // fixture and must not be called after the fixture is gone.
        uint32_t* next = &m_NextFence;
        device->answers.InsertCpuFence = [next]() { return ++*next; };
        SetBuildList({"Recorder"});
        Register(RecordingDefinition("Recorder"));
        // Without this flag the fixed step sends no events, and the full code lists expected of a
        // frame would not match.
        SetWorldPlayingThisFrame(true);
    }
    void TearDown() override
    {
        SetWorldPlayingThisFrame(false);
        VRTest::TearDown();
    }
    // A failed assertion in here returns from Start() alone; the calling test is marked as failed
    // but runs on.
    void Start()
    {
        GetVRDeviceManager()->PreCreateDevice();
        GetVRDeviceManager()->LoadStartupDevice();
        ASSERT_NE(GetVRDevice(), nullptr);
    }
    uint32_t m_NextFence = 0;
};
} // namespace

TEST_F(VRDeviceFrame, StartOfRenderingFlushesBeforeTheProviderRefreshes)
{
    // Drops what the fixture's own set-up may have recorded, so the list below begins with the
    // device's start.
    device->ClearCalls();
    Start();
    // The event is posted, then a fence is inserted and waited for at once. That wait is the
    // flush: fence 1 is the first one the fixture hands out.
    EXPECT_EQ(DeviceCallsNamed(*device, {"SendVRDeviceEvent", "InsertCpuFence", "WaitOnCpuFence"}),
              (std::vector<std::string>{"SendVRDeviceEvent(4, 0)", "InsertCpuFence()", "WaitOnCpuFence(1)"}));
    std::vector<std::string> order;
    // One list across the kinds of call, because CallsOfKind() would lose the order between them:
    // render code 4 must arrive before the refresh.
    for (const ProviderCall& call : Provider().calls)
        if (call.kind != "init")
            order.push_back(call.kind + " " + std::to_string(call.code));
    EXPECT_EQ(order, (std::vector<std::string>{"render 4", "event 2", "refresh 0", "event 10"}));
}

TEST_F(VRDeviceFrame, OneFrameSendsTheMainAndRenderThreadCodesInFrameOrder)
{
    Start();
    Camera* camera = NewCamera();
    ResetProvider();
    RunFrame(*camera);
    // The main thread's codes and the render thread's are compared as separate lists. Event 4 and
    // render code 7 both carry the scale 1.0 through VRFloatBits, and render code 1 comes twice,
    // with arguments 0 and 1 for the two eyes.
    EXPECT_EQ(CallsOfKind("event"), (Codes{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {6, 0}, {4, VRFloatBits(1.0f)}, {5, 0}, {8, 0}, {9, 0}}));
    EXPECT_EQ(CallsOfKind("render"), (Codes{{0, 0}, {7, VRFloatBits(1.0f)}, {8, 0}, {1, 0}, {1, 1}, {2, 0}, {3, 0}}));
    EXPECT_EQ(GetVREyePassCount(), 2u);
}

TEST_F(VRDeviceFrame, TheSecondFrameWaitsForTheFirstFramesFence)
{
    Start();
    Camera* camera = NewCamera();
    RunFrame(*camera);
    device->ClearCalls();
    // Reset between the frames, so that indices 0 and 1 below address the second frame's events.
    ResetProvider();
    RunFrame(*camera);
    const std::vector<std::string> fences = DeviceCallsNamed(*device, {"InsertCpuFence", "WaitOnCpuFence"});
    ASSERT_GE(fences.size(), 2u);
    // Start() used fence 1 and the first frame ended by inserting fence 2, so the second frame
    // begins by waiting for 2 and ends by inserting its own.
    EXPECT_EQ(fences[0], "WaitOnCpuFence(2)");
    EXPECT_EQ(fences.back(), "InsertCpuFence()");
    EXPECT_EQ(GetVRDevice()->GetCallbacks().frameIndex, 2u);
    EXPECT_EQ(CallsOfKind("event")[1], (std::pair<int32_t, intptr_t>{1, 0}));
    // Code 0 carried 0 in the first frame and carries 1 in the second, while code 1 keeps the
    // argument 0.
    EXPECT_EQ(CallsOfKind("event")[0], (std::pair<int32_t, intptr_t>{0, 1}));
}

TEST_F(VRDeviceFrame, TheFixedStepWaitsForAPlayingWorld)
{
    Start();
    ResetProvider();
    SetWorldPlayingThisFrame(false);
    // Both calls send events in a normal frame; with the world not playing neither may.
    GetPlayerLoopCallbacks().slots[45]();
    InvokePlayerLoopHook(kXRAfterRenderHookSlot);
    EXPECT_TRUE(CallsOfKind("event").empty());
}

TEST_F(VRDeviceFrame, TheApplicationCannotPauseADeviceThatRunsInTheBackground)
{
    Provider().fill.deviceRunsInBackground = 1;
    Start();
    VRDevice* vr = GetVRDevice();
    ASSERT_TRUE(vr->IsActive());
    EXPECT_TRUE(vr->GetRunInBackground());
    // Only the step from 0 to 1 is refused while the device is active; 1 to 2 passes.
    // StopRendering() lifts the refusal.
    EXPECT_FALSE(vr->CanChangePauseState(0, 1));
    EXPECT_TRUE(vr->CanChangePauseState(1, 2));
    vr->StopRendering();
    EXPECT_TRUE(vr->CanChangePauseState(0, 1));
    EXPECT_TRUE(vr->CanChangePauseState(1, 0));
}

TEST_F(VRDeviceFrame, PresenceAndUserPresenceFollowTheProvider)
{
    Start();
    VRDevice* vr = GetVRDevice();
    EXPECT_TRUE(vr->IsPresent());
    EXPECT_EQ(vr->GetUserPresence(), -1);
    vr->SetShowDeviceView(true);
    EXPECT_TRUE(vr->GetShowDeviceView());
    // The request for 0.5 leaves the zoom at 1.0, so a caller has to read the value back rather
    // than assume it was taken.
    vr->SetFieldOfViewZoom(0.5f);
    EXPECT_EQ(vr->GetFieldOfViewZoom(), 1.0f);
    EXPECT_FLOAT_EQ(vr->GetEyeSeparation(), 0.064f);
}

TEST_F(VRDeviceFrame, ScaleSettersClampAndRefuseDuringEyePasses)
{
    Start();
    VRDevice* vr = GetVRDevice();
    vr->SetViewportScale(1.5f);
    EXPECT_EQ(vr->GetViewportScale(), 1.0f);
    vr->SetViewportScale(-1.0f);
    EXPECT_EQ(vr->GetViewportScale(), 0.0f);
    // The mask scale has its bound at the other end: 0.5 is raised to 1.0, where the viewport
    // scale is held between 0.0 and 1.0.
    vr->SetOcclusionMaskScale(0.5f);
    EXPECT_EQ(vr->GetOcclusionMaskScale(), 1.0f);
    // The clamp test left the scale at 0.0. Starting from 1.0 makes the refused 0.5 below tell
    // apart from a clamped value.
    vr->SetViewportScale(1.0f);
    Camera* camera = NewCamera();
    // Left open on purpose: the setter below has to be called inside an eye pass.
    vr->BeginEyeRender(*camera, 0, false);
    LogCapture log;
    vr->SetViewportScale(0.5f);
    EXPECT_EQ(vr->GetViewportScale(), 1.0f);
    EXPECT_TRUE(log.Contains("Cannot change renderViewportScale while cameras are rendering!")) << log.All();
}

// On the threaded device the render-thread codes travel in the client's command stream: the
// provider hears them on the render worker, in the order the main thread posted them.
TEST_F(VRDeviceFrame, RenderThreadCodesReachTheProviderOnTheRenderWorker)
{
    // A child process keeps the swap of the global graphics device away from the other tests. Each
    // failed check leaves with its own code, 20 to 23.
    ChildResult result = RunInChild([this] {
        GfxDevice* client = CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded);
        CHILD_CHECK_CODE(client != nullptr, 20);
        SetGfxDevice(client);
        GetVRDeviceManager()->PreCreateDevice();
        GetVRDeviceManager()->LoadStartupDevice();
        CHILD_CHECK_CODE(GetVRDevice() != nullptr && GetVRDevice()->IsActive(), 21);
        Camera* camera = NewCamera();
        ResetProvider();
        RunFrame(*camera);
        // Waits until the worker has run the commands posted so far. Without it the provider's
        // list would be read while the worker may still be adding to it.
        client->WaitOnCpuFence(client->InsertCpuFence());
        CHILD_CHECK_CODE(CallsOfKind("render") == (Codes{{0, 0}, {7, VRFloatBits(1.0f)}, {8, 0}, {1, 0}, {1, 1}, {2, 0}, {3, 0}}), 22);
        // Checks both directions: a render call must come from another thread, and a call of
        // another kind must come from this one.
        for (const ProviderCall& call : Provider().calls)
            CHILD_CHECK_CODE((call.kind == "render") == (call.thread != std::this_thread::get_id()), 23);
        // The device is unloaded while the client is still current; then the fixture's device is
        // put back, and only then is the client deleted.
        GetVRDeviceManager()->UnloadCurrentDevice();
        SetGfxDevice(device);
        TOVAN_DELETE(client, kMemGfxDevice);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

namespace
{
// The provider's callbacks are plain functions without a context argument, so their state is
// static and SetUp() resets it for each test.
bool s_WantsSleep = false;
int s_Sleeps = 0;
std::vector<int32_t> s_PauseRequests;
bool ProviderWantsSleep() { return s_WantsSleep; }
void ProviderSleep() { ++s_Sleeps; }
// Only notes the request; the player's pause state does not change.
void RecordPauseRequest(PlayerPauseState state, bool) { s_PauseRequests.push_back(state); }

class VRDeviceSleep : public VRDeviceFrame
{
protected:
    void SetUp() override
    {
        VRDeviceFrame::SetUp();
        s_WantsSleep = false;
        s_Sleeps = 0;
        s_PauseRequests.clear();
        // The hooks are one global table, so a copy is kept and TearDown() writes it back;
        // otherwise the recorder would stay installed for later tests.
        m_SavedFocus = GetPlayerFocusHooks();
        GetPlayerFocusHooks().setPlayerPause = &RecordPauseRequest;
        Provider().fill.shouldSleep = &ProviderWantsSleep;
        Provider().fill.sleep = &ProviderSleep;
    }
    void TearDown() override
    {
        GetPlayerFocusHooks() = m_SavedFocus;
        VRDeviceFrame::TearDown();
    }
    PlayerFocusHooks m_SavedFocus{};
};
} // namespace

// A player that does not run in the background sleeps by pausing: every frame the device asks
// for a pause while its provider wants sleep, and for running again once it stops.
TEST_F(VRDeviceSleep, WithoutRunningInBackgroundTheDevicePausesThePlayer)
{
    player->runInBackground = false;
    Start();
    s_WantsSleep = true;
    GetVRDeviceManager()->Update();
    GetVRDeviceManager()->Update();
    // Two updates give two requests and two sleeps: the request is repeated each frame, not sent
    // once on the change.
    EXPECT_EQ(s_PauseRequests, (std::vector<int32_t>{kPlayerPauseRequested, kPlayerPauseRequested}));
    EXPECT_EQ(s_Sleeps, 2);
    s_WantsSleep = false;
    GetVRDeviceManager()->Update();
    EXPECT_EQ(s_PauseRequests.back(), kPlayerRunning);
    EXPECT_EQ(s_Sleeps, 2);
}

// Running in the background, a sleeping device clears the window once and goes to sleep itself.
TEST_F(VRDeviceSleep, RunningInTheBackgroundTheDeviceSleepsWithoutPausing)
{
    player->runInBackground = true;
    Start();
    VRDevice* vr = GetVRDevice();
    // Start-up may clear the window too, so counting begins here; the second sleeping update must
    // add no further clear.
    device->ClearCalls();
    s_WantsSleep = true;
    GetVRDeviceManager()->Update();
    GetVRDeviceManager()->Update();
    EXPECT_FALSE(vr->IsAwake());
    EXPECT_EQ(device->Count("Clear"), 1u);
    s_WantsSleep = false;
    GetVRDeviceManager()->Update();
    EXPECT_TRUE(vr->IsAwake());
    EXPECT_TRUE(s_PauseRequests.empty());
    EXPECT_EQ(s_Sleeps, 0);
}

// The device's own pause requests are its vote: the application cannot run the player on while
// the device holds it paused.
TEST_F(VRDeviceSleep, TheDevicesPauseRequestOutvotesTheApplication)
{
    player->runInBackground = false;
    Start();
    VRDevice* vr = GetVRDevice();
    // Feeds the device's own request back to it during Update(), which is how it learns of its
    // vote. The lambda captures nothing because the hook is a plain function pointer, so it looks
    // the device up again.
    GetPlayerFocusHooks().setPlayerPause = [](PlayerPauseState state, bool) { (void)GetVRDevice()->CanChangePauseState(kPlayerRunning, state); };
    s_WantsSleep = true;
    GetVRDeviceManager()->Update();
    // The vote blocks only the way back to running; going on from requested to paused is allowed.
    EXPECT_FALSE(vr->CanChangePauseState(kPlayerPauseRequested, kPlayerRunning));
    EXPECT_TRUE(vr->CanChangePauseState(kPlayerPauseRequested, kPlayerPaused));
}

namespace
{
uint32_t s_BoundaryCount = 0;
// Points (i, 0, -i), as many as asked for, at most the count it reports.
bool ProviderBoundary(int32_t kind, float* points, uint32_t capacity, uint32_t* count)
{
    *count = s_BoundaryCount;
    // The full count is reported even when the capacity, counted in points, is smaller, so the
    // caller can see that it needs more room.
    for (uint32_t i = 0; i < capacity && i < s_BoundaryCount; ++i)
    {
        points[3 * i] = float(i);
        // Carries the requested kind, which lets the test see that the tracked space was asked for
        // as kind 1.
        points[3 * i + 1] = float(kind);
        points[3 * i + 2] = -float(i);
    }
    return true;
}
} // namespace

TEST_F(VRDeviceFrame, BoundaryGeometryTakesEveryPointTheProviderReports)
{
    Provider().fill.tryGetBoundaryGeometry = &ProviderBoundary;
    Start();
    VRBoundaryPoints points(kMemTempAlloc);
    // The same container takes 3 points and then 100, so the last one has x = 2 and then x = 99.
    for (uint32_t count : {3u, 100u})
    {
        s_BoundaryCount = count;
        ASSERT_TRUE(GetVRDevice()->GetTrackedSpaceGeometry(&points)) << count;
        ASSERT_EQ(points.size(), count);
        EXPECT_EQ(points[count - 1].x, float(count - 1));
        EXPECT_EQ(points[count - 1].y, 1.0f);
    }
    // A count no play area has is refused, not allocated.
    s_BoundaryCount = 0xFFFFFFFFu;
    // The stub itself returns true for this count, so the refusal comes from the device.
    EXPECT_FALSE(GetVRDevice()->GetPlaySpaceGeometry(&points));
    EXPECT_FALSE(GetVRDevice()->GetPlaySpaceGeometry(nullptr));
}
