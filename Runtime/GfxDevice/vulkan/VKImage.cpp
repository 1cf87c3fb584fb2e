/*
 * Builds the views of a Vulkan image, finds the view for a requested subresource, records
 * whole-image clears and tears it all down. The handle, usage, format and counts must be filled in
 * first, because CreateViews derives the set of views from them. GetView then recomputes a
 * position in the array that CreateViews filled, so the order of the pushes and the index formula
 * must change together. The clears are recorded on the caller's command buffer and borrow the
 * transfer layout for their duration.
 */
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListener.h"

namespace
{
VkImageViewType ViewTypeByDimension(int32_t dimension)
{
    switch (dimension)
    {
        case kVKDimension3D: return VK_IMAGE_VIEW_TYPE_3D;
        case kVKDimensionCube: return VK_IMAGE_VIEW_TYPE_CUBE;
        case kVKDimension2DArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        case kVKDimensionCubeArray: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
        default: return VK_IMAGE_VIEW_TYPE_2D;
    }
}

bool HasCombinedDepthStencilFormat(VkFormat format)
{
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// Either bit makes CreateViews add views per subresource; other images get no attachment views,
// and GetView falls back to the main view.
const VkImageUsageFlags kAttachmentUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
}

// A face or slice of -1 passes through unchanged where it is used, and GetView reads that as all
// layers. A plain 2D image gives 0 whatever is passed in.
int32_t GetImageLayerIndex(int32_t dimension, int32_t face, int32_t slice)
{
    switch (dimension)
    {
        case kVKDimension3D:
        case kVKDimension2DArray:
        case kVKDimensionCubeArray: return slice;
        case kVKDimensionCube: return face;
        default: return 0;
    }
}

VKImage::VKImage(VKReleaseQueue* queue, VkDevice device, VKMemoryAllocator* allocator)
    : VKDeferredRelease(queue), m_Device(device), m_Allocator(allocator)
{
}

// Views go before the image they look into, and the memory goes last because the image is bound to
// it. After DetachHandle the image itself is skipped, but its views are still destroyed here.
VKImage::~VKImage()
{
    VKResourceListenerRegistry& registry = GetResourceListenerRegistry();
    DestroyView(m_MainView);
    DestroyView(m_StorageView);
    DestroyView(m_DepthView);
    for (VkImageView view : m_AttachmentViews)
        DestroyView(view);
    m_AttachmentViews.clear_dealloc();
    if (m_Image != VK_NULL_HANDLE)
    {
        registry.Notify3(uint64_t(m_Image));
        vkDestroyImage(m_Device, m_Image, nullptr);
    }
    if (!m_Memory.IsNull() && m_Allocator != nullptr)
        m_Allocator->Free(m_Device, m_Memory);
}

// Listeners are told while the handle is still valid: once it is destroyed, the driver may give
// the same value to a new view.
void VKImage::DestroyView(VkImageView view)
{
    if (view == VK_NULL_HANDLE)
        return;
    GetResourceListenerRegistry().Notify4(uint64_t(view));
    vkDestroyImageView(m_Device, view, nullptr);
}

VkImageView VKImage::CreateView(VkImageViewType type, VkFormat format, const VkComponentMapping& mapping,
    VkImageAspectFlags aspect, uint32_t baseMip, uint32_t mips, uint32_t baseLayer, uint32_t layers)
{
    VkImageViewCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = m_Image;
    info.viewType = type;
    info.format = format;
    info.components = mapping;
    info.subresourceRange = {aspect, baseMip, mips, baseLayer, layers};
    VkImageView view = VK_NULL_HANDLE;
    if (VK_REPORT_FAILURE(vkCreateImageView(m_Device, &info, nullptr, &view)) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return view;
}

void VKImage::CreateViews(const VkComponentMapping& mapping, VkFormat storageFormat)
{
    const VkImageViewType type = ViewTypeByDimension(m_Dimension);
    m_MainView = CreateView(type, m_ViewFormat, mapping, m_AspectMask, 0, m_Mips, 0, m_Layers);
    if ((m_Usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0)
        m_StorageView = CreateView(type, storageFormat, mapping, m_AspectMask, 0, m_Mips, 0, m_Layers);
    // A descriptor may not read depth and stencil through one view, so a combined format needs
    // this extra view with the depth aspect alone.
    if (HasCombinedDepthStencilFormat(m_ViewFormat))
        m_DepthView = CreateView(type, m_ViewFormat, mapping, VK_IMAGE_ASPECT_DEPTH_BIT, 0, m_Mips, 0, m_Layers);

    if ((m_Usage & kAttachmentUsage) == 0 || (m_Mips <= 1 && m_Layers <= 1))
        return;
    const bool both = m_Mips > 1 && m_Layers > 1;
    // With 3 mips and 6 layers this is 18 + 3 = 21 views. A view that fails is still pushed, as a
    // null handle, so the positions after it do not shift.
    m_AttachmentViews.reserve(m_Mips * m_Layers + (both ? m_Mips : 0));
    if (both)
    {
        for (uint32_t mip = 0; mip < m_Mips; ++mip)
            m_AttachmentViews.push_back(CreateView(type, m_ViewFormat, mapping, m_AspectMask, mip, 1, 0, m_Layers));
    }
    // Zero is VK_COMPONENT_SWIZZLE_IDENTITY; Vulkan requires identity swizzles for framebuffer
    // attachments.
    const VkComponentMapping identity = {};
    for (uint32_t layer = 0; layer < m_Layers; ++layer)
    {
        for (uint32_t mip = 0; mip < m_Mips; ++mip)
            m_AttachmentViews.push_back(CreateView(VK_IMAGE_VIEW_TYPE_2D, m_ViewFormat, identity, m_AspectMask, mip, 1, layer, 1));
    }
}

VkImageView VKImage::GetView(int32_t kind, int32_t face, int32_t slice, int32_t mip) const
{
    if (kind == kVKViewDepth)
        return m_DepthView != VK_NULL_HANDLE ? m_DepthView : m_MainView;
    if (kind == kVKViewStorage)
        return m_StorageView;
    if (m_Mips <= 1 && m_Layers <= 1)
        return m_MainView;
    const int32_t layer = GetImageLayerIndex(m_Dimension, face, slice);
    const bool both = m_Mips > 1 && m_Layers > 1;
    // Mip -1 (all mips) has no single attachment view: the main view covers the whole image.
    if (mip < 0 || uint32_t(mip) >= m_Mips || layer >= int32_t(m_Layers))
        return m_MainView;
    size_t index;
    // The per-mip block at the front of the array exists only when both counts exceed 1; otherwise
    // the main view answers.
    if (layer < 0)
    {
        if (!both)
            return m_MainView;
        index = size_t(mip);
    }
    else
        index = size_t(mip) + size_t(m_Mips) * (size_t(layer) + (both ? 1 : 0));
    // The array is empty for an image without attachment usage, so the bound check is what leads
    // such an image to its main view.
    return index < m_AttachmentViews.size() ? m_AttachmentViews[index] : m_MainView;
}

// Unlike the layer, the mip has no "all" value here: it must be a real level, as -1 would turn
// into a huge unsigned number.
VkImageSubresourceLayers VKImage::GetSubresourceLayers(int32_t layer, int32_t mip) const
{
    VkImageSubresourceLayers layers;
    layers.aspectMask = m_AspectMask;
    layers.mipLevel = uint32_t(mip);
    layers.baseArrayLayer = layer < 0 ? 0 : uint32_t(layer);
    layers.layerCount = layer < 0 ? m_Layers : 1;
    return layers;
}

void VKImage::ClearColor(VKCommandBuffer& cmd, const uint32_t color[4])
{
    ScopedImageLayout scope(cmd, *this, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The words are copied as raw bits and the image's format decides how they are read: for a
    // float format the caller passes the bits of the float, such as 0x3F800000 for 1.0.
    VkClearColorValue value;
    for (int i = 0; i < 4; ++i)
        value.uint32[i] = color[i];
    const VkImageSubresourceRange range = {m_AspectMask, 0, m_Mips, 0, m_Layers};
    cmd.ClearColorImage(m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, value, 1, &range);
}

void VKImage::ClearDepthStencil(VKCommandBuffer& cmd, uint32_t stencil, float depth)
{
    ScopedImageLayout scope(cmd, *this, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearDepthStencilValue value = {depth, stencil};
    // The aspect mask holds both aspects for a combined format, so depth and stencil are cleared
    // by the one command.
    const VkImageSubresourceRange range = {m_AspectMask, 0, m_Mips, 0, m_Layers};
    cmd.ClearDepthStencilImage(m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, value, 1, &range);
}
