#include "Runtime/Player/PlayerGraphicsDevice.h"
#include "Platform/Linux/SystemInformation.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Player/PlayerGfxDevice.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// The frame stages' view of the engine's device.
class EngineGfxDeviceView : public PlayerGfxDevice
{
public:
    explicit EngineGfxDeviceView(GfxDevice& device) : m_Device(device) {}

    int32_t GetRenderer() const override { return m_Device.GetRenderer(); }
    bool IsValidState() const override { return m_Device.IsValidState(); }
    bool HandleInvalidState() override { return m_Device.HandleInvalidState(); }
    void BeginFrame() override
    {
        PlayerGfxDevice::BeginFrame();
        m_Device.BeginFrame();
    }
    void EndFrame() override
    {
        PlayerGfxDevice::EndFrame();
        m_Device.EndFrame();
    }
    // A lower-resolution back buffer is blitted by the window layer as part of the present.
    void PresentFrame(int32_t) override
    {
        m_Device.PresentFrame();
        GfxDeviceAfterPresent(m_Device);
    }
    int32_t GetPresentMode() const override { return m_Device.GetPresentTiming(); }
    void ResetFrameStats() override { m_Device.ResetFrameStats(); }
    void FinishPendingJobs() override { m_Device.FinishPendingJobs(); }
    void FinishRendering() override { m_Device.FinishRendering(); }
    void SetBackBufferActive() override
    {
        const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
        if (hooks.activateBackBuffer != nullptr)
        {
            hooks.activateBackBuffer();
            return;
        }
        RenderSurfaceSetup setup;
        setup.color[0] = m_Device.GetBackBufferColorSurface();
        setup.colorCount = 1;
        setup.depth = m_Device.GetBackBufferDepthSurface();
        m_Device.SetRenderTargets(setup);
    }
    void SetInvertProjectionMatrix(bool invert) override { m_Device.SetInvertProjectionMatrix(invert); }
    bool GetSRGBWrite() const override { return m_Device.GetSRGBWrite(); }
    void SetSRGBWrite(bool enable) override { m_Device.SetSRGBWrite(enable); }
    void SetCurrentDisplay(int32_t display) override { m_Device.SetDisplayTarget(display); }
    void SetStereoTarget(int32_t eye) override { m_Device.SetStereoTarget(eye); }
    void AsyncUploadStep(int32_t timeSliceMilliseconds, int32_t bufferSizeMegabytes) override
    {
        m_Device.AsyncResourceUpload(timeSliceMilliseconds, bufferSizeMegabytes, false);
    }

private:
    // The device's queries are not const: they may consult the back end.
    GfxDevice& m_Device;
};

PlayerGfxDevice* CreateEngineGfxDevice()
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
    GfxDevice* device = CreateGfxDevice(0, settings);
    if (device == nullptr)
        return nullptr;
    return TOVAN_NEW(EngineGfxDeviceView, kMemGfxDevice)(*device);
}

// Read on job and render threads too: the flag is written only while the device is created
// (the "force-gfx-jobs" option), before any of them records.
bool PlayerUsesGraphicsJobs()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr && player->graphicsJobs;
}

void DestroyEngineGfxDevice(PlayerGfxDevice* view)
{
    TOVAN_DELETE(view, kMemGfxDevice);
    DestroyGfxDevice();
}
}

void InstallEngineGfxDevice()
{
    SetPlayerGfxDeviceFactory(PlayerGfxDeviceFactory{&CreateEngineGfxDevice, &DestroyEngineGfxDevice});
    // The device client records render jobs in parallel, and the pass contexts copy the flag, only
    // when the player settings ask for graphics jobs.
    (void)InstallHook(GetGfxDeviceHooks().graphicsJobsEnabled, &PlayerUsesGraphicsJobs);
}
