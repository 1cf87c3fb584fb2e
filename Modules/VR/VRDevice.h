#pragma once
// The engine side of the one VR device loaded at a time. The device manager creates it over a
// stored definition, publishes it as the VR device interface and calls Initialize; from then on
// the player loop drives its frame hooks (EarlyUpdate, FixedUpdate, BeforeRendering,
// AfterRendering, EndOfFrame) and cameras call BeginEyeRender and EndEyeRender around each eye.
// The provider's run-time record (VRDeviceCallbacks) lives inline; the definition is not owned
// and must outlive the device (the registry keeps every definition in stable storage).
//
// The tracking-node object exists from Initialize to Shutdown when the provider tracks nodes. The
// VR splash exists from ShowSplash until its last frame (ReleaseSplashWhenDone) or Shutdown. The
// eye-texture manager exists while rendering runs with eye textures.
//
// Threads: main thread, except OnRenderThreadEvent (the thread that owns the real device).
#include <cstdint>
#include <map>
#include "Modules/VR/TovanVRDeviceRecords.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Modules/VRDeviceInterface.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

class VREyeTextureManager;
class VRTrackingNodes;
class VRSplashScreen;
class GfxDevice;

// Provider main-thread event codes (onEvent).
enum VRDeviceEvent : int32_t
{
    kVREventEarlyUpdate = 0,
    kVREventFixedUpdate = 1,
    kVREventGpuFlushed = 2,
    kVREventBeforeRendering = 3,
    kVREventViewportScale = 4,
    kVREventFirstEye = 5,
    kVREventBeforeRenderingDone = 6,
    kVREventFocus = 7,
    kVREventAfterRendering = 8,
    kVREventEndOfFrame = 9,
    kVREventRenderingStarted = 10,
    kVREventRenderingStopped = 11,
    kVREventRenderScale = 12,
    kVREventShowDeviceView = 13,
    kVREventRecenter = 14,
    kVREventShutdown = 15,
    kVREventPaused = 16,
};

// Provider render-thread event codes (onRenderThreadEvent), posted through the graphics device.
enum VRRenderThreadEvent : int32_t
{
    kVRRenderBeforeRendering = 0,
    kVRRenderEyeEnded = 1,
    kVRRenderAfterRendering = 2,
    kVRRenderEndOfFrame = 3,
    kVRRenderStartRendering = 4,
    kVRRenderStopRendering = 5,
    kVRRenderPaused = 6,
    kVRRenderViewportScale = 7,
    kVRRenderFirstEye = 8,
    kVRRenderShutdown = 9,
};

// The renderer codes the device tests.
const int32_t kVRRendererNull = 4;
const int32_t kVRRendererVulkan = 21;

class VRDevice final : public VRDeviceInterface
{
public:
    explicit VRDevice(TovanVRDeviceDefinition* definition);
    ~VRDevice() override;

    // Runs the definition's initializeDevice; false leaves the device unstarted.
    [[nodiscard]] bool Initialize(bool enable);
    void SetEnabled(bool enable);
    void StartRendering();
    void StopRendering();
    void RefreshPresence();
    // The device manager's per-frame steps, before the fixed-step loop.
    void Update();
    bool UpdateProvider();
    void UpdateSleep();
    void ReleaseEyeTextures();
    void ReleaseSplashWhenDone();
    // The definitions of the built-in providers and the "None" definition.
    static void RegisterBuiltInDevices();

    // Settings (render scale and viewport scale are remembered per device by the manager).
    void SetRenderScale(float scale);
    void SetViewportScale(float scale);
    float GetOcclusionMaskScale() const { return m_OcclusionMaskScale; }
    void SetOcclusionMaskScale(float scale);
    bool GetShowDeviceView() const { return m_ShowDeviceView; }
    void SetShowDeviceView(bool show);
    void SetDeviceViewTarget(RenderTexture* target) { m_DeviceViewTarget = target; }
    bool IsPresent() const { return m_Present; }
    bool IsEnabled() const { return m_Enabled; }
    int32_t GetUserPresence() const { return m_UserPresence; }
    // The statistics block while active, else null.
    const VRDeviceStatistics* GetStats() const;
    void* GetNativePtr() const;
    void Recenter();
    int32_t GetTrackingSpaceType() const;
    bool SetTrackingSpaceType(int32_t type);
    bool TryGetBoundaryDimensions(Vector3f* out, int32_t kind) const;
    bool TryGetBoundaryGeometry(VRBoundaryPoints* points, int32_t kind) const;
    bool GetBoundaryVisible() const;
    void SetBoundaryVisible(bool visible);
    bool GetBoundaryConfigured() const;
    void ApplyAudioDevices();
    bool AudioDevicesChanged() const;
    // The eye viewport inside the eye texture for a camera rectangle.
    Rectf GetEyeViewport(const Rectf& rect, int32_t eye, bool fullWidth, int32_t layout) const;
    void ComputeStereoProjection(Camera& camera, int32_t eye, Matrix4x4f& out, float nearOffset, float farOffset);
    bool GetTrackedEyeView(Matrix4x4f& out, Camera& camera, int32_t eye) const;
    // Whether the device reports both eyes and the centre eye as tracking nodes.
    bool HasTrackedEyes() const;

