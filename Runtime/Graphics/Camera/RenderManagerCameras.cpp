/*
 * Keeps depth-ordered lists of camera instance IDs and a current camera in one shared static
 * state. An installed hook table takes over the add, remove, query and current-camera calls, which
 * then leave that state alone. Otherwise adds and removes act at once, or wait in a queue between
 * the begin and end of a walk, so that they don't shift the indexes a walking caller uses. Ending
 * the walk replays the queue through the same helpers that direct calls use.
 */
#include "Runtime/Graphics/Camera/RenderManagerCameras.h"
#include <algorithm>
#include <vector>
#include "Runtime/Graphics/Camera/Camera.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
// Holds an ID rather than a pointer, because the camera may be gone by the time the walk ends.
struct QueuedCameraChange
{
    InstanceID camera;
    bool add;
};

struct CameraLists
{
    // Indexed by CameraListKind: 0 on-screen, 1 off-screen.
    std::vector<InstanceID> lists[2];
    std::vector<QueuedCameraChange> queue;
    bool walking = false;
    Camera* current = nullptr;
};

const RenderManagerCameraHooks* s_Hooks = nullptr;

CameraLists& Lists()
{
    static CameraLists lists;
    return lists;
}

// An ID that no longer resolves counts as depth 0.
float DepthOf(InstanceID id)
{
    Camera* camera = PPtr<Camera>::FromInstanceID(id).Get();
    return camera != nullptr ? camera->GetDepth() : 0.0f;
}

// Searches both lists, since the camera's target texture may have changed since it was added. An
// absent ID changes nothing.
void EraseFromLists(InstanceID id)
{
    for (std::vector<InstanceID>& list : Lists().lists)
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

// Erasing first turns a repeated add into a move, so an ID is listed once at most and a new depth
// or target takes effect.
void ApplyAdd(Camera& camera)
{
    const InstanceID id = camera.GetInstanceID();
    EraseFromLists(id);
    std::vector<InstanceID>& list = Lists().lists[camera.GetTargetTexture() != nullptr ? kOffscreenCameras : kOnscreenCameras];
    // Before the first camera of strictly greater depth: equal depths keep their adding order.
    const float depth = camera.GetDepth();
    // With depths 0, 1, 1, 2 a new camera of depth 1 goes in at index 3. If none is deeper, the
    // end iterator makes this an append.
    auto it = std::find_if(list.begin(), list.end(), [depth](InstanceID other) { return DepthOf(other) > depth; });
    list.insert(it, id);
}
}

void SetRenderManagerCameraHooks(const RenderManagerCameraHooks* hooks)
{
    // The pointer itself is kept, so the table must outlive its installation.
    s_Hooks = hooks;
}

void RenderManagerAddCamera(Camera& camera)
{
    if (s_Hooks != nullptr)
        return s_Hooks->addCamera(camera);
    CameraLists& lists = Lists();
    if (lists.walking)
    {
        const InstanceID id = camera.GetInstanceID();
        // The newest add replaces whatever was queued for this camera. Dropping a queued removal
        // loses nothing, because ApplyAdd erases the ID before inserting it.
        lists.queue.erase(std::remove_if(lists.queue.begin(), lists.queue.end(), [id](const QueuedCameraChange& c) { return c.camera == id; }),
                          lists.queue.end());
        lists.queue.push_back({id, true});
        return;
    }
    ApplyAdd(camera);
}

void RenderManagerRemoveCamera(Camera& camera)
{
    if (s_Hooks != nullptr)
        return s_Hooks->removeCamera(camera);
    CameraLists& lists = Lists();
    const InstanceID id = camera.GetInstanceID();
    // Cancels a pending add, which would otherwise bring the camera back when the walk ends.
    lists.queue.erase(std::remove_if(lists.queue.begin(), lists.queue.end(), [id](const QueuedCameraChange& c) { return c.camera == id && c.add; }),
                      lists.queue.end());
    if (lists.walking)
    {
        lists.queue.push_back({id, false});
        return;
    }
    EraseFromLists(id);
    if (lists.current == &camera)
        lists.current = nullptr;
}

void RenderManagerBeginCameraWalk()
{
    Lists().walking = true;
}

void RenderManagerEndCameraWalk()
{
    CameraLists& lists = Lists();
    lists.walking = false;
    // The queue is swapped out after the walk flag is cleared, so a change made while these are
    // applied goes straight to the lists and can't disturb this loop.
    std::vector<QueuedCameraChange> queue;
    queue.swap(lists.queue);
    for (const QueuedCameraChange& change : queue)
    {
        Camera* camera = PPtr<Camera>::FromInstanceID(change.camera).Get();
        // An add is skipped if its camera no longer resolves; a removal needs the ID alone.
        if (change.add && camera != nullptr)
            ApplyAdd(*camera);
        else if (!change.add)
            EraseFromLists(change.camera);
    }
}

uint32_t RenderManagerGetCameraCount(CameraListKind list)
{
    if (s_Hooks != nullptr)
        return s_Hooks->getCameraCount(list);
    return uint32_t(Lists().lists[list].size());
}

InstanceID RenderManagerGetCamera(CameraListKind list, uint32_t index)
{
    if (s_Hooks != nullptr)
        return s_Hooks->getCamera(list, index);
    // The index isn't checked: it must be below the count of the same list.
    return Lists().lists[list][index];
}

Camera* RenderManagerGetCurrentCamera()
{
    if (s_Hooks != nullptr)
        return s_Hooks->getCurrentCamera();
    return Lists().current;
}

void RenderManagerSetCurrentCamera(Camera* camera)
{
    if (s_Hooks != nullptr)
        return s_Hooks->setCurrentCamera(camera);
    Lists().current = camera;
}

void RenderManagerClearCameras()
{
    CameraLists& lists = Lists();
    lists.lists[0].clear();
    lists.lists[1].clear();
    lists.queue.clear();
    lists.walking = false;
    lists.current = nullptr;
}
