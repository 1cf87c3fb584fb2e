/*
 * Captures camera frames through Video4Linux2 into a texture and keeps the lists of devices
 * scripts can choose from. Play opens and configures the device if needed, then maps and queues
 * its buffers and starts the stream; each Update takes one filled buffer, converts it into the
 * image, hands it back and uploads. Stop undoes all of this, while Pause only clears the playing
 * flag. The path-to-card table filled by scanning serves both the device list and the lookup on
 * opening. Registered devices sit in a separate list and are consulted first when a script creates
 * a texture.
 */
#include "Modules/Audio/Video/WebCamTexture.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/videodev2.h>
#include <map>
#include "Modules/Audio/Video/CaptureDeviceSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/Thread.h"

IMPLEMENT_OBJECT_CLASS(WebCamTexture, {.persistentTypeID = 158})

namespace
{
// Also the number of buffers StartCapture tries to map, whatever the driver granted. If it granted
// 4, indices 0 to 3 are queued, the query for index 4 fails, and capture goes on with four.
const uint32_t kRequestedBufferCount = 8;
// Bounds the wait in SetCaptureFormat, which blocks the calling thread while it retries.
const int kBusyFormatAttempts = 1000;

// Device path to card name, in byte order of the paths ("/dev/video10" before "/dev/video2").
std::map<core::string, core::string>& CaptureDeviceTable()
{
    static std::map<core::string, core::string> s_Table;
    return s_Table;
}

struct RegisteredWebCamDevice
{
    core::string name;
    bool flag;
    // May be null: the name then still counts as registered, but NewWebCamTextureForScript falls
    // back to an ordinary capture texture.
    WebCamTextureFactory factory;
};

std::vector<RegisteredWebCamDevice>& RegisteredDevices()
{
    static std::vector<RegisteredWebCamDevice> s_Devices;
    return s_Devices;
}

bool ListHoldsName(const std::vector<WebCamDeviceEntry>& list, const core::string& name)
{
    return std::any_of(list.begin(), list.end(), [&](const WebCamDeviceEntry& entry) { return entry.name == name; });
}

// Tries the format, then sets it, waiting out a device that is busy for a moment.
bool SetCaptureFormat(int descriptor, const v4l2_pix_format& pixels)
{
    CaptureDeviceSystem& system = GetCaptureDeviceSystem();
    v4l2_format format;
    std::memset(&format, 0, sizeof(format));
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix = pixels;
    // The driver may rewrite the fields to what it can do, and the same structure then goes on to
    // the set request. The caller's format is not updated, so whoever needs the outcome reads it
    // back with ReadCaptureFormat.
    if (system.Request(descriptor, VIDIOC_TRY_FMT, &format) == -1)
        return false;
    for (int attempt = 0; attempt < kBusyFormatAttempts; ++attempt)
    {
        if (system.Request(descriptor, VIDIOC_S_FMT, &format) != -1)
            return true;
        // Only a busy device is worth another try; any other error ends the attempt at once.
        if (errno != EBUSY)
            return false;
        Thread::Sleep(0.001);
    }
    return false;
}

bool ReadCaptureFormat(int descriptor, v4l2_format& format)
{
    // The request reads the buffer type and fills in the rest, so the structure is cleared and
    // given its type first.
    std::memset(&format, 0, sizeof(format));
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return GetCaptureDeviceSystem().Request(descriptor, VIDIOC_G_FMT, &format) != -1;
}
} // namespace

WebCamTexture::WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_DeviceName(kMemString)
{
}

WebCamTexture::~WebCamTexture()
{
    // Closes the descriptor only. The mapped buffers are released by Stop, which MainThreadCleanup
    // runs earlier.
    CloseDescriptor();
}

void WebCamTexture::MainThreadCleanup()
{
    // Stop uses the base class's video memory and playing flag, so it has to run before the base
    // cleans up.
    Stop();
    Super::MainThreadCleanup();
}

void WebCamTexture::CloseDescriptor()
{
    if (m_Descriptor > 0)
        GetCaptureDeviceSystem().Close(m_Descriptor);
    // -1 marks that no device is open; Update and Stop test for it.
    m_Descriptor = -1;
}

