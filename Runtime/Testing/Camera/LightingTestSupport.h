#pragma once
// What the lighting tests share: the light tests' environment with the real light manager
// installed, a fake realtime-GI runtime whose default falloff table holds the inverse-squared
// curve, and a fake animation module that records the binding tables it is given.
#include <vector>
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Testing/Graphics/LightTestSupport.h"

namespace lightingtest
{
class FakeAnimationModule : public AnimationInterface
{
public:
    void RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) override
    {
        registered.push_back({&type, index});
        if (index >= 0 && index < 32)
            handlers[index] = handler;
    }
    void UnregisterCustomBinding(int32_t index) override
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

// A camera at the origin looking along +z: vertical field of view 90, aspect 1, near 0.3, far
// 100, six culling planes (left, right, bottom, top, near, far), shadow distance 50.
struct CullingView
{
    CullingView();
    // The world-to-clip matrix of the camera moved sideways by offsetX.
    static Matrix4x4f WorldToClip(float offsetX = 0.0f);

    CullingParameters parameters;
    ShadowCullingInput input;
};

// A cull with its own job system of the given worker count; Cull runs the light culling steps in
// the order a camera's cull runs them and waits for the result.
class LightCullingTest : public LightingTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    void RestartJobSystem(int32_t workers);
    // localShadows: the quality level and the cull both allow shadows of local lights.
    ActiveLights& Cull(bool localShadows = false);

    CullingView view;
    CullResults* cull = nullptr;
};

// The record of a light in a cull's block, or null.
const ActiveLight* FindRecord(const ActiveLights& block, const Light* light);
}
