// The device's life: construction, start and stop of rendering, presence, sleep while the
// provider asks for it, and shutdown.
#include "Modules/VR/VRDevice.h"

#include <cstring>
#include "Modules/VR/Rendering/VREyeTextureManager.h"
#include "Modules/VR/Splash/VRSplashScreen.h"
#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Platform/LinuxWindow/PlayerFocusHooks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ScreenManager.h"

namespace
{
// The orientation a device asks the screen for while it runs.
const int32_t kVRScreenOrientation = 3;
// How long the main thread sleeps per frame for a sleeping provider without a sleep function.
const double kDefaultSleepSeconds = 0.1;
// The rendering-extension query that asks for plug-in eye textures, and the flag it sets.
const int32_t kVRRenderingExtensionSharedEyeTextures = 16;
const uint32_t kVREyeTextureFlagExtension = 1u << 3;
const char* const kWrongAdapterWarning =
    "If your machine has multiple graphics adapters, Tovan may have created a WindowContext on the wrong adapter. If you experience a black "
    "screen when playing, please restart the Editor.";

// Has the signature ForEachCamera expects; the second argument is unused. StopRendering runs it so
// that no camera keeps the stereo matrices set for the device.
void ResetCameraStereo(Camera& camera, void*)
{
    camera.ResetStereoViewMatrices();
    camera.ResetStereoProjectionMatrices();
}
} // namespace

VRDevice* GetVRDevice()
{
    // The cast is unchecked: it relies on the registered device interface being a VRDevice. Null
    // stays null, so callers must test the result.
    return static_cast<VRDevice*>(GetVRDeviceInterface());
}

VRDevice::VRDevice(TovanVRDeviceDefinition* definition) : m_Definition(definition)
{
    // The provider fills this record in Initialize. Until then each callback is null, and the null
    // tests throughout this class depend on that.
    std::memset(&m_Callbacks, 0, sizeof(m_Callbacks));
    // A requested orientation wins over the current one; 0 means none was requested. Shutdown puts
    // the saved value back.
    if (ScreenManager* screen = GetScreenManagerPtr())
        m_SavedOrientation = screen->GetRequestedOrientation() != 0 ? screen->GetRequestedOrientation() : screen->GetScreenOrientation();
}

VRDevice::~VRDevice()
{
    // Shutdown has released them; a device destroyed without it tells no provider any more.
    if (m_EyeTextures != nullptr)
    {
        (void)m_EyeTextures->ReleaseEyeTextures();
        TOVAN_DELETE(m_EyeTextures, kMemVR);
    }
    TOVAN_DELETE(m_TrackingNodes, kMemVR);
}

// The provider fills m_Callbacks first, because everything after it reads from that record. If the
// provider refuses, the enabled state, screen and audio stay as they were.
bool VRDevice::Initialize(bool enable)
{
    if (m_Definition->initializeDevice != nullptr && !m_Definition->initializeDevice(&m_Callbacks, enable))
        return false;
    // The provider gives a difference from full scale: a bias of 0 yields 1.0, and 0.4 yields 1.4.
    SetRenderScale(1.0f + m_Callbacks.renderScaleBias);
    if (enable != m_Enabled)
    {
        // Set before the call because StartRendering returns early while m_Enabled is false.
        m_Enabled = enable;
        if (enable)
            StartRendering();
        else
            StopRendering();
    }
    // Created after the first StartRendering, so that start has no nodes to reset. A repeated
    // Initialize keeps the existing nodes. They hold a pointer into this device and must not
    // outlive it.
    if (m_Callbacks.hasTrackingNodes != 0 && m_TrackingNodes == nullptr)
        m_TrackingNodes = TOVAN_NEW(VRTrackingNodes, kMemVR)(&m_Callbacks);
    ApplyAudioDevices();
    if (ScreenManager* screen = GetScreenManagerPtr(); screen != nullptr && screen->GetScreenOrientation() != kVRScreenOrientation)
        screen->SetScreenOrientation(kVRScreenOrientation);
    m_CameraTrackingFlags.clear();
    return true;
}

void VRDevice::SetEnabled(bool enable)
{
    if (enable == m_Enabled)
        return;
    m_Enabled = enable;
    if (enable)
        StartRendering();
    else
        StopRendering();
}

