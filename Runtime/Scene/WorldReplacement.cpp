/*
 * Empties the world ahead of a single scene load by gathering the game objects to destroy,
 * destroying them in two passes, and then dropping the scenes and telling listeners.
 */
#include "Runtime/Scene/WorldReplacement.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Scene/SceneManager.h"

void DestroyWorldForSceneLoad()
{
    uint64_t start = GetPreloadClockNanoseconds();
    SceneLoadingServices& services = GetSceneLoadingServices();
    if (services.waitForGraphicsJobs != nullptr)
        services.waitForGraphicsJobs();

    dynamic_array<Object*, 16> all;
    Object::FindObjectsOfType(GameObject::GetTypeStatic(), all);
    // Ids are kept instead of pointers because destroying a root also destroys its children, which
    // may be later in this list. Their lookup then gives null and they are skipped.
    dynamic_array<InstanceID> doomed(kMemTempAlloc);
    for (Object* object : all)
        if (!object->IsPersistent() && (object->GetHideFlags() & kKeepAcrossSceneLoadHideFlag) == 0)
            doomed.push_back(object->GetInstanceID());

    // Roots first, so that each hierarchy goes in one piece; then whatever is left.
    for (InstanceID id : doomed)
    {
        GameObject* go = static_cast<GameObject*>(FindObjectInIdMap(id));
        if (go == nullptr)
            continue;
        Transform* transform = go->QueryComponent<Transform>();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectChecked(go, false);
    }
    // Catches objects the first pass left alone because they have a parent, such as an unkept
    // child below a persistent one.
    for (InstanceID id : doomed)
        if (Object* object = FindObjectInIdMap(id))
            DestroyObjectChecked(object, false);

    // Scenes are dropped after their objects are gone, and the callback fires last, when listeners
    // can rely on both.
    if (SceneManager* manager = GetSceneManagerPtr())
        manager->UnloadAllLoadedScenes();
    GetGlobalCallbacks().didDestroySceneObjects.Invoke();
    LogStringFormat("UnloadTime: %f ms\n", double(GetPreloadClockNanoseconds() - start) / 1e6);
}
