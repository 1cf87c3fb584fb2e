// Animation curves on light settings: registration with the animation module and each binding's
// read and write through the light's change path.
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Camera/Lighting/LightAnimationBindings.h"
#include "Runtime/Testing/Camera/LightingTestSupport.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/MessageIdentifier.h"

using lightingtest::FakeAnimationModule;
using lightingtest::LightingTest;

namespace
{
// Every test starts with its own module holding the registered table. The helpers fetch the table
// from module.handlers at kLightAnimationBindingIndex rather than from GetLightAnimationBindings,
// so a table in the wrong slot shows up as a failed bind.
class LightBindingTest : public LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        // The module has to be in place first: registering without one creates no table.
        SetAnimationInterface(&module);
        RegisterLightAnimationBindings();
    }
    void TearDown() override
    {
        // Unregistering comes while the module is still set, so that its slot can be cleared; the
        // interface is then reset before the module member is destroyed. Two tests have already
        // unregistered by this point, so a repeated call must do no harm.
        UnregisterLightAnimationBindings();
        SetAnimationInterface(nullptr);
        LightingTest::TearDown();
    }
    // The resolved curve of an attribute, or a curve with target null when there is no binding.
    ResolvedCurve Bind(Light* light, const char* path, const RTTI** valueType = nullptr)
    {
        // ParseAttribute turns the path into a binding, and ResolveAttribute turns that into
        // curve.attribute and a value type. With no table or an unknown path the target stays
        // null, which Set and Get check before they use the curve.
        AnimatedPropertyHandler* table = module.handlers[kLightAnimationBindingIndex];
        PropertyCurveBinding binding{};
        ResolvedCurve curve{0, nullptr};
        if (table == nullptr || !table->ParseAttribute(path, false, binding))
            return curve;
        const RTTI* type = table->ResolveAttribute(binding, curve.attribute);
        if (valueType != nullptr)
            *valueType = type;
        curve.target = light;
        return curve;
    }
    void Set(Light* light, const char* path, float value)
    {
        ResolvedCurve curve = Bind(light, path);
        // A failed ASSERT leaves only this helper, so the calling test runs on with the value
        // unwritten.
        ASSERT_NE(curve.target, nullptr) << path;
        module.handlers[kLightAnimationBindingIndex]->SetFloatValue(curve, value);
    }
    float Get(Light* light, const char* path)
    {
        ResolvedCurve curve = Bind(light, path);
        EXPECT_NE(curve.target, nullptr) << path;
        // EXPECT does not stop the function, so a missing binding still needs a result; -12345
        // matches no value these tests expect.
        return curve.target != nullptr ? module.handlers[kLightAnimationBindingIndex]->GetFloatValue(curve) : -12345.0f;
    }

    FakeAnimationModule module;
};
}

TEST_F(LightBindingTest, RegistersOneTableForLightsAtItsSlot)
{
    ASSERT_EQ(module.registered.size(), 1u);
    EXPECT_EQ(module.registered[0].type, Light::GetTypeStatic());
    // The literal pins the slot number: a changed kLightAnimationBindingIndex would fail here,
    // while Bind would simply follow it.
    EXPECT_EQ(module.registered[0].index, 25);
    // Adding or removing a binding changes this count. The cases in
    // ValuesGoThroughTheLightsChangePath have 14 rows too, but cover only 12 different paths.
    EXPECT_EQ(GetLightAnimationBindings()->GetPropertyCount(), 14);
    EXPECT_STREQ(GetLightAnimationBindings()->AttributeToDisplayPath(0), "");

    Light* light = NewLightOfType(kLightPoint);
    const RTTI* type = nullptr;
    Bind(light, "m_DrawHalo", &type);
    EXPECT_EQ(type, GetBoolMessageParameterType());
    Bind(light, "m_Color.g", &type);
    EXPECT_EQ(type, GetFloatMessageParameterType());
    EXPECT_EQ(Bind(light, "m_Shadows.m_Resolution").target, nullptr) << "not animatable";
    // A colour binds one component at a time, as m_Color.g above; the bare name has no binding.
    EXPECT_EQ(Bind(light, "m_Color").target, nullptr);

    UnregisterLightAnimationBindings();
    EXPECT_EQ(module.handlers[kLightAnimationBindingIndex], nullptr) << "the module forgets the freed table";
}

