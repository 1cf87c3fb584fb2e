// Camera light culling: which lights reach the lists, the near-miss fade, screen rectangles per
// eye and the split over jobs.
#include <cmath>
#include <random>
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using lightingtest::CullingView;
using lightingtest::FindRecord;
using lightingtest::LightCullingTest;

namespace
{
const float kRootTwo = std::sqrt(2.0f);

// A point light above the top plane by `behind` at depth z (and inside the other planes).
Vector3f AboveTopPlane(float z, float behind) { return Vector3f(0, z + behind * kRootTwo, z); }
}

TEST_F(LightCullingTest, LightsThatCannotLightInRealtimeNeverReachTheLists)
{
    Light* kept = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    Light* baked = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    baked->GetLightData().m_Lightmapping = kLightmappingBaked;
    Light* masked = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    masked->GetLightData().m_CullingMask = 1u << 5;
    view.input.cullingMask = ~(1u << 5);
    Light* dim = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    dim->SetIntensity(0.0005f);
    Light* area = NewLightOfType(kLightArea, Vector3f(0, 0, 10));
    Light* noReach = NewLightOfType(kLightSpot, Vector3f(0, 0, 10));
    noReach->SetRange(0.0005f);

    const ActiveLights& block = Cull();
    ASSERT_EQ(block.lights.size(), 1u);
    EXPECT_NE(FindRecord(block, kept), nullptr);
    for (Light* light : {baked, masked, dim, area, noReach})
        EXPECT_EQ(FindRecord(block, light), nullptr);
}

TEST_F(LightCullingTest, SphereDepthBehindThePlanesDecidesVisibleNearMissOrDropped)
{
    enum Outcome { kDropped, kVisible, kNearMiss };
    struct Case
    {
        const char* what;
        Vector3f centre;
        float range;
        Outcome outcome;
        float fade;
    };
    const Case cases[] = {
        {"3 behind, range 2", AboveTopPlane(50, 3), 2.0f, kNearMiss, 0.5f},
        {"3 behind, range 4", AboveTopPlane(50, 3), 4.0f, kVisible, 1.0f},
        {"3 behind, range 1.4", AboveTopPlane(50, 3), 1.4f, kDropped, 0.0f},
        // 10 beyond the far plane and 1 above the top one: the smaller depth counts.
        {"10 and 1 behind, range 1.5", AboveTopPlane(110, 1), 1.5f, kVisible, 1.0f},
    };
    for (const Case& c : cases)
    {
        Light* light = NewLightOfType(kLightPoint, c.centre);
        light->SetRange(c.range);
        const ActiveLights& block = Cull();
        const ActiveLight* record = FindRecord(block, light);
        EXPECT_EQ(block.numPointLights, c.outcome == kVisible ? 1u : 0u) << c.what;
        EXPECT_EQ(block.numOffScreenPointLights, c.outcome == kNearMiss ? 1u : 0u) << c.what;
        if (c.outcome == kDropped)
            EXPECT_EQ(record, nullptr) << c.what;
        else if (record == nullptr)
            ADD_FAILURE() << c.what << ": no record";
        else
        {
            EXPECT_EQ(record->listSelector, c.outcome == kVisible ? kActiveLightVisible : kActiveLightNearMiss) << c.what;
            EXPECT_EQ(record->isOnScreen, c.outcome == kVisible) << c.what;
            EXPECT_NEAR(record->fade, c.fade, 1e-4f) << c.what;
            EXPECT_FLOAT_EQ(record->boundingSphere.w, c.range) << c.what;
        }
        light->GetGameObject().Deactivate(kNormalDeactivate);
    }
}

