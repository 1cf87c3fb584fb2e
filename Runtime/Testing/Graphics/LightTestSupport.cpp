/*
 * Extends the camera test environment with a light manager, a light refresh hook and, on request,
 * graphics settings and a fake GI runtime. The fake runtime and the tests share one global
 * LightFakes, whose falloff table is handed out by reference count. Tests call
 * InstallGraphicsSettings and UseGIRuntime after SetUp; TearDown copes with either having been
 * left out.
 */
#include "Runtime/Testing/Graphics/LightTestSupport.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"

namespace lighttest
{
namespace
{
LightFakes s_LightFakes;

// A GI runtime whose default falloff table is the fakes' table.
class FakeRealtimeGI final : public IRealtimeGI
{
public:
    SharedFalloffTable* AcquireDefaultFalloffTable() override
    {
        if (s_LightFakes.giDefault == nullptr)
            return nullptr;
        // The caller gets a reference of its own to release; the one from Create stays with the
        // fakes until TearDown.
        s_LightFakes.giDefault->AddRef();
        return s_LightFakes.giDefault;
    }
};
FakeRealtimeGI s_FakeRealtimeGI;

}

LightFakes& Fakes() { return s_LightFakes; }

void LightTest::SetUp()
{
    CameraTest::SetUp();
    s_LightFakes = LightFakes();
    ownsLightManager = GetLightManager() == nullptr;
    if (ownsLightManager)
        LightManager::InitializeClass();
    // What the camera library's wiring installs: the settings' light flags refresh the lights.
    GetGraphicsSettingsHooks().refreshAllLights = &RefreshAllLights;
}

void LightTest::UseGIRuntime()
{
    const float zeros[kLightFalloffSampleCount] = {};
    s_LightFakes.giDefault = SharedFalloffTable::Create(zeros);
    SetRealtimeGIInterface(&s_FakeRealtimeGI);
}

void LightTest::RemoveGIRuntime()
{
    // Leaves another runtime in place if a test installed one, and makes a second call harmless,
    // as when TearDown follows a test that already removed the fake.
    if (GetRealtimeGIInterface() == &s_FakeRealtimeGI)
        SetRealtimeGIInterface(nullptr);
}

void LightTest::InstallGraphicsSettings()
{
    settings = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, settings);
}

void LightTest::TearDown()
{
    // Lights made by NewLight are in the base class's object list, so they are destroyed here,
    // before the settings, the GI runtime and the light manager go.
    CameraTest::TearDown();
    if (settings != nullptr)
    {
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroySingleObject(settings);
        settings = nullptr;
    }
    RemoveGIRuntime();
    GetGraphicsSettingsHooks().refreshAllLights = nullptr;
    if (ownsLightManager)
        LightManager::CleanupClass();
    if (s_LightFakes.giDefault != nullptr)
        s_LightFakes.giDefault->Release();
    // Drops the pointer to the table just released, so the next user of the fakes sees null.
    s_LightFakes = LightFakes();
}

Light* LightTest::NewLight(bool active)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName("Light");
    go->AppendComponent(NewObject<Transform>());
    Light* light = NewObject<Light>();
    light->Reset();
    go->AppendComponent(light);
    objects.push_back(go);
    if (active)
        go->Activate();
    return light;
}
}
