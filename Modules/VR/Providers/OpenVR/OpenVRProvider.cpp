/*
 * Runs a headset through the OpenVR runtime. RegisterOpenVRDevice hands over a definition whose
 * OpenVRInitialize creates the shared state, starts the runtime and fills the device's record with
 * the callbacks defined here. From then on the device drives everything through that record: eye
 * textures are stored as they are set, submitted to the compositor after rendering, and poses are
 * refreshed at the end of the frame. Shutdown takes two steps, and the render-thread event has to
 * come before the main-thread one, which deletes the state.
 */
#include "Modules/VR/Providers/OpenVR/OpenVRProvider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/VR/Providers/OpenVR/OpenVRApi.h"
#include "Modules/VR/Providers/OpenVR/OpenVRProviderState.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRSinglePass.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const int32_t kNodeSlots = kOpenVRNodeSlots;
const int32_t kRendererD3D11 = 2;
const int32_t kRendererGLCore = 17;
const float kDegreesPerRadian = 57.29578f;
const uint32_t kDefaultWidth = 1512;
const uint32_t kDefaultHeight = 1680;
const int32_t kPropertyBufferSize = 128;

// Passed to the compositor by pointer, so the field order and sizes are part of the runtime's
// binary interface and must not change.
struct OpenVRTexture
{
    void* handle;
    int32_t type;
    int32_t colorSpace;
};

struct OpenVRTextureBounds
{
    float uMin, vMin, uMax, vMax;
};

// The event and texture callbacks return early while this is null, so they may still arrive before
// start-up or after shutdown.
OpenVRProviderState* s_State = nullptr;
int32_t s_Renderer = 0;
// Set at registration but called at each initialise, so the renderer is read when the device
// starts.
int32_t (*s_RendererQuery)() = nullptr;
TovanVRInterface* s_VRInterface = nullptr;

void ResetNodes(TovanVRTrackedObjectInfo* nodes)
{
    for (int32_t i = 0; i < kNodeSlots; ++i)
    {
        std::memset(&nodes[i], 0, sizeof(nodes[i]));
        nodes[i].nodeType = kTovanVRNodeTypeNone;
        // A w of 1 makes the rotation the identity; a quaternion of four zeros would not be a
        // rotation at all.
        nodes[i].rotation[3] = 1.0f;
    }
}

// Frees memory only and does not stop the runtime: FailStarted does that when start-up fails, and
// the render-thread shutdown event does it for a running device.
void DestroyState()
{
    ReleaseOpenVRHiddenAreaMeshes();
    TOVAN_DELETE(s_State, kMemVR);
    s_State = nullptr;
}

// A 128-byte property buffer becomes text of at most 127 bytes, whatever the runtime wrote.
core::string ReadStringProperty(void* system, int32_t property)
{
    char buffer[kPropertyBufferSize] = {};
    (void)CallOpenVRSlot<uint32_t>(system, kOpenVRStringProperty, uint32_t(0), property, buffer, uint32_t(sizeof(buffer)), static_cast<int32_t*>(nullptr));
    buffer[sizeof(buffer) - 1] = '\0';
    return core::string(buffer, strnlen(buffer, sizeof(buffer)));
}

// Works out the eye texture size and asks the device to recreate the textures only when the
// description differs from what the record already holds. It runs after every rendered frame, so
// without that comparison the textures would be recreated each time.
void UpdateRenderTargetSize(OpenVRProviderState& state, VRDeviceCallbacks& record)
{
    uint32_t width = kDefaultWidth;
    uint32_t height = kDefaultHeight;
    if (state.api.system != nullptr)
        CallOpenVRSlot<void>(state.api.system, kOpenVRRecommendedSize, &width, &height);
    // In low-resource mode both sides are halved, leaving a quarter of the pixels: the default
    // 1512 x 1680 becomes 756 x 840.
    if (state.api.compositor != nullptr && CallOpenVRSlot<bool>(state.api.compositor, kOpenVRLowResources))
    {
        width >>= 1;
        height >>= 1;
    }
    VREyeTextureDescription& description = record.eyeTextureDescription;
    const bool changed = description.supportedLayouts != 3 || description.width != width || description.height != height || description.textureCount != 1;
    description.supportedLayouts = 3;
    description.width = width;
    description.height = height;
    description.textureCount = 1;
    if (changed && s_VRInterface != nullptr && s_VRInterface->requestEyeTextureRecreation != nullptr)
        s_VRInterface->requestEyeTextureRecreation();
}

