#pragma once
// What the player's frame stages and engine start-up need of the graphics device, behind one
// small interface. The base class is the null device: it can always draw, presents nothing,
// presents at the start of the next frame (mode 0) and cannot wait for refreshes (maximum swap
// interval 0, so frame pacing falls back to the software limiter). The graphics layer installs a
// factory for the real devices; without one the null device is created.
// Threads: main thread only.
#include <cstdint>

class PlayerGfxDevice
{
public:
    static const int32_t kNullRenderer = 4;

    virtual ~PlayerGfxDevice() {}

    virtual int32_t GetRenderer() const { return kNullRenderer; }
    // Whether the device can draw now, and its own recovery (false when it cannot recover).
    virtual bool IsValidState() const { return true; }
    virtual bool HandleInvalidState() { return true; }
    virtual void BeginFrame() { m_InsideFrame = true; }
    virtual void EndFrame() { m_InsideFrame = false; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    // -1: no lower-resolution blit texture to draw first.
    virtual void PresentFrame(int32_t blitTextureInstanceId) {}
    // 0: the frame is presented at the start of the next frame; 1: at the end of its own.
    virtual int32_t GetPresentMode() const { return 0; }
    // How many refreshes the hardware can wait per present.
    virtual int32_t GetMaxSwapInterval() const { return 0; }
    virtual void ResetFrameStats() {}
    // Waits for the work the device recorded on other threads.
    virtual void FinishPendingJobs() {}
    // Finishes the GPU work of the frame before it ends.
    virtual void FinishRendering() {}
    // Makes the back buffer the render target.
    virtual void SetBackBufferActive() {}
    virtual void SetInvertProjectionMatrix(bool invert) {}
    virtual bool GetSRGBWrite() const { return m_SRGBWrite; }
    virtual void SetSRGBWrite(bool enable) { m_SRGBWrite = enable; }
    virtual void SetCurrentDisplay(int32_t display) {}
    virtual void SetStereoTarget(int32_t eye) {}
    virtual void AsyncUploadStep(int32_t timeSliceMilliseconds, int32_t bufferSizeMegabytes) {}

private:
    bool m_InsideFrame = false;
    bool m_SRGBWrite = false;
};

struct PlayerGfxDeviceFactory
{
    // Null when the selected device cannot be created.
    PlayerGfxDevice* (*create)();
    void (*destroy)(PlayerGfxDevice* device);
};
// Installed by the graphics layer before engine graphics start; a null create restores the null
// device.
void SetPlayerGfxDeviceFactory(const PlayerGfxDeviceFactory& factory);
// The factory installed now, so that a layer above can wrap it.
PlayerGfxDeviceFactory GetPlayerGfxDeviceFactory();

// False when the factory could not create a device.
[[nodiscard]] bool CreatePlayerGfxDevice();
void DestroyPlayerGfxDevice();
// Null before CreatePlayerGfxDevice and after DestroyPlayerGfxDevice.
PlayerGfxDevice* GetPlayerGfxDevicePtr();
// Tests install a device of their own (null removes it; the caller keeps ownership).
void SetPlayerGfxDeviceForTests(PlayerGfxDevice* device);
