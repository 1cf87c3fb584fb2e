/*
 * Turns what the engine sets between draws into Vulkan commands. Setters on VKGraphicsState write
 * the wanted VKRenderState: pipeline choices go into its key, rectangles are flipped for the
 * current target, and SetShaders installs a program's layouts and finds where it reads its
 * matrices. At a draw, ApplyDynamicStateAndPipeline runs on a second VKRenderState that mirrors
 * the command buffer, records where the two differ and updates the mirror. The mirror is right
 * only while it matches that command buffer, so Reset and InvalidateDynamicState exist to make it
 * forget.
 */
#include "Runtime/GfxDevice/vulkan/VKGraphicsState.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

bool IsRenderSurfaceFlipped(const RenderSurfaceBase& surface)
{
    return surface.backBuffer;
}

// Works on a copy and changes only the vertical placement: a rectangle at y 10 with height 100 in
// a target 720 high ends up at y 610.
RectInt FlipRectangle(const RectInt& rect, int32_t height)
{
    RectInt flipped = rect;
    FlipRectVertically(flipped.y, flipped.height, height);
    return flipped;
}

VKRenderState::VKRenderState()
{
    // Clears padding as well as fields, because keys are compared byte for byte and stray padding
    // would make equal keys differ.
    memset(&key, 0, sizeof(key));
    key.forcedCullMode = kVKNoForcedCull;
}

// The key's render pass description, mode bits, strides, vertex declaration and specialization
// mask survive, as does the stored pass setup.
void VKRenderState::Reset()
{
    key.program = nullptr;
    key.blend = nullptr;
    key.raster = nullptr;
    key.depth = nullptr;
    key.stencil = nullptr;
    key.topology = 0;
    key.depthBiasOffset = 0.0f;
    key.slopeDepthBiasOffset = 0.0f;
    // Drops the low three bits and keeps the upper five, so 0xFF becomes 0xF8.
    key.renderPassBits &= uint8_t(~7u);
    key.forcedCullMode = kVKNoForcedCull;
    viewport = RectInt();
    scissor = RectInt();
    flags = 0;
    // With no bound pipeline the next apply cannot take its early return, so boundKey may keep its
    // old bytes.
    boundPipeline = VK_NULL_HANDLE;
    boundStreams.Forget();
    stencilReference = 0xFFFFFFFFu;
    for (VKRandomWriteSlot& slot : randomWrites)
        slot = VKRandomWriteSlot();
    hasRandomWrites = false;
    descriptors.Reset();
}

// Unlike Reset, this leaves the key, the random-write slots and the descriptors alone and forgets
// only what was recorded on a command buffer.
void VKRenderState::InvalidateDynamicState()
{
    viewport = RectInt();
    scissor = RectInt();
    stencilReference = 0xFFFFFFFFu;
    flags = 0;
    boundPipeline = VK_NULL_HANDLE;
    boundStreams.Forget();
}

bool VKBoundStreams::SameVertexBuffers(uint32_t first, uint32_t count, const VkBuffer* buffers, const uint64_t* offsets)
{
    // A range past the end is neither compared nor stored, and false makes it count as not bound.
    // With nine slots, first 8 and count 2 reach 10 and are refused.
    if (first + count > kSlots)
        return false;
    bool same = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The comparison has to come before the two stores below, which overwrite the slot. The
        // loop carries on after a mismatch so that the whole range is up to date when it returns.
        same = same && vertexBuffers[first + i] == buffers[i] && vertexOffsets[first + i] == offsets[i];
        vertexBuffers[first + i] = buffers[i];
        vertexOffsets[first + i] = offsets[i];
    }
    return same;
}

bool VKBoundStreams::SameIndexBuffer(VkBuffer buffer, uint64_t offset)
{
    const bool same = indexBuffer == buffer && indexOffset == offset;
    indexBuffer = buffer;
    indexOffset = offset;
    return same;
}

void VKRenderState::SetRenderTargets(const RenderPassSetup& pass)
{
    // ReapplyRectsForTarget passes this state's own setup, which needs no copy, only the
    // description built again.
    if (&pass != &setup)
        setup = pass;
    BuildCompatibleRenderPassDescription(key.renderPass, setup);
    // Clearing the subpass bits makes the first subpass current.
    key.modeBits &= uint8_t(~kVKModeSubpassMask);
}

const RenderSurfaceBase* VKRenderState::CurrentTarget() const
{
    return RenderPassSetupTarget(setup);
}