TEST_F(LightCullingTest, RectangleOfAVolumeInFrontOfTheCameraIsItsProjection)
{
    // The cube from x = -1 to 1 between z = 9 and 11: its near face spans x / z = -1/9 to 1/9.
    Light* point = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    point->SetRange(1.0f);
    Rectf rects[2];
    int32_t mask = 0;
    ComputeLightScreenRect(view.input, point->GetLightData(), rects, mask);
    EXPECT_EQ(mask, 1);
    EXPECT_NEAR(rects[0].x, 0.5f - 0.5f / 9.0f, 1e-5f);
    EXPECT_NEAR(rects[0].width, 1.0f / 9.0f, 1e-5f);
    EXPECT_NEAR(rects[0].height, 1.0f / 9.0f, 1e-5f);

    // A spot shining along the view: its far square (half size 10 tan 15 at z = 10) is the widest.
    Light* spot = NewLightOfType(kLightSpot, Vector3f(0, 0, 0.5f));
    spot->SetRange(9.5f);
    ComputeLightScreenRect(view.input, spot->GetLightData(), rects, mask);
    const float half = 9.5f * std::tan(15.0f * float(M_PI) / 180.0f) / 10.0f;
    EXPECT_NEAR(rects[0].width, half, 1e-4f);
    EXPECT_NEAR(rects[0].x, 0.5f - 0.5f * half, 1e-4f);
}

TEST_F(LightCullingTest, LightBehindTheCameraGetsARectangleClippedAtTheNearPlane)
{
    Light* light = NewLightOfType(kLightPoint, Vector3f(1, 0, -1));
    light->SetRange(2.5f);
    Rectf rects[2];
    int32_t mask = -1;
    ComputeLightScreenRect(view.input, light->GetLightData(), rects, mask);
    EXPECT_EQ(mask, 1);
    EXPECT_GT(rects[0].width, 0.0f);
    EXPECT_GT(rects[0].height, 0.0f);
    EXPECT_GE(rects[0].x, 0.0f);
    EXPECT_LE(rects[0].x + rects[0].width, 1.0f + 1e-6f);
    EXPECT_LE(rects[0].y + rects[0].height, 1.0f + 1e-6f);
    // The clipped cube spans from x = -1.5 to 3.5 between the near plane and z = 1.5: its left
    // edge reaches past the screen, its right edge stops where 3.5 / 1.5 > 1, also past it.
    EXPECT_FLOAT_EQ(rects[0].x, 0.0f);
    EXPECT_FLOAT_EQ(rects[0].width, 1.0f);
    EXPECT_EQ(rects[1].width, 0.0f) << "a mono cull fills one eye";

    const ActiveLights& block = Cull();
    const ActiveLight* record = FindRecord(block, light);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isOnScreen);
    EXPECT_TRUE(record->intersectsNear);
}

TEST_F(LightCullingTest, StereoCullGivesARectanglePerEye)
{
    view.input.stereo = 1;
    view.input.stereoWorldToClip[0] = CullingView::WorldToClip(0.0f);
    view.input.stereoWorldToClip[1] = CullingView::WorldToClip(2.0f);
    // Seen by both eyes, then by the left eye only (behind the right eye's left plane).
    Light* both = NewLightOfType(kLightPoint, Vector3f(0.5f, 0, 10));
    both->SetRange(0.5f);
    Light* leftOnly = NewLightOfType(kLightPoint, Vector3f(-2.5f, 0, 3));
    leftOnly->SetRange(0.2f);

    Rectf rects[2];
    int32_t mask = 0;
    ComputeLightScreenRect(view.input, both->GetLightData(), rects, mask);
    EXPECT_EQ(mask, 3);
    EXPECT_LT(rects[1].x, rects[0].x) << "the right eye sees the light further left";
    ComputeLightScreenRect(view.input, leftOnly->GetLightData(), rects, mask);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(rects[1].width, 0.0f);
    EXPECT_EQ(rects[1].x, 0.0f);

    const ActiveLights& block = Cull();
    const ActiveLight* record = FindRecord(block, both);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isStereo);
    EXPECT_GT(record->screenRect[1].width, 0.0f);
}

