#pragma once
// A video texture fed by a camera: the capture settings a script asks for, the device it takes,
// and the Video4Linux2 capture (the device opened and configured for YUYV or RGB32, eight mapped
// buffers, the newest frame converted into the image each update). Beside it, the devices shown
// to scripts and the extra named devices that bring their own texture factory.
// Threads: main thread only.
#include <cstdint>
#include <vector>
#include "Modules/Audio/Video/BaseVideoTexture.h"
#include "Runtime/Core/Containers/String.h"

// A device as scripts receive it; every Linux capture device has flags 1.
struct WebCamDeviceEntry
{
    core::string name;
    int32_t flags = 0;
};

class WebCamTexture final : public BaseVideoTexture
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(WebCamTexture, BaseVideoTexture)
public:
    WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    // A camera going away stops capturing: its buffers are unmapped and its device closed.
    void MainThreadCleanup() override;
    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    // The device is open, its format set and its buffers granted.
    bool IsRunning() const { return m_Opened; }

    // The stored device name, or the first device's (without a rescan), or "no camera available.".
    core::string GetDeviceName() const;
    const core::string& GetStoredDeviceName() const { return m_DeviceName; }
    void SetDeviceName(const core::string& name) { m_DeviceName = name; }
    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetRequestedWidth(int32_t width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int32_t height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    uint32_t GetPixelFormat() const { return m_PixelFormat; }

private:
    void OpenCaptureDevice();
    void StartCapture();
    void CloseDescriptor();

    int32_t m_RequestedWidth = 0;
    int32_t m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    core::string m_DeviceName;

    bool m_Opened = false;
    int m_Descriptor = -1;
    uint32_t m_PixelFormat = 0;
    uint64_t m_BufferLength = 0;
    std::vector<void*> m_MappedBuffers;
    uint32_t m_LastSequence = 0;
};

// The capture nodes "/dev/video<N>" that can capture and stream, from N = 0 up to the first
// missing number, by path; entries are added or replaced, never removed.
void EnumerateCaptureDevices();
// The devices in path order, names made unique by appending " <counter>"; scans again when asked
// or when nothing was found yet.
void EnumerateWebCamDevices(std::vector<WebCamDeviceEntry>& list, bool rescan);
// Forgets every device found (tests: a new fake system brings its own).
void ClearCaptureDeviceTable();

// Extra named devices with their own texture factory (for extensions; the player registers none).
typedef WebCamTexture* (*WebCamTextureFactory)(const char* name);
void RegisterWebCamDevice(const char* name, bool flag, WebCamTextureFactory factory);
void UnregisterWebCamDevice(const char* name);
bool IsWebCamDeviceRegistered(const char* name);
WebCamTexture* CreateRegisteredWebCamTexture(const char* name);
void AppendRegisteredWebCamDevices(std::vector<WebCamDeviceEntry>& list);
// The script-visible list: the capture devices (rescanned), then the registered ones.
std::vector<WebCamDeviceEntry> GetWebCamDevicesForScripts();

// A texture for a script, in two steps so that the script's object is bound between them: a
// registered device's factory or a capture texture, reset; then awake (it joins the video
// texture list) and given the request, an empty name taking GetDeviceName's.
WebCamTexture* NewWebCamTextureForScript(const core::string& deviceName);
void SetUpWebCamTextureForScript(WebCamTexture& texture, const core::string& deviceName, int32_t width, int32_t height, int32_t fps);
WebCamTexture* CreateWebCamTextureForScript(const core::string& deviceName, int32_t width, int32_t height, int32_t fps);