const RenderSurfaceBase* RenderPassSetupTarget(const RenderPassSetup& setup)
{
    if (setup.subPasses.empty())
        return nullptr;
    const SubPassDesc& last = setup.subPasses.back();
    // A last subpass with colours {2, 3} gives attachment 2, and one without colours gives the
    // depth attachment. A negative first colour does not fall back to depth: the check below
    // returns null.
    const int32_t index = !last.colorAttachments.empty() ? last.colorAttachments[0] : setup.depthAttachment;
    if (index < 0 || size_t(index) >= setup.attachments.size())
        return nullptr;
    return setup.attachments[size_t(index)].surface;
}

// Gives 0 when the pass has no attachments or the first one has no surface.
int32_t VKRenderState::TargetHeight() const
{
    return !setup.attachments.empty() && setup.attachments[0].surface != nullptr ? setup.attachments[0].surface->height : 0;
}

namespace
{
bool SameRect(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
}

// Called on the mirror, with the engine's state as wanted. Dynamic state is recorded before the
// pipeline is looked up, so it stays recorded and remembered even when this returns false.
bool VKRenderState::ApplyDynamicStateAndPipeline(VkCommandBuffer cmd, const VKRenderState& wanted, VKRenderPassCache& passes)
{
    // Takes over the scissor bit alone; the mirror's other flags keep their values.
    flags = uint8_t((flags & ~kVKScissorEnabled) | (wanted.flags & kVKScissorEnabled));
    if (!SameRect(scissor, wanted.scissor))
    {
        // The extent is unsigned, so a negative size is raised to 0 first; a width of -5 would
        // otherwise become 4294967291.
        const VkRect2D rect = {{wanted.scissor.x, wanted.scissor.y}, {uint32_t(std::max(0, wanted.scissor.width)), uint32_t(std::max(0, wanted.scissor.height))}};
        vkCmdSetScissor(cmd, 0, 1, &rect);
        scissor = wanted.scissor;
    }
    if (!SameRect(viewport, wanted.viewport))
    {
        const VkViewport rect = {float(wanted.viewport.x), float(wanted.viewport.y), float(wanted.viewport.width), float(wanted.viewport.height), 0.0f, 1.0f};
        vkCmdSetViewport(cmd, 0, 1, &rect);
        viewport = wanted.viewport;
    }
    if (stencilReference != wanted.stencilReference)
    {
        vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, wanted.stencilReference);
        stencilReference = wanted.stencilReference;
    }
    // Keys are compared as whole records, so equal bytes are the same pipeline.
    if (boundPipeline != VK_NULL_HANDLE && std::memcmp(&boundKey, &wanted.key, sizeof(VKPipelineKey)) == 0)
        return true;
    // The key holds a const pointer, while GetPipeline is called on a non-const program.
    GpuProgramVK* program = const_cast<GpuProgramVK*>(wanted.key.program);
    const VkPipeline pipeline = program != nullptr ? program->GetPipeline(wanted.key, passes) : VK_NULL_HANDLE;
    // Leaves boundPipeline and boundKey as they were, since the command buffer still has the
    // earlier pipeline.
    if (pipeline == VK_NULL_HANDLE)
        return false;
    // Different keys can lead to the same pipeline; then only the remembered key changes and no
    // bind is recorded.
    if (pipeline != boundPipeline)
    {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        boundPipeline = pipeline;
    }
    // A byte copy carries the padding along, which the memcmp above depends on.
    std::memcpy(&boundKey, &wanted.key, sizeof(VKPipelineKey));
    return true;
}

void VKRenderState::ForgetProgram(const GpuProgramVK* program)
{
    // Null also stands for no program in a key, so it must not be matched against the fields
    // below.
    if (program == nullptr)
        return;
    if (key.program == program)
        key.program = nullptr;
    // This concerns the mirror, where boundKey is filled in, while key.program above matters in
    // the state the setters write. Each of the two states therefore needs its own call.
    if (boundKey.program == program)
    {
        boundPipeline = VK_NULL_HANDLE;
        std::memset(&boundKey, 0, sizeof(boundKey));
    }
}

