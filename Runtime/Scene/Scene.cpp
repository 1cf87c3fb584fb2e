/*
 * Keeps a scene's root transforms as a doubly linked list and its settings objects as instance ids
 * in four fixed slots. Each root has one link, found by transform, that names its scene; adding
 * appends at the tail, and removal unlinks before it destroys the link. Settings objects are
 * picked from an awake queue or produced with defaults, and take effect only when
 * ApplySettingsObjects puts them into the manager context. The record deletes itself with its last
 * reference.
 */
#include "Runtime/Scene/Scene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/SceneRootTable.h"

namespace
{
// The class each settings slot takes, from the manager context's table: null when the class is
// not part of the program (then the scene has no such object).
const RTTI* SettingsClass(int32_t index)
{
    // The four slots follow each other in the context, so index 3 is the first settings slot plus
    // 3: 24 + 3 = 27.
    return GetManagerContext().managerTypes[kOcclusionCullingSettingsSlot + index];
}
}

// The name comes from the path, so "Levels/Intro.scene" gives "Intro". The count starts at 1, and
// that reference belongs to whoever created the record.
Scene::Scene(InstanceID handle, MemLabelIdentifier objectLabel, const core::string& path, const core::string& sharedAssetsPath,
    const GUID& guid, int32_t buildIndex)
    : m_ObjectLabel(objectLabel)
    , m_Handle(handle)
    , m_Path(path)
    , m_Name(RemovePathExtension(GetLastPathComponent(path)))
    , m_SharedAssetsPath(sharedAssetsPath)
    , m_GUID(guid)
    , m_BuildIndex(buildIndex)
{
}

Scene::~Scene()
{
    // A record that goes while roots still point to it must not leave dangling links.
    DetachRootTransforms();
}

void Scene::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Scene* self = this;
    TOVAN_DELETE(self, kMemSceneManager);
}

// ---- Roots ----------------------------------------------------------------------------------------

void Scene::AddRootTransform(Transform& transform)
{
    // One link per transform: a second one would leave it in two lists, so a transform that is
    // already a root is ignored, even if its scene is a different one.
    if (FindSceneRootLink(transform) != nullptr)
        return;
    SceneRootLink* link = CreateSceneRootLink(transform);
    link->scene = this;
    link->previous = m_LastRoot;
    link->next = nullptr;
    if (m_LastRoot != nullptr)
        m_LastRoot->next = link;
    else
        m_FirstRoot = link;
    m_LastRoot = link;
    // Listeners run after the list is complete, so they can walk it and find the new root at its
    // end.
    if (GameObject* go = transform.GetGameObjectPtr())
        GetGlobalCallbacks().didAddRootToScene.Invoke(*go);
}

// Reaches the private list ends as a friend of Scene. The link's own pointers keep their old
// values, so the caller must destroy it or relink it at once.
void SceneRootAccess::Unlink(SceneRootLink& link)
{
    Scene& scene = *link.scene;
    if (link.previous != nullptr)
        link.previous->next = link.next;
    else
        scene.m_FirstRoot = link.next;
    if (link.next != nullptr)
        link.next->previous = link.previous;
    else
        scene.m_LastRoot = link.previous;
}

// Does nothing for a transform that is no root, so callers need not test first.
void RemoveTransformFromScene(Transform& transform)
{
    SceneRootLink* link = FindSceneRootLink(transform);
    if (link == nullptr)
        return;
    SceneRootAccess::Unlink(*link);
    DestroySceneRootLink(transform);
}

Scene* GetSceneOfRoot(const Transform& transform)
{
    SceneRootLink* link = FindSceneRootLink(transform);
    return link != nullptr ? link->scene : nullptr;
}

void AddRootTransformToScene(Scene* scene, Transform& transform)
{
    if (scene != nullptr)
        scene->AddRootTransform(transform);
}

void Scene::DetachRootTransforms()
{
    // Each removal moves m_FirstRoot on, so the loop reads it anew rather than follow a link that
    // has just been destroyed.
    while (m_FirstRoot != nullptr)
        RemoveTransformFromScene(*m_FirstRoot->transform);
}

void Scene::DestroyRootGameObjects()
{
    while (m_FirstRoot != nullptr)
    {
        // Destroying the object may free the transform. Afterwards only its address is compared,
        // and it is used again only if the list still starts with it.
        Transform& root = *m_FirstRoot->transform;
        // A root without a game object goes by itself rather than outlive its scene.
        GameObject* go = root.GetGameObjectPtr();
        if (go != nullptr)
            DestroyObjectChecked(go, false);
        else
            DestroyObjectChecked(&root, false);
        // A root whose destruction was refused would stay at the front for ever: take it out of
        // the list instead.
        if (m_FirstRoot != nullptr && m_FirstRoot->transform == &root)
            RemoveTransformFromScene(root);
    }
}

