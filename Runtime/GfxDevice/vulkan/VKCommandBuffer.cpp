/*
 * Records GPU work in two ways: directly on the open Vulkan command buffer, or as opcodes with
 * arguments in m_Stream for a later replay. The transfer, clear, query and image barrier methods
 * choose through RecordsDirectly, which needs an open command buffer that is a primary or a
 * secondary outside a render pass; render pass commands look at the mode alone. Begin opens a
 * handle, and End closes it and puts its execution into the stream, so closed command buffers and
 * deferred commands keep their order. Buffer barriers of a primary also feed a pending memory
 * barrier, and those asked for inside a pass are held until it ends. Reset returns the object to
 * the not-begun state.
 */
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include <cstring>
#include "Runtime/GfxDevice/vulkan/VKProgramHelpers.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const size_t kStreamCapacity = 1024;
const size_t kStreamGrowth = 1024;
// What the pending barrier of a primary makes wait: every graphics stage, for indirect reads and
// shader reads and writes.
const VkPipelineStageFlags kPendingBarrierDestinationStages = VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
const VkAccessFlags kPendingBarrierDestinationAccess = VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
// Together the write and the read accesses of the barrier rule.
const uint32_t kWriteAccesses = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT |
    VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_HOST_WRITE_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
const uint32_t kReadAccesses = VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT |
    VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_HOST_READ_BIT | VK_ACCESS_MEMORY_READ_BIT;
// The masks share no bit and together fill bits 0 to 16 (0x15540 | 0xAABF = 0x1FFFF), so each of
// those access bits is either a read or a write. A bit in neither mask would count as no access at
// all in the tracked BufferBarrier.
static_assert(kWriteAccesses == 0x15540 && kReadAccesses == 0xAABF, "the access classes of the barrier rule");
}

// Copies the bytes of one value into the stream. The replay has to read the same type at the same
// alignment, in the same order, because the stream holds no type information beyond the opcode. If
// no room can be reserved, the value is left out and the caller is not told.
template <class T>
void VKCommandBuffer::Append(const T& value, size_t alignment)
{
    void* place = m_Stream.Reserve(sizeof(T), alignment);
    if (place != nullptr)
        memcpy(place, &value, sizeof(T));
}

// Writes the count, then the elements at their own alignment. For an image barrier that starts at
// position 0, the opcode is at 0, the stages at 4 and 8, the count at 12 and the first 8-byte
// aligned element at 16.
template <class T>
void VKCommandBuffer::AppendArray(uint32_t count, const T* values, size_t alignment)
{
    Append(count);
    // With no elements the command ends at its count: no padding is reserved, so a reader must not
    // align for the array either.
    if (count == 0)
        return;
    void* place = m_Stream.Reserve(sizeof(T) * count, alignment);
    if (place != nullptr)
        memcpy(place, values, sizeof(T) * count);
}

// Prepares the pool and the stream but opens nothing; until Begin runs, m_Open is null and
// transfer commands go to the stream.
VKCommandBuffer::VKCommandBuffer(VkDevice device, uint32_t queueFamilyIndex) : m_Device(device), m_QueueFamilyIndex(queueFamilyIndex)
{
    CreatePool();
    m_Stream.Init(kMemGfxDevice, kStreamCapacity, kStreamGrowth);
}

VKCommandBuffer::~VKCommandBuffer()
{
    // Destroying the pool also frees the command buffers allocated from it, so the handle lists
    // need no freeing of their own. The GPU must be done with them by then.
    if (m_Pool != VK_NULL_HANDLE)
        vkDestroyCommandPool(m_Device, m_Pool, nullptr);
    m_Stream.Free();
}

void VKCommandBuffer::CreatePool()
{
    // No flags are set, so Vulkan does not allow a single command buffer of this pool to be reset.
    // Handles therefore become reusable together, in Reset.
    VkCommandPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.queueFamilyIndex = m_QueueFamilyIndex;
    vkCreateCommandPool(m_Device, &info, nullptr, &m_Pool);
}