// Goes through all slots even after one fails, so whatever can be bound is bound and the result
// only reports that something was lacking.
bool VKRenderState::BindRandomWriteTargets(const GpuProgramVK& program, VKCommandBuffer& cmd, VKCommandBuffer* barriers)
{
    const uint32_t readWrite = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    const uint32_t* words = program.GetRandomWriteWords();
    bool bound = true;
    for (uint32_t slot = 0; slot < kVKRandomWriteTargetCount && slot < kVKRandomWriteSlots; ++slot)
    {
        // A graphics program's words always name a stage: 0 is a slot it does not declare.
        const uint32_t word = words[slot];
        if (word == 0)
            continue;
        const VKRandomWriteSlot& target = randomWrites[slot];
        if (target.kind == kVKRandomWriteTexture)
        {
            VKImage* image = target.texture->GetImage(cmd);
            // The running result stands last in the condition so that an earlier failure does not
            // skip binding this image.
            bound = image != nullptr && descriptors.BindStorageImage(*image, word, cmd) && bound;
        }
        else if (target.kind == kVKRandomWriteBuffer)
        {
            // The slot's word also says which stages use it, and the barrier is asked for just
            // those.
            const uint32_t stages = DescriptorBindingWord::PipelineStages(word);
            VKBufferResource* resource = target.buffer->UseResource(barriers, stages, readWrite);
            if (resource != nullptr)
                descriptors.BindBuffer(*resource, word, &cmd);
            bound = resource != nullptr && bound;
            // The counter is optional: a buffer without one, or a counter that cannot be used,
            // does not turn the result false.
            if (target.buffer->GetCounter() != nullptr)
                if (VKBufferResource* counter = target.buffer->UseCounter(barriers, stages, readWrite))
                    descriptors.BindBuffer(*counter, word + 1, &cmd);
        }
        else
            bound = false;
    }
    return bound;
}

VKGraphicsState::VKGraphicsState() = default;

void VKGraphicsState::ForgetProgram(const GpuProgramVK* program)
{
    // Runs before the early return because the render state can hold the program in its keys even
    // when it is not the bound one here.
    m_RenderState.ForgetProgram(program);
    if (program == nullptr || m_Program != program)
        return;
    // The matrix entries point into the parameter tables, so they are cleared together with both
    // pointers.
    m_Program = nullptr;
    m_Parameters = nullptr;
    for (VKBuiltinMatrixEntry& entry : m_Builtins)
        entry = VKBuiltinMatrixEntry();
}

void VKGraphicsState::SetModeBit(uint8_t bit, bool on)
{
    uint8_t& bits = m_RenderState.key.modeBits;
    bits = on ? uint8_t(bits | bit) : uint8_t(bits & ~bit);
}

// The state object is part of the pipeline key but the reference is dynamic, so changing only the
// reference needs no other pipeline.
void VKGraphicsState::SetStencilState(const VKStencilState* state, uint32_t reference)
{
    m_RenderState.key.stencil = state;
    m_RenderState.stencilReference = reference;
}

void VKGraphicsState::SetSRGBWrite(bool enabled)
{
    uint8_t& flags = m_RenderState.flags;
    flags = enabled ? uint8_t(flags | kVKSRGBWrite) : uint8_t(flags & ~kVKSRGBWrite);
}

void VKGraphicsState::SetWireframe(bool wireframe)
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    // Without the capability the request is dropped and the mode bit keeps its value.
    if (caps == nullptr || !caps->vk.hasWireframe)
        return;
    SetModeBit(kVKModeWireframe, wireframe);
}

// Both offsets are key fields, so each new pair of values makes a different key and a pipeline
// look-up at the next draw.
void VKGraphicsState::SetDepthBiasOffset(float bias, float slopeBias)
{
    m_RenderState.key.depthBiasOffset = bias;
    m_RenderState.key.slopeDepthBiasOffset = slopeBias;
}

void VKGraphicsState::SetVertexStreams(const uint32_t* strides, uint32_t count, const VKVertexDeclaration* declaration)
{
    VKPipelineKey& key = m_RenderState.key;
    // Writes every stream so that strides of an earlier mesh cannot linger in the key. Strides
    // {12, 8} with count 2 give 12, 8 and then zeros; a null array gives all zeros.
    for (uint32_t stream = 0; stream < kVKVertexStreamCount; ++stream)
        key.strides[stream] = stream < count && strides != nullptr ? uint16_t(strides[stream]) : 0;
    key.vertexDeclaration = declaration;
}

RectInt VKGraphicsState::FlipForTarget(const RectInt& rect) const
{
    const RenderSurfaceBase* target = m_RenderState.CurrentTarget();
    if (target == nullptr || !IsRenderSurfaceFlipped(*target))
        return rect;
    return FlipRectangle(rect, m_RenderState.TargetHeight());
}

