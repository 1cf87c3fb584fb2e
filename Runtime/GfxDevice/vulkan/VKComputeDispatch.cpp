// Compute programs on the main Vulkan device: their creation from a kernel's SPIR-V, the constant
// buffers and resources a dispatch binds through the compute descriptor state, and dispatches,
// all recorded outside render passes on the current command buffer.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/ComputeTypes.h"
#include "Runtime/GfxDevice/vulkan/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

namespace
{
const uint32_t kAccessShaderRead = VK_ACCESS_SHADER_READ_BIT;
const uint32_t kAccessShaderReadWrite = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
// A random-write binding with this bit names a texture; the rest is its binding word.
const uint32_t kRandomWriteTextureBit = 0x80000000u;

// The cast is unchecked, so the handle must come from CreateComputeProgram. A null object stays
// null, and the callers test for it.
ComputeProgramVK* ToProgram(ComputeProgramHandle handle) { return static_cast<ComputeProgramVK*>(handle.object); }
}

// On failure the handle carries a null object. It can still be passed on: dispatching it does
// nothing and destroying it is harmless.
ComputeProgramHandle VKGfxDevice::CreateComputeProgram(const ComputeProgramCode& code)
{
    ComputeProgramHandle handle;
    handle.object = CreateComputeProgramVK(m_OwnContext.device, code.bytes, code.size);
    if (handle.object == nullptr)
        ErrorString("Vulkan: a compute kernel's code is no usable SPIR-V compute module");
    return handle;
}

// Compares the fence value that BeginComputeDispatch stored with the completed count: a program
// last dispatched under 12 while the count is 10 makes the device finish first. The caller's
// handle is nulled, so destroying it a second time does nothing.
void VKGfxDevice::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ComputeProgramVK* vulkan = ToProgram(program);
    // Work recorded with its pipeline may not even be submitted yet: it runs to the end first.
    if (vulkan != nullptr && vulkan->GetLastDispatchFence() > VKFencePool::GetCompletedCount())
        FinishRendering();
    delete vulkan;
    program.object = nullptr;
}

// Copies the constants of a kernel into fresh pieces of the uniform ring and binds those pieces.
// The invalidation stands before the early return, so an update without buffers goes through it
// too.
void VKGfxDevice::UpdateComputeConstantBuffers(ComputeConstantBufferSet& buffers)
{
    m_ComputeDescriptors->InvalidateUniformBuffers();
    EnterRecordingMode(kVKRecordingOutsidePass);
    if (buffers.count <= 0 || m_Current == nullptr)
        return;
    AcquireWhenDue();
    const int32_t count = buffers.count < kMaxComputeConstantBuffers ? buffers.count : kMaxComputeConstantBuffers;
    for (int32_t i = 0; i < count; ++i)
    {
        // A binding of -1 or a size of 0 marks an entry with nothing to bind. Counts above
        // kMaxComputeConstantBuffers are cut off before the loop.
        if (buffers.bindings[i] == -1 || buffers.sizes[i] == 0)
            continue;
        const VKRingAllocation allocation = m_UniformRing->Allocate(buffers.sizes[i], m_Current, m_FenceValue);
        // If the ring has no room, this buffer is not bound here and the others still are.
        if (allocation.pointer == nullptr)
            continue;
        if (buffers.data != nullptr)
            memcpy(allocation.pointer, buffers.data + buffers.offsets[i], buffers.sizes[i]);
        else
            memset(allocation.pointer, 0, buffers.sizes[i]);
        const VkDescriptorBufferInfo info = {allocation.buffer, allocation.offset, buffers.sizes[i]};
        m_ComputeDescriptors->BindUniformBuffer(info, uint32_t(buffers.bindings[i]), allocation.pointer);
    }
}

