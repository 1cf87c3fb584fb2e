// Draws and the render state they read, shared by the main device and worker devices: every draw
// enters the render pass, brings the pipeline key up to date, lets the recorded render state bind
// what changed, applies the descriptor sets and only then records the Vulkan draw.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/VKDeviceBuffers.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicVBO.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsState.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/GfxDevice/vulkan/VKRenderStateCache.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Primitives of n indices (indexed draws) or n vertices, as the frame statistics count them.
uint32_t PrimitivesOf(uint32_t topology, uint32_t n)
{
    // Strips need a few vertices before the first primitive: 5 vertices make 3 triangles or 4 line
    // segments, and too few give 0 instead of wrapping below zero. A quad counts as two triangles,
    // so 8 vertices make 4.
    switch (topology)
    {
        case kVKTopologyTriangles: return n / 3;
        case kVKTopologyTriangleStrip: return n >= 2 ? n - 2 : 0;
        case kVKTopologyQuads: return (n / 4) * 2;
        case kVKTopologyLines: return n / 2;
        case kVKTopologyLineStrip: return n >= 1 ? n - 1 : 0;
        case kVKTopologyPoints: return n;
        default: return 0;
    }
}

// A count of 0 stands for a draw without instancing. Vulkan would draw nothing with 0 instances,
// so it becomes 1.
uint32_t InstancesOf(uint32_t count) { return count == 0 ? 1 : count; }

// Where parameter application hands the buffers and textures a program reads: the device.
class DeviceParameterTargets : public VKParameterTargets
{
public:
    // Refers back to the device that creates it, so applying a program's parameters ends in
    // BindTextures and BindBufferParameter of that same device.
    explicit DeviceParameterTargets(VKGfxDeviceBase& device) : m_Device(device) {}
    void SetTextures(const GfxTextureBinding* textures, uint32_t count) override { m_Device.BindTextures(textures, count); }
    void BindBufferParameter(uint32_t word, int32_t bufferId) override { m_Device.BindBufferParameter(word, bufferId); }

private:
    VKGfxDeviceBase& m_Device;
};

// The streams' Vulkan buffers, marked as used by the command buffer; false when one has none.
bool GatherStreams(const VertexStreamSource* streams, int streamCount, VkBuffer* buffers, uint32_t* strides, VKCommandBuffer* cmd)
{
    // Stops at the first stream without a buffer and leaves the remaining entries unfilled, so
    // callers drop the draw on false. Byte offsets are not filled in here; the callers pass zeros.
    for (int s = 0; s < streamCount; ++s)
    {
        VKGpuBuffer* buffer = ToVKGpuBuffer(streams[s].buffer);
        buffers[s] = buffer != nullptr ? buffer->UseForDraw(cmd) : VK_NULL_HANDLE;
        strides[s] = streams[s].stride;
        if (buffers[s] == VK_NULL_HANDLE)
            return false;
    }
    return true;
}
}

// The state setters cast without a check, so the objects must be the Vulkan ones. They go to
// m_Graphics, whose render state PrepareDraw hands to ApplyDynamicStateAndPipeline when a draw
// comes.
void VKGfxDeviceBase::SetBlendState(const DeviceBlendState* state) { m_Graphics->SetBlendState(static_cast<const VKBlendState*>(state)); }
void VKGfxDeviceBase::SetRasterState(const DeviceRasterState* state) { m_Graphics->SetRasterState(static_cast<const VKRasterState*>(state)); }
void VKGfxDeviceBase::SetDepthState(const DeviceDepthState* state) { m_Graphics->SetDepthState(static_cast<const VKDepthState*>(state)); }
void VKGfxDeviceBase::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    m_Graphics->SetStencilState(static_cast<const VKStencilState*>(state), uint32_t(stencilRef));
}
void VKGfxDeviceBase::SetSRGBWrite(bool enable) { m_Graphics->SetSRGBWrite(enable); }
bool VKGfxDeviceBase::GetSRGBWrite() { return (m_Graphics->GetRenderState().flags & kVKSRGBWrite) != 0; }
// The setting lives in m_Context as well as in the graphics state, so both are changed together.
void VKGfxDeviceBase::SetInvertCulling(bool invert)
{
    m_Context.invertCulling = invert;
    m_Graphics->SetInvertCulling(invert);
}
void VKGfxDeviceBase::SetForceCullMode(int cullMode)
{
    m_Context.forceCullMode = cullMode;
    m_Graphics->SetForcedCullMode(cullMode);
}
void VKGfxDeviceBase::SetWireframe(bool wire) { m_Graphics->SetWireframe(wire); }
bool VKGfxDeviceBase::GetWireframe() { return (m_Graphics->GetKey().modeBits & kVKModeWireframe) != 0; }
void VKGfxDeviceBase::SetScissorRect(const RectInt& rect) { m_Graphics->SetScissorRect(rect); }
void VKGfxDeviceBase::DisableScissor() { m_Graphics->DisableScissor(); }
bool VKGfxDeviceBase::IsScissorEnabled() { return (m_Graphics->GetRenderState().flags & kVKScissorEnabled) != 0; }
RectInt VKGfxDeviceBase::GetScissorRect() { return m_Graphics->GetScissor(); }