void ProjectionRaw(void* system, int32_t eye, float* tangents)
{
    CallOpenVRSlot<void>(system, kOpenVRProjectionRaw, eye, &tangents[0], &tangents[1], &tangents[2], &tangents[3]);
}

// Edge tangents are signed by direction, so the sign is dropped first. A tangent of -1 or 1 gives
// 45 degrees.
float HalfAngle(float tangent)
{
    return std::atan(std::fabs(tangent)) * kDegreesPerRadian;
}

void OpenVRUpdateDeviceInfo(VRDeviceCallbacks* record)
{
    if (s_State == nullptr || record == nullptr)
        return;
    OpenVRProviderState& state = *s_State;
    void* system = state.api.system;
    // While the headset is disconnected the strings and model name keep their earlier values; the
    // size, field of view and refresh rate below are still updated.
    if (system != nullptr && CallOpenVRSlot<bool>(system, kOpenVRDeviceConnected, uint32_t(0)))
    {
        state.trackingSystemName = ReadStringProperty(system, 1000);
        state.modelNumber = ReadStringProperty(system, 1001);
        state.manufacturerName = ReadStringProperty(system, 1003);
        state.serialNumber = ReadStringProperty(system, 1002);
        // At most 63 bytes and always terminated: the field is 64 bytes.
        std::memset(record->modelName, 0, sizeof(record->modelName));
        std::memcpy(record->modelName, state.modelNumber.c_str(), std::min(state.modelNumber.size(), sizeof(record->modelName) - 1));
    }
    UpdateRenderTargetSize(state, *record);
    float eyes[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    if (system != nullptr)
        for (int32_t eye = 0; eye < 2; ++eye)
            ProjectionRaw(system, eye, eyes[eye]);
    // The horizontal extent pairs the left edge of eye 0 with the right edge of eye 1, while the
    // vertical one takes the larger half-angle of each eye. Without a system interface each
    // half-angle is 45 degrees.
    const float left0 = system != nullptr ? HalfAngle(eyes[0][0]) : 45.0f;
    const float right1 = system != nullptr ? HalfAngle(eyes[1][1]) : 45.0f;
    const float vertical0 = system != nullptr ? std::max(HalfAngle(eyes[0][2]), HalfAngle(eyes[0][3])) : 45.0f;
    const float vertical1 = system != nullptr ? std::max(HalfAngle(eyes[1][2]), HalfAngle(eyes[1][3])) : 45.0f;
    const float fov = std::max(2.0f * vertical0, 2.0f * vertical1);
    record->fieldOfView = fov;
    // Ratio of the half-extents at unit distance. With 50 degrees left and right and a vertical
    // half-angle of 55, fov is 110 and the aspect is tan 50 / tan 55, about 0.83. The 45-degree
    // fallbacks give a fov of 90 and an aspect of 1.
    record->aspectRatio = std::tan(0.5f * (left0 + right1) / kDegreesPerRadian) / std::tan(0.5f * fov / kDegreesPerRadian);
    const float viewRect[4] = {0.15f, 0.15f, 0.7f, 0.7f};
    std::memcpy(record->deviceViewRect, viewRect, sizeof(viewRect));
    float refresh = 90.0f;
    if (system != nullptr)
    {
        int32_t error = 0;
        const float reported = CallOpenVRSlot<float>(system, kOpenVRFloatProperty, uint32_t(0), int32_t(2002), &error);
        // A failed query or a rate of zero or less keeps the 90 Hz default.
        if (reported > 0.0f && error == 0)
            refresh = reported;
    }
    record->refreshRate = refresh;
}

// Builds an off-centre projection from the runtime's edge tangents. On false outMatrix is left
// untouched, so the caller has to check the result.
bool OpenVRGetProjection(int32_t eye, float* outMatrix, float zNear, float zFar)
{
    if (s_State == nullptr || s_State->api.system == nullptr || outMatrix == nullptr)
        return false;
    float t[4];
    if (eye == 0 || eye == 1)
        ProjectionRaw(s_State->api.system, eye, t);
    else
    {
        // Any other eye value asks for one view covering both eyes: the left, and both vertical
        // edges, come from eye 0, and the right edge from eye 1.
        float right[4];
        ProjectionRaw(s_State->api.system, 0, t);
        ProjectionRaw(s_State->api.system, 1, right);
        t[1] = right[1];
    }
    // Four tangents near zero describe a frustum without area, which cannot give a usable
    // projection.
    if (std::fabs(t[0]) <= 1e-6f && std::fabs(t[1]) <= 1e-6f && std::fabs(t[2]) <= 1e-6f && std::fabs(t[3]) <= 1e-6f)
        return false;
    Matrix4x4f projection;
    // A tangent times the near distance is the edge's position on the near plane: -1.2 at a near
    // distance of 0.1 gives -0.12.
    projection.SetFrustum(t[0] * zNear, t[1] * zNear, t[2] * zNear, t[3] * zNear, zNear, zFar);
    std::memcpy(outMatrix, projection.m_Data, sizeof(projection.m_Data));
    return true;
}

// The device names the texture index first and the eye second, as it does for every provider:
// reading the eye from the first argument would make the right eye's texture overwrite the left's.
int32_t OpenVRSetEyeTexture(int32_t, int32_t eye, void*, int32_t layout, const VREyeTextureSurfaceInfo*, intptr_t nativeTexture)
{
    if (s_State == nullptr || eye < 0 || eye > 1)
        return 0;
    // Only the pointer is kept. The layout is a single field for both eyes, so the latest call
    // decides how Submit reads the textures.
    s_State->eyeTextures[eye] = reinterpret_cast<void*>(nativeTexture);
    s_State->eyeTextureLayout = layout;
    return 0;
}

int32_t OpenVRReleaseEyeTexture(int32_t, int32_t eye)
{
    if (s_State == nullptr || eye < 0 || eye > 1)
        return 0;
    s_State->eyeTextures[eye] = nullptr;
    // Clearing the shared layout makes Submit skip both eyes, even if only one was released, until
    // a texture is set again.
    s_State->eyeTextureLayout = 0;
    return 0;
}

// Maps the engine's renderer number to the texture type given to the compositor. Of the renderers
// named above, Direct3D 11 (2) takes the default 0 and core OpenGL (17) gives 1.
int32_t TextureType(int32_t renderer)
{
    switch (renderer)
    {
        case 8:
        case 11:
        case 17: return 1;
        case 16: return 3;
        case 21: return 2;
        default: return 0;
    }
}

void* NativeHandle(void* nativeTexture)
{
    // The stored pointer leads to the graphics handle rather than being it, so it is dereferenced
    // once here, at submission, and has to be valid until then.
    return nativeTexture != nullptr ? *static_cast<void**>(nativeTexture) : nullptr;
}

// Sends both eyes to the compositor. It uses s_State unchecked, relying on the event handler's
// null test.
void Submit()
{
    OpenVRProviderState& state = *s_State;
    const bool separate = (state.eyeTextureLayout & kVRLayoutSeparate) != 0;
    const bool doubleWide = (state.eyeTextureLayout & kVRLayoutDoubleWide) != 0;
    if ((!separate && !doubleWide) || state.api.compositor == nullptr)
        return;
    const float s = state.viewportScale;
    // Core OpenGL textures start at the bottom, so v runs from 0 to the scale; for the other
    // renderers the range is reversed, which flips the image vertically.
    const float vMin = s_Renderer == kRendererGLCore ? 0.0f : s;
    const float vMax = s_Renderer == kRendererGLCore ? s : 0.0f;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        OpenVRTextureBounds bounds;
        // With a scale of 0.8, separate textures use u from 0 to 0.8 for each eye. In a
        // double-wide texture eye 0 uses 0 to 0.4 and eye 1 uses 0.5 to 0.9, each staying inside
        // its own half.
        bounds.uMin = eye == 1 && !separate ? 0.5f : 0.0f;
        bounds.uMax = separate ? s : (eye == 0 ? 0.5f * s : 0.5f * s + 0.5f);
        bounds.vMin = vMin;
        bounds.vMax = vMax;
        // In the double-wide layout both eyes share the texture stored for eye 0.
        void* native = eye == 1 && separate ? state.eyeTextures[1] : state.eyeTextures[0];
        OpenVRTexture texture = {NativeHandle(native), TextureType(s_Renderer), 0};
        (void)CallOpenVRSlot<int32_t>(state.api.compositor, kOpenVRSubmit, eye, static_cast<const OpenVRTexture*>(&texture),
                                      static_cast<const OpenVRTextureBounds*>(&bounds), int32_t(0));
    }
}

