// Scene loads and the text mesh cache: a single-mode load empties it, an additive load keeps it,
// through real loads of a scene file.
#include <gtest/gtest.h>
#include "Modules/TextRendering/TextMeshCache.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
const char kTextLevelPath[] = "mem:/textlevel";

// The frame driver's after-load sequence, which starts with the level-loaded callbacks, stands
// above these libraries: the test raises those callbacks in its place.
class TextMeshCacheSceneTest : public scenetests::SceneFileLoadTest
{
protected:
    void SetUp() override
    {
        scenetests::SceneFileLoadTest::SetUp();
        InstallHook(GetSceneLoadingServices().afterSceneIntegrated, [] { GetGlobalCallbacks().didLoadLevel.Invoke(); });
    }
    void TearDown() override
    {
        ClearHook(GetSceneLoadingServices().afterSceneIntegrated);
        scenetests::SceneFileLoadTest::TearDown();
    }
};
} // namespace

TEST_F(TextMeshCacheSceneTest, OnlySingleLoadsFlushTheCache)
{
    {
        persistenttests::FixtureFile level(kTextLevelPath);
        level.Add<GameObject>(1);
    }
    CreatePersistentManager();
    InitializeTextRenderingModule();
    const struct
    {
        SceneLoadMode mode;
        uint32_t flushes;
    } cases[] = {{kSceneLoadAdditive, 0}, {kSceneLoadSingle, 1}, {kSceneLoadAdditive, 0}};
    for (const auto& c : cases)
    {
        const uint32_t before = GetTextMeshCacheFlushCount();
        Manager().LoadSceneSync(core::string("Assets/Text.scene"), core::string(kTextLevelPath), core::string(), GUID(), -1, c.mode);
        EXPECT_EQ(GetTextMeshCacheFlushCount() - before, c.flushes) << "load mode " << int(c.mode);
    }
    CleanupTextRenderingModule();
    DestroyPreloadManager();
    DestroyPersistentManager();
}