    const TovanVRDeviceDefinition& GetDefinition() const { return *m_Definition; }
    VRDeviceCallbacks& GetCallbacks() { return m_Callbacks; }
    const VRDeviceCallbacks& GetCallbacks() const { return m_Callbacks; }
    int32_t GetCurrentEye() const { return m_CurrentEye; }
    bool IsFrameFinished() const { return m_FrameFinished; }

    // The device interface.
    void Shutdown() override;
    bool IsActive() const override { return m_Rendering; }
    void* GetGraphicsDeviceData(int32_t renderer) override;
    bool GetExtraDefinitionFlag() const override { return m_Definition->extraDefinitionFlag; }
    bool GetProviderFlag() const override { return m_Definition->providerFlag; }
    int32_t GetEyeTextureDepthFormat() const override;
    bool UsesStereoBackBuffers() const override { return m_Definition->rendersToGameWindow; }
    void StopRenderingIfActive() override;
    int32_t RegisterEyeTexture(void* target, const void* nativeSurfaceRecord, bool* outFlag, intptr_t value) override;
    int32_t ReleaseEyeTexture(const void* nativeSurfaceRecord) override;
    void SetEyeTexturesDirty() override { m_EyeTexturesDirty = true; }
    void BeforeRendering() override;
    void EarlyUpdate() override;
    void FixedUpdate() override;
    bool DrawOcclusionMesh(const Rectf& viewport) override;
    void AfterRendering() override;
    void EndOfFrame() override;
    void NotifyPaused(bool paused) override;
    void NotifyFocus(bool focused) override;
    int32_t BeginEyeRender(Camera& camera, int32_t eye, bool fullWidth) override;
    void EndEyeRender(Camera& camera, int32_t eye) override;
    void CheckAntiAliasing(Camera* camera) override;
    bool IsAwake() const override { return m_Awake; }
    void GetStereoViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) override;
    void GetStereoProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) override;
    void GetStereoCullingMatrices(Camera& camera, Matrix4x4f& outView, Matrix4x4f& outProjection, float& outSeparation) override;
    bool PacesFrames() const override { return m_Rendering && m_Callbacks.pacesFrames != 0; }
    bool PresentsFrames() const override { return m_Rendering && m_Callbacks.presentsFrames != 0; }
    bool GetDoubleWideViewport(int32_t eye, const Rectf& in, Rectf& out) const override;
    bool IsHeadMounted() const override { return m_Rendering && m_Callbacks.notHeadMounted == 0; }
    bool ProvidesFieldOfView() const override { return m_Rendering && m_Callbacks.providesFieldOfView != 0; }
    float GetFieldOfView() const override { return m_Callbacks.fieldOfView; }
    float GetAspectRatio(const Rectf& viewport, int32_t eye, bool fullWidth) const override;
    bool ProvidesEyeSeparation() const override { return m_Rendering && m_Callbacks.providesEyeSeparation != 0; }

    float GetEyeSeparation() const override;
    float GetViewportScale() const override { return m_ViewportScale; }
    int32_t GetEyeTextureWidth() const override;
    int32_t GetEyeTextureHeight() const override;
    bool UsesSinglePassLayout() const override;
    void SaveCameraTransformPose(Camera& camera) override;
    void RestoreCameraTransformPose(Camera& camera) override;
    void OnRenderThreadEvent(int32_t code, intptr_t value) override;
    bool ShouldShowSplash() const override;
    void ShowSplash() override;
    bool CanChangePauseState(int32_t currentState, int32_t requestedState) override;
    bool GetRunInBackground() const override { return m_Rendering && m_Callbacks.deviceRunsInBackground != 0; }
    bool ShouldSleep() const override;
    int32_t CallSplashHook(void* texture, const float* position, const float* size) override;
    void NotifySplashFinished() override;
    int32_t CallActionHook() override;
    core::string GetDeviceName() const override;
    core::string GetModel() const override;
    float GetRefreshRate() const override { return m_Rendering ? m_Callbacks.refreshRate : 0.0f; }
    float GetProviderAspectRatio() const override { return m_Callbacks.aspectRatio; }
    void GetEyeTextureDescriptor(RenderTextureDesc& out) const override;
    RenderTexture* GetEyeTexture(int32_t index) override;
    void DrawDeviceView() override;
    int32_t GetEyeTextureDimension() const override;
    void SetFieldOfViewZoom(float zoom) override { m_FieldOfViewZoom = zoom > 1.0f ? zoom : 1.0f; }
    float GetFieldOfViewZoom() const override { return m_FieldOfViewZoom; }
    int32_t CallQueryHook(intptr_t value) override;
    void GetPlaySpaceDimensions(Vector3f& out) override;
    void GetTrackedSpaceDimensions(Vector3f& out) override;
    bool GetPlaySpaceGeometry(VRBoundaryPoints* points) override;
    bool GetTrackedSpaceGeometry(VRBoundaryPoints* points) override;
    float GetRenderScale() const override { return m_RenderScale; }
    VRTrackingObservers& GetTrackingObservers() override;
    VRUserPresenceObservers& GetUserPresenceObservers() override { return m_UserPresenceObservers; }
    VRAspectObservers& GetAspectObservers() override { return m_AspectObservers; }
    bool HasTrackingNodes() const override { return m_TrackingNodes != nullptr; }

    // Whether the viewport is the whole eye viewport of the current eye pass (the occlusion mesh
    // is drawn only then).
    bool IsFullEyeViewport(const Rectf& viewport) const;
    VREyeTextureManager* GetEyeTextureManager() const { return m_EyeTextures; }
    VRTrackingNodes* GetTrackingNodes() const { return m_TrackingNodes; }
    VRSplashScreen* GetSplash() const { return m_Splash; }

    // Camera tracking: the head pose moves the Transform of every camera that renders to an eye,
    // from the local pose the Transform had before tracking first moved it.
    void ApplyCameraTracking();
    void ApplyTrackingToCamera(Camera& camera);
    void SetCameraTrackingDisabled(int32_t cameraInstanceID, bool disabled);
    bool IsCameraTrackingDisabled(int32_t cameraInstanceID, int32_t* value) const;
    Vector3f GetNodeLocalPosition(int32_t nodeType) const;
    Quaternionf GetNodeLocalRotation(int32_t nodeType) const;