TEST_F(LightCullingTest, UnsupportedTypeIsLoggedOncePerCullAndSkipped)
{
    Light* odd = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    odd->EnsureUniqueLightData();
    odd->GetLightData().m_Type = 7;
    Light* kept = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    for (int pass = 0; pass < 2; ++pass)
    {
        LogCapture log;
        const ActiveLights& block = Cull();
        EXPECT_EQ(log.Count("Unsupported light type"), 1u);
        EXPECT_EQ(block.lights.size(), 1u);
        EXPECT_NE(FindRecord(block, kept), nullptr);
    }
}

TEST_F(LightCullingTest, ListsDoNotDependOnTheWorkerCount)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-60.0f, 60.0f), depth(-10.0f, 110.0f), reach(0.5f, 8.0f);
    for (int i = 0; i < 200; ++i)
    {
        Light* light = NewLightOfType(i % 3 == 0 ? kLightSpot : kLightPoint, Vector3f(across(random), across(random), depth(random)));
        light->SetRange(reach(random));
    }
    auto snapshot = [](const ActiveLights& block) {
        std::vector<std::pair<const SharedLightData*, float>> records;
        for (const ActiveLight& record : block.lights)
            records.push_back({record.light, record.fade});
        return records;
    };
    RestartJobSystem(1);
    const auto single = snapshot(Cull());
    const uint32_t counts[4] = {cull->activeLights.numSpotLights, cull->activeLights.numPointLights, cull->activeLights.numOffScreenSpotLights,
                                cull->activeLights.numOffScreenPointLights};
    RestartJobSystem(2);
    EXPECT_EQ(snapshot(Cull()), single);
    const uint32_t again[4] = {cull->activeLights.numSpotLights, cull->activeLights.numPointLights, cull->activeLights.numOffScreenSpotLights,
                               cull->activeLights.numOffScreenPointLights};
    EXPECT_TRUE(std::equal(counts, counts + 4, again));
    EXPECT_GT(counts[0] + counts[1], 16u) << "enough visible lights to use several ranges";
    EXPECT_GT(counts[2] + counts[3], 0u);
}

namespace
{
std::vector<int32_t> s_CallbackTypes;
SharedLightData* s_CallbackLightData = nullptr;

// Adds one record of the given type, holding a reference of its light data as callers do.
void AddOneAdditionalLight(LightCullingContext&, CullResults&, dynamic_array<ActiveLight>& records, int32_t& count, int32_t type)
{
    s_CallbackTypes.push_back(type);
    ActiveLight record = ActiveLight();
    record.lightType = type;
    record.light = s_CallbackLightData;
    s_CallbackLightData->AddRef();
    records.push_back(record);
    ++count;
}
}

TEST_F(LightCullingTest, AdditionalLightsComeFromTheCallbacksByType)
{
    s_CallbackTypes.clear();
    Light* particleLight = NewLight(false);
    s_CallbackLightData = &particleLight->GetLightData();
    GetGlobalCallbacks().cullCustomObjects.Register(&AddOneAdditionalLight);
    Light* spot = NewLightOfType(kLightSpot, Vector3f(0, 0, 10));
    const ActiveLights& block = Cull();
    GetGlobalCallbacks().cullCustomObjects.Unregister(&AddOneAdditionalLight);
    EXPECT_EQ(s_CallbackTypes, (std::vector<int32_t>{kLightSpot, kLightPoint}));
    ASSERT_EQ(block.lights.size(), 3u);
    EXPECT_EQ(block.lights[0].light, &spot->GetLightData());
    EXPECT_EQ(block.lights[1].lightType, kLightSpot);
    EXPECT_EQ(block.lights[2].lightType, kLightPoint);
    EXPECT_EQ(block.numSpotLights, 2u);
    EXPECT_EQ(block.numPointLights, 1u);
    // The owner and the block's two records: the context gave its references back.
    EXPECT_EQ(s_CallbackLightData->GetRefCount(), 3);
    DestroyCullResults(cull);
    cull = CreateCullResults();
    EXPECT_EQ(s_CallbackLightData->GetRefCount(), 1);
}