void VRDevice::StartRendering()
{
    // Resetting puts the saved camera poses back, so that tracking starts again from untracked
    // Transforms.
    if (m_TrackingNodes != nullptr)
        m_TrackingNodes->Reset();
    // Must come before the test of m_Present below, which would otherwise use the presence of an
    // earlier frame.
    RefreshPresence();
    m_ShowDeviceView = true;
    m_Callbacks.frameIndex = 0;
    if (!m_Enabled || !m_Present)
        return;
    if (m_Definition->prepareGraphicsDevice != nullptr && m_GraphicsDataMissing)
        WarningString(kWrongAdapterWarning);
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() == kVRRendererVulkan)
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        ScreenManager* screen = GetScreenManagerPtr();
        if (quality != nullptr && quality->GetCurrent().vSyncCount != 0 && screen != nullptr)
            screen->RequestCurrentResolution();
    }
    // The start event travels in the command stream, and the flush waits for that stream, so the
    // provider's render-thread side has started before the device info is read.
    PostRenderThreadEvent(kVRRenderStartRendering, 0);
    FlushGpu();
    if (m_Callbacks.refreshDeviceInfo != nullptr)
    {
        // The refresh writes into this same record, so the old ratio must be kept to notice a
        // change. Observers hear only a different value, for example 1.0 becoming 1.1.
        const float aspect = m_Callbacks.aspectRatio;
        m_Callbacks.refreshDeviceInfo(&m_Callbacks);
        if (m_Callbacks.aspectRatio != aspect)
            m_AspectObservers.Invoke(m_Callbacks.aspectRatio);
        // A plug-in that extends rendering may ask for eye textures it can share. (Instanced
        // single-pass rendering, bit 0, needs a capability this player's devices do not report.)
        if (QueryRenderingExtensions(kVRRenderingExtensionSharedEyeTextures, 1))
            m_Callbacks.eyeTextureDescription.flags |= kVREyeTextureFlagExtension;
    }
    SendEvent(kVREventRenderingStarted, 0);
    const bool ready = SetupEyeTextures();
    // Set even when the eye textures failed, because StopRendering sends its stop events and
    // resets the cameras only while m_Rendering is true. The failed start is thus undone like a
    // normal stop.
    m_Rendering = true;
    if (!ready)
        StopRendering();
}

void VRDevice::StopRendering()
{
    if (m_TrackingNodes != nullptr)
        m_TrackingNodes->Reset();
    if (m_EyeTextures != nullptr)
        ReleaseEyeTextures();
    // Makes repeated stops harmless to the provider: the stop events go out once for each start,
    // and not at all if rendering never began.
    if (IsGfxDevice() && m_Rendering)
    {
        // Mirrors the start: the render thread hears the stop first, the flush waits for it, and
        // only then is the provider told on the calling thread.
        PostRenderThreadEvent(kVRRenderStopRendering, 0);
        FlushGpu();
        SendEvent(kVREventRenderingStopped, 0);
        m_Rendering = false;
        ForEachCamera(&ResetCameraStereo, nullptr);
    }
    // A device stopped while asleep counts as awake again, since the next start sets up the eye
    // textures itself.
    m_Awake = true;
}

void VRDevice::StopRenderingIfActive()
{
    if (m_Rendering)
        StopRendering();
}

void VRDevice::RefreshPresence()
{
    m_Present = m_Definition->isDevicePresent != nullptr && m_Definition->isDevicePresent();
    const int32_t previous = m_UserPresence;
    m_UserPresence = m_Callbacks.getUserPresence != nullptr ? m_Callbacks.getUserPresence() : -1;
    // -1 means the presence is unknown. Going from -1 to 1 is a first reading and stays silent; 1
    // to 0 is reported, and so is 1 to -1.
    if (m_UserPresence != previous && previous != -1)
        m_UserPresenceObservers.Invoke(m_UserPresence);
}

