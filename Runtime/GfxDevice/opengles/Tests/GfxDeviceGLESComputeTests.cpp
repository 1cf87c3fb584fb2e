// Compute on the GL device over Mesa's software renderer: dispatches through storage buffers with
// the barriers between them counted on real GL, uniform size rules, link failures, random-write
// slots, draws that bind random-write targets behind the barriers they need, and append counters
// sharing one counter slot. Each case runs in a child, once on the
// device directly and once through the threaded device client.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/ComputeTypes.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include <unistd.h>
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLComputeConstants.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Buffer kinds are bit flags and can be combined: the counter check creates its append buffers
// with 0x4 | 0x10.
const int32_t kStructuredKind = 0x4;
const int32_t kAppendKind = 0x10;

// One group of 64 invocations fills 64 uints, which is why the buffers bound to it are made 64 * 4
// bytes long. The last element becomes 2 * 63 = 126.
const char kWriteDoubled[] = R"(#version 430
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Target { uint values[]; };
void main() { values[gl_GlobalInvocationID.x] = 2u * gl_GlobalInvocationID.x; }
)";

// The bindings here must agree with the callers: the source is bound with Reads at 0 and the
// target with Writes at 1.
const char kCopy[] = R"(#version 430
layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer Source { uint source[]; };
layout(std430, binding = 1) buffer Target { uint target[]; };
void main() { target[gl_GlobalInvocationID.x] = source[gl_GlobalInvocationID.x]; }
)";

// The result goes to a shared variable and not to a buffer, so a dispatch of this kernel reads one
// buffer and writes none. Any barrier it causes comes from an earlier write to that buffer.
const char kReadOnly[] = R"(#version 430
layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer Source { uint source[]; };
shared uint sink;
void main() { sink = source[gl_GlobalInvocationID.x]; }
)";

// Copies the uniform into the buffer, so a check can read back which value the program really held
// during the dispatch.
const char kVectorUniform[] = R"(#version 430
layout(local_size_x = 1) in;
uniform vec4 scale;
layout(std430, binding = 0) buffer Target { vec4 values[]; };
void main() { values[0] = scale; }
)";

// With a local size of 1, a dispatch of one group adds exactly one, so a buffer's count equals the
// number of dispatches made with it.
const char kCountOne[] = R"(#version 430
layout(local_size_x = 1) in;
layout(binding = 0, offset = 0) uniform atomic_uint counter;
void main() { atomicCounterIncrement(counter); }
)";

// A triangle covering the target whose every fragment stores values[62] + 1 into values[63]:
// the draw both reads what a dispatch wrote and writes what a later dispatch reads.
const char kRandomWriteDraw[] = R"(#version 430
#ifdef VERTEX
void main() { gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
layout(std430, binding = 1) buffer Target { uint values[]; };
out vec4 color;
void main() { values[63] = values[62] + 1u; color = vec4(1.0); }
#endif
)";

// Compiles but cannot link: the kernel calls a function nobody defines.
const char kUnlinkable[] = R"(#version 430
layout(local_size_x = 1) in;
void missing();
void main() { missing(); }
)";

// glMemoryBarrier calls as the device makes them, forwarded to GL.
std::vector<uint32_t> s_Barriers;
// Has to be set before RecordMemoryBarrier is installed, since the hook forwards through it
// without a null test.
void (*s_RealMemoryBarrier)(GLbitfield) = nullptr;
// Runs on whichever thread makes the GL call, which is the render worker for a threaded client.
// The checks therefore call Sync before they look at s_Barriers.
void RecordMemoryBarrier(GLbitfield bits)
{
    s_Barriers.push_back(bits);
    s_RealMemoryBarrier(bits);
}

// Keeps both names of one buffer: the id goes into resource bindings and data calls, the pointer
// is what DeleteGpuBuffer needs at the end.
struct ComputeBufferOnDevice
{
    GfxBuffer* buffer = nullptr;
    ComputeBufferID id = 0;
};

ComputeBufferOnDevice MakeComputeBuffer(GfxDevice& device, int32_t kind, uint32_t bytes)
{
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.kind = kind;
    desc.stride = 4;
    // The id is taken from the device first and travels in the descriptor, so the buffer can be
    // named by it as soon as it is created.
    desc.bufferId = device.CreateComputeBufferID();
    ComputeBufferOnDevice made;
    made.buffer = device.CreateGpuBuffer(desc, nullptr, 0);
    made.id = desc.bufferId;
    return made;
}