// On false the program and values set earlier stay in place, since SetShadersPrepared is not
// reached.
bool VKGfxDeviceBase::SetShaders(const GpuProgramShaderPass& pass, const ShaderPropertySheet* properties)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    PassProgramValues values;
    // Values that could not all be written (the writer said why) are not applied.
    if (!CollectPassProgramValues(bytes, values, pass.stages, properties, nullptr))
        return false;
    SetShadersPrepared(values);
    return true;
}

// Applies the sheet on top of the program that is already set, so it has no effect before a
// program with parameters is in place.
void VKGfxDeviceBase::SetShaderPropertiesShared(const ShaderPropertySheet* properties)
{
    GpuProgramVK* program = m_Graphics->GetProgram();
    const GpuProgramParameters* parameters = m_Graphics->GetParameters();
    if (properties == nullptr || properties->GetPropertyCount() == 0 || program == nullptr || parameters == nullptr || m_ConstantBuffers == nullptr)
        return;
    // This member is emptied and refilled by each call that gets here; its contents serve the
    // ApplyParameters call below.
    m_OverrideValues.resize_uninitialized(0);
    if (!parameters->PrepareOverrideValues(*properties, m_OverrideValues))
        return;
    // Made once, here or in SetShadersPrepared, whichever comes first, and then reused.
    if (m_ParameterTargets == nullptr)
        m_ParameterTargets = TOVAN_NEW(DeviceParameterTargets, kMemGfxDevice)(*this);
    program->ApplyParameters(*parameters, *m_ConstantBuffers, m_FenceValue, m_OverrideValues.data(), m_ParameterTargets,
        m_Graphics->GetRenderState().key.specializationMask);
}

void VKGfxDeviceBase::SetOddNegativeScale(bool odd)
{
    m_Graphics->SetDrawWindingFlip(odd);
}

// The argument is ignored, because the orientation follows from the current render target and not
// from the caller.
void VKGfxDeviceBase::SetInvertProjectionMatrix(bool)
{
    ApplyTargetOrientation();
}

// No target counts as flipped. Projection inversion and winding flip get opposite values: a
// flipped target inverts the projection and passes false to SetWindingFlip. They must change
// together, because mirroring the image vertically reverses the winding of triangles and with it
// what culling removes.
void VKGfxDeviceBase::ApplyTargetOrientation()
{
    const RenderSurfaceBase* target = m_Graphics->GetRenderState().CurrentTarget();
    const bool flipped = target == nullptr || IsRenderSurfaceFlipped(*target);
    GfxDevice::SetInvertProjectionMatrix(flipped);
    m_Graphics->SetWindingFlip(!flipped);
}

GpuProgram* VKGfxDeviceBase::CreateGpuProgram(int programType, const uint8_t* compiled, uint32_t compiledSize, CreateGpuProgramOutput& output)
{
    return GfxDevice::CreateGpuProgram(programType, compiled, compiledSize, output);
}

// The renderer's factory makes programs with new: they go back the same way, not through the
// null device's labelled free, once the work recorded with them has completed. On this device
// every program the factory makes is a Vulkan one.
void VKGfxDeviceBase::DestroyGpuProgram(GpuProgram* program)
{
    // The graphics state and the recorded state drop the pointer before the program is given up,
    // so that neither refers to it after its release.
    GpuProgramVK* vulkan = static_cast<GpuProgramVK*>(program);
    m_Graphics->ForgetProgram(vulkan);
    if (m_Recorded != nullptr)
        m_Recorded->ForgetProgram(vulkan);
    ReleaseGpuProgramWhenUnused(vulkan);
}

