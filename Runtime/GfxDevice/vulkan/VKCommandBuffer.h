#pragma once
// The unit in which the device records GPU work. It owns one command pool and, between resets,
// opens and closes Vulkan command buffers from it in sequence. Each command is either recorded on
// the open Vulkan command buffer or appended to the deferred command stream, which the submission
// side replays into a primary later: that is how secondaries (all rendering, graphics jobs) carry
// what Vulkan allows only in a primary or outside a render pass. The stream also records, in
// order, where each closed Vulkan command buffer is to be executed.
//
// One thread records an object at a time; after it is handed over only the replay reads it until
// its fence completes.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/Objects/GrowableBuffer.h"

// The opcodes of the deferred command stream. Each command starts with its uint32 opcode at a
// 4-byte position; its arguments follow at their natural alignment (handles and structures with
// 64-bit members at 8 bytes), structures copied byte for byte, padding left unwritten.
enum VKDeferredOpcode : uint32_t
{
    kVKCmdExecuteCommands = 0,     // VkCommandBuffer
    kVKCmdBeginRenderPass = 1,     // VkRenderPassBeginInfo, then its clear values
    kVKCmdEndRenderPass = 2,       // render pass of a first use, render pass of a continued use
    kVKCmdNextSubpass = 3,
    kVKCmdImageBarrier = 4,        // source stages, destination stages, count, VkImageMemoryBarrier[]
    kVKCmdBufferBarrier = 5,       // source stages, destination stages, count, VkBufferMemoryBarrier[]
    kVKCmdClearDepthStencil = 6,   // image, layout, VkClearDepthStencilValue, count, ranges
    kVKCmdClearColor = 7,          // image, layout, VkClearColorValue, count, ranges
    kVKCmdCopyBuffer = 8,          // source, destination, count, VkBufferCopy[]
    kVKCmdCopyImage = 9,           // source, layout, destination, layout, count, VkImageCopy[]
    kVKCmdCopyBufferToImage = 10,  // buffer, image, layout, count, VkBufferImageCopy[]
    kVKCmdCopyImageToBuffer = 11,  // image, layout, buffer, count, VkBufferImageCopy[]
    kVKCmdBlitImage = 12,          // as copy image with VkImageBlit[], then the filter
    kVKCmdResolveImage = 13,       // as copy image with VkImageResolve[]
    kVKCmdNoOpWithPayload = 14,    // 40 bytes
    kVKCmdNoOp = 15,
    kVKCmdWriteTimestamp = 16,     // stage, query pool, query index
    kVKCmdReadBackQueries = 17,    // query pool, count, destination buffer
};

enum VKCommandBufferMode : int32_t
{
    kVKModePrimary = 0,
    kVKModeSecondaryInRenderPass = 1,
    kVKModeSecondaryOutsideRenderPass = 2,
    kVKModeNotBegun = 3,
};

class VKImage;
class VKBufferAllocator;
class VKBufferResource;

class VKCommandBuffer
{
public:
    VKCommandBuffer(VkDevice device, uint32_t queueFamilyIndex);
    ~VKCommandBuffer();
    VKCommandBuffer(const VKCommandBuffer&) = delete;
    VKCommandBuffer& operator=(const VKCommandBuffer&) = delete;

    // Makes every handed-out handle reusable (or, where the adapter needs it, re-creates the pool
    // and drops them), empties the stream and stores the frame's fence value.
    void Reset(uint64_t fenceValue);
    void Begin(VKCommandBufferMode mode, VkRenderPass renderPass, VkFramebuffer framebuffer, uint32_t subpass);
    // Records the pending barrier, closes the command buffer and appends its execution to the stream.
    VkCommandBuffer End();

    void BeginRenderPass(const VkRenderPassBeginInfo& info, VkSubpassContents contents);
    void EndRenderPass(VkRenderPass firstUse, VkRenderPass continuedUse);
    void NextSubpass();