// Both branches require that the GPU has finished with the command buffers of this pool, since
// Vulkan forbids resetting or destroying a pool whose command buffers are still pending.
void VKCommandBuffer::Reset(uint64_t fenceValue)
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    if (caps != nullptr && caps->vk.recreateCommandPoolsOnReset)
    {
        vkDestroyCommandPool(m_Device, m_Pool, nullptr);
        m_Pool = VK_NULL_HANDLE;
        // The free handles died with the old pool; keeping them would make Begin open dead
        // handles. The used ones are dropped below for the same reason.
        m_FreeHandles.clear();
        CreatePool();
    }
    else
    {
        // Resetting the pool puts its command buffers back into the initial state but keeps them
        // allocated, so the used handles can join the free ones.
        vkResetCommandPool(m_Device, m_Pool, 0);
        for (VkCommandBuffer handle : m_UsedHandles)
            m_FreeHandles.push_back(handle);
    }
    m_FenceValue = fenceValue;
    m_UsedHandles.clear();
    m_Stream.Clear();
    m_RenderPass = VK_NULL_HANDLE;
    m_Framebuffer = VK_NULL_HANDLE;
    m_Mode = kVKModeNotBegun;
    m_Open = VK_NULL_HANDLE;
    // Barriers that were not recorded before the reset are discarded with the work they belonged
    // to.
    m_PendingBarrierStages = m_PendingBarrierAccesses = 0;
    m_HeldBarriers.clear();
    m_HeldSourceStages = m_HeldDestinationStages = 0;
}

// Opens a handle from the free list, or allocates one if the list is empty, and notes it as used
// so that Reset can recycle it. The render pass kept here matters later: in a primary, a non-null
// one makes buffer barriers wait.
void VKCommandBuffer::Begin(VKCommandBufferMode mode, VkRenderPass renderPass, VkFramebuffer framebuffer, uint32_t subpass)
{
    m_Mode = mode;
    VkCommandBuffer handle = VK_NULL_HANDLE;
    if (!m_FreeHandles.empty())
    {
        handle = m_FreeHandles.back();
        m_FreeHandles.pop_back();
    }
    else
    {
        VkCommandBufferAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = m_Pool;
        allocate.level = mode == kVKModePrimary ? VK_COMMAND_BUFFER_LEVEL_PRIMARY : VK_COMMAND_BUFFER_LEVEL_SECONDARY;
        allocate.commandBufferCount = 1;
        vkAllocateCommandBuffers(m_Device, &allocate, &handle);
    }
    m_UsedHandles.push_back(handle);
    m_Open = handle;

    VkCommandBufferInheritanceInfo inheritance = {};
    inheritance.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO;
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (mode != kVKModePrimary)
    {
        // A secondary continues a render pass only if both the pass and the framebuffer are given;
        // otherwise the inheritance info stays empty and the secondary runs outside a pass. Vulkan
        // demands the inheritance info for a secondary in both cases.
        if (renderPass != VK_NULL_HANDLE && framebuffer != VK_NULL_HANDLE)
        {
            inheritance.renderPass = renderPass;
            inheritance.subpass = subpass;
            inheritance.framebuffer = framebuffer;
            begin.flags |= VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
        }
        begin.pInheritanceInfo = &inheritance;
    }
    vkBeginCommandBuffer(handle, &begin);
    m_RenderPass = renderPass;
    m_Framebuffer = framebuffer;
}