void VKGfxDeviceBase::SetShadersPrepared(const PassProgramValues& values)
{
    // One Vulkan program holds every stage of the pass; it sits in the first stage with an entry.
    for (int stage = 0; stage < kShaderStageCompute; ++stage)
    {
        if (values.programs[stage] == nullptr)
            continue;
        GpuProgramVK* program = static_cast<GpuProgramVK*>(values.programs[stage]);
        // An unsupported program ends the search and falls through to the call that sets no
        // program, after which PrepareDraw refuses to draw.
        if (!program->IsSupported())
            break;
        if (m_ParameterTargets == nullptr)
            m_ParameterTargets = TOVAN_NEW(DeviceParameterTargets, kMemGfxDevice)(*this);
        // Parameters and values are taken at the program's own stage index, as the three arrays
        // belong together.
        m_Graphics->SetShaders(m_FenceValue, program, values.parameters[stage], values.values[stage], m_ConstantBuffers, m_ParameterTargets);
        return;
    }
    m_Graphics->SetShaders(m_FenceValue, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Id 0 means no buffer and is answered without a lookup.
VKGpuBuffer* VKGfxDeviceBase::FindSharedComputeBuffer(int32_t bufferId) const
{
    return m_SharedImages != nullptr && bufferId != 0 ? static_cast<VKGpuBuffer*>(m_SharedImages->FindComputeBuffer(uint32_t(bufferId))) : nullptr;
}

void VKGfxDeviceBase::BindBufferParameter(uint32_t word, int32_t bufferId)
{
    // An id without a buffer leaves the binding as it was.
    VKGpuBuffer* buffer = FindSharedComputeBuffer(bufferId);
    if (buffer == nullptr)
        return;
    // Barriers are not allowed inside a pass; host writes are visible to the work submitted after them.
    VKCommandBuffer* barriers = m_RecordingMode == kVKRecordingInsidePass ? nullptr : m_Current;
    // The stages come from the binding word, so a barrier can name the shaders that will read the
    // buffer.
    VKBufferResource* resource = buffer->UseResource(barriers, DescriptorBindingWord::PipelineStages(word), VK_ACCESS_SHADER_READ_BIT);
    if (resource != nullptr)
        m_Graphics->GetRenderState().descriptors.BindBuffer(*resource, word, m_Current);
}

void VKGfxDeviceBase::BindTextures(const GfxTextureBinding* textures, uint32_t count)
{
    // The default sampler is required up front because a texture in the list may have none of its
    // own.
    if (m_SharedImages == nullptr || m_SharedImages->GetDefaultSampler() == nullptr)
        return;
    VKSampler& defaultSampler = *m_SharedImages->GetDefaultSampler();
    // The images are taken for the command buffer the draws go into.
    if (count == 0 || RecordingCommandBuffer() == nullptr)
        return;
    // An attachment not in the sampling layout is moved there; inside a pass it can only be one
    // the pass renders into, which is not bound. Setting other targets ends the pass first.
    for (uint32_t i = 0; i < count; ++i)
    {
        // A texture that is not found is skipped silently here. If its place has nothing valid
        // bound, HasEveryTexture stops the draw in PrepareDraw.
        const VKTexture* texture = m_SharedImages->FindTexture(textures[i].textureId);
        if (texture == nullptr)
            continue;
        VKSampler& sampler = texture->GetSampler() != nullptr ? *texture->GetSampler() : defaultSampler;
        // unit carries a whole binding word with set, binding and stages, not a plain texture
        // unit.
        m_Graphics->GetRenderState().descriptors.BindTexture(*texture, uint32_t(textures[i].unit), sampler, *m_Current);
    }
}

bool VKGfxDeviceBase::IsShaderActive(int stage)
{
    // Translates the stage index to the kind the program is asked for: index 2 asks for kind 4 and
    // index 4 for kind 3. Indices outside 0 to 4 answer false before the table is read.
    static const int32_t kKinds[] = {1, 2, 4, 5, 3};
    return stage >= 0 && stage < 5 && m_Graphics->HasShaderStage(kKinds[stage]);
}

VertexDeclaration* VKGfxDeviceBase::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_Declarations != nullptr ? m_Declarations->GetVertexDeclaration(layout) : nullptr;
}

// A new Vulkan command buffer inherits neither dynamic state nor descriptor sets, so what was
// remembered as recorded no longer holds. The bound resources are kept, and the next Apply binds
// their sets again.
void VKGfxDeviceBase::ForgetRecordedState()
{
    m_Recorded->InvalidateDynamicState();
    m_Graphics->GetRenderState().descriptors.InvalidateSets();
}

// Writes the matrix at the program's main place for it and at the spare places. This only fills
// the constant buffers; PrepareDraw binds them later through BindAll, so the writes have to come
// first.
void VKGfxDeviceBase::WriteBuiltinMatrix(uint32_t index, const Matrix4x4f& matrix)
{
    const VKBuiltinMatrixEntry& entry = m_Graphics->GetBuiltinMatrix(index);
    if (!entry.present || m_ConstantBuffers == nullptr)
        return;
    const size_t bytes = sizeof(float) * 16;
    m_ConstantBuffers->Write(m_FenceValue, entry.constantBuffer, matrix.m_Data, bytes, size_t(entry.binding->location), false);
    for (uint32_t place = 0; place < kVKMatrixSpareCount; ++place)
    {
        // Spare places are filled from the front, so the first negative offset ends the list.
        const VKMatrixLocation& spare = m_Graphics->GetMatrixLocation(index, place);
        if (spare.offset < 0)
            break;
        m_ConstantBuffers->Write(m_FenceValue, spare.constantBuffer, matrix.m_Data, bytes, size_t(spare.offset), false);
    }
}

void VKGfxDeviceBase::ApplyBuiltinMatrices()
{
    // Entries: world, its inverse, view, its inverse, projection, view-projection.
    WriteBuiltinMatrix(0, m_Context.world);
    // The inverse is computed only when the program has a place for it. A world matrix that cannot
    // be inverted, such as one with a zero scale, gives an all-zero inverse.
    if (m_Graphics->GetBuiltinMatrix(1).present)
    {
        Matrix4x4f inverse;
        if (!m_Context.world.InvertGeneral(inverse))
            inverse.SetZero();
        WriteBuiltinMatrix(1, inverse);
    }
    // The camera's matrices are written every draw, not only when they changed: a threaded
    // client gathers the program's values from its own matrices, which lack this device's
    // orientation, and binding the program writes those into the same places. Unchanged bytes
    // cost a comparison.
    const BuiltinShaderParamValues& builtins = m_Context.builtins;
    WriteBuiltinMatrix(2, builtins.GetMatrix(kShaderMatView));
    WriteBuiltinMatrix(3, builtins.GetMatrix(kShaderMatInvView));
    WriteBuiltinMatrix(4, builtins.GetMatrix(kShaderMatProj));
    WriteBuiltinMatrix(5, builtins.GetMatrix(kShaderMatViewProj));
    // The program receives -1 when the projection is inverted and 1 otherwise. As with the spare
    // matrix places, the first negative offset ends the list.
    const float projectionSign = m_Context.invertProjection ? -1.0f : 1.0f;
    for (uint32_t place = 0; place < kVKProjectionParamsPlaces && m_ConstantBuffers != nullptr; ++place)
    {
        const VKMatrixLocation& location = m_Graphics->GetProjectionParamsLocation(place);
        if (location.offset < 0)
            break;
        m_ConstantBuffers->Write(m_FenceValue, location.constantBuffer, &projectionSign, sizeof(projectionSign), size_t(location.offset), false);
    }
    ClearMatricesChanged();
}

// Brings the state a draw depends on up to date and answers whether the draw may be recorded. On
// false the caller must record no draw, though some state may have changed already. On true the
// pipeline, dynamic state and descriptor sets have been dealt with, and the vertex and index
// buffers are left to the caller.
bool VKGfxDeviceBase::PrepareDraw(uint32_t topology, const uint32_t* strides, uint32_t streamCount, const VKVertexDeclaration* declaration)
{
    // Comes first because the tests after it and the command buffer fetched below depend on the
    // mode it sets up.
    EnterRecordingMode(kVKRecordingInsidePass);
    // Without a pass (no targets could be had) or a program there is nothing to draw with.
    if (m_Current == nullptr || m_RecordingMode != kVKRecordingInsidePass || !m_RenderPassState->IsInsidePass() || m_Graphics->GetProgram() == nullptr)
        return false;
    // Strides, declaration and topology are part of what a pipeline is made for, so they must be
    // set before ApplyDynamicStateAndPipeline chooses one.
    m_Graphics->SetVertexStreams(strides, streamCount, declaration);
    m_Graphics->SetTopology(uint8_t(topology));
    if (m_Graphics->GetProgram() != nullptr)
        ApplyBuiltinMatrices();
    // A texture the program reads without an image (not uploaded, or in a format the device
    // cannot make) would be a descriptor without an image: the draw is skipped, reported once.
    VKDescriptorState& descriptors = m_Graphics->GetRenderState().descriptors;
    uint32_t missingSet = 0, missingBinding = 0;
    if (!descriptors.HasEveryTexture(missingSet, missingBinding))
    {
        if (m_Graphics->GetProgram()->TakeMissingTextureReport())
            WarningStringFormat("Vulkan: a draw has no texture at set %u binding %u, which its program reads; it is skipped", missingSet,
                missingBinding);
        return false;
    }
    const VkCommandBuffer cmd = m_Current->GetOpenCommandBuffer();
    // Going on after a failure would record the draw with whatever pipeline was bound last.
    if (!m_Recorded->ApplyDynamicStateAndPipeline(cmd, m_Graphics->GetRenderState(), m_Passes))
        return false;
    // A slot the program writes with nothing usable in it would leave its descriptor unwritten.
    if (!m_Graphics->GetRenderState().BindRandomWriteTargets(*m_Graphics->GetProgram(), *m_Current, nullptr))
    {
        // Takes the same per-program report as a missing texture, so the two warnings share one
        // allowance.
        if (m_Graphics->GetProgram()->TakeMissingTextureReport())
            WarningString("Vulkan: a draw has no usable random-write target in a slot its program writes; it is skipped");
        return false;
    }
    // ApplyBuiltinMatrices has written this draw's matrices by now. BindAll enters the buffers
    // into the descriptor state, where Apply picks them up.
    if (m_ConstantBuffers != nullptr && !m_ConstantBuffers->BindAll(descriptors))
        return false;
    GpuProgramVK* program = m_Graphics->GetProgram();
    // Ties the program to the work of this fence, so that its release can wait for that work.
    program->StampLastUse(m_FenceValue);
    // Has to come last, because textures, random-write targets and constant buffers have all
    // changed the descriptor state by this point. The program itself is the cache that supplies
    // the sets.
    descriptors.Apply(cmd, *program);
    return true;
}

void VKGfxDeviceBase::BindStreams(VkBuffer indexBuffer, uint64_t indexOffset, const VkBuffer* vertexBuffers, const uint64_t* offsets, uint32_t streamCount,
    const VKVertexDeclaration* declaration, uint32_t neededChannels)
{
    const VkCommandBuffer cmd = m_Current->GetOpenCommandBuffer();
    // Remembers what was bound before, so that consecutive draws from the same buffers skip the
    // Vulkan call.
    VKBoundStreams& bound = m_Recorded->boundStreams;
    if (streamCount > 0 && !bound.SameVertexBuffers(0, streamCount, vertexBuffers, offsets))
        vkCmdBindVertexBuffers(cmd, 0, streamCount, vertexBuffers, offsets);
    // Channels the program reads but the streams lack come from the constant default values.
    const uint32_t present = declaration != nullptr ? declaration->channelMask : 0;
    // With needed channels 0b1011 and present channels 0b0011, channel 3 is missing. The default
    // buffer then goes into the slot after the last stream, which is slot 2 for two streams.
    if ((neededChannels & ~present) != 0 && m_DefaultVertexBuffer != VK_NULL_HANDLE &&
        !bound.SameVertexBuffers(streamCount, 1, &m_DefaultVertexBuffer, &m_DefaultVertexOffset))
        vkCmdBindVertexBuffers(cmd, streamCount, 1, &m_DefaultVertexBuffer, &m_DefaultVertexOffset);
    if (indexBuffer != VK_NULL_HANDLE)
        BindIndexBuffer(cmd, indexBuffer, indexOffset);
}

void VKGfxDeviceBase::BindIndexBuffer(VkCommandBuffer cmd, VkBuffer indexBuffer, uint64_t indexOffset)
{
    // Indices are bound as 16-bit values, and the offset is in bytes, so Vulkan requires it to be
    // a multiple of 2.
    if (!m_Recorded->boundStreams.SameIndexBuffer(indexBuffer, indexOffset))
        vkCmdBindIndexBuffer(cmd, indexBuffer, indexOffset, VK_INDEX_TYPE_UINT16);
}

void VKGfxDeviceBase::CountDraw(uint32_t topology, uint32_t elements, uint32_t vertices, uint32_t instances, bool firstOfBatch)
{
    GfxDeviceCounters& counters = GetFrameStats().counters;
    ++counters.drawCalls;
    // Ranges sent in one call form one batch but several draw calls: three ranges add 3 to
    // drawCalls and 1 to batches.
    if (firstOfBatch)
        ++counters.batches;
    // elements is the index count of an indexed draw and the vertex count otherwise. Lines and
    // points enter the triangle counter too, since PrimitivesOf counts them.
    counters.triangles += PrimitivesOf(topology, elements) * instances;
    counters.vertices += vertices * instances;
}

// device is the fallback for a thread without a current Vulkan device. The cast is unchecked, so
// the pointer must have been made from a VKGfxDeviceBase.
void VKGfxDeviceBase::DrawDynamicChunk(void* device, const VKDynamicVBODraw& draw)
{
    // Inside a graphics job the chunk is drawn into the job, on its worker device.
    VKGfxDeviceBase* current = GetCurrentVulkanDevice();
    (current != nullptr ? current : static_cast<VKGfxDeviceBase*>(device))->RecordDynamicDraw(draw);
}

void VKGfxDeviceBase::RecordDynamicDraw(const VKDynamicVBODraw& draw)
{
    if (draw.rangeCount == 0 || draw.ranges == nullptr || draw.buffers[0] == VK_NULL_HANDLE)
        return;
    // Quads reach Vulkan as triangle lists: each quad's four vertices, or its four indices,
    // become two triangles (a b c, a c d) in 16-bit indices of the frame's ring.
    const bool quads = draw.topology == kVKTopologyQuads;
    // Expanding indexed quads reads the indices on the CPU, so the Vulkan index buffer alone is
    // not enough and draw.indices is needed as well.
    const bool indexedQuads = quads && draw.indexBuffer != VK_NULL_HANDLE;
    if (indexedQuads && draw.indices == nullptr)
        return;
    if (!PrepareDraw(draw.topology, draw.strides, 1, draw.declaration))
        return;
    // One PrepareDraw serves all ranges, because they share topology, stride and declaration and
    // differ in their offsets and counts.
    const uint32_t needed = m_Graphics->GetProgram()->GetVertexChannelMask();
    const VkCommandBuffer cmd = m_Current->GetOpenCommandBuffer();
    for (uint32_t i = 0; i < draw.rangeCount; ++i)
    {
        const DynamicVBODrawRange& range = draw.ranges[i];
        // The range's start goes into the binding offset. The draws below can therefore pass 0 as
        // first vertex, and indices count from the range's own first vertex.
        const uint64_t vertexOffset = draw.offsets[0] + range.firstVertexOffset;
        if (quads)
        {
            // 16384 quads use 65536 vertices, and the last index, 65535, is the largest that 16
            // bits hold. Elements short of a full quad are dropped, so 11 give 2 quads.
            const uint32_t quadCount = std::min((indexedQuads ? range.indexCount : range.vertexCount) / 4, 16384u);
            if (quadCount == 0 || m_GeometryRing == nullptr)
                continue;
            // Four 16-bit indices take 8 bytes per quad. The sum is made in 64 bits so that it
            // cannot wrap, and a range that runs past the index data is skipped before it is read.
            if (indexedQuads && uint64_t(range.firstIndexOffset) + uint64_t(quadCount) * 8 > draw.indexBytes)
                continue;
            // Six 16-bit indices take 12 bytes per quad, so 100 quads need 1200 bytes. When the
            // ring has no memory to give, this range is left out and the loop goes on with the
            // next.
            const VKRingAllocation indices = m_GeometryRing->AllocateNoCommandBuffer(uint64_t(quadCount) * 12, m_FenceValue);
            if (indices.pointer == nullptr)
                continue;
            uint16_t* out = static_cast<uint16_t*>(indices.pointer);
            // firstIndexOffset is in bytes and is halved to step through 16-bit indices.
            if (indexedQuads)
                ExpandQuadIndices(out, draw.indices + range.firstIndexOffset / 2, quadCount * 4);
            else
                for (uint32_t q = 0; q < quadCount; ++q)
                {
                    // Quad 1 starts at vertex 4 and becomes the triangles 4 5 6 and 4 6 7.
                    const uint16_t first = uint16_t(4 * q);
                    const uint16_t quad[6] = {first, uint16_t(first + 1), uint16_t(first + 2), first, uint16_t(first + 2), uint16_t(first + 3)};
                    memcpy(out + 6 * q, quad, sizeof(quad));
                }
            // The bind offset already points at this range's indices in the ring, so the draw
            // starts at index 0.
            BindStreams(indices.buffer, indices.offset, draw.buffers, &vertexOffset, 1, draw.declaration, needed);
            vkCmdDrawIndexed(cmd, quadCount * 6, 1, 0, 0, 0);
            CountDraw(kVKTopologyQuads, quadCount * 6, range.vertexCount, 1, i == 0);
            continue;
        }
        // Decided per range: one without indices is drawn straight from its vertices even when the
        // chunk has an index buffer.
        const bool indexed = draw.indexBuffer != VK_NULL_HANDLE && range.indexCount > 0;
        BindStreams(indexed ? draw.indexBuffer : VK_NULL_HANDLE, draw.indexOffset + range.firstIndexOffset, draw.buffers, &vertexOffset, 1,
            draw.declaration, needed);
        if (indexed)
            vkCmdDrawIndexed(cmd, range.indexCount, 1, 0, 0, 0);
        else
            vkCmdDraw(cmd, range.vertexCount, 1, 0, 0);
        CountDraw(draw.topology, indexed ? range.indexCount : range.vertexCount, range.vertexCount, 1, i == 0);
    }
}

// Relies on PrepareDraw and BindStreams having run for the same command buffer. The pipeline was
// chosen with the first range's topology, so the ranges of one call must share it.
void VKGfxDeviceBase::RecordRanges(bool indexed, const DrawBuffersRange* ranges, int rangeCount)
{
    const VkCommandBuffer cmd = m_Current->GetOpenCommandBuffer();
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        const uint32_t instances = InstancesOf(range.instanceCount);
        // firstIndexByte is a byte position, so 300 becomes index 150. Vulkan adds baseVertex to
        // each index, which lets ranges use small indices over different parts of the vertex data.
        if (indexed)
            vkCmdDrawIndexed(cmd, range.indexCount, instances, range.firstIndexByte / 2, range.baseVertex, 0);
        else
            vkCmdDraw(cmd, range.vertexCount, instances, range.firstVertex, 0);
        CountDraw(range.topology, indexed ? range.indexCount : range.vertexCount, range.vertexCount, instances, i == 0);
    }
}