void VKGraphicsState::SetViewport(const RectInt& rect)
{
    // Kept unflipped so that ReapplyRectsForTarget can translate it again; storing the flipped one
    // would flip it twice.
    m_Viewport = rect;
    m_RenderState.viewport = FlipForTarget(rect);
    // While the scissor is off it follows the viewport, because the apply step records a scissor
    // rectangle whether or not the engine enabled one.
    if ((m_RenderState.flags & kVKScissorEnabled) == 0)
        m_RenderState.scissor = m_RenderState.viewport;
}

void VKGraphicsState::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_RenderState.flags |= kVKScissorEnabled;
    m_RenderState.scissor = FlipForTarget(rect);
}

void VKGraphicsState::DisableScissor()
{
    m_RenderState.flags &= uint8_t(~kVKScissorEnabled);
    // Copies the viewport already translated for the target, so no flip is needed here.
    m_RenderState.scissor = m_RenderState.viewport;
}

void VKGraphicsState::ReapplyRectsForTarget()
{
    const RenderSurfaceBase* target = m_RenderState.CurrentTarget();
    // Rectangles of an unflipped target do not depend on its height, so nothing is redone.
    if (target == nullptr || !IsRenderSurfaceFlipped(*target))
        return;
    // With the scissor off this call also renews the scissor; with it on, the scissor has to be
    // translated separately below.
    SetViewport(m_Viewport);
    if ((m_RenderState.flags & kVKScissorEnabled) != 0)
        SetScissorRect(m_Scissor);
    m_RenderState.SetRenderTargets(m_RenderState.setup);
}

void VKGraphicsState::SetShaders(uint64_t fenceValue, GpuProgramVK* program, const GpuProgramParameters* parameters, const uint8_t* values,
    VKConstantBufferSet* buffers, VKParameterTargets* targets)
{
    m_RenderState.key.program = program;
    m_Program = program;
    m_Parameters = parameters;
    // Cleared even when the parameters are null, so no entry of the previous program stays marked
    // present.
    for (VKBuiltinMatrixEntry& entry : m_Builtins)
        entry = VKBuiltinMatrixEntry();
    if (parameters != nullptr)
    {
        for (uint32_t matrix = 0; matrix < kVKBuiltinMatrixCount; ++matrix)
        {
            // Points into the caller's tables, which must therefore outlive this binding, until
            // another SetShaders or ForgetProgram replaces it.
            m_Builtins[matrix].binding = &parameters->builtinMatrices[matrix];
            m_Builtins[matrix].present = parameters->builtinMatrices[matrix].location >= 0;
        }
        // Needs m_Parameters and the present marks set above.
        ResolveBuiltinMatrixLocations();
    }
    // Without a program the layouts, the push-constant word and the buffers stay as they were.
    if (program == nullptr || parameters == nullptr)
        return;
    VKDescriptorState& descriptors = m_RenderState.descriptors;
    // Comes before ApplyParameters, which is handed the same buffers and fence value to put the
    // values in.
    if (buffers != nullptr)
        buffers->Prepare(fenceValue, *parameters, program->GetTotalConstantBufferSize());
    for (uint32_t set = 0; set < program->GetSetCount(); ++set)
    {
        const VkDescriptorSetLayout layout = program->GetSetLayout(set);
        if (layout != VK_NULL_HANDLE)
            descriptors.SetSetLayout(set, layout, program->GetSetBindingTypes(set), program->GetSetTypeCounts(set), program->GetHighestBinding(set));
        else
            descriptors.SetSetLayout(set, VK_NULL_HANDLE, nullptr, nullptr, 0);
    }
    descriptors.SetPipelineLayout(program->GetPipelineLayout(), program->GetSetCount());
    if (buffers != nullptr)
        program->ApplyParameters(*parameters, *buffers, fenceValue, values, targets, m_RenderState.key.specializationMask);
    descriptors.SetPushConstantWord(program->GetPushConstantWord());
}

bool VKGraphicsState::HasShaderStage(int32_t kind) const
{
    // Indexed by shader kind, so kind 4 gives the hull stage. Entry 0 only fills the gap, as kinds
    // below 1 are turned away.
    static const int32_t kStages[] = {-1, kVKStageVertex, kVKStageFragment, kVKStageGeometry, kVKStageHull, kVKStageDomain};
    if (m_Program == nullptr || kind < 1 || kind > 5)
        return false;
    return m_Program->HasStage(kStages[kind]);
}

