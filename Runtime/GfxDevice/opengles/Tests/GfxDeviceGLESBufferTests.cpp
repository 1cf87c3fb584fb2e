// The GL device's buffers over the pooled data buffers, on Mesa's software renderer: uploads,
// mapped and staged writes, and what goes back to the pool. Each case runs in a child.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
const uint32_t kMapReadBit = 0x1;

// Whether the buffer's GL storage holds the bytes at the offset.
bool BufferHolds(BufferGLES& buffer, uint64_t offset, const uint8_t* expected, uint64_t length)
{
    if (buffer.data == nullptr)
        return false;
    const void* mapped = buffer.data->Map(offset, length, kMapReadBit);
    const bool same = mapped != nullptr && memcmp(mapped, expected, size_t(length)) == 0;
    buffer.data->Unmap();
    return same;
}

BufferGLES* MakeBuffer(GfxDeviceGLES& device, int32_t kind, int32_t usage, uint32_t size, const void* data)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.kind = kind;
    desc.usage = usage;
    return static_cast<BufferGLES*>(device.CreateGpuBuffer(desc, data, 0));
}

int CheckBuffersOnThePool()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    if (!run.device->Init(12))
        return 11;
    GfxDeviceGLES& device = *run.device;
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i)
        bytes[i] = uint8_t(i * 3);

    // A static vertex buffer gets its data at creation; a staged write uploads and then drops
    // the staging copy.
    BufferGLES* vertices = MakeBuffer(device, 0, 0, 64, bytes);
    GLES_CHILD_CHECK(vertices->kind == 0 && BufferHolds(*vertices, 0, bytes, 64), 20);
    uint8_t* write = static_cast<uint8_t*>(device.BeginBufferWrite(vertices, 16, 8));
    GLES_CHILD_CHECK(write != nullptr && !vertices->mapped, 21);
    memset(write, 0xAB, 8);
    device.EndBufferWrite(vertices, 8);
    uint8_t expected[64];
    memcpy(expected, bytes, 64);
    memset(expected + 16, 0xAB, 8);
    GLES_CHILD_CHECK(BufferHolds(*vertices, 0, expected, 64), 22);
    GLES_CHILD_CHECK(vertices->staging.capacity() == 0, 23);

    // A dynamic index buffer is written through a mapping.
    BufferGLES* indices = MakeBuffer(device, 1, 1, 32, nullptr);
    GLES_CHILD_CHECK(indices->kind == 5, 30);
    write = static_cast<uint8_t*>(device.BeginBufferWrite(indices, 0, 0));
    GLES_CHILD_CHECK(write != nullptr && indices->mapped, 31);
    memcpy(write, bytes, 32);
    device.EndBufferWrite(indices, 32);
    GLES_CHILD_CHECK(!indices->mapped && BufferHolds(*indices, 0, bytes, 32), 32);

    // A stream buffer written at a non-zero offset keeps its GL buffer.
    BufferGLES* stream = MakeBuffer(device, 0, 2, 64, bytes);
    const uint32_t name = stream->data->GetName();
    write = static_cast<uint8_t*>(device.BeginBufferWrite(stream, 32, 16));
    GLES_CHILD_CHECK(write != nullptr && stream->mapped, 40);
    memset(write, 0x11, 16);
    device.EndBufferWrite(stream, 16);
    GLES_CHILD_CHECK(stream->data->GetName() == name, 41);
    memcpy(expected, bytes, 64);
    memset(expected + 32, 0x11, 16);
    GLES_CHILD_CHECK(BufferHolds(*stream, 0, expected, 64), 42);

    // A write that ends past the buffer is cut at its end instead of reading past the staging.
    BufferGLES* small = MakeBuffer(device, 0, 0, 16, bytes);
    write = static_cast<uint8_t*>(device.BeginBufferWrite(small, 12, 4));
    GLES_CHILD_CHECK(write != nullptr, 43);
    memset(write, 0x22, 4);
    device.EndBufferWrite(small, 4096);
    memcpy(expected, bytes, 16);
    memset(expected + 12, 0x22, 4);
    GLES_CHILD_CHECK(BufferHolds(*small, 0, expected, 16), 44);
    device.DeleteGpuBuffer(small);

    // Deleted buffers go back to the pool rather than to GL.
    const uint64_t pooledBefore = GetBufferManagerGLES()->GetPooledSize();
    device.DeleteGpuBuffer(vertices);
    device.DeleteGpuBuffer(indices);
    device.DeleteGpuBuffer(stream);
    GLES_CHILD_CHECK(GetBufferManagerGLES()->GetPooledSize() > pooledBefore, 50);
    return 0;
}