void VKGfxDeviceBase::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
    VertexDeclaration* declaration)
{
    // The stream count is bounded because the local arrays below hold kVKVertexStreamCount
    // entries.
    if (ranges == nullptr || rangeCount <= 0 || streamCount < 0 || streamCount > int(kVKVertexStreamCount))
        return;
    const VKVertexDeclaration* vulkanDeclaration = ToVKVertexDeclaration(declaration);
    VkBuffer buffers[kVKVertexStreamCount] = {};
    uint64_t offsets[kVKVertexStreamCount] = {};
    uint32_t strides[kVKVertexStreamCount] = {};
    if (!GatherStreams(streams, streamCount, buffers, strides, m_Current))
        return;
    VKGpuBuffer* index = ToVKGpuBuffer(indexBuffer);
    const VkBuffer indexHandle = index != nullptr ? index->UseForDraw(m_Current) : VK_NULL_HANDLE;
    // An index buffer with nothing behind it drops the draw. Otherwise the null handle would turn
    // it into a draw without indices, reading the vertices in storage order.
    if (index != nullptr && indexHandle == VK_NULL_HANDLE)
        return;
    if (!PrepareDraw(ranges[0].topology, strides, uint32_t(streamCount), vulkanDeclaration))
        return;
    const uint32_t needed = m_Graphics->GetProgram()->GetVertexChannelMask();
    // The offsets stay 0 because each range carries its own start in firstVertex, or in baseVertex
    // and firstIndexByte.
    BindStreams(indexHandle, 0, buffers, offsets, uint32_t(streamCount), vulkanDeclaration, needed);
    RecordRanges(indexHandle != VK_NULL_HANDLE, ranges, rangeCount);
}

