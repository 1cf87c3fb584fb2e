// The render settings on a recording device: validation and reset, the fog vectors and keywords,
// the ambient probe in use per mode, the indirect specular colour, the default reflection hand-
// over, the fog factor and the apply on an active-scene change.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/ChildProcess.h"
#include <map>
#include <string>

namespace
{
// Changing this variable does not notify the settings. A test that switches it must then call the
// method that recomputes the values it checks.
int32_t s_SettingsColorSpace = kGammaColorSpace;
int32_t AnswerSettingsColorSpace() { return s_SettingsColorSpace; }


// Filled by the script binding registration in the child process of the script test, keyed by full
// name, such as "TovanEngine.RenderSettings::set_fogDensity".
std::map<std::string, const void*> s_SettingsCalls;
// Has the signature of the runtime's registration function, so it can stand in for it. A name
// registered twice keeps the later function.
void RecordSettingsCall(const char* name, const void* function) { s_SettingsCalls[name] = function; }

// Looks a recorded function up and casts it to the type the caller names. Nothing checks that
// type, so it must match the binding's real signature exactly. A name that was not recorded gives
// null.
template<class Function>
Function SettingsCall(const char* method)
{
    auto found = s_SettingsCalls.find(std::string("TovanEngine.RenderSettings::") + method);
    return found != s_SettingsCalls.end() ? reinterpret_cast<Function>(const_cast<void*>(found->second)) : nullptr;
}

// Runs the settings against a device that records what it is given, so tests read results back as
// built-in vectors and keywords. SetUp puts default settings into the manager slot, which is where
// the global entry points look for them.
class RenderSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        CreateGraphicsCapsInstance();
        // The property name registry outlives a single test: the first SetUp to find it absent
        // makes it, and TearDown leaves it in place.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        // The device is selected before the pass context and the settings are made, because the
        // setters write fog and ambient state to the current device.
        SetGfxDevice(device);
        CreateDefaultPassContext();
        s_SettingsColorSpace = kGammaColorSpace;
        SetActiveColorSpaceQuery(&AnswerSettingsColorSpace);
        // The probes manager must exist before the settings are used, as several setters hand
        // their default reflection over to it.
        ReflectionProbes::Create();
        settings = NewObject<RenderSettings>();
        settings->Reset();
        // The settings become the active ones after Reset, so whatever finds them through the slot
        // sees default values.
        SetManagerInContext(kRenderSettingsSlot, settings);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is destroyed, so the context does not keep a
        // pointer to a dead object. The materials and cubemaps the settings refer to go after
        // them.
        SetManagerInContext(kRenderSettingsSlot, nullptr);
        DestroySingleObject(settings);
        for (Object* o : extra)
            DestroySingleObject(o);
        SetActiveColorSpaceQuery(nullptr);
        DestroyDefaultPassContext();
        // The current device is cleared before the object is deleted, with the same memory label
        // it was allocated with.
        SetGfxDevice(nullptr);
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
    }

    // Returns a copy of what the device holds at the moment of the call, so a value kept by a test
    // does not follow later setter calls.
    Vector4f Builtin(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
        const float* v = device->GetBuiltinParamValues().vectors[index];
        return Vector4f(v[0], v[1], v[2], v[3]);
    }
    bool KeywordOn(int keyword) const { return GetDefaultPassContext().keywords.IsEnabled(keyword); }
    // No shader is assigned: for these tests it is enough that a skybox material is present. The
    // fixture destroys it.
    Material* NewSkybox()
    {
        Material* material = NewObject<Material>();
        extra.push_back(material);
        return material;
    }

    RecordingGfxDevice* device = nullptr;
    RenderSettings* settings = nullptr;
    // Objects made by a test and destroyed in TearDown after the settings.
    std::vector<Object*> extra;
};

// The narrow default tolerance suits expected values written with about seven digits; it is
// absolute, not relative.
void ExpectVector(const Vector4f& actual, float x, float y, float z, float w, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
    EXPECT_NEAR(actual.w, w, tolerance);
}
}

