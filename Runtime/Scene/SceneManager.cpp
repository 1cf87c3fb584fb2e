/*
 * Lists the scenes and takes each through loading, activation and unloading. A load makes a
 * record, lists it and queues an operation; FinishSceneIntegration later marks the scene loaded,
 * makes it active if none is, and tells the scripts. The main list and the loading list each hold
 * a reference, so a loading scene carries both, while the active pointer and the integration stack
 * hold none. Unloading moves the active role to another loaded scene, destroys roots and settings
 * objects, and drops the list's reference last. Hooks put transforms that become roots into the
 * right scene.
 */
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/SceneRootHooks.h"
#include "Runtime/Objects/UnusedAssetMarking.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Scene/LoadSceneOperation.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/SceneSystemHooks.h"
#include "Runtime/Scene/UnloadSceneOperation.h"
#include "Runtime/Scene/UnloadUnusedAssetsOperation.h"
#include "Runtime/Unloading/AssetBundlesInterface.h"

namespace
{
// Null before CreateSceneManager and again from the start of the manager's destruction, so
// callbacks that can run at either time test it.
SceneManager* s_SceneManager = nullptr;

const char* const kDontDestroyOnLoadSceneName = "DontDestroyOnLoad";
// The objects a loaded scene's file creates are labelled as scene objects.
const MemLabelIdentifier kSceneObjectLabel = kMemBaseObject;

// Settings objects hang on no game object, so they are marked by id here to survive an
// unused-asset collection.
void ReportSettingsObjectsAsRoots(GarbageCollectorState& state)
{
    if (s_SceneManager == nullptr)
        return;
    for (size_t i = 0; i < s_SceneManager->GetSceneCount(); ++i)
        s_SceneManager->GetSceneAt(i)->ForEachSettingsObjectID([&](InstanceID id) { MarkObjectReachable(id, state); });
}

// Passes the native callback on to the scripts; an empty slot means there is nobody to tell.
void RaiseManagedSceneUnloaded(int32_t handle)
{
    if (GetSceneManagedEvents().sceneUnloaded != nullptr)
        GetSceneManagedEvents().sceneUnloaded(handle);
}

void RaiseManagedActiveSceneChanged(int32_t previous, int32_t next)
{
    if (GetSceneManagedEvents().activeSceneChanged != nullptr)
        GetSceneManagedEvents().activeSceneChanged(previous, next);
}

// A full callback table is reported and the manager carries on without that callback.
void RegisterOrComplain(bool registered)
{
    if (!registered)
        ErrorString("Callback registration failed. Increase kMaxCallback.");
}

// Lets an active-scene change report "no scene" on either side as kInstanceIDNone.
InstanceID HandleOf(const Scene* scene)
{
    return scene != nullptr ? scene->GetHandle() : kInstanceIDNone;
}

// A transform that became a root joins the scene of the tree it left; else, while a load is
// being integrated, the scene being loaded (an additive load's roots belong to it, not to the
// active scene); else the active scene.
void OnTransformBecameRoot(Transform& transform, Transform* formerTopmostAncestor)
{
    if (s_SceneManager == nullptr)
        return;
    // The former tree is asked through its topmost transform, since only roots have a link to
    // their scene.
    Scene* scene = formerTopmostAncestor != nullptr ? GetSceneOfRoot(*formerTopmostAncestor) : nullptr;
    if (scene == nullptr)
        scene = s_SceneManager->GetIntegratingScene();
    if (scene == nullptr)
        scene = s_SceneManager->GetActiveScene();
    AddRootTransformToScene(scene, transform);
}

void OnTransformLeftRoots(Transform& transform)
{
    RemoveTransformFromScene(transform);
}

// The game object of the transform, its components, its children's, and whatever they reference.
void CollectHierarchyAndReferences(Transform& root, InstanceIDSet& ids)
{
    // An explicit stack in place of recursion, so a deep hierarchy cannot exhaust the call stack.
    // Children come off last first, which does not matter because the ids go into a set.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (GameObject* go = transform->GetGameObjectPtr())
        {
            CollectReferencedInstanceIDs(PPtr<Object>(go), ids);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                if (Component* component = go->GetComponentPtrAtIndex(i))
                    CollectReferencedInstanceIDs(PPtr<Object>(component), ids);
        }
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            pending.push_back(&transform->GetChild(i));
    }
}

