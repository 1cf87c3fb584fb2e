#include "Runtime/Player/PlayerGraphicsDevice.h"
#include "Platform/Linux/SystemInformation.h"
#include "Platform/LinuxWindow/EngineScreenGraphicsDevice.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
bool s_CreatesSelectedDevice = false;
// Only the device made here is destroyed here.
bool s_OwnsDevice = false;

// Read on job and render threads too: the flag is written only while the device is created
// (the "force-gfx-jobs" option), before any of them records.
bool PlayerUsesGraphicsJobs()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr && player->graphicsJobs;
}

GfxDeviceCreationSettings CreationSettingsOfThePlayer()
{
    GfxDeviceCreationSettings settings;
    if (BuildSettings* build = GetBuildSettingsPtr())
    {
        settings.graphicsAPIs = build->m_GraphicsAPIs.data();
        settings.graphicsAPICount = int32_t(build->m_GraphicsAPIs.size());
    }
    PlayerSettings* player = GetPlayerSettingsPtr();
    if (player != nullptr)
    {
        settings.graphicsJobs = &player->graphicsJobs;
        settings.graphicsJobMode = &player->graphicsJobMode;
    }
    else
    {
        // Without player settings the build list is not consulted.
        settings.graphicsAPIs = nullptr;
        settings.graphicsAPICount = 0;
    }
    settings.processorCount = GetProcessorCount();
    return settings;
}
} // namespace

void InstallEngineGfxDevice()
{
    s_CreatesSelectedDevice = true;
    // The device client records render jobs in parallel, and the pass contexts copy the flag, only
    // when the player settings ask for graphics jobs.
    (void)InstallHook(GetGfxDeviceHooks().graphicsJobsEnabled, &PlayerUsesGraphicsJobs);
}

bool CreateEngineGfxDevice()
{
    if (IsGfxDevice() || !s_CreatesSelectedDevice)
        return true;
    if (CreateGfxDevice(0, CreationSettingsOfThePlayer()) == nullptr)
        return false;
    // The window code sees the device for exactly its life.
    InstallEngineScreenGraphicsDevice();
    s_OwnsDevice = true;
    return true;
}

void DestroyEngineGfxDevice()
{
    if (!s_OwnsDevice)
        return;
    RemoveEngineScreenGraphicsDevice();
    DestroyGfxDevice();
    s_OwnsDevice = false;
}

GfxDevice* GetPlayerGfxDevice()
{
    return IsGfxDevice() ? &GetGfxDevice() : nullptr;
}

int32_t GetPlayerGfxRenderer()
{
    return GetCurrentRendererType();
}

int32_t GetPlayerMaxSwapInterval()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return IsGfxDevice() && caps != nullptr ? caps->maxSwapInterval : 0;
}

void ActivateBackBuffer(GfxDevice& device)
{
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    if (hooks.activateBackBuffer != nullptr)
    {
        hooks.activateBackBuffer();
        return;
    }
    RenderSurfaceSetup setup;
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.colorCount = 1;
    setup.depth = device.GetBackBufferDepthSurface();
    device.SetRenderTargets(setup);
}

void PresentGfxDeviceFrame(GfxDevice& device)
{
    device.PresentFrame();
    GfxDeviceAfterPresent(device);
}
