// Scenes written by the data-folder builder, loaded through the scene manager and the preload
// thread as the player loads them.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Scene/LoadSceneOperation.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/UnloadUnusedAssetsOperation.h"
#include "Runtime/Serialization/GlobalGameManagerLoading.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace scenebuildertests
{
// Shared by all listeners in the process, so a test has to clear it before the load it wants to
// observe.
std::vector<int32_t> g_LevelWasLoaded;

// Records "OnLevelWasLoaded" with the build index it carries.
class LevelLoadListener : public Component
{
    // The listener adds no stored fields, so it has no Transfer of its own.
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(LevelLoadListener, Component)
public:
    using Super::Super;
};

void RecordLevelWasLoaded(Object*, int32_t, MessageData& data)
{
    // The callback is registered with the int parameter type, so the build index arrives in
    // intValue.
    g_LevelWasLoaded.push_back(data.intValue);
}

// Run as the class's initialize callback, named in IMPLEMENT_OBJECT_CLASS below. It ties the
// message to this component type, so a game object carrying the component gets its message
// recorded.
void InitializeLevelLoadListener()
{
    GetMessageHandler().RegisterMessageCallback(LevelLoadListener::GetTypeStatic(), kOnLevelWasLoaded, &RecordLevelWasLoaded,
        GetIntMessageParameterType());
}
IMPLEMENT_OBJECT_CLASS(LevelLoadListener, {.persistentTypeID = kFirstTestPersistentTypeID + 3400, .callbacks = {.initialize = InitializeLevelLoadListener}})
}

using scenebuildertests::g_LevelWasLoaded;

namespace
{
// One list for the three callbacks below, so that it keeps the order between different kinds of
// events. An entry reads, for example, "awake -4 mode 0".
std::vector<std::string> s_LoadEvents;

void RecordUnloadedScene(int32_t handle)
{
    s_LoadEvents.push_back(FormatString("unloaded %d", handle).c_str());
}

void RecordBeforeAwake(int32_t handle, void*, int32_t mode)
{
    s_LoadEvents.push_back(FormatString("awake %d mode %d", handle, mode).c_str());
}

void RecordSceneLoaded(InstanceID handle, int32_t mode)
{
    s_LoadEvents.push_back(FormatString("loaded %d mode %d", handle, mode).c_str());
}

// SetUp builds a data folder, makes it the current directory and starts the managers and the scene
// manager on it. TearDown takes these down again and clears out the remaining objects, because the
// tests share one process and reuse the same files and IDs.
class BuiltSceneLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        // Files of a real folder: the local handler writes and reads them.
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        databuilder::DataFolderDescription description = databuilder::DefaultDataFolder();
        // Level1 stores no NavMeshSettings; a third scene stores two RenderSettings.
        description.scenes[1].settings = {"OcclusionCullingSettings", "RenderSettings", "LightmapSettings"};
        // Appended after Main and Level1, this scene gets build index 2, which is why its test
        // loads level2 and sharedassets2.assets.
        databuilder::SceneDescription twice;
        twice.path = "Assets/Twice.scene";
        twice.settings = {"RenderSettings", "RenderSettings"};
        description.scenes.push_back(twice);
        ASSERT_TRUE(databuilder::WriteDataFolder(m_Folder.Path(), description));