TEST_F(LightBindingTest, WithoutAnAnimationModuleNothingIsRegistered)
{
    // SetUp has already registered a table, so it is removed first; otherwise the null check below
    // would see that one.
    UnregisterLightAnimationBindings();
    SetAnimationInterface(nullptr);
    RegisterLightAnimationBindings();
    EXPECT_EQ(GetLightAnimationBindings(), nullptr);
}

TEST_F(LightBindingTest, ValuesGoThroughTheLightsChangePath)
{
    Light* light = NewLightOfType(kLightPoint);
    struct Case
    {
        const char* path;
        float written, readBack;
    };
    // The rows run in order on one light, so a later row overwrites an earlier one: m_Range goes
    // to 0 and then to 7.5.
    const Case cases[] = {
        {"m_Color.r", 0.25f, 0.25f},
        {"m_Color.a", 0.5f, 0.5f},
        {"m_Intensity", -2.0f, 0.0f},      // the light clamps to 0
        {"m_Range", -3.0f, 0.0f},
        {"m_Range", 7.5f, 7.5f},
        {"m_DrawHalo", 0.0005f, 0.0f},     // near zero counts as off
        {"m_DrawHalo", -1.0f, 1.0f},       // any value away from zero counts as on
        {"m_SpotAngle", 500.0f, 179.0f},   // the consistency check clamps
        {"m_CookieSize", -1.0f, 0.0f},
        {"m_Shadows.m_Strength", 0.3f, 0.3f},
        {"m_Shadows.m_Bias", 0.2f, 0.2f},
        {"m_Shadows.m_NormalBias", 1.5f, 1.5f},
        {"m_Shadows.m_NearPlane", 0.7f, 0.7f},
        {"m_ColorTemperature", 4000.0f, 4000.0f},
    };
    for (const Case& c : cases)
    {
        Set(light, c.path, c.written);
        EXPECT_FLOAT_EQ(Get(light, c.path), c.readBack) << c.path << " = " << c.written;
    }
    // The colour write refreshed the derived colour.
    EXPECT_FLOAT_EQ(light->GetLightData().m_Color.g, 1.0f);
    // The last m_DrawHalo row wrote -1, which is stored as exactly 1, not as the written value.
    EXPECT_EQ(light->GetLightData().m_DrawHalo, 1);
}

TEST_F(LightBindingTest, AreaLightRangeReadsItsSecondSize)
{
    Light* light = NewLightOfType(kLightArea);
    light->GetLightData().m_AreaSize = Vector2f(2.0f, 4.0f);
    EXPECT_FLOAT_EQ(Get(light, "m_Range"), 4.0f);
    // Reading and writing use different fields on an area light: 9 lands in m_Range, while the
    // read still returns m_AreaSize.y, which is 4.
    Set(light, "m_Range", 9.0f);
    EXPECT_FLOAT_EQ(light->GetLightData().m_Range, 9.0f);
    EXPECT_FLOAT_EQ(Get(light, "m_Range"), 4.0f);
}

TEST_F(LightBindingTest, SharedDataIsCopiedBeforeAWrite)
{
    Light* light = NewLightOfType(kLightPoint);
    SharedLightData& before = light->GetLightData();
    // The extra reference makes the record shared, which is what forces the copy, and it keeps the
    // before reference valid once the light has moved to its own record.
    before.AddRef();   // a render-side snapshot holds the record
    Set(light, "m_Shadows.m_Bias", 0.9f);
    EXPECT_NE(&light->GetLightData(), &before);
    EXPECT_FLOAT_EQ(light->GetLightData().m_Shadows.m_Bias, 0.9f);
    EXPECT_FLOAT_EQ(before.m_Shadows.m_Bias, 0.05f) << "the snapshot keeps its value";
    // This gives back the reference taken above and must come after the last read of before.
    before.Release();
}
