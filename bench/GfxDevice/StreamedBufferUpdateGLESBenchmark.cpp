// A 1 MiB stream-usage vertex buffer rewritten once a frame through the GL device, on Mesa's
// software renderer, against direct GL uploads of the same bytes on the same context:
//   - the device's whole-buffer update (UpdateGpuBuffer) and its mapped write (BeginBufferWrite,
//     a memcpy, EndBufferWrite), the buffer then marked as read by the frame's draws;
//   - by hand: orphaning the store with glBufferData(null) then glBufferSubData, and mapping it
//     with the invalidate-buffer bit and copying into it.
// Every frame ends as presenting ends it (the commands flushed, the buffer pool's frame advanced).
// The same two device paths then run through the threaded device client, whose render worker
// takes the context over (it runs last: the context stays with the worker), each frame presented.
// Goal: each device path moves its bytes at least half as fast as the faster hand-written upload.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const size_t kUpdateBytes = 1u << 20;
const int32_t kDynamicUsage = 1;
const int32_t kStreamUsage = 2;

struct UploadContext
{
    UploadContext() : run(EglContextApi::DesktopCore45), bytes(kUpdateBytes, 0x5a)
    {
        ready = run.Ready() && run.device->Init(12);
        if (ready)
            SetRealGfxDevice(run.device);
    }
    DeviceOnEgl run;
    std::vector<uint8_t> bytes;
    bool ready = false;
};

UploadContext* s_Context;

GLEntryPoints& GL()
{
    return s_Context->run.device->GetApi().gl;
}

// What presenting does to the buffers: the frame's commands leave, then the pool moves on.
void EndFrame()
{
    GL().glFlush();
    AdvanceBufferManagerGLESFrame();
}

GfxBuffer* CreateStreamBuffer(int32_t usage = kStreamUsage)
{
    GfxBufferDesc desc;
    desc.size = kUpdateBytes;
    desc.kind = 0;
    desc.usage = usage;
    return s_Context->run.device->CreateGpuBuffer(desc, s_Context->bytes.data(), 0);
}

// The frame's draws read the buffer.
void MarkRead(GfxBuffer* buffer)
{
    static_cast<BufferGLES*>(buffer)->data->RecordRender();
}

void Finish(benchmark::State& state, GfxBuffer* buffer)
{
    GL().glFinish();
    if (buffer != nullptr)
        s_Context->run.device->DeleteGpuBuffer(buffer);
    s_Context->run.device->InvalidateState();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUpdateBytes));
}

void BM_DeviceUpdateGpuBuffer(benchmark::State& state)
{
    if (!s_Context->ready)
        return state.SkipWithError("no GL device");
    GfxBuffer* buffer = CreateStreamBuffer();
    for (auto _ : state)
    {
        s_Context->run.device->UpdateGpuBuffer(buffer, s_Context->bytes.data(), 0);
        MarkRead(buffer);
        EndFrame();
    }
    Finish(state, buffer);
}

void RunDeviceMappedWrite(benchmark::State& state, int32_t usage)
{
    if (!s_Context->ready)
        return state.SkipWithError("no GL device");
    GfxBuffer* buffer = CreateStreamBuffer(usage);
    for (auto _ : state)
    {
        void* pointer = s_Context->run.device->BeginBufferWrite(buffer, 0, kUpdateBytes);
        if (pointer == nullptr)
            return state.SkipWithError("the buffer was not mapped");
        memcpy(pointer, s_Context->bytes.data(), kUpdateBytes);
        s_Context->run.device->EndBufferWrite(buffer, kUpdateBytes);
        MarkRead(buffer);
        EndFrame();
    }
    Finish(state, buffer);
}

void BM_DeviceMappedWrite(benchmark::State& state) { RunDeviceMappedWrite(state, kStreamUsage); }
// The dynamic vertex buffer's buffers are of dynamic usage, mapped with the invalidate bit.
void BM_DeviceMappedWriteDynamic(benchmark::State& state) { RunDeviceMappedWrite(state, kDynamicUsage); }

GLuint CreateHandBuffer()
{
    GLuint name = 0;
    GL().glGenBuffers(1, &name);
    GL().glBindBuffer(GL_ARRAY_BUFFER, name);
    GL().glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kUpdateBytes), s_Context->bytes.data(), GL_STREAM_DRAW);
    return name;
}

void FinishHand(benchmark::State& state, GLuint name)
{
    GL().glDeleteBuffers(1, &name);
    Finish(state, nullptr);
}

