#pragma once
// Owns the list of scenes: those loaded from the build's scene files or from asset bundles, those
// created empty at run time, and the DontDestroyOnLoad scene that holds what survives scene
// changes. Starts scene loads and unloads, keeps the active scene and raises the scene events.
//
// Threads: main thread only; the preload thread never touches it.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Serialization/CollectReferences.h"

class AsyncOperation;
class LoadSceneOperation;
class Object;
class PreloadManagerOperation;
struct GUID;

struct SceneLoadInfo
{
    core::string scenePath;
    core::string sceneFile;
    core::string sharedAssetsPath;
    int32_t buildIndex = -1;
};

class SceneManager
{
public:
    SceneManager();
    virtual ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // ---- Loading ----
    Scene* LoadSceneSync(const core::string& path, const core::string& sceneFile, const core::string& sharedAssetsPath,
        const GUID& guid, int32_t buildIndex, SceneLoadMode mode);
    // The caller owns one reference on the operation.
    PreloadManagerOperation* LoadSceneAsync(const core::string& path, const core::string& sceneFile, const core::string& sharedAssetsPath,
        const GUID& guid, int32_t buildIndex, SceneLoadMode mode, bool mustCompleteNextFrame, Scene** outScene);
    // The scripting API's asynchronous load; null (with an error) for a scene the build lacks.
    PreloadManagerOperation* LoadSceneByNameOrIndex(const core::string& name, int32_t buildIndex, bool additive, bool mustCompleteNextFrame);
    PreloadManagerOperation* StartLoadSceneOperation(Scene& scene, const core::string& sceneFile, SceneLoadMode mode, bool mustCompleteNextFrame);

    Scene* CreateScene();
    Scene* CreateSceneAndActivate();
    void PushIntegratingScene(Scene& scene);
    void FinishSceneIntegration(Scene& scene, SceneLoadMode mode);

    // ---- Unloading ----
    bool CanUnloadScene(Scene& scene);
    // Refused while a physics callback runs: the destroy guard would keep every root alive, so
    // the scene would go and leave its objects behind.
    bool UnloadSceneSync(Scene& scene);
    // The caller owns one reference on the operation; null when the scene cannot be unloaded.
    PreloadManagerOperation* UnloadSceneAsync(Scene& scene);
    void UnloadSceneContents(Scene& scene);
    bool RemoveScene(Scene& scene);
    void UnloadAllLoadedScenes();
    void ReleaseLoadingScenes();

    // ---- Queries and changes ----
    virtual Scene* GetSceneByHandle(InstanceID handle);
    Scene* GetSceneByName(const core::string& name);
    Scene* GetSceneByPath(const core::string& path);
    Scene* GetSceneByBuildIndex(int32_t buildIndex);
    size_t GetSceneCount() const { return m_Scenes.size(); }
    Scene* GetSceneAt(size_t index) const { return m_Scenes[index]; }
    Scene* GetActiveScene();
    // The scene whose load is being integrated (the innermost one), else null.
    Scene* GetIntegratingScene() const { return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back(); }
    bool SetActiveScene(Scene& scene);
    bool DontDestroyOnLoad(Object& object);
    // Refuses (with an error) a scene merged into itself.
    virtual void MergeScenes(Scene& source, Scene& destination);
    void CollectDontDestroyOnLoadObjects(InstanceIDSet& ids);
    void CollectActiveOrLoadingScenes(dynamic_array<Scene*>& scenes);
    bool IsAssetBundleScene(const core::string& name);
    Scene& GetDontDestroyOnLoadScene() { return *m_DontDestroyOnLoadScene; }
    size_t GetLoadingSceneCount() const { return m_LoadingScenes.size(); }

private:
    void MakeActive(Scene* scene);

    dynamic_array<Scene*> m_Scenes;
    dynamic_array<Scene*> m_LoadingScenes;
    Scene* m_ActiveScene = nullptr;
    dynamic_array<Scene*> m_IntegratingScenes;
    Scene* m_DontDestroyOnLoadScene;
};

inline constexpr const char* kSynchronousUnloadInPhysicsCallback =
    "Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)";

// Resolves a scene name or build index to its files; false when the build has no such scene.
bool GetSceneLoadInfo(const core::string& name, int32_t buildIndex, SceneLoadInfo& info);

// Runtime initialiser and clean-up: the manager exists between them.
void CreateSceneManager();
void DestroySceneManager();
SceneManager& GetSceneManager();
SceneManager* GetSceneManagerPtr();


// The managed scene events; null until the scripting side installs them.
struct SceneManagedEvents
{
    void (*sceneLoaded)(InstanceID handle, int32_t mode) = nullptr;
    void (*sceneUnloaded)(InstanceID handle) = nullptr;
    void (*activeSceneChanged)(InstanceID previous, InstanceID next) = nullptr;
};
SceneManagedEvents& GetSceneManagedEvents();