ComputeBufferResource Reads(ComputeBufferID id, int32_t binding)
{
    ComputeBufferResource resource;
    resource.buffer = id;
    resource.binding = binding;
    return resource;
}

// Written buffers go into the images list of the bindings, read ones into the buffers list. The
// checks rely on that split to say which side of a barrier a dispatch is on.
ComputeImageResource Writes(ComputeBufferID id, int32_t binding, ComputeCounterBinding counter = ComputeCounterBinding())
{
    ComputeImageResource resource;
    resource.id = id;
    resource.binding = binding;
    resource.counter = counter;
    return resource;
}

ComputeProgramHandle Program(GfxDevice& device, const char* source)
{
    ComputeProgramCode code;
    code.source = source;
    return device.CreateComputeProgram(code);
}

// The first device is the one to drive, the second the GL device underneath, used to look at its
// state. In the direct run both are the same object; in the threaded run the GL device is working
// on another thread, so its state is read after a Sync.
typedef int (*ComputeCheck)(GfxDevice& device, GfxDeviceGLES& gl);

// Everything asked of the device so far has run when this returns (on the render worker, for a
// threaded client).
void Sync(GfxDevice& device)
{
    device.WaitOnCpuFence(device.InsertCpuFence());
}

// One dispatch of a kernel that reads the buffer at binding 0, run before this returns.
void DispatchReading(GfxDevice& device, ComputeProgramHandle program, ComputeBufferID buffer)
{
    ComputeResourceBindings bindings;
    bindings.buffers.push_back(Reads(buffer, 0));
    device.UpdateComputeResources(bindings);
    device.DispatchComputeProgram(program, 1, 1, 1);
    Sync(device);
}

// Set before the client is created. HandOverBackEnd ignores its arguments and returns this device,
// already initialised, so the client drives the same object whose barrier entry was hooked.
GfxDevice* s_BackEnd = nullptr;
bool s_HasSurface = false;
GfxDevice* HandOverBackEnd(int32_t, uint32_t)
{
    return s_BackEnd;
}

const int32_t kGLCoreRenderer = 17;

// Exit codes: 0 passed, 10 no EGL context, 11 device Init failed, 12 no client, 20 + n the n-th
// check failed. Through a threaded client the context moves to the render worker; the child
// exits without tearing the device down.
int WithComputeDevice(ComputeCheck check, bool threaded)
{
    // On the heap because the two paths end differently: the direct one deletes it, while the
    // threaded one must keep it alive until the process exits.
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45);
    if (!run->Ready())
        return 10;
    // Kept in a static because a check receives only the two devices and cannot ask the EGL
    // context itself.
    s_HasSurface = run->egl.HasSurface();
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    {
        ConsoleCapture quiet;
        if (!run->device->Init(12))
            return 11;
    }
    // The real entry is saved before the hook takes its place. The other way round the hook would
    // save itself and call itself without end.
    s_RealMemoryBarrier = run->device->GetApi().gl.glMemoryBarrier;
    run->device->GetApi().gl.glMemoryBarrier = &RecordMemoryBarrier;
    if (!threaded)
    {
        SetRealGfxDevice(run->device);
        const int result = check(*run->device, *run->device);
        // The real entry returns before the device is deleted, so nothing done during teardown
        // goes through the recorder.
        run->device->GetApi().gl.glMemoryBarrier = s_RealMemoryBarrier;
        SetRealGfxDevice(nullptr);
        delete run;
        return result;
    }
    InstallMovableEglGraphicsContextPlatform(run->egl);
    s_BackEnd = run->device;
    SetBackEndFactory(&HandOverBackEnd);
    // An EGL context can be current on only one thread at a time, so this thread has to let go of
    // it before the client's worker can take it over.
    run->egl.ReleaseFromThisThread();
    GfxDevice* client = CreateGfxDeviceClient(kGLCoreRenderer, kGfxCreateThreaded);
    // A client that fell back to running unthreaded would merely repeat the direct run, so that
    // counts as a failure too.
    if (client == nullptr || !static_cast<GfxDeviceClient*>(client)->IsThreaded())
        return 12;
    const int result = check(*client, *run->device);
    Sync(*client);
    // _exit does not flush stdio, so without these two calls buffered output about a failed check
    // could be lost to the parent.
    fflush(stdout);
    fflush(stderr);
    // Leaves without running static destructors or exit handlers, which would otherwise run while
    // the render worker still exists.
    _exit(result);
}