        // Manager and scene files are named without a folder from here on, so they are looked up
        // in the built folder.
        SetCurrentDirectory(m_Folder.Path().c_str());
        CreateAsyncReadManager();
        CreatePersistentManager();
        // The mask has one bit for each manager slot wanted; the three named here are the ones
        // asked for.
        core::string error = LoadGlobalGameManagersAndAssets("globalgamemanagers", "globalgamemanagers.assets",
            (1u << kBuildSettingsSlot) | (1u << kTimeManagerSlot) | (1u << kQualitySettingsSlot));
        ASSERT_TRUE(GetBuildSettingsPtrForTest() != nullptr) << error.c_str();
        CreateSceneManager();
        // As in the player: a single load's unused-asset job keeps the scene's settings objects.
        InstallUnusedAssetUnloading();
        // The list is static and may still hold the events of an earlier test.
        s_LoadEvents.clear();
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        ASSERT_TRUE(callbacks.didUnloadScene.Register(&RecordUnloadedScene));
        ASSERT_TRUE(callbacks.beforeLoadedSceneAwake.Register(&RecordBeforeAwake));
        // Unlike the two callbacks above, this event is a single function pointer, so setting it
        // replaces whatever was there and TearDown resets it to null.
        GetSceneManagedEvents().sceneLoaded = &RecordSceneLoaded;
    }

    void TearDown() override
    {
        // A test's own realtime GI must not outlive it, even after a failed assertion.
        SetRealtimeGIInterface(nullptr);
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        callbacks.didUnloadScene.Unregister(&RecordUnloadedScene);
        callbacks.beforeLoadedSceneAwake.Unregister(&RecordBeforeAwake);
        GetSceneManagedEvents().sceneLoaded = nullptr;
        // Scene loads run through the preload manager, so it goes before the scenes and the
        // persistent manager that those loads work with.
        DestroyPreloadManager();
        SceneManager& manager = GetSceneManager();
        for (size_t i = 0; i < manager.GetSceneCount(); ++i)
        {
            manager.GetSceneAt(i)->DestroyRootGameObjects();
            manager.GetSceneAt(i)->DestroySettingsObjects();
        }
        // The scene for surviving objects is not among those counted by GetSceneCount, so the loop
        // above does not reach its roots.
        manager.GetDontDestroyOnLoadScene().DestroyRootGameObjects();
        DestroySceneManager();
        // Stored transforms come without their game objects' links, so a replaced scene leaves
        // its transforms behind: they go here, so that the next test's ids are free.
        dynamic_array<Object*, 16> leftovers;
        // The objects are collected into a list first and destroyed afterwards, so the search is
        // finished before its results start to disappear.
        Object::FindObjectsOfType(Transform::GetTypeStatic(), leftovers);
        for (Object* transform : leftovers)
            if (static_cast<Transform*>(transform)->GetGameObjectPtr() == nullptr && static_cast<Transform*>(transform)->GetParent() == nullptr)
                DestroyObjectChecked(transform, false);
        // So do the levels' preload lists, which stay loaded with their files: a later test's
        // built-in resources would otherwise meet one under an id of theirs.
        leftovers.clear();
        Object::FindObjectsOfType(PreloadData::GetTypeStatic(), leftovers);
        for (Object* preload : leftovers)
            DestroySingleObject(preload);
        for (int32_t slot = 0; slot < kManagerCount; ++slot)
            if (Object* object = GetManagerFromContext(slot))
            {
                // The slot is emptied before its object is destroyed, so the context does not
                // point to a dead manager in between.
                SetManagerInContext(slot, nullptr);
                DestroyObjectChecked(object, false);
            }
        // These go in the reverse of the order in which SetUp made them: persistent manager, read
        // manager, current directory, file system and its factory.
        DestroyPersistentManager();
        DestroyAsyncReadManager();
        ResetCurrentDirectory();
        DestroyFileSystem();
        SetLocalFileSystemFactory(nullptr);
    }

    static Object* GetBuildSettingsPtrForTest() { return GetManagerFromContext(kBuildSettingsSlot); }

    // A member, so the folder lasts through TearDown and is destroyed with the fixture.
    TemporaryFolder m_Folder;
};
}