// Binds one buffer for the stages named in its binding word. UseResource gets the command buffer,
// stages and access before the descriptor is set, and an unknown id or a null resource leaves the
// binding as it was.
void VKGfxDevice::BindComputeBuffer(int32_t id, uint32_t word, uint32_t access, bool withCounter)
{
    VKGpuBuffer* buffer = FindSharedComputeBuffer(id);
    if (buffer == nullptr)
        return;
    const uint32_t stages = DescriptorBindingWord::PipelineStages(word);
    if (VKBufferResource* resource = buffer->UseResource(m_Current, stages, access))
        m_ComputeDescriptors->BindBuffer(*resource, word, m_Current);
    // A counter sits in the binding after its buffer.
    if (withCounter && buffer->GetCounter() != nullptr)
        if (VKBufferResource* counter = buffer->UseCounter(m_Current, stages, access))
            m_ComputeDescriptors->BindBuffer(*counter, word + 1, m_Current);
}

// Sets up the bindings for the dispatch that follows: sampled textures, then read-only buffers,
// then random-write buffers and images. Resources that cannot be found are passed over here, and
// HasEveryBinding later decides whether the kernel can run without them.
void VKGfxDevice::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    EnterRecordingMode(kVKRecordingOutsidePass);
    m_ComputeDescriptors->InvalidateResources();
    if (m_Current == nullptr)
        return;
    VKSampler* fallback = m_Images->GetDefaultSampler();
    for (const ComputeTextureResource& resource : bindings.textures)
    {
        const VKTexture* texture = m_Images->FindTexture(resource.texture);
        // The sampler is null exactly when the texture is missing or when neither it nor the
        // default offers one, so the test below also guards the use of texture.
        VKSampler* sampler = texture == nullptr ? nullptr : texture->GetSampler() != nullptr ? texture->GetSampler() : fallback;
        if (sampler != nullptr)
            m_ComputeDescriptors->BindTexture(*texture, uint32_t(resource.unit), *sampler, *m_Current);
    }
    for (const ComputeBufferResource& resource : bindings.buffers)
    {
        if (resource.binding != kComputeNoBufferBinding)
            BindComputeBuffer(int32_t(resource.buffer), uint32_t(resource.binding), kAccessShaderRead, false);
    }
    for (const ComputeImageResource& resource : bindings.images)
    {
        const uint32_t word = uint32_t(resource.binding);
        // The top bit separates the two kinds: 0x80000005 is a texture with the word 5, while
        // 0x00000005 is a buffer with the same word. Buffers are bound for reading and writing,
        // together with their counter if they have one.
        if ((word & kRandomWriteTextureBit) == 0)
        {
            BindComputeBuffer(resource.id, word, kAccessShaderReadWrite, true);
            continue;
        }
        const VKTexture* texture = m_Images->FindTexture(resource.id);
        // Images that were bound are collected for EndComputeDispatch; one that fails to bind is
        // not, so its layout is left alone there.
        VKImage* image = texture != nullptr ? texture->GetImage(*m_Current) : nullptr;
        // Written in the general layout, and handed back for sampling after the dispatch.
        if (image != nullptr && m_ComputeDescriptors->BindStorageImage(*image, word & ~kRandomWriteTextureBit, *m_Current))
            m_ComputeStorageImages.push_back(image);
    }
}

namespace
{
// Vulkan runs no dispatch with a declared descriptor left unwritten (a buffer a script released,
// one never set): such a dispatch is skipped, with one warning for the program.
bool HasEveryBinding(ComputeProgramVK& program, const VKDescriptorState& state)
{
    for (uint32_t set = 0; set < program.GetSetCount(); ++set)
    {
        // One bit for each binding: a mask of 0x5 means bindings 0 and 2 are written, so a kernel
        // that declares binding 1 is not dispatched.
        const uint32_t valid = state.GetSet(set).validMask;
        for (uint32_t binding = 0; binding < kBindingsPerSet; ++binding)
        {
            // A negative type means that the kernel declares nothing at this binding, so it may
            // stay empty.
            if (program.GetBindingType(set, binding) < 0 || (valid & (1u << binding)) != 0)
                continue;
            if (program.TakeMissingBindingReport())
                WarningStringFormat("Vulkan: a compute dispatch has nothing bound at set %u binding %u, which its kernel reads; it is skipped", set,
                    binding);
            // The search ends at the first gap, so a warning names one binding even if more are
            // missing.
            return false;
        }
    }
    return true;
}
}

