// The render worker's side of the command table: one reader per command, generated for the
// commands whose payload is their operation's parameters and written out for the others.
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ThreadableGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/ClientVertexDeclarations.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandReaders.h"
#include "Runtime/GfxDevice/Threaded/GpuProgramRequests.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
typedef GfxDeviceWorker Worker;
typedef GfxCommandStream Stream;

// The payload is the address of the client's own cache entry, not a copy of it, so what the worker
// writes through this pointer is what later commands naming the same state will find.
ClientStateObject* ReadClientState(Stream& stream)
{
    return stream.ReadValue<ClientStateObject*>();
}

// The real pointer is looked up when the command runs, not when it is written: the client may have
// queued the set before the worker had created the state. A null handle passes on as a null state.
template<class T> const T* RealOf(const ClientStateObject* state)
{
    return state != nullptr ? static_cast<const T*>(state->real) : nullptr;
}

// The description is read from the record, so the payload is just its address. Storing the result
// in the record is what makes the handle usable by the set commands behind it in the stream; the
// other three creation readers work the same way.
bool ExecuteCreateBlendState(Worker& worker, Stream& stream)
{
    ClientStateObject* state = ReadClientState(stream);
    state->real = worker.GetRealDevice()->CreateBlendState(*reinterpret_cast<const GfxBlendStateDesc*>(state->description));
    return false;
}
bool ExecuteCreateDepthState(Worker& worker, Stream& stream)
{
    ClientStateObject* state = ReadClientState(stream);
    state->real = worker.GetRealDevice()->CreateDepthState(*reinterpret_cast<const GfxDepthStateDesc*>(state->description));
    return false;
}
bool ExecuteCreateStencilState(Worker& worker, Stream& stream)
{
    ClientStateObject* state = ReadClientState(stream);
    state->real = worker.GetRealDevice()->CreateStencilState(*reinterpret_cast<const GfxStencilStateDesc*>(state->description));
    return false;
}
bool ExecuteCreateRasterState(Worker& worker, Stream& stream)
{
    ClientStateObject* state = ReadClientState(stream);
    state->real = worker.GetRealDevice()->CreateRasterState(*reinterpret_cast<const GfxRasterStateDesc*>(state->description));
    return false;
}
bool ExecuteSetBlendState(Worker& worker, Stream& stream)
{
    worker.GetRealDevice()->SetBlendState(RealOf<DeviceBlendState>(ReadClientState(stream)));
    return false;
}
bool ExecuteSetDepthState(Worker& worker, Stream& stream)
{
    worker.GetRealDevice()->SetDepthState(RealOf<DeviceDepthState>(ReadClientState(stream)));
    return false;
}
bool ExecuteSetStencilState(Worker& worker, Stream& stream)
{
    // Both fields go into locals first because C++ does not fix the order in which call arguments
    // are evaluated, and the stream must be read in the order it was written.
    const ClientStateObject* state = ReadClientState(stream);
    const int32_t stencilRef = stream.ReadValue<int32_t>();
    worker.GetRealDevice()->SetStencilState(RealOf<DeviceStencilState>(state), stencilRef);
    return false;
}
bool ExecuteSetRasterState(Worker& worker, Stream& stream)
{
    worker.GetRealDevice()->SetRasterState(RealOf<DeviceRasterState>(ReadClientState(stream)));
    return false;
}

bool ExecuteSetTextures(Worker& worker, Stream& stream)
{
    const int32_t stage = stream.ReadValue<int32_t>();
    const int32_t count = stream.ReadValue<int32_t>();
    // The bindings are used in place in the stream. Three of them take 3 *
    // sizeof(GfxTextureBinding) bytes, which the stream rounds up to a multiple of 4 just as the
    // writer did.
    const uint8_t* bindings = stream.ReadBytes(uint32_t(count) * sizeof(GfxTextureBinding));
    if (bindings != nullptr)
        worker.GetRealDevice()->SetTextures(stage, count, reinterpret_cast<const GfxTextureBinding*>(bindings));
    return false;
}