TEST_F(BuiltSceneLoading, ASingleLoadReplacesTheFirstSceneAndKeepsWhatMustSurvive)
{
    SceneManager& manager = GetSceneManager();
    // Gives the early listener an active scene to live in before the first load.
    manager.CreateSceneAndActivate();
    g_LevelWasLoaded.clear();
    // Present while the first scene loads (it replaces the world, so the listener goes with it).
    CreateGameObject("EarlyListener", "Transform", "LevelLoadListener", nullptr);
    EXPECT_EQ(nullptr, LoadFirstScene(false));
    EXPECT_TRUE(g_LevelWasLoaded.empty()) << "the first scene sends no OnLevelWasLoaded";
    // The first listener went with the old world, so a second one is made and moved out of the
    // scene's reach to hear the load of Level1.
    GameObject* listener = CreateGameObject("Listener", "Transform", "LevelLoadListener", nullptr);
    ASSERT_TRUE(manager.DontDestroyOnLoad(*listener));
    ASSERT_EQ(1u, manager.GetSceneCount());
    Scene* main = manager.GetActiveScene();
    ASSERT_NE(nullptr, main);
    EXPECT_STREQ("Main", main->GetName().c_str());
    EXPECT_EQ(0, main->GetBuildIndex());
    // The stored roots (their game objects' links are not part of the stored form yet).
    EXPECT_EQ(2u, main->GetRootCount());
    GameObject* mainRoot = CreateGameObject("MainObject", "Transform", nullptr);
    // The ID is kept because the object is expected to be destroyed by the single load, after
    // which the pointer must not be used.
    InstanceID mainRootID = mainRoot->GetInstanceID();
    EXPECT_EQ(main, GetSceneOfRoot(*mainRoot->QueryComponent<Transform>()));

    {
        LogCapture log;
        // Main is the one loaded scene at this point, since the scene for surviving objects does
        // not count. The request must be refused with this message, and the test goes on using
        // main.
        EXPECT_FALSE(manager.UnloadSceneSync(*main));
        EXPECT_TRUE(log.Contains("Unloading the last loaded scene Assets/Main.scene(build index: 0), is not supported. Please use "
                                 "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."))
            << log.All();
    }

    GameObject* keeper = CreateGameObject("Keeper", "Transform", nullptr);
    GameObject* keeperChild = CreateGameObject("KeeperChild", "Transform", nullptr);
    // Just the parent is handed to DontDestroyOnLoad below, so the child has to survive through
    // its link to the parent.
    keeperChild->QueryComponent<Transform>()->SetParent(keeper->QueryComponent<Transform>());
    ASSERT_TRUE(manager.DontDestroyOnLoad(*keeper));
    InstanceID keeperID = keeper->GetInstanceID();
    InstanceID keeperChildID = keeperChild->GetInstanceID();
    // Read before the load, because the single load removes the scene and the expected "unloaded"
    // entry needs its handle.
    InstanceID mainHandle = main->GetHandle();

    // Loading the first scene has already recorded events, and they are not part of the sequence
    // compared below.
    s_LoadEvents.clear();
    LogCapture log;
    Scene* level1 = manager.LoadSceneSync("Assets/Level1.scene", "level1", "sharedassets1.assets", GUID(), 1, kSceneLoadSingle);
    EXPECT_TRUE(log.Contains("UnloadTime: ")) << log.All();
    ASSERT_EQ(1u, manager.GetSceneCount());
    EXPECT_EQ(level1, manager.GetActiveScene());
    EXPECT_TRUE(level1->IsLoaded());
    // The handle must be a negative even number, such as -4.
    EXPECT_LT(level1->GetHandle(), 0);
    EXPECT_EQ(0, level1->GetHandle() % 2);
    EXPECT_EQ(3u, level1->GetRootCount());

    // The lookup goes by ID, as the object behind mainRoot should no longer exist.
    EXPECT_EQ(nullptr, FindObjectInIdMap(mainRootID));
    EXPECT_NE(nullptr, FindObjectInIdMap(keeperID));
    EXPECT_NE(nullptr, FindObjectInIdMap(keeperChildID));
    // The hide flag with the value 4 must not be set on an object that has come through the load.
    EXPECT_EQ(0u, keeper->GetHideFlags() & 4u);
    // Exactly one entry with build index 1: the surviving listener heard this load once.
    EXPECT_EQ(std::vector<int32_t>{1}, g_LevelWasLoaded);

    // The order is part of the check: the old scene is reported as unloaded before the new one
    // wakes, and the loaded event comes last. Both entries for the new scene carry mode 0, as this
    // was a single load.
    EXPECT_EQ((std::vector<std::string>{FormatString("unloaded %d", mainHandle).c_str(),
                  FormatString("awake %d mode 0", level1->GetHandle()).c_str(), FormatString("loaded %d mode 0", level1->GetHandle()).c_str()}),
        s_LoadEvents);

    // The scene stored no NavMeshSettings: it got a fresh one, and its own three stay.
    Object* navMesh = level1->GetSettingsObject(kNavMeshSettingsSlot);
    ASSERT_NE(nullptr, navMesh);
    EXPECT_STREQ("NavMeshSettings", navMesh->GetName());
    // The manager context must hold the new scene's own object, so code that asks for the current
    // NavMeshSettings gets the fresh one.
    EXPECT_EQ(navMesh, GetManagerFromContext(kNavMeshSettingsSlot));
    // GetSettingsObjectID counts from the first settings slot, so the slot is shifted to start at
    // 0, while GetSettingsObject above takes the slot itself. The loop stops before the NavMesh
    // slot because that object was not stored with the scene.
    for (int32_t slot = kOcclusionCullingSettingsSlot; slot < kNavMeshSettingsSlot; ++slot)
        EXPECT_GT(level1->GetSettingsObjectID(slot - kOcclusionCullingSettingsSlot), 0) << slot;
}

