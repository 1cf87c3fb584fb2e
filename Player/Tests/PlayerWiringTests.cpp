// What the player installs before the engine starts must leave the camera road's own services in
// place: the forward loop's skybox goes between the camera's before- and after-skybox events.
#include <algorithm>
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Platform/LinuxWindow/MouseCursor.h"
#include "Player/EngineWiring.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Environment/Skybox.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Graphics/CameraEventRecorder.h"
#include "Runtime/Testing/Graphics/SkyboxTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
std::vector<std::string>& SkyboxSteps()
{
    static std::vector<std::string> steps;
    return steps;
}
}

// The wiring list goes in first, then the engine's start-up installs the camera road, as in
// the player's start. Process-wide hooks, hence the child.
TEST(PlayerWiring, TheForwardLoopSkyboxRunsTheCameraSkyboxEvents)
{
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        InstallEngineWiring();
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        // The skybox shader's passes come from the test builder, which needs no compiled programs.
        shaderruntimetests::EnsureShaderObjectModel();
        RecordingGfxDevice device;
        SetGfxDevice(&device);
        CreateDefaultPassContext();
        // The camera's Skybox component holds the sky; its draw shows on the device as a draw of
        // the skybox sphere.
        device.answers.DrawBuffers = [](GfxBuffer*, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange*, int,
                                        VertexDeclaration*) {
            if (skyboxtest::IsSkyboxSphereDraw(streams, streamCount))
                SkyboxSteps().push_back("sky");
        };
        Camera* camera = NewObject<Camera>();
        GameObject* go = NewObject<GameObject>();
        go->AppendComponent(NewObject<Transform>());
        go->AppendComponent(camera);
        Skybox* skybox = NewObject<Skybox>();
        go->AppendComponent(skybox);
        skybox->SetMaterial(skyboxtest::NewSkyboxMaterial("PlayerWiring/Skybox"));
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

// The cursor reads a texture's pixels through the player's wiring; one without pixels in memory
// says so and gives no cursor.
TEST(PlayerWiring, ACursorFromATextureWithoutPixelsLogsAndMakesNoCursor)
{
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        InstallEngineWiring();
        // A texture that never had pixels in memory.
        Texture2D* texture = NewObject<Texture2D>();
        LogCapture log;
        SetCursor(texture, Vector2f(0.0f, 0.0f), kCursorModeHardware);
        CHILD_CHECK_CODE(log.Count("Texture is not accessible.") == 1, 11);
        CHILD_CHECK_CODE(GetActiveSDLCursor() == nullptr, 12);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