// Handles a restart wish first, then presence. A device that goes away stops rendering, and one
// that comes back while it should be enabled is loaded anew by name instead of being started again
// in place.
void VRDevice::Update()
{
    if (m_Callbacks.needsRestart != nullptr && m_Callbacks.needsRestart())
    {
        StopRendering();
        StartRendering();
    }
    // Taken after a possible restart, which refreshes the presence itself, so a change noticed
    // during the restart is not seen as a change here.
    const bool wasPresent = m_Present;
    RefreshPresence();
    if (m_Present != wasPresent)
    {
        if (!m_Present)
            std::memset(m_Callbacks.modelName, 0, sizeof(m_Callbacks.modelName));
        else if (m_Callbacks.refreshDeviceInfo != nullptr)
            m_Callbacks.refreshDeviceInfo(&m_Callbacks);
    }
    if (!m_Present)
    {
        StopRenderingIfActive();
        // Remembered only for an enabled device; one that was disabled while away comes back
        // without a reload.
        if (m_Enabled)
            m_ReloadOnReturn = true;
        return;
    }
    if (m_ReloadOnReturn)
    {
        // Cleared before the load so that one return asks for one load.
        m_ReloadOnReturn = false;
        dynamic_array<core::string> names(kMemVR);
        names.push_back(GetDeviceName());
        LoadVRDevicesByName(names, m_Enabled);
    }
}

bool VRDevice::UpdateProvider()
{
    // The provider's update is called only while rendering; otherwise the answer is false without
    // asking it.
    return m_Rendering && m_Callbacks.update != nullptr && m_Callbacks.update();
}

// Sleep takes one of two forms. Normally the whole player is paused and the main thread sleeps. A
// player that runs in the background, with a provider that does not run while paused, goes on
// running and only gives up its eye textures.
void VRDevice::UpdateSleep()
{
    if (m_Callbacks.shouldSleep == nullptr)
        return;
    const bool wantsSleep = ShouldSleep();
    const PlayerSettings* player = GetPlayerSettingsPtr();
    // Missing player settings count as not running in the background, which selects the pausing
    // form.
    const bool runInBackground = player != nullptr && player->runInBackground;
    if (!runInBackground || m_Callbacks.runsWhilePaused != 0)
    {
        const PlayerFocusHooks& focus = GetPlayerFocusHooks();
        // True only during the hook call, so code reached from it can tell a pause the device
        // asked for from any other.
        m_InDevicePauseRequest = true;
        if (focus.setPlayerPause != nullptr)
            focus.setPlayerPause(wantsSleep ? kPlayerPauseRequested : kPlayerRunning, true);
        m_InDevicePauseRequest = false;
        if (!wantsSleep)
            return;
        if (m_Callbacks.sleep != nullptr)
            m_Callbacks.sleep();
        else
            Thread::Sleep(kDefaultSleepSeconds);
        return;
    }
    // Acts on changes only. If the provider wants sleep for two frames and then wakes, the first
    // frame clears and releases, the second does nothing, and the third sets the textures up
    // again.
    if (wantsSleep && m_Awake)
    {
        if (IsGfxDevice())
        {
            const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            GetGfxDevice().Clear(kClearAll, black, 1.0f, 0);
        }
        m_Awake = false;
        ReleaseEyeTextures();
    }
    else if (!wantsSleep && !m_Awake)
    {
        (void)SetupEyeTextures();
        m_Awake = true;
    }
}

void VRDevice::ReleaseSplashWhenDone()
{
    // The splash answers false from its Update once it is finished. It is advanced here too, so
    // this belongs in the per-frame work.
    if (m_Splash != nullptr && !m_Splash->Update())
        DestroySplash();
}

void VRDevice::DestroySplash()
{
    VRSplashScreen* splash = m_Splash;
    // Cleared before the deletion, so code reached from the splash's destructor finds no splash on
    // the device.
    m_Splash = nullptr;
    TOVAN_DELETE(splash, kMemVR);
}