int CheckDispatchesAndBarriers(GfxDevice& device, GfxDeviceGLES& gl)
{
    ComputeBufferOnDevice first = MakeComputeBuffer(device, kStructuredKind, 64 * 4);
    ComputeBufferOnDevice second = MakeComputeBuffer(device, kStructuredKind, 64 * 4);
    ComputeProgramHandle write = Program(device, kWriteDoubled);
    ComputeProgramHandle copy = Program(device, kCopy);
    ComputeProgramHandle read = Program(device, kReadOnly);
    GLES_CHILD_CHECK(write.object != nullptr && copy.object != nullptr && read.object != nullptr, 20);

    ComputeResourceBindings bindings;
    bindings.images.push_back(Writes(first.id, 0));
    device.UpdateComputeResources(bindings);
    device.DispatchComputeProgram(write, 1, 1, 1);
    Sync(device);
    // Nothing had written the buffer before this dispatch, so there was nothing to wait for.
    GLES_CHILD_CHECK(s_Barriers.empty(), 21);

    // Starting from empty bindings drops the write entry for the first buffer, which this dispatch
    // must take as a read alone.
    bindings = ComputeResourceBindings();
    bindings.buffers.push_back(Reads(first.id, 0));
    bindings.images.push_back(Writes(second.id, 1));
    device.UpdateComputeResources(bindings);
    device.DispatchComputeProgram(copy, 1, 1, 1);
    Sync(device);
    // The first buffer was written by the previous dispatch and is read by this one, which is the
    // case that needs a barrier. The list is not cleared between steps, so the sizes checked here
    // and below are running totals.
    GLES_CHILD_CHECK(s_Barriers.size() == 1 && (s_Barriers[0] & GL_SHADER_STORAGE_BARRIER_BIT) != 0, 22);

    // Reading what the barrier already covers needs none, and with nothing pending the clock
    // stays where it is.
    const int64_t clock = gl.GetState().barrierClock;
    DispatchReading(device, read, first.id);
    GLES_CHILD_CHECK(s_Barriers.size() == 1, 23);
    GLES_CHILD_CHECK(gl.GetState().barrierClock == clock, 24);

    uint32_t values[64] = {};
    // The values are compared straight after this call with no Sync, so it has to block until they
    // are filled in, through the threaded client as well. Finding 2 * i in the second buffer shows
    // that the copy saw what the first dispatch wrote.
    device.GetComputeBufferData(second.id, values, sizeof(values), 0);
    for (uint32_t i = 0; i < 64; ++i)
        GLES_CHILD_CHECK(values[i] == 2 * i, 25);

    device.DestroyComputeProgram(write);
    device.DestroyComputeProgram(copy);
    device.DestroyComputeProgram(read);
    // Destroying a program also clears the caller's handle, so a stale one cannot be mistaken for
    // a live program.
    GLES_CHILD_CHECK(write.object == nullptr, 26);
    device.DeleteGpuBuffer(first.buffer);
    device.DeleteGpuBuffer(second.buffer);
    return 0;
}