// Returns the closed handle, or null if nothing was open, in which case the stream gets no entry
// either. Commands given after this go to the stream, behind the execution of this handle, until
// Begin opens another.
VkCommandBuffer VKCommandBuffer::End()
{
    VkCommandBuffer handle = m_Open;
    if (handle == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    // Held barriers come first because recording them adds to the pending barrier, which the next
    // call then records. Both need the command buffer still open.
    RecordHeldBarriers();
    FlushPendingBarrier();
    vkEndCommandBuffer(handle);
    AppendOpcode(kVKCmdExecuteCommands);
    Append(handle);
    m_Open = VK_NULL_HANDLE;
    return handle;
}

// Extends earlier buffer barriers to the graphics stages. Its source is what those barriers made
// wait: after one with compute as its destination, this one makes all graphics stages wait for
// compute. Does nothing if no stage has gathered.
void VKCommandBuffer::FlushPendingBarrier()
{
    if (m_PendingBarrierStages == 0 || m_Open == VK_NULL_HANDLE)
        return;
    VkMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = m_PendingBarrierAccesses;
    barrier.dstAccessMask = kPendingBarrierDestinationAccess;
    vkCmdPipelineBarrier(m_Open, m_PendingBarrierStages, kPendingBarrierDestinationStages, 0, 1, &barrier, 0, nullptr, 0, nullptr);
    m_PendingBarrierStages = m_PendingBarrierAccesses = 0;
}

// Records the held barriers in one call, with the union of their stages, and adds their
// destinations to the pending barrier as the direct path of BufferBarrier does. Inside a pass it
// returns and keeps them.
void VKCommandBuffer::RecordHeldBarriers()
{
    if (m_HeldBarriers.empty() || m_Open == VK_NULL_HANDLE || m_RenderPass != VK_NULL_HANDLE)
        return;
    vkCmdPipelineBarrier(m_Open, m_HeldSourceStages, m_HeldDestinationStages, 0, 0, nullptr, uint32_t(m_HeldBarriers.size()), m_HeldBarriers.data(), 0, nullptr);
    m_PendingBarrierStages |= m_HeldDestinationStages;
    for (const VkBufferMemoryBarrier& barrier : m_HeldBarriers)
        m_PendingBarrierAccesses |= barrier.dstAccessMask;
    m_HeldBarriers.clear();
    m_HeldSourceStages = m_HeldDestinationStages = 0;
}

// In primary mode a command buffer must be open, as the call goes straight to it. In the other
// modes the pass is put into the stream, where contents is not stored.
void VKCommandBuffer::BeginRenderPass(const VkRenderPassBeginInfo& info, VkSubpassContents contents)
{
    if (m_Mode != kVKModePrimary)
    {
        AppendOpcode(kVKCmdBeginRenderPass);
        Append(info);
        if (info.clearValueCount > 0)
        {
            // The copied info still holds the caller's pClearValues pointer, which may be dead at
            // replay, so the values themselves follow. Their number is already in info: two clear
            // values add 32 bytes.
            void* place = m_Stream.Reserve(sizeof(VkClearValue) * info.clearValueCount, 4);
            if (place != nullptr)
                memcpy(place, info.pClearValues, sizeof(VkClearValue) * info.clearValueCount);
        }
    }
    else
    {
        // Both barriers must be recorded before the pass starts, the held ones first because they
        // feed the pending one.
        RecordHeldBarriers();
        FlushPendingBarrier();
        vkCmdBeginRenderPass(m_Open, &info, contents);
    }
    m_RenderPass = info.renderPass;
    m_Framebuffer = info.framebuffer;
}

// The two render passes matter only to the replay; a primary ends its pass without them.
void VKCommandBuffer::EndRenderPass(VkRenderPass firstUse, VkRenderPass continuedUse)
{
    if (m_Mode != kVKModePrimary)
    {
        AppendOpcode(kVKCmdEndRenderPass);
        Append(firstUse);
        Append(continuedUse);
    }
    else
        vkCmdEndRenderPass(m_Open);
    // Must be cleared before RecordHeldBarriers, which refuses to record while a render pass is
    // set.
    m_RenderPass = VK_NULL_HANDLE;
    m_Framebuffer = VK_NULL_HANDLE;
    if (m_Mode == kVKModePrimary)
        RecordHeldBarriers();
}

void VKCommandBuffer::NextSubpass()
{
    if (m_Mode != kVKModePrimary)
        AppendOpcode(kVKCmdNextSubpass);
    else
        vkCmdNextSubpass(m_Open, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
}

void VKCommandBuffer::ImageBarrier(VkPipelineStageFlags source, VkPipelineStageFlags destination, uint32_t count, const VkImageMemoryBarrier* barriers)
{
    // What cannot be recorded now, in a secondary inside a pass or with nothing open, is deferred
    // with the barriers copied, so the caller's array need not outlive the call.
    if (RecordsDirectly())
    {
        vkCmdPipelineBarrier(m_Open, source, destination, 0, 0, nullptr, 0, nullptr, count, barriers);
        return;
    }
    AppendOpcode(kVKCmdImageBarrier);
    Append(uint32_t(source));
    Append(uint32_t(destination));
    AppendArray(count, barriers);
}

// Takes one of four ways: recorded in a secondary outside a pass, held in a primary inside a pass,
// recorded and added to the pending barrier in a primary outside a pass, or deferred to the
// stream.
void VKCommandBuffer::BufferBarrier(VkPipelineStageFlags source, VkPipelineStageFlags destination, uint32_t count, const VkBufferMemoryBarrier* barriers)
{
    if (m_Open != VK_NULL_HANDLE && m_Mode == kVKModeSecondaryOutsideRenderPass)
    {
        vkCmdPipelineBarrier(m_Open, source, destination, 0, 0, nullptr, count, barriers, 0, nullptr);
        return;
    }
    if (m_Open != VK_NULL_HANDLE && m_Mode == kVKModePrimary)
    {
        if (m_RenderPass != VK_NULL_HANDLE)
        {
            // Vulkan forbids it here; dropping it would lose the synchronisation.
            for (uint32_t i = 0; i < count; ++i)
                m_HeldBarriers.push_back(barriers[i]);
            // The stages of all held barriers merge into one pair of masks, so a held barrier may
            // wait for more stages than it asked for.
            m_HeldSourceStages |= source;
            m_HeldDestinationStages |= destination;
            // Reset leaves this count alone, so it runs over the life of the object.
            ++m_BarriersMovedOutOfPass;
            return;
        }
        // FlushPendingBarrier later uses these destinations as its source, which chains the
        // graphics stages behind this barrier.
        m_PendingBarrierStages |= destination;
        for (uint32_t i = 0; i < count; ++i)
            m_PendingBarrierAccesses |= barriers[i].dstAccessMask;
        vkCmdPipelineBarrier(m_Open, source, destination, 0, 0, nullptr, count, barriers, 0, nullptr);
        return;
    }
    AppendOpcode(kVKCmdBufferBarrier);
    Append(uint32_t(source));
    Append(uint32_t(destination));
    AppendArray(count, barriers);
}

// Tracks the buffer as a whole in two words owned by the caller. A first use, with no tracked
// access, just stores the new one.
void VKCommandBuffer::BufferBarrier(uint32_t& trackedStages, uint32_t& trackedAccess, VkBuffer buffer, uint32_t stages, uint32_t access)
{
    bool afterWrite = (trackedAccess & kWriteAccesses) != 0;
    bool afterRead = (trackedAccess & kReadAccesses) != 0;
    // A read after reads records nothing but gathers its stages, so that a later write waits for
    // all of them: vertex shader (0x8) and fragment shader (0x80) reads leave 0x88 as the source
    // of that write's barrier.
    if (!afterWrite && afterRead && (access & kWriteAccesses) == 0)
    {
        trackedStages |= stages;
        trackedAccess |= access;
        return;
    }
    if (afterWrite || afterRead)
    {
        VkBufferMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        // After a write, its memory must be made available and visible to the new access. Before a
        // write that follows only reads there is nothing to make available, so the order of the
        // stages is enough and both masks are 0.
        barrier.srcAccessMask = afterWrite ? trackedAccess : 0;
        barrier.dstAccessMask = afterWrite ? access : 0;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer;
        barrier.offset = 0;
        barrier.size = VK_WHOLE_SIZE;
        BufferBarrier(trackedStages, stages, 1, &barrier);
    }
    // Replaced, not merged, and only after the barrier has used the old stages as its source.
    trackedStages = stages;
    trackedAccess = access;
}

void VKCommandBuffer::ClearDepthStencilImage(VkImage image, VkImageLayout layout, const VkClearDepthStencilValue& value, uint32_t count, const VkImageSubresourceRange* ranges)
{
    if (RecordsDirectly())
    {
        vkCmdClearDepthStencilImage(m_Open, image, layout, &value, count, ranges);
        return;
    }
    // From position 0 the image lands at 8, the layout at 16, the value at 20, the count at 28 and
    // the ranges at 32.
    AppendOpcode(kVKCmdClearDepthStencil);
    Append(image);
    Append(uint32_t(layout));
    Append(value, 4);
    AppendArray(count, ranges);
}

void VKCommandBuffer::ClearColorImage(VkImage image, VkImageLayout layout, const VkClearColorValue& value, uint32_t count, const VkImageSubresourceRange* ranges)
{
    if (RecordsDirectly())
    {
        vkCmdClearColorImage(m_Open, image, layout, &value, count, ranges);
        return;
    }
    AppendOpcode(kVKCmdClearColor);
    Append(image);
    Append(uint32_t(layout));
    Append(value, 4);
    AppendArray(count, ranges);
}

void VKCommandBuffer::CopyBuffer(VkBuffer source, VkBuffer destination, uint32_t count, const VkBufferCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyBuffer(m_Open, source, destination, count, regions);
        return;
    }
    // The 64-bit members of VkBufferCopy align the regions to 8: with the opcode at 0 and the
    // handles at 8 and 16, the count is at 24 and the regions start at 32, not 28.
    AppendOpcode(kVKCmdCopyBuffer);
    Append(source);
    Append(destination);
    AppendArray(count, regions);
}

void VKCommandBuffer::CopyImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout, uint32_t count, const VkImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyImage(m_Open, source, sourceLayout, destination, destinationLayout, count, regions);
        return;
    }
    AppendOpcode(kVKCmdCopyImage);
    Append(source);
    Append(uint32_t(sourceLayout));
    Append(destination);
    Append(uint32_t(destinationLayout));
    AppendArray(count, regions);
}

