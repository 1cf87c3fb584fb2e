/*
 * Connects the managed XR settings, device, stats, input tracking and boundary calls to the
 * current VR device. The stubs ask for the device anew on each call and, when there is none,
 * answer a fixed fallback or do nothing. Tracked-node states pass through one shared array: the
 * device's tracking nodes fill it, the list call converts its entries to managed records, and the
 * name call searches it by unique id. Two static tables at the end pair managed names with the
 * stubs, and the register functions hand each table over as a block.
 */
#include "Modules/VR/Bindings/XRDeviceBindings.h"

#include <cmath>
#include <cstring>
#include "Modules/VR/Bindings/VRModuleScriptingClasses.h"
#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Modules/VR/VRDevice.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
const float kSettingTolerance = 1e-6f;

// Null until NodeStates first needs it and again after ForgetCachedVRNodeStates, so code here
// reaches the array through NodeStates rather than directly.
dynamic_array<TovanVRTrackedObjectInfo>* s_NodeStates = nullptr;
// The frame of the last refill made by the list call; -1 means none. CurrentFrame answers 0
// without a time manager, which still differs from -1, so the first request fills the array.
int32_t s_NodeStatesFrame = -1;

dynamic_array<TovanVRTrackedObjectInfo>& NodeStates()
{
    if (s_NodeStates == nullptr)
        s_NodeStates = TOVAN_NEW(dynamic_array<TovanVRTrackedObjectInfo>, kMemVR)(kMemVR);
    return *s_NodeStates;
}

int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// A device without tracking nodes empties the array, so states collected earlier are not reported
// as current. The frame stamp is left to the caller.
void RefillNodeStates(VRDevice& device)
{
    if (VRTrackingNodes* nodes = device.GetTrackingNodes())
        nodes->CollectNodeStates(NodeStates());
    else
        NodeStates().clear();
}

// Null has two causes here, no device or a device without tracking nodes, and the callers treat
// both alike.
VRTrackingNodes* TrackingNodes()
{
    VRDevice* device = GetVRDevice();
    return device != nullptr ? device->GetTrackingNodes() : nullptr;
}

// Gives the stats calls their data only while the device is active. The eye-texture size getters
// read the same callbacks without that condition, so they can answer for an inactive device.
const VRDeviceCallbacks* ActiveCallbacks()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->IsActive() ? &device->GetCallbacks() : nullptr;
}

// ---- XRSettings --------------------------------------------------------------------------------
bool XRSettings_get_showDeviceView()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->GetShowDeviceView();
}

void XRSettings_set_showDeviceView(bool show)
{
    if (VRDevice* device = GetVRDevice())
        device->SetShowDeviceView(show);
}

// Also bound to get_eyeTextureResolutionScale, as the setter below is to its counterpart, so both
// managed properties read and write one value on the device.
float XRSettings_get_renderScale()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? device->GetRenderScale() : 0.0f;
}

void XRSettings_set_renderScale(float scale)
{
    VRDevice* device = GetVRDevice();
    // Changes smaller than the tolerance are dropped: from 1.0, a request for 1.0000001 differs by
    // about 1e-7 and does nothing, while 1.1 is passed on. A NaN scale fails the comparison too
    // and never reaches the device.
    if (device != nullptr && std::fabs(device->GetRenderScale() - scale) >= kSettingTolerance)
        device->SetRenderScale(scale);
}

int32_t XRSettings_get_eyeTextureWidth()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? int32_t(device->GetCallbacks().eyeTextureDescription.width) : 0;
}

int32_t XRSettings_get_eyeTextureHeight()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? int32_t(device->GetCallbacks().eyeTextureDescription.height) : 0;
}

