#pragma once
// The tracked nodes of a device whose provider reports them (eyes, head, hands, controllers and
// other tracked devices): the node table the provider fills each frame, the node events scripts
// receive, the local pose every camera Transform had before tracking moved it, the provider's
// controllers as joysticks of the input manager, and the haptic channels.
// Threads: main thread only.
#include <cstdint>
#include <map>
#include "Modules/VR/TovanVRDeviceRecords.h"
#include "Modules/VR/Tracking/VRHapticChannels.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Modules/VRDeviceInterface.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

// The record getControllerInput fills (208 bytes); an empty name ends the list.
struct VRControllerInputRecord
{
    char name[64];
    uint64_t id;
    float axes[28];
    uint8_t buttons[24];
};
static_assert(sizeof(VRControllerInputRecord) == 208, "the provider's controller record is 208 bytes");

enum VRNodeEvent : int32_t
{
    kVRNodeAdded = 0,
    kVRNodeRemoved = 1,
    kVRNodeTrackingAcquired = 2,
    kVRNodeTrackingLost = 3,
};

// The node type every eye offset and camera pose is taken from.
const int32_t kVRNodeTypeHead = 2;

class Camera;
class Transform;
// The Transform of the camera's game object; null when it has none.
Transform* CameraTransform(const Camera& camera);

struct VRSavedPose
{
    Vector3f position;
    Quaternionf rotation;
};

class VRTrackingNodes
{
public:
    static constexpr int32_t kNodeCount = 20;
    static constexpr int32_t kControllerCount = 12;
    static constexpr int32_t kControllerButtons = 20;
    static constexpr int32_t kControllerAxes = 28;

    explicit VRTrackingNodes(VRDeviceCallbacks* callbacks);
    ~VRTrackingNodes();
    VRTrackingNodes(const VRTrackingNodes&) = delete;
    VRTrackingNodes& operator=(const VRTrackingNodes&) = delete;

    // Puts every saved pose back, then 20 empty records.
    void Reset();
    void RestoreAllPoses();
    void SavePose(int32_t instanceID);
    void RestorePose(int32_t instanceID);
    const VRSavedPose& GetSavedPose(int32_t instanceID) const;

    // The pose of the first node of the type (types 0 to 5), in the tracking space whose origin is
    // the saved pose of the Transform (instance id 0: the device's own space).
    Vector3f GetNodeLocalPosition(int32_t nodeType, int32_t instanceID) const;
    Quaternionf GetNodeLocalRotation(int32_t nodeType, int32_t instanceID) const;
    float GetEyeSeparation() const;
    // The pose of eye 0 or 1 in the frame of the centre eye, from the last records of the eye's
    // node type and of the centre eye; false without both.
    bool GetEyePoseInCentreFrame(int32_t eye, Vector3f& position, Quaternionf& rotation) const;

    void UpdateControllerInput();
    void UpdateTrackedNodes();
    void RaiseNodeEvents();
    // Every valid record, sorted by node type.
    void CollectNodeStates(dynamic_array<TovanVRTrackedObjectInfo>& out) const;
    void RaiseTrackingEvent(int32_t eventType, int32_t nodeType, uint64_t uniqueID, bool tracked);

    bool GetDisablePositionalTracking() const { return m_DisablePositionalTracking; }
    void SetDisablePositionalTracking(bool disable) { m_DisablePositionalTracking = disable; }
    VRTrackingObservers& GetTrackingObservers() { return m_TrackingObservers; }
    VRHapticChannels& GetHapticChannels() { return m_Haptics; }
    void UpdateHaptics() { m_Haptics.UpdateHaptics(); }
    void StopAllHaptics() { m_Haptics.StopAllHaptics(); }
    const dynamic_array<TovanVRTrackedObjectInfo>& GetNodes() const { return m_Nodes; }

    // Where node events go; null sends them to the script method. Tests install a recorder.
    typedef void (*NodeEventSink)(int32_t eventType, int32_t nodeType, uint64_t uniqueID, bool tracked);
    static void SetNodeEventSink(NodeEventSink sink);
    // Set once a scene's objects were awakened: node events wait for it.
    static void SetSceneAwakened(bool awakened);

private:
    const TovanVRTrackedObjectInfo* FindNode(int32_t nodeType) const;
    const TovanVRTrackedObjectInfo* FindLastNode(int32_t nodeType) const;
    void RemoveNodesMissingFrom(const dynamic_array<uint64_t>& collected);
    void ApplyControllerRecord(const VRControllerInputRecord& record, int32_t joystick, uint8_t* merged);

    std::map<uint64_t, TovanVRTrackedObjectInfo> m_KnownNodes;
    dynamic_array<core::string> m_ControllerNames;
    VRTrackingObservers m_TrackingObservers;
    VRDeviceCallbacks* m_Callbacks;
    std::map<int32_t, VRSavedPose> m_SavedPoses;
    dynamic_array<TovanVRTrackedObjectInfo> m_Nodes;
    bool m_DisablePositionalTracking = false;
    std::map<core::string, bool> m_ControllerConnected;
    uint8_t m_AnyJoystickButtons[kControllerButtons];
    VRHapticChannels m_Haptics;
};