bool ExecuteSetTextureSamplers(Worker& worker, Stream& stream)
{
    const int32_t stage = stream.ReadValue<int32_t>();
    const int32_t count = stream.ReadValue<int32_t>();
    const uint8_t* samplers = stream.ReadBytes(uint32_t(count) * sizeof(GfxSamplerBinding));
    if (samplers != nullptr)
        worker.GetRealDevice()->SetTextureSamplers(stage, count, reinterpret_cast<const GfxSamplerBinding*>(samplers));
    return false;
}

// The real device binds the programs with the values the client gathered, read in place.
bool ExecuteSetShadersMainThread(Worker& worker, Stream& stream)
{
    const ShaderStagesRecord* stages = stream.ReadSlot<ShaderStagesRecord>();
    if (stages == nullptr)
        return false;
    PassProgramValues values;
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        values.programs[stage] = static_cast<GpuProgram*>(const_cast<void*>(stages->programs[stage]));
        values.parameters[stage] = static_cast<GpuProgramParameters*>(const_cast<void*>(stages->parameters[stage]));
        values.values[stage] = nullptr;
        // The client writes no size and no block for a stage without a program. This test must
        // match the writer's, or a size would be read out of the next stage's data.
        if (values.programs[stage] == nullptr)
            continue;
        // A stage with a program but no values has a size of 0. The block pointer leads into the
        // stream, so the bytes must stay unreleased until SetShadersPrepared has returned.
        const uint32_t size = stream.ReadValue<uint32_t>();
        values.values[stage] = stream.ReadBytes(size);
    }
    GfxDevice& device = *worker.GetRealDevice();
    if (ThreadableGfxDevice* threadable = worker.GetRealThreadable())
        threadable->SetShadersPrepared(values);
    device.ClearMatricesChanged();
    return false;
}

// Reads a draw's stream records into a fixed array; a recording that holds more than the client
// allows is clamped.
int32_t ReadDrawStreams(Stream& stream, int32_t count, VertexStreamSource (&streams)[kMaxDrawVertexStreams])
{
    const int32_t written = count < 0 ? 0 : count;
    // Surplus records are still consumed although they are not kept. With two more than
    // kMaxDrawVertexStreams written, the loop reads them all and returns the limit, so the next
    // field starts in the right place.
    for (int32_t i = 0; i < written; ++i)
    {
        const DrawStreamRecord record = stream.ReadValue<DrawStreamRecord>();
        if (i < kMaxDrawVertexStreams)
        {
            streams[i].buffer = RealBufferOf(record.buffer);
            streams[i].stride = record.stride;
        }
    }
    return written < kMaxDrawVertexStreams ? written : kMaxDrawVertexStreams;
}

bool ExecuteDrawBuffers(Worker& worker, Stream& stream)
{
    const DrawBuffersHeader header = stream.ReadValue<DrawBuffersHeader>();
    VertexStreamSource streams[kMaxDrawVertexStreams];
    const int32_t streamCount = ReadDrawStreams(stream, header.streamCount, streams);
    // A negative count becomes 0 before the conversion to unsigned, where -1 would turn into
    // 4294967295 and ask for an enormous block.
    const int32_t rangeCount = header.rangeCount < 0 ? 0 : header.rangeCount;
    const uint8_t* ranges = stream.ReadBytes(uint32_t(rangeCount) * sizeof(DrawBuffersRange));
    GfxDevice& device = *worker.GetRealDevice();
    device.DrawBuffers(RealBufferOf(header.indexBuffer), streams, streamCount, reinterpret_cast<const DrawBuffersRange*>(ranges), rangeCount,
                       ResolveClientVertexDeclaration(device, header.declaration));
    return false;
}

bool ExecuteDrawBuffersIndirect(Worker& worker, Stream& stream)
{
    const DrawBuffersIndirectHeader header = stream.ReadValue<DrawBuffersIndirectHeader>();
    VertexStreamSource streams[kMaxDrawVertexStreams];
    const int32_t streamCount = ReadDrawStreams(stream, header.streamCount, streams);
    GfxDevice& device = *worker.GetRealDevice();
    device.DrawBuffersIndirect(RealBufferOf(header.indexBuffer), streams, streamCount, RealBufferOf(header.argsBuffer), header.argsOffset, header.topology,
                               ResolveClientVertexDeclaration(device, header.declaration));
    // The header and the streams were copied into locals, so nothing here points into the stream
    // any more.
    stream.ReadRelease();
    return false;
}