void XRSettings_INTERNAL_get_eyeTextureDesc(RenderTextureDesc* out)
{
    if (out == nullptr)
        return;
    // The return inside this branch keeps the device's description from being overwritten by the
    // fallback values that follow.
    if (const VRDevice* device = GetVRDevice())
    {
        device->GetEyeTextureDescriptor(*out);
        return;
    }
    *out = RenderTextureDesc();
    // The assignment above first gives the whole descriptor its default values, so a member not
    // listed here still holds a defined value. Zero width and height agree with what the two size
    // getters answer without a device.
    out->width = 0;
    out->height = 0;
    out->format = 0;
    out->depth = 2;
    out->dimension = 2;
    out->shadowSamplingMode = 2;
    out->vrUsage = 0;
    out->flags = 130;
    out->memorylessMode = 0;
}

float XRSettings_get_renderViewportScaleInternal()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? device->GetViewportScale() : 0.0f;
}

void XRSettings_set_renderViewportScaleInternal(float scale)
{
    // Unlike the render scale, this value is passed on even when it equals the current one.
    if (VRDevice* device = GetVRDevice())
        device->SetViewportScale(scale);
}

float XRSettings_get_occlusionMaskScale()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? device->GetOcclusionMaskScale() : 0.0f;
}

void XRSettings_set_occlusionMaskScale(float scale)
{
    if (VRDevice* device = GetVRDevice())
        device->SetOcclusionMaskScale(scale);
}

// ---- XRDevice ----------------------------------------------------------------------------------
bool XRDevice_get_isPresent()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->IsPresent();
}

int32_t XRDevice_get_userPresence()
{
    const VRDevice* device = GetVRDevice();
    // Without a device the answer is -1, not the 0 that the other integer getters here use.
    return device != nullptr ? device->GetUserPresence() : -1;
}

// The family is the device's name. A string is created with or without a device, whereas
// InputTracking_GetNodeName answers null when it has nothing to give.
ScriptingStringPtr XRDevice_get_family()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? CreateScriptingStringFromEngineString(device->GetDeviceName()) : CreateScriptingString("");
}

ScriptingStringPtr XRDevice_get_model()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? CreateScriptingStringFromEngineString(device->GetModel()) : CreateScriptingString("");
}

float XRDevice_get_refreshRate()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? device->GetRefreshRate() : 0.0f;
}

int32_t XRDevice_GetTrackingSpaceType()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? device->GetTrackingSpaceType() : 0;
}

// False means either that the device refused the type or that there is no device; the script
// cannot tell the two apart.
bool XRDevice_SetTrackingSpaceType(int32_t type)
{
    VRDevice* device = GetVRDevice();
    return device != nullptr && device->SetTrackingSpaceType(type);
}

void XRDevice_INTERNAL_CALL_GetNativePtr(void** out)
{
    if (out == nullptr)
        return;
    // The output is written in both cases, so the caller's variable never keeps an old pointer
    // when the device is gone.
    const VRDevice* device = GetVRDevice();
    *out = device != nullptr ? device->GetNativePtr() : nullptr;
}

void XRDevice_DisableAutoXRCameraTrackingInternal(ScriptingObjectPtr camera, bool disabled)
{
    // A null camera is not rejected: it reaches the device as instance id 0, together with the
    // flag.
    if (VRDevice* device = GetVRDevice())
        device->SetCameraTrackingDisabled(camera != nullptr ? GetInstanceIDFromScriptingObject(camera) : 0, disabled);
}

float XRDevice_get_fovZoomFactor()
{
    const VRDevice* device = GetVRDevice();
    // The fallback is 1, the factor that leaves a field of view unchanged, where the other float
    // getters answer 0.
    return device != nullptr ? device->GetFieldOfViewZoom() : 1.0f;
}

void XRDevice_set_fovZoomFactor(float zoom)
{
    if (VRDevice* device = GetVRDevice())
        device->SetFieldOfViewZoom(zoom);
}