int CheckUniformSizesAndLinkFailure(GfxDevice& device, GfxDeviceGLES&)
{
    ComputeProgramHandle program = Program(device, kVectorUniform);
    GLES_CHILD_CHECK(program.object != nullptr, 20);
    ComputeKernelResources kernel;
    device.ResolveComputeProgramResources(program, kernel, false);
    GLES_CHILD_CHECK(kernel.uniforms.size() == 1 && kernel.buffers.size() == 1 && kernel.threadGroupSize[0] == 1, 21);
    const ComputeUniformDesc scale = kernel.uniforms[0];
    // A vec4 is reported as 4 columns by 1 row, not an array: 4 * 1 * 1 = 4 elements, the number
    // the messages below expect.
    GLES_CHILD_CHECK(scale.columns == 4 && scale.rows == 1 && scale.arraySize == 1, 22);

    ComputeBufferOnDevice target = MakeComputeBuffer(device, kStructuredKind, 16);
    ComputeResourceBindings bindings;
    bindings.images.push_back(Writes(target.id, 0));
    struct Case
    {
        uint32_t bytes;
        const char* logged;
        float expected[4];
    };
    const float five[5] = {1, 2, 3, 4, 5};
    // The order of the cases matters. 20 bytes are 5 floats, so the first four are stored and the
    // fifth is dropped. 12 bytes are 3 floats, too few, so the uniform is left alone and still
    // holds 1, 2, 3, 4 from the first case.
    const Case cases[] = {
        {20, "ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The excess data is being discarded.", {1, 2, 3, 4}},
        {12, "ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform.", {1, 2, 3, 4}},
    };
    // Each case uses two codes, one for the message and one for the values: 23 and 24, then 25 and
    // 26.
    int code = 23;
    for (const Case& c : cases)
    {
        LogCapture log;
        const float zero[4] = {};
        // Both cases expect the same values, so the buffer is zeroed each time; otherwise the
        // second could pass on what the first had left behind.
        device.SetComputeBufferData(target.id, zero, sizeof(zero), 0);
        device.SetComputeUniform(program, scale, c.bytes, five);
        device.UpdateComputeResources(bindings);
        device.DispatchComputeProgram(program, 1, 1, 1);
        float values[4] = {};
        device.GetComputeBufferData(target.id, values, sizeof(values), 0);
        // The messages may be logged on the render worker, so they are counted after it has caught
        // up.
        Sync(device);
        GLES_CHILD_CHECK(log.Count(c.logged) == 1, code);
        GLES_CHILD_CHECK(memcmp(values, c.expected, sizeof(values)) == 0, code + 1);
        code += 2;
    }

    // Shapes no GL entry takes are refused with one error naming the uniform.
    {
        LogCapture log;
        ComputeUniformDesc column = scale;
        // Both descriptors carry this name, so counting it in the log finds one error for each of
        // the two refused calls.
        column.nameId = FastPropertyName::FromName("columnOfFour").index;
        column.columns = 1;
        column.rows = 4;
        // The byte counts fit the shapes, 1 * 4 floats being 16 bytes and 5 * 1 being 20, so it is
        // the shape that gets refused here and not the size.
        device.SetComputeUniform(program, column, 16, five);
        ComputeUniformDesc wide = scale;
        wide.nameId = column.nameId;
        wide.columns = 5;
        wide.rows = 1;
        device.SetComputeUniform(program, wide, 20, five);
        Sync(device);
        GLES_CHILD_CHECK(log.Count("columnOfFour") == 2 && log.CountOfType(kLogTypeError) == 2, 30);
    }

    {
        LogCapture log;
        ConsoleCapture quiet;
        ComputeProgramHandle broken = Program(device, kUnlinkable);
        GLES_CHILD_CHECK(broken.object == nullptr, 31);
        GLES_CHILD_CHECK(log.Count("ERROR: Unable to link compute shader!") == 1, 32);
    }
    device.DestroyComputeProgram(program);
    device.DeleteGpuBuffer(target.buffer);
    return 0;
}

int CheckRandomWriteSlots(GfxDevice& device, GfxDeviceGLES&)
{
    LogCapture log;
    // Valid slots run from 0 to 7, so 8 and -1 are the nearest indices outside on either side.
    device.SetRandomWriteTargetTexture(8, 1);
    device.SetRandomWriteTargetBuffer(-1, 1);
    device.SetRandomWriteTargetTexture(-1, 1);
    Sync(device);
    GLES_CHILD_CHECK(log.Count("Random write target index out of bounds") == 3, 20);
    // A refused call must leave no slot set, not just log its error.
    GLES_CHILD_CHECK(!device.HasRandomWriteTargets(), 21);
    device.SetRandomWriteTargetTexture(7, 1);
    // Asked without a Sync, so the answer has to reflect the preceding call at once, even when a
    // client queues work for its worker.
    GLES_CHILD_CHECK(device.HasRandomWriteTargets(), 22);
    device.ClearRandomWriteTargets();
    GLES_CHILD_CHECK(!device.HasRandomWriteTargets(), 23);
    return 0;
}