TEST_F(BuiltSceneLoading, HeldActivationKeepsAnAsynchronousLoadAtNinetyPercent)
{
    SceneManager& manager = GetSceneManager();
    manager.CreateSceneAndActivate();
    LoadFirstScene(false);
    // The scene is chosen by name, with -1 passed as the index.
    PreloadManagerOperation* operation = manager.LoadSceneByNameOrIndex("Level1", -1, true, false);
    ASSERT_NE(nullptr, operation);
    // Set before the first UpdatePreloading, so the load has no chance to activate before the hold
    // takes effect.
    operation->SetAllowSceneActivation(false);
    PreloadManager& preload = GetPreloadManager();
    // The preload thread needs time, so this polls up to 200 times with a pause of 2 milliseconds,
    // about 0.4 seconds of waiting. Reaching the limit is not a failure by itself; the progress
    // checks below would then fail.
    for (int i = 0; i < 200 && operation->GetProgress() < 0.9f; ++i)
    {
        preload.UpdatePreloading();
        Thread::Sleep(0.002);
    }
    // Twenty more updates show that 0.9 is where the load stays, not a value it happens to pass
    // through.
    for (int i = 0; i < 20; ++i)
    {
        preload.UpdatePreloading();
        EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
        EXPECT_FALSE(operation->IsDone());
    }
    operation->SetAllowSceneActivation(true);
    // With the hold lifted, a single update has to finish the activation, with no further waiting.
    preload.UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
    // The test gives up its hold on the operation after the last question to it; what follows asks
    // the scene manager.
    operation->Release();
    EXPECT_EQ(2u, manager.GetSceneCount());
    // This load adds a scene beside Main, so Main stays the active one.
    EXPECT_STREQ("Main", manager.GetActiveScene()->GetName().c_str());

    // The additive scene's roots are its own; the active scene keeps its roots.
    Scene* level1 = manager.GetSceneByName("Level1");
    ASSERT_NE(nullptr, level1);
    EXPECT_EQ(3u, level1->GetRootCount());
    EXPECT_EQ(2u, manager.GetActiveScene()->GetRootCount());

    // Two scenes are loaded: unloading the active one activates the other.
    EXPECT_TRUE(manager.UnloadSceneSync(*manager.GetActiveScene()));
    EXPECT_EQ(level1, manager.GetActiveScene());
}

TEST_F(BuiltSceneLoading, TwoSettingsObjectsOfOneClassKeepTheFirst)
{
    SceneManager& manager = GetSceneManager();
    manager.CreateSceneAndActivate();
    LogCapture log;
    // Loaded beside the scene made above, so both scenes have a RenderSettings slot when the
    // leftovers are sorted out below.
    Scene* twice = manager.LoadSceneSync("Assets/Twice.scene", "level2", "sharedassets2.assets", GUID(), 2, kSceneLoadAdditive);
    EXPECT_TRUE(log.Contains("Multiple managers are loaded of type: RenderSettings")) << log.All();
    EXPECT_TRUE(twice->IsLoaded());
    EXPECT_NE(nullptr, twice->GetSettingsObject(kRenderSettingsSlot));
    // The refused second object was loaded with the scene but belongs to none: it goes here, so
    // that a later load of the file finds its ids free.
    dynamic_array<Object*, 16> settings;
    Object::FindObjectsOfType(FindTypeByName("RenderSettings"), settings);
    for (Object* object : settings)
    {
        // An object counts as owned when it sits in the RenderSettings slot of one of the loaded
        // scenes. All the scenes are asked, so the settings of the other scene are not destroyed
        // by mistake.
        bool owned = false;
        for (size_t i = 0; i < manager.GetSceneCount(); ++i)
            owned = owned || manager.GetSceneAt(i)->GetSettingsObject(kRenderSettingsSlot) == object;
        if (!owned)
            DestroySingleObject(object);
    }
}

namespace
{
std::vector<SceneLoadTimings> s_Timings;
// The timings come by reference and are copied into the list, so they can be read after the load
// has returned.
void RecordTimings(const SceneLoadTimings& timings, const char*)
{
    s_Timings.push_back(timings);
}
}

