/*
 * Destroys game objects by instance id in two passes, roots before the rest, and afterwards
 * invokes didDestroySceneObjects. The scene path first finishes pending graphics jobs, gathers the
 * ids of what must go, and prints the time taken. Ids link the steps because destroying one object
 * can take others with it, which would leave stored pointers dangling.
 */
#include "Platform/LinuxWindow/SceneObjectDestruction.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include <ctime>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"

namespace
{
int64_t WallClockNanoseconds()
{
    // The seconds are widened to 64 bits before the multiplication, so 2 s and 5 ns give
    // 2000000005 without overflow.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A GameObject without a Transform does not count as a root, so the second pass deals with it.
// Null is accepted because an id may no longer resolve.
bool IsRootGameObject(Object* object)
{
    if (object == nullptr || !object->Is<GameObject>())
        return false;
    Transform* transform = static_cast<GameObject*>(object)->QueryComponent<Transform>();
    return transform != nullptr && transform->GetParent() == nullptr;
}

// Roots first, each taking its hierarchy with it; the second pass finds what is left.
void DestroyInTwoPasses(const dynamic_array<int32_t>& ids)
{
    for (int32_t id : ids)
    {
        Object* object = FindObjectInIdMap(id);
        if (IsRootGameObject(object))
            DestroyObjectChecked(object);
    }
    // Each id is looked up again, since the first pass has already destroyed the children of the
    // roots.
    for (int32_t id : ids)
        DestroyObjectChecked(FindObjectInIdMap(id));
}
}

void CollectSceneGameObjectIds(dynamic_array<int32_t>& ids)
{
    // These pointers are used only until the ids are copied out; nothing is destroyed while the
    // loop runs.
    dynamic_array<Object*, 16> objects;
    Object::FindObjectsOfType(GameObject::GetTypeStatic(), objects, true);
    for (Object* object : objects)
        if (!object->IsPersistent() && (object->GetHideFlags() & kHideFlagsSurviveSceneUnload) == 0)
            ids.push_back(object->GetInstanceID());
}

void DestroyObjectsById(const dynamic_array<int32_t>& ids)
{
    DestroyInTwoPasses(ids);
    GetGlobalCallbacks().didDestroySceneObjects.Invoke();
}

void DestroySceneGameObjects()
{
    GfxDeviceFinishPendingJobs();
    int64_t start = WallClockNanoseconds();
    dynamic_array<int32_t> ids;
    CollectSceneGameObjectIds(ids);
    DestroyInTwoPasses(ids);
    GetGlobalCallbacks().didDestroySceneObjects.Invoke();
    // Nanoseconds to seconds to milliseconds: a difference of 2500000 prints as 2.5.
    PrintConsole("UnloadTime: %f ms\n", double(WallClockNanoseconds() - start) * 1e-9 * 1000.0);
}
