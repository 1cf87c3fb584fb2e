#pragma once
// What the lighting tests share: the light tests' environment with the real light manager
// installed, a fake realtime-GI runtime whose default falloff table holds the inverse-squared
// curve, and a fake animation module that records the binding tables it is given.
#include <vector>
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Graphics/Tests/LightTestSupport.h"

namespace lightingtest
{
class FakeAnimationModule : public AnimationModuleInterface
{
public:
    void RegisterBindings(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) override
    {
        registered.push_back({&type, index});
        if (index >= 0 && index < 32)
            handlers[index] = handler;
    }
    void UnregisterBindings(int32_t index) override
    {
        if (index >= 0 && index < 32)
            handlers[index] = nullptr;
    }
    struct Registration
    {
        const RTTI* type;
        int32_t index;
    };
    std::vector<Registration> registered;
    AnimatedPropertyHandler* handlers[32] = {};
};

class LightingTest : public lighttest::LightTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The fake GI runtime with the inverse-squared default table.
    void UseInverseSquaredGIRuntime();
    LightManager& Manager() { return *GetLightManager(); }
    Light* NewLightOfType(int32_t type, const Vector3f& position = Vector3f(0, 0, 0));
};
}
