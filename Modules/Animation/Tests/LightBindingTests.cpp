// A light's intensity, which only its registered handler animates, bound and written through the
// property binding cache as the module interface registers it.
#include <gtest/gtest.h>
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Camera/Lighting/LightAnimationBindings.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Testing/Graphics/LightTestSupport.h"

namespace
{
// The module interface's registration, handed to the cache.
class CacheRegistration : public AnimationInterface
{
public:
    // Passes the type, slot and handler on unchanged, so code that knows just the interface ends
    // up registering with the cache the test binds through.
    void RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) override
    {
        GetPropertyBindingCache()->RegisterCustomBinding(type, index, handler);
    }
    void UnregisterCustomBinding(int32_t index) override { GetPropertyBindingCache()->UnregisterCustomBinding(index); }
};

// Sets up the chain that light registration depends on: the cache must exist and the interface
// must be set before the light bindings register, as registration goes through both. Teardown runs
// in exactly the reverse order, so unregistering still finds the interface and the cache.
class LightThroughCacheTest : public lighttest::LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        CreatePropertyBindingCache();
        SetAnimationInterface(&registration);
        RegisterLightAnimationBindings();
    }
    void TearDown() override
    {
        UnregisterLightAnimationBindings();
        SetAnimationInterface(nullptr);
        DestroyPropertyBindingCache();
        LightTest::TearDown();
    }
    // The interface pointer refers to this member, so it is cleared in TearDown before the fixture
    // is destroyed.
    CacheRegistration registration;
};
}

TEST_F(LightThroughCacheTest, IntensityBindsAndWritesThroughTheLightsHandler)
{
    Light* light = NewLight(true);
    GenericBinding binding;
    GetPropertyBindingCache()->CreateGenericBinding("", Light::GetTypeStatic(), kInstanceIDNone, "m_Intensity", false, binding);
    // The custom type records which registered handler serves the attribute; Bind then works from
    // the binding alone.
    EXPECT_EQ(binding.customType, kLightAnimationBindingIndex);
    CurveTarget target;
    ASSERT_EQ(GetPropertyBindingCache()->Bind(binding, *light->GetGameObject().QueryTransform(), target), GetFloatValueToken());
    EXPECT_EQ(target.targetObject, light);
    EXPECT_TRUE(SetCurveTargetValue(target, 3.5f));
    // Checked in the light's own data as well as through the target, so a handler whose getter and
    // setter merely agree with each other would not pass.
    EXPECT_EQ(light->GetLightData().m_Intensity, 3.5f);
    EXPECT_EQ(target.GetFloatValue(), 3.5f);
}