core::string WebCamTexture::GetDeviceName() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    std::vector<WebCamDeviceEntry> devices;
    // Despite being const, this can scan the device nodes when none has been found yet.
    EnumerateWebCamDevices(devices, false);
    return devices.empty() ? core::string("no camera available.") : devices.front().name;
}

void WebCamTexture::OpenCaptureDevice()
{
    m_Opened = false;
    m_LastSequence = 0;
    // A camera named before any list was made is looked for too.
    if (CaptureDeviceTable().empty())
        EnumerateCaptureDevices();
    const std::map<core::string, core::string>& table = CaptureDeviceTable();
    // The table is keyed by path, so the card name has to be searched for. Of two cameras with the
    // same card name, the one whose path sorts first is opened.
    auto found = std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.second == m_DeviceName; });
    if (found == table.end())
        return;
    CaptureDeviceSystem& system = GetCaptureDeviceSystem();
    // An earlier attempt that failed at the pixel format or the buffer request leaves its
    // descriptor open; it is closed here before the next one replaces it.
    CloseDescriptor();
    m_PixelFormat = V4L2_PIX_FMT_YUYV;
    m_BufferLength = 0;
    m_Descriptor = system.Open(found->first.c_str(), true);
    if (m_Descriptor == -1)
        return;

    if (m_RequestedFPS > 0.0f)
    {
        v4l2_streamparm parameters;
        std::memset(&parameters, 0, sizeof(parameters));
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The current parameters are read first so that only the frame interval changes. The
        // interval is 1 / rate with the rate cut to a whole number: 29.97 asks for 1/29 s. A
        // refusal is ignored, and capture goes on at the device's own rate.
        if (system.Request(m_Descriptor, VIDIOC_G_PARM, &parameters) != -1)
        {
            parameters.parm.capture.timeperframe.numerator = 1;
            parameters.parm.capture.timeperframe.denominator = uint32_t(m_RequestedFPS);
            (void)system.Request(m_Descriptor, VIDIOC_S_PARM, &parameters);
        }
    }

    v4l2_format format;
    bool sized = ReadCaptureFormat(m_Descriptor, format);
    if (sized)
    {
        // Both sides must be given. A request of 640 x 0 on a device now at 1280 x 720 becomes
        // 1280 x 720, and that stays stored as the request for later openings.
        if (m_RequestedWidth != 0 && m_RequestedHeight != 0)
        {
            format.fmt.pix.width = uint32_t(m_RequestedWidth);
            format.fmt.pix.height = uint32_t(m_RequestedHeight);
        }
        else
        {
            // No size asked for: the device's current one becomes the request.
            m_RequestedWidth = int32_t(format.fmt.pix.width);
            m_RequestedHeight = int32_t(format.fmt.pix.height);
        }
        sized = SetCaptureFormat(m_Descriptor, format.fmt.pix);
    }
    if (!sized)
    {
        ErrorStringFormat("Unable to set resolution %d x %d for %s", m_RequestedWidth, m_RequestedHeight, m_DeviceName.c_str());
        // Without a size there is nothing to fall back to, so the device is closed and Play gives
        // up.
        system.Close(m_Descriptor);
        m_Descriptor = -1;
        return;
    }

    uint32_t bytesPerPixel = 2;
    // Read again because setting the size may have changed other fields; only the pixel format is
    // replaced before it is set.
    bool yuyv = ReadCaptureFormat(m_Descriptor, format);
    if (yuyv)
    {
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        yuyv = SetCaptureFormat(m_Descriptor, format.fmt.pix);
    }
    if (yuyv)
        m_PixelFormat = V4L2_PIX_FMT_YUYV;
    else
    {
        WarningString("YUYV unavailable - falling back to RGB32");
        if (!ReadCaptureFormat(m_Descriptor, format))
        {
            ErrorString("No usable formats available!");
            return;
        }
        // The second and last choice: four bytes per pixel, which Update copies without
        // converting.
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB32;
        if (!SetCaptureFormat(m_Descriptor, format.fmt.pix))
        {
            ErrorString("No usable formats available!");
            return;
        }
        m_PixelFormat = V4L2_PIX_FMT_RGB32;
        bytesPerPixel = 4;
    }
    // The image has the requested size, whatever the driver answered.
    ReleaseVideoMemory();
    InitVideoMemory(m_RequestedWidth, m_RequestedHeight);
    // Taken after InitVideoMemory, which settles the data size: 640 x 480 gives 614400 bytes for
    // YUYV and 1228800 for RGB32. Mapping and unmapping both use this length, so it must not
    // change while buffers are mapped.
    m_BufferLength = uint64_t(GetDataWidth()) * uint64_t(GetDataHeight()) * bytesPerPixel;

    v4l2_requestbuffers request;
    std::memset(&request, 0, sizeof(request));
    request.count = kRequestedBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (system.Request(m_Descriptor, VIDIOC_REQBUFS, &request) == -1)
    {
        ErrorString("Device doesn't support mmapped buffers");
        return;
    }
    // The driver may grant another number than asked for; that is only a warning, since
    // StartCapture copes with fewer.
    if (request.count != kRequestedBufferCount)
        WarningStringFormat("Got %d buffers instead of expected %d, continuing...", int(request.count), int(kRequestedBufferCount));
    // Set last, so every failure above leaves the texture not running and keeps Play from reaching
    // StartCapture.
    m_Opened = true;
}