// ---- XRStats -----------------------------------------------------------------------------------
bool XRStats_TryGetGPUTimeLastFrame(float* out)
{
    const VRDeviceCallbacks* callbacks = ActiveCallbacks();
    // The null test must come first, because it guards the read of the flag. The valid result then
    // guards the read of the value below, so callbacks is not dereferenced when there is no active
    // device.
    const bool valid = callbacks != nullptr && callbacks->stats.gpuTimeLastFrame.valid != 0;
    if (out != nullptr)
        *out = valid ? callbacks->stats.gpuTimeLastFrame.value.floatValue : 0.0f;
    // True needs both a valid reading and a place to put it. With the flag at 0 the output becomes
    // 0.0 and the answer is false, so a script can tell a missing reading from a measured zero
    // only by the result.
    return valid && out != nullptr;
}

bool XRStats_TryGetDroppedFrameCount(int32_t* out)
{
    const VRDeviceCallbacks* callbacks = ActiveCallbacks();
    // Follows the same steps as the GPU time, but the count is read through intValue. The member
    // read has to match the kind of the statistic, since the flag tells only that a value is
    // there, not its type.
    const bool valid = callbacks != nullptr && callbacks->stats.droppedFrameCount.valid != 0;
    if (out != nullptr)
        *out = valid ? int32_t(callbacks->stats.droppedFrameCount.value.intValue) : 0;
    return valid && out != nullptr;
}

bool XRStats_TryGetFramePresentCount(int32_t* out)
{
    const VRDeviceCallbacks* callbacks = ActiveCallbacks();
    const bool valid = callbacks != nullptr && callbacks->stats.framePresentCount.valid != 0;
    // The output is cleared even on failure, so a script that ignores the result sees 0 rather
    // than a count from an earlier call.
    if (out != nullptr)
        *out = valid ? int32_t(callbacks->stats.framePresentCount.value.intValue) : 0;
    return valid && out != nullptr;
}

// ---- InputTracking -----------------------------------------------------------------------------
void InputTracking_INTERNAL_CALL_GetLocalPosition(int32_t node, Vector3f* out)
{
    if (out == nullptr)
        return;
    const VRDevice* device = GetVRDevice();
    *out = device != nullptr ? device->GetNodeLocalPosition(node) : Vector3f(0.0f, 0.0f, 0.0f);
}