private:
    bool SetupEyeTextures();
    void DrawOcclusionMeshOfEye(int32_t eye);
    int32_t EyeTextureLayout() const;
    void SendEvent(int32_t code, intptr_t value);
    void PostRenderThreadEvent(int32_t code, intptr_t value);
    // Inserts a fence, waits for it, then tells the provider (event 2).
    void FlushGpu();
    void DestroySplash();
    void ResetStereoStateOfCameras();

    VRUserPresenceObservers m_UserPresenceObservers;
    VRAspectObservers m_AspectObservers;
    // The device keeps the tracking observers itself while it has no tracking-node object.
    VRTrackingObservers m_TrackingObservers;
    TovanVRDeviceDefinition* m_Definition;
    VRDeviceCallbacks m_Callbacks;
    VRTrackingNodes* m_TrackingNodes = nullptr;
    // Cameras whose automatic tracking a script switched off, by instance id.
    std::map<int32_t, int32_t> m_CameraTrackingFlags;
    VRSplashScreen* m_Splash = nullptr;
    VREyeTextureManager* m_EyeTextures = nullptr;
    int32_t m_SavedOrientation = 0;
    bool m_Enabled = false;
    bool m_Present = false;
    int32_t m_UserPresence = -1;
    bool m_ReloadOnReturn = false;
    bool m_Rendering = false;
    bool m_Awake = true;
    bool m_DeviceViewChanged = false;
    bool m_ShowDeviceView = true;
    bool m_EyeTexturesDirty = false;
    RenderTexture* m_DeviceViewTarget = nullptr;
    float m_RenderScale = 1.0f;
    float m_ViewportScale = 1.0f;
    float m_OcclusionMaskScale = 1.0f;
    int32_t m_CurrentEye = -1;
    uint32_t m_EndOfFrameFence = 0;
    bool m_InDevicePauseRequest = false;
    int32_t m_DevicePauseVote = 0;
    int32_t m_ApplicationPauseVote = 0;
    bool m_GraphicsDataMissing = false;
    bool m_FrameFinished = true;
    uint8_t m_AudioOutputId[16] = {};
    uint8_t m_AudioInputId[16] = {};
    float m_FieldOfViewZoom = 1.0f;
    bool m_WarnedBadStereoValues = false;
};

// The bits of a float as the event value that carries it.
intptr_t VRFloatBits(float value);

// Narrows the projection's frustum: each side's angle from the axis is divided by the zoom.
void ApplyFieldOfViewZoom(Matrix4x4f& projection, float zoom);

// The render-texture slot that reaches the loaded device (scale 1 without one); the module fills
// it at its start.
void InstallVRRenderingHooks();
void ClearVRRenderingHooks();
// The eye-texture layout for the player settings' stereo rendering path, the single-pass kind the
// graphics device supports, its instanced-stereo ability and the description's flags.
int32_t ChooseEyeTextureLayout(int32_t stereoPath, int32_t singlePassKind, bool instancedStereo, uint32_t descriptionFlags);
// The eye textures' sample count from the graphics tier's rendering path and the quality level.
int32_t ChooseEyeTextureSamples();
// Refuses (with one error) a description whose sizes or count no texture can have.
bool CheckEyeTextureDescription(const VREyeTextureDescription& description);

// The loaded device as the VR module's own type (null without one).
VRDevice* GetVRDevice();