// The first row covers most limits: an end of 20 below the start of 50 becomes 50.01, density -3
// becomes 0, halo 2 becomes 1, resolution 1 becomes 2 and bounces 9 become 5. The second has the
// lower limits for halo (-1 to 0) and bounces (0 to 1). The third shows that an end equal to the
// start is allowed.
TEST_F(RenderSettingsTest, ConsistencyClampsOutOfRangeValues)
{
    struct Case
    {
        float fogStart, fogEnd, density, halo;
        int32_t resolution, bounces;
        float expectedEnd, expectedDensity, expectedHalo;
        int32_t expectedResolution, expectedBounces;
    };
    const Case cases[] = {
        {50, 20, -3, 2, 1, 9, 50.01f, 0, 1, 2, 5},
        {0, 300, 0.5f, -1, 128, 0, 300, 0.5f, 0, 128, 1},
        {10, 10, 2, 0.5f, 2, 3, 10, 1, 0.5f, 2, 3},
    };
    for (const Case& c : cases)
    {
        settings->SetLinearFogStart(c.fogStart);
        settings->SetLinearFogEnd(c.fogEnd);
        settings->SetFogDensity(c.density);
        settings->SetHaloStrength(c.halo);
        settings->SetDefaultReflectionResolution(c.resolution);
        settings->SetReflectionBounces(c.bounces);
        // The getters are read after this call, so the test holds whether a value is limited by
        // its setter or by the consistency check.
        settings->CheckConsistency();
        EXPECT_FLOAT_EQ(settings->GetLinearFogEnd(), c.expectedEnd);
        EXPECT_FLOAT_EQ(settings->GetFogDensity(), c.expectedDensity);
        EXPECT_FLOAT_EQ(settings->GetHaloStrength(), c.expectedHalo);
        EXPECT_EQ(settings->GetDefaultReflectionResolution(), c.expectedResolution);
        EXPECT_EQ(settings->GetReflectionBounces(), c.expectedBounces);
    }
}

TEST_F(RenderSettingsTest, ResetKeepsSkyboxGeneratedReflectionAndSun)
{
    Material* skybox = NewSkybox();
    Cubemap* generated = NewObject<Cubemap>();
    extra.push_back(generated);
    settings->SetSkyboxMaterial(skybox);
    // No object with this id is made here; the test compares the stored id and needs nothing to
    // resolve it.
    settings->SetSunID(4242);
    settings->SetGeneratedSkyboxReflection(generated);
    // These three move away from their defaults first, so the checks after Reset can tell a
    // restored value from one that was never touched.
    settings->SetAmbientMode(kAmbientModeFlat);
    settings->SetFogMode(kFogModeLinear);
    settings->SetReflectionIntensity(0.25f);
    settings->Reset();
    EXPECT_EQ(settings->GetSkyboxMaterialID(), skybox->GetInstanceID());
    EXPECT_EQ(settings->GetSunID(), 4242);
    EXPECT_EQ(settings->GetGeneratedSkyboxReflectionID(), generated->GetInstanceID());
    EXPECT_EQ(settings->GetAmbientMode(), kAmbientModeSkybox);
    EXPECT_EQ(settings->GetFogMode(), kFogModeExponentialSquared);
    EXPECT_FLOAT_EQ(settings->GetReflectionIntensity(), 1.0f);
    EXPECT_FLOAT_EQ(settings->GetAmbientSkyColor().g, 0.227f);
    // No built-in resources here: the default spot cookie is absent.
    EXPECT_EQ(settings->GetSpotCookieID(), kInstanceIDNone);
}

