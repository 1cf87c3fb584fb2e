// What the player installs before the engine starts must leave the camera road's own services in
// place: the forward loop's skybox goes between the camera's before- and after-skybox events.
#include <algorithm>
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Player/EngineWiring.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Shaders/Runtime/Material.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Graphics/CameraEventRecorder.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Shaders/Runtime/ShaderPassContext.h"

namespace
{
std::vector<std::string>& SkyboxSteps()
{
    static std::vector<std::string> steps;
    return steps;
}

Material* s_Sky = nullptr;
}

// The wiring list goes in first, then the engine's start-up installs the camera road, as in
// the player's start. Process-wide hooks, hence the child.
TEST(PlayerWiring, TheForwardLoopSkyboxRunsTheCameraSkyboxEvents)
{
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        InstallEngineWiring();
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        s_Sky = NewObject<Material>();
        RecordingGfxDevice device;
        SetGfxDevice(&device);
        CreateDefaultPassContext();
        CameraRenderHooks& road = GetCameraRenderHooks();
        road.getSkyboxMaterial = [](Camera&) { return s_Sky; };
        road.drawSkybox = [](Camera&, Material&) { SkyboxSteps().push_back("sky"); };
        Camera* camera = NewObject<Camera>();
        // The camera's own command buffers show its events.
        cameratest::CameraEventRecorder events(*camera, device, [](int32_t event) { SkyboxSteps().push_back("event " + std::to_string(event)); });
        camera->SetClearFlags(kCameraClearSkybox);
        CullResultsSharedData* shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
        ForwardRenderLoop* loop = CreateForwardRenderLoop(camera, *shared);
        CullResults results;
        loop->Render(kRenderingPathForward, results, nullptr, 0);
        ForwardRenderLoop::Release(loop);
        CullResultsSharedData::Release(shared);
        for (const std::string& step : SkyboxSteps())
            fprintf(stderr, "step: %s\n", step.c_str());
        // The skybox follows the opaque list, inside its own events.
        const std::vector<std::string> expected = {"event " + std::to_string(kCameraEventBeforeSkybox), "sky",
            "event " + std::to_string(kCameraEventAfterSkybox)};
        const std::vector<std::string>& steps = SkyboxSteps();
        const auto sky = std::search(steps.begin(), steps.end(), expected.begin(), expected.end());
        CHILD_CHECK_CODE(sky != steps.end(), 11);
        CHILD_CHECK_CODE(std::find(steps.begin(), sky, "event 11") != sky, 12);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