bool ExecuteCaptureScreenshot(Worker& worker, Stream& stream)
{
    const ScreenshotRecord record = stream.ReadValue<ScreenshotRecord>();
    // The destination and result addresses belong to the caller. The answer has to be stored
    // before this reader returns, because the acknowledgement that wakes the client is posted
    // afterwards.
    const bool captured = worker.GetRealDevice()->CaptureScreenshot(record.x, record.y, record.width, record.height, record.destination);
    *record.result = captured ? 1 : 0;
    return false;
}

bool ExecutePresentFrameWithSync(Worker& worker, Stream& stream)
{
    const PresentRecord present = stream.ReadValue<PresentRecord>();
    GfxDevice& device = *worker.GetRealDevice();
    // An interval of -1 is how the client encodes a plain PresentFrame.
    if (present.syncInterval == -1)
        device.PresentFrame();
    else
        device.PresentFrameWithSync(present.syncInterval);
    // Reported after the device has presented, since a main thread waiting in BeginFrame takes the
    // signal as the end of that frame.
    worker.Presented(present.signal != 0, int32_t(present.presentCounter));
    stream.ReadRelease();
    return false;
}

// The command has no payload. Commands run in stream order, so passing the fence means that
// everything written before it has been executed.
bool ExecuteInsertCpuFence(Worker& worker, Stream&)
{
    worker.PassCpuFence();
    return false;
}

// The render thread's frame time leaves out the time it slept waiting for commands.
bool ExecuteBeginFrameStats(Worker& worker, Stream&)
{
    worker.GetRealDevice()->BeginFrameStats();
    ResetRenderThreadStreamWait();
    return false;
}

bool ExecuteEndFrameStats(Worker& worker, Stream&)
{
    GfxDevice& device = *worker.GetRealDevice();
    device.EndFrameStats();
    GfxDeviceStats& stats = device.GetFrameStats();
    // The wait is in nanoseconds: 0.016 s accumulated with 4000000 ns asleep leaves 0.012 s. The
    // subtraction is done in double and narrowed once at the end.
    stats.accumulatedSeconds = float(double(stats.accumulatedSeconds) - double(GetRenderThreadStreamWaitNanoseconds()) * 1e-9);
    return false;
}

bool ExecuteSynchronizeStats(Worker& worker, Stream&)
{
    worker.PublishStats();
    return false;
}

// Returning true is what tells the caller of ExecuteGfxCommand to stop reading.
bool ExecuteQuit(Worker&, Stream&)
{
    return true;
}

// The main thread takes the device: the worker lets go of it first.
bool ExecuteAcquireThreadOwnership(Worker& worker, Stream&)
{
    // The client waits for the acknowledgement before it takes the device itself, so the release
    // has to be complete when this reader returns.
    worker.GetRealDevice()->ReleaseThreadOwnership();
    worker.SetOwnsDevice(false);
    return false;
}

// The main thread gives the device back.
bool ExecuteReleaseThreadOwnership(Worker& worker, Stream&)
{
    worker.GetRealDevice()->AcquireThreadOwnership();
    // The client recorded its own thread as the owner when it took the device; this puts the
    // worker's thread back.
    SetRealGfxDeviceThreadOwner(GetCurrentThreadID());
    worker.SetOwnsDevice(true);
    return false;
}

// The request itself travels in a queue beside the stream, and the command just makes the worker
// look there at this point.
bool ExecuteCreateGpuProgram(Worker& worker, Stream&)
{
    worker.ServeProgramRequests();
    return false;
}

bool ExecuteUpdateConstantBuffer(Worker& worker, Stream& stream)
{
    const ConstantBufferRecord record = stream.ReadValue<ConstantBufferRecord>();
    // The flag tells null data from present data: without it no bytes follow, although the size is
    // still passed to the device. The data is used in place, so the release comes after the
    // update.
    const uint8_t* data = record.hasData != 0 ? stream.ReadBytes(uint32_t(record.size)) : nullptr;
    worker.GetRealDevice()->UpdateConstantBuffer(int(record.id), int(record.size), data);
    stream.ReadRelease();
    return false;
}

