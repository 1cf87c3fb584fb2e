// Programs, vertex input and draws of the GL device. A draw sets the vertex attributes up once per
// call where GL can offset indices by a base vertex (once per distinct base vertex elsewhere),
// sends the built-in matrices of the bound program only when their source changed, uploads the
// changed constant buffers and then draws each range.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLComputeConstants.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/GraphicsCaps.h"

struct ShaderValueScratchGLES
{
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemGfxDevice);
};

namespace
{
// The program slot a GLSL program rides in, and the stage value of one linked program.
const int32_t kLinkedProgramStageGLES = 6;

enum BuiltinMatrixSlotIndex : int32_t
{
    kSlotWorld = 0,
    kSlotInverseWorld = 1,
    kSlotView = 2,
    kSlotInverseView = 3,
    kSlotProjection = 4,
    kSlotViewProjection = 5,
};

const int32_t kMatrixBytes = 64;
// The barriers a draw normally needs plus GL_COMMAND_BARRIER_BIT, for arguments written on the GPU.
const uint32_t kIndirectDrawBarriers = 0x3C6F;

// Primitives in a count of indices (or vertices) of a topology; integer division as GL draws.
// Inline: it runs after every draw.
[[gnu::always_inline]] inline uint32_t PrimitiveCount(uint32_t topology, uint32_t count)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return count / 3;
        case kPrimitiveTriangleStrip: return count >= 2 ? count - 2 : 0;
        case kPrimitiveQuads: return count / 4 * 2;
        case kPrimitiveLines: return count / 2;
        case kPrimitiveLineStrip: return count >= 1 ? count - 1 : 0;
        case kPrimitivePoints: return count;
        default: return 0;
    }
}

// Quads reach GL as the triangles of their index data (a tessellating program draws patches).
int32_t DrawnTopology(uint32_t topology)
{
    return topology == kPrimitiveQuads ? kPrimitiveTriangles : int32_t(topology);
}

// Desktop GL sizes points only from the program while GL_PROGRAM_POINT_SIZE is on.
bool NeedsProgramPointSize()
{
    return IsDesktopGLLevel(GetGraphicsCapsForGLES(nullptr).gl.level);
}

uint32_t InstanceCountOf(const DrawBuffersRange& range, bool stereoInstancing)
{
    const uint32_t count = range.instanceCount == 0 ? 1 : range.instanceCount;
    if (!stereoInstancing)
        return count;
    return (count & 0x7FFFFFFFu) * 2;
}

void MarkUsedByFrame(GfxBuffer* buffer)
{
    BufferGLES* record = static_cast<BufferGLES*>(buffer);
    if (record != nullptr && record->data != nullptr)
        record->data->RecordRender();
}
}

void GfxDeviceGLES::ReleaseDrawResources()
{
    if (m_VertexDeclarations != nullptr)
    {
        m_VertexDeclarations->Clear();
        TOVAN_DELETE(m_VertexDeclarations, kMemGfxDevice);
        m_VertexDeclarations = nullptr;
    }
    if (m_ShaderValues != nullptr)
    {
        TOVAN_DELETE(m_ShaderValues, kMemGfxDevice);
        m_ShaderValues = nullptr;
    }
}

void GfxDeviceGLES::MergeVertexDeclarations()
{
    if (m_VertexDeclarations != nullptr)
        m_VertexDeclarations->MergePending();
}

bool GfxDeviceGLES::SetShaders(const GpuProgramShaderPass& pass, const ShaderPropertySheet* properties)
{
    if (m_ShaderValues == nullptr)
        m_ShaderValues = TOVAN_NEW(ShaderValueScratchGLES, kMemGfxDevice)();
    m_ShaderValues->bytes.resize_uninitialized(0);
    PassProgramValues values;
    // Values that could not all be written (the writer said why) are not applied.
    if (!CollectPassProgramValues(m_ShaderValues->bytes, values, pass.stages, properties, nullptr))
        return false;
    SetShadersPrepared(values);
    return true;
}