size_t Scene::GetRootCount() const
{
    size_t count = 0;
    for (SceneRootLink* link = m_FirstRoot; link != nullptr; link = link->next)
        ++count;
    return count;
}

Transform* Scene::GetFirstRoot() const
{
    return m_FirstRoot != nullptr ? m_FirstRoot->transform : nullptr;
}

// Splices the whole list in constant time, after one pass to repoint the links. With roots A, B
// here and C, D in the source, the result is A, B, C, D and an empty source. didAddRootToScene is
// not raised for the moved roots.
void Scene::TakeRootsOf(Scene& source)
{
    if (&source == this || source.m_FirstRoot == nullptr)
        return;
    for (SceneRootLink* link = source.m_FirstRoot; link != nullptr; link = link->next)
        link->scene = this;
    source.m_FirstRoot->previous = m_LastRoot;
    if (m_LastRoot != nullptr)
        m_LastRoot->next = source.m_FirstRoot;
    else
        m_FirstRoot = source.m_FirstRoot;
    m_LastRoot = source.m_LastRoot;
    source.m_FirstRoot = nullptr;
    source.m_LastRoot = nullptr;
}

// ---- Settings objects ---------------------------------------------------------------------------------

void Scene::CollectSettingsObjects(const AwakeQueue& queue)
{
    for (InstanceID& id : m_SettingsObjects)
        id = kInstanceIDNone;
    const dynamic_array<AwakeQueueItem>& managers = queue.GetList(kAwakeQueueGameManagers);
    for (int32_t index = 0; index < kSceneSettingsCount; ++index)
    {
        const RTTI* type = SettingsClass(index);
        for (const AwakeQueueItem& item : managers)
        {
            if (item.type != type)
                continue;
            InstanceID& stored = m_SettingsObjects[index];
            // The first live object of a class keeps the slot; a further one is reported and not
            // stored. An id whose object is gone counts as free.
            if (stored == kInstanceIDNone || FindObjectInIdMap(stored) == nullptr)
                stored = item.instanceID;
            else
                ErrorStringFormat("Multiple managers are loaded of type: %s", type->className);
        }
    }
    CreateMissingSettingsObjects();
}

void Scene::CreateDefaultSettingsObjects()
{
    for (InstanceID& id : m_SettingsObjects)
        id = kInstanceIDNone;
    CreateMissingSettingsObjects();
}

// Fills only the slots without a live object, so it can follow a partial load without replacing
// what the scene brought.
void Scene::CreateMissingSettingsObjects()
{
    for (int32_t index = 0; index < kSceneSettingsCount; ++index)
    {
        InstanceID& id = m_SettingsObjects[index];
        if (id != kInstanceIDNone && FindObjectInIdMap(id) != nullptr)
            continue;
        const RTTI* type = SettingsClass(index);
        Object* object = type != nullptr ? Object::Produce(type, type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault) : nullptr;
        if (object == nullptr)
        {
            id = kInstanceIDNone;
            continue;
        }
        // A produced object has no file data to read, so it is reset to defaults and awakened
        // before it is named and stored.
        ResetAndAwakeFromLoad(*object);
        object->SetName(type->className);
        id = object->GetInstanceID();
    }
}

void Scene::ApplySettingsObjects() const
{
    // All four slots are written, so one without an object here is cleared and does not keep the
    // previous scene's.
    for (int32_t index = 0; index < kSceneSettingsCount; ++index)
        SetManagerInContext(kOcclusionCullingSettingsSlot + index, DereferenceInstanceID(m_SettingsObjects[index]));
}

void Scene::DestroySettingsObjects()
{
    for (InstanceID& id : m_SettingsObjects)
    {
        // Looks only among objects in memory, so nothing is loaded just to be destroyed.
        if (Object* object = FindObjectInIdMap(id))
            DestroyObjectChecked(object, false);
        id = kInstanceIDNone;
    }
}

Object* Scene::GetSettingsObject(int32_t managerSlot) const
{
    int32_t index = managerSlot - kOcclusionCullingSettingsSlot;
    if (index < 0 || index >= kSceneSettingsCount)
        return nullptr;
    return DereferenceInstanceID(m_SettingsObjects[index]);
}
