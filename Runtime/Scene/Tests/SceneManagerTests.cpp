/*
 * Exercises the scene manager through its public calls: resolving build scenes, creating,
 * activating, merging and unloading scenes, and moving roots between them. Each test runs on the
 * shared fixture, which builds a fresh manager and feeds active-scene and unload callbacks into
 * g_SceneEvents as text. The tests compare that journal, the root names in order and the captured
 * log with what they expect. New game objects land in whichever scene is active at that moment, so
 * the order of activation and creation calls decides where each root ends up.
 */
#include <string>
#include <gtest/gtest.h>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using scenetests::g_SceneEvents;

namespace
{
class SceneManagerFixture : public scenetests::SceneManagerTest
{
};

// Builds the same text the journal's active-change callback writes, with 0 standing for no scene.
// A null previous scene and a next scene with handle -2 give "active 0 -> -2". The format has to
// stay equal to the one in RecordActiveChanged, or the comparisons fail.
std::string ActiveEvent(const Scene* previous, const Scene* next)
{
    return FormatString("active %d -> %d", previous != nullptr ? previous->GetHandle() : 0, next != nullptr ? next->GetHandle() : 0).c_str();
}

// Keeps the order in which ForEachRoot visits the roots, so comparing the result checks order as
// well as membership.
std::vector<std::string> RootNames(const Scene& scene)
{
    std::vector<std::string> names;
    scene.ForEachRoot([&](Transform& root) { names.push_back(root.GetGameObject().GetName()); });
    return names;
}

// Gives the object no parent, so it joins the roots of the scene that is active when this is
// called.
GameObject* NewRoot(const char* name)
{
    return CreateGameObject(name, "Transform", nullptr);
}
}

TEST_F(SceneManagerFixture, BuildIndicesResolveToTheirLevelAndSharedAssetsFiles)
{
    // Six scenes make 0 to 5 the valid build indices. The last entry is index 5, and
    // UseBuildScenes names its level file "level5" from that position.
    UseBuildScenes({"Assets/A.scene", "Assets/B.scene", "Assets/C.scene", "Assets/D.scene", "Assets/E.scene", "Assets/Fifth.scene"});
    SceneLoadInfo info;
    ASSERT_TRUE(GetSceneLoadInfo("", 5, info));
    EXPECT_STREQ("level5", info.sceneFile.c_str());
    EXPECT_STREQ("sharedassets5.assets", info.sharedAssetsPath.c_str());
    EXPECT_STREQ("Assets/Fifth.scene", info.scenePath.c_str());
    EXPECT_EQ(5, info.buildIndex);

    // With index -1 the name decides. "fifth" finds "Assets/Fifth.scene", so the match ignores
    // case and needs neither folder nor extension.
    ASSERT_TRUE(GetSceneLoadInfo("fifth", -1, info));
    EXPECT_EQ(5, info.buildIndex);
    EXPECT_STREQ("level5", info.sceneFile.c_str());

    // 6 is the first index past the end of the list; -2 is a negative other than the -1 that
    // accompanies a lookup by name.
    for (int32_t index : {-2, 6, 7, 1000})
        EXPECT_FALSE(GetSceneLoadInfo("", index, info)) << index;
    // The same info held index 5 after the successful lookup by name, so the -1 below shows that a
    // failed lookup leaves no stale index behind.
    EXPECT_FALSE(GetSceneLoadInfo("Nope", -1, info));
    EXPECT_EQ(-1, info.buildIndex);
}

TEST_F(SceneManagerFixture, UnknownScenesLogWhyTheyCannotLoad)
{
    UseBuildScenes({"Assets/Main.scene"});
    struct Case
    {
        const char* name;
        int32_t buildIndex;
        const char* message;
    };
    // One row for each kind of failure: an unknown name, an index outside the one-scene list with
    // no name given, and neither a name nor a usable index. Each has its own message.
    const Case cases[] = {
        {"Nope", -1,
            "Scene 'Nope' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\n"
            "To add a scene to the build settings use the menu File->Build Settings..."},
        {"", 7,
            "Scene with build index: 7 couldn't be loaded because it has not been added to the build settings.\n"
            "To add a scene to the build settings use the menu File->Build Settings..."},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so a message logged for an earlier row cannot satisfy a
        // later one.
        LogCapture log;
        EXPECT_EQ(nullptr, Manager().LoadSceneByNameOrIndex(c.name, c.buildIndex, false, false));
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
    }
    // A refused load must not leave a half-made scene in the manager's list.
    EXPECT_EQ(0u, Manager().GetSceneCount());
}