void GfxDeviceGLES::SetShadersPrepared(const PassProgramValues& values)
{
    GpuProgram* program = values.programs[kShaderStageFragment];
    const GpuProgramParameters* parameters = values.parameters[kShaderStageFragment];
    if (program != nullptr && program->stage == kLinkedProgramStageGLES)
    {
        const GpuProgramGLES* linked = static_cast<const GpuProgramGLES*>(program);
        m_State.program = program;
        m_State.programParams = parameters;
        m_State.programChannels = linked->GetVertexInputMask();
        m_State.programGeometryTopology = linked->HasGeometry() ? linked->GetGeometryInputTopology() : -1;
    }
    else
    {
        m_State.program = nullptr;
        m_State.programParams = nullptr;
        m_State.programChannels = 0;
        m_State.programGeometryTopology = -1;
    }
    if (m_State.program != nullptr && parameters != nullptr && values.values[kShaderStageFragment] != nullptr)
        static_cast<GpuProgramGLES*>(program)->ApplyGpuProgram(*parameters, values.values[kShaderStageFragment]);
    m_State.builtinLocations = m_State.program != nullptr ? m_BuiltinMatrixSlots : nullptr;
    ResolveBuiltinMatrixSlots(m_State.programParams);
}

void GfxDeviceGLES::SetShaderPropertiesShared(const ShaderPropertySheet* properties)
{
    if (properties == nullptr || properties->GetPropertyCount() == 0 || m_State.program == nullptr || m_State.programParams == nullptr)
        return;
    if (m_ShaderValues == nullptr)
        m_ShaderValues = TOVAN_NEW(ShaderValueScratchGLES, kMemGfxDevice)();
    m_ShaderValues->bytes.resize_uninitialized(0);
    if (!m_State.programParams->PrepareOverrideValues(*properties, m_ShaderValues->bytes))
        return;
    // The device binds its programs: the const pointer is its record of which one.
    const_cast<GpuProgramGLES*>(static_cast<const GpuProgramGLES*>(m_State.program))->ApplyGpuProgram(*m_State.programParams, m_ShaderValues->bytes.data());
}

bool GfxDeviceGLES::IsShaderActive(int stage)
{
    const GpuProgramGLES* program = static_cast<const GpuProgramGLES*>(m_State.program);
    if (program == nullptr)
        return false;
    switch (stage)
    {
        case kProgramSlotGeometry: return program->HasGeometry();
        case kProgramSlotHull: return program->HasHull();
        case kProgramSlotDomain: return program->HasDomain();
        default: return true;
    }
}

void GfxDeviceGLES::ResolveBuiltinMatrixSlots(const GpuProgramParameters* parameters)
{
    for (BuiltinMatrixSlotGLES& slot : m_BuiltinMatrixSlots)
        slot = BuiltinMatrixSlotGLES();
    if (parameters == nullptr)
        return;
    for (int32_t i = 0; i < kBuiltinMatrixSlotCount; ++i)
    {
        const BuiltinMatrixBinding& binding = parameters->builtinMatrices[i];
        if (binding.location < 0)
            continue;
        BuiltinMatrixSlotGLES& slot = m_BuiltinMatrixSlots[i];
        slot.present = true;
        slot.vectorArray = binding.flag;
        if (binding.constantBufferKey == 0)
        {
            slot.location = binding.location;
            continue;
        }
        // A matrix in a uniform block: its location is its byte offset in the block.
        for (const ConstantBufferInfo& buffer : parameters->constantBuffers)
        {
            const int32_t key = int32_t((uint32_t(buffer.size) << 16) | uint32_t(buffer.nameId));
            if (key != binding.constantBufferKey || m_State.constantBuffers == nullptr)
                continue;
            slot.constantBuffer = m_State.constantBuffers->Bind(buffer.nameId, -1, buffer.size);
            if (slot.constantBuffer >= 0 && binding.location + kMatrixBytes <= buffer.size)
                slot.bufferOffset = binding.location;
            break;
        }
        if (slot.bufferOffset < 0)
            slot.present = false;
    }
}

void GfxDeviceGLES::UploadBuiltinMatrix(int32_t index, const Matrix4x4f& matrix)
{
    const BuiltinMatrixSlotGLES& slot = m_BuiltinMatrixSlots[index];
    if (!slot.present)
        return;
    if (slot.constantBuffer >= 0)
    {
        m_State.constantBuffers->Write(slot.constantBuffer, uint32_t(slot.bufferOffset), matrix.m_Data, kMatrixBytes);
        return;
    }
    if (slot.vectorArray)
        m_Api.gl.glUniform4fv(slot.location, 4, matrix.m_Data);
    else
        m_Api.gl.glUniformMatrix4fv(slot.location, 1, GL_FALSE, matrix.m_Data);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (program == m_State.program)
    {
        m_State.program = nullptr;
        m_State.programParams = nullptr;
        m_State.programChannels = 0;
        m_State.programGeometryTopology = -1;
        m_State.builtinLocations = nullptr;
        ResolveBuiltinMatrixSlots(nullptr);
    }
    delete program;
}