bool EqualsIgnoringCase(const core::string& a, const core::string& b)
{
    return a.size() == b.size() && StrICmp(a.c_str(), b.c_str()) == 0;
}

// Each record gets a newly allocated id as its handle, so two loads of the same path stay
// distinct. The caller owns the first reference and normally hands it to m_Scenes.
Scene* NewScene(MemLabelIdentifier objectLabel, const core::string& path, const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex)
{
    return TOVAN_NEW(Scene, kMemSceneManager)(AllocateInstanceId(), objectLabel, path, sharedAssetsPath, guid, buildIndex);
}

// Takes out the pointer only. The reference the list held is then the caller's to release, and the
// return value says whether there was one.
bool RemoveFromArray(dynamic_array<Scene*>& scenes, Scene& scene)
{
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        if (scenes[i] == &scene)
        {
            scenes.erase(scenes.begin() + i);
            return true;
        }
    }
    return false;
}

bool Contains(const dynamic_array<Scene*>& scenes, const Scene& scene)
{
    for (Scene* s : scenes)
        if (s == &scene)
            return true;
    return false;
}
}

// Built on the first call and independent of the manager, so the slots can be filled before a
// manager exists and outlive it.
SceneManagedEvents& GetSceneManagedEvents()
{
    static SceneManagedEvents s_Events;
    return s_Events;
}

SceneManager::SceneManager()
    : m_Scenes(kMemDynamicArray)
    , m_LoadingScenes(kMemDynamicArray)
    , m_IntegratingScenes(kMemDynamicArray)
{
    // This scene stays out of m_Scenes. Loops over the list therefore never count, unload or
    // activate it, and GetSceneByHandle has to check it separately.
    m_DontDestroyOnLoadScene = NewScene(kMemSceneManager, kDontDestroyOnLoadSceneName, core::string(), GUID(), -1);
    m_DontDestroyOnLoadScene->SetLoadingState(SceneLoadingState::Loaded);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    RegisterOrComplain(callbacks.collectUnusedAssetRoots.Register(&ReportSettingsObjectsAsRoots));
    RegisterOrComplain(callbacks.didUnloadScene.Register(&RaiseManagedSceneUnloaded));
    RegisterOrComplain(callbacks.didChangeActiveScene.Register(&RaiseManagedActiveSceneChanged));
}

SceneManager::~SceneManager()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // Unregistered before any scene is released, so no callback reaches a manager that is half
    // gone.
    callbacks.collectUnusedAssetRoots.Unregister(&ReportSettingsObjectsAsRoots);
    callbacks.didUnloadScene.Unregister(&RaiseManagedSceneUnloaded);
    callbacks.didChangeActiveScene.Unregister(&RaiseManagedActiveSceneChanged);
    m_DontDestroyOnLoadScene->Release();
    // What is left of the scene list goes with the manager.
    for (Scene* scene : m_LoadingScenes)
        scene->Release();
    for (Scene* scene : m_Scenes)
        scene->Release();
}

// ---- Loading ----------------------------------------------------------------------------------------

bool GetSceneLoadInfo(const core::string& name, int32_t buildIndex, SceneLoadInfo& info)
{
    info = SceneLoadInfo();
    BuildSettings* settings = GetBuildSettingsPtr();
    size_t sceneCount = settings != nullptr ? settings->scenes.size() : 0;
    // A build index other than -1 decides alone, and the name is then ignored.
    if (buildIndex != -1)
    {
        info.buildIndex = buildIndex;
        // The unsigned cast covers both ends: -2 becomes 4294967294 and fails the same test as an
        // index past the end.
        if (uint32_t(buildIndex) >= sceneCount)
            return false;
        info.scenePath = settings->scenes[size_t(buildIndex)];
        info.sceneFile = settings->GetLevelPathName(buildIndex);
    }
    else
    {
        core::string bundlePath;
        core::string bundleFile;
        // Bundles are asked before the build settings, so a bundle's scene wins over a build scene
        // that answers to the same name.
        if (GetAssetBundles().FindSceneFile(name.c_str(), bundlePath, bundleFile) && IsAssetBundleStream(bundleFile))
        {
            info.scenePath = bundlePath;
            info.sceneFile = bundleFile;
            info.sharedAssetsPath = bundleFile + ".sharedAssets";
            return true;
        }
        info.buildIndex = settings != nullptr ? settings->GetSceneIndex(name) : -1;
        if (info.buildIndex >= 0 && size_t(info.buildIndex) < sceneCount)
        {
            info.scenePath = settings->scenes[size_t(info.buildIndex)];
            info.sceneFile = settings->GetLevelPathName(info.buildIndex);
        }
    }
    if (info.scenePath.empty() && info.sceneFile.empty())
        return false;
    // Build scenes have numbered shared assets: index 2 gives "sharedassets2.assets". Bundle
    // scenes returned earlier with a name made from their own file.
    info.sharedAssetsPath = FormatString("sharedassets%d.assets", info.buildIndex);
    return true;
}

