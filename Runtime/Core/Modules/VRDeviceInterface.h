#pragma once
// The loaded VR device as every other area sees it, through GetVRDeviceInterface (null while no
// device is loaded; the VR module's device manager is the only writer). The 72 operations stand
// in a fixed order, the two destructors first; the VR module's device is the only implementation.
// Active means stereo rendering runs; most capability queries answer 0 or false while it does not.
//
// Threads: main thread, except OnRenderThreadEvent, which the graphics device calls on the thread
// that owns the real device, in order with the rendering commands.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Containers/String.h"

class Camera;
class RenderTexture;
struct Matrix4x4f;
struct Rectf;
struct Vector3f;
struct RenderTextureDesc;
template<class T, size_t Align> class dynamic_array;

// Told the new list of controller names whenever it changes.
typedef CallbackArray<const dynamic_array<core::string, 16>&> VRTrackingObservers;
// Told the new user-presence value (-1 unknown) when it changes.
typedef CallbackArray<int32_t> VRUserPresenceObservers;
// Told the new aspect ratio when a refresh of the device information changes it.
typedef CallbackArray<float> VRAspectObservers;
typedef dynamic_array<Vector3f, 16> VRBoundaryPoints;

class VRDeviceInterface
{
public:
    virtual ~VRDeviceInterface() {}

    // Lifecycle, frame and camera operations.
    virtual void Shutdown() = 0;
    virtual bool IsActive() const = 0;
    // The provider's graphics-device data for the renderer (the Vulkan physical device), or null.
    virtual void* GetGraphicsDeviceData(int32_t renderer) = 0;
    virtual bool GetExtraDefinitionFlag() const = 0;
    virtual bool GetProviderFlag() const = 0;
    virtual int32_t GetEyeTextureDepthFormat() const = 0;
    // The window is created with left and right back buffers.
    virtual bool UsesStereoBackBuffers() const = 0;
    virtual void StopRenderingIfActive() = 0;
    // The graphics device's native surface record of a texture allocated with the VR device.
    virtual int32_t RegisterEyeTexture(void* target, const void* nativeSurfaceRecord, bool* outFlag, intptr_t value) = 0;
    virtual int32_t ReleaseEyeTexture(const void* nativeSurfaceRecord) = 0;
    virtual void SetEyeTexturesDirty() = 0;
    virtual void BeforeRendering() = 0;
    virtual void EarlyUpdate() = 0;
    virtual void FixedUpdate() = 0;
    virtual bool DrawOcclusionMesh(const Rectf& viewport) = 0;
    virtual void AfterRendering() = 0;
    virtual void EndOfFrame() = 0;
    virtual void NotifyPaused(bool paused) = 0;
    virtual void NotifyFocus(bool focused) = 0;
    // Around each eye pass of a camera (eye 0 left, 1 right).
    virtual int32_t BeginEyeRender(Camera& camera, int32_t eye, bool fullWidth) = 0;
    virtual void EndEyeRender(Camera& camera, int32_t eye) = 0;
    virtual void CheckAntiAliasing(Camera* camera) = 0;
    virtual bool IsAwake() const = 0;
    // Eye 2 is the centre eye.
    virtual void GetStereoViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) = 0;
    virtual void GetStereoProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) = 0;
    virtual void GetStereoCullingMatrices(Camera& camera, Matrix4x4f& outView, Matrix4x4f& outProjection, float& outSeparation) = 0;
    virtual bool PacesFrames() const = 0;
    virtual bool PresentsFrames() const = 0;
    virtual bool GetDoubleWideViewport(int32_t eye, const Rectf& in, Rectf& out) const = 0;
    virtual bool IsHeadMounted() const = 0;
    virtual bool ProvidesFieldOfView() const = 0;
    virtual float GetFieldOfView() const = 0;
    virtual float GetAspectRatio(const Rectf& viewport, int32_t eye, bool fullWidth) const = 0;
    virtual bool ProvidesEyeSeparation() const = 0;

    // Queries, splash, pause, names, eye textures, boundary and observers.
    virtual float GetEyeSeparation() const = 0;
    virtual float GetViewportScale() const = 0;
    virtual int32_t GetEyeTextureWidth() const = 0;
    virtual int32_t GetEyeTextureHeight() const = 0;
    virtual bool UsesSinglePassLayout() const = 0;
    virtual void SaveCameraTransformPose(Camera& camera) = 0;
    virtual void RestoreCameraTransformPose(Camera& camera) = 0;
    virtual void OnRenderThreadEvent(int32_t code, intptr_t value) = 0;
    virtual bool ShouldShowSplash() const = 0;
    virtual void ShowSplash() = 0;
    // Pause states: 0 running, 1 pause requested, 2 paused.
    virtual bool CanChangePauseState(int32_t currentState, int32_t requestedState) = 0;
    virtual bool GetRunInBackground() const = 0;
    virtual bool ShouldSleep() const = 0;
    virtual int32_t CallSplashHook(void* texture, const float* position, const float* size) = 0;
    virtual void NotifySplashFinished() = 0;
    virtual int32_t CallActionHook() = 0;
    virtual core::string GetDeviceName() const = 0;
    virtual core::string GetModel() const = 0;
    virtual float GetRefreshRate() const = 0;
    virtual float GetProviderAspectRatio() const = 0;
    virtual void GetEyeTextureDescriptor(RenderTextureDesc& out) const = 0;
    virtual RenderTexture* GetEyeTexture(int32_t index) = 0;
    virtual void DrawDeviceView() = 0;
    // 2 two-dimensional, 5 two-dimensional array.
    virtual int32_t GetEyeTextureDimension() const = 0;
    virtual void SetFieldOfViewZoom(float zoom) = 0;
    virtual float GetFieldOfViewZoom() const = 0;
    virtual int32_t CallQueryHook(intptr_t value) = 0;
    virtual void GetPlaySpaceDimensions(Vector3f& out) = 0;
    virtual void GetTrackedSpaceDimensions(Vector3f& out) = 0;
    virtual bool GetPlaySpaceGeometry(VRBoundaryPoints* points) = 0;
    virtual bool GetTrackedSpaceGeometry(VRBoundaryPoints* points) = 0;
    virtual float GetRenderScale() const = 0;
    virtual VRTrackingObservers& GetTrackingObservers() = 0;
    virtual VRUserPresenceObservers& GetUserPresenceObservers() = 0;
    virtual VRAspectObservers& GetAspectObservers() = 0;
    virtual bool HasTrackingNodes() const = 0;
};