void BM_HandOrphanAndSubData(benchmark::State& state)
{
    if (!s_Context->ready)
        return state.SkipWithError("no GL device");
    const GLuint name = CreateHandBuffer();
    for (auto _ : state)
    {
        GL().glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kUpdateBytes), nullptr, GL_STREAM_DRAW);
        GL().glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(kUpdateBytes), s_Context->bytes.data());
        GL().glFlush();
    }
    FinishHand(state, name);
}

void BM_HandMapInvalidate(benchmark::State& state)
{
    if (!s_Context->ready)
        return state.SkipWithError("no GL device");
    const GLuint name = CreateHandBuffer();
    for (auto _ : state)
    {
        void* pointer = GL().glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(kUpdateBytes), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        if (pointer == nullptr)
            return state.SkipWithError("the buffer was not mapped");
        memcpy(pointer, s_Context->bytes.data(), kUpdateBytes);
        GL().glUnmapBuffer(GL_ARRAY_BUFFER);
        GL().glFlush();
    }
    FinishHand(state, name);
}

// The threaded client, made by the first benchmark that needs it; the device goes with it.
GfxDevice* Client()
{
    static GfxDevice* client = CreateThreadedClientOnEgl(s_Context->run);
    return client;
}

void FinishClient(benchmark::State& state, GfxBuffer* buffer)
{
    GfxDevice& client = *Client();
    client.WaitOnCpuFence(client.InsertCpuFence());
    client.DeleteGpuBuffer(buffer);
    client.WaitOnCpuFence(client.InsertCpuFence());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUpdateBytes));
}

GfxBuffer* CreateClientStreamBuffer()
{
    GfxBufferDesc desc;
    desc.size = kUpdateBytes;
    desc.kind = 0;
    desc.usage = kStreamUsage;
    return Client()->CreateGpuBuffer(desc, s_Context->bytes.data(), 0);
}

void BM_ClientUpdateGpuBuffer(benchmark::State& state)
{
    if (!s_Context->ready || Client() == nullptr)
        return state.SkipWithError("no threaded GL device");
    GfxDevice& client = *Client();
    GfxBuffer* buffer = CreateClientStreamBuffer();
    for (auto _ : state)
    {
        client.UpdateGpuBuffer(buffer, s_Context->bytes.data(), 0);
        client.PresentFrame();
    }
    FinishClient(state, buffer);
}

void BM_ClientMappedWrite(benchmark::State& state)
{
    if (!s_Context->ready || Client() == nullptr)
        return state.SkipWithError("no threaded GL device");
    GfxDevice& client = *Client();
    GfxBuffer* buffer = CreateClientStreamBuffer();
    for (auto _ : state)
    {
        void* pointer = client.BeginBufferWrite(buffer, 0, kUpdateBytes);
        if (pointer == nullptr)
            return state.SkipWithError("no memory to write into");
        memcpy(pointer, s_Context->bytes.data(), kUpdateBytes);
        client.EndBufferWrite(buffer, kUpdateBytes);
        client.PresentFrame();
    }
    FinishClient(state, buffer);
}

BENCHMARK(BM_HandOrphanAndSubData)->UseRealTime();
BENCHMARK(BM_HandMapInvalidate)->UseRealTime();
BENCHMARK(BM_DeviceUpdateGpuBuffer)->UseRealTime();
BENCHMARK(BM_DeviceMappedWrite)->UseRealTime();
BENCHMARK(BM_DeviceMappedWriteDynamic)->UseRealTime();
BENCHMARK(BM_ClientUpdateGpuBuffer)->UseRealTime();
BENCHMARK(BM_ClientMappedWrite)->UseRealTime();
}

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    InstallPooledBufferLayerGLES();
    benchmark::Initialize(&argc, argv);
    s_Context = new UploadContext();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Bandwidth("BM_DeviceUpdateGpuBuffer/real_time", "BM_HandOrphanAndSubData/real_time", FractionGoal::AtLeast(0.5));
    reporter.Bandwidth("BM_DeviceMappedWrite/real_time", "BM_HandMapInvalidate/real_time", FractionGoal::AtLeast(0.5));
    reporter.Bandwidth("BM_DeviceMappedWriteDynamic/real_time", "BM_HandMapInvalidate/real_time", FractionGoal::AtLeast(0.5));
    reporter.Bandwidth("BM_ClientUpdateGpuBuffer/real_time", "BM_HandOrphanAndSubData/real_time", FractionGoal::AtLeast(0.5));
    reporter.Bandwidth("BM_ClientMappedWrite/real_time", "BM_HandMapInvalidate/real_time", FractionGoal::AtLeast(0.5));
    benchmark::Shutdown();
    return 0;
}
