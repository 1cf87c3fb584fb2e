/*
 * Holds the latest tracked node records of a VR device and spreads them to Transforms, tracking
 * events and joystick input. UpdateTrackedNodes has the provider refill a fixed array of records,
 * then compares it with the nodes already known and raises events for the differences. The pose
 * getters read the same array and place a node relative to the scene pose that SavePose recorded
 * for a Transform, so that pose must be saved before the Transform is moved. UpdateControllerInput
 * is a separate path that feeds provider button and axis records to the input manager.
 */
#include "Modules/VR/Tracking/VRTrackingNodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Modules/VR/Bindings/VRModuleScriptingClasses.h"
#include "Platform/LinuxWindow/JoystickNameRegistry.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Buttons are filled with this value before the provider is asked, which keeps a button it left
// out distinct from one it reports as up.
const uint8_t kNotReported = 255;
const float kAxisNotReported = 255.0f;
// FindNode refuses higher types, so a query for kTovanVRNodeTypeNone cannot match an empty slot.
const int32_t kMaxQueriedNodeType = 5;
const int32_t kLeftEyeNode = 0;
const int32_t kRightEyeNode = 1;
const int32_t kCentreEyeNode = 2;

// Shared by all instances: no node event is raised until a scene has awakened.
bool s_SceneAwakened = false;
bool s_ScriptMethodStale = true;
VRTrackingNodes::NodeEventSink s_EventSink = nullptr;

void MarkSceneAwakened(int32_t, void*, int32_t)
{
    s_SceneAwakened = true;
}

void MarkSceneAwakenedUnraised()
{
    s_SceneAwakened = true;
}

void MarkScriptMethodStale()
{
    s_ScriptMethodStale = true;
}

// The rotation is the identity rather than all zeros, so rotating by an empty node changes
// nothing.
TovanVRTrackedObjectInfo EmptyNode()
{
    TovanVRTrackedObjectInfo node;
    std::memset(&node, 0, sizeof(node));
    node.nodeType = kTovanVRNodeTypeNone;
    node.rotation[3] = 1.0f;
    return node;
}

Vector3f PositionOf(const TovanVRTrackedObjectInfo& node)
{
    return Vector3f(node.position[0], node.position[1], node.position[2]);
}

Quaternionf RotationOf(const TovanVRTrackedObjectInfo& node)
{
    return Quaternionf(node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]);
}

// The x of the node's position seen from the node's own frame.
float EyeX(const TovanVRTrackedObjectInfo& node)
{
    // For a unit rotation the conjugate is the inverse, so this undoes the node's own turn.
    return RotateVectorByQuaternion(Conjugate(RotationOf(node)), PositionOf(node)).x;
}

Transform* ResolveTransform(int32_t instanceID)
{
    // The result is null for id 0 and for a Transform that no longer exists. The pose getters rely
    // on this to fall back to the raw node pose.
    return instanceID == 0 ? nullptr : PPtr<Transform>::FromInstanceID(instanceID).Get();
}

bool IsAnyJoystickButtonDown(const InputManager& input, int32_t button)
{
    // Joystick 0 stands for any joystick; single ones are numbered from 1.
    const int32_t key = JoystickButtonToKey(0, button);
    return input.GetKey(key) || input.GetKeyDown(key);
}
} // namespace