TEST_F(SceneManagerFixture, CreatedScenesAreLoadedWithFourFreshSettingsObjects)
{
    Scene* scene = Manager().CreateSceneAndActivate();
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(-1, scene->GetBuildIndex());
    // Scenes created in code get negative, even handles and have no build index.
    EXPECT_LT(scene->GetHandle(), 0);
    EXPECT_EQ(0, scene->GetHandle() % 2);
    // Listed in slot order from kOcclusionCullingSettingsSlot, because the loop uses the same i
    // for the name and for the slot.
    const char* names[] = {"OcclusionCullingSettings", "RenderSettings", "LightmapSettings", "NavMeshSettings"};
    for (int32_t i = 0; i < kSceneSettingsCount; ++i)
    {
        // The occlusion, render and navigation settings classes live above this library; scenes
        // here go without them.
        if (GetManagerContext().managerTypes[kOcclusionCullingSettingsSlot + i] == nullptr)
        {
            // LightmapSettings is left out of the accepted names on purpose of the check: if its
            // class were not registered, the test would fail here instead of skipping the slot.
            EXPECT_TRUE(std::string(names[i]) == "OcclusionCullingSettings" || std::string(names[i]) == "RenderSettings" ||
                        std::string(names[i]) == "NavMeshSettings")
                << names[i];
            EXPECT_EQ(nullptr, scene->GetSettingsObject(kOcclusionCullingSettingsSlot + i));
            continue;
        }
        Object* settings = scene->GetSettingsObject(kOcclusionCullingSettingsSlot + i);
        ASSERT_NE(nullptr, settings);
        EXPECT_STREQ(names[i], settings->GetName());
        // The active scene's own settings object is also the one the manager context hands out for
        // that slot.
        EXPECT_EQ(settings, GetManagerFromContext(kOcclusionCullingSettingsSlot + i));
    }
    EXPECT_EQ(std::vector<std::string>{ActiveEvent(nullptr, scene)}, g_SceneEvents.events);
}

TEST_F(SceneManagerFixture, NewRootsJoinTheActiveSceneInOrderAndMoveOnDontDestroyOnLoad)
{
    Scene* scene = Manager().CreateSceneAndActivate();
    GameObject* a = NewRoot("A");
    GameObject* b = NewRoot("B");
    GameObject* child = NewRoot("Child");
    // The child was created as a root of the scene; gaining a parent takes it out of the root
    // list, which leaves A and B.
    child->QueryComponent<Transform>()->SetParent(b->QueryComponent<Transform>());
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), RootNames(*scene));

    // Adding a root twice changes nothing.
    scene->AddRootTransform(*a->QueryComponent<Transform>());
    EXPECT_EQ(2u, scene->GetRootCount());

    {
        LogCapture log;
        EXPECT_FALSE(Manager().DontDestroyOnLoad(*child));
        EXPECT_TRUE(log.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    }
    // Called with the Transform this time: a component on a root object is accepted just as the
    // object itself is.
    EXPECT_TRUE(Manager().DontDestroyOnLoad(*a->QueryComponent<Transform>()));
    EXPECT_EQ(std::vector<std::string>{"B"}, RootNames(*scene));
    EXPECT_EQ(std::vector<std::string>{"A"}, RootNames(Manager().GetDontDestroyOnLoadScene()));
    // The scene for kept objects can be found by its handle, yet it is not included in the scene
    // count checked next.
    EXPECT_EQ(&Manager().GetDontDestroyOnLoadScene(), Manager().GetSceneByHandle(Manager().GetDontDestroyOnLoadScene().GetHandle()));
    EXPECT_EQ(1u, Manager().GetSceneCount());

    // The kept set holds the moved object together with its Transform, and nothing of B, which
    // stayed in the ordinary scene.
    InstanceIDSet kept;
    Manager().CollectDontDestroyOnLoadObjects(kept);
    EXPECT_EQ(1u, kept.count(a->GetInstanceID()));
    EXPECT_EQ(1u, kept.count(a->QueryComponent<Transform>()->GetInstanceID()));
    EXPECT_EQ(0u, kept.count(b->GetInstanceID()));

    // A child that leaves its parent becomes a root of its old tree's scene.
    child->QueryComponent<Transform>()->SetParent(nullptr);
    EXPECT_EQ((std::vector<std::string>{"B", "Child"}), RootNames(*scene));
}

