// The cull's light stage: nothing is scheduled without lights, directional lights and the main
// light are set up on the calling thread, and local shadow casters wait for the quality level.
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCullingSetup.h"
#include "Runtime/Testing/Camera/LightingTestSupport.h"
#include "Runtime/Camera/Lighting/VisibleLights.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"

using lightingtest::FindRecord;
using lightingtest::LightCullingTest;

namespace
{
// The cull borrows the view's input through a raw pointer, so each test runs with the two linked
// and TearDown unlinks them before the base class cleans up.
class LightCullingSetupTest : public LightCullingTest
{
protected:
    void SetUp() override
    {
        LightCullingTest::SetUp();
        cull->cullingParameters = view.parameters;
        cull->shadowCullingInput = &view.input;
    }
    void TearDown() override
    {
        // The view owns the input, not the cull.
        cull->shadowCullingInput = nullptr;
        LightCullingTest::TearDown();
    }
};

TEST_F(LightCullingSetupTest, NoLightsScheduleNothing)
{
    ScheduleLightCulling(*cull, ScriptableCullingParameters());
    EXPECT_TRUE(cull->stageFences[2].IsEmpty());
    EXPECT_FALSE(cull->activeLights.hasMainLight);
    EXPECT_TRUE(cull->activeLights.lights.empty());
}

TEST_F(LightCullingSetupTest, LightsAreCulledIntoTheBlockWithTheMainLightFirst)
{
    Light* sun = NewLightOfType(kLightDirectional);
    Light* lamp = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    lamp->SetShadows(1);
    ScheduleLightCulling(*cull, ScriptableCullingParameters());
    // This is read before the fence is synced because the main light is settled on the calling
    // thread; the light list is read only after the sync.
    EXPECT_TRUE(cull->activeLights.hasMainLight);
    ASSERT_FALSE(cull->stageFences[2].IsEmpty());
    SyncJobFence(cull->stageFences[2]);
    ASSERT_EQ(cull->activeLights.lights.size(), 2u);
    // FindRecord returns a pointer into the list, so comparing addresses proves the sun's
    // position, not just its presence.
    EXPECT_EQ(FindRecord(cull->activeLights, sun), &cull->activeLights.lights[0]);
    EXPECT_NE(FindRecord(cull->activeLights, lamp), nullptr);
    EXPECT_EQ(cull->lightIndexMap.size(), 2u);
    // The lamp asks for shadows, yet no entry appears, since this test installs no quality
    // settings.
    EXPECT_TRUE(cull->shadowCasters.empty()) << "no quality level allows shadows here";
}

// The smallest renderer that can stand behind a scene node: it reports layer 0 and no materials,
// and the caster flag and bounds are supplied separately by the test.
struct SetupCasterRenderer : BaseRenderer
{
    SetupCasterRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

TEST_F(LightCullingSetupTest, ShadowedLightsGetTheirCastersCulled)
{
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    quality->SetShadows(2);
    // The settings must be in the context before culling is scheduled, as the shadow stage depends
    // on the quality level.
    SetManagerInContext(kQualitySettingsSlot, quality);
    // One caster 10 ahead of the camera.
    SetupCasterRenderer renderer;
    SceneNode node = SceneNode::Make(&renderer, 0);
    node.SetCastShadows(1);
    AABB bounds(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f));
    // The range holds pointers to the local node and bounds, and the node refers to the local
    // renderer, so all three must outlive the culling jobs.
    cull->sources.ranges[kCullSourceDynamic] = CullingSceneView{&node, &bounds, 1};
    Light* sun = NewLightOfType(kLightDirectional);
    sun->SetShadows(1);
    Light* lamp = NewLightOfType(kLightPoint, Vector3f(0, 0, 12));
    lamp->SetShadows(1);

    ScheduleLightCulling(*cull, ScriptableCullingParameters());
    // All fences are synced here, not just stageFences[2], because the caster lists are read next.
    cull->SyncFences();
    ASSERT_EQ(cull->shadowCasters.size(), 2u);
    for (const Light* light : {static_cast<const Light*>(sun), static_cast<const Light*>(lamp)})
    {
        const ActiveLight* record = FindRecord(cull->activeLights, light);
        ASSERT_NE(record, nullptr);
        // The index is checked before the cast below, where a negative value would wrap to a huge
        // size_t.
        ASSERT_GE(record->shadowCasterIndex, 0);
        const LightShadowCasters& entry = cull->shadowCasters[size_t(record->shadowCasterIndex)];
        // The links must agree in both directions: the record's shadowCasterIndex finds the entry,
        // and the entry's lightIndex leads back to the same record.
        EXPECT_EQ(&cull->activeLights.lights[size_t(entry.lightIndex)], record);
        EXPECT_EQ(entry.GetCasterCount(), 1u);
    }
    // The context slot is emptied before the object is destroyed, so it never holds a dangling
    // pointer.
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}
}