// Brings the command buffer to the point where only the dispatch itself is left. The program and
// its bindings are checked before anything is recorded, so a refused program leaves the command
// buffer untouched. After true, the caller must call EndComputeDispatch.
bool VKGfxDevice::BeginComputeDispatch(ComputeProgramVK* program)
{
    const VkPipeline pipeline = program != nullptr ? program->GetPipeline() : VK_NULL_HANDLE;
    if (pipeline == VK_NULL_HANDLE || !HasEveryBinding(*program, *m_ComputeDescriptors))
        return false;
    EnterRecordingMode(kVKRecordingOutsidePass);
    if (m_Current == nullptr)
        return false;
    const VkCommandBuffer cmd = m_Current->GetOpenCommandBuffer();
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    // The layouts of all sets, and then the pipeline layout, have to be in place before Apply,
    // which works with the sets of this program.
    for (uint32_t set = 0; set < kDescriptorSetsPerProgram; ++set)
        m_ComputeDescriptors->SetSetLayout(set, program->GetSetLayout(set), program->GetSetBindingTypes(set), program->GetSetTypeCounts(set),
            program->GetHighestBinding(set));
    m_ComputeDescriptors->SetPipelineLayout(program->GetPipelineLayout(), program->GetSetCount());
    // The command buffer may be another one than the last dispatch's: every set is bound again
    // (the program's cache still hands back the sets it wrote before).
    m_ComputeDescriptors->InvalidateSets();
    m_ComputeDescriptors->Apply(cmd, *program);
    // Lets DestroyComputeProgram see that work using this pipeline may still be outstanding.
    program->SetLastDispatchFence(m_FenceValue);
    return true;
}

// Moves the images the dispatch could write from their tracked layout to the one for sampling. The
// barrier makes all later commands wait for the compute stage, so it must be recorded after the
// dispatch.
void VKGfxDevice::EndComputeDispatch()
{
    for (VKImage* image : m_ComputeStorageImages)
        m_Current->TransitionImage(*image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    m_ComputeStorageImages.clear();
}

void VKGfxDevice::DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z)
{
    if (!BeginComputeDispatch(ToProgram(program)))
    {
        // The list belongs to the skipped dispatch; left in place, its images would be handed back
        // by the next one.
        m_ComputeStorageImages.clear();
        return;
    }
    vkCmdDispatch(m_Current->GetOpenCommandBuffer(), x, y, z);
    EndComputeDispatch();
}

// Takes the three group counts from the buffer at a byte offset, which Vulkan requires to be a
// multiple of 4. The buffer is looked up first, so that a missing one stops the dispatch before
// any state is bound.
void VKGfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset)
{
    VKGpuBuffer* arguments = FindSharedComputeBuffer(args);
    if (arguments == nullptr || !BeginComputeDispatch(ToProgram(program)))
    {
        m_ComputeStorageImages.clear();
        return;
    }
    // Vulkan reads the arguments of indirect dispatches in the draw-indirect stage too, so a
    // kernel that wrote the counts must be waited for at that stage, not at the compute stage.
    VKBufferResource* resource = arguments->UseResource(m_Current, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
    // Without a resource nothing is dispatched, but EndComputeDispatch still runs, because the
    // storage images are bound by then and have to return to the sampling layout.
    if (resource != nullptr)
        vkCmdDispatchIndirect(m_Current->GetOpenCommandBuffer(), resource->GetBuffer(), offset);
    EndComputeDispatch();
}
