/*
 * Implements the device that engine code calls, either passing an operation to the real device or
 * encoding it for the worker. m_Threaded and m_Serializing decide which; taking and returning
 * thread ownership switches the second. A command is an id followed by fields in exactly the order
 * its reader expects, written to m_CurrentStream, which is the live stream or a recording. Handles
 * given out are client records whose real object may be filled in later by the worker.
 * CreateGfxDeviceClient builds the client, then the real device, then starts the worker's thread.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include <cstring>
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/ThreadableGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientDevicePool.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/ClientVertexDeclarations.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientDispatch.h"
#include "Runtime/GfxDevice/Threaded/ClientRecordingState.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/GpuProgramRequests.h"
#include "Runtime/GfxDevice/Threaded/StagingBlocks.h"
#include "Runtime/GfxDevice/Threaded/StreamBlockPool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"

// The four render-state caches, keyed by the description's bytes. Map nodes never move and
// entries live as long as the client, so an entry's address is a stable handle.
struct ClientStateKey
{
    // Sized for the largest description. A shorter one leaves zeros behind it, so equal
    // descriptions give equal keys whatever their kind's size.
    uint8_t bytes[kLargestStateDescSize];
    // The order has no meaning beyond being consistent. Descriptions that differ in any byte,
    // padding included, get separate entries.
    bool operator<(const ClientStateKey& other) const { return memcmp(bytes, other.bytes, sizeof(bytes)) < 0; }
};
struct ClientStateCaches
{
    typedef std::map<ClientStateKey, ClientStateObject, std::less<ClientStateKey>,
                     stl_allocator<std::pair<const ClientStateKey, ClientStateObject>, kMemGfxThread>> Map;
    // Indexed by the kind passed to FindOrCreateState: 0 blend, 1 depth, 2 stencil, 3 raster.
    // Separate maps keep equal bytes of two kinds apart.
    Map kinds[4];
    // The parameter values of SetShadersMainThread, gathered before they are written, and the
    // patches noted with them while a display list is recorded.
    dynamic_array<uint8_t> valueScratch = dynamic_array<uint8_t>(kMemGfxThread);
    ValuePatchSink patchScratch;
};

namespace
{
// Set on the thread that constructs a threaded main client. Comparing it with m_LiveStream tells
// that thread, which may write commands, from others that have to use the request queue.
thread_local GfxCommandStream* t_WritingStream = nullptr;

// Before the writing thread sleeps on a full ring it publishes what it wrote: the worker may be
// waiting for exactly those bytes, and nothing else would publish them.
void ClientWriterStall(int sleeping)
{
    MainThreadStreamWaitTimer(sleeping);
    if (sleeping != 0 && t_WritingStream != nullptr)
        t_WritingStream->WriteSubmit();
}

uint32_t s_RingSize = 8u * 1024u * 1024u;
}

// The size is read when a client is created, so a change affects clients created later and not an
// existing ring.
void SetGfxDeviceClientRingSize(uint32_t bytes) { s_RingSize = bytes; }

// A secondary client counts as threaded but gets a chunked stream and no worker;
// AttachToMainClient lends it the main client's. A client that is neither secondary nor threaded
// creates no live stream, yet still has a worker object and starts with serializing off.
GfxDeviceClientBase::GfxDeviceClientBase(uint32_t flags, uint32_t liveStreamSize)
    : GfxDevice(kMemGfxDevice)
    , m_Flags(flags)
    , m_Secondary((flags & kGfxCreateSecondaryClient) != 0)
    , m_Threaded((flags & (kGfxCreateThreaded | kGfxCreateSecondaryClient)) != 0)
    , m_Serializing(m_Threaded)
{
    if (m_Secondary)
    {
        // The writer never waits: a job thread appends blocks and the worker follows.
        m_LiveStream = TOVAN_NEW_ALIGNED(GfxCommandStream, kMemGfxThread, 64)(kMemGfxDevice);
        m_LiveStream->Reset(StreamBlockPool::kBlockSize, &AllocateStreamBlock, &FreeStreamBlock);
    }
    else if (m_Threaded)
    {
        m_LiveStream = TOVAN_NEW_ALIGNED(GfxCommandStream, kMemGfxThread, 64)(ThreadedCommandStream::kModeThreaded, liveStreamSize, kMemGfxDevice);
        m_LiveStream->SetWriterWaitHook(&ClientWriterStall);
        t_WritingStream = m_LiveStream;
        m_StagingBudget = TOVAN_NEW(StagingBudget, kMemGfxThread)();
    }
    m_CurrentStream = m_LiveStream;
    if (!m_Secondary)
        m_Worker = TOVAN_NEW(GfxDeviceWorker, kMemGfxThread)(m_LiveStream);
    // State 0 goes with the live stream and state 1 with display-list recordings. The second
    // stream is growable because a recording is kept whole instead of being consumed while it is
    // written.
    for (int i = 0; i < 2; ++i)
        m_RecordingStates[i] = TOVAN_NEW(ClientRecordingState, kMemGfxThread)();
    m_RecordingStates[0]->stream = m_LiveStream;
    m_RecordingStates[1]->stream = TOVAN_NEW_ALIGNED(GfxCommandStream, kMemGfxThread, 64)(ThreadedCommandStream::kModeGrowable, 0, kMemGfxDevice);
    m_ActiveState = m_RecordingStates[0];
    // The back-buffer records stand for the real device's back buffers (SetRealDevice).
    m_BackBufferColor = AllocateClientSurfaceRecord(true);
    m_BackBufferDepth = AllocateClientSurfaceRecord(false);
    m_BackBufferColor->backBuffer = true;
    m_BackBufferDepth->backBuffer = true;
}

GfxDeviceClientBase::~GfxDeviceClientBase()
{
    // The worker goes first because it reads the live stream deleted at the end. A secondary
    // client's worker pointer is borrowed and stays with the main client.
    if (!m_Secondary)
        TOVAN_DELETE(m_Worker, kMemGfxThread);
    // The worker has run every command, so it holds no staging block any more.
    if (m_StagingBudget != nullptr)
    {
        TOVAN_DELETE(m_StagingBudget, kMemGfxThread);
        TrimStagingBlocks();
    }
    // The pointer is the address of the description inside the record, so description has to
    // remain the first member of ClientRenderSurface for the block to be freed by it.
    TOVAN_FREE(kMemGfxThread, m_BackBufferColor);
    TOVAN_FREE(kMemGfxThread, m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    // Just the recording's stream is deleted here: state 0 refers to m_LiveStream, which is
    // deleted once, below.
    TOVAN_DELETE(m_RecordingStates[1]->stream, kMemGfxThread);
    for (ClientRecordingState* state : m_RecordingStates)
        TOVAN_DELETE(state, kMemGfxThread);
    if (t_WritingStream == m_LiveStream)
        t_WritingStream = nullptr;
    if (m_LiveStream != nullptr)
        TOVAN_DELETE(m_LiveStream, kMemGfxThread);
}

// Shares the main client's worker and real device without owning them. It has to be called before
// the secondary client writes a command that waits, because the wait goes through m_Worker.
void GfxDeviceClientBase::AttachToMainClient(GfxDeviceClientBase& main)
{
    m_Worker = main.m_Worker;
    SetRealDevice(main.m_Real);
}

void GfxDeviceClientBase::ResetSecondaryStream()
{
    // A main client's live stream is a ring without chunks, so there the call does nothing.
    if (m_Secondary)
        m_LiveStream->ClearChunks();
}

void GfxDeviceClientBase::SetRealDevice(GfxDevice* real)
{
    m_Real = real;
    // The cast gives null for a device without the threadable interface, and SetShadersMainThread
    // then lets the real device gather its own values.
    m_RealThreadable = dynamic_cast<ThreadableGfxDevice*>(real);
    m_Renderer = real != nullptr ? real->GetRenderer() : 4;
    // Without a real device one queued frame is assumed; otherwise the client starts from the
    // device's own setting.
    m_MaxQueuedFrames = real != nullptr ? real->GetMaxQueuedFrames() : 1;
    PointAtRealBackBuffers();
}

RenderSurfaceBase* GfxDeviceClientBase::AllocateClientSurfaceRecord(bool color)
{
    ClientRenderSurface* record = static_cast<ClientRenderSurface*>(TOVAN_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientRenderSurface), 16));
    // Every field starts as zero, including the device surface, which stays null until the surface
    // exists on the real device. The caller receives the embedded description, and ClientSurfaceOf
    // leads from it back to the record.
    memset(static_cast<void*>(record), 0, sizeof(ClientRenderSurface));
    record->description.samples = 1;
    record->description.dim = 2;
    record->description.colorSurface = color;
    return &record->description;
}

// The back-buffer records keep their own back-buffer flag and take the real surfaces' sizes.
void GfxDeviceClientBase::PointAtRealBackBuffers()
{
    RenderSurfaceBase* real[2] = {m_Real != nullptr ? m_Real->GetBackBufferColorSurface() : nullptr,
                                  m_Real != nullptr ? m_Real->GetBackBufferDepthSurface() : nullptr};
    RenderSurfaceBase* records[2] = {m_BackBufferColor, m_BackBufferDepth};
    for (int i = 0; i < 2; ++i)
    {
        ClientRenderSurface* record = ClientSurfaceOf(records[i]);
        record->deviceSurface = real[i];
        if (real[i] != nullptr)
        {
            // The assignment replaces the whole description, the flag included, so the flag is set
            // again afterwards. With no real surface the old description is kept and just the
            // device pointer becomes null.
            record->description = *real[i];
            record->description.backBuffer = true;
        }
    }
}

void GfxDeviceClientBase::MarkNotCacheable()
{
    m_ActiveState->notCacheable = true;
}

// The rules differ while the main thread owns the device: m_Serializing is then false but
// m_Threaded still true, so an operation of rule S goes directly to the device while T and TS are
// still queued. Commands of rule NONE are written by other code and give false here.
bool GfxDeviceClientBase::ShouldQueue(uint32_t rule) const
{
    switch (rule)
    {
        case kRuleS: return m_Serializing;
        case kRuleT: return m_Threaded;
        case kRuleTS: return m_Threaded || m_Serializing;
        default: return false;
    }
}

// Writing the id publishes nothing. A command that is not followed by a publishing EndCommand
// becomes visible to the worker together with a later one that is.
void GfxDeviceClientBase::BeginCommand(uint32_t id)
{
    m_CurrentStream->WriteValue<uint32_t>(id);
}

void GfxDeviceClientBase::EndCommand(uint32_t after)
{
    if ((after & kAfterNotCacheable) != 0)
        MarkNotCacheable();
    // Waiting implies publishing: without the submit the worker might not see the command, and the
    // wait below would not end.
    if ((after & (kAfterPublish | kAfterWait)) != 0)
        m_CurrentStream->WriteSubmit();
    // A recorded command is waited for by nobody: the worker does not acknowledge replays.
    if ((after & kAfterWait) != 0 && m_CurrentStream == m_LiveStream)
        (void)m_Worker->WaitForAcknowledge();
}

// Bypasses m_CurrentStream, so the command runs now even while a display list is recorded. It
// writes the id alone and therefore suits commands without a payload.
void GfxDeviceClientBase::WriteLiveCommand(uint32_t id, uint32_t after)
{
    m_LiveStream->WriteValue<uint32_t>(id);
    if ((after & (kAfterPublish | kAfterWait)) != 0)
        m_LiveStream->WriteSubmit();
    if ((after & kAfterWait) != 0)
        (void)m_Worker->WaitForAcknowledge();
}

// Generates the body of each operation in the API list. The lookup is used inside decltype, so it
// is not called; its return type alone carries the command's properties into the dispatcher at
// compile time.
#define GFX_CLIENT_FORWARD_BODY(kind, ret, name, params, args)                                                   \
    ret GfxDeviceClientBase::name params                                                                         \
    {                                                                                                            \
        return DispatchClientOperation<decltype(GfxCommandLookup::name(0))>(*this, &GfxDevice::name GFX_ARGS args); \
    }
// Adds the leading comma just when there are arguments: (a, b) becomes ", a, b", while () becomes
// nothing and leaves a valid call.
#define GFX_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
#define GFX_API(kind, ret, name, params, args, answer) GFX_CLIENT_FORWARD_BODY(kind, ret, name, params, args)
#include "Runtime/GfxDevice/Interface/GfxDeviceApi.inc"
#undef GFX_API
#undef GFX_ARGS
#undef GFX_CLIENT_FORWARD_BODY

// ---- GfxDeviceClient: the operations with a rule of their own ----

GfxDeviceClient::GfxDeviceClient(uint32_t flags, uint32_t liveStreamSize)
    : GfxDeviceClientBase(flags, liveStreamSize)
    , m_States(TOVAN_NEW(ClientStateCaches, kMemGfxThread)())
{
    AcquireClientVertexDeclarations();
}

GfxDeviceClient::~GfxDeviceClient()
{
    // The secondary clients write their releases into this client's stream before it quits.
    if (!m_Secondary)
        GetClientDevicePool().Destroy(*this);
    ReleaseClientVertexDeclarations();
    ReleaseImmediateAndDefaultBuffers();
    // Quit is written just when a thread runs to answer it, otherwise the wait would not end. A
    // client whose real device or thread could not be created is deleted through this same path.
    if (!m_Secondary && m_Threaded && m_Real != nullptr && m_Worker->HasThread())
    {
        // The worker acknowledges Quit and leaves its loop; the worker's destructor joins it.
        WriteLiveCommand(kGfxCommandQuit, kAfterPublish | kAfterWait);
    }
    // The worker uses these entries by address, so they are deleted after it has acknowledged
    // Quit.
    TOVAN_DELETE(m_States, kMemGfxThread);
}

// Returns the entry for a description, making it on first use. A repeated description costs one
// map lookup and sends no command, and its handle is the same as before.
void* GfxDeviceClient::FindOrCreateState(int kind, const void* description, uint32_t size, uint32_t command)
{
    ClientStateKey key = ClientStateKey();
    // The rest of the key was zeroed above. The size must not exceed kLargestStateDescSize.
    memcpy(key.bytes, description, size);
    ClientStateCaches::Map& map = m_States->kinds[kind];
    auto found = map.find(key);
    if (found != map.end())
        return &found->second;
    ClientStateObject& state = map[key];
    memcpy(state.description, key.bytes, sizeof(state.description));
    state.real = nullptr;
    if (m_Serializing)
    {
        // On this path the real pointer stays null until the worker runs the command. The handle
        // can be used at once, because a set command written later is also executed later.
        BeginCommand(command);
        m_CurrentStream->WriteValue<ClientStateObject*>(&state);
        EndCommand(kAfterPublish);
        return &state;
    }
    switch (kind)
    {
        case 0: state.real = m_Real->CreateBlendState(*reinterpret_cast<const GfxBlendStateDesc*>(state.description)); break;
        case 1: state.real = m_Real->CreateDepthState(*reinterpret_cast<const GfxDepthStateDesc*>(state.description)); break;
        case 2: state.real = m_Real->CreateStencilState(*reinterpret_cast<const GfxStencilStateDesc*>(state.description)); break;
        default: state.real = m_Real->CreateRasterState(*reinterpret_cast<const GfxRasterStateDesc*>(state.description)); break;
    }
    return &state;
}

// The returned pointer is a ClientStateObject under the device's type name. It has to come back
// through this client, which converts it, and must not be given to the real device directly.
DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendStateDesc& desc)
{
    return static_cast<DeviceBlendState*>(FindOrCreateState(0, &desc, kBlendStateDescSize, kGfxCommandCreateBlendState));
}
DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthStateDesc& desc)
{
    return static_cast<DeviceDepthState*>(FindOrCreateState(1, &desc, kDepthStateDescSize, kGfxCommandCreateDepthState));
}
DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilStateDesc& desc)
{
    return static_cast<DeviceStencilState*>(FindOrCreateState(2, &desc, kStencilStateDescSize, kGfxCommandCreateStencilState));
}
DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterStateDesc& desc)
{
    return static_cast<DeviceRasterState*>(FindOrCreateState(3, &desc, kRasterStateDescSize, kGfxCommandCreateRasterState));
}

namespace
{
const ClientStateObject* AsClientState(const void* handle) { return static_cast<const ClientStateObject*>(handle); }
template<class T> const T* RealState(const void* handle) { return handle != nullptr ? static_cast<const T*>(AsClientState(handle)->real) : nullptr; }
}

// When serializing, the record's address is queued rather than its real object, which the worker
// may not have created yet. The command is not published by itself and goes out with the next
// publishing one.
void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    if (!m_Serializing)
        return m_Real->SetBlendState(RealState<DeviceBlendState>(state));
    BeginCommand(kGfxCommandSetBlendState);
    m_CurrentStream->WriteValue(AsClientState(state));
}
void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (!m_Serializing)
        return m_Real->SetRasterState(RealState<DeviceRasterState>(state));
    BeginCommand(kGfxCommandSetRasterState);
    m_CurrentStream->WriteValue(AsClientState(state));
}
void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (!m_Serializing)
        return m_Real->SetDepthState(RealState<DeviceDepthState>(state));
    BeginCommand(kGfxCommandSetDepthState);
    m_CurrentStream->WriteValue(AsClientState(state));
}
void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (!m_Serializing)
        return m_Real->SetStencilState(RealState<DeviceStencilState>(state), stencilRef);
    BeginCommand(kGfxCommandSetStencilState);
    m_CurrentStream->WriteValue(AsClientState(state));
    m_CurrentStream->WriteValue<int32_t>(stencilRef);
}

void GfxDeviceClient::SetStencilRefOrBits(int bits)
{
    // The base keeps the value for the device context, and the copy below belongs to the recording
    // state that is active now.
    GfxDevice::SetStencilRefOrBits(bits);
    m_ActiveState->stencilBits = bits;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    DispatchClientOperation<decltype(GfxCommandLookup::SetSRGBWrite(0))>(*this, &GfxDevice::SetSRGBWrite, enable);
}
void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    DispatchClientOperation<decltype(GfxCommandLookup::SetWireframe(0))>(*this, &GfxDevice::SetWireframe, wire);
}
void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    DispatchClientOperation<decltype(GfxCommandLookup::SetViewport(0))>(*this, &GfxDevice::SetViewport, rect);
}
void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    // Setting a rectangle also enables the scissor; DisableScissor clears the flag but leaves the
    // rectangle, so GetScissorRect still returns the last one.
    m_ScissorEnabled = 1;
    DispatchClientOperation<decltype(GfxCommandLookup::SetScissorRect(0))>(*this, &GfxDevice::SetScissorRect, rect);
}
void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = 0;
    DispatchClientOperation<decltype(GfxCommandLookup::DisableScissor(0))>(*this, &GfxDevice::DisableScissor);
}

// The render-state queries answer from the client's own copy, never from the real device.
bool GfxDeviceClient::GetSRGBWrite() { return m_SRGBWrite; }
bool GfxDeviceClient::GetWireframe() { return m_Wireframe; }
RectInt GfxDeviceClient::GetViewport() { return m_Viewport; }
bool GfxDeviceClient::IsScissorEnabled() { return m_ScissorEnabled == 1; }
RectInt GfxDeviceClient::GetScissorRect() { return m_ScissorRect; }

void GfxDeviceClient::SetTextures(int stage, int count, const GfxTextureBinding* textures)
{
    // Checked before either path, as the count is later converted to unsigned to compute the
    // payload's size. A count of 0 is allowed and writes an empty block.
    if (count < 0)
    {
        ErrorStringFormat("SetTextures: invalid texture count %d", count);
        return;
    }
    if (!m_Serializing)
        return m_Real->SetTextures(stage, count, textures);
    BeginCommand(kGfxCommandSetTextures);
    m_CurrentStream->WriteValue<int32_t>(stage);
    m_CurrentStream->WriteValue<int32_t>(count);
    m_CurrentStream->WriteBytes(textures, uint32_t(count) * sizeof(GfxTextureBinding));
}

void GfxDeviceClient::SetTextureSamplers(int stage, int count, const GfxSamplerBinding* samplers)
{
    if (count < 0)
    {
        ErrorStringFormat("SetTextureSamplers: invalid sampler count %d", count);
        return;
    }
    if (!m_Serializing)
        return m_Real->SetTextureSamplers(stage, count, samplers);
    BeginCommand(kGfxCommandSetTextureSamplers);
    m_CurrentStream->WriteValue<int32_t>(stage);
    m_CurrentStream->WriteValue<int32_t>(count);
    m_CurrentStream->WriteBytes(samplers, uint32_t(count) * sizeof(GfxSamplerBinding));
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const uint8_t* compiled, uint32_t compiledSize, CreateGpuProgramOutput& output)
{
    // A thread that already owns the real device calls it directly. Other threads of a threaded
    // client queue a request and block until it is answered, so the call gives its result
    // immediately in both cases.
    if (!m_Threaded || IsRealGfxDeviceThreadOwner())
        return m_Real->CreateGpuProgram(programType, compiled, compiledSize, output);
    // The request is queued before the worker is woken; the other way round, the worker could
    // look, find nothing and sleep again.
    GpuProgramRequest* request = EnqueueGpuProgramRequest(m_Worker->GetProgramRequests(), programType, compiled, compiledSize, output);
    // Only the client's own thread writes its stream: any other thread (a loading thread) only
    // wakes the worker, which drains the queue whenever it wakes or idles.
    if (t_WritingStream == m_LiveStream)
    {
        // Written to the live stream even during a recording, because this thread waits for the
        // answer and a recorded command would not run until a replay.
        m_LiveStream->WriteValue<uint32_t>(kGfxCommandCreateGpuProgram);
        m_LiveStream->WriteSubmit();
    }
    else
        m_LiveStream->WakeSleepingReader();
    return WaitForGpuProgram(request);
}

// Gathers the parameter values of all stages into one buffer on the calling thread, then either
// binds them on the real device or writes the stage pointers followed by a size and a block for
// each stage with a program. Returns false without binding or queuing anything when the values
// could not be gathered.
bool GfxDeviceClient::SetShadersMainThread(const GpuProgramShaderPass& pass, const ShaderPropertySheet* properties, const ShaderPropertySheet* globalProperties)
{
    bool* const stageBound = m_ActiveState->stageBound;
    // Cleared on each call, so IsShaderActive describes the latest pass and not a union of passes.
    memset(stageBound, 0, sizeof(m_ActiveState->stageBound));
    ShaderStagesRecord stages = ShaderStagesRecord();
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        const PassStageEntry* entry = pass.stages[stage];
        if (entry == nullptr || entry->program == nullptr)
            continue;
        stages.programs[stage] = entry->program;
        stages.parameters[stage] = entry->parameters;
        // A program is marked under its own stage number. One whose stage is 6 marks stages 1 and
        // 2 together instead.
        if (entry->program->stage == stage)
            stageBound[stage] = true;
        else if (entry->program->stage == 6)
            stageBound[1] = stageBound[2] = true;
    }
    m_ActiveState->shadersSet = true;

    // The values are gathered here, where the properties live, whoever binds them.
    m_States->valueScratch.resize_uninitialized(0);
    PassProgramValues values;
    bool written = true;
    const bool recording = m_RecordingDepth != 0 && m_Serializing;
    if (recording)
    {
        // While a display list is recorded the material's values are kept as they are; the global
        // and built-in ones are noted for patching: every replay fetches them again from the
        // global sheet it is given.
        ValuePatchSink& sink = m_States->patchScratch;
        // The sink is reused between calls. Patches left from the previous pass would otherwise be
        // moved into this pass's blocks.
        for (dynamic_array<ValuePatch>& patches : sink.patches)
            patches.resize_uninitialized(0);
        memset(sink.totals, 0, sizeof(sink.totals));
        bool missingTexture = false;
        ProgramValuesContext context;
        context.globalSheet = globalProperties;
        context.patches = &sink;
        context.missingTexture = &missingTexture;
        written = CollectPassProgramValues(m_States->valueScratch, values, pass.stages, properties, &context);
        if (missingTexture)
            MarkNotCacheable();
    }
    else
    {
        // Global values (lights, ambient, camera vectors) come from the pass context's sheet.
        ProgramValuesContext context;
        context.globalSheet = globalProperties;
        written = CollectPassProgramValues(m_States->valueScratch, values, pass.stages, properties, &context);
    }
    // Values that could not all be written (the writer said why) go to no device, nor into a
    // recording: the caller draws nothing with them.
    if (!written)
        return false;
    if (!m_Serializing)
    {
        // A threadable device takes the values gathered above. Another device is given the pass
        // and both sheets and gathers them itself, and its own answer is returned.
        bool bound = true;
        if (m_RealThreadable != nullptr)
            m_RealThreadable->SetShadersPrepared(values);
        else
            bound = m_Real->SetShadersMainThread(pass, properties, globalProperties);
        m_Real->ClearMatricesChanged();
        return bound;
    }
    BeginCommand(kGfxCommandSetShadersMainThread);
    m_CurrentStream->WriteValue(stages);
    const uint8_t* const begin = m_States->valueScratch.data();
    const uint8_t* const end = begin + m_States->valueScratch.size();
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stages.programs[stage] == nullptr)
            continue;
        // A stage's block runs to the next stage's block or to the end of the buffer.
        const uint8_t* blockEnd = end;
        // Sizes come from the distance between blocks, which relies on their being gathered in
        // stage order. With blocks at offsets 0 and 64 in a buffer of 160 bytes, the sizes are 64
        // and 96. A stage with a program but no values starts at its own end and gets size 0.
        for (int next = stage + 1; next < kShaderStageCount; ++next)
            if (values.values[next] != nullptr)
            {
                blockEnd = values.values[next];
                break;
            }
        const uint8_t* block = values.values[stage] != nullptr ? values.values[stage] : blockEnd;
        const uint32_t size = static_cast<uint32_t>(blockEnd - block);
        m_CurrentStream->WriteValue<uint32_t>(size);
        // The position is taken after the size and before the block, so it is exactly where the
        // block's first byte lands.
        if (recording)
            MovePatchesIntoRecording(uint64_t(block - begin), size, m_CurrentStream->GetWritePosition());
        m_CurrentStream->WriteBytes(block, size);
    }
    EndCommand(kAfterPublish);
    return true;
}

// The patches of one stage's block, noted at offsets in the gathered values, move to where the
// block lands in the recording.
void GfxDeviceClient::MovePatchesIntoRecording(uint64_t blockOffset, uint32_t size, uint32_t streamPosition)
{
    ValuePatchSink& recorded = m_ActiveState->patches;
    const ValuePatchSink& gathered = m_States->patchScratch;
    for (int kind = 0; kind < kValuePatchKindCount; ++kind)
        for (const ValuePatch& patch : gathered.patches[kind])
        {
            // Each stage takes the patches inside its own half-open range: for a block at 64 with
            // 96 bytes, destinations 64 to 159 belong to it and 160 belongs to the next.
            if (patch.destination < blockOffset || patch.destination >= blockOffset + size)
                continue;
            ValuePatch moved = patch;
            // With that block written at stream position 1000, a patch at 80 moves to 1000 + (80 -
            // 64) = 1016.
            moved.destination = streamPosition + (patch.destination - blockOffset);
            recorded.patches[kind].push_back(moved);
            // Kinds before kValuePatchTexture add the number of values they need, the others add
            // one for each patch.
            recorded.totals[kind] += kind < kValuePatchTexture ? int32_t(patch.neededCount) : 1;
        }
}

bool GfxDeviceClient::IsShaderActive(int stage)
{
    return stage >= 0 && stage < kShaderStageCount && m_ActiveState->stageBound[stage];
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return GetClientVertexDeclaration(layout);
}

// Declarations made by recording jobs are published here because the jobs have finished, so none
// is adding to the cache meanwhile.
void GfxDeviceClient::AfterPendingJobsFinished()
{
    MergeClientVertexDeclarations();
}

// The worker keeps the streams of one draw in a fixed array: more are refused here, before
// anything is written.
bool GfxDeviceClient::RefuseStreamCount(const char* operation, int streamCount, int rangeCount)
{
    // Zero streams and zero ranges are accepted. The indirect draw has no ranges of its own and
    // passes 0.
    if (streamCount >= 0 && streamCount <= kMaxDrawVertexStreams && rangeCount >= 0)
        return false;
    ErrorStringFormat("%s: %d vertex streams and %d draw ranges cannot be drawn (at most %d streams)", operation, streamCount, rangeCount,
                      kMaxDrawVertexStreams);
    return true;
}

// Copies the streams and replaces client buffers with real ones for a direct call. The target must
// hold streamCount entries, which the callers ensure by refusing larger counts before using their
// fixed arrays.
void GfxDeviceClient::RealStreams(const VertexStreamSource* streams, int streamCount, VertexStreamSource* real)
{
    for (int i = 0; i < streamCount; ++i)
    {
        real[i] = streams[i];
        real[i].buffer = RealBufferOf(streams[i].buffer);
    }
}

// Client buffer addresses are written and translated by the worker when it draws, as the real
// buffer may still be waiting for its creation command.
void GfxDeviceClient::WriteStreams(const VertexStreamSource* streams, int streamCount)
{
    for (int i = 0; i < streamCount; ++i)
        m_CurrentStream->WriteValue(DrawStreamRecord{streams[i].buffer, streams[i].stride, 0});
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                                  int rangeCount, VertexDeclaration* declaration)
{
    if (RefuseStreamCount("DrawBuffers", streamCount, rangeCount))
        return;
    if (!m_Threaded)
    {
        VertexStreamSource real[kMaxDrawVertexStreams];
        RealStreams(streams, streamCount, real);
        return m_Real->DrawBuffers(RealBufferOf(indexBuffer), real, streamCount, ranges, rangeCount, ResolveClientVertexDeclaration(*m_Real, declaration));
    }
    BeginCommand(kGfxCommandDrawBuffers);
    // The counts go first because the reader needs them to find the end of the streams and of the
    // ranges that follow. The declaration is the client's and is resolved by the worker.
    DrawBuffersHeader header = {indexBuffer, streamCount, rangeCount, declaration, 0};
    m_CurrentStream->WriteValue(header);
    WriteStreams(streams, streamCount);
    m_CurrentStream->WriteBytes(ranges, uint32_t(rangeCount) * sizeof(DrawBuffersRange));
    EndCommand(kAfterPublish);
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, GfxBuffer* argsBuffer,
                                          uint32_t argsOffset, int topology, VertexDeclaration* declaration)
{
    if (RefuseStreamCount("DrawBuffersIndirect", streamCount, 0))
        return;
    if (!m_Threaded)
    {
        VertexStreamSource real[kMaxDrawVertexStreams];
        RealStreams(streams, streamCount, real);
        return m_Real->DrawBuffersIndirect(RealBufferOf(indexBuffer), real, streamCount, RealBufferOf(argsBuffer), argsOffset, topology,
                                           ResolveClientVertexDeclaration(*m_Real, declaration));
    }
    BeginCommand(kGfxCommandDrawBuffersIndirect);
    // The arguments buffer also travels as a client record, and both buffers are translated when
    // the worker runs the draw.
    m_CurrentStream->WriteValue(DrawBuffersIndirectHeader{indexBuffer, streamCount, 0, declaration, argsBuffer, argsOffset, topology});
    WriteStreams(streams, streamCount);
    EndCommand(kAfterPublish);
}

bool GfxDeviceClient::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba)
{
    if (!m_Serializing)
        return m_Real->CaptureScreenshot(x, y, width, height, rgba);
    // The worker answers into this byte before it acknowledges.
    uint8_t result = 0;
    BeginCommand(kGfxCommandCaptureScreenshot);
    m_CurrentStream->WriteValue(ScreenshotRecord{x, y, width, height, rgba, &result});
    EndCommand(kAfterPublish | kAfterWait);
    return result != 0;
}

// Immediate geometry is drawn by the command: the targets' contents change before it.
void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    GFX_CLIENT_DISPATCH(ImmediateEnd);
}

void GfxDeviceClient::BeginFrame()
{
    m_Context.insideFrame = true;
    m_Context.stateDirty = true;
    if (m_Serializing)
    {
        // The main thread runs at most one frame ahead: wait for the previous frame's present.
        if (m_PresentOutstanding)
        {
            (void)m_Worker->WaitForPresentSignal();
            // Cleared after the wait, so the next present asks for a signal again.
            m_PresentOutstanding = false;
        }
        BeginCommand(kGfxCommandBeginFrame);
    }
    else
        m_Real->BeginFrame();
}

void GfxDeviceClient::EndFrame()
{
    // An EndFrame without an open frame is ignored. HandleInvalidState relies on the flag too,
    // closing the frame just when it is open.
    if (!m_Context.insideFrame)
        return;
    m_Context.insideFrame = false;
    m_Context.stateDirty = true;
    if (m_Serializing)
        BeginCommand(kGfxCommandEndFrame);
    else
        m_Real->EndFrame();
    // Without graphics jobs the end of the frame is a point where nothing records in parallel, so
    // new vertex declarations can be merged here.
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    if (!hooks.graphicsJobsEnabled())
        AfterPendingJobsFinished();
}

// The -1 marks a present without an interval and is turned back into PresentFrame by whichever
// side calls the device.
void GfxDeviceClient::PresentFrame() { PresentFrameWithSync(-1); }

void GfxDeviceClient::PresentFrameWithSync(int syncInterval)
{
    if (!m_Serializing)
        return syncInterval == -1 ? m_Real->PresentFrame() : m_Real->PresentFrameWithSync(syncInterval);
    ++m_PresentCounter;
    // After a present the tracked contents of the back buffers no longer hold, so both records
    // start again as untracked.
    ClientSurfaceOf(m_BackBufferColor)->contentsState = kSurfaceContentsUntracked;
    ClientSurfaceOf(m_BackBufferDepth)->contentsState = kSurfaceContentsUntracked;
    // The old value decides who asks for the signal. For two presents without a BeginFrame between
    // them, the first sends 1 and the second 0, so the one wait that follows meets one post.
    const bool wasOutstanding = m_PresentOutstanding;
    m_PresentOutstanding = true;
    // The worker posts the present signal only for the first present after a BeginFrame wait,
    // so that the semaphore is posted at most once per wait.
    BeginCommand(kGfxCommandPresentFrameWithSync);
    m_CurrentStream->WriteValue(PresentRecord{uint8_t(wasOutstanding ? 0 : 1), syncInterval, m_PresentCounter});
    EndCommand(kAfterPublish);
}

int GfxDeviceClient::GetPresentTiming()
{
    return m_Threaded ? 1 : m_Real->GetPresentTiming();
}

// The command carries no number: the client advances its count here and the worker advances its
// own when it passes the fence. The two agree as long as each count goes with one command. A
// client that is not threaded returns 0.
uint32_t GfxDeviceClient::InsertCpuFence()
{
    if (!m_Threaded)
        return 0;
    BeginCommand(kGfxCommandInsertCpuFence);
    EndCommand(kAfterPublish);
    m_LastCpuFence = NextCpuFence(m_LastCpuFence);
    return m_LastCpuFence;
}

// Tells which number the next InsertCpuFence will return, without inserting a fence or changing
// the count.
uint32_t GfxDeviceClient::GetNextCpuFence()
{
    if (!m_Threaded)
        return 0;
    return NextCpuFence(m_LastCpuFence);
}

void GfxDeviceClient::WaitOnCpuFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // The signed distance keeps working when the number wraps. With the last fence at 5, waiting
    // for 6 gives 1 and is refused, as nothing would pass it; with the last at 2, 0xFFFFFFFE gives
    // -4 and is accepted as older.
    if (static_cast<int32_t>(fence - m_LastCpuFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitForCpuFence(fence);
}

// Nested calls are counted and just the outermost one moves the device. The worker has let go once
// the acknowledgement arrives, and this thread may take the device after that.
void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded || ++m_OwnershipNesting != 1)
        return;
    // Ownership always moves through the live stream, also while a display list is recorded.
    WriteLiveCommand(kGfxCommandAcquireThreadOwnership, kAfterPublish | kAfterWait);
    m_Real->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner(GetCurrentThreadID());
    // From here operations that depend on serializing go directly to the real device. Queuing them
    // would leave them to a worker that does not own it.
    m_Serializing = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    // An unbalanced release is ignored: the worker owns the device already.
    if (!m_Threaded || m_OwnershipNesting == 0 || --m_OwnershipNesting != 0)
        return;
    // The reverse of taking it: this thread lets go before the command is written, because the
    // worker acquires the device as soon as it reads it. The call returns once the worker has done
    // so.
    m_Real->ReleaseThreadOwnership();
    m_Serializing = true;
    WriteLiveCommand(kGfxCommandReleaseThreadOwnership, kAfterPublish | kAfterWait);
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded)
    {
        GetFrameStats().CopyCountersFrom(m_Real->GetFrameStats());
        return;
    }
    // Copies what the worker published for an earlier request and then asks for the next set. The
    // counters therefore lag behind, but the main thread does not wait for the worker to catch up.
    m_Worker->CopyStats(GetFrameStats());
    BeginCommand(kGfxCommandSynchronizeStats);
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    // Jobs of this thread's device may still read the texture.
    GfxDeviceFinishPendingJobs();
    DispatchClientOperation<decltype(GfxCommandLookup::DeleteTexture(0))>(*this, &GfxDevice::DeleteTexture, texture);
}


// The client keeps these base fields current itself before the command goes out.
void GfxDeviceClient::SetMaxQueuedFrames(int frames)
{
    m_MaxQueuedFrames = frames;
    GFX_CLIENT_DISPATCH(SetMaxQueuedFrames, frames);
}

void GfxDeviceClient::SetInvertCulling(bool invert)
{
    m_Context.invertCulling = invert;
    m_Context.stateDirty = true;
    GFX_CLIENT_DISPATCH(SetInvertCulling, invert);
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_Context.forceCullMode = cullMode;
    m_Context.stateDirty = true;
    GFX_CLIENT_DISPATCH(SetForceCullMode, cullMode);
}

void GfxDeviceClient::SetDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetDepthBias(bias, slopeBias);
    GFX_CLIENT_DISPATCH(SetDepthBias, bias, slopeBias);
}

// Answered from the base class's fields, which SetDepthBias updates before its command is sent, so
// no wait for the worker is needed.
void GfxDeviceClient::GetDepthBias(float& bias, float& slopeBias) { GfxDevice::GetDepthBias(bias, slopeBias); }

void GfxDeviceClient::SetSinglePassStereo(int mode)
{
    // An unchanged mode sends no command and does not mark the state dirty.
    if (mode == m_Context.singlePassStereo)
        return;
    m_Context.singlePassStereo = mode;
    m_Context.stateDirty = true;
    GFX_CLIENT_DISPATCH(SetSinglePassStereo, mode);
}

bool GfxDeviceClient::SyncsAtPresent()
{
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    return !hooks.graphicsJobsEnabled();
}

bool GfxDeviceClient::IsValidState()
{
    // Every device answers from state that any thread may read (never from the frame state the
    // render thread is changing), so the worker keeps the device.
    return m_Real == nullptr || m_Real->IsValidState();
}

// Recovery needs the real device on this thread, so geometry jobs are ended and an open frame is
// closed before ownership is taken. The frame is opened again only after ownership has gone back
// and the device has recovered; on failure it stays closed and false is returned.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    EndGeometryJobFrame();
    const bool frameWasOpen = m_Context.insideFrame;
    if (frameWasOpen)
        EndFrame();
    AcquireThreadOwnership();
    const bool result = m_Real->HandleInvalidState();
    ReleaseThreadOwnership();
    if (result && frameWasOpen)
        BeginFrame();
    return result;
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (!m_Threaded || IsRealGfxDeviceThreadOwner())
        return m_Real->DestroyGpuProgram(program);
    // As with creation, another thread than the client's hands the program to the worker through
    // the request queue instead of writing into the stream.
    if (t_WritingStream != m_LiveStream)
    {
        // Queued before the wake-up, so that the worker finds the request when it looks.
        EnqueueGpuProgramDestruction(m_Worker->GetProgramRequests(), program);
        m_LiveStream->WakeSleepingReader();
        return;
    }
    BeginCommand(kGfxCommandDestroyGpuProgram);
    m_LiveStream->WriteValue(program);
}

void GfxDeviceClient::UpdateConstantBuffer(int id, int size, const void* data)
{
    if (!m_Serializing)
        return m_Real->UpdateConstantBuffer(id, size, data);
    if (size < 0)
    {
        ErrorStringFormat("UpdateConstantBuffer: invalid size %d", size);
        return;
    }
    BeginCommand(kGfxCommandUpdateConstantBuffer);
    // Null data still sends its size with the flag at 0 and no bytes behind it. The reader uses
    // the flag to decide whether a block follows.
    m_CurrentStream->WriteValue(ConstantBufferRecord{uint32_t(id), uint64_t(size), uint8_t(data != nullptr ? 1 : 0)});
    if (data != nullptr)
        m_CurrentStream->WriteBytes(data, uint32_t(size));
}

// A null program does nothing.
void GfxDeviceClient::SetComputeProgram(ComputeProgramHandle program)
{
    if (program.object != nullptr)
        GFX_CLIENT_DISPATCH(SetComputeProgram, program);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z)
{
    if (program.object != nullptr)
        GFX_CLIENT_DISPATCH(DispatchComputeProgram, program, x, y, z);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset)
{
    if (program.object != nullptr)
        GFX_CLIENT_DISPATCH(DispatchComputeProgramIndirect, program, args, offset);
}

// No buffer answers null without taking the real device over.
void* GfxDeviceClient::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    return buffer != nullptr ? Forward(&GfxDevice::GetNativeVertexBufferPointer, buffer) : nullptr;
}

void* GfxDeviceClient::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    return buffer != nullptr ? Forward(&GfxDevice::GetNativeIndexBufferPointer, buffer) : nullptr;
}

void* GfxDeviceClient::GetNativeComputeBufferPointer(ComputeBufferID buffer)
{
    return buffer != 0 ? Forward(&GfxDevice::GetNativeComputeBufferPointer, buffer) : nullptr;
}

// The main thread's frame time leaves out the time it slept on a full ring.
void GfxDeviceClient::BeginFrameStats()
{
    ClientSurfaceOf(m_BackBufferColor)->contentsState = kSurfaceContentsUntracked;
    ClientSurfaceOf(m_BackBufferDepth)->contentsState = kSurfaceContentsUntracked;
    // The client times its own thread in its own statistics; the command below starts the worker's
    // separate measurement on the real device.
    GetFrameStats().BeginTimer();
    if (m_Serializing)
        ResetMainThreadStreamWait();
    GFX_CLIENT_DISPATCH(BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDeviceStats& stats = GetFrameStats();
    // The timer stops before the wait is subtracted, since the sleeping time is part of the span
    // just measured. Without serializing nothing is subtracted.
    stats.EndTimer();
    if (m_Serializing)
        stats.accumulatedSeconds = float(double(stats.accumulatedSeconds) - double(GetMainThreadStreamWaitNanoseconds()) * 1e-9);
    GFX_CLIENT_DISPATCH(EndFrameStats);
}

void GfxDeviceClient::SaveFrameStats()
{
    // Saved twice on purpose: the base call keeps the client's numbers and the command keeps those
    // of the real device. Restoring works in the same pair.
    GfxDevice::SaveFrameStats();
    GFX_CLIENT_DISPATCH(SaveFrameStats);
}

void GfxDeviceClient::RestoreFrameStats()
{
    GfxDevice::RestoreFrameStats();
    GFX_CLIENT_DISPATCH(RestoreFrameStats);
}

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset)
{
    if (!m_Serializing)
        return m_Real->SetComputeBufferData(buffer, data, size, offset);
    // The streamed size is a 32-bit number. A block of 4294967295 bytes passes this test, while
    // one byte more would be cut to 0 and is refused.
    if (size > 0xffffffffu)
    {
        ErrorStringFormat("SetComputeBufferData: %llu bytes cannot be streamed", static_cast<unsigned long long>(size));
        return;
    }
    BeginCommand(kGfxCommandSetComputeBufferData);
    m_CurrentStream->WriteValue<uint32_t>(uint32_t(buffer));
    // Size and offset are written as 64-bit values whatever size_t is, since the reader takes
    // fields of exactly that width and alignment.
    m_CurrentStream->WriteValue<uint64_t>(size);
    m_CurrentStream->WriteValue<uint64_t>(offset);
    (void)m_CurrentStream->WriteData(data, uint32_t(size), 4, 4096);
}

// ---- creation ----

GfxDevice* CreateGfxDeviceClient(int32_t rendererType, uint32_t flags)
{
    // In direct mode the real device itself is returned: there is no client, stream or worker, and
    // the calling thread becomes its owner.
    if ((flags & kGfxCreateDirect) != 0)
    {
        GfxDevice* real = CreateRealGfxDevice(rendererType, flags & kGfxCreateBackEndFlag);
        SetRealGfxDevice(real);
        SetRealGfxDeviceThreadOwner(GetCurrentThreadID());
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        return real;
    }
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    LogStringFormat("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreaded);
    // The client exists before the real device does. Its destructor checks for a missing real
    // device, so it can be deleted when the device's creation fails.
    GfxDeviceClient* client = TOVAN_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(flags, s_RingSize);
    GfxDevice* real = CreateRealGfxDevice(rendererType, flags & kGfxCreateBackEndFlag);
    if (real == nullptr)
    {
        TOVAN_DELETE(client, kMemGfxDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        return nullptr;
    }
    // The worker and the client both get the device before the thread starts, as the thread may
    // use it right away.
    client->GetWorker().SetRealDevice(real);
    client->SetRealDevice(real);
    SetRealGfxDevice(real);
    if (threaded && !client->GetWorker().StartThread())
    {
        // The thread could not start: the worker does not run, so nothing may be queued.
        TOVAN_DELETE(client, kMemGfxDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        return nullptr;
    }
    // The creation callback runs on this thread, so the device is taken from the worker for the
    // call and given back afterwards. For a client that is not threaded, both ownership calls
    // return at once.
    client->AcquireThreadOwnership();
    if (ThreadableGfxDevice* threadable = dynamic_cast<ThreadableGfxDevice*>(real))
        threadable->OnDeviceCreated();
    client->ReleaseThreadOwnership();
    return client;
}

void InstallGfxDeviceClient()
{
    // Registers the function above as the factory; no device is created until the factory is
    // called.
    SetDeviceClientFactory(&CreateGfxDeviceClient);
}
