/*
 * Records image barriers, copies, blits, resolves, mip generation and readback into a command
 * buffer. Each barrier goes through SubresourceBarrier, which builds it, widens its stage masks
 * where needed and stamps the image with the buffer's fence value. The layout and access mask
 * tracked on the image are the shared state: they supply the old side of a barrier, and
 * TransitionImage is what moves them on for good. The transfers instead borrow a layout for a
 * scope and put the old one back, so they leave the tracked state alone unless the image had no
 * defined layout yet.
 */
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

namespace
{
const VkPipelineStageFlags kAllGraphics = VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
const VkPipelineStageFlags kTransfer = VK_PIPELINE_STAGE_TRANSFER_BIT;
const VkPipelineStageFlags kTopOfPipe = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;

// Turns a size into the far corner of a box that starts at the origin, which is the form a blit
// region wants. Vulkan offsets are signed, hence the casts.
VkOffset3D ToOffset(const Extent3D& extent)
{
    return VkOffset3D{int32_t(extent.width), int32_t(extent.height), int32_t(extent.depth)};
}

VkExtent3D ToVkExtent(const Extent3D& extent)
{
    return VkExtent3D{extent.width, extent.height, extent.depth};
}

// The far corner of a box given by its near corner and size: offset (16, 8, 0) with extent 32x32x1
// gives (48, 40, 1).
VkOffset3D Add(const VkOffset3D& offset, const Extent3D& extent)
{
    return VkOffset3D{offset.x + int32_t(extent.width), offset.y + int32_t(extent.height), offset.z + int32_t(extent.depth)};
}

// The source to TRANSFER_SRC and the destination to TRANSFER_DST for the life of the scope, in
// that order, and back in the reverse order.
class TransferFrame
{
public:
    // The two images must be different ones. Each scope takes its old layout from the tracked
    // state, which the first scope does not update, so a second scope on the same image would name
    // a layout the image has already left.
    TransferFrame(VKCommandBuffer& cmd, VKImage& source, VKImage& destination)
        : m_Source(cmd, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL), m_Destination(cmd, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
    {
    }

private:
    // Members are built in declaration order and destroyed in reverse, so the order of these two
    // fields is what fixes the order of the barriers.
    ScopedImageLayout m_Source;
    ScopedImageLayout m_Destination;
};
}

namespace
{
// The accesses a stage mask can make visible or available: a barrier whose access is outside
// them is invalid, so such a side is widened to all commands.
VkAccessFlags AccessesOfStages(VkPipelineStageFlags stages)
{
    if ((stages & VK_PIPELINE_STAGE_ALL_COMMANDS_BIT) != 0)
        return ~VkAccessFlags(0);
    // The generic memory accesses are valid with any stage, so they never cause widening.
    VkAccessFlags accesses = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    if ((stages & VK_PIPELINE_STAGE_TRANSFER_BIT) != 0)
        accesses |= VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    if ((stages & VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT) != 0)
        accesses |= VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT
            | VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT
            | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT
            | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    return accesses;
}

// Keeps the caller's stages when they can carry the access and falls back to all commands
// otherwise. Leaving a scope for SHADER_READ_ONLY_OPTIMAL asks for SHADER_READ at top of pipe;
// that stage adds nothing to the generic accesses, so the side becomes ALL_COMMANDS. An access of
// 0 never widens.
VkPipelineStageFlags StagesCarrying(VkPipelineStageFlags stages, VkAccessFlags access)
{
    return (access & ~AccessesOfStages(stages)) != 0 ? VkPipelineStageFlags(VK_PIPELINE_STAGE_ALL_COMMANDS_BIT) : stages;
}
}

// The result serves twice: as the destination access of the barrier into the layout, and, returned
// by the barrier methods, as the source access of the next barrier out of it. A layout missing
// here would therefore lose its access on both sides.
VkAccessFlags AccessMaskForLayout(VkImageLayout layout)
{
    switch (layout)
    {
        case VK_IMAGE_LAYOUT_GENERAL: return 0x19E0;
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL: return VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL: return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL: return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
        case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL: return VK_ACCESS_SHADER_READ_BIT;
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL: return VK_ACCESS_TRANSFER_READ_BIT;
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return VK_ACCESS_TRANSFER_WRITE_BIT;
        case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR: return VK_ACCESS_MEMORY_READ_BIT;
        default: return 0;
    }
}

// Remembers the tracked layout before recording the entry barrier and leaves the tracked state as
// it was. Until the scope ends, GetLayout still reports the old layout, so commands inside must
// name the temporary layout themselves.
ScopedImageLayout::ScopedImageLayout(VKCommandBuffer& cmd, VKImage& image, VkImageLayout temporary)
    : m_Cmd(cmd), m_Image(image), m_Layout(image.GetLayout()), m_Temporary(temporary)
{
    // The tracked access may lie outside the graphics stages. After a transfer write, for example,
    // the source side is widened to all commands, so that write is still waited for. The returned
    // access is kept as the source side of the barrier that leaves.
    m_EnteredAccess = cmd.ImageBarrier(image, image.GetAccessMask(), m_Layout, temporary, kAllGraphics, kTransfer);
}

namespace
{
// No barrier may lead back into these, and the contents just written must not be discarded.
bool IsUndefinedLayout(VkImageLayout layout)
{
    return layout == VK_IMAGE_LAYOUT_UNDEFINED || layout == VK_IMAGE_LAYOUT_PREINITIALIZED;
}
}

// Records the way back, so the scope must end while the command buffer can still record, and after
// the transfer it surrounds.
ScopedImageLayout::~ScopedImageLayout()
{
    // An image that had no contents keeps the layout its first contents were written in.
    if (IsUndefinedLayout(m_Layout))
    {
        // The image really is in the temporary layout now, so the tracked state is set to match
        // without a barrier. A new copy destination, for example, ends as TRANSFER_DST_OPTIMAL
        // with transfer write access, and the next barrier starts from there.
        m_Image.m_Layout = m_Temporary;
        m_Image.m_AccessMask = m_EnteredAccess;
        return;
    }
    // The returned access is dropped because the tracked layout and access were never changed on
    // entry and describe the image again once this barrier is done.
    m_Cmd.ImageBarrier(m_Image, m_EnteredAccess, m_Temporary, m_Layout, kTransfer, kTopOfPipe);
}

// The whole-image form: -1 for face, slice and mip leaves the range at every mip and layer. The
// tracked state is not updated here, so a caller that stays in the new layout must store both the
// layout and the returned access.
VkAccessFlags VKCommandBuffer::ImageBarrier(VKImage& image, VkAccessFlags sourceAccess, VkImageLayout oldLayout, VkImageLayout newLayout,
    VkPipelineStageFlags sourceStages, VkPipelineStageFlags destinationStages)
{
    return SubresourceBarrier(image, sourceAccess, oldLayout, newLayout, sourceStages, destinationStages, -1, -1, -1);
}

// Builds one barrier that covers the whole image and then narrows it where an index of 0 or more
// is given. Returns the destination access, for use as the source access of the next barrier. The
// tracked state describes the image as a whole, so a caller that moves a single mip or layer has
// to keep account of that itself.
VkAccessFlags VKCommandBuffer::SubresourceBarrier(VKImage& image, VkAccessFlags sourceAccess, VkImageLayout oldLayout, VkImageLayout newLayout,
    VkPipelineStageFlags sourceStages, VkPipelineStageFlags destinationStages, int32_t face, int32_t slice, int32_t mip)
{
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = AccessMaskForLayout(newLayout);
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    // No queue family ownership changes hands; the barrier is only about order, caches and layout.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.GetHandle();
    barrier.subresourceRange = {image.GetAspectMask(), 0, image.GetMipCount(), 0, image.GetBarrierLayerCount()};
    if (mip >= 0)
    {
        barrier.subresourceRange.baseMipLevel = uint32_t(mip);
        barrier.subresourceRange.levelCount = 1;
    }
    const int32_t dimension = image.GetDimension();
    // The dimension decides which index names the array layer: a cube uses the face, while 3D, 2D
    // array and cube array images use the slice. For a cube with face 3, the range becomes base
    // layer 3 with one layer. Other dimensions give -1 and keep all layers, whatever was passed.
    const int32_t layer = dimension == kVKDimensionCube ? face : dimension == kVKDimension3D || dimension == kVKDimension2DArray || dimension == kVKDimensionCubeArray ? slice : -1;
    if (layer >= 0)
    {
        barrier.subresourceRange.baseArrayLayer = uint32_t(layer);
        barrier.subresourceRange.layerCount = 1;
    }
    // Each side is widened by its own access, so one side can become all commands while the other
    // keeps the caller's stages.
    ImageBarrier(StagesCarrying(sourceStages, barrier.srcAccessMask), StagesCarrying(destinationStages, barrier.dstAccessMask), 1, &barrier);
    // Every operation on an image passes here, so the image lives until this buffer's fence.
    image.Stamp(m_FenceValue);
    return barrier.dstAccessMask;
}

// Moves the whole image and records the move in its tracked state. The barrier has to come first
// because it takes the old layout and access from the fields overwritten here. It is recorded even
// if the layout stays the same, which still orders earlier accesses before later ones.
void VKCommandBuffer::TransitionImage(VKImage& image, VkImageLayout newLayout, VkPipelineStageFlags sourceStages, VkPipelineStageFlags destinationStages)
{
    image.m_AccessMask = ImageBarrier(image, image.GetAccessMask(), image.GetLayout(), newLayout, sourceStages, destinationStages);
    image.m_Layout = newLayout;
}

// Fills each mip from the one above it: with three mips, 0 is blitted to 1, then 1 to 2. Mip 0
// must already hold its contents. Source and destination are the same image and the barriers cover
// all of it, so it sits in the general layout, which permits both reading and writing. The format
// must support linearly filtered blits.
void VKCommandBuffer::GenerateMipmaps(VKImage& image, int32_t layer)
{
    const uint32_t mips = image.GetMipCount();
    // With a single mip there is nothing to fill, and returning here leaves the image without any
    // barrier.
    if (mips < 2)
        return;
    const VkImageLayout remembered = image.GetLayout();
    VkAccessFlags access = ImageBarrier(image, image.GetAccessMask(), remembered, VK_IMAGE_LAYOUT_GENERAL, kAllGraphics, kTransfer);
    const VkFormat format = image.GetViewFormat();
    for (uint32_t mip = 1; mip < mips; ++mip)
    {
        // Zeroed so that the near corner of both boxes stays at the origin; only the far corners
        // are set below.
        VkImageBlit region = {};
        region.srcSubresource = image.GetSubresourceLayers(layer, int32_t(mip - 1));
        region.srcOffsets[1] = ToOffset(Extent3D::MipExtent(image.GetExtent(), format, mip - 1));
        region.dstSubresource = image.GetSubresourceLayers(layer, int32_t(mip));
        region.dstOffsets[1] = ToOffset(Extent3D::MipExtent(image.GetExtent(), format, mip));
        BlitImage(image.GetHandle(), VK_IMAGE_LAYOUT_GENERAL, image.GetHandle(), VK_IMAGE_LAYOUT_GENERAL, 1, &region, VK_FILTER_LINEAR);
        // The next blit reads what this one wrote.
        access = ImageBarrier(image, access, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL, kTransfer, kTransfer);
    }
    // There is no earlier layout to go back to, so the image stays in the general one, and the
    // tracked state takes over the access left by the last barrier.
    if (IsUndefinedLayout(remembered))
    {
        image.m_Layout = VK_IMAGE_LAYOUT_GENERAL;
        image.m_AccessMask = access;
        return;
    }
    ImageBarrier(image, access, VK_IMAGE_LAYOUT_GENERAL, remembered, kTransfer, kTopOfPipe);
}

// Copies one box between two images without scaling or format conversion; only the offsets may
// differ between the sides. The caller picks formats that Vulkan allows to be copied into each
// other and keeps the box inside both mips.
void VKCommandBuffer::CopyImageRegion(VKImage& source, int32_t sourceLayer, int32_t sourceMip, const VkOffset3D& sourceOffset, const Extent3D& extent,
    VKImage& destination, int32_t destinationLayer, int32_t destinationMip, const VkOffset3D& destinationOffset)
{
    TransferFrame frame(*this, source, destination);
    VkImageCopy region;
    region.srcSubresource = source.GetSubresourceLayers(sourceLayer, sourceMip);
    region.srcOffset = sourceOffset;
    region.dstSubresource = destination.GetSubresourceLayers(destinationLayer, destinationMip);
    region.dstOffset = destinationOffset;
    // The rectangle is the mip's own, as a blit of it would take it.
    region.extent = ToVkExtent(extent);
    CopyImage(source.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// Copies every mip of the source in one command. The count and the sizes come from the source
// alone, so the destination needs at least as many mips, each large enough to take its
// counterpart.
void VKCommandBuffer::CopyImage(VKImage& source, VKImage& destination)
{
    TransferFrame frame(*this, source, destination);
    const uint32_t mips = source.GetMipCount();
    dynamic_array<VkImageCopy> regions(kMemTempAlloc);
    // The elements start with indeterminate contents, so the loop has to set every field of each
    // region.
    regions.resize_uninitialized(mips);
    for (uint32_t mip = 0; mip < mips; ++mip)
    {
        VkImageCopy& region = regions[mip];
        region.srcSubresource = source.GetSubresourceLayers(-1, int32_t(mip));
        region.srcOffset = {0, 0, 0};
        region.dstSubresource = destination.GetSubresourceLayers(-1, int32_t(mip));
        region.dstOffset = {0, 0, 0};
        region.extent = ToVkExtent(Extent3D::MipTexels(source.GetExtent(), mip));
    }
    CopyImage(source.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, mips, regions.data());
}

// Equal view formats are copied, and others are blitted if the pair allows it. A result of 1 means
// copied; 0 covers both a refused pair and a recorded blit, so it does not show that nothing was
// recorded.
int32_t VKCommandBuffer::CopyOrBlitImage(VKImage& source, VKImage& destination)
{
    if (source.GetViewFormat() == destination.GetViewFormat())
    {
        // CopyImage opens its own TransferFrame, so none may be open around this call.
        CopyImage(source, destination);
        return 1;
    }
    if (!CanBlitBetweenFormats(source.GetViewFormat(), destination.GetViewFormat()))
        return 0;
    // Opened only after the format check, so a refused pair records no barriers.
    TransferFrame frame(*this, source, destination);
    const uint32_t mips = source.GetMipCount();
    dynamic_array<VkImageBlit> regions(kMemTempAlloc);
    regions.resize_uninitialized(mips);
    for (uint32_t mip = 0; mip < mips; ++mip)
    {
        VkImageBlit& region = regions[mip];
        // The same far corner serves both sides, so nothing is scaled and only the format changes.
        // The destination mips must therefore match the source's in size.
        const VkOffset3D end = ToOffset(Extent3D::MipExtent(source.GetExtent(), source.GetViewFormat(), mip));
        region.srcSubresource = source.GetSubresourceLayers(-1, int32_t(mip));
        region.srcOffsets[0] = {0, 0, 0};
        region.srcOffsets[1] = end;
        region.dstSubresource = destination.GetSubresourceLayers(-1, int32_t(mip));
        region.dstOffsets[0] = {0, 0, 0};
        region.dstOffsets[1] = end;
    }
    // At equal sizes each texel maps onto one texel, so nearest filtering loses nothing. Vulkan
    // also demands it for depth and stencil formats.
    BlitImage(source.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, mips, regions.data(), VK_FILTER_NEAREST);
    // Callers ignore the answer; a whole-image blit answers 0 as the device always has.
    return 0;
}

// The single-box form of CopyOrBlitImage, with a different answer: here 1 means a copy or a blit
// was recorded, and 0 means only that the format pair was refused.
int32_t VKCommandBuffer::CopyOrBlitImageRegion(VKImage& source, int32_t sourceLayer, int32_t sourceMip, const VkOffset3D& sourceOffset, const Extent3D& extent,
    VKImage& destination, int32_t destinationLayer, int32_t destinationMip, const VkOffset3D& destinationOffset)
{
    if (source.GetViewFormat() == destination.GetViewFormat())
    {
        CopyImageRegion(source, sourceLayer, sourceMip, sourceOffset, extent, destination, destinationLayer, destinationMip, destinationOffset);
        return 1;
    }
    if (!CanBlitBetweenFormats(source.GetViewFormat(), destination.GetViewFormat()))
        return 0;
    TransferFrame frame(*this, source, destination);
    VkImageBlit region;
    region.srcSubresource = source.GetSubresourceLayers(sourceLayer, sourceMip);
    region.srcOffsets[0] = sourceOffset;
    // A blit takes two corners where a copy takes an offset and a size. Using one extent for both
    // sides keeps the blit unscaled.
    region.srcOffsets[1] = Add(sourceOffset, extent);
    region.dstSubresource = destination.GetSubresourceLayers(destinationLayer, destinationMip);
    region.dstOffsets[0] = destinationOffset;
    region.dstOffsets[1] = Add(destinationOffset, extent);
    BlitImage(source.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_NEAREST);
    return 1;
}

// The caller gives both corners on each side, so the boxes may differ in size and the blit then
// scales. Swapping the corners along an axis mirrors it. The formats are not checked here, and
// linear filtering rules out depth and stencil images.
void VKCommandBuffer::BlitImageRegion(VKImage& source, int32_t sourceLayer, int32_t sourceMip, const VkOffset3D sourceOffsets[2],
    VKImage& destination, int32_t destinationLayer, int32_t destinationMip, const VkOffset3D destinationOffsets[2])
{
    TransferFrame frame(*this, source, destination);
    VkImageBlit region;
    region.srcSubresource = source.GetSubresourceLayers(sourceLayer, sourceMip);
    region.srcOffsets[0] = sourceOffsets[0];
    region.srcOffsets[1] = sourceOffsets[1];
    region.dstSubresource = destination.GetSubresourceLayers(destinationLayer, destinationMip);
    region.dstOffsets[0] = destinationOffsets[0];
    region.dstOffsets[1] = destinationOffsets[1];
    BlitImage(source.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_LINEAR);
}

// Resolves one whole mip into the same mip and layer of the destination. A negative mip means mip
// 0, not all mips, and the size comes from the source.
void VKCommandBuffer::ResolveImage(VKImage& source, VKImage& destination, int32_t layer, int32_t mip)
{
    const Extent3D extent = Extent3D::MipExtent(source.GetExtent(), source.GetViewFormat(), uint32_t(mip < 0 ? 0 : mip));
    ResolveImageRegion(source, layer, mip < 0 ? 0 : mip, VkOffset3D{0, 0, 0}, extent, destination, layer, mip < 0 ? 0 : mip, VkOffset3D{0, 0, 0});
}

// Vulkan requires a multisampled source and a single-sampled destination here, and the box cannot
// be scaled.
void VKCommandBuffer::ResolveImageRegion(VKImage& source, int32_t sourceLayer, int32_t sourceMip, const VkOffset3D& sourceOffset, const Extent3D& extent,
    VKImage& destination, int32_t destinationLayer, int32_t destinationMip, const VkOffset3D& destinationOffset)
{
    TransferFrame frame(*this, source, destination);
    VkImageResolve region;
    region.srcSubresource = source.GetSubresourceLayers(sourceLayer, sourceMip);
    region.srcOffset = sourceOffset;
    region.dstSubresource = destination.GetSubresourceLayers(destinationLayer, destinationMip);
    region.dstOffset = destinationOffset;
    region.extent = ToVkExtent(extent);
    ResolveImage(source.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// Records a copy of one box of layer 0 into a new buffer that the CPU can map. The data is there
// only once this command buffer's fence has passed, not on return. A mip out of range, an empty
// size or a failed buffer gives null, and all three are tested before the first barrier, so a
// failure records nothing.
VKBufferResource* VKCommandBuffer::ReadbackImage(VKImage& image, VKBufferAllocator& buffers, const VkOffset3D& offset, const Extent3D& extent, int32_t mip)
{
    if (mip < 0 || uint32_t(mip) >= image.GetMipCount())
        return nullptr;
    const uint64_t size = GetVkFormatRegionSize(image.GetViewFormat(), extent.width, extent.height, extent.depth);
    if (size == 0)
        return nullptr;
    // Host-coherent memory spares the reader an invalidate call before looking at the data.
    VKBufferResource* buffer = buffers.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (buffer == nullptr)
        return nullptr;
    ScopedImageLayout scope(*this, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // Zero row length and image height mean tightly packed rows and slices, starting at byte 0 of
    // the buffer.
    VkBufferImageCopy region = {};
    region.imageSubresource = image.GetSubresourceLayers(0, mip);
    region.imageOffset = offset;
    region.imageExtent = ToVkExtent(extent);
    CopyImageToBuffer(image.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->GetBuffer(), 1, &region);
    // The GPU writes the buffer when the commands run, so its lifetime is tied to the same fence
    // as the image's.
    buffer->Stamp(m_FenceValue);
    image.Stamp(m_FenceValue);
    return buffer;
}
