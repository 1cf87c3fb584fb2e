#pragma once
// The render manager's camera lists as cameras rely on them: on-screen and off-screen lists in
// ascending depth (equal depths keep their order of adding), with changes made during a walk
// queued until the walk ends. While the render manager exists the calls (except the walk and
// clear calls, which only the stand-in has) go to it; before and after, the stand-in lists here
// answer. Main thread only.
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