// Takes plain Vulkan handles, so unlike DrawBuffers it marks no buffer as used; the caller has to
// keep them alive until the GPU is done. The caller also names the needed channels instead of the
// program being asked.
void VKGfxDeviceBase::DrawRawBuffers(VkBuffer indexBuffer, uint64_t indexOffset, const VkBuffer* vertexBuffers, const uint32_t* strides, const uint64_t* offsets,
    int streamCount, const DrawBuffersRange* ranges, int rangeCount, const VKVertexDeclaration* declaration, uint32_t neededChannels)
{
    if (ranges == nullptr || rangeCount <= 0 || streamCount < 0 || streamCount > int(kVKVertexStreamCount))
        return;
    if (!PrepareDraw(ranges[0].topology, strides, uint32_t(streamCount), declaration))
        return;
    BindStreams(indexBuffer, indexOffset, vertexBuffers, offsets, uint32_t(streamCount), declaration, neededChannels);
    RecordRanges(indexBuffer != VK_NULL_HANDLE, ranges, rangeCount);
}

void VKGfxDeviceBase::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset,
    int topology, VertexDeclaration* declaration)
{
    VKGpuBuffer* arguments = ToVKGpuBuffer(argsBuffer);
    // The argument buffer is tested before PrepareDraw, so that no state is recorded for a draw
    // that has no arguments to read.
    if (arguments == nullptr || arguments->GetResource() == nullptr || streamCount < 0 || streamCount > int(kVKVertexStreamCount))
        return;
    const VKVertexDeclaration* vulkanDeclaration = ToVKVertexDeclaration(declaration);
    VkBuffer buffers[kVKVertexStreamCount] = {};
    uint64_t offsets[kVKVertexStreamCount] = {};
    uint32_t strides[kVKVertexStreamCount] = {};
    if (!GatherStreams(streams, streamCount, buffers, strides, m_Current))
        return;
    VKGpuBuffer* index = ToVKGpuBuffer(indexBuffer);
    const VkBuffer indexHandle = index != nullptr ? index->UseForDraw(m_Current) : VK_NULL_HANDLE;
    if (!PrepareDraw(uint32_t(topology), strides, uint32_t(streamCount), vulkanDeclaration))
        return;
    BindStreams(indexHandle, 0, buffers, offsets, uint32_t(streamCount), vulkanDeclaration, m_Graphics->GetProgram()->GetVertexChannelMask());
    const VkBuffer args = arguments->UseForDraw(m_Current);
    // A single command is read at argsOffset, so the stride of 0 is not used to reach another one.
    if (indexHandle != VK_NULL_HANDLE)
        vkCmdDrawIndexedIndirect(m_Current->GetOpenCommandBuffer(), args, argsOffset, 1, 0);
    else
        vkCmdDrawIndirect(m_Current->GetOpenCommandBuffer(), args, argsOffset, 1, 0);
    // The vertex and instance counts lie in a GPU buffer and are unknown here, so the statistics
    // gain a draw call but no primitives.
    ++GetFrameStats().counters.drawCalls;
}