void InputTracking_INTERNAL_CALL_GetLocalRotation(int32_t node, Quaternionf* out)
{
    if (out == nullptr)
        return;
    // Without a device the rotation is the identity, with w at 1. Four zeros would not be a
    // rotation and would spoil whatever a script multiplied by them.
    const VRDevice* device = GetVRDevice();
    *out = device != nullptr ? device->GetNodeLocalRotation(node) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void InputTracking_Recenter()
{
    // Recentering needs an active device; the plain setters in this group are satisfied with one
    // that merely exists.
    if (VRDevice* device = GetVRDevice(); device != nullptr && device->IsActive())
        device->Recenter();
}

ScriptingStringPtr InputTracking_GetNodeName(uint64_t uniqueID)
{
    VRDevice* device = GetVRDevice();
    if (device == nullptr)
        return nullptr;
    // Only an empty array is filled here, so the search may run on states from an earlier frame.
    // The frame stamp stays as it was, so this fill does not stop the list call from making its
    // own refill in the same frame.
    if (NodeStates().empty())
        RefillNodeStates(*device);
    // The first entry with the id wins. The length is bounded by the size of the name array, so a
    // name that fills it without a terminating zero is not read past its end.
    for (const TovanVRTrackedObjectInfo& node : NodeStates())
        if (node.uniqueID == uniqueID)
            return CreateScriptingStringWithLength(node.name, int32_t(strnlen(node.name, sizeof(node.name))));
    return nullptr;
}

void InputTracking_GetNodeStatesInternal(ScriptingObjectPtr list)
{
    VRDevice* device = GetVRDevice();
    if (device == nullptr || list == nullptr)
        return;
    const int32_t frame = CurrentFrame();
    // The states are collected at most once per frame by this call: requests in frames 10, 10 and
    // 11 refill on the first and the third, and the second reuses the array. Scripts asking
    // repeatedly within a frame therefore see the same states.
    if (frame != s_NodeStatesFrame)
    {
        RefillNodeStates(*device);
        s_NodeStatesFrame = frame;
    }
    const dynamic_array<TovanVRTrackedObjectInfo>& states = NodeStates();
    const int32_t count = int32_t(states.size());
    // The element size given here is the native record's, so XRNodeStateRecord must match the
    // layout of the managed XRNodeState; a field added to one side alone would shift the elements
    // that follow.
    ScriptingArrayPtr items = BeginScriptingListFill(list, GetVRModuleScriptingClasses().xrNodeState, int32_t(sizeof(XRNodeStateRecord)), count);
    if (items == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // Each state is converted into a local record and copied as raw bytes. That works because
        // the record holds plain numbers and no managed references.
        const XRNodeStateRecord record = ToXRNodeState(states[i]);
        std::memcpy(GetScriptingArrayElementPtr(items, i, int32_t(sizeof(XRNodeStateRecord))), &record, sizeof(record));
    }
    // Closes the fill begun above, and so comes only after all the elements are written.
    EndScriptingListFill(list, count);
}

bool InputTracking_get_disablePositionalTracking()
{
    const VRTrackingNodes* nodes = TrackingNodes();
    return nodes != nullptr && nodes->GetDisablePositionalTracking();
}

void InputTracking_set_disablePositionalTracking(bool disable)
{
    if (VRTrackingNodes* nodes = TrackingNodes())
        nodes->SetDisablePositionalTracking(disable);
}

// ---- Boundary ----------------------------------------------------------------------------------
bool Boundary_TryGetDimensionsInternal(Vector3f* out, int32_t kind)
{
    const VRDevice* device = GetVRDevice();
    // The output pointer is tested before the device is asked, so the device is never handed a
    // null one.
    return device != nullptr && out != nullptr && device->TryGetBoundaryDimensions(out, kind);
}

bool Boundary_TryGetGeometryInternal(ScriptingObjectPtr list, int32_t kind)
{
    const VRDevice* device = GetVRDevice();
    if (device == nullptr || list == nullptr)
        return false;
    // The points live in temporary memory and are gone when this function returns, so the list has
    // to be filled before then.
    VRBoundaryPoints points(kMemTempAlloc);
    // When the device has no geometry to give, the script's list is left as it was and the result
    // is false.
    if (!device->TryGetBoundaryGeometry(&points, kind))
        return false;
    // Points are handed over as they lie in memory, which relies on Vector3f having the same
    // layout as the managed vector.
    return FillScriptingList(list, GetCoreScriptingClasses().Class(kCoreVector3), int32_t(sizeof(Vector3f)), points.data(), int32_t(points.size()));
}

bool Boundary_get_visible()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->GetBoundaryVisible();
}

void Boundary_set_visible(bool visible)
{
    if (VRDevice* device = GetVRDevice())
        device->SetBoundaryVisible(visible);
}

bool Boundary_get_configured()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->GetBoundaryConfigured();
}

