/*
 * Checks what AfterSceneIntegrated triggers and in which order, and which game objects
 * CollectSceneGameObjects picks. The recorders append to one global list of steps, which the
 * fixture empties before each test, so the list can be compared with the expected sequence. The
 * callback, the hook and the manager that the first test installs are global too, and it takes
 * them out again before it ends.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Player/SceneChangeHelpers.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
std::vector<std::string> g_SceneChangeSteps;

const int32_t kQualitySettingsSlot = 11;

class SceneChangeHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        g_SceneChangeSteps.clear();
    }
};

TEST_F(SceneChangeHelpersTest, AfterSceneIntegratedRaisesLevelLoadedBeforeApplyingTheQualityLevel)
{
    // Kept in a variable as a plain function pointer, so that Unregister below gets the same
    // pointer that was registered.
    void (*levelLoaded)() = [] { g_SceneChangeSteps.push_back("level loaded"); };
    GetGlobalCallbacks().didLoadLevel.Register(levelLoaded);
    ClearHooks(GetQualitySettingsHooks());
    SetQualitySettingsHooks({[](int32_t) { g_SceneChangeSteps.push_back("quality"); }, nullptr, nullptr});
    Object* previousQuality = GetManagerFromContext(kQualitySettingsSlot);
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    SetManagerInContext(kQualitySettingsSlot, quality);

    AfterSceneIntegrated();

    // The slot gets its former manager back before the object is destroyed, so the context does
    // not keep a pointer to a dead one.
    SetManagerInContext(kQualitySettingsSlot, previousQuality);
    DestroySingleObject(quality);
    SetQualitySettingsHooks({});
    GetGlobalCallbacks().didLoadLevel.Unregister(levelLoaded);
    const std::vector<std::string> expected = {"level loaded", "quality"};
    EXPECT_EQ(expected, g_SceneChangeSteps);
}

TEST_F(SceneChangeHelpersTest, WithoutDeviceOrManagersNothingIsCalled)
{
    AfterSceneIntegrated();
    EXPECT_TRUE(g_SceneChangeSteps.empty());
}

TEST_F(SceneChangeHelpersTest, SceneGameObjectsLeaveOutPersistentAndHiddenOnes)
{
    struct Case
    {
        bool persistent;
        uint32_t hideFlags;
        bool collected;
    };
    // Hide flag bit 4 excludes an object and bit 1 does not: 1 is collected, 4 is not, and neither
    // is 5 (4 + 1). Being persistent excludes an object even with no flags.
    const Case cases[] = {{false, 0, true}, {false, 1, true}, {true, 0, false}, {false, 4, false}, {false, 5, false}};
    std::vector<GameObject*> objects;
    for (const Case& c : cases)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetIsPersistent(c.persistent);
        go->SetHideFlags(c.hideFlags);
        objects.push_back(go);
    }
    dynamic_array<InstanceID> collected(kMemTempAlloc);
    collected.push_back(-123); // appended to, not replaced
    CollectSceneGameObjects(collected);
    EXPECT_EQ(-123, collected[0]);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        // Looked up by id, so neither the order of the result nor further objects in it matter.
        const bool found = std::find(collected.begin(), collected.end(), objects[i]->GetInstanceID()) != collected.end();
        EXPECT_EQ(cases[i].collected, found) << i;
        objects[i]->SetIsPersistent(false);
        DestroySingleObject(objects[i]);
    }
}
}