void VKGraphicsState::ResolveBuiltinMatrixLocations()
{
    // "_ProjectionParams".x says whether the projection is inverted: the device's own answer
    // (see VKGfxDeviceBase::ApplyTargetOrientation), which values gathered elsewhere lack.
    static const int32_t s_ProjectionParamsName = FastPropertyName::FromName("_ProjectionParams").index;
    uint32_t places = 0;
    // Resetting all places first gives the list its closing -1 wherever it holds fewer than the
    // maximum.
    for (VKMatrixLocation& place : m_ProjectionParams)
        place = VKMatrixLocation();
    for (size_t k = 0; k < m_Parameters->constantBuffers.size() && places < kVKProjectionParamsPlaces; ++k)
        for (const ValueParameter& member : m_Parameters->constantBuffers[k].valueParameters)
            if (member.nameId == s_ProjectionParamsName && member.index >= 0 && places < kVKProjectionParamsPlaces)
                m_ProjectionParams[places++] = VKMatrixLocation{member.index, int32_t(k)};

    // A constant buffer is named by its size and name id, as the matrix records name theirs.
    auto bufferIndex = [this](int32_t key) {
        for (size_t k = 0; k < m_Parameters->constantBuffers.size(); ++k)
        {
            const ConstantBufferInfo& buffer = m_Parameters->constantBuffers[k];
            // Size goes in the upper 16 bits and name id below: size 256 with name id 5 gives
            // 16777221. Where two buffers share a key, the first one is taken.
            if (int32_t((uint32_t(buffer.size) << 16) | uint32_t(buffer.nameId)) == key)
                return int32_t(k);
        }
        return -1;
    };
    for (uint32_t matrix = 0; matrix < kVKBuiltinMatrixCount; ++matrix)
    {
        VKBuiltinMatrixEntry& entry = m_Builtins[matrix];
        // Places of an absent matrix are left from an earlier program, so readers have to check
        // the present mark before using them.
        if (!entry.present)
            continue;
        entry.constantBuffer = bufferIndex(entry.binding->constantBufferKey);
        for (uint32_t place = 0; place < kVKMatrixSpareCount; ++place)
        {
            const BuiltinMatrixSpare& spare = m_Parameters->builtinMatrixSpares[matrix][place];
            if (spare.location < 0)
            {
                // Entries after this mark may be stale, so a reader must stop here. A list that
                // fills all kVKMatrixSpareCount places has no mark and ends by its count.
                m_MatrixLocations[matrix][place].offset = -1;
                break;
            }
            m_MatrixLocations[matrix][place] = VKMatrixLocation{spare.location, bufferIndex(spare.constantBufferKey)};
        }
    }
}

void VKGraphicsState::SetRandomWriteTargetTexture(uint32_t slot, VKTexture* texture)
{
    // A refused call leaves the slot's earlier target in place; emptying slots is left to
    // ClearRandomWriteTargets.
    if (slot >= kVKRandomWriteTargetCount || texture == nullptr)
        return;
    m_RenderState.randomWrites[slot] = VKRandomWriteSlot{kVKRandomWriteTexture, texture, nullptr};
    m_RenderState.hasRandomWrites = true;
}

void VKGraphicsState::SetRandomWriteTargetBuffer(uint32_t slot, VKGpuBuffer* buffer)
{
    if (slot >= kVKRandomWriteTargetCount || buffer == nullptr)
        return;
    m_RenderState.randomWrites[slot] = VKRandomWriteSlot{kVKRandomWriteBuffer, nullptr, buffer};
    m_RenderState.hasRandomWrites = true;
}

void VKGraphicsState::ClearRandomWriteTargets()
{
    for (VKRandomWriteSlot& slot : m_RenderState.randomWrites)
        slot = VKRandomWriteSlot();
    m_RenderState.hasRandomWrites = false;
}

// Does not go through the setters: the two rectangles are stored as the unflipped originals, while
// the captured state brings its own, already translated for the target.
void VKGraphicsState::InitFromSnapshot(const RectInt& viewport, const RectInt& scissor, const VKRenderState& captured)
{
    m_Viewport = viewport;
    m_Scissor = scissor;
    m_Program = nullptr;
    m_Parameters = nullptr;
    // The descriptor state's copy keeps this state's own bind point.
    m_RenderState = captured;
}