// No client operation writes it; the answer goes to the address in the payload.
bool ExecuteHandleInvalidState(Worker& worker, Stream& stream)
{
    uint8_t* result = stream.ReadValue<uint8_t*>();
    const bool valid = worker.GetRealDevice()->HandleInvalidState();
    if (result != nullptr)
        *result = valid ? 1 : 0;
    return false;
}

bool ExecuteSetComputeBufferData(Worker& worker, Stream& stream)
{
    const uint32_t buffer = stream.ReadValue<uint32_t>();
    const uint64_t size = stream.ReadValue<uint64_t>();
    const uint64_t offset = stream.ReadValue<uint64_t>();
    // The data is collected in a buffer of its own because a streamed block can be released piece
    // by piece while it is read. The 4 and 4096 given to ReadData must equal those of the client's
    // WriteData, or the two sides would reserve differently.
    dynamic_array<uint8_t> bulk(kMemDynamicArray);
    bulk.resize_uninitialized(size_t(size));
    if (stream.ReadData(bulk.data(), uint32_t(size), 4, 4096))
        worker.GetRealDevice()->SetComputeBufferData(ComputeBufferID(buffer), bulk.data(), size_t(size), size_t(offset));
    return false;
}

// The sheet is read into a block of its own and lent to the device for the call.
template<void (GfxDevice::*Apply)(const ShaderPropertySheet*)> bool ExecuteShaderProperties(Worker& worker, Stream& stream)
{
    const uint32_t size = stream.ReadValue<uint32_t>();
    dynamic_array<uint8_t> flattened(kMemTempAlloc);
    flattened.resize_uninitialized(size);
    // A sheet that could not be read completely is dropped before it is attached, and the device
    // keeps its earlier properties.
    if (!stream.ReadData(flattened.data(), size, 4, 4096))
        return false;
    ShaderPropertySheet sheet(kMemTempAlloc);
    // The sheet is attached to the bytes in flattened, which is declared first and therefore
    // outlives it.
    sheet.AttachFlattened(flattened.data(), size);
    (worker.GetRealDevice()->*Apply)(&sheet);
    return false;
}

bool ExecuteSetShaderPropertiesShared(Worker& worker, Stream& stream)
{
    return ExecuteShaderProperties<&GfxDevice::SetShaderPropertiesShared>(worker, stream);
}

bool ExecuteSetShaderPropertiesCopied(Worker& worker, Stream& stream)
{
    return ExecuteShaderProperties<&GfxDevice::SetShaderPropertiesCopied>(worker, stream);
}
}

// The comma expression turns generic and deferred commands into false, so a custom reader is the
// one form that can report the end of the stream.
#define GFX_EXECUTE_GENERIC(Name) (ExecuteGenericCommand(*worker.GetRealDevice(), stream, &GfxDevice::Name), false)
#define GFX_EXECUTE_CUSTOM(Name) Execute##Name(worker, stream)
#define GFX_EXECUTE_DEFERRED(Name) (worker.ReportUnhandledCommand(id, stream), false)

// Runs one command: the id selects a case generated from the command list, and that case must
// consume exactly the payload the client wrote, because the next id is read from wherever it
// stops. The result is true when the worker should leave its loop.
bool ExecuteGfxCommand(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const uint32_t id = stream.ReadValue<uint32_t>();
    bool done = false;
    switch (id)
    {
// The acknowledgement follows the command, so its results are in place when the client wakes. A
// replay posts none: the client did not wait when it recorded the command, and an extra post would
// end some later wait too early.
#define GFX_COMMAND(commandId, Name, rule, form, after) \
    case commandId:                                      \
        done = GFX_EXECUTE_##form(Name);                 \
        if (((after) & kAfterWait) != 0 && !worker.IsReplaying()) \
            worker.PostAcknowledge();                    \
        break;
#include "Runtime/GfxDevice/Threaded/GfxCommandList.inc"
#undef GFX_COMMAND
        default:
            worker.ReportUnhandledCommand(id, stream);
            break;
    }
    // Set after the command, so that a nested list leaves the command that ran it.
    worker.SetLastCommand(id);
    return done;
}