void VKGfxDeviceBase::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    // No streams are passed, so the vertex shader has to work from the vertex and instance index.
    if (vertexCount <= 0 || !PrepareDraw(uint32_t(topology), nullptr, 0, nullptr))
        return;
    // A negative count becomes 0 before the cast, which would otherwise make it huge, and
    // InstancesOf then turns it into 1.
    const uint32_t instances = InstancesOf(instanceCount < 0 ? 0 : uint32_t(instanceCount));
    vkCmdDraw(m_Current->GetOpenCommandBuffer(), uint32_t(vertexCount), instances, 0, 0);
    CountDraw(uint32_t(topology), uint32_t(vertexCount), uint32_t(vertexCount), instances, true);
}

void VKGfxDeviceBase::DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex)
{
    // Both values are cast to unsigned below, where a negative one would become a huge count or
    // start.
    if (indexCount <= 0 || firstIndex < 0)
        return;
    VKGpuBuffer* index = ToVKGpuBuffer(indexBuffer);
    const VkBuffer indexHandle = index != nullptr ? index->UseForDraw(m_Current) : VK_NULL_HANDLE;
    if (!PrepareDraw(uint32_t(topology), nullptr, 0, nullptr))
        return;
    const VkCommandBuffer cmd = m_Current->GetOpenCommandBuffer();
    if (indexHandle != VK_NULL_HANDLE)
        BindIndexBuffer(cmd, indexHandle, 0);
    const uint32_t instances = InstancesOf(instanceCount < 0 ? 0 : uint32_t(instanceCount));
    // firstIndex counts indices and not bytes, so it is not halved as in RecordRanges.
    vkCmdDrawIndexed(cmd, uint32_t(indexCount), instances, uint32_t(firstIndex), 0, 0);
    // The number of vertices behind the indices is not known here, so the vertex statistics get 0.
    CountDraw(uint32_t(topology), uint32_t(indexCount), 0, instances, true);
}

