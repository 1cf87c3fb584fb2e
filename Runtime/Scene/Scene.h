#pragma once
// A loaded (or created) scene's record: its identity, its loading state, the root transforms of
// the game objects that belong to it, and its four settings objects. Records are reference
// counted; the scene list, a loading list and a load operation may each hold one.
//
// Threads: main thread only (the reference count is atomic for the operations that hold one).
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/ObjectDefines.h"

class AwakeQueue;
class Object;
class Transform;
struct SceneRootLink;

enum class SceneLoadingState : int32_t
{
    NotLoaded = 0,
    Loading = 1,
    Loaded = 2,
    Unloading = 3,
};

// Load modes of a scene load.
enum SceneLoadMode : int32_t
{
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1,
    kSceneLoadFirstScene = 2,
};

enum SceneSettingsIndex : int32_t
{
    kSceneOcclusionCullingSettings = 0,
    kSceneRenderSettings = 1,
    kSceneLightmapSettings = 2,
    kSceneNavMeshSettings = 3,
    kSceneSettingsCount = 4,
};

class Scene
{
public:
    Scene(InstanceID handle, MemLabelIdentifier objectLabel, const core::string& path, const core::string& sharedAssetsPath,
        const GUID& guid, int32_t buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void Acquire() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the record.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

    InstanceID GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const GUID& GetGUID() const { return m_GUID; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    MemLabelIdentifier GetObjectMemoryLabel() const { return m_ObjectLabel; }
    SceneLoadingState GetLoadingState() const { return m_LoadingState; }
    void SetLoadingState(SceneLoadingState state) { m_LoadingState = state; }
    bool IsLoaded() const { return m_LoadingState == SceneLoadingState::Loaded; }
    uint64_t GetCullingMask() const { return m_CullingMask; }

    // Roots, in the order they were added. A transform already a root of some scene is left as
    // it is: callers take it out of its old scene first.
    void AddRootTransform(Transform& transform);
    void DetachRootTransforms();
    // Destroys the game object of the first root until no root is left.
    void DestroyRootGameObjects();
    size_t GetRootCount() const;
    // Visits the roots in order; the visitor must not change the list.
    template<class Visitor> void ForEachRoot(Visitor visitor) const;
    Transform* GetFirstRoot() const;
    // Appends the other scene's roots, in order, to this one's, and points them to this scene.
    void TakeRootsOf(Scene& source);

    void CollectSettingsObjects(const AwakeQueue& queue);
    void CreateDefaultSettingsObjects();
    void ApplySettingsObjects() const;
    void DestroySettingsObjects();
    InstanceID GetSettingsObjectID(int32_t index) const { return m_SettingsObjects[index]; }
    // Manager slots 24 to 27; null for a slot without an object.
    Object* GetSettingsObject(int32_t managerSlot) const;
    template<class Visitor> void ForEachSettingsObjectID(Visitor visitor) const
    {
        for (InstanceID id : m_SettingsObjects)
            if (id != kInstanceIDNone)
                visitor(id);
    }

private:
    friend struct SceneRootAccess;
    void CreateMissingSettingsObjects();

    MemLabelIdentifier m_ObjectLabel;
    std::atomic<int32_t> m_ReferenceCount{1};
    InstanceID m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    GUID m_GUID;
    int32_t m_BuildIndex;
    SceneLoadingState m_LoadingState = SceneLoadingState::NotLoaded;
    InstanceID m_SettingsObjects[kSceneSettingsCount] = {};
    SceneRootLink* m_FirstRoot = nullptr;
    SceneRootLink* m_LastRoot = nullptr;
    uint64_t m_CullingMask = 0x8000000000000000ull;
};

// The link a root transform keeps while it belongs to a scene. Transforms live below this layer,
// so the links are kept here, found by transform.
struct SceneRootLink
{
    SceneRootLink* previous;
    SceneRootLink* next;
    Transform* transform;
    Scene* scene;
};

// The scene whose root list holds the transform; null for a child or a transform of no scene.
Scene* GetSceneOfRoot(const Transform& transform);
// Unlinks the transform from its scene's roots, if it is in one.
void RemoveTransformFromScene(Transform& transform);
// The plain function behind the object model's hook for adding a root to a scene.
void AddRootTransformToScene(Scene* scene, Transform& transform);

template<class Visitor>
void Scene::ForEachRoot(Visitor visitor) const
{
    for (SceneRootLink* link = m_FirstRoot; link != nullptr; link = link->next)
        visitor(*link->transform);
}