// With density 0.5, x is 0.5 / sqrt(ln 2) = 0.6005612 and y is 0.5 / ln 2 = 0.7213475. For a
// linear range of 10 to 110, z is -1 / 100 and w is 110 / 100, so z * distance + w runs from 1 at
// the start to 0 at the end. An empty range gives zeros instead of a division by zero. Fog that is
// off gets a range of 10000 to 20000 and density 0.
TEST_F(RenderSettingsTest, FogVectorsAndKeywordsPerMode)
{
    struct Case
    {
        const char* label;
        bool fog;
        int32_t mode;
        float start, end, density;
        Vector4f params;
        float startOut, endOut, densityOut;
        // The one fog keyword expected on; -1 matches none of them, so all three must be off.
        int keyword;
    };
    const Case cases[] = {
        {"mode 0 acts as off", true, kFogModeNone, 10, 110, 0.5f, Vector4f(0, 0, 0, 0), 10000, 20000, 0, -1},
        {"fog off", false, kFogModeLinear, 10, 110, 0.5f, Vector4f(0, 0, 0, 0), 10000, 20000, 0, -1},
        {"linear", true, kFogModeLinear, 10, 110, 0.5f, Vector4f(0.6005612f, 0.7213475f, -0.01f, 1.1f), 10, 110, 0.5f, kKeywordFogLinear},
        {"linear without range", true, kFogModeLinear, 10, 10, 0, Vector4f(0, 0, 0, 0), 10, 10, 0, kKeywordFogLinear},
        {"exponential", true, kFogModeExponential, 0, 300, 0.02f, Vector4f(0.0240224f, 0.0288539f, 0, 0), 0, 300, 0.02f, kKeywordFogExp},
        {"exponential squared", true, kFogModeExponentialSquared, 0, 300, 0.02f, Vector4f(0.0240224f, 0.0288539f, 0, 0), 0, 300, 0.02f, kKeywordFogExp2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        settings->SetLinearFogStart(c.start);
        settings->SetLinearFogEnd(c.end);
        settings->SetFogDensity(c.density);
        settings->SetFogMode(c.mode);
        // There is no explicit apply before the checks: the setters themselves must bring the
        // device up to date. Each case sets all five values, so nothing from the case before it
        // remains.
        settings->SetUseFog(c.fog);
        const Vector4f params = Builtin("tovan_FogParams");
        ExpectVector(params, c.params.x, c.params.y, c.params.z, c.params.w);
        ExpectVector(Builtin("tovan_FogStart"), c.startOut, c.startOut, c.startOut, c.startOut);
        ExpectVector(Builtin("tovan_FogEnd"), c.endOut, c.endOut, c.endOut, c.endOut);
        ExpectVector(Builtin("tovan_FogDensity"), c.densityOut, c.densityOut, c.densityOut, c.densityOut);
        // Checking all three also proves that the keyword of the preceding case was switched off.
        for (int keyword : {kKeywordFogLinear, kKeywordFogExp, kKeywordFogExp2})
            EXPECT_EQ(KeywordOn(keyword), keyword == c.keyword) << GetShaderKeywordName(keyword);
    }
}

TEST_F(RenderSettingsTest, FogColorIsConvertedInLinearSpaceOnly)
{
    settings->SetFogColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.3f));
    ExpectVector(Builtin("tovan_FogColor"), 0.5f, 0.5f, 0.5f, 0.3f);
    s_SettingsColorSpace = kLinearColorSpace;
    // Switching the colour space runs no setter, so the fog has to be applied again before the new
    // value appears. The 0.5 channels become ((0.5 + 0.055) / 1.055)^2.4 = 0.2140411, while alpha
    // stays at 0.3.
    settings->ApplyFog();
    ExpectVector(Builtin("tovan_FogColor"), 0.2140411f, 0.2140411f, 0.2140411f, 0.3f);
}

TEST_F(RenderSettingsTest, GradientAmbientAddsSkyAndGroundAsLightsAroundTheEquator)
{
    settings->SetAmbientColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1));
    settings->SetAmbientMode(kAmbientModeTrilight);
    // The probe keeps nine coefficients per channel, red then green then blue, so green starts at
    // index 9. The equator is pure green, and sky and ground differ from it by -1 in that channel.
    // Each of these two lights adds 4/17 times its difference to the constant term, giving 1 -
    // 8/17 = 0.5294118.
    const float* green = settings->GetAmbientProbeInUse().sh + 9;
    EXPECT_NEAR(green[0], 0.5294118f, 1e-6f);
    // The two lights have equal strength here and come from opposite directions, so their linear
    // terms cancel; the second-order terms below add up instead.
    EXPECT_NEAR(green[1], 0.0f, 1e-6f);
    EXPECT_NEAR(green[6], 0.1470588f, 1e-6f);
    EXPECT_NEAR(green[8], 0.4411765f, 1e-6f);
}

