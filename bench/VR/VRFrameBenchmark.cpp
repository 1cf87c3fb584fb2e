// The VR device's share of a frame on the recording device: the manager's update, the device's
// frame hooks with their provider events and render-thread codes, and the stereo view and
// projection of both eyes of four cameras, against the same frame with no device (each camera's
// own view and projection once). The goal is the time added per frame. Beside it the two stereo
// matrix calls, each against one plain 4x4 matrix multiply.
#include <cstring>
#include <vector>
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceDefinitions.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Compares a frame's VR work with a plain camera frame, with no headset or GPU involved. Prepare
// builds the shared state once: the recording device, the settings objects, the cameras and a
// provider named BenchHMD. Benchmarks that need the VR device call LoadDevice before their timed
// loop and unload it after, so the plain frame and the matrix multiply run without one.
// DeviceFrame runs the player loop's slots and hooks around the per-eye camera calls, and main
// turns the timings into ratios and an added time.
const int kCameras = 4;
const double kAddedGoalMicroseconds = 20.0;

// Gives the cameras a fixed 1280 x 720 screen, so no window is needed.
class BenchScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1280; }
    int GetHeight() const override { return 720; }
};
// Creation and destruction are handed over as a pair, so the object made with new here is freed by
// the matching delete.
ScreenManager* CreateBenchScreen() { return new BenchScreen(); }
void DestroyBenchScreen(ScreenManager* screen) { delete screen; }

// A provider that listens to every event, as a real one would.
volatile intptr_t s_Sink = 0;
// The volatile read and write give each event a cost that the compiler may not remove.
void ProviderEvent(int32_t code, intptr_t value) { s_Sink = s_Sink + code + value; }
void ProviderRefresh(VRDeviceCallbacks*) {}
// Fills in the callback table when the device is initialized. Main-thread and render-thread events
// share one function, so both kinds cost the same on the provider's side.
bool ProviderInitialize(VRDeviceCallbacks* callbacks, bool)
{
    callbacks->onEvent = &ProviderEvent;
    callbacks->onRenderThreadEvent = &ProviderEvent;
    callbacks->refreshDeviceInfo = &ProviderRefresh;
    callbacks->frameSyncMode = 2;
    return true;
}
bool ProviderPresent() { return true; }

RecordingGfxDevice* s_Device = nullptr;
Camera* s_Cameras[kCameras] = {};

// Runs once, before any benchmark. The graphics device and the manager slots are filled before the
// cameras are made, and the provider is registered before the device manager is created.
void Prepare()
{
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    CreateGraphicsCapsInstance();
    // The registry may already exist after the environment calls above, so it is made only when
    // missing.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    s_Device = new RecordingGfxDevice();
    s_Device->SetRenderer(17);
    uint32_t* fence = new uint32_t(0);
    // Answers 1, 2, 3 and so on, a new value for each fence. The counter lives on the heap because
    // the lambda outlives this function, and copies of the lambda share the one count.
    s_Device->answers.InsertCpuFence = [fence]() { return ++*fence; };
    // The same object serves as current and as real device, so calls reach the recorder with no
    // other device between them.
    SetGfxDevice(s_Device);
    SetRealGfxDevice(s_Device);
    SetScreenManagerFactory({&CreateBenchScreen, &DestroyBenchScreen});
    (void)CreateScreenManager();
    BuildSettings* build = NewObject<BuildSettings>();
    // Must equal the device name in the definition below, since that is how an enabled device and
    // a registered one are matched.
    build->enabledVRDevices.push_back(core::string("BenchHMD"));
    SetManagerInContext(kBuildSettingsSlot, build);
    PlayerSettings* player = NewObject<PlayerSettings>();
    player->Reset();
    SetManagerInContext(kPlayerSettingsSlot, player);
    for (int i = 0; i < kCameras; ++i)
    {
        GameObject* go = NewObject<GameObject>();
        go->AppendComponent(NewObject<Transform>());
        Camera* camera = NewObject<Camera>();
        camera->Reset();
        go->AppendComponent(camera);
        go->Activate();
        camera->SetStereoSeparation(0.064f);
        s_Cameras[i] = camera;
    }
    RegisterVRInterface();
    TovanVRDeviceDefinition definition;
    // Cleared first, so every function pointer not set below is null.
    std::memset(&definition, 0, sizeof(definition));
    // 9 bytes are the 8 letters of the name and its terminator.
    std::memcpy(definition.deviceName, "BenchHMD", 9);
    definition.initializeDevice = &ProviderInitialize;
    definition.isDevicePresent = &ProviderPresent;
    RegisterVRDevice(definition);
    CreateVRDeviceManager();
    SetWorldPlayingThisFrame(true);
}

// Each caller unloads the device again when its loop ends. The library may run a benchmark
// function several times to settle the iteration count, so every run has to start without a loaded
// device.
void LoadDevice()
{
    VRDeviceManager* manager = GetVRDeviceManager();
    manager->PreCreateDevice();
    manager->LoadStartupDevice();
}