// Both buffers use counter slot 0 at offset 0, so a buffer's count has to be put aside when the
// other takes the slot and brought back on its return. A counter simply shared by both would mix
// all eight increments.
int CheckAppendCountersShareASlot(GfxDevice& device, GfxDeviceGLES& gl)
{
    ComputeProgramHandle count = Program(device, kCountOne);
    GLES_CHILD_CHECK(count.object != nullptr, 20);
    ComputeBufferOnDevice a = MakeComputeBuffer(device, kStructuredKind | kAppendKind, 16);
    ComputeBufferOnDevice b = MakeComputeBuffer(device, kStructuredKind | kAppendKind, 16);
    ComputeBufferOnDevice readback = MakeComputeBuffer(device, kStructuredKind, 8);
    // The counts checked below are absolute, so both counters have to start from a known zero.
    device.SetComputeBufferCounterValue(a.id, 0);
    device.SetComputeBufferCounterValue(b.id, 0);

    // a, b, a, b, b, a, b, b: three increments for a, five for b, switching owners of slot 0.
    const bool onA[] = {true, false, true, false, false, true, false, false};
    for (bool useA : onA)
    {
        ComputeResourceBindings bindings;
        // The kernel declares a counter and no storage buffer, so the buffer is bound for its
        // counter alone, without a storage binding.
        bindings.images.push_back(Writes(useA ? a.id : b.id, kComputeNoBufferBinding, ComputeCounterBinding{0, 0}));
        device.UpdateComputeResources(bindings);
        device.DispatchComputeProgram(count, 1, 1, 1);
    }
    // The counts land at bytes 0 and 4 of the 8-byte readback buffer, so counts[0] belongs to a
    // and counts[1] to b.
    device.CopyComputeBufferCount(a.id, readback.id, 0);
    device.CopyComputeBufferCount(b.id, readback.id, 4);
    uint32_t counts[2] = {};
    device.GetComputeBufferData(readback.id, counts, sizeof(counts), 0);
    GLES_CHILD_CHECK(counts[0] == 3 && counts[1] == 5, 21);

    // Offsets that would address outside the shared counter buffer bind no counter.
    struct Refused
    {
        int32_t offset;
    };
    // 1024 is too large, -4 is negative, and 6 is not a multiple of the four bytes an atomic
    // counter takes.
    const Refused refused[] = {{1024}, {-4}, {6}};
    for (const Refused& r : refused)
    {
        LogCapture log;
        ComputeResourceBindings bindings;
        bindings.images.push_back(Writes(a.id, kComputeNoBufferBinding, ComputeCounterBinding{0, r.offset}));
        device.UpdateComputeResources(bindings);
        // No dispatch follows: updating the resources is enough to bring out the error, once the
        // worker has handled it.
        Sync(device);
        GLES_CHILD_CHECK(log.CountOfType(kLogTypeError) == 1, 22);
    }
    (void)gl;
    device.DestroyComputeProgram(count);
    device.DeleteGpuBuffer(a.buffer);
    device.DeleteGpuBuffer(b.buffer);
    device.DeleteGpuBuffer(readback.buffer);
    return 0;
}

