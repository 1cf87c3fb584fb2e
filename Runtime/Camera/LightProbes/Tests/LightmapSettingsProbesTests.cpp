// The current probe set comes from the active lightmap settings, and only a probe set counts.
#include <gtest/gtest.h>
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/LightProbes/LightmapSettingsProbes.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Testing/Camera/LightProbeFixture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

// Takes one settings object through four states: no probe reference, a probe set, a texture in its
// place, and finally no settings in the context. Each state is read back through
// GetCurrentLightProbes, so the order of the steps matters.
TEST(LightmapSettingsProbes, CurrentSetIsTheActiveSettingsProbeSetOnly)
{
    testclasses::EnsureObjectModel();
    InstallLightmapSettingsProbes();
    LightmapSettings* settings = NewObject<LightmapSettings>();
    SetManagerInContext(kLightmapSettingsSlot, settings);
    LightProbes* set = lightprobetest::ReadProbeFixture(lightprobetest::WriteProbeFixture());
    ASSERT_NE(set, nullptr);
    Texture2D* texture = NewObject<Texture2D>();

    EXPECT_EQ(GetCurrentLightProbes(), nullptr);
    settings->SetLightProbes(set->GetInstanceID());
    EXPECT_EQ(GetCurrentLightProbes(), set);
    EXPECT_TRUE(settings->HasLightProbes());
    EXPECT_TRUE(settings->HasLightProbeTetrahedra());

    // A reference read from data may name an object of any class.
    settings->SetLightProbes(texture->GetInstanceID());
    // The settings now hold the id of a live object of the wrong class. The lookup and both Has
    // queries must treat that the same as no reference.
    EXPECT_EQ(GetCurrentLightProbes(), nullptr);
    EXPECT_FALSE(settings->HasLightProbes());
    EXPECT_FALSE(settings->HasLightProbeTetrahedra());

    // The slot is emptied before the settings are destroyed below, so the context never points at
    // a freed object.
    SetManagerInContext(kLightmapSettingsSlot, nullptr);
    EXPECT_EQ(GetCurrentLightProbes(), nullptr);
    RemoveLightmapSettingsProbes();
    DestroySingleObject(texture);
    DestroySingleObject(set);
    DestroySingleObject(settings);
}
