// Unused assets that only managed code keeps: the runtime's liveness walk from static fields and
// from the script instances and coroutines of behaviours.
#include <gtest/gtest.h>
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/UnusedAssetMarking.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Unloading/UnloadUnusedAssets.h"

namespace
{
// Runs a static method of the game's AssetKeeper with one engine object (or none).
bool CallAssetKeeper(const char* method, Object* argument)
{
    ScriptingClassPtr keeper = FindGameClass("", "AssetKeeper");
    if (keeper == nullptr)
        return false;
    ScriptingMethodPtr target = g_ScriptingRuntime.mono_class_get_method_from_name(keeper, method, argument != nullptr ? 1 : 0);
    if (target == nullptr)
        return false;
    void* arguments[1] = {GetScriptingWrapper(argument)};
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(target, nullptr, argument != nullptr ? arguments : nullptr, &exception);
    return exception == nullptr;
}

// A prefab as a game's file holds it: a persistent game object with its transform.
GameObject* MakePrefab(const char* name)
{
    GameObject* prefab = CreateGameObject(name, "Transform", nullptr);
    prefab->SetIsPersistent(true);
    prefab->GetComponentPtrAtIndex(0)->SetIsPersistent(true);
    return prefab;
}

bool IsLoadedObject(InstanceID id)
{
    return FindObjectInIdMap(id) != nullptr;
}
}

TEST(ManagedUnusedAssets, AStaticFieldKeepsAPrefabUntilItIsCleared)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        InstallUnusedAssetMarking();
        BuildIgnoredReferenceTypes();
        GameObject* prefab = MakePrefab("Prefab");
        InstanceID prefabID = prefab->GetInstanceID();
        InstanceID transformID = prefab->GetComponentPtrAtIndex(0)->GetInstanceID();
        // Held in an array inside a struct in a static field.
        CHILD_CHECK(CallAssetKeeper("Keep", prefab));
        UnloadUnusedAssets(true);
        CHILD_CHECK(IsLoadedObject(prefabID));
        CHILD_CHECK(IsLoadedObject(transformID));
        // Without managed references the static does not count.
        UnloadUnusedAssets(false);
        CHILD_CHECK(!IsLoadedObject(prefabID));

        GameObject* second = MakePrefab("Second");
        InstanceID secondID = second->GetInstanceID();
        CHILD_CHECK(CallAssetKeeper("Keep", second));
        UnloadUnusedAssets(true);
        CHILD_CHECK(IsLoadedObject(secondID));
        CHILD_CHECK(CallAssetKeeper("Forget", nullptr));
        UnloadUnusedAssets(true);
        CHILD_CHECK(!IsLoadedObject(secondID));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A game unloads at every scene change, so the walk from statics runs again and again on the main
// thread. Whatever a walk leaves for the runtime's collector to scan at once grows with the count
// of walks until a collection aborts the process on its mark stack.
TEST(ManagedUnusedAssets, RepeatedWalksFromStaticsLeaveTheRuntimeAbleToCollect)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        for (int i = 0; i < 1000; ++i)
        {
            void* walk = BeginScriptingLivenessCalculation(nullptr, 0, nullptr, nullptr, nullptr, nullptr);
            ScriptingLivenessFromStatics(walk);
            EndScriptingLivenessCalculation(walk);
        }
        CHILD_CHECK(CallAssetKeeper("CollectGarbage", nullptr));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ManagedUnusedAssets, ARunningCoroutineKeepsWhatItsEnumeratorHolds)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        InstallUnusedAssetMarking();
        BuildIgnoredReferenceTypes();
        GameObject* prefab = MakePrefab("Held");
        InstanceID prefabID = prefab->GetInstanceID();
        CHILD_CHECK(CallAssetKeeper("HandOff", prefab));
        MonoBehaviour* keeper = AddScriptBehaviour(*MakeGameObject("Keeper", true), MakeGameScript("CoroutineKeeper"));
        RunTimedScriptFrame(0.02);
        CHILD_CHECK(keeper->HasActiveCoroutines());
        UnloadUnusedAssets(true);
        CHILD_CHECK(IsLoadedObject(prefabID));
        CHILD_CHECK(CallAssetKeeper("ReleaseCoroutines", nullptr));
        for (int frame = 0; frame < 3; ++frame)
            RunTimedScriptFrame(0.02);
        CHILD_CHECK(!keeper->HasActiveCoroutines());
        UnloadUnusedAssets(true);
        CHILD_CHECK(!IsLoadedObject(prefabID));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