int CheckDrawsBindRandomWriteTargetsBehindBarriers(GfxDevice& device, GfxDeviceGLES& gl)
{
    if (!s_HasSurface)
        return 0; // no target to rasterise into
    CreateGpuProgramOutput output;
    output.shaderName = "RandomWriteDraw";
    GpuProgram* draw =
        device.CreateGpuProgram(kGpuProgramGLCore43, reinterpret_cast<const uint8_t*>(kRandomWriteDraw), uint32_t(strlen(kRandomWriteDraw)), output);
    ComputeProgramHandle write = Program(device, kWriteDoubled);
    ComputeProgramHandle read = Program(device, kReadOnly);
    GLES_CHILD_CHECK(draw != nullptr && write.object != nullptr && read.object != nullptr, 20);
    ComputeBufferOnDevice target = MakeComputeBuffer(device, kStructuredKind, 64 * 4);
    ComputeBufferOnDevice beyond = MakeComputeBuffer(device, kStructuredKind, 64 * 4);
    RectInt viewport;
    viewport.width = EglContext::kSurfaceSize;
    viewport.height = EglContext::kSurfaceSize;
    device.SetViewport(viewport);
    // With culling off, the triangle is drawn whichever way it winds. Without fragments nothing
    // would be stored and the later values would not show the draw at all.
    GfxRasterStateDesc noCull = DefaultRasterStateDesc();
    noCull.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(noCull));

    // The dispatch's write is pending when the draw takes the buffer: the draw issues the barrier.
    ComputeResourceBindings bindings;
    // Two dispatches write two separate buffers and read neither, so no barrier has been issued
    // when the draw begins and both writes are still pending.
    bindings.images.push_back(Writes(target.id, 0));
    device.UpdateComputeResources(bindings);
    device.DispatchComputeProgram(write, 1, 1, 1);
    bindings = ComputeResourceBindings();
    bindings.images.push_back(Writes(beyond.id, 0));
    device.UpdateComputeResources(bindings);
    device.DispatchComputeProgram(write, 1, 1, 1);
    // Slot 1 matches binding = 1 of the fragment shader's storage buffer, which is how the draw
    // finds its target.
    device.SetRandomWriteTargetBuffer(1, target.id);
    // Binding 5 is none the program declares: that buffer is neither bound nor stamped written.
    device.SetRandomWriteTargetBuffer(5, beyond.id);
    BindPassProgram(device, draw, output, nullptr);
    // No vertex buffer is needed: the shader makes the corners (-1, -1), (3, -1) and (-1, 3) from
    // gl_VertexID, and that triangle covers the whole viewport.
    device.DrawProcedural(0, 3, 1);
    Sync(device);
    GLES_CHILD_CHECK(s_Barriers.size() == 1 && (s_Barriers[0] & GL_SHADER_STORAGE_BARRIER_BIT) != 0, 21);

    // The draw wrote the buffer: a dispatch reading it needs a barrier, one reading the buffer
    // the draw left alone does not.
    DispatchReading(device, read, beyond.id);
    // The draw's barrier came after the dispatch that wrote this buffer and covers it. Had the
    // draw stamped the buffer as written, a second barrier would show up here.
    GLES_CHILD_CHECK(s_Barriers.size() == 1, 22);
    DispatchReading(device, read, target.id);
    GLES_CHILD_CHECK(s_Barriers.size() == 2 && (s_Barriers[1] & GL_SHADER_STORAGE_BARRIER_BIT) != 0, 23);

    uint32_t values[64] = {};
    device.GetComputeBufferData(target.id, values, sizeof(values), 0);
    // Stops short of element 63, which the draw has overwritten. The dispatch left 126 there; the
    // draw stored values[62] + 1 = 124 + 1 = 125, which shows that it ran after the dispatch and
    // saw its result.
    for (uint32_t i = 0; i < 63; ++i)
        GLES_CHILD_CHECK(values[i] == 2 * i, 24);
    GLES_CHILD_CHECK(values[63] == 2 * 62 + 1, 25);

    // Without random-write targets a draw after the reads binds and waits for nothing.
    device.ClearRandomWriteTargets();
    const size_t barriers = s_Barriers.size();
    const int64_t clock = gl.GetState().barrierClock;
    device.DrawProcedural(0, 3, 1);
    Sync(device);
    // Compared with a snapshot taken just before the draw, as the barriers of the earlier steps
    // remain in the list.
    GLES_CHILD_CHECK(s_Barriers.size() == barriers && gl.GetState().barrierClock == clock, 26);

    device.DestroyComputeProgram(write);
    device.DestroyComputeProgram(read);
    device.DeleteGpuBuffer(target.buffer);
    device.DeleteGpuBuffer(beyond.buffer);
    return 0;
}

// Each run gets a child process of its own, so s_Barriers starts empty and the absolute counts in
// the checks hold. It also lets the threaded run end with _exit without taking the test runner
// down.
void ExpectPasses(ComputeCheck check)
{
    for (bool threaded : {false, true})
    {
        ChildResult result = RunInChild([check, threaded]() { return WithComputeDevice(check, threaded); });
        EXPECT_EQ(result.exitCode, 0) << (threaded ? "through the threaded client\n" : "direct\n") << result.output;
    }
}
}

TEST(GfxDeviceGLESCompute, DispatchesIssueOneBarrierBetweenWriterAndReader)
{
    ExpectPasses(&CheckDispatchesAndBarriers);
}

TEST(GfxDeviceGLESCompute, UniformSizesAreCheckedAndLinkFailuresGiveNull)
{
    ExpectPasses(&CheckUniformSizesAndLinkFailure);
}

TEST(GfxDeviceGLESCompute, DrawsBindRandomWriteTargetsBehindPendingBarriers)
{
    ExpectPasses(&CheckDrawsBindRandomWriteTargetsBehindBarriers);
}

TEST(GfxDeviceGLESCompute, RandomWriteSlotsOutsideTheEightAreRefused)
{
    ExpectPasses(&CheckRandomWriteSlots);
}

TEST(GfxDeviceGLESCompute, AppendBuffersKeepTheirCountsThroughOneSlot)
{
    ExpectPasses(&CheckAppendCountersShareASlot);
}