// The cast drops the function's type, so nothing checks a stub against its managed declaration. A
// changed parameter or result has to be changed on both sides. Both tables below use the macro,
// hence its removal only after the second.
#define XR_CALL(name, function) {name, reinterpret_cast<const void*>(function)}
// The closing pair of nulls ends the table, which has no count; new entries belong before it.
const InternalCallEntry kXRDeviceCalls[] = {
    XR_CALL("TovanEngine.XR.XRSettings::get_showDeviceView", XRSettings_get_showDeviceView),
    XR_CALL("TovanEngine.XR.XRSettings::set_showDeviceView", XRSettings_set_showDeviceView),
    XR_CALL("TovanEngine.XR.XRSettings::get_renderScale", XRSettings_get_renderScale),
    XR_CALL("TovanEngine.XR.XRSettings::set_renderScale", XRSettings_set_renderScale),
    XR_CALL("TovanEngine.XR.XRSettings::get_eyeTextureResolutionScale", XRSettings_get_renderScale),
    XR_CALL("TovanEngine.XR.XRSettings::set_eyeTextureResolutionScale", XRSettings_set_renderScale),
    XR_CALL("TovanEngine.XR.XRSettings::get_eyeTextureWidth", XRSettings_get_eyeTextureWidth),
    XR_CALL("TovanEngine.XR.XRSettings::get_eyeTextureHeight", XRSettings_get_eyeTextureHeight),
    XR_CALL("TovanEngine.XR.XRSettings::INTERNAL_get_eyeTextureDesc", XRSettings_INTERNAL_get_eyeTextureDesc),
    XR_CALL("TovanEngine.XR.XRSettings::get_renderViewportScaleInternal", XRSettings_get_renderViewportScaleInternal),
    XR_CALL("TovanEngine.XR.XRSettings::set_renderViewportScaleInternal", XRSettings_set_renderViewportScaleInternal),
    XR_CALL("TovanEngine.XR.XRSettings::get_occlusionMaskScale", XRSettings_get_occlusionMaskScale),
    XR_CALL("TovanEngine.XR.XRSettings::set_occlusionMaskScale", XRSettings_set_occlusionMaskScale),
    XR_CALL("TovanEngine.XR.XRDevice::get_isPresent", XRDevice_get_isPresent),
    XR_CALL("TovanEngine.XR.XRDevice::get_userPresence", XRDevice_get_userPresence),
    XR_CALL("TovanEngine.XR.XRDevice::get_family", XRDevice_get_family),
    XR_CALL("TovanEngine.XR.XRDevice::get_model", XRDevice_get_model),
    XR_CALL("TovanEngine.XR.XRDevice::get_refreshRate", XRDevice_get_refreshRate),
    XR_CALL("TovanEngine.XR.XRDevice::GetTrackingSpaceType", XRDevice_GetTrackingSpaceType),
    XR_CALL("TovanEngine.XR.XRDevice::SetTrackingSpaceType", XRDevice_SetTrackingSpaceType),
    XR_CALL("TovanEngine.XR.XRDevice::INTERNAL_CALL_GetNativePtr", XRDevice_INTERNAL_CALL_GetNativePtr),
    XR_CALL("TovanEngine.XR.XRDevice::DisableAutoXRCameraTrackingInternal", XRDevice_DisableAutoXRCameraTrackingInternal),
    XR_CALL("TovanEngine.XR.XRDevice::get_fovZoomFactor", XRDevice_get_fovZoomFactor),
    XR_CALL("TovanEngine.XR.XRDevice::set_fovZoomFactor", XRDevice_set_fovZoomFactor),
    XR_CALL("TovanEngine.XR.XRStats::TryGetGPUTimeLastFrame", XRStats_TryGetGPUTimeLastFrame),
    XR_CALL("TovanEngine.XR.XRStats::TryGetDroppedFrameCount", XRStats_TryGetDroppedFrameCount),
    XR_CALL("TovanEngine.XR.XRStats::TryGetFramePresentCount", XRStats_TryGetFramePresentCount),
    XR_CALL("TovanEngine.XR.InputTracking::INTERNAL_CALL_GetLocalPosition", InputTracking_INTERNAL_CALL_GetLocalPosition),
    XR_CALL("TovanEngine.XR.InputTracking::INTERNAL_CALL_GetLocalRotation", InputTracking_INTERNAL_CALL_GetLocalRotation),
    XR_CALL("TovanEngine.XR.InputTracking::Recenter", InputTracking_Recenter),
    XR_CALL("TovanEngine.XR.InputTracking::GetNodeName", InputTracking_GetNodeName),
    XR_CALL("TovanEngine.XR.InputTracking::GetNodeStatesInternal", InputTracking_GetNodeStatesInternal),
    XR_CALL("TovanEngine.XR.InputTracking::get_disablePositionalTracking", InputTracking_get_disablePositionalTracking),
    XR_CALL("TovanEngine.XR.InputTracking::set_disablePositionalTracking", InputTracking_set_disablePositionalTracking),
    XR_CALL("TovanEngine.Experimental.XR.Boundary::TryGetDimensionsInternal", Boundary_TryGetDimensionsInternal),
    XR_CALL("TovanEngine.Experimental.XR.Boundary::TryGetGeometryInternal", Boundary_TryGetGeometryInternal),
    XR_CALL("TovanEngine.Experimental.XR.Boundary::get_visible", Boundary_get_visible),
    XR_CALL("TovanEngine.Experimental.XR.Boundary::set_visible", Boundary_set_visible),
    XR_CALL("TovanEngine.Experimental.XR.Boundary::get_configured", Boundary_get_configured),
    {nullptr, nullptr},
};

