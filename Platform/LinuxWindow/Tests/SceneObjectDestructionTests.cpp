/*
 * Builds a small scene, destroys it with DestroySceneGameObjects and checks which objects are
 * gone, what was logged and how often the destruction callback fired. The callback is a plain
 * function, so its count lives in a file-level variable that the test resets before registering.
 */
#include <gtest/gtest.h>
#include "Platform/LinuxWindow/SceneObjectDestruction.h"
#include "Platform/LinuxWindow/Tests/WindowTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Testing/Input/InputObjectModel.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"

using namespace windowtests;

namespace
{
int s_SceneObjectsDestroyedNotices = 0;

void CountSceneObjectsDestroyed()
{
    ++s_SceneObjectsDestroyedNotices;
}

GameObject* MakeSceneObject(const char* name, GameObject* parent = nullptr)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    if (parent != nullptr)
        go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    return go;
}
}

TEST(SceneObjectDestruction, RootsTakeTheirHierarchyAndSurvivorsStay)
{
    inputtests::EnsureInputObjectModel();
    s_SceneObjectsDestroyedNotices = 0;
    ASSERT_TRUE(GetGlobalCallbacks().didDestroySceneObjects.Register(&CountSceneObjectsDestroyed));

    GameObject* a = MakeSceneObject("A");
    GameObject* b = MakeSceneObject("B", a);
    GameObject* c = MakeSceneObject("C", a);
    GameObject* d = MakeSceneObject("D");
    GameObject* e = MakeSceneObject("E");
    // E and F test two separate ways to survive: the persistent flag and a hide flag.
    e->SetIsPersistent(true);
    GameObject* f = MakeSceneObject("F");
    f->SetHideFlags(kHideFlagsSurviveSceneUnload);
    // The IDs are taken while the objects exist, because the pointers to A, B, C and D must not be
    // used after the destruction.
    const InstanceID gone[] = {a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID(), d->GetInstanceID()};
    InstanceID kept[] = {e->GetInstanceID(), f->GetInstanceID()};

    ConsoleCapture console;
    DestroySceneGameObjects();
    for (InstanceID id : gone)
        EXPECT_EQ(FindObjectInIdMap(id), nullptr) << id;
    for (InstanceID id : kept)
        EXPECT_NE(FindObjectInIdMap(id), nullptr) << id;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The next search begins at 1 and shows that the line was logged once.
    EXPECT_EQ(console.Text().rfind("UnloadTime: ", 0), 0u) << console.Text();
    EXPECT_EQ(console.Text().find("UnloadTime: ", 1), std::string::npos);
    EXPECT_EQ(console.Text().substr(console.Text().size() - 4), " ms\n");
    // Four objects went but one notice came: it is sent per call, not per object.
    EXPECT_EQ(s_SceneObjectsDestroyedNotices, 1);

    // An empty scene still logs the time.
    console.Clear();
    DestroySceneGameObjects();
    EXPECT_NE(console.Text().find("UnloadTime: "), std::string::npos);

    // The survivors are removed by hand, so that they do not stay in the object table for later
    // tests.
    e->SetIsPersistent(false);
    dynamic_array<int32_t> rest;
    rest.push_back(kept[0]);
    rest.push_back(kept[1]);
    DestroyObjectsById(rest);
    for (InstanceID id : kept)
        EXPECT_EQ(FindObjectInIdMap(id), nullptr);
    GetGlobalCallbacks().didDestroySceneObjects.Unregister(&CountSceneObjectsDestroyed);
}