void OpenVROnRenderThreadEvent(int32_t code, intptr_t value)
{
    if (s_State == nullptr)
        return;
    switch (code)
    {
        case kVRRenderAfterRendering:
            Submit();
            break;
        case kVRRenderViewportScale:
        {
            // The event's integer carries the bits of a float, so they are copied rather than
            // converted: 0x3F800000 means a scale of 1.0.
            const uint32_t bits = uint32_t(value);
            std::memcpy(&s_State->viewportScale, &bits, sizeof(float));
            break;
        }
        case kVRRenderEndOfFrame:
            OpenVRUpdateTracking(*s_State);
            break;
        case kVRRenderShutdown:
            // The record and the interface pointers are cleared before the runtime stops, because
            // they point into it and later calls test them for null. The state itself stays until
            // the main-thread shutdown event.
            if (s_State->record != nullptr)
                s_State->record->nativePointer = nullptr;
            s_State->api.system = s_State->api.chaperone = s_State->api.compositor = nullptr;
            if (s_State->api.shutdown != nullptr)
                s_State->api.shutdown();
            LogString("OpenVR Shutdown");
            break;
        default:
            break;
    }
}

void OpenVROnMainThreadEvent(int32_t code, intptr_t)
{
    if (s_State == nullptr)
        return;
    switch (code)
    {
        case kVREventBeforeRendering:
            // currentNodes holds the render poses during rendering and is switched back to the
            // game poses afterwards.
            std::memcpy(s_State->currentNodes, s_State->renderNodes, sizeof(s_State->currentNodes));
            break;
        case kVREventAfterRendering:
            s_State->lock.Lock();
            std::memcpy(s_State->currentNodes, s_State->gameNodes, sizeof(s_State->currentNodes));
            s_State->lock.Unlock();
            if (s_State->record != nullptr)
                UpdateRenderTargetSize(*s_State, *s_State->record);
            break;
        case kVREventRecenter:
            // Recentring resets the seated zero pose, so it is done only while the compositor
            // reports tracking space 0.
            if (s_State->api.compositor != nullptr && s_State->api.system != nullptr
                && CallOpenVRSlot<int32_t>(s_State->api.compositor, kOpenVRTrackingSpace) == 0)
                CallOpenVRSlot<void>(s_State->api.system, kOpenVRResetSeatedZeroPose);
            break;
        case kVREventShutdown:
            DestroyState();
            break;
        default:
            break;
    }
}

