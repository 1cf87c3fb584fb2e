#pragma once
// What the light tests share: the camera tests' environment (object model, recording device),
// lights on game objects with a Transform, recording fakes for the halo and flare managers, the
// per-light command-buffer lists and the GI runtime's default falloff table, and a graphics
// settings manager in its slot.
#include <map>
#include <vector>
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Light/Light.h"
#include "Runtime/Graphics/Light/LightHooks.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"

class Texture2D;

namespace lighttest
{
// The command-buffer lists of one record: per event the buffers and their masks.
struct FakeRenderEvents
{
    std::vector<RenderingCommandBuffer*> buffers[kLightEventCount];
    std::vector<int32_t> masks[kLightEventCount];
};

struct LightFakes
{
    std::vector<int32_t> addedHalos, deletedHalos, addedFlares, deletedFlares;
    struct HaloUpdate
    {
        int32_t handle;
        uint32_t color, layerMask;
        float size;
    };
    std::vector<HaloUpdate> haloUpdates;
    int32_t nextHalo = 1, nextFlare = 0;
    int32_t liveFlare = 0;
    int32_t eventContexts = 0;
    SharedFalloffTable* giDefault = nullptr;
    int32_t sharedTableRequests = 0;
    std::map<int32_t, SharedFalloffTable*> sharedTables;
};
LightFakes& Fakes();

class LightTest : public cameratest::CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A reset light on its own game object, activated when asked.
    Light* NewLight(bool active = true);
    void InstallGraphicsSettings();
    // Installs the fake GI runtime with its default table.
    void UseGIRuntime();

    GraphicsSettings* settings = nullptr;
};
}