PreloadManagerOperation* SceneManager::LoadSceneByNameOrIndex(const core::string& name, int32_t buildIndex, bool additive, bool mustCompleteNextFrame)
{
    SceneLoadInfo info;
    if (GetSceneLoadInfo(name, buildIndex, info))
    {
        Scene* scene = nullptr;
        return LoadSceneAsync(info.scenePath, info.sceneFile, info.sharedAssetsPath, GUID(), info.buildIndex,
            additive ? kSceneLoadAdditive : kSceneLoadSingle, mustCompleteNextFrame, &scene);
    }
    // The index is tested first, as in the lookup, so the message names the argument that was
    // really used.
    if (buildIndex >= 0)
        ErrorStringFormat("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\n"
                          "To add a scene to the build settings use the menu File->Build Settings...", buildIndex);
    else if (!name.empty())
        ErrorStringFormat("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\n"
                          "To add a scene to the build settings use the menu File->Build Settings...", name.c_str());
    else
        ErrorStringFormat("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
    return nullptr;
}

// Queues the load like an asynchronous one, then blocks until the whole queue is done, so jobs
// queued earlier finish in this call too.
Scene* SceneManager::LoadSceneSync(const core::string& path, const core::string& sceneFile, const core::string& sharedAssetsPath,
    const GUID& guid, int32_t buildIndex, SceneLoadMode mode)
{
    Scene* scene = NewScene(kSceneObjectLabel, path, sharedAssetsPath, guid, buildIndex);
    m_Scenes.push_back(scene);
    PreloadManagerOperation* operation = StartLoadSceneOperation(*scene, sceneFile, mode, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // Gives up the creation reference that StartLoadSceneOperation passed on. The returned scene
    // is held by m_Scenes, not by the caller.
    operation->Release();
    return scene;
}

PreloadManagerOperation* SceneManager::LoadSceneAsync(const core::string& path, const core::string& sceneFile, const core::string& sharedAssetsPath,
    const GUID& guid, int32_t buildIndex, SceneLoadMode mode, bool mustCompleteNextFrame, Scene** outScene)
{
    Scene* scene = NewScene(kSceneObjectLabel, path, sharedAssetsPath, guid, buildIndex);
    // Listed before the load starts, so lookups by path or handle find the scene while it is still
    // loading.
    m_Scenes.push_back(scene);
    if (outScene != nullptr)
        *outScene = scene;
    return StartLoadSceneOperation(*scene, sceneFile, mode, mustCompleteNextFrame);
}

// Hands the creation reference of the operation to the caller, who must release it; the queue
// holds its own.
PreloadManagerOperation* SceneManager::StartLoadSceneOperation(Scene& scene, const core::string& sceneFile, SceneLoadMode mode, bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation = TOVAN_NEW(LoadSceneOperation, kMemFile)(kMemFile);
    operation->SetScene(scene, sceneFile, mode, mustCompleteNextFrame);
    // State, reference and loading list are all in place before the operation is queued. The
    // Loading state is also what makes UnloadAllLoadedScenes keep this scene when a single load
    // clears the others.
    scene.SetLoadingState(SceneLoadingState::Loading);
    scene.Acquire();
    m_LoadingScenes.push_back(&scene);
    GetPreloadManager().AddToQueue(operation);
    // Unused assets go right after the new scene is in place.
    if (mode == kSceneLoadSingle)
        CreateUnloadUnusedAssetsOperation(true)->Release();
    return operation;
}

// No operation is involved: the scene is complete and loaded on return, but not active. m_Scenes
// owns the record.
Scene* SceneManager::CreateScene()
{
    Scene* scene = NewScene(kMemSceneManager, core::string(), core::string(), GUID(), -1);
    m_Scenes.push_back(scene);
    scene->CreateDefaultSettingsObjects();
    scene->SetLoadingState(SceneLoadingState::Loaded);
    return scene;
}

Scene* SceneManager::CreateSceneAndActivate()
{
    Scene* scene = CreateScene();
    SetActiveScene(*scene);
    return scene;
}

void SceneManager::PushIntegratingScene(Scene& scene)
{
    // A stack, so that an integration begun inside another one finishes first. It takes no
    // reference.
    m_IntegratingScenes.push_back(&scene);
}

void SceneManager::FinishSceneIntegration(Scene& scene, SceneLoadMode mode)
{
    // The scene on top of the stack is the one finished; the argument counts only when nothing was
    // pushed.
    Scene* top = m_IntegratingScenes.empty() ? &scene : m_IntegratingScenes.back();
    top->SetLoadingState(SceneLoadingState::Loaded);
    // The operation still holds the scene, so dropping the loading list's reference keeps it.
    if (RemoveFromArray(m_LoadingScenes, *top))
        top->Release();
    if (!m_IntegratingScenes.empty())
        m_IntegratingScenes.pop_back();
    // After a single load has cleared the active scene, this makes the new one active; an additive
    // load beside an active scene changes nothing.
    if (m_ActiveScene == nullptr && top->IsLoaded())
        MakeActive(top);
    // Raised last, so a script handler sees the scene loaded, off the stack and, where it applies,
    // active.
    if (GetSceneManagedEvents().sceneLoaded != nullptr)
        GetSceneManagedEvents().sceneLoaded(top->GetHandle(), mode);
}

// ---- Unloading --------------------------------------------------------------------------------------

bool SceneManager::CanUnloadScene(Scene& scene)
{
    // The DontDestroyOnLoad scene is not in the list, so it is refused here.
    if (!Contains(m_Scenes, scene))
        return false;
    switch (scene.GetLoadingState())
    {
        case SceneLoadingState::NotLoaded: return true;
        case SceneLoadingState::Loading:
        case SceneLoadingState::Unloading: return false;
        case SceneLoadingState::Loaded: break;
    }
    // The scene is itself loaded and listed, so a count of 1 means it is the only one. A scene
    // still loading does not count: with A loaded and B loading, A cannot be unloaded yet.
    size_t loaded = 0;
    for (Scene* s : m_Scenes)
        loaded += s->IsLoaded() ? 1 : 0;
    if (loaded == 1)
    {
        WarningStringFormat("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                            "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
            scene.GetPath().c_str(), scene.GetBuildIndex());
        return false;
    }
    return true;
}

bool SceneManager::UnloadSceneSync(Scene& scene)
{
    if ((GetDestroyGuardFlags() & kDestroyGuardPhysicsOrAnimationCallback) != 0)
    {
        ErrorString(kSynchronousUnloadInPhysicsCallback);
        return false;
    }
    if (!CanUnloadScene(scene))
        return false;
    // Set before anything is destroyed, so a handler that asks to unload the same scene again is
    // refused by CanUnloadScene.
    scene.SetLoadingState(SceneLoadingState::Unloading);
    UnloadSceneContents(scene);
    // This may free the record, so the scene must not be used after it.
    RemoveScene(scene);
    return true;
}

PreloadManagerOperation* SceneManager::UnloadSceneAsync(Scene& scene)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    // The operation gets the handle, not the pointer, and so holds no reference to the scene.
    UnloadSceneOperation* operation = TOVAN_NEW(UnloadSceneOperation, kMemDefault)(kMemDefault, scene.GetHandle());
    // Changed now rather than when the operation runs. A second request returns null, and with two
    // loaded scenes the other one already counts as the last and cannot be unloaded too.
    scene.SetLoadingState(SceneLoadingState::Unloading);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void SceneManager::UnloadSceneContents(Scene& scene)
{
    // The successor, the first other loaded scene in list order, is made active before anything is
    // destroyed, so its settings objects replace this scene's in the manager context while those
    // still exist.
    if (m_ActiveScene == &scene)
    {
        Scene* next = nullptr;
        for (Scene* s : m_Scenes)
        {
            if (s != &scene && s->IsLoaded())
            {
                next = s;
                break;
            }
        }
        if (next != nullptr)
            MakeActive(next);
        else
            m_ActiveScene = nullptr;
    }
    scene.DestroyRootGameObjects();
    // Listeners run between the two steps: the roots are gone, but the record and its settings
    // objects are still there.
    GetGlobalCallbacks().didUnloadScene.Invoke(scene.GetHandle());
    scene.DestroySettingsObjects();
    scene.SetLoadingState(SceneLoadingState::NotLoaded);
}

bool SceneManager::RemoveScene(Scene& scene)
{
    if (!RemoveFromArray(m_Scenes, scene))
        return false;
    // Drops the list's reference, which frees the record unless someone else holds one.
    scene.Release();
    return true;
}

void SceneManager::UnloadAllLoadedScenes()
{
    // All listeners are told before any scene is touched, so each handler still finds the full
    // list.
    for (Scene* scene : m_Scenes)
        if (scene->IsLoaded())
            GetGlobalCallbacks().didUnloadScene.Invoke(scene->GetHandle());
    dynamic_array<Scene*> kept(kMemDynamicArray);
    for (Scene* scene : m_Scenes)
    {
        // A scene being loaded is the one that replaces the others, so it moves to the new list
        // with its reference.
        if (scene->GetLoadingState() == SceneLoadingState::Loading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->IsLoaded())
        {
            scene->DestroySettingsObjects();
            // Roots are only detached here, not destroyed; their game objects are left to the
            // caller.
            scene->DetachRootTransforms();
        }
        scene->Release();
    }
    m_Scenes.swap(kept);
    m_ActiveScene = nullptr;
}

// Abandons the loads in progress. It goes straight to UnloadSceneContents because CanUnloadScene
// refuses a scene in the Loading state.
void SceneManager::ReleaseLoadingScenes()
{
    dynamic_array<Scene*> loading(kMemDynamicArray);
    // Swapped out first, so handlers that run during the unload cannot change the array being
    // walked.
    loading.swap(m_LoadingScenes);
    for (Scene* scene : loading)
    {
        UnloadSceneContents(*scene);
        RemoveScene(*scene);
        // The loading list's reference goes last: it keeps the record valid through RemoveScene,
        // which drops the other one.
        scene->Release();
    }
}

// ---- Queries and changes ------------------------------------------------------------------------------

Scene* SceneManager::GetSceneByHandle(InstanceID handle)
{
    for (Scene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return m_DontDestroyOnLoadScene->GetHandle() == handle ? m_DontDestroyOnLoadScene : nullptr;
}

Scene* SceneManager::GetSceneByName(const core::string& name)
{
    // A name with a slash is compared with the whole scene name, one without only with its last
    // part: "intro" finds a scene named "Levels/Intro", and "Other/Intro" does not. Case is
    // ignored and the first match wins.
    bool isPath = name.find('/') != core::string::npos;
    for (Scene* scene : m_Scenes)
    {
        const core::string& candidate = isPath ? scene->GetName() : GetLastPathComponent(scene->GetName());
        if (EqualsIgnoringCase(candidate, name))
            return scene;
    }
    return nullptr;
}

// Unlike the lookup by name, this needs an exact match. If a path is loaded twice, the earlier
// entry in the list is returned.
Scene* SceneManager::GetSceneByPath(const core::string& path)
{
    for (Scene* scene : m_Scenes)
        if (scene->GetPath() == path)
            return scene;
    return nullptr;
}

// Scenes made by CreateScene have index -1, so -1 returns the first scene with that index rather
// than nothing.
Scene* SceneManager::GetSceneByBuildIndex(int32_t buildIndex)
{
    for (Scene* scene : m_Scenes)
        if (scene->GetBuildIndex() == buildIndex)
            return scene;
    return nullptr;
}

Scene* SceneManager::GetActiveScene()
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    // While a load runs with no active scene, the scene being integrated stands in for it.
    return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
}

void SceneManager::MakeActive(Scene* scene)
{
    Scene* previous = m_ActiveScene;
    // The pointer and the settings change before the callback, so listeners that ask for the
    // active scene get the new one.
    m_ActiveScene = scene;
    if (scene != nullptr)
        scene->ApplySettingsObjects();
    GetGlobalCallbacks().didChangeActiveScene.Invoke(HandleOf(previous), HandleOf(scene));
}

bool SceneManager::SetActiveScene(Scene& scene)
{
    // False also means that the scene was already active; no callback is raised then.
    if (!scene.IsLoaded() || m_ActiveScene == &scene)
        return false;
    MakeActive(&scene);
    return true;
}

bool SceneManager::DontDestroyOnLoad(Object& object)
{
    GameObject* go = nullptr;
    if (object.Is<GameObject>())
        go = static_cast<GameObject*>(&object);
    else if (object.Is<Component>())
        go = static_cast<Component&>(object).GetGameObjectPtr();
    if (go == nullptr)
        return false;
    Transform* transform = go->QueryComponent<Transform>();
    // A child goes with its parent's scene and cannot be moved alone, so only a root is accepted.
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // The removal must come first: AddRootTransform ignores a transform that is still a root, and
    // the object would stay in its old scene.
    RemoveTransformFromScene(*transform);
    m_DontDestroyOnLoadScene->AddRootTransform(*transform);
    return true;
}

void SceneManager::MergeScenes(Scene& source, Scene& destination)
{
    // Merging a scene into itself would move its roots onto itself and then unload the scene it
    // was meant to keep.
    if (&source == &destination)
    {
        ErrorString("Cannot merge a scene into itself");
        return;
    }
    // The roots move before the unload, which would otherwise destroy them with the source.
    destination.TakeRootsOf(source);
    GetGlobalCallbacks().didMergeScenes.Invoke(source.GetHandle(), destination.GetHandle());
    // When the unload is refused, for example because the source is still loading, the source
    // stays listed without its roots.
    if (CanUnloadScene(source))
    {
        source.SetLoadingState(SceneLoadingState::Unloading);
        UnloadSceneContents(source);
        RemoveScene(source);
    }
}

void SceneManager::CollectDontDestroyOnLoadObjects(InstanceIDSet& ids)
{
    // The result replaces whatever the set held, unlike CollectActiveOrLoadingScenes, which
    // appends.
    ids.clear();
    m_DontDestroyOnLoadScene->ForEachRoot([&](Transform& root) { CollectHierarchyAndReferences(root, ids); });
}

void SceneManager::CollectActiveOrLoadingScenes(dynamic_array<Scene*>& scenes)
{
    // Scenes being unloaded are included too. The pointers carry no reference, so they hold only
    // while the scenes stay listed.
    for (Scene* scene : m_Scenes)
        if (scene->GetLoadingState() != SceneLoadingState::NotLoaded)
            scenes.push_back(scene);
}

bool SceneManager::IsAssetBundleScene(const core::string& name)
{
    core::string path;
    core::string file;
    return GetAssetBundles().FindSceneFile(name.c_str(), path, file) && IsAssetBundleStream(file);
}

// ---- The global manager and the first scene -------------------------------------------------------

void CreateSceneManager()
{
    if (s_SceneManager != nullptr)
        return;
    // The manager exists before its hooks are installed, so the first transform they report has a
    // scene list to go to.
    s_SceneManager = TOVAN_NEW(SceneManager, kMemSceneManager)();
    SceneRootHooks& hooks = GetSceneRootHooks();
    InstallHook(hooks.becameRoot, &OnTransformBecameRoot);
    InstallHook(hooks.leftRoots, &OnTransformLeftRoots);
    InstallSceneSystemHooks();
}

void DestroySceneManager()
{
    if (s_SceneManager == nullptr)
        return;
    ClearSceneSystemHooks();
    SceneRootHooks& hooks = GetSceneRootHooks();
    ClearHook(hooks.becameRoot);
    ClearHook(hooks.leftRoots);
    // The global pointer is cleared before the delete, so code that runs during destruction finds
    // no manager instead of one being torn down.
    SceneManager* manager = s_SceneManager;
    s_SceneManager = nullptr;
    TOVAN_DELETE(manager, kMemSceneManager);
}

SceneManager& GetSceneManager()
{
    // Valid only between CreateSceneManager and DestroySceneManager; code that may run outside
    // that span uses GetSceneManagerPtr and tests for null.
    return *s_SceneManager;
}

SceneManager* GetSceneManagerPtr()
{
    return s_SceneManager;
}

