/*
 * Maps a root transform's address to its scene link. A rehash of unordered_map does not move its
 * elements, so a pointer handed out here stays valid until its own entry is destroyed.
 */
#include "Runtime/Scene/SceneRootTable.h"
#include <unordered_map>

namespace
{
// Main thread only, like the scene lists it indexes.
std::unordered_map<const Transform*, SceneRootLink>& RootLinks()
{
    static std::unordered_map<const Transform*, SceneRootLink> s_Links;
    return s_Links;
}
}

SceneRootLink* FindSceneRootLink(const Transform& transform)
{
    auto& links = RootLinks();
    auto it = links.find(&transform);
    return it != links.end() ? &it->second : nullptr;
}

SceneRootLink* CreateSceneRootLink(Transform& transform)
{
    SceneRootLink& link = RootLinks()[&transform];
    // An entry that already exists is reused, and its old neighbours are overwritten.
    link = SceneRootLink{nullptr, nullptr, &transform, nullptr};
    return &link;
}

void DestroySceneRootLink(const Transform& transform)
{
    RootLinks().erase(&transform);
}