void GfxDeviceGLES::UpdateConstantBuffer(int id, int size, const void* data)
{
    (void)RegisterConstantBuffer(id, size, data);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    if (m_VertexDeclarations == nullptr)
        m_VertexDeclarations = TOVAN_NEW(VertexDeclarationCacheGLES, kMemGfxDevice)();
    return m_VertexDeclarations->GetVertexDeclaration(layout);
}

void GfxDeviceGLES::BeforeDrawCall()
{
    PrepareDraw();
}

// The body of BeforeDrawCall, which DrawBuffers runs inline: as a call of its own it reached code
// that the driver's last draw had pushed out of the cache.
[[gnu::always_inline]] inline void GfxDeviceGLES::PrepareDraw()
{
    // The manager is reached inline and asked first: targets are pending on few draws.
    FramebufferManagerGLES& framebuffers = m_ContextStates->GetFramebufferManager();
    if (framebuffers.IsPending()) [[unlikely]]
        framebuffers.ApplyPendingRenderTargets(*this);
    // Without a bound program (a state reset forgets it) no GL program takes the matrices.
    if (m_State.program == nullptr)
        m_State.objectMatricesDirty = false;
    if (m_State.objectMatricesDirty)
    {
        UploadBuiltinMatrix(kSlotWorld, m_Context.world);
        if (m_BuiltinMatrixSlots[kSlotInverseWorld].present)
        {
            Matrix4x4f inverse;
            if (!m_Context.world.InvertGeneral(inverse))
                inverse.SetZero();
            UploadBuiltinMatrix(kSlotInverseWorld, inverse);
        }
    }
    if (m_MatricesChanged != 0 && m_State.program != nullptr) [[unlikely]]
        UploadCameraMatrices();
    m_State.objectMatricesDirty = false;
    if (m_State.constantBuffers != nullptr)
        m_State.constantBuffers->Upload();
    // Both are asked here first: draws seldom have random-write targets or pending barriers.
    if (m_State.randomWriteMaxIndex >= 0) [[unlikely]]
        BindRandomWriteTargets();
    if (m_State.pendingBarriers != 0 || m_State.writesStamped) [[unlikely]]
        ApplyPendingBarriersGLES(m_State, m_Api);
}

[[gnu::noinline, gnu::cold]] void GfxDeviceGLES::UploadCameraMatrices()
{
    const BuiltinShaderParamValues& builtins = m_Context.builtins;
    if ((m_MatricesChanged & kViewMatrixChanged) != 0)
    {
        UploadBuiltinMatrix(kSlotView, builtins.GetMatrix(kShaderMatView));
        UploadBuiltinMatrix(kSlotInverseView, builtins.GetMatrix(kShaderMatInvView));
    }
    if ((m_MatricesChanged & kProjectionMatrixChanged) != 0)
        UploadBuiltinMatrix(kSlotProjection, builtins.GetMatrix(kShaderMatProj));
    UploadBuiltinMatrix(kSlotViewProjection, builtins.GetMatrix(kShaderMatViewProj));
    m_MatricesChanged = 0;
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_State.objectMatricesDirty = true;
}

// The base operation's two steps done here: it runs before every node's draw, and its virtual
// calls, and then the base's matrix store, each reached code the driver's draw had pushed out of
// the cache. The store is the base SetWorldMatrix's.
void GfxDeviceGLES::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    m_Context.world = matrix;
    m_Context.worldViewStale = true;
    m_State.objectMatricesDirty = true;
    GfxDeviceGLES::SetOddNegativeScale(((transformType >> 2) & 1) != 0);
}

// The base operation resets the world matrix to identity; the program must receive it too.
void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    m_State.objectMatricesDirty = true;
}

uint32_t GfxDeviceGLES::BoundProgramChannels() const
{
    return m_State.programChannels;
}