TEST_F(BuiltSceneLoading, AMissingSceneFileStillCompletesWithFreshSettingsAndReportsItsTimings)
{
    SceneManager& manager = GetSceneManager();
    manager.CreateSceneAndActivate();
    s_Timings.clear();
    ASSERT_TRUE(RegisterSceneLoadTimingCallback(&RecordTimings));
    LogCapture log;
    // The data folder holds no level9, so there is nothing to read. The scene must still count as
    // loaded, just without roots.
    Scene* missing = manager.LoadSceneSync("Assets/Missing.scene", "level9", "sharedassets9.assets", GUID(), 9, kSceneLoadAdditive);
    // Unregistered before the checks, so a failed ASSERT cannot leave the callback in place for
    // later tests.
    UnregisterSceneLoadTimingCallback(&RecordTimings);
    EXPECT_TRUE(missing->IsLoaded());
    EXPECT_EQ(0u, missing->GetRootCount());
    // No settings were stored, so the NavMesh slot is included here and each slot must have been
    // given a new object.
    for (int32_t slot = kOcclusionCullingSettingsSlot; slot <= kNavMeshSettingsSlot; ++slot)
        EXPECT_NE(nullptr, missing->GetSettingsObject(slot)) << slot;
    ASSERT_EQ(1u, s_Timings.size());
    EXPECT_EQ(9, s_Timings[0].buildIndex);
    // The total covers the perform step as well, so it cannot be the smaller of the two.
    EXPECT_GE(s_Timings[0].totalMs, s_Timings[0].performMs);
}

// What scene loading asks of realtime GI: a count of suspensions (from the preload thread) and the
// last lighting question, answered with `ready`.
namespace
{
class LoadingRealtimeGI final : public IRealtimeGI
{
public:
    // Relaxed order is enough, because the counter is read as a number and no other data is handed
    // over with it.
    void SuspendUpdates() override { suspends.fetch_add(1, std::memory_order_relaxed); }
    // Keeps the arguments of the latest question for the test to compare. Answering false means
    // that the lighting is not ready, and the operation then asks again on a later update.
    bool LoadSceneRealtimeGITimeSliced(int32_t, int32_t sceneHandle, Object* lightmapSettings, int32_t) override
    {
        ++questions;
        handle = sceneHandle;
        settings = lightmapSettings;
        return ready;
    }

    std::atomic<int> suspends{0};
    int questions = 0;
    int32_t handle = 0;
    Object* settings = nullptr;
    bool ready = false;
};
}

TEST_F(BuiltSceneLoading, RealtimeGIIsSuspendedForTheLoadAndHoldsActivationUntilTheScenesLightingIsReady)
{
    SceneManager& manager = GetSceneManager();
    manager.CreateSceneAndActivate();
    LoadFirstScene(false);
    // Installed after the first scene has loaded, so the counts belong to the load of Level1
    // alone.
    LoadingRealtimeGI realtimeGI;
    SetRealtimeGIInterface(&realtimeGI);
    PreloadManagerOperation* operation = manager.LoadSceneByNameOrIndex("Level1", -1, true, false);
    ASSERT_NE(nullptr, operation);
    PreloadManager& preload = GetPreloadManager();
    // Waits for the preload thread, however loaded the machine is.
    for (int i = 0; i < 5000 && realtimeGI.questions < 3; ++i)
    {
        preload.UpdatePreloading();
        Thread::Sleep(0.002);
    }
    // One suspension for the whole load, however often the lighting question is repeated.
    EXPECT_EQ(1, realtimeGI.suspends.load(std::memory_order_relaxed));
    // Three questions or more show that the operation keeps asking while the answer is false,
    // instead of asking once and going on.
    EXPECT_GE(realtimeGI.questions, 3);
    EXPECT_FALSE(operation->IsDone()) << "activated while realtime GI was still loading the scene's lighting";

    // The next update gets the answer true and must complete the activation at once.
    realtimeGI.ready = true;
    preload.UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
    Scene* level1 = manager.GetSceneByName("Level1");
    ASSERT_NE(nullptr, level1);
    // The questions must concern the scene being loaded, not the active Main: both the handle and
    // the lightmap settings have to be those of Level1.
    EXPECT_EQ(level1->GetHandle(), realtimeGI.handle);
    EXPECT_EQ(level1->GetSettingsObject(kLightmapSettingsSlot), realtimeGI.settings);
}