Transform* CameraTransform(const Camera& camera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

VRTrackingNodes::VRTrackingNodes(VRDeviceCallbacks* callbacks)
    : m_ControllerNames(kMemDynamicArray), m_Callbacks(callbacks), m_Nodes(kMemDynamicArray), m_Haptics(callbacks)
{
    std::memset(m_AnyJoystickButtons, kNotReported, sizeof(m_AnyJoystickButtons));
    Reset();
    GlobalCallbacks& global = GetGlobalCallbacks();
    (void)global.didReloadScriptDomain.Register(&MarkScriptMethodStale);
    (void)global.afterLoadedSceneAwake.Register(&MarkSceneAwakened);
    (void)global.unraised35.Register(&MarkSceneAwakenedUnraised);
}

VRTrackingNodes::~VRTrackingNodes()
{
    GlobalCallbacks& global = GetGlobalCallbacks();
    global.didReloadScriptDomain.Unregister(&MarkScriptMethodStale);
    global.unraised35.Unregister(&MarkSceneAwakenedUnraised);
    global.afterLoadedSceneAwake.Unregister(&MarkSceneAwakened);
    // The saved poses are dropped without being put back: the scene may already be gone.
}

void VRTrackingNodes::SetNodeEventSink(NodeEventSink sink)
{
    // While a sink is set it receives the events instead of the script method; null brings the
    // script route back. The sink is shared by all instances.
    s_EventSink = sink;
}

void VRTrackingNodes::SetSceneAwakened(bool awakened)
{
    s_SceneAwakened = awakened;
}

void VRTrackingNodes::Reset()
{
    // Transforms are put back before the map is cleared, since the map holds the only poses to
    // restore from. m_KnownNodes is left alone, so nodes missing from the next report still raise
    // their removal events.
    RestoreAllPoses();
    m_SavedPoses.clear();
    m_Nodes.clear();
    // The array is refilled to its full size because its length is the capacity offered to the
    // provider, and GetEyeSeparation reads the first two slots unchecked.
    for (int32_t i = 0; i < kNodeCount; ++i)
        m_Nodes.push_back(EmptyNode());
    if (m_Callbacks != nullptr && m_Callbacks->onNodesReset != nullptr)
        m_Callbacks->onNodesReset();
}

// The entries stay in the map, unlike in RestorePose, which erases the one it restores.
void VRTrackingNodes::RestoreAllPoses()
{
    for (const auto& [id, pose] : m_SavedPoses)
        if (Transform* transform = ResolveTransform(id))
        {
            transform->SetLocalPosition(pose.position);
            transform->SetLocalRotation(pose.rotation);
        }
}

void VRTrackingNodes::SavePose(int32_t instanceID)
{
    Transform* transform = ResolveTransform(instanceID);
    // The first saved pose wins. Saving again after tracking has moved the Transform would record
    // the tracked pose as the scene pose, and the movement would then add up from frame to frame.
    if (transform == nullptr || m_SavedPoses.count(instanceID) != 0)
        return;
    VRSavedPose& pose = m_SavedPoses[instanceID];
    pose.position = transform->GetLocalPosition();
    pose.rotation = transform->GetLocalRotation();
    if (m_Callbacks != nullptr && m_Callbacks->onTransformPoseSaved != nullptr)
    {
        const float position[3] = {pose.position.x, pose.position.y, pose.position.z};
        const float rotation[4] = {pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w};
        m_Callbacks->onTransformPoseSaved(instanceID, position, rotation);
    }
}

void VRTrackingNodes::RestorePose(int32_t instanceID)
{
    Transform* transform = ResolveTransform(instanceID);
    auto found = m_SavedPoses.find(instanceID);
    if (transform == nullptr || found == m_SavedPoses.end())
        return;
    transform->SetLocalPosition(found->second.position);
    transform->SetLocalRotation(found->second.rotation);
    m_SavedPoses.erase(found);
}

// A Transform without a saved pose gets the identity, which leaves a node's pose unchanged. The
// reference points into the map, so it must not be kept across RestorePose or Reset.
const VRSavedPose& VRTrackingNodes::GetSavedPose(int32_t instanceID) const
{
    static const VRSavedPose kIdentity = {Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)};
    auto found = m_SavedPoses.find(instanceID);
    return found == m_SavedPoses.end() ? kIdentity : found->second;
}

const TovanVRTrackedObjectInfo* VRTrackingNodes::FindNode(int32_t nodeType) const
{
    if (nodeType < 0 || nodeType > kMaxQueriedNodeType)
        return nullptr;
    for (const TovanVRTrackedObjectInfo& node : m_Nodes)
        if (node.nodeType == nodeType)
            return &node;
    return nullptr;
}

// When several records carry the same type the last one wins, whereas FindNode returns the first.
const TovanVRTrackedObjectInfo* VRTrackingNodes::FindLastNode(int32_t nodeType) const
{
    const TovanVRTrackedObjectInfo* last = nullptr;
    for (const TovanVRTrackedObjectInfo& node : m_Nodes)
        if (node.nodeType == nodeType)
            last = &node;
    return last;
}