void* OpenInterface(OpenVRApi& api, const char* version, int32_t& error)
{
    error = 0;
    return api.getInterface(version, &error);
}

void FillRecord(VRDeviceCallbacks& record, const OpenVRProviderState& state)
{
    record.onEvent = &OpenVROnMainThreadEvent;
    record.onRenderThreadEvent = &OpenVROnRenderThreadEvent;
    record.refreshDeviceInfo = &OpenVRUpdateDeviceInfo;
    record.setEyeTexture = &OpenVRSetEyeTexture;
    record.releaseEyeTexture = &OpenVRReleaseEyeTexture;
    record.getProjection = &OpenVRGetProjection;
    record.deviceViewAvailable = 1;
    record.pacesFrames = 1;
    record.hasTrackingNodes = 1;
    record.providesFieldOfView = 1;
    record.providesAspectRatio = 1;
    record.providesEyeSeparation = 1;
    record.providesDeviceViewRect = 1;
    record.frameSyncMode = 2;
    record.vulkanSyncMode = 2;
    // Valid only once StartRuntime has opened the system interface, so the record is filled after
    // it succeeds.
    record.nativePointer = state.api.system;
    FillOpenVRTrackingRecord(record);
}

// Every failure after the runtime started shuts it down again.
bool FailStarted(OpenVRApi& api)
{
    if (api.shutdown != nullptr)
        api.shutdown();
    // The entry points stay resolved; only the interface pointers, dead after the shutdown, are
    // dropped.
    api.system = api.chaperone = api.chaperoneSetup = api.compositor = nullptr;
    return false;
}

