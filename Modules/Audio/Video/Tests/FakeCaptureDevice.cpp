/*
 * Answers Video4Linux2 calls from memory, so capture code can run without a camera. Opening a node
 * creates a device under a new descriptor, and later requests read or change that device's size,
 * format, buffers and queue marks. Set the format before requesting buffers: they are sized from
 * the format in force at that moment, while frames are drawn with the one in force at dequeue. A
 * failed call returns -1 with errno set, except that mapping returns null.
 */
#include "Modules/Audio/Video/Tests/FakeCaptureDevice.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/videodev2.h>

namespace videotexturetest
{
namespace
{
// Spaces buffer offsets 16777216 bytes apart so that Map can divide an offset back into an index:
// buffer 2 is reported at 33554432, which divides back to 2.
const int64_t kBufferOffsetStep = 1 << 24;

uint32_t BytesPerPixel(uint32_t format)
{
    return format == V4L2_PIX_FMT_RGB32 ? 4 : 2;
}

int Fail(int error)
{
    errno = error;
    return -1;
}
} // namespace

FakeCaptureSystem::FakeCaptureSystem()
{
    SetCaptureDeviceSystem(this);
}

FakeCaptureSystem::~FakeCaptureSystem()
{
    SetCaptureDeviceSystem(nullptr);
}

FakeCameraNode& FakeCaptureSystem::AddNode(int number)
{
    char path[32];
    std::snprintf(path, sizeof(path), "/dev/video%d", number);
    // Adding the same number again returns the existing node with its settings kept. Map entries
    // do not move on insertion, so this reference and the devices' node pointers survive later
    // additions.
    return m_Nodes[path];
}

FakeCameraNode* FakeCaptureSystem::NodeAt(const char* path)
{
    auto found = m_Nodes.find(path);
    return found != m_Nodes.end() ? &found->second : nullptr;
}

bool FakeCaptureSystem::NodeExists(const char* path)
{
    return NodeAt(path) != nullptr;
}

int FakeCaptureSystem::Open(const char* path, bool)
{
    FakeCameraNode* node = NodeAt(path);
    if (node == nullptr)
        return Fail(ENOENT);
    if (!node->opens)
        return Fail(EACCES);
    // Descriptors count up and are not reused, so a closed one keeps failing with EBADF.
    Device& device = m_Devices[m_NextDescriptor];
    device.node = node;
    device.width = node->width;
    device.height = node->height;
    device.format = node->acceptsYuyv ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG;
    ++openDescriptors;
    return m_NextDescriptor++;
}

int FakeCaptureSystem::Close(int descriptor)
{
    if (m_Devices.erase(descriptor) == 0)
        return Fail(EBADF);
    --openDescriptors;
    return 0;
}

void FakeCaptureSystem::FillFrame(Device& device, std::vector<uint8_t>& buffer)
{
    for (uint32_t row = 0; row < device.height; ++row)
        for (uint32_t x = 0; x < device.width; ++x)
        {
            const size_t pixel = size_t(row) * device.width + x;
            if (device.format == V4L2_PIX_FMT_RGB32)
            {
                // Pixel (3, 2) gives 0xFF030205, stored as the bytes FF, 03, 02, 05.
                const uint32_t value = Rgb32(x, row);
                // Bytes in the order the texture keeps them: alpha, red, green, blue.
                buffer[pixel * 4 + 0] = uint8_t(value >> 24);
                buffer[pixel * 4 + 1] = uint8_t(value >> 16);
                buffer[pixel * 4 + 2] = uint8_t(value >> 8);
                buffer[pixel * 4 + 3] = uint8_t(value);
            }
            else
            {
                buffer[pixel * 2] = Luma(x, row);
                // Chroma of 128 is neutral, so the YUYV picture is a grey gradient.
                buffer[pixel * 2 + 1] = 128;
            }
        }
}

int FakeCaptureSystem::Request(int descriptor, unsigned long request, void* argument)
{
    auto found = m_Devices.find(descriptor);
    if (found == m_Devices.end())
        return Fail(EBADF);
    Device& device = found->second;
    const FakeCameraNode& node = *device.node;
    switch (request)
    {
        case VIDIOC_QUERYCAP:
        {
            v4l2_capability* capability = static_cast<v4l2_capability*>(argument);
            std::snprintf(reinterpret_cast<char*>(capability->card), sizeof(capability->card), "%s", node.card.c_str());
            capability->capabilities = node.canCapture ? (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) : V4L2_CAP_VIDEO_OUTPUT;
            return 0;
        }
        case VIDIOC_G_PARM:
            return 0;
        case VIDIOC_S_PARM:
            periodDenominator = static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe.denominator;
            return 0;
        case VIDIOC_G_FMT:
        {
            v4l2_format* format = static_cast<v4l2_format*>(argument);
            format->fmt.pix.width = device.width;
            format->fmt.pix.height = device.height;
            format->fmt.pix.pixelformat = device.format;
            return 0;
        }
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT:
        {
            const v4l2_format* format = static_cast<const v4l2_format*>(argument);
            const uint32_t pixels = format->fmt.pix.pixelformat;
            // The format already in force passes whatever the node's flags say, so a device opened
            // as MJPEG can change size without changing format.
            const bool accepted = pixels == device.format || (pixels == V4L2_PIX_FMT_YUYV && node.acceptsYuyv) ||
                                  (pixels == V4L2_PIX_FMT_RGB32 && node.acceptsRgb32);
            if (!accepted)
                return Fail(EINVAL);
            // TRY_FMT ends with the check above and leaves the device and the recorded values
            // untouched.
            if (request == VIDIOC_S_FMT)
            {
                device.width = format->fmt.pix.width;
                device.height = format->fmt.pix.height;
                device.format = pixels;
                setWidth = device.width;
                setHeight = device.height;
                setFormat = pixels;
            }
            return 0;
        }
        case VIDIOC_REQBUFS:
        {
            v4l2_requestbuffers* buffers = static_cast<v4l2_requestbuffers*>(argument);
            // The caller must read the count back: asking for 10 from a node that grants 8 yields
            // 8.
            buffers->count = std::min(buffers->count, node.buffersGranted);
            const size_t bytes = size_t(device.width) * device.height * BytesPerPixel(device.format);
            // A new request zeroes the contents and clears the queue marks, and pointers mapped
            // earlier may no longer be valid.
            device.buffers.assign(buffers->count, std::vector<uint8_t>(bytes, 0));
            device.queued.assign(buffers->count, false);
            return 0;
        }
        case VIDIOC_QUERYBUF:
        {
            v4l2_buffer* buffer = static_cast<v4l2_buffer*>(argument);
            if (buffer->index >= device.buffers.size())
                return Fail(EINVAL);
            buffer->m.offset = uint32_t(buffer->index * kBufferOffsetStep);
            buffer->length = uint32_t(device.buffers[buffer->index].size());
            return 0;
        }
        case VIDIOC_QBUF:
        {
            v4l2_buffer* buffer = static_cast<v4l2_buffer*>(argument);
            if (buffer->index >= device.buffers.size())
                return Fail(EINVAL);
            device.queued[buffer->index] = true;
            return 0;
        }
        case VIDIOC_DQBUF:
        {
            v4l2_buffer* buffer = static_cast<v4l2_buffer*>(argument);
            // Each device counts its taken frames against one shared total, so after a single
            // DeliverFrame a streaming device dequeues once and then gets EAGAIN. A device opened
            // later can still take frames delivered before it.
            if (!device.streaming || device.framesTaken >= m_FramesReady)
                return Fail(EAGAIN);
            // The lowest queued index is filled, whatever order the buffers were queued in. If
            // none is queued, the frame is not counted as taken and stays available.
            for (size_t i = 0; i < device.buffers.size(); ++i)
                if (device.queued[i])
                {
                    device.queued[i] = false;
                    FillFrame(device, device.buffers[i]);
                    buffer->index = uint32_t(i);
                    buffer->sequence = device.sequence++;
                    ++device.framesTaken;
                    return 0;
                }
            return Fail(EAGAIN);
        }
        case VIDIOC_STREAMON:
            device.streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            device.streaming = false;
            return 0;
        default:
            return Fail(ENOTTY);
    }
}

void* FakeCaptureSystem::Map(int descriptor, size_t length, int64_t offset)
{
    auto found = m_Devices.find(descriptor);
    if (found == m_Devices.end())
        return nullptr;
    const size_t index = size_t(offset / kBufferOffsetStep);
    // A mapping may be shorter than its buffer but not longer. The result points into the buffer
    // itself, so frames filled later appear through it without another map call.
    if (index >= found->second.buffers.size() || length > found->second.buffers[index].size())
        return nullptr;
    ++mappedBuffers;
    return found->second.buffers[index].data();
}

int FakeCaptureSystem::Unmap(void*, size_t)
{
    // Only the count changes here; the memory belongs to the device and goes when its descriptor
    // is closed.
    --mappedBuffers;
    return 0;
}
}
