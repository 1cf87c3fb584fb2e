/*
 * Keeps two depth-ordered lists of camera instance IDs in one function-local static and falls back
 * on them when GetRenderManagerPtr gives no manager. Adding, removing, counting, reading and the
 * current camera ask for the manager first; the walk and clear calls touch the local state alone.
 * Beginning a walk sets a flag that turns adds and removes into queue entries, so indices stay put
 * while a caller steps through a list. Ending it drops the flag and replays the queue through the
 * same helpers a direct call uses.
 */
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include <algorithm>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
struct QueuedCameraChange
{
    InstanceID camera;
    bool add;
};

struct CameraLists
{
    // Indexed by CameraListKind. An ID sits in at most one of the two, since ApplyAdd erases it
    // from both before inserting.
    std::vector<InstanceID> lists[2];
    // Holds at most one add per camera: a later add or remove of the same ID takes the earlier add
    // out first.
    std::vector<QueuedCameraChange> queue;
    bool walking = false;
    Camera* current = nullptr;
};

CameraLists& Lists()
{
    static CameraLists lists;
    return lists;
}

float DepthOf(InstanceID id)
{
    // Depth is read live at each comparison, so a listed camera whose depth changes moves only
    // when it is added again. An ID that no longer resolves counts as depth 0.
    Camera* camera = PPtr<Camera>::FromInstanceID(id).Get();
    return camera != nullptr ? camera->GetDepth() : 0.0f;
}

void EraseFromLists(InstanceID id)
{
    // Both lists are searched because the target texture may have changed since the camera was
    // added.
    for (std::vector<InstanceID>& list : Lists().lists)
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

void ApplyAdd(Camera& camera)
{
    const InstanceID id = camera.GetInstanceID();
    // Erasing first makes a second add a move and not a duplicate: with A and B at equal depth,
    // adding A again gives B, A.
    EraseFromLists(id);
    std::vector<InstanceID>& list = Lists().lists[camera.GetTargetTexture() != nullptr ? kOffscreenCameras : kOnscreenCameras];
    // Before the first camera of strictly greater depth: equal depths keep their adding order.
    const float depth = camera.GetDepth();
    auto it = std::find_if(list.begin(), list.end(), [depth](InstanceID other) { return DepthOf(other) > depth; });
    list.insert(it, id);
}

const dynamic_array<InstanceID>& ManagerList(const RenderManager& manager, CameraListKind list)
{
    return list == kOffscreenCameras ? manager.GetOffscreenCameras() : manager.GetOnscreenCameras();
}
}

void RenderManagerAddCamera(Camera& camera)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        return manager->AddCamera(camera);
    CameraLists& lists = Lists();
    if (lists.walking)
    {
        const InstanceID id = camera.GetInstanceID();
        // Entries of both kinds go, so the last request wins: remove then add during a walk leaves
        // just the add, which re-places the camera at the end.
        lists.queue.erase(std::remove_if(lists.queue.begin(), lists.queue.end(), [id](const QueuedCameraChange& c) { return c.camera == id; }),
                          lists.queue.end());
        lists.queue.push_back({id, true});
        return;
    }
    ApplyAdd(camera);
}

void RenderManagerRemoveCamera(Camera& camera)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        return manager->RemoveCamera(camera);
    CameraLists& lists = Lists();
    const InstanceID id = camera.GetInstanceID();
    // Only adds are dropped. The removal itself is still queued below, because the camera may
    // already have been listed before the walk began.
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
    std::vector<QueuedCameraChange> queue;
    // The replay runs over a local copy with the walking flag already down, so it edits the lists
    // directly and leaves the shared queue empty.
    queue.swap(lists.queue);
    for (const QueuedCameraChange& change : queue)
    {
        Camera* camera = PPtr<Camera>::FromInstanceID(change.camera).Get();
        // An add is skipped when its camera no longer resolves, while a removal needs just the ID
        // and so also works for a destroyed camera.
        if (change.add && camera != nullptr)
            ApplyAdd(*camera);
        else if (!change.add)
            EraseFromLists(change.camera);
    }
}

uint32_t RenderManagerGetCameraCount(CameraListKind list)
{
    if (const RenderManager* manager = GetRenderManagerPtr())
        return uint32_t(ManagerList(*manager, list).size());
    return uint32_t(Lists().lists[list].size());
}

InstanceID RenderManagerGetCamera(CameraListKind list, uint32_t index)
{
    if (const RenderManager* manager = GetRenderManagerPtr())
        return ManagerList(*manager, list)[index];
    // The index is not checked: it must be below the count of the same list.
    return Lists().lists[list][index];
}

Camera* RenderManagerGetCurrentCamera()
{
    if (const RenderManager* manager = GetRenderManagerPtr())
        return DerefCameraPPtr(manager->GetCurrentCameraID());
    return Lists().current;
}

void RenderManagerSetCurrentCamera(Camera* camera)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        return manager->SetCurrentCameraOnly(camera);
    Lists().current = camera;
}

void RenderManagerClearCameras()
{
    CameraLists& lists = Lists();
    lists.lists[0].clear();
    lists.lists[1].clear();
    lists.queue.clear();
    // Without this a walk left open would keep queueing later adds.
    lists.walking = false;
    lists.current = nullptr;
}