void VKCommandBuffer::CopyBufferToImage(VkBuffer source, VkImage destination, VkImageLayout layout, uint32_t count, const VkBufferImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyBufferToImage(m_Open, source, destination, layout, count, regions);
        return;
    }
    AppendOpcode(kVKCmdCopyBufferToImage);
    Append(source);
    Append(destination);
    Append(uint32_t(layout));
    AppendArray(count, regions);
}

void VKCommandBuffer::CopyImageToBuffer(VkImage source, VkImageLayout layout, VkBuffer destination, uint32_t count, const VkBufferImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyImageToBuffer(m_Open, source, layout, destination, count, regions);
        return;
    }
    AppendOpcode(kVKCmdCopyImageToBuffer);
    Append(source);
    Append(uint32_t(layout));
    Append(destination);
    AppendArray(count, regions);
}

void VKCommandBuffer::BlitImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout, uint32_t count, const VkImageBlit* regions, VkFilter filter)
{
    if (RecordsDirectly())
    {
        vkCmdBlitImage(m_Open, source, sourceLayout, destination, destinationLayout, count, regions, filter);
        return;
    }
    AppendOpcode(kVKCmdBlitImage);
    Append(source);
    Append(uint32_t(sourceLayout));
    Append(destination);
    Append(uint32_t(destinationLayout));
    AppendArray(count, regions);
    // The filter follows the regions, so the replay has to step over count elements to reach it.
    Append(uint32_t(filter));
}

