#pragma once
// Every texture, render texture, depth buffer and intermediate image of the Vulkan device: a
// VkImage with its own memory, the layout and access mask that the transition code keeps, and
// its views, all created at once right after the image so that the index of every subresource's
// view is fixed. Created by the image manager, shared by the texture or surface that owns it,
// destroyed through the release queue once the GPU has passed its last use.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"

class VKCommandBuffer;

// Engine texture dimensions as the device uses them.
enum VKImageDimension : int32_t
{
    kVKDimension2D = 2,
    kVKDimension3D = 3,
    kVKDimensionCube = 4,
    kVKDimension2DArray = 5,
    kVKDimensionCubeArray = 6,
};

// View kinds of GetView.
enum VKImageViewKind : int32_t
{
    kVKViewAttachment = 0,
    kVKViewDepth = 1,
    kVKViewStorage = 2,
};

// The layer a face or slice names: the slice for 3D and arrays, the face for cubes, else 0.
int32_t GetImageLayerIndex(int32_t dimension, int32_t face, int32_t slice);

class VKImage : public VKDeferredRelease
{
public:
    VKImage(VKReleaseQueue* queue, VkDevice device, VKMemoryAllocator* allocator);
    // Tells the listeners of every view and of the image, destroys them, returns the memory.
    ~VKImage() override;
    VKImage(const VKImage&) = delete;
    VKImage& operator=(const VKImage&) = delete;

    // Main view; storage view (storage usage only) in storageFormat; a depth-only view of a
    // combined depth-stencil format; and for attachments with several mips or layers, one view
    // per mip over all layers (when both exceed 1) followed by one 2D view per layer and mip,
    // layer-major. A failed view is reported and the others are still made.
    void CreateViews(const VkComponentMapping& mapping, VkFormat storageFormat);
    // kind 1 the depth view (else the main view), 2 the storage view, others the attachment view of
    // a subresource: face or slice -1 and mip -1 mean all.
    VkImageView GetView(int32_t kind, int32_t face, int32_t slice, int32_t mip) const;
    // Layer -1: every layer.
    VkImageSubresourceLayers GetSubresourceLayers(int32_t layer, int32_t mip) const;

    // All mips and layers, recorded in TRANSFER_DST_OPTIMAL; the tracked layout comes back.
    void ClearColor(VKCommandBuffer& cmd, const uint32_t color[4]);
    void ClearDepthStencil(VKCommandBuffer& cmd, uint32_t stencil, float depth);

    void Stamp(uint64_t fenceValue) { VKResourceUse::SetLastUse(*GetLastUseFence(), fenceValue); }
    // Forgets the handle without destroying it: the swap chain owns its images.
    void DetachHandle() { m_Image = VK_NULL_HANDLE; }

    VkImage GetHandle() const { return m_Image; }
    const VKMemoryAllocation& GetMemory() const { return m_Memory; }
    VkImageLayout GetLayout() const { return m_Layout; }
    VkAccessFlags GetAccessMask() const { return m_AccessMask; }
    VkImageAspectFlags GetAspectMask() const { return m_AspectMask; }
    VkImageUsageFlags GetUsage() const { return m_Usage; }
    VkFormat GetViewFormat() const { return m_ViewFormat; }
    const Extent3D& GetExtent() const { return m_Extent; }
    VkImageTiling GetTiling() const { return m_Tiling; }
    VkSampleCountFlagBits GetSampleCount() const { return m_Samples; }
    uint32_t GetLayerCount() const { return m_Layers; }
    uint32_t GetMipCount() const { return m_Mips; }
    int32_t GetDimension() const { return m_Dimension; }
    VkImageView GetMainView() const { return m_MainView; }
    VkImageView GetStorageView() const { return m_StorageView; }
    VkImageView GetDepthView() const { return m_DepthView; }
    const dynamic_array<VkImageView>& GetAttachmentViews() const { return m_AttachmentViews; }
    // The layers a whole-image barrier covers: all of them for 3D, cubes and arrays, else one.
    uint32_t GetBarrierLayerCount() const { return m_Dimension >= kVKDimension3D && m_Dimension <= kVKDimensionCubeArray ? m_Layers : 1; }

private:
    friend class VKImageManager;
    friend class VKCommandBuffer;
    friend class ScopedImageLayout;

    VkImageView CreateView(VkImageViewType type, VkFormat format, const VkComponentMapping& mapping,
        VkImageAspectFlags aspect, uint32_t baseMip, uint32_t mips, uint32_t baseLayer, uint32_t layers);
    void DestroyView(VkImageView view);

    VkImage m_Image = VK_NULL_HANDLE;
    VKMemoryAllocation m_Memory;
    VkImageLayout m_Layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageAspectFlags m_AspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    VkImageUsageFlags m_Usage = 0;
    VkAccessFlags m_AccessMask = 0;
    VkFormat m_ViewFormat = VK_FORMAT_UNDEFINED;
    Extent3D m_Extent = {0, 0, 0};
    VkImageTiling m_Tiling = VK_IMAGE_TILING_OPTIMAL;
    VkImageType m_Type = VK_IMAGE_TYPE_2D;
    VkSampleCountFlagBits m_Samples = VK_SAMPLE_COUNT_1_BIT;
    uint32_t m_Layers = 1;
    uint32_t m_Mips = 1;
    int32_t m_Dimension = kVKDimension2D;
    VkImageView m_MainView = VK_NULL_HANDLE;
    VkImageView m_StorageView = VK_NULL_HANDLE;
    VkImageView m_DepthView = VK_NULL_HANDLE;
    dynamic_array<VkImageView> m_AttachmentViews{kMemGfxDevice};
    VkDevice m_Device;
    VKMemoryAllocator* m_Allocator;
};
