// The cull's light stage: nothing is scheduled without lights, directional lights and the main
// light are set up on the calling thread, and local shadow casters wait for the quality level.
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCullingSetup.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Camera/Lighting/VisibleLights.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Jobs/JobSystem.h"

using lightingtest::FindRecord;
using lightingtest::LightCullingTest;

namespace
{
int s_LocalShadowCasterCalls = 0;

void CountLocalShadowCasters(CullResults&, const LightCullingContext&)
{
    ++s_LocalShadowCasterCalls;
}

class LightCullingSetupTest : public LightCullingTest
{
protected:
    void SetUp() override
    {
        LightCullingTest::SetUp();
        savedHooks = GetLightCullingHooks();
        GetLightCullingHooks().scheduleLocalLightShadowCasters = &CountLocalShadowCasters;
        s_LocalShadowCasterCalls = 0;
        cull->cullingParameters = view.parameters;
        cull->shadowCullingInput = &view.input;
    }
    void TearDown() override
    {
        // The view owns the input, not the cull.
        cull->shadowCullingInput = nullptr;
        GetLightCullingHooks() = savedHooks;
        LightCullingTest::TearDown();
    }
    LightCullingHooks savedHooks;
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
    EXPECT_TRUE(cull->activeLights.hasMainLight);
    ASSERT_FALSE(cull->stageFences[2].IsEmpty());
    SyncJobFence(cull->stageFences[2]);
    ASSERT_EQ(cull->activeLights.lights.size(), 2u);
    EXPECT_EQ(FindRecord(cull->activeLights, sun), &cull->activeLights.lights[0]);
    EXPECT_NE(FindRecord(cull->activeLights, lamp), nullptr);
    EXPECT_EQ(cull->lightIndexMap.size(), 2u);
    EXPECT_EQ(s_LocalShadowCasterCalls, 0) << "no quality level allows shadows here";
}

TEST_F(LightCullingSetupTest, InstalledAsTheCullsLightStage)
{
    const ScriptCullHooks saved = GetScriptCullHooks();
    InstallLightCullingSetup();
    EXPECT_EQ(GetScriptCullHooks().cullLights, &ScheduleLightCulling);
    GetScriptCullHooks() = saved;
}
}
