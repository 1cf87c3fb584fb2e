#pragma once
// What the light tests share: the camera tests' environment (object model, recording device),
// lights on game objects with a Transform, a light manager, a fake GI runtime's default falloff
// table, and a graphics settings manager in its slot.
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"

class Texture2D;

namespace lighttest
{
struct LightFakes
{
    SharedFalloffTable* giDefault = nullptr;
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
    // Takes the fake GI runtime away again: the interface's base answers.
    void RemoveGIRuntime();

    GraphicsSettings* settings = nullptr;
    // Whether SetUp made the light manager (the class set-up may have made one already).
    bool ownsLightManager = false;
};
}