// The equator and ground colours differ from the sky, so any influence they had on the flat probe
// would show.
TEST_F(RenderSettingsTest, FlatAmbientAndSkyboxModeWithoutSkyboxGiveTheSameProbe)
{
    settings->SetAmbientColors(ColorRGBAf(0.5f, 0.5f, 0.5f, 1), ColorRGBAf(0.1f, 0.2f, 0.3f, 1), ColorRGBAf(0.9f, 0.8f, 0.7f, 1));
    settings->SetAmbientMode(kAmbientModeFlat);
    // Copied by value, because the mode change below recomputes the probe in use.
    const SphericalHarmonicsL2 flat = settings->GetAmbientProbeInUse();
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_NEAR(flat.sh[i], i % 9 == 0 ? 0.2140411f : 0.0f, 1e-6f) << i;
    settings->SetAmbientMode(kAmbientModeSkybox);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(settings->GetAmbientProbeInUse().sh[i], flat.sh[i]) << i;
}

// Custom mode is checked with an exact comparison, so it must use the stored probe without any
// weighting.
TEST_F(RenderSettingsTest, SkyboxAndCustomModesUseTheStoredProbe)
{
    SphericalHarmonicsL2 stored;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        stored.sh[i] = 0.01f * float(i + 1);
    settings->SetAmbientProbe(stored);
    settings->SetAmbientMode(kAmbientModeCustom);
    EXPECT_EQ(settings->GetAmbientProbeInUse().sh[26], stored.sh[26]);

    // Without a material, skybox mode falls back to the flat colour and the stored probe would not
    // be used at all.
    settings->SetSkyboxMaterial(NewSkybox());
    settings->SetAmbientIntensity(0.5f);
    settings->SetAmbientMode(kAmbientModeSkybox);
    // Weighted by the intensity taken to linear space.
    EXPECT_NEAR(settings->GetAmbientProbeInUse().sh[4], stored.sh[4] * 0.2140411f, 1e-6f);
}

TEST_F(RenderSettingsTest, ProbeChangesWithinTheToleranceAreIgnored)
{
    settings->SetSkyboxMaterial(NewSkybox());
    SphericalHarmonicsL2 probe;
    // The tests set single coefficients, so the other 26 are cleared first to make both the
    // comparison and the results well defined.
    probe.Clear();
    probe.sh[0] = 1.0f;
    settings->SetAmbientProbe(probe);
    EXPECT_FLOAT_EQ(settings->GetIndirectSpecularColor().r, 1.0f);

    SphericalHarmonicsL2 nudged = probe;
    // A difference of 0.000005 falls within the tolerance, so the stored value stays exactly 1.0;
    // the step to 1.5 below is taken over.
    nudged.sh[0] = 1.000005f;
    settings->SetAmbientProbe(nudged);
    EXPECT_EQ(settings->GetAmbientProbe().sh[0], 1.0f);
    nudged.sh[0] = 1.5f;
    settings->SetAmbientProbe(nudged);
    EXPECT_EQ(settings->GetAmbientProbe().sh[0], 1.5f);
}

