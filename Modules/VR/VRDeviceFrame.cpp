// The device's part of a frame: the five player-loop hooks in frame order, the per-eye camera
// pass, pause and focus notices, and the render-thread events.
#include "Modules/VR/VRDevice.h"

#include "Modules/VR/Rendering/VREyeTextureManager.h"
#include "Modules/VR/Tracking/VRTrackingNodes.h"

#include <cstring>
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Math/Rectf.h"

// Carries the bit pattern, not the rounded number: 1.0f becomes 0x3F800000, and the receiver must
// copy the bits back into a float. Going through an unsigned type keeps a negative float from
// being sign-extended where intptr_t has 64 bits.
intptr_t VRFloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return intptr_t(bits);
}

void VRDevice::EarlyUpdate()
{
    // Tracking works without rendering, so this event and the node updates below come before the
    // rendering test.
    if (m_Rendering || m_TrackingNodes != nullptr)
        SendEvent(kVREventEarlyUpdate, intptr_t(m_Callbacks.frameIndex));
    if (m_TrackingNodes != nullptr)
    {
        m_TrackingNodes->UpdateTrackedNodes();
        m_TrackingNodes->UpdateControllerInput();
        m_TrackingNodes->UpdateHaptics();
    }
    if (!m_Rendering)
        return;
    ApplyCameraTracking();
    if (AudioDevicesChanged())
        ApplyAudioDevices();
}

void VRDevice::FixedUpdate()
{
    if (m_Rendering)
        SendEvent(kVREventFixedUpdate, 0);
}

void VRDevice::BeforeRendering()
{
    if (!m_Rendering)
        return;
    if (m_DeviceViewChanged)
    {
        if (IsGfxDevice())
        {
            const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            GetGfxDevice().Clear(kClearAll, black, 1.0f, 0);
        }
        m_DeviceViewChanged = false;
    }
    // Mode 2 splits the wait over two frames: EndOfFrame of frame 7 inserts the fence, and this
    // call in frame 8 waits for it. Zero means no fence is pending, as on the first frame; the
    // provider gets the event even then.
    if (m_Callbacks.frameSyncMode == 2)
    {
        // The previous frame's end-of-frame fence: its rendering is done before this one starts.
        if (m_EndOfFrameFence != 0 && IsGfxDevice())
        {
            GetGfxDevice().WaitOnCpuFence(m_EndOfFrameFence);
            m_EndOfFrameFence = 0;
        }
        SendEvent(kVREventGpuFlushed, 0);
    }
    PostRenderThreadEvent(kVRRenderBeforeRendering, intptr_t(m_Callbacks.frameIndex));
    SendEvent(kVREventBeforeRendering, intptr_t(m_Callbacks.frameIndex));
    if (m_EyeTexturesDirty)
    {
        if (m_Awake)
        {
            // The old textures go before the new ones are made. If setup fails, there is nothing
            // to draw the eyes into and rendering stops.
            ReleaseEyeTextures();
            if (!SetupEyeTextures())
                StopRendering();
        }
        m_EyeTexturesDirty = false;
    }
    if (m_EyeTextures != nullptr)
        m_EyeTextures->SelectFrameTextures(m_Callbacks.frameIndex);
    // Nodes are read a second time, after EarlyUpdate, so the cameras are drawn with the newest
    // pose rather than the one scripts saw.
    if (m_TrackingNodes != nullptr)
        m_TrackingNodes->UpdateTrackedNodes();
    ApplyCameraTracking();
    SendEvent(kVREventBeforeRenderingDone, 0);
}

int32_t VRDevice::BeginEyeRender(Camera& camera, int32_t eye, bool fullWidth)
{
    if (!m_Rendering)
        return 0;
    // True until the first eye pass of a frame and set again by AfterRendering. With eyes 0 and 1
    // drawn in turn, this block runs for eye 0 only, so the scale and first-eye events go out once
    // a frame however many cameras follow.
    if (m_FrameFinished)
    {
        SendEvent(kVREventViewportScale, VRFloatBits(m_ViewportScale));
        SendEvent(kVREventFirstEye, intptr_t(m_Callbacks.frameIndex));
        if (IsGfxDevice())
            GetGfxDevice().SendVRDeviceEventWithValue(kVRRenderViewportScale, &m_ViewportScale);
        PostRenderThreadEvent(kVRRenderFirstEye, intptr_t(m_Callbacks.frameIndex));
        m_FrameFinished = false;
    }
    m_CurrentEye = eye;
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.SetStereoEyeIndex(eye);
        // A device without eye textures that draws to the game window needs the window's own
        // target switched for each eye.
        if (m_Callbacks.eyeTextureDescription.textureCount == 0 && m_Definition->rendersToGameWindow)
            device.SetStereoTarget(eye);
    }
    // With eye textures, the camera stack draws this eye into that eye's texture.
    if (m_Callbacks.eyeTextureDescription.textureCount > 0)
        if (CameraStackRenderingState* stack = GetCurrentCameraStackState())
            stack->SetEyeIndex(eye);
    camera.SetNormalizedViewportRect(GetEyeViewport(camera.GetNormalizedViewportRect(), eye, fullWidth, EyeTextureLayout()));
    return 0;
}