// The order matters. Rendering stops while the tracking nodes still exist, so that their saved
// poses are put back. The render thread is then drained before nodes and textures go, and the
// provider's shutdown event comes last because a provider may free its state on it.
void VRDevice::Shutdown()
{
    DestroySplash();
    StopRendering();
    if (IsGfxDevice())
    {
        // Pooled temporary textures are released before the shutdown event is queued, so the
        // provider's render-thread side ends after them.
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->GarbageCollect(0);
        if (m_Callbacks.onRenderThreadEvent != nullptr)
            PostRenderThreadEvent(kVRRenderShutdown, 0);
        FlushGpu();
    }
    TOVAN_DELETE(m_TrackingNodes, kMemVR);
    m_TrackingNodes = nullptr;
    ReleaseEyeTextures();
    SendEvent(kVREventShutdown, 0);
    if (ScreenManager* screen = GetScreenManagerPtr(); screen != nullptr && screen->GetScreenOrientation() != m_SavedOrientation)
        screen->SetScreenOrientation(m_SavedOrientation);
    // Only a provider with this function had its output applied by ApplyAudioDevices, so only then
    // is the output set back. The function is tested but not called, since the provider has
    // already been shut down.
    if (m_Definition->getAudioOutputDriver != nullptr)
        if (IAudio* audio = GetAudioInterface())
        {
            const uint8_t defaultDriver[16] = {};
            (void)audio->SetOutputDevice(defaultDriver);
        }
    m_CameraTrackingFlags.clear();
}

// Device ids are 16 bytes, and a null id from the provider is passed on as 16 zero bytes. The
// applied ids are kept for AudioDevicesChanged to compare with.
void VRDevice::ApplyAudioDevices()
{
    IAudio* audio = GetAudioInterface();
    if (audio == nullptr || audio->IsAudioDisabled())
        return;
    if (m_Definition->getAudioOutputDriver != nullptr)
    {
        const uint8_t* id = static_cast<const uint8_t*>(m_Definition->getAudioOutputDriver());
        const uint8_t zero[16] = {};
        // The id is stored only when the switch succeeded, so after a failure AudioDevicesChanged
        // still compares with the id stored before.
        if (audio->SetOutputDevice(id != nullptr ? id : zero))
            std::memcpy(m_AudioOutputId, id != nullptr ? id : zero, 16);
        else
            WarningString("XR: Error setting active audio output driver.  Falling back to default.");
    }
    if (m_Definition->getAudioInputDriver != nullptr)
    {
        const uint8_t* id = static_cast<const uint8_t*>(m_Definition->getAudioInputDriver());
        const uint8_t zero[16] = {};
        audio->SetPreferredRecordDeviceGUID(id != nullptr ? id : zero);
        // Stored in every case, because the recording call gives no result to test.
        std::memcpy(m_AudioInputId, id != nullptr ? id : zero, 16);
    }
}

bool VRDevice::AudioDevicesChanged() const
{
    // Both functions are required: a provider that names only an output or only an input never
    // reports a change.
    if (m_Definition->getAudioOutputDriver == nullptr || m_Definition->getAudioInputDriver == nullptr)
        return false;
    const uint8_t* output = static_cast<const uint8_t*>(m_Definition->getAudioOutputDriver());
    const uint8_t* input = static_cast<const uint8_t*>(m_Definition->getAudioInputDriver());
    // A change of either id is enough. A null id counts as unchanged, although applying it would
    // have stored zeros.
    return (output != nullptr && std::memcmp(output, m_AudioOutputId, 16) != 0) || (input != nullptr && std::memcmp(input, m_AudioInputId, 16) != 0);
}

// Calls the provider directly on the calling thread, unlike PostRenderThreadEvent, which queues
// the code behind the rendering commands already issued.
void VRDevice::SendEvent(int32_t code, intptr_t value)
{
    if (m_Callbacks.onEvent != nullptr)
        m_Callbacks.onEvent(code, value);
}

void VRDevice::PostRenderThreadEvent(int32_t code, intptr_t value)
{
    // Through the device's command stream, so the provider hears it in order with the rendering.
    if (IsGfxDevice())
        GetGfxDevice().SendVRDeviceEvent(code, value);
}

void VRDevice::FlushGpu()
{
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        // The fence goes in behind the commands queued so far, so the wait ends once those were
        // processed, including an event posted just before.
        device.WaitOnCpuFence(device.InsertCpuFence());
    }
    // Sent even without a graphics device, so the provider hears of each flush.
    SendEvent(kVREventGpuFlushed, 0);
}