TEST_F(RenderSettingsTest, IndirectSpecularColorNeedsASkybox)
{
    SphericalHarmonicsL2 probe;
    probe.Clear();
    probe.sh[0] = 0.5f;
    probe.sh[9] = 0.25f;
    probe.sh[18] = 1.0f;
    settings->SetAmbientProbe(probe);
    settings->UpdateIndirectSpecularColor();
    // With no skybox the stored probe is ignored, and the result is black with alpha 1.
    EXPECT_EQ(settings->GetIndirectSpecularColor(), ColorRGBAf(0, 0, 0, 1));

    settings->SetSkyboxMaterial(NewSkybox());
    settings->SetReflectionIntensity(0.5f);
    s_SettingsColorSpace = kLinearColorSpace;
    settings->UpdateIndirectSpecularColor();
    // The constant terms (0.5, 0.25, 1) are multiplied by the reflection intensity 0.5, and the
    // intensity itself goes into alpha.
    EXPECT_EQ(settings->GetIndirectSpecularColor(), ColorRGBAf(0.25f, 0.125f, 0.5f, 0.5f));
    s_SettingsColorSpace = kGammaColorSpace;
    settings->UpdateIndirectSpecularColor();
    const ColorRGBAf gamma = settings->GetIndirectSpecularColor();
    // In gamma space the product is converted after the multiplication: 0.5 * 0.5 = 0.25 becomes
    // 0.5370987. Alpha is not converted.
    EXPECT_NEAR(gamma.r, 0.5370987f, 1e-5f);
    EXPECT_FLOAT_EQ(gamma.a, 0.5f);

    // Updating the colour and writing it to the device are separate steps; SetupAmbient puts the
    // stored value into the built-in vector.
    settings->SetupAmbient();
    ExpectVector(Builtin("tovan_IndirectSpecColor"), gamma.r, gamma.g, gamma.b, gamma.a);
}

TEST_F(RenderSettingsTest, AmbientVectorsAreWrittenPerCamera)
{
    settings->SetAmbientColors(ColorRGBAf(0.5f, 0.25f, 1, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1), ColorRGBAf(1, 1, 1, 1));
    settings->SetSubtractiveShadowColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    // Set before SetupAmbient, which is where the colours are converted for the device.
    s_SettingsColorSpace = kLinearColorSpace;
    settings->SetupAmbient();
    // This vector is half of the converted sky colour, alpha included: red 0.5 becomes 0.2140411
    // and then 0.1070206, and alpha 1 becomes 0.5.
    ExpectVector(Builtin("glstate_lightmodel_ambient"), 0.1070206f, 0.0254380f, 0.5f, 0.5f);
    ExpectVector(Builtin("tovan_AmbientSky"), 0.2140411f, 0.0508761f, 1, 1);
    ExpectVector(Builtin("tovan_AmbientEquator"), 0.2140411f, 0.2140411f, 0.2140411f, 1);
    ExpectVector(Builtin("tovan_ShadowColor"), 0.2140411f, 0.2140411f, 0.2140411f, 1);
}

TEST_F(RenderSettingsTest, ReflectionSettersHandTheDefaultReflectionOver)
{
    Cubemap* custom = NewObject<Cubemap>();
    extra.push_back(custom);
    // A marker the probes manager keeps until the settings hand a default over.
    const InstanceID kMarker = 987654;
    ReflectionProbes& probes = *GetReflectionProbesPtr();
    probes.SetDefaultReflection(kMarker, 0.5f);
    // The intensity is already 1 after Reset, so the setter has to return without a hand-over. The
    // marker, which no object here uses, would otherwise be replaced.
    settings->SetReflectionIntensity(1.0f);
    EXPECT_EQ(probes.GetDefaultReflectionID(), kMarker) << "an unchanged intensity updates nothing";

    // Setting the cubemap triggers a hand-over even though the mode does not use it yet. No
    // generated reflection exists, so the id becomes none, and the intensity goes from the
    // marker's 0.5 back to 1.
    settings->SetCustomReflection(custom);
    EXPECT_EQ(probes.GetDefaultReflectionID(), kInstanceIDNone) << "mode 0 uses the generated reflection";
    EXPECT_FLOAT_EQ(probes.GetDefaultReflectionIntensity(), 1.0f);
    // The change of mode alone is enough to hand over the cubemap stored earlier.
    settings->SetDefaultReflectionMode(kDefaultReflectionCustom);
    EXPECT_EQ(probes.GetDefaultReflectionID(), custom->GetInstanceID());
    settings->SetReflectionIntensity(0.75f);
    EXPECT_FLOAT_EQ(probes.GetDefaultReflectionIntensity(), 0.75f);
}

