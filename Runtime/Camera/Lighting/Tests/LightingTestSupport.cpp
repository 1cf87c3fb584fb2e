#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace lightingtest
{
void LightingTest::SetUp()
{
    LightTest::SetUp();
    // The light tests' stand-in table set is replaced by the real manager.
    GetLightHooks().manager = LightManagerHooks();
    LightManager::InitializeClass();
}

void LightingTest::TearDown()
{
    // Lights still listed are unlinked by the manager; their tables go with their records.
    LightManager::CleanupClass();
    LightTest::TearDown();
}

void LightingTest::UseInverseSquaredGIRuntime()
{
    UseGIRuntime();
    lighttest::Fakes().giDefault->Release();
    lighttest::Fakes().giDefault = SharedFalloffTable::Create(kInverseSquaredFalloff);
}

Light* LightingTest::NewLightOfType(int32_t type, const Vector3f& position)
{
    Light* light = NewLight(false);
    light->GetGameObject().QueryComponent<Transform>()->SetPosition(position);
    light->SetType(type);
    light->GetGameObject().Activate();
    return light;
}
}