// Both eyes of every camera as the camera's stereo render asks for them.
void DeviceFrame()
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.slots[4]();
    loop.slots[28]();
    loop.slots[45]();
    InvokePlayerLoopHook(kXRLateUpdateHookSlot);
    CameraVRDevice* vr = GetCameraVRInterface();
    for (Camera* camera : s_Cameras)
    {
        // Read before the eyes and put back after each one, so a viewport changed for one eye does
        // not carry over to the next eye or the next frame.
        const Rectf viewport = camera->GetNormalizedViewportRect();
        for (int eye = 0; eye < 2; ++eye)
        {
            vr->BeginEye(*camera, eye);
            benchmark::DoNotOptimize(vr->GetEyeViewMatrix(*camera, eye));
            benchmark::DoNotOptimize(vr->GetEyeProjectionMatrix(*camera, eye));
            vr->EndEye(*camera, eye, StereoEyeResult());
            camera->SetNormalizedViewportRect(viewport);
        }
    }
    InvokePlayerLoopHook(kXRAfterRenderHookSlot);
    InvokePlayerLoopHook(kXRBeforePresentHookSlot);
    // The recorder would otherwise gather calls over all iterations and grow without limit.
    // PlainFrame clears too, so both sides carry this cost.
    s_Device->ClearCalls();
}

// The same frame's camera matrices without a device: each camera's own, once.
void PlainFrame()
{
    // 4 cameras with 2 matrices each make 8 queries, where DeviceFrame makes 16, one pair for each
    // eye.
    for (Camera* camera : s_Cameras)
    {
        benchmark::DoNotOptimize(camera->GetWorldToCameraMatrix());
        benchmark::DoNotOptimize(camera->GetProjectionMatrix());
    }
    s_Device->ClearCalls();
}

void BM_FrameWithDevice(benchmark::State& state)
{
    // Loading and unloading stay outside the timed loop, so only the frames are measured.
    LoadDevice();
    for (auto _ : state)
        DeviceFrame();
    GetVRDeviceManager()->UnloadCurrentDevice();
}
BENCHMARK(BM_FrameWithDevice);

void BM_FrameWithoutDevice(benchmark::State& state)
{
    for (auto _ : state)
        PlainFrame();
}
BENCHMARK(BM_FrameWithoutDevice);

void BM_GetStereoViewMatrix(benchmark::State& state)
{
    LoadDevice();
    VRDevice* device = GetVRDevice();
    Matrix4x4f out;
    int eye = 0;
    for (auto _ : state)
    {
        device->GetStereoViewMatrix(out, *s_Cameras[0], eye);
        benchmark::DoNotOptimize(out);
        // Switches between 0 and 1, so both eyes weigh equally in the average.
        eye ^= 1;
    }
    GetVRDeviceManager()->UnloadCurrentDevice();
}
BENCHMARK(BM_GetStereoViewMatrix);

void BM_GetStereoProjectionMatrix(benchmark::State& state)
{
    LoadDevice();
    VRDevice* device = GetVRDevice();
    Matrix4x4f out;
    int eye = 0;
    for (auto _ : state)
    {
        device->GetStereoProjectionMatrix(out, *s_Cameras[0], eye);
        benchmark::DoNotOptimize(out);
        eye ^= 1;
    }
    GetVRDeviceManager()->UnloadCurrentDevice();
}
BENCHMARK(BM_GetStereoProjectionMatrix);

void BM_Matrix4x4Multiply(benchmark::State& state)
{
    Matrix4x4f a, b;
    // The quaternion is close to unit length: 0.01 + 0.04 + 0.09 + 0.859 = 0.999.
    a.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.1f, 0.2f, 0.3f, 0.927f), Vector3f(1, 1, 1));
    b.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    for (auto _ : state)
    {
        // Multiplies a fresh copy each time. Multiplying into a itself would build up the product
        // over the iterations until its values overflowed.
        Matrix4x4f c = a;
        benchmark::DoNotOptimize(c *= b);
    }
}
BENCHMARK(BM_Matrix4x4Multiply);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Prepare();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_FrameWithDevice", "BM_FrameWithoutDevice", TimeGoal::None("the goal is the time added, below"));
    // The factor 1e-3 turns nanoseconds into microseconds: frames of 16,000 ns and 1,000 ns would
    // report 15 us added, within the goal of 20 for all four cameras together.
    reporter.AddedTime("BM_FrameWithDevice", "BM_FrameWithoutDevice", 1e-3, "us a frame of 4 stereo cameras", AmountGoal::AtMost(kAddedGoalMicroseconds));
    reporter.TimeRatio("BM_GetStereoViewMatrix", "BM_Matrix4x4Multiply", TimeGoal::None("a report against one multiply"));
    reporter.TimeRatio("BM_GetStereoProjectionMatrix", "BM_Matrix4x4Multiply", TimeGoal::None("a report against one multiply"));
    benchmark::Shutdown();
    return 0;
}