TEST_F(RenderSettingsTest, RemovingTheSkyboxClearsTheGeneratedReflection)
{
    Cubemap* generated = NewObject<Cubemap>();
    extra.push_back(generated);
    settings->SetSkyboxMaterial(NewSkybox());
    settings->SetGeneratedSkyboxReflection(generated);
    // A marker the probes manager keeps until the settings hand a default over.
    GetReflectionProbesPtr()->SetDefaultReflection(987654, 1.0f);
    // Removing the material has to do three things: drop the generated reflection, hand the now
    // empty default to the probes manager, and recompute the indirect specular colour without a
    // skybox.
    settings->SetSkyboxMaterial(nullptr);
    EXPECT_EQ(settings->GetGeneratedSkyboxReflectionID(), kInstanceIDNone);
    EXPECT_EQ(GetReflectionProbesPtr()->GetDefaultReflectionID(), kInstanceIDNone);
    EXPECT_EQ(settings->GetIndirectSpecularColor(), ColorRGBAf(0, 0, 0, 1));
}

TEST_F(RenderSettingsTest, FogFactor)
{
    // Density 0.1 times distance 10 is 1, so the factor is 1 - exp(-1) = 0.6321206. This overload
    // takes the density as an argument and does not look at any settings object.
    EXPECT_NEAR(RenderSettings::CalculateFogFactor(0.1f, 10.0f), 0.6321206f, 1e-6f);
    settings->SetFogDensity(0.1f);
    // The member overload looks at the fog switch first, so even a huge distance gives exactly 0
    // while fog is off.
    EXPECT_EQ(settings->CalculateFogFactor(1e30f), 0.0f) << "fog off";
    settings->SetUseFog(true);
    EXPECT_NEAR(settings->CalculateFogFactor(10.0f), 0.6321206f, 1e-6f);
}

TEST_F(RenderSettingsTest, ActiveSceneChangeAppliesTheActiveSettings)
{
    settings->SetUseFog(true);
    settings->SetFogMode(kFogModeLinear);
    // The setters above have already enabled the keyword. It is switched off by hand so that the
    // callback alone can account for it being on again.
    GetDefaultPassContext().keywords.Disable(kKeywordFogLinear);
    GetGlobalCallbacks().didChangeActiveScene.Invoke(0, 1);
    EXPECT_TRUE(KeywordOn(kKeywordFogLinear));
    const ShaderPropertySheet& globals = *GetDefaultPassContext().properties;
    // The same callback also fills the global property sheet, so these names must be present after
    // it has run.
    EXPECT_TRUE(globals.HasProperty(FastPropertyName::FromName("_LightDir")));
    EXPECT_TRUE(globals.HasProperty(FastPropertyName::FromName("_HaloFalloff")));
}

TEST_F(RenderSettingsTest, ClassSetUpOwnsTheLightManager)
{
    EXPECT_NE(GetLightManager(), nullptr);
    // This registration is what makes the active-scene test above work: the fixture itself never
    // adds the callback.
    EXPECT_TRUE(GetGlobalCallbacks().didChangeActiveScene.Contains(&ApplyActiveRenderSettings));
}

TEST_F(RenderSettingsTest, ProbeLightingStartsFromTheAmbientProbeInUse)
{
    settings->SetAmbientColors(ColorRGBAf(0.5f, 0.5f, 0.5f, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1));
    settings->SetAmbientMode(kAmbientModeFlat);
    LightProbeContext context;
    // The settings are reached through the manager slot and not passed in, so the flat probe must
    // already be in use when the context is set up.
    InitLightProbeContext(context);
    EXPECT_NEAR(context.ambientProbe.sh[0], 0.2140411f, 1e-6f);
    EXPECT_NEAR(context.ambientProbe.sh[18], 0.2140411f, 1e-6f);
    // The context is reused on purpose of comparison: its old 0.2140411 must be overwritten with
    // 0, not left in place. The settings object itself lives on until TearDown.
    SetManagerInContext(kRenderSettingsSlot, nullptr);
    InitLightProbeContext(context);
    EXPECT_EQ(context.ambientProbe.sh[0], 0.0f) << "no active settings: a dark probe";
}