int CheckElementArrayBindingMarksMatrices()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    if (!run.device->Init(12))
        return 11;
    GfxDeviceGLES& device = *run.device;
    BufferGLES* indices = MakeBuffer(device, 1, 0, 16, nullptr);
    device.GetState().objectMatricesDirty = false;
    device.GetApi().BindElementArrayBuffer(indices->data->GetName());
    GLES_CHILD_CHECK(device.GetState().objectMatricesDirty, 20);
    device.GetState().objectMatricesDirty = false;
    device.GetApi().BindElementArrayBuffer(indices->data->GetName());
    GLES_CHILD_CHECK(!device.GetState().objectMatricesDirty, 21);
    device.DeleteGpuBuffer(indices);
    return 0;
}

// The access bits of every glMapBufferRange call, by the offset mapped.
struct MapCall
{
    GLintptr offset;
    GLbitfield access;
};
std::vector<MapCall> s_MapCalls;
void* (*s_RealMapBufferRange)(GLenum, GLintptr, GLsizeiptr, GLbitfield) = nullptr;
void* RecordingMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    s_MapCalls.push_back(MapCall{offset, access});
    return s_RealMapBufferRange(target, offset, length, access);
}

// Chunks appended to a dynamic buffer within a frame: the later maps must not let GL discard the
// whole buffer, whose earlier chunks the frame's draws still read.
int CheckAppendedDynamicWritesKeepEarlierChunks()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    if (!run.device->Init(12))
        return 11;
    GfxDeviceGLES& device = *run.device;
    GLEntryPoints& gl = device.GetApi().gl;
    s_RealMapBufferRange = gl.glMapBufferRange;
    gl.glMapBufferRange = &RecordingMapBufferRange;
    BufferGLES* vertices = MakeBuffer(device, 0, 1, 256, nullptr);
    uint8_t expected[256] = {};
    for (uint32_t chunk = 0; chunk < 3; ++chunk)
    {
        uint8_t* write = static_cast<uint8_t*>(device.BeginBufferWrite(vertices, chunk * 64, 64));
        GLES_CHILD_CHECK(write != nullptr && vertices->mapped, 20 + int(chunk));
        memset(write, int(chunk + 1), 64);
        memset(expected + chunk * 64, int(chunk + 1), 64);
        device.EndBufferWrite(vertices, 64);
    }
    gl.glMapBufferRange = s_RealMapBufferRange;
    GLES_CHILD_CHECK(s_MapCalls.size() == 3, 30);
    for (const MapCall& call : s_MapCalls)
        GLES_CHILD_CHECK(call.offset == 0 || (call.access & GL_MAP_INVALIDATE_BUFFER_BIT) == 0, 31);
    GLES_CHILD_CHECK(BufferHolds(*vertices, 0, expected, 192), 32);
    device.DeleteGpuBuffer(vertices);
    return 0;
}
} // namespace

TEST(GfxDeviceGLESBuffers, AppendedDynamicWritesKeepTheEarlierChunks)
{
    ChildResult result = RunInChild(&CheckAppendedDynamicWritesKeepEarlierChunks);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESBuffers, WritesReachTheirPooledGLBuffers)
{
    ChildResult result = RunInChild(&CheckBuffersOnThePool);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESBuffers, ElementArrayBindingMarksTheObjectMatrices)
{
    ChildResult result = RunInChild(&CheckElementArrayBindingMarksMatrices);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