void VKGfxDeviceBase::DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset)
{
    VKGpuBuffer* arguments = FindSharedComputeBuffer(args);
    // PrepareDraw stands last in the condition, so it does not run when there is no argument
    // buffer.
    if (arguments == nullptr || arguments->GetResource() == nullptr || !PrepareDraw(uint32_t(topology), nullptr, 0, nullptr))
        return;
    vkCmdDrawIndirect(m_Current->GetOpenCommandBuffer(), arguments->UseForDraw(m_Current), offset, 1, 0);
    ++GetFrameStats().counters.drawCalls;
}

void VKGfxDeviceBase::DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID args, uint32_t offset)
{
    VKGpuBuffer* arguments = FindSharedComputeBuffer(args);
    VKGpuBuffer* index = ToVKGpuBuffer(indexBuffer);
    if (arguments == nullptr || arguments->GetResource() == nullptr || index == nullptr || !PrepareDraw(uint32_t(topology), nullptr, 0, nullptr))
        return;
    const VkCommandBuffer cmd = m_Current->GetOpenCommandBuffer();
    const VkBuffer indexHandle = index->UseForDraw(m_Current);
    // The state PrepareDraw recorded stays in the command buffer; only the draw itself is left
    // out.
    if (indexHandle == VK_NULL_HANDLE)
        return;
    BindIndexBuffer(cmd, indexHandle, 0);
    // The index binding above starts at byte 0, so the first index stored in the arguments counts
    // from the start of the buffer.
    vkCmdDrawIndexedIndirect(cmd, arguments->UseForDraw(m_Current), offset, 1, 0);
    ++GetFrameStats().counters.drawCalls;
}
