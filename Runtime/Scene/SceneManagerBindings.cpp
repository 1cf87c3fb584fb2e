// Script entries of Scene, SceneManager and SceneUtility, and the two object calls that need the
// scene manager (GameObject.scene, Object.DontDestroyOnLoad). Scripts see scenes only as handles:
// every call finds the scene by handle and never exposes the record. The calls join the scripting
// runtime's table once its core calls are registered, since the scene manager sits above the
// scripting bridge.
#include "Runtime/Scene/SceneManagerBindings.h"
#include <cstdio>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Scene/AsyncOperationBindings.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Scene/ResourcesBindings.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"

namespace scene_bindings
{
// The value a script scene is on the native side: one handle and no pointer to the record. Scripts
// pass it by address, for input and for results, so its layout has to stay in step with the script
// struct. Handle 0 means no scene.
struct ScriptScene
{
    int32_t handle;
};

// Turns a handle into a scene, or null. Handle 0 is rejected before the manager is asked, and a
// missing manager counts as scene not found, so calls made before CreateSceneManager or after
// DestroySceneManager get a defined answer. Look the scene up again in each call rather than
// keeping the pointer, because an unload can remove it.
Scene* FindScene(int32_t handle)
{
    SceneManager* manager = GetSceneManagerPtr();
    return handle != 0 && manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
}

// The reverse of FindScene: null becomes 0, so a failed lookup reaches the script as an invalid
// scene instead of an error.
int32_t HandleOf(const Scene* scene) { return scene != nullptr ? scene->GetHandle() : 0; }

// Counts the scenes listed in the build settings, loaded or not, which is a different number from
// the manager's scene count. Without build settings the count is 0, and GetSceneByBuildIndex then
// rejects every index.
int32_t SceneCountInBuildSettings()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? int32_t(settings->scenes.size()) : 0;
}

// ---- Scene ----------------------------------------------------------------------------------------------

bool Scene_IsValidInternal(int32_t handle) { return FindScene(handle) != nullptr; }
// The handle is ignored, so even an invalid scene reports false and nothing is raised.
bool Scene_GetIsDirtyInternal(int32_t) { return false; }

int32_t Scene_GetLoadingStateInternal(int32_t handle)
{
    Scene* scene = FindScene(handle);
    // The enum crosses to scripts as a plain number, so renumbering SceneLoadingState changes what
    // scripts see. An unknown scene gives 0.
    return scene != nullptr ? int32_t(scene->GetLoadingState()) : 0;
}

bool Scene_GetIsLoadedInternal(int32_t handle)
{
    Scene* scene = FindScene(handle);
    return scene != nullptr && scene->IsLoaded();
}

// Counts root transforms as the scene holds them. Scene_GetRootGameObjectsInternal skips roots
// without a game object, so its list can be shorter than this count.
int32_t Scene_GetRootCountInternal(int32_t handle)
{
    Scene* scene = FindScene(handle);
    return scene != nullptr ? int32_t(scene->GetRootCount()) : 0;
}

// The list gets exactly the roots that have a game object, in root order. The shared list filling
// grows a list whose array is too short for them instead of writing past its end.
void Scene_GetRootGameObjectsInternal(int32_t handle, ScriptingObjectPtr resultList)
{
    Scene* scene = FindScene(handle);
    // Wrappers are gathered here first, so the final number is known before the script's list is
    // touched. For an unknown scene the array stays empty and the list is still filled, with zero
    // objects.
    dynamic_array<ScriptingObjectPtr> roots(kMemTempAlloc);
    if (scene != nullptr)
        scene->ForEachRoot([&](Transform& transform) {
            if (GameObject* go = transform.GetGameObjectPtr())
                roots.push_back(GetScriptingWrapper(go));
        });
    FillScriptingListWithObjects(resultList, GetScriptingClassForType(GameObject::GetTypeStatic()), roots.data(), int32_t(roots.size()));
}