// Starts the runtime and opens its interfaces. The system and compositor interfaces are required;
// the two chaperone ones only log a warning and stay null, so their users must test for that.
bool StartRuntime(OpenVRApi& api)
{
    int32_t error = 0;
    (void)api.init(&error, 1);
    // Tells a runtime that never started from one that started without a system interface; only
    // the second needs shutting down.
    const bool started = error == 0;
    if (started)
        api.system = OpenInterface(api, "IVRSystem_015", error);
    if (api.system == nullptr || error != 0)
    {
        ErrorStringFormat("XR: OpenVR Error! OpenVR failed initialization with error code %s: \"%s\"!", OpenVRErrorSymbol(api, error), OpenVRErrorDescription(api, error));
        if (started)
            (void)FailStarted(api);
        return false;
    }
    api.chaperone = OpenInterface(api, "IVRChaperone_003", error);
    if (api.chaperone == nullptr || error != 0)
    {
        WarningStringFormat("XR: OpenVR Warning! VRChaperone failed initialization with error code %s: \"%s\"!", OpenVRErrorSymbol(api, error), OpenVRErrorDescription(api, error));
        api.chaperone = nullptr;
    }
    api.chaperoneSetup = OpenInterface(api, "IVRChaperoneSetup_005", error);
    if (api.chaperoneSetup == nullptr || error != 0)
    {
        WarningStringFormat("XR: OpenVR Warning! VRChaperoneSetup failed initialization with error code %s: \"%s\"!", OpenVRErrorSymbol(api, error), OpenVRErrorDescription(api, error));
        api.chaperoneSetup = nullptr;
    }
    api.compositor = OpenInterface(api, "IVRCompositor_020", error);
    if (api.compositor == nullptr || error != 0)
    {
        ErrorStringFormat("XR: OpenVR ERROR! Compositor failed initialization with error code %s: \"%s\"!", OpenVRErrorSymbol(api, error), OpenVRErrorDescription(api, error));
        return FailStarted(api);
    }
    return true;
}
} // namespace

OpenVRProviderState* GetOpenVRProviderState()
{
    return s_State;
}