void GfxDeviceGLES::DrawBuffersRanges(GfxBuffer* gfxIndexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                                      int rangeCount, VertexDeclaration* declaration, uint32_t channels, uint32_t maxVertexCount, bool stereoInstancing)
{
    if (declaration == nullptr || ranges == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    DrawRanges(gfxIndexBuffer, streams, streamCount, ranges, rangeCount, static_cast<const VertexDeclarationGLES&>(*declaration), channels, maxVertexCount,
               stereoInstancing, caps.gl.baseVertex, caps.gl.maxVertexAttributes);
}

__attribute__((always_inline)) inline void GfxDeviceGLES::DrawRanges(GfxBuffer* gfxIndexBuffer, const VertexStreamSource* streams, int streamCount,
                                                                     const DrawBuffersRange* ranges, int rangeCount, const VertexDeclarationGLES& glDeclaration,
                                                                     uint32_t channels, uint32_t maxVertexCount, bool stereoInstancing, bool baseVertexDraws,
                                                                     int32_t maxAttributes)
{
    const BufferGLES* indexBuffer = static_cast<const BufferGLES*>(gfxIndexBuffer);
    const uint32_t indexName = indexBuffer != nullptr && indexBuffer->data != nullptr ? indexBuffer->data->GetName() : 0;
    GfxDeviceCounters& counters = GetFrameStats().counters;
    int32_t streamsBaseVertex = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        if (!baseVertexDraws && (i == 0 || range.baseVertex != streamsBaseVertex)) [[unlikely]]
        {
            SetupVertexInputWithLimitGLES(m_Api, maxAttributes, channels, glDeclaration, streams, range.baseVertex, uint32_t(streamCount), maxVertexCount,
                                          GetDeviceVertexBuffersGLES(*this));
            streamsBaseVertex = range.baseVertex;
        }
        CheckGeometryTopology(range.topology);

        const uint32_t instances = InstanceCountOf(range, stereoInstancing);
        // Counted before the driver's draw, which pushes the range, the counters and the
        // topology table out of the cache; nothing in the draw reads the counters.
        const uint32_t elements = indexBuffer != nullptr ? range.indexCount : range.vertexCount;
        ++counters.drawCalls;
        counters.triangles += PrimitiveCount(range.topology, elements) * instances;
        counters.vertices += range.vertexCount * instances;
        if (i == 0)
            ++counters.batches;

        const bool pointSize = range.topology == kPrimitivePoints && NeedsProgramPointSize();
        if (pointSize) [[unlikely]]
            m_Api.Enable(kGLCapProgramPointSize);
        if (indexBuffer != nullptr)
        {
            m_Api.BindElementArrayBuffer(indexName);
            m_Api.DrawElements(DrawnTopology(range.topology), range.firstIndexByte, int32_t(range.indexCount), baseVertexDraws ? range.baseVertex : 0,
                               int32_t(instances));
        }
        else
        {
            m_Api.DrawArrays(DrawnTopology(range.topology), int32_t(range.firstVertex), int32_t(range.vertexCount), int32_t(instances));
        }
        if (pointSize) [[unlikely]]
            m_Api.Disable(kGLCapProgramPointSize);
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                                int rangeCount, VertexDeclaration* declaration)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    // The declaration and the buffer records are cold after the driver's last draw, and the
    // steps below reach them one after another: their lines are asked for together first.
    PrefetchLine(&static_cast<const VertexDeclarationGLES*>(declaration)->layout);
    if (indexBuffer != nullptr)
        PrefetchLine(&static_cast<const BufferGLES*>(indexBuffer)->data);
    if (streamCount > 0 && streams[0].buffer != nullptr)
        PrefetchLine(&static_cast<const BufferGLES*>(streams[0].buffer)->data);
    // The pending-targets check in PrepareDraw reaches the manager's flag through two records,
    // both cold as well: the chain is started here so that it overlaps the set-up's misses.
    PrefetchLine(m_ContextStates->GetFramebufferManager().PendingFlagAddress());
    if (m_State.constantBuffers != nullptr)
        PrefetchBytes(m_State.constantBuffers, sizeof(ConstantBuffersGLES));
    // The vertex input check compares the first stream's GL name, one record further.
    if (streamCount > 0 && streams[0].buffer != nullptr)
    {
        if (const DataBufferGLES* data = static_cast<const BufferGLES*>(streams[0].buffer)->data)
            PrefetchLine(data);
    }
    uint32_t maxVertexCount = 0;
    for (int i = 0; i < rangeCount; ++i)
        maxVertexCount = ranges[i].vertexCount > maxVertexCount ? ranges[i].vertexCount : maxVertexCount;
    const uint32_t channels = BoundProgramChannels();
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    const bool baseVertexDraws = caps.gl.baseVertex;
    const int32_t maxAttributes = caps.gl.maxVertexAttributes;
    if (baseVertexDraws)
    {
        SetupVertexInputWithLimitGLES(m_Api, maxAttributes, channels, static_cast<const VertexDeclarationGLES&>(*declaration), streams, 0,
                                      uint32_t(streamCount), maxVertexCount, GetDeviceVertexBuffersGLES(*this));
    }
    // Vertices a compute kernel wrote (compute skinning) are read only after a barrier.
    for (int i = 0; i < streamCount; ++i)
    {
        const BufferGLES* stream = static_cast<const BufferGLES*>(streams[i].buffer);
        if (stream != nullptr && stream->compute != nullptr) [[unlikely]]
            MarkBarrierIfNeededGLES(m_State, GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, stream->compute->writeTime);
    }
    PrepareDraw();
    // The buffers are marked as used by this frame before the draws rather than after them: the
    // set-up above has just read their records, while the driver's draws would push those lines
    // out again. Nothing in between looks at the marks.
    MarkUsedByFrame(indexBuffer);
    for (int i = 0; i < streamCount; ++i)
        MarkUsedByFrame(streams[i].buffer);
    if (m_State.constantBuffers != nullptr)
        m_State.constantBuffers->RecordRender();
    DrawRanges(indexBuffer, streams, streamCount, ranges, rangeCount, static_cast<const VertexDeclarationGLES&>(*declaration), channels, maxVertexCount, false,
               baseVertexDraws, maxAttributes);
    AfterDrawCall();
}

