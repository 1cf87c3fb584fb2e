#include "Runtime/Resources/ResourceLookups.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Resources/ResourceManager.h"

namespace
{
// Loaded (read from its file when needed) after its dependencies; null when it cannot be.
Object* LoadResourceEntry(ResourceManager& manager, InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    // The recorded dependencies (scripts first) are in memory before the object is read, so that
    // it awakes with what it needs: a behaviour read before its script finds no script.
    manager.PreloadDependencies(id);
    Object* object = FindObjectInIdMap(id);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(id);
    return object;
}
}

Object* MatchResourceOfType(Object& object, const void* request)
{
    const RTTI* type = static_cast<const RTTI*>(request);
    if (object.IsDerivedFrom(type))
        return &object;
    if (object.IsDerivedFrom(GameObject::GetTypeStatic()))
        return static_cast<GameObject&>(object).QueryComponentByType(type);
    return nullptr;
}

Object* LoadResource(ResourceManager& manager, const core::string& path, ResourceMatch match, const void* request)
{
    core::string slashed(path);
    for (size_t i = 0; i < slashed.size(); ++i)
        if (slashed[i] == '\\')
            slashed[i] = '/';
    ResourceManager::Range range = manager.GetPathRange(slashed);
    // The entries are copied first: loading may read the container's manager again.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second.GetInstanceID());
    for (InstanceID id : ids)
        if (Object* object = LoadResourceEntry(manager, id))
            if (Object* answer = match(*object, request))
                return answer;
    return nullptr;
}

void LoadAllResources(ResourceManager& manager, const core::string& folder, ResourceMatch match, const void* request, dynamic_array<Object*>& results)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ResourceManager::Range range = manager.GetAllRange();
    for (auto it = range.first; it != range.second; ++it)
        if (IsResourcePathInFolder(it->first, folder))
            ids.push_back(it->second.GetInstanceID());
    for (InstanceID id : ids)
        if (Object* object = LoadResourceEntry(manager, id))
            if (Object* answer = match(*object, request))
                results.push_back(answer);
}
