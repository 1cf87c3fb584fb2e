/*
 * Sets up and takes down the global managers that scene tests rely on. The base fixture creates
 * the scene manager and registers two callbacks that turn its events into lines in g_SceneEvents;
 * the derived one adds file reading around it. Because these managers are global, each teardown
 * has to undo its set-up in a fixed order, or state would reach the next test.
 */
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace scenetests
{
// Global because the registered callbacks are plain functions with no object to write into.
SceneEventJournal g_SceneEvents;

namespace
{
void RecordUnloaded(int32_t handle)
{
    g_SceneEvents.events.push_back(FormatString("unloaded %d", handle).c_str());
}

void RecordActiveChanged(int32_t previous, int32_t next)
{
    g_SceneEvents.events.push_back(FormatString("active %d -> %d", previous, next).c_str());
}
}

void EnsureSceneObjectModel()
{
    playertests::EnsurePlayerObjectModel();
}

void SceneManagerTest::SetUp()
{
    // Classes must be registered before the scene manager is created, and the journal is emptied
    // so that events from an earlier test do not count.
    EnsureSceneObjectModel();
    g_SceneEvents.events.clear();
    CreateSceneManager();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    ASSERT_TRUE(callbacks.didUnloadScene.Register(&RecordUnloaded));
    ASSERT_TRUE(callbacks.didChangeActiveScene.Register(&RecordActiveChanged));
}

void SceneManagerTest::TearDown()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // Unregistered first, so that dismantling the scenes below adds nothing to the journal.
    callbacks.didUnloadScene.Unregister(&RecordUnloaded);
    callbacks.didChangeActiveScene.Unregister(&RecordActiveChanged);
    SceneManager& manager = GetSceneManager();
    for (size_t i = 0; i < manager.GetSceneCount(); ++i)
    {
        manager.GetSceneAt(i)->DestroyRootGameObjects();
        manager.GetSceneAt(i)->DestroySettingsObjects();
    }
    manager.GetDontDestroyOnLoadScene().DestroyRootGameObjects();
    DestroySceneManager();
    // Clears the slots that could still point at the settings objects destroyed above.
    for (int32_t slot = kOcclusionCullingSettingsSlot; slot < kManagerCount; ++slot)
        SetManagerInContext(slot, nullptr);
    if (m_BuildSettings != nullptr)
    {
        // The slot is emptied before the object is destroyed, so the context never holds a
        // dangling pointer.
        SetManagerInContext(kBuildSettingsSlot, nullptr);
        DestroyObjectChecked(m_BuildSettings, false);
    }
}

BuildSettings& SceneManagerTest::UseBuildScenes(const std::vector<std::string>& paths)
{
    if (m_BuildSettings == nullptr)
    {
        m_BuildSettings = NewObject<BuildSettings>();
        SetManagerInContext(kBuildSettingsSlot, m_BuildSettings);
    }
    // A second call in the same test reuses the object and replaces its lists. Both lists share
    // one index: the third path gets "level2".
    m_BuildSettings->scenes.clear();
    m_BuildSettings->levelFileNames.clear();
    for (size_t i = 0; i < paths.size(); ++i)
    {
        m_BuildSettings->scenes.push_back(core::string(paths[i].c_str()));
        m_BuildSettings->levelFileNames.push_back(FormatString("level%d", int(i)));
    }
    return *m_BuildSettings;
}

void SceneFileLoadTest::SetUp()
{
    SceneManagerTest::SetUp();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    CreateAsyncReadManager();
}

void SceneFileLoadTest::TearDown()
{
    // The preload manager goes first, while the scene manager and the readers its jobs may use
    // still exist.
    DestroyPreloadManager();
    SceneManagerTest::TearDown();
    // Null when the test never started a persistent manager.
    if (GetPersistentManagerPtr() != nullptr)
        DestroyPersistentManager();
    DestroyAsyncReadManager();
    GetFileSystem()->ReleaseMemoryFileSystem();
    DestroyFileSystem();
}
}