void GfxDeviceGLES::CheckGeometryTopology(uint32_t topology) const
{
    if (m_State.programGeometryTopology >= 0 && m_State.programGeometryTopology != int32_t(topology))
        LogMessageOnce("The given primitive topology does not match with the topology expected by the geometry shader", kLogError, 0);
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, GfxBuffer* argsBuffer,
                                        uint32_t argsOffset, int topology, VertexDeclaration* declaration)
{
    const BufferGLES* args = static_cast<const BufferGLES*>(argsBuffer);
    if (args == nullptr || args->data == nullptr || declaration == nullptr)
        return;
    // Arguments written by compute work must be visible to the draw.
    m_State.relevantBarriers = kIndirectDrawBarriers;
    SetupVertexInputGLES(m_Api, BoundProgramChannels(), static_cast<const VertexDeclarationGLES&>(*declaration), streams, 0, uint32_t(streamCount), 0,
                         GetDeviceVertexBuffersGLES(*this));
    BeforeDrawCall();
    CheckGeometryTopology(uint32_t(topology));
    const bool pointSize = topology == kPrimitivePoints && NeedsProgramPointSize();
    if (pointSize)
        m_Api.Enable(kGLCapProgramPointSize);
    const BufferGLES* indices = static_cast<const BufferGLES*>(indexBuffer);
    if (indices != nullptr && indices->data != nullptr)
    {
        m_Api.BindElementArrayBuffer(indices->data->GetName());
        m_Api.DrawElementsIndirect(DrawnTopology(uint32_t(topology)), args->data->GetName(), argsOffset);
    }
    else
    {
        m_Api.DrawArraysIndirect(DrawnTopology(uint32_t(topology)), args->data->GetName(), argsOffset);
    }
    if (pointSize)
        m_Api.Disable(kGLCapProgramPointSize);
    MarkUsedByFrame(indexBuffer);
    MarkUsedByFrame(argsBuffer);
    for (int i = 0; i < streamCount; ++i)
        MarkUsedByFrame(streams[i].buffer);
    if (m_State.constantBuffers != nullptr)
        m_State.constantBuffers->RecordRender();
    AfterDrawCall();
}

uint32_t GfxDeviceGLES::IndirectArgumentsName(ComputeBufferID args)
{
    ComputeBufferRecordGLES* record = FindComputeBuffer(args);
    if (record == nullptr || record->owner == nullptr || record->owner->data == nullptr)
        return 0;
    record->owner->data->RecordRender();
    return record->owner->data->GetName();
}

void GfxDeviceGLES::DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset)
{
    const uint32_t name = IndirectArgumentsName(args);
    if (name == 0)
        return;
    m_State.relevantBarriers = kIndirectDrawBarriers;
    BeforeDrawCall();
    m_Api.DrawArraysIndirect(DrawnTopology(uint32_t(topology)), name, offset);
}

void GfxDeviceGLES::DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID args, uint32_t offset)
{
    const BufferGLES* indices = static_cast<const BufferGLES*>(indexBuffer);
    const uint32_t name = IndirectArgumentsName(args);
    if (name == 0 || indices == nullptr || indices->data == nullptr)
        return;
    m_State.relevantBarriers = kIndirectDrawBarriers;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(indices->data->GetName());
    m_Api.DrawElementsIndirect(DrawnTopology(uint32_t(topology)), name, offset);
    indices->data->RecordRender();
}