TEST_F(SceneManagerFixture, UnloadingTheActiveSceneActivatesTheNextBeforeTheUnloadEvent)
{
    Scene* first = Manager().CreateSceneAndActivate();
    Scene* second = Manager().CreateScene();
    NewRoot("InFirst");
    // Read before the unload, since the scene behind the pointer must not be touched once it has
    // been unloaded.
    InstanceID firstHandle = first->GetHandle();
    // Drops the event from activating the first scene, so that the journal holds just what the
    // unload raises.
    g_SceneEvents.events.clear();
    EXPECT_TRUE(Manager().UnloadSceneSync(*first));
    EXPECT_EQ(second, Manager().GetActiveScene());
    // The order matters to listeners: when the unload event arrives, the second scene is already
    // active.
    EXPECT_EQ((std::vector<std::string>{FormatString("active %d -> %d", firstHandle, second->GetHandle()).c_str(),
                  FormatString("unloaded %d", firstHandle).c_str()}),
        g_SceneEvents.events);
    EXPECT_EQ(1u, Manager().GetSceneCount());

    LogCapture log;
    // The second scene is now the only one left, and the manager refuses to unload it. The message
    // shows build index -1 because the scene was created in code.
    EXPECT_FALSE(Manager().UnloadSceneSync(*second));
    EXPECT_TRUE(log.Contains("Unloading the last loaded scene (build index: -1), is not supported. Please use "
                             "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."))
        << log.All();
    EXPECT_EQ(1u, Manager().GetSceneCount());
}

TEST_F(SceneManagerFixture, ActivationIsRefusedForTheActiveSceneAndScenesNotLoaded)
{
    Scene* scene = Manager().CreateSceneAndActivate();
    g_SceneEvents.events.clear();
    // Activating the scene that is already active returns false and raises no event.
    EXPECT_FALSE(Manager().SetActiveScene(*scene));
    Scene* other = Manager().CreateScene();
    // Forces the state by hand to stand in for a scene that is still loading; it is put back to
    // Loaded before the test ends.
    other->SetLoadingState(SceneLoadingState::Loading);
    EXPECT_FALSE(Manager().SetActiveScene(*other));
    other->SetLoadingState(SceneLoadingState::Loaded);
    EXPECT_TRUE(g_SceneEvents.events.empty());
    EXPECT_EQ(scene, Manager().GetActiveScene());
}

TEST_F(SceneManagerFixture, MergingAppendsTheSourceRootsAndRefusesASceneIntoItself)
{
    Scene* destination = Manager().CreateSceneAndActivate();
    NewRoot("D1");
    Scene* source = Manager().CreateScene();
    // Switches the active scene so that S1 and S2 become roots of the source, while D1 was created
    // under the destination.
    ASSERT_TRUE(Manager().SetActiveScene(*source));
    NewRoot("S1");
    NewRoot("S2");

    {
        LogCapture log;
        // Merging a scene into itself logs one error and changes nothing: both scenes, the root
        // order and the loaded state stay as they were.
        Manager().MergeScenes(*source, *source);
        EXPECT_EQ(1u, log.CountOfType(kLogTypeError));
        EXPECT_EQ(2u, Manager().GetSceneCount());
        EXPECT_EQ((std::vector<std::string>{"S1", "S2"}), RootNames(*source));
        EXPECT_TRUE(source->IsLoaded());
    }

    // The source's roots go behind D1 in their own order, and the source leaves the manager. It
    // was the active scene, so the destination takes over that role.
    Manager().MergeScenes(*source, *destination);
    EXPECT_EQ((std::vector<std::string>{"D1", "S1", "S2"}), RootNames(*destination));
    EXPECT_EQ(1u, Manager().GetSceneCount());
    EXPECT_EQ(destination, Manager().GetActiveScene());
}

TEST_F(SceneManagerFixture, LookupsByNamePathAndHandle)
{
    UseBuildScenes({});
    Scene* lower = Manager().CreateScene();
    lower->SetName("level");
    Scene* upper = Manager().CreateScene();
    upper->SetName("Level");
    // Both names match when case is ignored, and the scene created first is the one returned.
    EXPECT_EQ(lower, Manager().GetSceneByName("LEVEL"));
    EXPECT_EQ(upper, Manager().GetSceneByHandle(upper->GetHandle()));
    EXPECT_EQ(nullptr, Manager().GetSceneByHandle(12345));
    EXPECT_EQ(lower, Manager().GetSceneByPath(""));
    // The build list is empty, so even index 0 finds no scene.
    EXPECT_EQ(nullptr, Manager().GetSceneByBuildIndex(0));
}