    void ImageBarrier(VkPipelineStageFlags source, VkPipelineStageFlags destination, uint32_t count, const VkImageMemoryBarrier* barriers);
    // In an open primary inside a render pass, where Vulkan forbids it, the barrier is kept and
    // recorded as soon as the pass ends.
    void BufferBarrier(VkPipelineStageFlags source, VkPipelineStageFlags destination, uint32_t count, const VkBufferMemoryBarrier* barriers);
    // The barrier rule of buffers: chooses from the tracked last access whether the new access
    // needs a barrier, records it and updates the tracked words.
    void BufferBarrier(uint32_t& trackedStages, uint32_t& trackedAccess, VkBuffer buffer, uint32_t stages, uint32_t access);
    void ClearDepthStencilImage(VkImage image, VkImageLayout layout, const VkClearDepthStencilValue& value, uint32_t count, const VkImageSubresourceRange* ranges);
    void ClearColorImage(VkImage image, VkImageLayout layout, const VkClearColorValue& value, uint32_t count, const VkImageSubresourceRange* ranges);
    void CopyBuffer(VkBuffer source, VkBuffer destination, uint32_t count, const VkBufferCopy* regions);
    void CopyImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout, uint32_t count, const VkImageCopy* regions);
    void CopyBufferToImage(VkBuffer source, VkImage destination, VkImageLayout layout, uint32_t count, const VkBufferImageCopy* regions);
    void CopyImageToBuffer(VkImage source, VkImageLayout layout, VkBuffer destination, uint32_t count, const VkBufferImageCopy* regions);
    void BlitImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout, uint32_t count, const VkImageBlit* regions, VkFilter filter);
    void ResolveImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout, uint32_t count, const VkImageResolve* regions);
    void WriteTimestamp(VkPipelineStageFlagBits stage, VkQueryPool pool, uint32_t query);
    void ReadBackQueries(VkQueryPool pool, uint32_t count, VkBuffer destination);

    // Image layouts and transfers. Every transfer moves the images it touches to the transfer
    // layouts and back, so the tracked layout of an image changes only through TransitionImage.
    // A layer, face, slice or mip of -1 means all.
    // Records one barrier from oldLayout with the given source access; gives the destination access.
    VkAccessFlags ImageBarrier(VKImage& image, VkAccessFlags sourceAccess, VkImageLayout oldLayout, VkImageLayout newLayout,
        VkPipelineStageFlags sourceStages, VkPipelineStageFlags destinationStages);
    // From the tracked state; the tracked state becomes the new layout and its access. A transition
    // to the current layout is recorded too.
    void TransitionImage(VKImage& image, VkImageLayout newLayout, VkPipelineStageFlags sourceStages, VkPipelineStageFlags destinationStages);
    // One mip (or all) and, for 3D, arrays and cubes, one slice or face (or all); tracking unchanged.
    VkAccessFlags SubresourceBarrier(VKImage& image, VkAccessFlags sourceAccess, VkImageLayout oldLayout, VkImageLayout newLayout,
        VkPipelineStageFlags sourceStages, VkPipelineStageFlags destinationStages, int32_t face, int32_t slice, int32_t mip);
    void GenerateMipmaps(VKImage& image, int32_t layer);
    void CopyImageRegion(VKImage& source, int32_t sourceLayer, int32_t sourceMip, const VkOffset3D& sourceOffset, const Extent3D& extent,
        VKImage& destination, int32_t destinationLayer, int32_t destinationMip, const VkOffset3D& destinationOffset);
    void CopyImage(VKImage& source, VKImage& destination);
    // 1 when copied; 0 when blitted (formats differ but both blit) or refused.
    int32_t CopyOrBlitImage(VKImage& source, VKImage& destination);
    // 1 when copied or blitted, 0 when refused (nothing recorded).
    int32_t CopyOrBlitImageRegion(VKImage& source, int32_t sourceLayer, int32_t sourceMip, const VkOffset3D& sourceOffset, const Extent3D& extent,
        VKImage& destination, int32_t destinationLayer, int32_t destinationMip, const VkOffset3D& destinationOffset);
    void BlitImageRegion(VKImage& source, int32_t sourceLayer, int32_t sourceMip, const VkOffset3D sourceOffsets[2],
        VKImage& destination, int32_t destinationLayer, int32_t destinationMip, const VkOffset3D destinationOffsets[2]);
    void ResolveImage(VKImage& source, VKImage& destination, int32_t layer, int32_t mip);
    void ResolveImageRegion(VKImage& source, int32_t sourceLayer, int32_t sourceMip, const VkOffset3D& sourceOffset, const Extent3D& extent,
        VKImage& destination, int32_t destinationLayer, int32_t destinationMip, const VkOffset3D& destinationOffset);
    // Copies layer 0 of the rectangle of the mip into a new host-visible buffer that lives until
    // this command buffer's fence; null when no buffer could be had.
    VKBufferResource* ReadbackImage(VKImage& image, VKBufferAllocator& buffers, const VkOffset3D& offset, const Extent3D& extent, int32_t mip = 0);

    VkCommandBuffer GetOpenCommandBuffer() const { return m_Open; }
    VKCommandBufferMode GetMode() const { return m_Mode; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    VkFramebuffer GetFramebuffer() const { return m_Framebuffer; }
    uint64_t GetFenceValue() const { return m_FenceValue; }
    const uint8_t* GetStreamData() const { return m_Stream.GetData(); }
    size_t GetStreamSize() const { return m_Stream.GetUsedSize(); }
    size_t GetFreeHandleCount() const { return m_FreeHandles.size(); }
    // Buffer barriers that arrived inside a primary's render pass and had to wait for its end.
    uint32_t GetBarriersMovedOutOfRenderPass() const { return m_BarriersMovedOutOfPass; }

private:
    bool RecordsDirectly() const { return m_Open != VK_NULL_HANDLE && (m_Mode == kVKModePrimary || m_Mode == kVKModeSecondaryOutsideRenderPass); }
    void FlushPendingBarrier();
    void RecordHeldBarriers();
    void CreatePool();
    template <class T> void Append(const T& value, size_t alignment = alignof(T));
    template <class T> void AppendArray(uint32_t count, const T* values, size_t alignment = alignof(T));
    void AppendOpcode(VKDeferredOpcode opcode) { Append(uint32_t(opcode)); }

    VkCommandBuffer m_Open = VK_NULL_HANDLE;
    VkDevice m_Device;
    uint32_t m_QueueFamilyIndex;
    VKCommandBufferMode m_Mode = kVKModeNotBegun;
    dynamic_array<VkCommandBuffer> m_FreeHandles{kMemGfxDevice};
    dynamic_array<VkCommandBuffer> m_UsedHandles{kMemGfxDevice};
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    GrowableBuffer m_Stream;
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    VkFramebuffer m_Framebuffer = VK_NULL_HANDLE;
    uint64_t m_FenceValue = 0;
    uint32_t m_PendingBarrierStages = 0;
    uint32_t m_PendingBarrierAccesses = 0;
    // Buffer barriers asked for inside an open primary's render pass, recorded when it ends.
    dynamic_array<VkBufferMemoryBarrier> m_HeldBarriers{kMemGfxDevice};
    uint32_t m_HeldSourceStages = 0;
    uint32_t m_HeldDestinationStages = 0;
    uint32_t m_BarriersMovedOutOfPass = 0;
};
