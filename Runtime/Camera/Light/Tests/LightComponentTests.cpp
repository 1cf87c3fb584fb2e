// The light component and its record: defaults, consistency rules, derived values, copy on write,
// cookies, command buffers, halo and flare entries and the falloff table.
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "Runtime/Testing/Graphics/LightTestSupport.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Core/Hooks/HookTables.h"

using lighttest::Fakes;
using lighttest::LightTest;

namespace
{
// Kept at file scope because the colour-space query is installed as a plain function pointer,
// which can carry no state of its own; a test sets this value and the function below returns it.
int32_t s_LightTestColorSpace = kGammaColorSpace;
int32_t AnswerLightTestColorSpace() { return s_LightTestColorSpace; }
}

// Reads the record straight after creation, with no setter or consistency check in between, so
// these are the values the reset itself leaves. A second part then recomputes them and compares.
TEST_F(LightTest, ResetLightHoldsConsistentDerivedValuesWithoutAnUpdate)
{
    Light* light = NewLight(false);
    const SharedLightData& d = light->GetLightData();
    EXPECT_EQ(d.m_Type, kLightPoint);
    EXPECT_FLOAT_EQ(d.m_Range, 10.0f);
    EXPECT_FLOAT_EQ(d.m_Intensity, 1.0f);
    // Both spot terms use half the spot angle. These numbers belong to a half angle of 15 degrees,
    // so a full angle of 30: cot 15 = 3.7320507 and 1 / cos 15 = 1.0352762.
    EXPECT_FLOAT_EQ(d.m_SpotCotangent, 3.7320507f);
    EXPECT_FLOAT_EQ(d.m_SpotInverseCosine, 1.0352762f);
    // With a larger side of 1 and intensity 1 the formula gives 0.5 x 1 x sqrt(1 / 0.005 - 1) =
    // 0.5 x sqrt(199) = 7.053368.
    EXPECT_FLOAT_EQ(d.m_AreaRange, 7.053368f);
    EXPECT_EQ(d.m_FinalColor, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(d.m_Lightmapping, kLightmappingRealtime);
    EXPECT_EQ(d.m_CullingMask, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(d.m_ColorTemperature, 6570.0f);
    EXPECT_EQ(d.m_BakingOutput.lightmappingMask, 0);
    EXPECT_EQ(d.m_Shadows.m_Resolution, -1);
    EXPECT_FLOAT_EQ(d.m_Shadows.m_NormalBias, 0.4f);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    EXPECT_EQ(light->GetHaloHandle(), 0);

    // The reset values agree with what a recomputation gives.
    SharedLightData* copy = SharedLightData::CreateCopy(d);
    // Run on a copy, so the light's own record still holds the reset values when the two are
    // compared. The copy starts with count 1, and the Release below therefore destroys it.
    copy->ComputeDerived();
    EXPECT_FLOAT_EQ(copy->m_SpotCotangent, d.m_SpotCotangent);
    EXPECT_FLOAT_EQ(copy->m_SpotInverseCosine, d.m_SpotInverseCosine);
    EXPECT_NEAR(copy->m_AreaRange, d.m_AreaRange, 1e-5f);
    copy->Release();
}

// Writes out-of-range values straight into the record, past the setters, and lets the consistency
// check repair them. The reference d stays good across the calls because the count is 1 and the
// light writes in place.
TEST_F(LightTest, ConsistencyCheckRepairsSettings)
{
    Light* light = NewLight(false);
    SharedLightData& d = light->GetLightData();
    d.m_Type = 7;
    d.m_Lightmapping = 3;
    d.m_SpotAngle = 0.0f;
    d.m_Range = -2.0f;
    d.m_Intensity = -1.0f;
    // The sides are repaired one by one: the negative x becomes 0 while the valid y of 2 survives.
    d.m_AreaSize = Vector2f(-1.0f, 2.0f);
    d.m_CookieSize = -3.0f;
    d.m_BounceIntensity = -1.0f;
    // The shadow values leave their ranges on different sides: bias 11 comes back to its upper
    // limit of 10, normal bias -1 to 0, and strength 2 to 1.
    d.m_Shadows.m_Bias = 11.0f;
    d.m_Shadows.m_NormalBias = -1.0f;
    d.m_Shadows.m_Strength = 2.0f;
    light->CheckConsistency();
    EXPECT_EQ(d.m_Type, kLightArea);
    EXPECT_EQ(d.m_Lightmapping, kLightmappingBaked);
    EXPECT_FLOAT_EQ(d.m_SpotAngle, 1.0f);
    EXPECT_FLOAT_EQ(d.m_Range, 0.0f);
    EXPECT_FLOAT_EQ(d.m_Intensity, 0.0f);
    EXPECT_EQ(d.m_AreaSize, Vector2f(0.0f, 2.0f));
    EXPECT_FLOAT_EQ(d.m_CookieSize, 0.0f);
    EXPECT_FLOAT_EQ(d.m_BounceIntensity, 0.0f);
    EXPECT_FLOAT_EQ(d.m_Shadows.m_Bias, 10.0f);
    EXPECT_FLOAT_EQ(d.m_Shadows.m_NormalBias, 0.0f);
    EXPECT_FLOAT_EQ(d.m_Shadows.m_Strength, 1.0f);

    // The other end of the spot angle: 200 comes down to 179, where 0 went up to 1 above. The type
    // must leave kLightArea here, since an area light is forced to baked and the mixed mode could
    // not survive.
    d.m_SpotAngle = 200.0f;
    d.m_Type = 0;
    d.m_Lightmapping = 1;
    light->CheckConsistency();
    EXPECT_FLOAT_EQ(d.m_SpotAngle, 179.0f);
    EXPECT_EQ(d.m_Lightmapping, kLightmappingMixed);

    // The near plane is held between a floor, the smaller of 0.1 and 1% of the range, and the
    // range itself. Range 5 gives a floor of 0.05; range 50 would give 0.5 but stops at 0.1; 12 is
    // cut to the range of 10; and 0.5 already fits, so it stays.
    struct NearCase
    {
        float range, nearPlane, expected;
    };
    for (const NearCase& c : {NearCase{5.0f, 0.01f, 0.05f}, NearCase{50.0f, 0.01f, 0.1f}, NearCase{10.0f, 12.0f, 10.0f}, NearCase{10.0f, 0.5f, 0.5f}})
    {
        d.m_Range = c.range;
        d.m_Shadows.m_NearPlane = c.nearPlane;
        light->CheckConsistency();
        EXPECT_FLOAT_EQ(d.m_Shadows.m_NearPlane, c.expected) << c.range << " " << c.nearPlane;
    }
}

// Sets inputs and reads what is derived from them: by an explicit ComputeDerived after direct
// field writes, and without one after the light's setters, which recompute by themselves.
TEST_F(LightTest, DerivedValues)
{
    Light* light = NewLight(false);
    SharedLightData& d = light->GetLightData();
    // Area range; an intensity up to 0.005 would take the root of a negative number: 0 instead.
    struct AreaCase
    {
        float intensity, expected;
    };
    // A larger side of 2 cancels the factor 0.5, so the expected range is the bare root. Intensity
    // 1 gives sqrt(200 - 1); 0.004 would take the root of 0.8 - 1 = -0.2, and 0.005 sits on the
    // boundary with a root of 0.
    d.m_AreaSize = Vector2f(2.0f, 1.0f);
    for (const AreaCase& c : {AreaCase{1.0f, sqrtf(199.0f)}, AreaCase{0.0f, 0.0f}, AreaCase{0.004f, 0.0f}, AreaCase{0.005f, 0.0f}})
    {
        d.m_Intensity = c.intensity;
        d.ComputeDerived();
        EXPECT_FALSE(std::isnan(d.m_AreaRange));
        EXPECT_NEAR(d.m_AreaRange, c.expected, 1e-4f) << c.intensity;
    }
    EXPECT_NEAR(sqrtf(199.0f), 14.107f, 1e-3f);

    // m_Range is still 10 from the reset, so a 0 in the vertex-light record shows that an area
    // light passes on its area range and not m_Range.
    d.m_Type = kLightArea;
    d.m_Intensity = 0.0f;
    d.ComputeDerived();
    EXPECT_EQ(d.m_VertexLight.range, 0.0f) << "the vertex-light record gets no NaN range";

    // Without linear intensity the product is converted: 0.5 x 2 = 1 converts to exactly 1.
    d.m_Type = kLightPoint;
    // The intensity ends up in alpha as well, and alpha is not converted: hence 2 beside colour
    // channels of 1.
    light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    light->SetIntensity(2.0f);
    EXPECT_EQ(light->GetLightData().m_FinalColor, ColorRGBAf(1, 1, 1, 2));

    // With linear intensity the colour is converted first.
    InstallGraphicsSettings();
    // No setter of the light runs here; the settings change itself recomputes the final colour.
    // 0.5 converts to 0.21404114 first and is then multiplied by the intensity of 2, giving about
    // 0.428, where converting the product gave 1.
    settings->SetLightsUseLinearIntensity(true);
    const ColorRGBAf& linear = light->GetLightData().m_FinalColor;
    EXPECT_NEAR(linear.r, 0.21404114f * 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(linear.a, 2.0f);

    // Spot terms follow the angle.
    light->SetSpotAngle(90.0f);
    // An angle of 90 has a half angle of 45, whose cotangent is 1 and whose inverse cosine is
    // sqrt(2).
    EXPECT_NEAR(light->GetLightData().m_SpotCotangent, 1.0f, 1e-6f);
    EXPECT_NEAR(light->GetLightData().m_SpotInverseCosine, sqrtf(2.0f), 1e-6f);
}

TEST_F(LightTest, ShadowResolutionFallsBackToTheQualityLevel)
{
    Light* light = NewLight(false);
    SharedLightData& d = light->GetLightData();
    // An explicit resolution is returned as it is, before this test has put any quality settings
    // in place.
    d.m_Shadows.m_Resolution = 2;
    EXPECT_EQ(d.GetShadowResolution(), 2);
    d.m_Shadows.m_Resolution = -1;
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    ASSERT_GT(quality->GetLevelCount(), 0);
    // Writes into the current level, the one the fallback reads. The assertion above stops the
    // test before this indexing if there are no levels.
    quality->GetLevelsForEditing()[size_t(quality->GetQualityLevel())].shadowResolution = 3;
    SetManagerInContext(kQualitySettingsSlot, quality);
    EXPECT_EQ(d.GetShadowResolution(), 3);
    // The slot is emptied before the object is destroyed, so the manager context never holds a
    // pointer to a dead object.
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}

// Plays the part of a render-side snapshot by holding an extra reference, then checks which record
// the setters write to.
TEST_F(LightTest, WritersCopyASharedRecord)
{
    Light* light = NewLight(false);
    SharedLightData* snapshot = &light->GetLightData();
    // Raises the count to 2, which makes the next setter copy the record first. The -1 lands in
    // the copy, limited to 0, while the snapshot keeps 1.
    snapshot->AddRef();
    light->SetIntensity(-1.0f);
    EXPECT_FLOAT_EQ(light->GetIntensity(), 0.0f);
    EXPECT_FLOAT_EQ(snapshot->m_Intensity, 1.0f);
    EXPECT_NE(&light->GetLightData(), snapshot);
    // After the split each side holds one reference: the light owns the copy, and its reference to
    // the old record has been given up.
    EXPECT_EQ(light->GetLightData().GetRefCount(), 1);
    EXPECT_EQ(snapshot->GetRefCount(), 1);

    // Unshared: written in place.
    SharedLightData* own = &light->GetLightData();
    light->SetIntensity(2.0f);
    EXPECT_EQ(&light->GetLightData(), own);
    EXPECT_FLOAT_EQ(light->GetIntensity(), 2.0f);

    // A destroyed light leaves the snapshot's record intact.
    light->GetLightData().AddRef();
    // The pointer is taken while the light still exists; after the destruction it can no longer be
    // asked for its record. The extra reference keeps the record alive.
    SharedLightData* second = &light->GetLightData();
    DestroyGameObjectHierarchy(light->GetGameObject());
    objects.clear();
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_FLOAT_EQ(second->m_Intensity, 2.0f);
    second->Release();
    snapshot->Release();
}

TEST_F(LightTest, TypeShadowsAndLightmappedFlag)
{
    Light* light = NewLight(false);
    // Mixed is written directly so that the change to baked can be seen when the type becomes
    // area.
    light->GetLightData().m_Lightmapping = kLightmappingMixed;
    light->SetType(kLightArea);
    EXPECT_EQ(light->GetLightData().m_Lightmapping, kLightmappingBaked);
    light->SetAlreadyLightmapped(true);
    EXPECT_EQ(light->GetLightData().m_BakingOutput.lightmappingMask, 0x20002);
    EXPECT_EQ(light->GetLightData().m_BakingOutput.probeOcclusionLightIndex, -1);
    light->SetAlreadyLightmapped(false);
    EXPECT_EQ(light->GetLightData().m_BakingOutput.lightmappingMask, 0);

    // Shadows recompute nothing.
    light->GetLightData().m_AreaRange = 123.0f;
    // 123 is a marker the area formula would not give for this light; finding it unchanged shows
    // that setting shadows skips the recomputation.
    light->SetShadows(2);
    EXPECT_EQ(light->GetLightData().m_Shadows.m_Type, 2);
    EXPECT_FLOAT_EQ(light->GetLightData().m_AreaRange, 123.0f);
}

// Takes one light through a spot phase and a point phase. A spot wants a square 2D texture and a
// point light a cubemap; a cookie that does not fit leaves the light with none.
TEST_F(LightTest, CookiesMustFitTheLightType)
{
    Light* light = NewLight(false);
    light->SetType(kLightSpot);
    Texture2D* wide = NewObject<Texture2D>();
    ASSERT_TRUE(wide->InitTexture(256, 128, TextureFormat::RGBA32, 0, 1, -1));
    Texture2D* square = NewObject<Texture2D>();
    ASSERT_TRUE(square->InitTexture(64, 64, TextureFormat::RGBA32, 0, 1, -1));
    Cubemap* cube = NewObject<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(16, 16, TextureFormat::RGBA32, 0, 6, -1));
    {
        LogCapture log;
        light->SetCookie(wide);
        EXPECT_EQ(log.Count("Spotlight cookies must be square (width and height must be equal)"), 1u);
        EXPECT_EQ(light->GetLightData().m_Cookie, kInstanceIDNone);
    }
    {
        LogCapture log;
        // Unlike the non-square texture, a cubemap on a spot is refused without a message; the
        // entry count at the end of this block covers that call too.
        light->SetCookie(cube);
        EXPECT_EQ(light->GetLightData().m_Cookie, kInstanceIDNone);
        light->SetCookie(square);
        EXPECT_EQ(light->GetLightData().m_Cookie, square->GetInstanceID());
        EXPECT_EQ(light->GetLightData().m_HasCookie, 1);
        EXPECT_EQ(light->GetLightData().m_CookieData.width, 64.0f);
        light->SetType(kLightPoint);
        // The square cookie was valid for the spot, so it has to be dropped when the type changes
        // under it, not just refused when set.
        light->CheckConsistency();
        EXPECT_EQ(light->GetLightData().m_Cookie, kInstanceIDNone) << "a 2D cookie on a point light";
        light->SetCookie(cube);
        EXPECT_EQ(light->GetLightData().m_Cookie, cube->GetInstanceID());
        EXPECT_EQ(log.Entries().size(), 0u);
    }
    // The same cookie again copies nothing.
    SharedLightData* snapshot = &light->GetLightData();
    // With the count at 2 a write would move the light to a new record, so an unchanged address
    // proves that nothing was written.
    snapshot->AddRef();
    light->SetCookie(cube);
    EXPECT_EQ(&light->GetLightData(), snapshot);
    snapshot->Release();
    DestroySingleObject(wide);
    DestroySingleObject(square);
    DestroySingleObject(cube);
}

TEST_F(LightTest, CommandBuffersPerEvent)
{
    Light* light = NewLight(false);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    {
        LogCapture log;
        light->AddCommandBuffer(0, nullptr, -1);
        EXPECT_EQ(log.Count("null CommandBuffer passed to Light.AddCommandBuffer"), 1u);
    }
    light->AddCommandBuffer(1, buffer, 960);
    EXPECT_EQ(light->GetCommandBufferCount(1), 1);

    // An event outside the six lists is refused before the record is unshared.
    SharedLightData* snapshot = &light->GetLightData();
    snapshot->AddRef();
    // The valid events are 0 to 5: 6 is the first past the end and -1 the first below. The three
    // calls log three errors between them, and the shared record stays in place because no copy is
    // made for a refused event.
    for (int32_t event : {6, -1})
    {
        LogCapture log;
        light->AddCommandBuffer(event, buffer, -1);
        light->RemoveCommandBuffers(event);
        EXPECT_EQ(light->GetCommandBufferCount(event), 0);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 3u) << event;
        EXPECT_EQ(&light->GetLightData(), snapshot);
    }
    // A copy keeps the buffers; removing all empties the light's own lists only.
    light->RemoveAllCommandBuffers();
    EXPECT_EQ(light->GetCommandBufferCount(1), 0);
    EXPECT_NE(&light->GetLightData(), snapshot);
    // Making the light's copy moves the original lists to it and leaves fresh copies in the
    // source, so emptying the light's lists cannot reach the snapshot's.
    EXPECT_EQ(static_cast<RenderEventsContext*>(snapshot->m_RenderEvents)->GetCommandBufferCount(1), 1) << "the copy made first keeps it";
    snapshot->Release();
    buffer->Release();
}

TEST_F(LightTest, HaloAndFlareFollowTheLight)
{
    // Installed before the halo is created, so its colour is worked out under a known colour
    // space. The null at the end removes the query again for later tests.
    SetActiveColorSpaceQuery(&AnswerLightTestColorSpace);
    s_LightTestColorSpace = kGammaColorSpace;
    CreateHaloManager();
    HaloManager& halos = *GetHaloManager();
    Light* light = NewLight(true);
    light->SetDrawHalo(true);
    ASSERT_EQ(halos.GetEntryCount(), 1u);
    const HaloEntry& halo = halos.GetEntry(0);
    EXPECT_EQ(halo.handle, light->GetHaloHandle());
    // The size of 5 is half the reset range of 10. The four bytes of the colour below are equal,
    // so that check does not depend on channel order.
    EXPECT_FLOAT_EQ(halo.size, 5.0f);
    EXPECT_EQ(halo.color.GetUInt32(), 0xBCBCBCBCu);
    EXPECT_EQ(halo.layerBit, 1u);

    Flare* flare = NewObject<Flare>();
    light->SetFlare(flare->GetInstanceID());
    // 0 is a valid flare handle, the first entry, and -1 means none; for halos it is 0 that means
    // none. The two must not be tested alike.
    EXPECT_EQ(light->GetFlareHandle(), 0);
    EXPECT_TRUE(FlareManager::Get().GetEntry(0).inUse);

    light->SetEnabled(false);
    // The managers give up entries differently: the halo list shrinks to 0, while the flare entry
    // can still be read and is only marked as not in use.
    EXPECT_EQ(halos.GetEntryCount(), 0u);
    EXPECT_FALSE(FlareManager::Get().GetEntry(0).inUse);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_EQ(light->GetFlareHandle(), -1);

    // Clearing the halo flag deletes the halo on the next recomputation.
    light->SetEnabled(true);
    EXPECT_EQ(halos.GetEntryCount(), 1u);
    light->SetDrawHalo(false);
    EXPECT_EQ(halos.GetEntryCount(), 0u);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    SetActiveColorSpaceQuery(nullptr);
    DestroySingleObject(flare);
    FlareManager::Destroy();
    DestroyHaloManager();
}

TEST_F(LightTest, FalloffTables)
{
    // Must precede the light, whose reset binds the runtime's default table.
    UseGIRuntime();
    Light* light = NewLight(false);
    SharedFalloffTable* giDefault = Fakes().giDefault;
    EXPECT_EQ(light->GetLightData().m_FalloffTable.GetSharedTable(), giDefault) << "reset binds the GI default";

    // One more float than a table takes, so the call with a count of 14 is backed by real memory.
    float samples[14];
    for (int i = 0; i < 14; ++i)
        samples[i] = 0.5f + float(i);
    EXPECT_FALSE(light->SetFalloffTable(samples, 12));
    EXPECT_FALSE(light->SetFalloffTable(samples, 14));
    // Both refused calls left the stored samples at their reset value, not partly overwritten.
    EXPECT_EQ(light->GetLightData().m_FalloffTable.GetSamples()[0], 0.0f);
    EXPECT_TRUE(light->SetFalloffTable(samples, 13));
    SharedFalloffTable* table = light->GetLightData().m_FalloffTable.GetSharedTable();
    ASSERT_NE(table, giDefault);
    EXPECT_EQ(table->GetKitRecord().samples[12], 12.5f);
    EXPECT_EQ(table->GetKitRecord().scale, 1.0f);

    // A second light with the same samples holds the same table.
    Light* other = NewLight(false);
    EXPECT_TRUE(other->SetFalloffTable(samples, 13));
    // Tables are shared by content: equal samples give the same object, so the addresses match.
    EXPECT_EQ(other->GetLightData().m_FalloffTable.GetSharedTable(), table);

    // Empty keeps the samples but binds the default.
    EXPECT_TRUE(light->SetFalloffTable(nullptr, 0));
    EXPECT_EQ(light->GetLightData().m_FalloffTable.GetSharedTable(), giDefault);
    EXPECT_EQ(light->GetLightData().m_FalloffTable.GetSamples()[0], 0.5f);

    // Without a GI runtime the reference stays as it was.
    RemoveGIRuntime();
    // The call still succeeds, but there is no default to bind, so the light goes on holding the
    // shared table. That reference also keeps the table valid for the hash check below.
    EXPECT_TRUE(other->SetFalloffTable(nullptr, 0));
    EXPECT_EQ(other->GetLightData().m_FalloffTable.GetSharedTable(), table);
    EXPECT_EQ(HashFalloffValues(samples), table->Hash());
}

TEST_F(LightTest, GraphicsSettingsFlagsRefreshEveryLightOnChange)
{
    InstallGraphicsSettings();
    Light* light = NewLight(false);
    // A marker colour that a recomputation would replace, which shows whether a settings call
    // refreshed the light.
    light->GetLightData().m_FinalColor = ColorRGBAf(9, 9, 9, 9);
    settings->SetLightsUseColorTemperature(false);
    EXPECT_EQ(light->GetLightData().m_FinalColor, ColorRGBAf(9, 9, 9, 9)) << "the same value refreshes nothing";
    settings->SetLightsUseColorTemperature(true);
    EXPECT_EQ(light->GetLightData().m_FinalColor, ColorRGBAf(1, 1, 1, 1));
}