void WebCamTexture::StartCapture()
{
    CaptureDeviceSystem& system = GetCaptureDeviceSystem();
    // After a Pause the buffers are still mapped, so resuming goes straight to the stream request.
    if (m_MappedBuffers.empty())
    {
        uint32_t index = 0;
        for (; index < kRequestedBufferCount; ++index)
        {
            v4l2_buffer buffer;
            std::memset(&buffer, 0, sizeof(buffer));
            buffer.index = index;
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (system.Request(m_Descriptor, VIDIOC_QUERYBUF, &buffer) == -1)
            {
                ErrorStringFormat("Error querying buffer status: %s", strerror(errno));
                break;
            }
            void* address = system.Map(m_Descriptor, size_t(m_BufferLength), int64_t(buffer.m.offset));
            if (address == nullptr)
            {
                ErrorStringFormat("Error mapping buffer (%lu): %s", (unsigned long)m_BufferLength, strerror(errno));
                break;
            }
            buffer.m.userptr = reinterpret_cast<unsigned long>(address);
            buffer.length = uint32_t(m_BufferLength);
            // Queued at once so that the driver has somewhere to put the first frames.
            if (system.Request(m_Descriptor, VIDIOC_QBUF, &buffer) == -1)
            {
                // This address is not in m_MappedBuffers yet, so Stop would never find it to
                // unmap.
                system.Unmap(address, size_t(m_BufferLength));
                break;
            }
            // Added only once queued, and the loop ends at the first failure, so a buffer's
            // position here equals its driver index. Update relies on that to find the frame.
            m_MappedBuffers.push_back(address);
        }
        if (index < kRequestedBufferCount)
        {
            // Capture can run on fewer buffers than asked for, but not on none.
            if (m_MappedBuffers.empty())
            {
                ErrorString("Unable to queue capture buffers!");
                return;
            }
            WarningStringFormat("Only able to queue %d buffers, continuing...", int(index));
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // On failure the device stays open and the buffers stay mapped, so another Play retries just
    // this step.
    if (system.Request(m_Descriptor, VIDIOC_STREAMON, &type) == -1)
    {
        ErrorStringFormat("Error opening video stream: %s", strerror(errno));
        return;
    }
    SetPlayingFlag(true);
}

void WebCamTexture::Play()
{
    // A device that is already open is not configured again, so changed settings need a Stop
    // first.
    if (!m_Opened)
        OpenCaptureDevice();
    if (!m_Opened)
        return;
    StartCapture();
}

void WebCamTexture::Pause()
{
    // The stream stays on and the buffers mapped; updates stop.
    SetPlayingFlag(false);
}

void WebCamTexture::Stop()
{
    // Either one is enough, so a device left open by a failed opening is closed too, even though
    // nothing was mapped.
    if (m_Descriptor != -1 || !m_MappedBuffers.empty())
    {
        CaptureDeviceSystem& system = GetCaptureDeviceSystem();
        for (void* address : m_MappedBuffers)
            if (system.Unmap(address, size_t(m_BufferLength)) == -1)
                ErrorString("Error releasing mapped webcam buffers");
        // Emptied so that the next StartCapture maps buffers afresh rather than taking these
        // addresses as live.
        m_MappedBuffers.clear();
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (m_Descriptor != -1)
        {
            (void)system.Request(m_Descriptor, VIDIOC_STREAMOFF, &type);
            system.Close(m_Descriptor);
        }
        m_Descriptor = -1;
        m_Opened = false;
        m_LastSequence = 0;
        ReleaseVideoMemory();
    }
    // Done even when nothing was open.
    SetPlayingFlag(false);
}

void WebCamTexture::Update()
{
    if (!m_Opened || m_Descriptor == -1)
        return;
    CaptureDeviceSystem& system = GetCaptureDeviceSystem();
    v4l2_buffer buffer;
    std::memset(&buffer, 0, sizeof(buffer));
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (system.Request(m_Descriptor, VIDIOC_DQBUF, &buffer) == -1)
    {
        // EAGAIN only means that no frame is ready yet; the image keeps the previous one and
        // nothing is logged.
        if (errno != EAGAIN)
            ErrorStringFormat("Error dequeuing image buffer: %s", strerror(errno));
        return;
    }
    // A buffer the driver names outside those mapped is handed back unread.
    const bool known = buffer.index < m_MappedBuffers.size();
    // A frame older than the last one shown is dropped: 7 after 9 is skipped. Equal numbers pass,
    // so a first frame numbered 0 is accepted while m_LastSequence is still 0.
    const bool fresh = buffer.sequence >= m_LastSequence;
    if (known && fresh)
    {
        m_LastSequence = buffer.sequence;
        const uint8_t* frame = static_cast<const uint8_t*>(m_MappedBuffers[buffer.index]);
        if (m_PixelFormat == V4L2_PIX_FMT_YUYV)
            ConvertYUYV(frame);
        else if (uint32_t* image = GetImageBuffer())
        {
            // Pixels unchanged, rows turned over as for YUYV: the first captured row is the top.
            const size_t rowBytes = size_t(GetDataWidth()) * 4;
            // With 480 rows, captured row 0 goes to image row 479 and row 479 to image row 0.
            const int height = GetDataHeight();
            for (int row = 0; row < height; ++row)
                std::memcpy(reinterpret_cast<uint8_t*>(image) + size_t(height - 1 - row) * rowBytes, frame + size_t(row) * rowBytes, rowBytes);
        }
    }
    // The frame must be fully converted by now: once the buffer is queued again, the driver may
    // overwrite it.
    if (known)
    {
        buffer.m.userptr = reinterpret_cast<unsigned long>(m_MappedBuffers[buffer.index]);
        buffer.length = uint32_t(m_BufferLength);
    }
    (void)system.Request(m_Descriptor, VIDIOC_QBUF, &buffer);
    // The upload works from the converted image, not the mapped buffer, so it can wait until the
    // driver has its buffer back.
    if (known && fresh)
        UploadTextureData();
}

void EnumerateCaptureDevices()
{
    CaptureDeviceSystem& system = GetCaptureDeviceSystem();
    for (int number = 0;; ++number)
    {
        char path[32];
        std::snprintf(path, sizeof(path), "/dev/video%d", number);
        if (!system.NodeExists(path))
            return;
        const int descriptor = system.Open(path, false);
        // A node that exists but cannot be opened is skipped; only a missing number ends the scan.
        if (descriptor == -1)
            continue;
        v4l2_capability capability;
        std::memset(&capability, 0, sizeof(capability));
        if (system.Request(descriptor, VIDIOC_QUERYCAP, &capability) == -1)
        {
            WarningStringFormat("Error querying %s: %s", path, strerror(errno));
            system.Close(descriptor);
            continue;
        }
        system.Close(descriptor);
        const uint32_t needed = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        // Both capabilities are required, as capture here works through streamed, mapped buffers.
        if ((capability.capabilities & needed) != needed)
            continue;
        // One byte longer than the driver's field and zeroed, so the name is terminated even when
        // it fills the whole field.
        char card[sizeof(capability.card) + 1] = {};
        std::memcpy(card, capability.card, sizeof(capability.card));
        LogStringFormat("Camera %d: %s (%s)", number, card, path);
        CaptureDeviceTable()[core::string(path)] = core::string(card);
    }
}

void ClearCaptureDeviceTable()
{
    CaptureDeviceTable().clear();
}

void EnumerateWebCamDevices(std::vector<WebCamDeviceEntry>& list, bool rescan)
{
    if (rescan || CaptureDeviceTable().empty())
        EnumerateCaptureDevices();
    // Whatever the caller's list held is dropped, so other devices must be added after this call.
    list.clear();
    for (const auto& entry : CaptureDeviceTable())
    {
        core::string name = entry.second;
        int counter = 0;
        // Each round appends to the name already extended: three cameras named "Cam" are listed as
        // "Cam", "Cam 1" and "Cam 1 2".
        while (ListHoldsName(list, name))
        {
            char suffix[16];
            std::snprintf(suffix, sizeof(suffix), " %d", ++counter);
            name += suffix;
        }
        list.push_back(WebCamDeviceEntry{name, 1});
    }
}

void RegisterWebCamDevice(const char* name, bool flag, WebCamTextureFactory factory)
{
    // The first registration of a name wins; a second one, or a null name, is ignored.
    if (name == nullptr || IsWebCamDeviceRegistered(name))
        return;
    RegisteredDevices().push_back(RegisteredWebCamDevice{core::string(name), flag, factory});
}

void UnregisterWebCamDevice(const char* name)
{
    std::vector<RegisteredWebCamDevice>& devices = RegisteredDevices();
    devices.erase(std::remove_if(devices.begin(), devices.end(), [&](const RegisteredWebCamDevice& d) { return d.name == name; }), devices.end());
}

bool IsWebCamDeviceRegistered(const char* name)
{
    const std::vector<RegisteredWebCamDevice>& devices = RegisteredDevices();
    return std::any_of(devices.begin(), devices.end(), [&](const RegisteredWebCamDevice& d) { return d.name == name; });
}

WebCamTexture* CreateRegisteredWebCamTexture(const char* name)
{
    // Registration keeps names unique, so the first match is the only one. Null comes back for an
    // unknown name or a device without a factory.
    for (const RegisteredWebCamDevice& device : RegisteredDevices())
        if (device.name == name)
            return device.factory != nullptr ? device.factory(name) : nullptr;
    return nullptr;
}

void AppendRegisteredWebCamDevices(std::vector<WebCamDeviceEntry>& list)
{
    // A name already in the list is left out here, not given a suffix as capture devices are.
    for (const RegisteredWebCamDevice& device : RegisteredDevices())
        if (!ListHoldsName(list, device.name))
            list.push_back(WebCamDeviceEntry{device.name, device.flag ? 1 : 0});
}

std::vector<WebCamDeviceEntry> GetWebCamDevicesForScripts()
{
    std::vector<WebCamDeviceEntry> list;
    // Has to come first, because it clears the list before filling it.
    EnumerateWebCamDevices(list, true);
    AppendRegisteredWebCamDevices(list);
    return list;
}

WebCamTexture* NewWebCamTextureForScript(const core::string& deviceName)
{
    // Registered names are tried before cameras, so a registered device sharing a camera's name
    // gets its own factory's texture.
    WebCamTexture* texture = IsWebCamDeviceRegistered(deviceName.c_str()) ? CreateRegisteredWebCamTexture(deviceName.c_str()) : nullptr;
    if (texture == nullptr)
        texture = NewObject<WebCamTexture>(kMemBaseObject);
    texture->Reset();
    return texture;
}

void SetUpWebCamTextureForScript(WebCamTexture& texture, const core::string& deviceName, int32_t width, int32_t height, int32_t fps)
{
    texture.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture.SetRequestedWidth(width);
    texture.SetRequestedHeight(height);
    texture.SetRequestedFPS(float(fps));
    // An empty name is settled now and stored, so a later change in which camera comes first does
    // not alter this texture's choice.
    texture.SetDeviceName(deviceName.empty() ? texture.GetDeviceName() : deviceName);
}

WebCamTexture* CreateWebCamTextureForScript(const core::string& deviceName, int32_t width, int32_t height, int32_t fps)
{
    // Runs both steps back to back, for callers with no script object to bind in between.
    WebCamTexture* texture = NewWebCamTextureForScript(deviceName);
    SetUpWebCamTextureForScript(*texture, deviceName, width, height, fps);
    return texture;
}