void VKCommandBuffer::ResolveImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout, uint32_t count, const VkImageResolve* regions)
{
    if (RecordsDirectly())
    {
        vkCmdResolveImage(m_Open, source, sourceLayout, destination, destinationLayout, count, regions);
        return;
    }
    AppendOpcode(kVKCmdResolveImage);
    Append(source);
    Append(uint32_t(sourceLayout));
    Append(destination);
    Append(uint32_t(destinationLayout));
    AppendArray(count, regions);
}

void VKCommandBuffer::WriteTimestamp(VkPipelineStageFlagBits stage, VkQueryPool pool, uint32_t query)
{
    if (RecordsDirectly())
    {
        vkCmdWriteTimestamp(m_Open, stage, pool, query);
        return;
    }
    AppendOpcode(kVKCmdWriteTimestamp);
    Append(uint32_t(stage));
    Append(pool);
    Append(query);
}

void VKCommandBuffer::ReadBackQueries(VkQueryPool pool, uint32_t count, VkBuffer destination)
{
    if (RecordsDirectly())
    {
        CopyAndResetQueryResults(m_Open, pool, count, destination);
        return;
    }
    // The 4-byte count between two handles leaves a gap: with the opcode at 0, the pool is at 8,
    // the count at 16 and the destination at 24.
    AppendOpcode(kVKCmdReadBackQueries);
    Append(pool);
    Append(count);
    Append(destination);
}