TEST_F(RenderSettingsTest, ScriptCallsReachTheActiveSettings)
{
    // The test replaces an entry of the global scripting function table, so it runs in a child
    // process and the other tests keep the original. A failed step is reported through its own
    // exit code, from 1 to 5, and 0 means success.
    ChildResult result = RunInChild([this] {
        // Has to be replaced before the registration below, which hands each binding to this
        // function.
        g_ScriptingRuntime.mono_add_internal_call = RecordSettingsCall;
        RegisterCameraBindingBlocks();
        auto setDensity = SettingsCall<void (*)(float)>("set_fogDensity");
        auto setAmbientLight = SettingsCall<void (*)(const ColorRGBAf*)>("INTERNAL_set_ambientLight");
        auto getSky = SettingsCall<void (*)(ColorRGBAf*)>("INTERNAL_get_ambientSkyColor");
        auto setBounces = SettingsCall<void (*)(int32_t)>("set_reflectionBounces");
        auto setProbe = SettingsCall<void (*)(const SphericalHarmonicsL2*)>("INTERNAL_set_ambientProbe");
        auto reset = SettingsCall<void (*)()>("Reset");
        // A missing binding comes back as null and would crash when called, so the lookups are all
        // checked first.
        if (!setDensity || !setAmbientLight || !getSky || !setBounces || !setProbe || !reset)
            return 1;
        if (s_SettingsCalls.count("TovanEngine.DynamicGI::UpdateEnvironment") == 0 || SettingsCall<const void*>("get_skybox") == nullptr)
            return 2;
        setDensity(0.25f);
        const ColorRGBAf color(0.1f, 0.2f, 0.3f, 1.0f);
        setAmbientLight(&color);
        ColorRGBAf sky;
        getSky(&sky);
        setBounces(9);
        SphericalHarmonicsL2 probe;
        probe.Clear();
        probe.sh[3] = 2.0f;
        setProbe(&probe);
        // The colour set as ambient light must come back as the sky colour, and the 9 bounces must
        // be limited to 5. The remaining values were passed through unchanged and compare exactly.
        if (settings->GetFogDensity() != 0.25f || !(sky == color) || settings->GetReflectionBounces() != 5 || settings->GetAmbientProbe().sh[3] != 2.0f)
            return 3;
        // The script reset applies the defaults at once: fog goes off with its keyword.
        settings->SetUseFog(true);
        // No mode was set here, so fog switched on uses the default from Reset, exponential
        // squared.
        if (!KeywordOn(kKeywordFogExp2))
            return 4;
        reset();
        return settings->GetUseFog() || KeywordOn(kKeywordFogExp2) ? 5 : 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The projection itself is checked on the software renderer (SkyboxOnSoftwareRenderer); here the
// probe it gives is applied, and a sky that cannot be projected leaves the stored probe.
TEST_F(RenderSettingsTest, ASkyProbeIsStoredUnlessItMatchesTheStoredOne)
{
    // In this mode with a material set, the probe in use is the stored one weighted by the
    // intensity, so the checks below can follow one coefficient all the way through.
    settings->SetAmbientMode(kAmbientModeSkybox);
    settings->SetSkyboxMaterial(NewSkybox());
    SphericalHarmonicsL2 probe;
    probe.Clear();
    probe.sh[9] = 0.5f;
    settings->ApplySkyboxProbe(probe);
    EXPECT_EQ(settings->GetAmbientProbe().sh[9], 0.5f);
    EXPECT_EQ(settings->GetAmbientProbeInUse().sh[9], 0.5f) << "intensity 1 weights the probe by 1";
    // Storing the probe also refreshes the indirect specular colour: 0.5 times reflection
    // intensity 1, converted to gamma space because that is the active colour space.
    EXPECT_FLOAT_EQ(settings->GetIndirectSpecularColor().g, LinearToGammaValue(0.5f));

    // A projection within the tolerance of the stored probe leaves it as it is.
    probe.sh[9] = 0.500001f;
    settings->ApplySkyboxProbe(probe);
    EXPECT_EQ(settings->GetAmbientProbe().sh[9], 0.5f);
    // Without a device to render the sky into, no probe is made and the stored one stays.
    settings->UpdateEnvironmentFromSkybox();
    EXPECT_EQ(settings->GetAmbientProbe().sh[9], 0.5f);
}
