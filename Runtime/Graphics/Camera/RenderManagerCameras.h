#pragma once
// The render manager's camera lists as cameras rely on them: on-screen and off-screen lists in
// ascending depth (equal depths keep their order of adding), with changes made during a walk
// queued until the walk ends. Stands in for the render manager until the render loop replaces
// it. Main thread only.
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

class Camera;

enum CameraListKind : int32_t
{
    kOnscreenCameras = 0,
    kOffscreenCameras = 1,
};

void RenderManagerAddCamera(Camera& camera);
void RenderManagerRemoveCamera(Camera& camera);
// While a walk is on, adds and removes are queued; EndCameraWalk applies them in order.
void RenderManagerBeginCameraWalk();
void RenderManagerEndCameraWalk();
uint32_t RenderManagerGetCameraCount(CameraListKind list);
InstanceID RenderManagerGetCamera(CameraListKind list, uint32_t index);
// The camera rendering now (null for none).
Camera* RenderManagerGetCurrentCamera();
void RenderManagerSetCurrentCamera(Camera* camera);
// Empties the lists and the queue (tests).
void RenderManagerClearCameras();

// The render manager proper lives above this library; once it installs itself, the calls above
// (except the walk and clear calls, which only the stand-in has) go to it.
struct RenderManagerCameraHooks
{
    void (*addCamera)(Camera& camera);
    void (*removeCamera)(Camera& camera);
    uint32_t (*getCameraCount)(CameraListKind list);
    InstanceID (*getCamera)(CameraListKind list, uint32_t index);
    Camera* (*getCurrentCamera)();
    void (*setCurrentCamera)(Camera* camera);
};
// Null restores the stand-in.
void SetRenderManagerCameraHooks(const RenderManagerCameraHooks* hooks);
