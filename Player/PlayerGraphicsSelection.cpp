#include "Player/PlayerGraphicsSelection.h"
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientInstall.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGLES.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Player/PlayerGraphicsDevice.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
const int32_t kNullRenderer = 4;
const int32_t kOpenGLCoreRenderer = 17;
const int32_t kVulkanRenderer = 21;
const int32_t kX11WindowKind = 1;

GfxDevice* CreateOpenGLBackEnd(int32_t rendererType)
{
    GfxDeviceGLESCore* core = CreateGfxDeviceGLES(rendererType);
    return core != nullptr ? static_cast<GfxDeviceGLES*>(core) : nullptr;
}

// The device's master context is the main window's first context, at the level asked for (the
// window layer steps down through the core versions when the driver refuses it).
bool CreateWindowMasterContext(void* window, uint32_t glLevel)
{
    if (window == nullptr)
        return false;
    SetGLContextVersion(int32_t(glLevel));
    CreateMainGraphicsContext(int32_t(glLevel), static_cast<WindowSystemWindow*>(window));
    return GetMasterWindowGLContext() != nullptr;
}

void InstallOpenGLBackEnd()
{
    InstallGfxDeviceGLESFactory();
}

// Holds the graphics device's thread ownership for a scope, taken only when a device exists and
// the calling thread does not own it already.
class DeviceOwnershipScope
{
public:
    DeviceOwnershipScope()
        : m_Device(IsGfxDevice() && !IsRealGfxDeviceThreadOwner() ? &GetGfxDevice() : nullptr)
    {
        if (m_Device != nullptr)
            m_Device->AcquireThreadOwnership();
    }
    ~DeviceOwnershipScope()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    DeviceOwnershipScope(const DeviceOwnershipScope&) = delete;
    DeviceOwnershipScope& operator=(const DeviceOwnershipScope&) = delete;

private:
    GfxDevice* m_Device;
};

// Rendering goes to a second context of the main window that shares the master's objects; the
// master stays as the device's own. The caller holds the device's thread ownership.
bool AttachWindowContext(ScreenManagerLinux* screen)
{
    if (screen == nullptr || screen->GetWindow() == nullptr || !ActivateMasterGraphicsContext())
        return false;
    GLContext* context = CreateSharedGraphicsContext(GetMasterContextGLLevel(), screen->GetWindow());
    if (context == nullptr)
        return false;
    SetCurrentGraphicsContext(context);
    return ReactivateCurrentGraphicsContext();
}

bool DepthAndStencilBuffersDisabled()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr && player->disableDepthAndStencilBuffers;
}

int32_t DefaultVSyncCount()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    int32_t requested = quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().vSyncCount : 0;
    const int32_t maxInterval = GetPlayerMaxSwapInterval();
    return requested < maxInterval ? requested : maxInterval;
}
} // namespace

void InstallPlayerGfxBackEnds()
{
    GfxBackEndCreators& creators = GetGfxBackEndCreators();
    InstallHook(creators.createGLES, &CreateOpenGLBackEnd);
    InstallHook(creators.createMasterGLContext, &CreateWindowMasterContext);
    InstallHook(creators.createVulkan, &CreateVKGfxDevice);
    InstallHook(creators.detectVulkanSupport, &DetectVulkan);
    SetCreateVulkanGpuProgramFunction(&CreateGpuProgramVK);
    // What the devices read of the player: a settings flag, and native plug-ins hear of each
    // device's creation and shutdown.
    GfxDeviceHooks& device = GetGfxDeviceHooks();
    InstallHook(device.depthAndStencilDisabled, &DepthAndStencilBuffersDisabled);
    InstallHook(device.dispatchDeviceEvent, &DispatchGfxDeviceEventToPlugins);
    // A scene load destroys objects that the Vulkan device's graphics jobs may still be reading.
    InstallHook(GetSceneLoadingServices().waitForGraphicsJobs, &WaitForVulkanGraphicsJobs);
}

void RemovePlayerGfxBackEnds()
{
    ClearHooks(GetGfxBackEndCreators());
    ClearHook(GetGfxDeviceHooks().depthAndStencilDisabled);
    ClearHook(GetGfxDeviceHooks().dispatchDeviceEvent);
    ClearHook(GetSceneLoadingServices().waitForGraphicsJobs);
}

void SelectStartupRenderer(bool noGraphics)
{
    SelectGraphicsApiFromCommandLine();
    if (noGraphics)
        SetForcedGfxRenderer(kNullRenderer);
    InstallOpenGLBackEnd();
    // Devices that are not created direct run behind the device client.
    InstallGfxDeviceClient();
    InstallEngineGfxDevice();
}

int32_t GetSelectedRenderer()
{
    int32_t forced = GetForcedGfxRenderer();
    return forced >= 0 ? forced : kOpenGLCoreRenderer;
}

StartupContextResult PrepareStartupGraphicsContext(void* window)
{
    BuildSettings* build = GetBuildSettingsPtr();
    const int32_t* apis = build != nullptr ? build->m_GraphicsAPIs.data() : nullptr;
    int32_t count = build != nullptr ? int32_t(build->m_GraphicsAPIs.size()) : 0;
    switch (PrepareGraphicsContextAtStart(apis, count, window))
    {
        case kGraphicsContextReady:
        case kGraphicsContextSkipped: return kStartupContextReady;
        case kGraphicsContextForcedNotSupported: return kStartupForcedRendererUnsupported;
        case kGraphicsContextNoSupportedRenderer: return kStartupNoSupportedRenderer;
    }
    return kStartupNoSupportedRenderer;
}

bool PrepareWindowForStartupDevice()
{
    if (!IsGfxDevice())
        return true;
    ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
    switch (GetGfxDevice().GetRenderer())
    {
        case kOpenGLCoreRenderer:
        {
            // One hand-over of the device for the attachment and the swap interval: behind the
            // render thread each hand-over is a full wait for it.
            DeviceOwnershipScope ownership;
            if (!AttachWindowContext(screen))
                return true;
            DetectMaxSwapInterval();
            int32_t vSync = DefaultVSyncCount();
            PrintConsole("Default vsync count %d\n", vSync);
            SetVSyncCount(GetCurrentWindowGLContext(), vSync);
            return true;
        }
        case kVulkanRenderer:
        {
            X11WindowInfo info;
            if (screen != nullptr)
                GetX11WindowInfo(info, screen->GetWindow());
            return info.kind == kX11WindowKind;
        }
        default: return true;
    }
}