int32_t Scene_GetBuildIndexInternal(int32_t handle)
{
    Scene* scene = FindScene(handle);
    // -1 stands for an unknown scene here, because 0 is a valid build index.
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

ScriptingStringPtr Scene_GetPathInternal(int32_t handle)
{
    Scene* scene = FindScene(handle);
    // An unknown scene gives a null script string, not an empty one, so scripts can tell it from a
    // scene whose path is empty.
    return scene != nullptr ? CreateScriptingString(scene->GetPath().c_str()) : nullptr;
}

ScriptingStringPtr Scene_GetNameInternal(int32_t handle)
{
    Scene* scene = FindScene(handle);
    return scene != nullptr ? CreateScriptingString(scene->GetName().c_str()) : nullptr;
}

// Differs from the path and name calls: an unknown scene yields the text of a default GUID, never
// null because of the missing scene.
ScriptingStringPtr Scene_GetGUIDInternal(int32_t handle)
{
    Scene* scene = FindScene(handle);
    ScriptingStringPtr result = nullptr;
    {
        // The native text lives only inside this block. It is freed once the script string has
        // been made from it, before the function returns.
        core::string text = GUIDToString(scene != nullptr ? scene->GetGUID() : GUID());
        result = CreateScriptingString(text.c_str());
    }
    return result;
}

// Renames a scene that has no path, such as one created at run time. An unknown handle is ignored
// without an error, whereas a scene with a path raises, and that check comes before the name
// argument is converted.
void Scene_SetNameInternal(int32_t handle, ScriptingStringPtr name)
{
    Scene* scene = FindScene(handle);
    if (scene == nullptr)
        return;
    if (!scene->GetPath().empty())
        RaiseInvalidOperationException("Setting a name on a saved scene is not allowed (the filename is used as name). Scene: '%s'", scene->GetPath().c_str());
    ScriptingStringArgumentText text(name);
    scene->SetName(text.c_str());
}

// ---- SceneManager ----------------------------------------------------------------------------------------

int32_t SceneManager_get_sceneCount()
{
    SceneManager* manager = GetSceneManagerPtr();
    return manager != nullptr ? int32_t(manager->GetSceneCount()) : 0;
}

int32_t SceneManager_get_sceneCountInBuildSettings() { return SceneCountInBuildSettings(); }

void SceneManager_INTERNAL_CALL_GetActiveScene(ScriptScene* out)
{
    SceneManager* manager = GetSceneManagerPtr();
    out->handle = HandleOf(manager != nullptr ? manager->GetActiveScene() : nullptr);
}

// Activates a loaded scene and returns the manager's answer. The raise calls do not return to this
// code, so after each check the pointer can be used without an else branch; the other checks in
// this file rely on the same rule.
bool SceneManager_INTERNAL_CALL_SetActiveScene(const ScriptScene* scene)
{
    Scene* found = FindScene(scene->handle);
    if (found == nullptr)
        RaiseArgumentException("SceneManager.SetActiveScene failed; invalid scene");
    if (!found->IsLoaded())
        RaiseArgumentException("SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active", found->GetName().c_str());
    return GetSceneManager().SetActiveScene(*found);
}

void SceneManager_INTERNAL_CALL_GetSceneAt(int32_t index, ScriptScene* out)
{
    // With three scenes, 0 to 2 pass while -1 and 3 raise. The count is 0 when there is no
    // manager, so every index raises then and GetSceneManager below is not reached.
    if (index < 0 || index >= SceneManager_get_sceneCount())
        RaiseIndexOutOfRangeException("Scene index \"%d\" is out of range.", index);
    out->handle = HandleOf(GetSceneManager().GetSceneAt(size_t(index)));
}

void SceneManager_INTERNAL_CALL_GetSceneByBuildIndex(int32_t buildIndex, ScriptScene* out)
{
    // The range is that of the build list, not of the loaded scenes. With five scenes in the
    // build, index 5 raises, while index 4 passes and gives handle 0 if that scene is not loaded.
    if (buildIndex < 0 || buildIndex >= SceneCountInBuildSettings())
        RaiseArgumentException("GetSceneByBuildIndex: Invalid build index: %d\nTo add a scene to the build settings use the menu File->Build Settings...", buildIndex);
    out->handle = HandleOf(GetSceneManager().GetSceneByBuildIndex(buildIndex));
}

void SceneManager_INTERNAL_CALL_GetSceneByName(ScriptingStringPtr name, ScriptScene* out)
{
    ScriptingStringArgumentText text(name);
    SceneManager* manager = GetSceneManagerPtr();
    // A name that matches no scene is not an error: the script receives handle 0. The text is
    // passed with its size, so its length is not worked out again from a terminator.
    out->handle = HandleOf(manager != nullptr ? manager->GetSceneByName(core::string(text.c_str(), text.size())) : nullptr);
}

void SceneManager_INTERNAL_CALL_GetSceneByPath(ScriptingStringPtr path, ScriptScene* out)
{
    ScriptingStringArgumentText text(path);
    SceneManager* manager = GetSceneManagerPtr();
    out->handle = HandleOf(manager != nullptr ? manager->GetSceneByPath(core::string(text.c_str(), text.size())) : nullptr);
}

// The name is checked in full before anything is created; the message copy outlives the text.
void SceneManager_INTERNAL_CALL_CreateScene(ScriptingStringPtr name, ScriptScene* out)
{
    if (name == nullptr)
        RaiseArgumentNullException("The input scene name cannot be null");
    if (GetScriptingStringLength(name) == 0)
        RaiseArgumentException("The input scene name cannot be empty");
    // Serves as both the message copy and the flag that the name is in use. It is a plain array,
    // so it needs no clean-up when the exception is raised, and a longer name is cut to 255
    // characters in the message.
    char taken[256] = {};
    {
        ScriptingStringArgumentText text(name);
        core::string converted(text.c_str(), text.size());
        SceneManager& manager = GetSceneManager();
        // The name is tested before CreateScene, so a duplicate leaves no unnamed scene behind. In
        // that case the output handle is not written either.
        if (manager.GetSceneByName(converted) != nullptr)
            snprintf(taken, sizeof(taken), "%s", converted.c_str());
        else
        {
            Scene* scene = manager.CreateScene();
            scene->SetName(converted.c_str());
            out->handle = scene->GetHandle();
        }
    }
    // Raised only after the block above has closed, when the converted strings have already been
    // destroyed.
    if (taken[0] != '\0')
        RaiseArgumentException("Scene with name \"%s\" already exists", taken);
}

// The scene manager logs its own refusals and then returns no operation.
ScriptingObjectPtr SceneManager_LoadSceneAsyncNameIndexInternal(ScriptingStringPtr sceneName, int32_t sceneBuildIndex, bool isAdditive, bool mustCompleteNextFrame)
{
    PreloadManagerOperation* operation = nullptr;
    {
        ScriptingStringArgumentText text(sceneName);
        // The native name is needed only for this call; the block ends before the operation is
        // wrapped for the script.
        operation = GetSceneManager().LoadSceneByNameOrIndex(core::string(text.c_str(), text.size()), sceneBuildIndex, isAdditive, mustCompleteNextFrame);
    }
    return WrapOperationForScript(operation, kCoreAsyncOperation);
}

// Shared by the two unload calls that take a scene. It returns a reference because an unknown
// handle raises here, so the callers need no null check.
Scene& SceneToUnload(int32_t handle)
{
    Scene* scene = FindScene(handle);
    if (scene == nullptr)
        RaiseArgumentException("Scene to unload is invalid");
    return *scene;
}

// Unloads at once and returns whether the manager did it. The manager makes its own check for a
// running physics callback, so none is repeated here.
bool SceneManager_INTERNAL_CALL_UnloadSceneInternal(const ScriptScene* scene)
{
    return GetSceneManager().UnloadSceneSync(SceneToUnload(scene->handle));
}

ScriptingObjectPtr SceneManager_INTERNAL_CALL_UnloadSceneAsyncInternal(const ScriptScene* scene)
{
    return WrapOperationForScript(GetSceneManager().UnloadSceneAsync(SceneToUnload(scene->handle)), kCoreAsyncOperation);
}

// A name holding "/" is a path, completed to "Assets/....tovan"; any other name is compared
// with scene names. A build index is looked up among the loaded scenes by value, so one outside
// the build list simply finds none.
Scene* FindSceneToUnload(ScriptingStringPtr sceneName, int32_t buildIndex)
{
    SceneManager& manager = GetSceneManager();
    // Only -1 selects the name; any other value, negative ones included, goes to the index lookup
    // and the name is then ignored. Index 7 with no such scene loaded returns null, which the
    // caller turns into an exception.
    if (buildIndex != -1)
        return manager.GetSceneByBuildIndex(buildIndex);
    ScriptingStringArgumentText text(sceneName);
    core::string name(text.c_str(), text.size());
    // "Levels/Cave" is looked up by path and "Cave" by name.
    if (name.find('/') != core::string::npos)
        return manager.GetSceneByPath(BuildSettings::GetScenePathFromName(name));
    return manager.GetSceneByName(name);
}

ScriptingObjectPtr SceneManager_UnloadSceneNameIndexInternal(ScriptingStringPtr sceneName, int32_t buildIndex, bool immediately, bool* success)
{
    // Checked before the lookup, so an immediate unload inside a callback raises this message even
    // when the scene does not exist. The asynchronous form skips the check and stays usable there.
    if (immediately && (GetDestroyGuardFlags() & kDestroyGuardPhysicsOrAnimationCallback) != 0)
        RaiseInvalidOperationException("%s", kSynchronousUnloadInPhysicsCallback);
    Scene* scene = FindSceneToUnload(sceneName, buildIndex);
    if (scene == nullptr)
        RaiseArgumentException("Scene to unload is invalid");
    if (immediately)
    {
        *success = GetSceneManager().UnloadSceneSync(*scene);
        return nullptr;
    }
    *success = false;
    // Null means the manager refused. Success therefore starts as false and turns true only once
    // an operation exists, which lets the script tell a refusal from a started unload.
    PreloadManagerOperation* operation = GetSceneManager().UnloadSceneAsync(*scene);
    if (operation == nullptr)
        return nullptr;
    *success = true;
    return WrapOperationForScript(operation, kCoreAsyncOperation);
}

// Both scenes must exist and be fully loaded. The destination is checked first, so when both are
// invalid the message names the destination.
void SceneManager_INTERNAL_CALL_MergeScenes(const ScriptScene* sourceScene, const ScriptScene* destinationScene)
{
    Scene* destination = FindScene(destinationScene->handle);
    if (destination == nullptr)
        RaiseArgumentException("DestinationScene is invalid");
    if (!destination->IsLoaded())
        RaiseArgumentException("Destination scene is not loaded");
    Scene* source = FindScene(sourceScene->handle);
    if (source == nullptr)
        RaiseArgumentException("Source scene is invalid");
    if (!source->IsLoaded())
        RaiseArgumentException("Source scene is not loaded");
    // Merging a scene into itself is skipped quietly here, since the manager would refuse it with
    // an error.
    if (source != destination)
        GetSceneManager().MergeScenes(*source, *destination);
}

void SceneManager_INTERNAL_CALL_MoveGameObjectToScene(ScriptingObjectPtr gameObject, const ScriptScene* scene)
{
    Scene* destination = FindScene(scene->handle);
    if (destination == nullptr)
        RaiseArgumentException("Destination scene is not valid");
    // Looser than the merge check: a scene still loading is accepted as a destination, and only
    // NotLoaded is refused.
    if (destination->GetLoadingState() == SceneLoadingState::NotLoaded)
        RaiseArgumentException("Destination scene is not loaded");
    PendingScriptingException pending;
    GameObject* go = static_cast<GameObject*>(ResolveRequiredObjectArgument(gameObject, pending));
    // Resolving the argument records its failure in pending; raising it here stops the call before
    // go is used.
    RaisePending(pending);
    Transform* transform = go->QueryTransform();
    // Only a root can move, and its children follow because they belong to a scene through their
    // root. A child has to be detached from its parent first.
    if (transform == nullptr || transform->GetParent() != nullptr)
        RaiseArgumentException("Gameobject is not a root in a scene");
    // The root leaves its present scene before it joins the new one, so it is never listed in two
    // scenes at once.
    RemoveTransformFromScene(*transform);
    destination->AddRootTransform(*transform);
}

// ---- SceneUtility -----------------------------------------------------------------------------------------

int32_t SceneUtility_GetBuildIndexByScenePath(ScriptingStringPtr scenePath)
{
    ScriptingStringArgumentText text(scenePath);
    SceneLoadInfo info;
    // Index -1 asks for a lookup by name. The result comes from the build's scenes, so the scene
    // need not be loaded; -1 is returned when the build lacks it.
    return GetSceneLoadInfo(core::string(text.c_str(), text.size()), -1, info) ? info.buildIndex : -1;
}

ScriptingStringPtr SceneUtility_GetScenePathByBuildIndex(int32_t buildIndex)
{
    ScriptingStringPtr result = nullptr;
    {
        SceneLoadInfo info;
        bool found = GetSceneLoadInfo(core::string(), buildIndex, info);
        // An unknown index gives an empty script string, not null. It is created inside the block
        // because info owns the path text.
        result = CreateScriptingString(found ? info.scenePath.c_str() : "");
    }
    return result;
}

// ---- Objects and scenes -----------------------------------------------------------------------------------

void GameObject_INTERNAL_get_scene(ScriptingObjectPtr self, ScriptScene* out)
{
    PendingScriptingException pending;
    GameObject* go = static_cast<GameObject*>(ResolveReceiver(self, pending));
    RaisePending(pending);
    Transform* transform = go->QueryTransform();
    // Scenes list only root transforms, so a child's scene is found through its root. No
    // transform, or a root outside any scene, gives handle 0.
    out->handle = transform != nullptr ? HandleOf(GetSceneOfRoot(transform->GetRoot())) : 0;
}

// Registered below under both Object and Application. A target that resolves to null, or a missing
// manager, makes the call do nothing.
void Object_DontDestroyOnLoad(ScriptingObjectPtr target)
{
    Object* object = static_cast<Object*>(ResolveObjectArgument(target));
    if (object != nullptr && GetSceneManagerPtr() != nullptr)
        GetSceneManager().DontDestroyOnLoad(*object);
}

// Joins the class prefix and method name into one string at compile time. The cast drops the
// function's signature, so the compiler cannot notice a mismatch with the script declaration;
// change both together.
#define SCENE_CALL(name, function) { "TovanEngine.SceneManagement.Scene::" name, reinterpret_cast<const void*>(function) }
// The table is passed on without a length, so the null entry must stay last to mark its end.
const InternalCallEntry kSceneCalls[] = {
    SCENE_CALL("IsValidInternal", Scene_IsValidInternal),
    SCENE_CALL("GetIsDirtyInternal", Scene_GetIsDirtyInternal),
    SCENE_CALL("GetLoadingStateInternal", Scene_GetLoadingStateInternal),
    SCENE_CALL("GetIsLoadedInternal", Scene_GetIsLoadedInternal),
    SCENE_CALL("GetRootCountInternal", Scene_GetRootCountInternal),
    SCENE_CALL("GetRootGameObjectsInternal", Scene_GetRootGameObjectsInternal),
    SCENE_CALL("GetBuildIndexInternal", Scene_GetBuildIndexInternal),
    SCENE_CALL("GetPathInternal", Scene_GetPathInternal),
    SCENE_CALL("GetNameInternal", Scene_GetNameInternal),
    SCENE_CALL("GetGUIDInternal", Scene_GetGUIDInternal),
    SCENE_CALL("SetNameInternal", Scene_SetNameInternal),
    { nullptr, nullptr },
};
#undef SCENE_CALL

#define MANAGER_CALL(name, function) { "TovanEngine.SceneManagement.SceneManager::" name, reinterpret_cast<const void*>(function) }
const InternalCallEntry kSceneManagerCalls[] = {
    MANAGER_CALL("get_sceneCount", SceneManager_get_sceneCount),
    MANAGER_CALL("get_sceneCountInBuildSettings", SceneManager_get_sceneCountInBuildSettings),
    MANAGER_CALL("INTERNAL_CALL_GetActiveScene", SceneManager_INTERNAL_CALL_GetActiveScene),
    MANAGER_CALL("INTERNAL_CALL_SetActiveScene", SceneManager_INTERNAL_CALL_SetActiveScene),
    MANAGER_CALL("INTERNAL_CALL_GetSceneAt", SceneManager_INTERNAL_CALL_GetSceneAt),
    MANAGER_CALL("INTERNAL_CALL_GetSceneByBuildIndex", SceneManager_INTERNAL_CALL_GetSceneByBuildIndex),
    MANAGER_CALL("INTERNAL_CALL_GetSceneByName", SceneManager_INTERNAL_CALL_GetSceneByName),
    MANAGER_CALL("INTERNAL_CALL_GetSceneByPath", SceneManager_INTERNAL_CALL_GetSceneByPath),
    MANAGER_CALL("INTERNAL_CALL_CreateScene", SceneManager_INTERNAL_CALL_CreateScene),
    MANAGER_CALL("LoadSceneAsyncNameIndexInternal", SceneManager_LoadSceneAsyncNameIndexInternal),
    MANAGER_CALL("INTERNAL_CALL_UnloadSceneInternal", SceneManager_INTERNAL_CALL_UnloadSceneInternal),
    MANAGER_CALL("INTERNAL_CALL_UnloadSceneAsyncInternal", SceneManager_INTERNAL_CALL_UnloadSceneAsyncInternal),
    MANAGER_CALL("UnloadSceneNameIndexInternal", SceneManager_UnloadSceneNameIndexInternal),
    MANAGER_CALL("INTERNAL_CALL_MergeScenes", SceneManager_INTERNAL_CALL_MergeScenes),
    MANAGER_CALL("INTERNAL_CALL_MoveGameObjectToScene", SceneManager_INTERNAL_CALL_MoveGameObjectToScene),
    { nullptr, nullptr },
};
#undef MANAGER_CALL

// Holds calls of several script classes, so each entry spells out its full name instead of using a
// prefix macro.
const InternalCallEntry kSceneObjectCalls[] = {
    { "TovanEngine.SceneManagement.SceneUtility::GetBuildIndexByScenePath", reinterpret_cast<const void*>(SceneUtility_GetBuildIndexByScenePath) },
    { "TovanEngine.SceneManagement.SceneUtility::GetScenePathByBuildIndex", reinterpret_cast<const void*>(SceneUtility_GetScenePathByBuildIndex) },
    { "TovanEngine.GameObject::INTERNAL_get_scene", reinterpret_cast<const void*>(GameObject_INTERNAL_get_scene) },
    { "TovanEngine.Object::DontDestroyOnLoad", reinterpret_cast<const void*>(Object_DontDestroyOnLoad) },
    { "TovanEngine.Application::DontDestroyOnLoad", reinterpret_cast<const void*>(Object_DontDestroyOnLoad) },
    { nullptr, nullptr },
};
}

// Runs as a callback of the binding registration, and also brings in the async operation and
// resources calls, which have no callback installed here.
void RegisterSceneManagerBindings()
{
    RegisterInternalCallBlock(scene_bindings::kSceneCalls);
    RegisterInternalCallBlock(scene_bindings::kSceneManagerCalls);
    RegisterInternalCallBlock(scene_bindings::kSceneObjectCalls);
    RegisterAsyncOperationBindings();
    RegisterResourcesBindings();
}

// Only stores the callback; the tables are registered when it runs. Removal below passes the same
// function address, which identifies the entry.
void InstallSceneBindingBlocks() { AddBindingBlockRegistration(&RegisterSceneManagerBindings); }
void RemoveSceneBindingBlocks() { RemoveBindingBlockRegistration(&RegisterSceneManagerBindings); }
