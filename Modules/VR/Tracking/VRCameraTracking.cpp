// The device's camera tracking: every eye camera's Transform follows the head node, and a camera
// whose automatic tracking a script switched off keeps its scene pose (which is still recorded,
// so stopping rendering puts every camera back where the scene placed it).
#include "Modules/VR/VRDevice.h"

#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

// Cameras with target eye 0 are passed over. For the others, a disabled flag takes precedence over
// tracking and is handled even in frames where the world is not playing; the head pose is applied
// only while it plays.
void VRDevice::ApplyCameraTracking()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // A copy: moving a Transform may change the camera lists.
    const dynamic_array<InstanceID> cameras(manager->GetOnscreenCameras());
    for (InstanceID id : cameras)
    {
        Camera* camera = PPtr<Camera>::FromInstanceID(id).Get();
        if (camera == nullptr || camera->GetTargetEye() == 0)
            continue;
        int32_t disabled = 0;
        if (IsCameraTrackingDisabled(camera->GetInstanceID(), &disabled) && (disabled & 1) != 0)
        {
            SaveCameraTransformPose(*camera);
            continue;
        }
        if (IsWorldPlayingThisFrame())
            ApplyTrackingToCamera(*camera);
    }
}

// Cameras whose stereo view matrix mode is not 0 are left alone, as are those without a Transform.
void VRDevice::ApplyTrackingToCamera(Camera& camera)
{
    Transform* transform = CameraTransform(camera);
    if (m_TrackingNodes == nullptr || transform == nullptr || camera.GetStereoViewMatrixMode() != 0)
        return;
    const int32_t id = transform->GetInstanceID();
    // The scene pose has to be saved before the Transform moves, because the node getters build on
    // the saved pose. SavePose keeps the first pose it sees, so movement does not add up: an
    // unrotated camera placed at height 1 with the head at 0.5 stands at 1.5 in each frame, not at
    // 2 in the next.
    m_TrackingNodes->SavePose(id);
    transform->SetLocalPosition(m_TrackingNodes->GetNodeLocalPosition(kVRNodeTypeHead, id));
    transform->SetLocalRotation(m_TrackingNodes->GetNodeLocalRotation(kVRNodeTypeHead, id));
}

// Only disabled cameras have an entry, so enabling erases it and an empty map means that automatic
// tracking is on everywhere.
void VRDevice::SetCameraTrackingDisabled(int32_t cameraInstanceID, bool disabled)
{
    if (cameraInstanceID == 0 || PPtr<Camera>::FromInstanceID(cameraInstanceID).Get() == nullptr)
        return;
    if (disabled)
        m_CameraTrackingFlags[cameraInstanceID] = 1;
    else
        m_CameraTrackingFlags.erase(cameraInstanceID);
}

// Writes value only when it returns true, so callers set their own default first. An entry can
// outlive its camera, which is why the camera is resolved again here.
bool VRDevice::IsCameraTrackingDisabled(int32_t cameraInstanceID, int32_t* value) const
{
    if (cameraInstanceID == 0 || m_CameraTrackingFlags.empty())
        return false;
    auto found = m_CameraTrackingFlags.find(cameraInstanceID);
    if (found == m_CameraTrackingFlags.end() || PPtr<Camera>::FromInstanceID(cameraInstanceID).Get() == nullptr)
        return false;
    if (value != nullptr)
        *value = found->second;
    return true;
}

Vector3f VRDevice::GetNodeLocalPosition(int32_t nodeType) const
{
    // Instance id 0 resolves to no Transform, so the tracking nodes return the raw tracked pose
    // without any saved scene pose applied.
    return m_TrackingNodes != nullptr ? m_TrackingNodes->GetNodeLocalPosition(nodeType, 0) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf VRDevice::GetNodeLocalRotation(int32_t nodeType) const
{
    return m_TrackingNodes != nullptr ? m_TrackingNodes->GetNodeLocalRotation(nodeType, 0) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}