bool OpenVRInitialize(VRDeviceCallbacks* callbacks, bool)
{
    // Without a renderer query the value is 0, which matches no supported renderer, so
    // initialisation fails before any state is created.
    s_Renderer = s_RendererQuery != nullptr ? s_RendererQuery() : 0;
    if (callbacks == nullptr || (s_Renderer != kRendererD3D11 && s_Renderer != kRendererGLCore && s_Renderer != kVRRendererVulkan))
        return false;
    // Clears what an earlier run may have left, so initialising again starts from default values.
    DestroyState();
    s_State = TOVAN_NEW(OpenVRProviderState, kMemVR)();
    OpenVRProviderState& state = *s_State;
    state.record = callbacks;
    ResetNodes(state.currentNodes);
    ResetNodes(state.renderNodes);
    ResetNodes(state.gameNodes);
    if (!LoadOpenVRApi(state.api) || !StartRuntime(state.api))
    {
        DestroyState();
        return false;
    }
    LogString("OpenVR initialized!");
    // Fetches poses once now, so currentNodes is filled before the first rendering event copies
    // into it.
    OpenVRUpdateTracking(state);
    std::memcpy(state.currentNodes, state.renderNodes, sizeof(state.currentNodes));
    BuildOpenVRHiddenAreaMeshes(state);
    FillRecord(*callbacks, state);
    state.deviceId = OpenVRNodeId(callbacks->modelName, strnlen(callbacks->modelName, sizeof(callbacks->modelName)));
    // Keeps only the low 32 bits of the 64-bit identifier.
    callbacks->modelHash = uint32_t(state.deviceId);
    static const char kLeft[] = "OpenVR Controller - Left";
    static const char kRight[] = "OpenVR Controller - Right";
    // Subtracting 1 leaves the terminating zero out of the identifier, so the left name counts as
    // 24 characters.
    state.leftControllerId = OpenVRNodeId(kLeft, sizeof(kLeft) - 1);
    state.rightControllerId = OpenVRNodeId(kRight, sizeof(kRight) - 1);
    state.leftControllerIndex = state.rightControllerIndex = -1;
    return true;
}

bool OpenVRIsHmdPresent()
{
    return s_State != nullptr && s_State->api.isHmdPresent != nullptr && s_State->api.isHmdPresent();
}

void* OpenVRPrepareGraphicsDevice(int32_t)
{
    // The Vulkan path (the runtime's required extensions) waits for the Vulkan device.
    return nullptr;
}

const char* RegisterOpenVRDevice()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    // The name is returned even when nothing could be registered, so it is no sign of success.
    if (registry == nullptr)
        return "OpenVR";
    const PluginGraphicsInterface* graphics = static_cast<const PluginGraphicsInterface*>(registry->GetInterfaceByGuid(kPluginGraphicsGuid));
    s_RendererQuery = graphics != nullptr ? graphics->GetRendererForPlugins : nullptr;
    TovanVRDeviceDefinition definition;
    // Zeroing first, then copying at most one byte less than each field holds, keeps the names
    // terminated.
    std::memset(&definition, 0, sizeof(definition));
    std::strncpy(definition.deviceName, "OpenVR", sizeof(definition.deviceName) - 1);
    std::strncpy(definition.deviceModel, "OpenVR", sizeof(definition.deviceModel) - 1);
    std::strncpy(definition.libraryName, "openvr_api", sizeof(definition.libraryName) - 1);
    definition.providerValue448 = 1;
    definition.isHeadMounted = true;
    definition.providerFlag = true;
    definition.initializeDevice = &OpenVRInitialize;
    definition.isDevicePresent = &OpenVRIsHmdPresent;
    definition.prepareGraphicsDevice = &OpenVRPrepareGraphicsDevice;
    // Kept beyond registration because UpdateRenderTargetSize uses it to request new eye textures.
    s_VRInterface = static_cast<TovanVRInterface*>(registry->GetInterfaceByGuidHalves(TOVAN_VR_INTERFACE_GUID_HIGH, TOVAN_VR_INTERFACE_GUID_LOW));
    if (s_VRInterface != nullptr && s_VRInterface->registerDevice != nullptr)
        s_VRInterface->registerDevice(definition);
    return "OpenVR";
}