void VRDevice::EndEyeRender(Camera&, int32_t eye)
{
    if (!m_Rendering)
        return;
    // -1 marks that no eye pass is running.
    m_CurrentEye = -1;
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.FinishStereoFrame();
        device.SetStereoEyeIndex(0);
    }
    PostRenderThreadEvent(kVRRenderEyeEnded, eye);
}

void VRDevice::AfterRendering()
{
    if (!m_Rendering)
        return;
    if (m_EyeTextures != nullptr)
    {
        // The copy must come before the after-rendering events, which tell the provider that the
        // frame's images are ready.
        m_EyeTextures->CopyToDeviceTextures();
        // The window mirrors the headset once the frame's images are final.
        DrawDeviceView();
    }
    PostRenderThreadEvent(kVRRenderAfterRendering, intptr_t(m_Callbacks.frameIndex));
    // Mode 1 waits for the GPU within the same frame, so the provider hears of the finished frame
    // only after its GPU work is done; mode 2 leaves that wait to the next BeforeRendering.
    if (m_Callbacks.frameSyncMode == 1)
        FlushGpu();
    SendEvent(kVREventAfterRendering, intptr_t(m_Callbacks.frameIndex));
    m_FrameFinished = true;
}

void VRDevice::EndOfFrame()
{
    if (!m_Rendering)
        return;
    PostRenderThreadEvent(kVRRenderEndOfFrame, intptr_t(m_Callbacks.frameIndex));
    SendEvent(kVREventEndOfFrame, intptr_t(m_Callbacks.frameIndex));
    if (m_Callbacks.frameSyncMode == 2 && IsGfxDevice())
        m_EndOfFrameFence = GetGfxDevice().InsertCpuFence();
    // Raised last, so the events of one frame and its choice of eye textures share one index.
    ++m_Callbacks.frameIndex;
}

void VRDevice::NotifyPaused(bool paused)
{
    if (!m_Rendering)
        return;
    // Only logs: the provider is told of the resume either way.
    if (!paused && !(IsGfxDevice() && GetGfxDevice().IsValidState()))
        LogString("Could not recreate VR window because GfxDevice is in an invalid state (device lost)");
    SendEvent(kVREventPaused, paused ? 1 : 0);
    PostRenderThreadEvent(kVRRenderPaused, paused ? 1 : 0);
}

void VRDevice::NotifyFocus(bool focused)
{
    if (m_Rendering)
        SendEvent(kVREventFocus, focused ? 1 : 0);
}

void VRDevice::OnRenderThreadEvent(int32_t code, intptr_t value)
{
    // The bracket guards the device's state around outside code; a provider without a
    // render-thread function runs none, and the bracket would only cost a state reset.
    if (m_Callbacks.onRenderThreadEvent == nullptr)
        return;
    // Without a real device the bracket is skipped, but the provider still gets the event.
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    if (real != nullptr)
        real->BeforePluginEvent();
    // The Vulkan device's own synchronisation for codes 2 and 3 joins here with that device's VR
    // operations.
    m_Callbacks.onRenderThreadEvent(code, value);
    if (real != nullptr)
        real->AfterPluginEvent();
}

// The device and the application each hold a vote, and a change passes only if the requested state
// is at least the higher of the two. With a device vote of 2, an application request for 1 is
// refused, yet its vote is stored as 1. A request made while m_InDevicePauseRequest is set counts
// as the device's vote. Outside such a request, going from 1 to 2 is granted at once, and a
// rendering device that runs in the background refuses other changes; neither case alters a vote.
bool VRDevice::CanChangePauseState(int32_t currentState, int32_t requestedState)
{
    if (m_InDevicePauseRequest)
        m_DevicePauseVote = requestedState;
    else if (currentState == 1 && requestedState == 2)
        return true;
    else if (m_Rendering && m_Callbacks.deviceRunsInBackground != 0)
        return false;
    else
        m_ApplicationPauseVote = requestedState;
    const int32_t strongest = m_DevicePauseVote > m_ApplicationPauseVote ? m_DevicePauseVote : m_ApplicationPauseVote;
    return requestedState >= strongest;
}