// When an eye or the centre node is missing, or eye is neither 0 nor 1, it returns false and
// leaves both outputs untouched.
bool VRTrackingNodes::GetEyePoseInCentreFrame(int32_t eye, Vector3f& position, Quaternionf& rotation) const
{
    const TovanVRTrackedObjectInfo* eyeNode = (eye == kLeftEyeNode || eye == kRightEyeNode) ? FindLastNode(eye) : nullptr;
    const TovanVRTrackedObjectInfo* centre = FindLastNode(kCentreEyeNode);
    if (eyeNode == nullptr || centre == nullptr)
        return false;
    const Quaternionf toCentre = Conjugate(RotationOf(*centre));
    // The offset between the two nodes is turned into the centre eye's axes. With an unrotated
    // centre at (0, 1.6, 0) and the left eye at (-0.032, 1.6, 0) the result is (-0.032, 0, 0).
    position = RotateVectorByQuaternion(toCentre, PositionOf(*eyeNode) - PositionOf(*centre));
    rotation = Normalize(toCentre * RotationOf(*eyeNode));
    return true;
}

Vector3f VRTrackingNodes::GetNodeLocalPosition(int32_t nodeType, int32_t instanceID) const
{
    const TovanVRTrackedObjectInfo* node = FindNode(nodeType);
    if (node == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (ResolveTransform(instanceID) == nullptr)
        return PositionOf(*node);
    const VRSavedPose& origin = GetSavedPose(instanceID);
    // The node moves within the frame of the saved scene pose. With a saved position of (10, 0, 0)
    // and a half turn about y, a node at (0, 1.6, 1) turns to (0, 1.6, -1) and ends at (10, 1.6,
    // -1).
    return RotateVectorByQuaternion(origin.rotation, PositionOf(*node)) + origin.position;
}

Quaternionf VRTrackingNodes::GetNodeLocalRotation(int32_t nodeType, int32_t instanceID) const
{
    const TovanVRTrackedObjectInfo* node = FindNode(nodeType);
    if (node == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    if (ResolveTransform(instanceID) == nullptr)
        return RotationOf(*node);
    // The saved rotation stands on the left, so the node's rotation is applied first and the
    // scene's turn on top of it, matching the position above.
    return GetSavedPose(instanceID).rotation * RotationOf(*node);
}

float VRTrackingNodes::GetEyeSeparation() const
{
    // Relies on the provider putting the two eyes in the first two slots. Each eye is measured
    // along its own x axis, so eyes at -0.032 and 0.032 give 0.064 even after both turn together
    // with the head.
    return std::fabs(EyeX(m_Nodes[1]) - EyeX(m_Nodes[0]));
}

void VRTrackingNodes::RaiseTrackingEvent(int32_t eventType, int32_t nodeType, uint64_t uniqueID, bool tracked)
{
    if (s_EventSink != nullptr)
    {
        s_EventSink(eventType, nodeType, uniqueID, tracked);
        return;
    }
    static ScriptingMethodPtr method = nullptr;
    // The looked-up method is kept between calls. It is fetched again after a script domain reload
    // marks it stale, or when the last lookup found nothing.
    if (s_ScriptMethodStale || method == nullptr)
    {
        method = FindInvokeTrackingEventMethod();
        s_ScriptMethodStale = false;
    }
    InvokeTrackingEventMethod(method, eventType, nodeType, uniqueID, tracked);
}

void VRTrackingNodes::UpdateTrackedNodes()
{
    if (m_Callbacks == nullptr || m_Callbacks->getNodeStates == nullptr)
        return;
    // Only the types are cleared; the other fields keep their last values. Slots the provider does
    // not fill thus stay marked as empty and end the list of valid records.
    for (TovanVRTrackedObjectInfo& node : m_Nodes)
        node.nodeType = kTovanVRNodeTypeNone;
    m_Callbacks->getNodeStates(m_Nodes.data(), uint32_t(m_Nodes.size()));
    if (m_DisablePositionalTracking)
    {
        // The separation is measured before the loop overwrites the positions it comes from. With
        // 0.064 the eyes are placed 0.032 to either side of the origin, along each eye's own x
        // axis, and their reported positions are discarded.
        const float half = 0.5f * GetEyeSeparation();
        for (int eye = 0; eye < 2; ++eye)
        {
            TovanVRTrackedObjectInfo& node = m_Nodes[eye];
            const Vector3f offset = RotateVectorByQuaternion(RotationOf(node), Vector3f(eye == 0 ? -half : half, 0.0f, 0.0f));
            node.position[0] = offset.x;
            node.position[1] = offset.y;
            node.position[2] = offset.z;
        }
    }
    RaiseNodeEvents();
}

void VRTrackingNodes::RaiseNodeEvents()
{
    // Nothing is recorded while waiting, so nodes present before the first scene awakens are
    // announced as added once it has.
    if (!s_SceneAwakened)
        return;
    dynamic_array<uint64_t> collected(kMemTempAlloc);
    for (const TovanVRTrackedObjectInfo& node : m_Nodes)
    {
        // Valid records form a prefix of the array, so the first empty slot ends the list.
        if (node.nodeType == kTovanVRNodeTypeNone)
            break;
        collected.push_back(node.uniqueID);
        auto known = m_KnownNodes.find(node.uniqueID);
        if (known != m_KnownNodes.end())
        {
            if (known->second.isTracked != node.isTracked)
            {
                RaiseTrackingEvent(node.isTracked ? kVRNodeTrackingAcquired : kVRNodeTrackingLost, node.nodeType, node.uniqueID, node.isTracked);
                known->second.isTracked = node.isTracked;
            }
            continue;
        }
        // A new node is announced as added before any tracking event, so listeners know it by
        // then. One that arrives untracked gets its acquired event later, through the comparison
        // above.
        RaiseTrackingEvent(kVRNodeAdded, node.nodeType, node.uniqueID, node.isTracked);
        if (node.isTracked)
            RaiseTrackingEvent(kVRNodeTrackingAcquired, node.nodeType, node.uniqueID, true);
        // The copy is kept because the provider's record is gone by the time a removal must report
        // the node's type and id. Afterwards only isTracked is refreshed in it.
        m_KnownNodes[node.uniqueID] = node;
    }
    // Compared by identity, not by count: a node may leave in the frame another one arrives.
    RemoveNodesMissingFrom(collected);
}

void VRTrackingNodes::RemoveNodesMissingFrom(const dynamic_array<uint64_t>& collected)
{
    for (auto it = m_KnownNodes.begin(); it != m_KnownNodes.end();)
    {
        if (std::find(collected.begin(), collected.end(), it->first) != collected.end())
        {
            ++it;
            continue;
        }
        const TovanVRTrackedObjectInfo& gone = it->second;
        // A node that vanishes while tracked first loses tracking and is then removed, the reverse
        // of the order on arrival.
        if (gone.isTracked)
            RaiseTrackingEvent(kVRNodeTrackingLost, gone.nodeType, gone.uniqueID, true);
        RaiseTrackingEvent(kVRNodeRemoved, gone.nodeType, gone.uniqueID, gone.isTracked);
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        it = m_KnownNodes.erase(it);
    }
}

void VRTrackingNodes::CollectNodeStates(dynamic_array<TovanVRTrackedObjectInfo>& out) const
{
    out.clear();
    for (const TovanVRTrackedObjectInfo& node : m_Nodes)
        if (node.nodeType != kTovanVRNodeTypeNone)
            out.push_back(node);
    // The sort is not stable, so nodes of the same type may come out in any order.
    std::sort(out.begin(), out.end(), [](const TovanVRTrackedObjectInfo& a, const TovanVRTrackedObjectInfo& b) { return a.nodeType < b.nodeType; });
}

void VRTrackingNodes::ApplyControllerRecord(const VRControllerInputRecord& record, int32_t joystick, uint8_t* merged)
{
    InputManager* input = GetInputManager();
    for (int32_t button = 0; button < kControllerButtons; ++button)
    {
        const uint8_t value = record.buttons[button];
        if (value == kNotReported)
            continue;
        if (input != nullptr)
            input->SetKeyState(JoystickButtonToKey(joystick, button), value != 0);
        // The first report replaces the marker, because a bitwise or with 255 would stay 255 and
        // lose the value. After that, a button counts as down if any controller holds it: 0 from
        // one and 1 from another give 1.
        merged[button] = merged[button] == kNotReported ? value : uint8_t(merged[button] | value);
    }
    if (input == nullptr)
        return;
    // An axis at 255 or above, or NaN, fails this comparison and keeps its previous value in the
    // input manager.
    for (int32_t axis = 0; axis < kControllerAxes; ++axis)
        if (record.axes[axis] < kAxisNotReported)
            input->SetJoystickAxis(joystick, axis, record.axes[axis]);
}

void VRTrackingNodes::UpdateControllerInput()
{
    if (m_Callbacks == nullptr || m_Callbacks->getControllerInput == nullptr)
        return;
    VRControllerInputRecord records[kControllerCount];
    for (VRControllerInputRecord& record : records)
    {
        std::memset(&record, 0, sizeof(record));
        std::fill(std::begin(record.axes), std::end(record.axes), kAxisNotReported);
        std::memset(record.buttons, kNotReported, kControllerButtons);
    }
    InputManager* input = GetInputManager();
    bool wasDown[kControllerButtons];
    uint8_t merged[kControllerButtons];
    for (int32_t k = 0; k < kControllerButtons; ++k)
    {
        // Sampled before the provider call and the key updates below, so it holds the any-joystick
        // key as it stood before this update.
        wasDown[k] = input != nullptr && IsAnyJoystickButtonDown(*input, k);
        merged[k] = kNotReported;
    }
    m_Callbacks->getControllerInput(records, kControllerCount, this);
    // Every known controller starts as disconnected and those reported below are set back, so the
    // last loop tells the registry about the ones that have gone.
    for (auto& entry : m_ControllerConnected)
        entry.second = false;

    dynamic_array<core::string> names(kMemTempAlloc);
    for (int32_t i = 0; i < kControllerCount; ++i)
    {
        VRControllerInputRecord& record = records[i];
        // A name must end inside its field; one that does not is cut at the field's last byte.
        record.name[sizeof(record.name) - 1] = '\0';
        // The first empty name ends the list, and records after it are ignored.
        if (record.name[0] == '\0')
            break;
        names.push_back(core::string(record.name));
        // The joystick keeps its number for the life of the registry, reported or not.
        const int32_t joystick = FindOrRegisterJoystick(record.name) + 1;
        m_ControllerConnected[core::string(record.name)] = true;
        ApplyControllerRecord(record, joystick, merged);
    }

    // Names are compared in order, so observers are also told when the same controllers swap
    // places, but not when the list stays the same.
    bool changed = names.size() != m_ControllerNames.size();
    for (size_t i = 0; !changed && i < names.size(); ++i)
        changed = names[i] != m_ControllerNames[i];
    if (changed)
    {
        m_ControllerNames.assign(names.begin(), names.end());
        m_TrackingObservers.Invoke(m_ControllerNames);
    }

    for (int32_t k = 0; k < kControllerButtons; ++k)
    {
        if (merged[k] == kNotReported || input == nullptr)
            continue;
        const bool now = merged[k] != 0;
        // If the stored value was 0, a press with the key still up gives false at first; in the
        // next frame both values agree and the key goes down. On release now is false, so the key
        // goes up at once.
        const bool before = m_AnyJoystickButtons[k] != 0;
        // A change reaches the any-joystick key a frame late; a release clears it at once.
        input->SetKeyState(JoystickButtonToKey(0, k), now != before ? (wasDown[k] && now) : (wasDown[k] || now));
    }
    // Stored after the loop, which needs the previous update's values to detect a change.
    std::memcpy(m_AnyJoystickButtons, merged, sizeof(merged));
    for (const auto& [name, connected] : m_ControllerConnected)
        SetRegisteredJoystickConnected(name.c_str(), connected);
}