// The test-mock calls take any arguments and leave no trace.
void VRTestMock_Ignore()
{
}

// The shared stub returns void, so it suits only managed calls that expect no result.
const InternalCallEntry kVRTestMockCalls[] = {
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::Reset", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::AddTrackedDevice", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateTrackedDevice", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateLeftEye", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateRightEye", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateCenterEye", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateHead", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateLeftHand", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateRightHand", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::AddController", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::UpdateControllerAxis", VRTestMock_Ignore),
    XR_CALL("TovanEngine.Internal.VR.VRTestMock::UpdateControllerButton", VRTestMock_Ignore),
    {nullptr, nullptr},
};
#undef XR_CALL
} // namespace

// Copies one device state into the form the managed list takes. The name is left out; a script
// gets it by passing the unique id to InputTracking_GetNodeName.
XRNodeStateRecord ToXRNodeState(const TovanVRTrackedObjectInfo& node)
{
    // The record starts without explicit values, so each field the script can read must be
    // assigned below, including one added later.
    XRNodeStateRecord record;
    record.nodeType = node.nodeType;
    record.availableFields = node.availableFields;
    // The sizes of these copies come from the destination, so each source array must be at least
    // as large as the record's.
    std::memcpy(record.position, node.position, sizeof(record.position));
    std::memcpy(record.rotation, node.rotation, sizeof(record.rotation));
    std::memcpy(record.velocity, node.velocity, sizeof(record.velocity));
    std::memcpy(record.angularVelocity, node.angularVelocity, sizeof(record.angularVelocity));
    std::memcpy(record.acceleration, node.acceleration, sizeof(record.acceleration));
    std::memcpy(record.angularAcceleration, node.angularAcceleration, sizeof(record.angularAcceleration));
    // The flag is stored as exactly 1 or 0.
    record.tracked = node.isTracked ? 1 : 0;
    record.uniqueID = node.uniqueID;
    return record;
}

// Does not refill: the caller sees what the last list or name call left, which is an empty array
// if neither has run. The reference ends with ForgetCachedVRNodeStates.
const dynamic_array<TovanVRTrackedObjectInfo>& GetCachedVRNodeStates()
{
    return NodeStates();
}

void ForgetCachedVRNodeStates()
{
    TOVAN_DELETE(s_NodeStates, kMemVR);
    s_NodeStates = nullptr;
    // The stamp must be reset with the array. If states were filled and forgotten in frame 10 and
    // asked for again in that frame, 10 differs from -1 and they are collected anew; with the old
    // stamp the new array would stay empty until frame 11.
    s_NodeStatesFrame = -1;
}

const InternalCallEntry* GetXRDeviceBindings()
{
    return kXRDeviceCalls;
}

const InternalCallEntry* GetVRTestMockBindings()
{
    return kVRTestMockCalls;
}

void RegisterXRDeviceBindings()
{
    RegisterInternalCallBlock(kXRDeviceCalls);
}

// Registered apart from the device calls, so either block can be installed without the other.
void RegisterVRTestMockBindings()
{
    RegisterInternalCallBlock(kVRTestMockCalls);
}
