// Reading the Vulkan device's active colour target back into memory: the pass stores what it
// cleared or drew, the image is copied into a host-visible buffer, and the GPU is waited for.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKMappedRange.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"

// ---------------------------------------------------------------------------------------------
// Read-back.

bool VKGfxDevice::CopyActiveColor(int x, int y, int width, int height, dynamic_array<uint8_t>& rgba)
{
    AcquireWhenDue();
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(GetActiveRenderColorSurface(0));
    VKImage* image = surface != nullptr ? GetSurfaceImage(*surface, m_ImageIndex) : nullptr;
    if (image == nullptr || width <= 0 || height <= 0)
        return false;
    const Extent3D& extent = image->GetExtent();
    // The engine's rectangles start at the bottom row; images at the top one.
    const int32_t top = int32_t(extent.height) - (y + height);
    if (x < 0 || top < 0 || uint32_t(x + width) > extent.width || uint32_t(top + height) > extent.height)
        return false;

    // Pending clears run and the pass stores before its image is copied; drawing afterwards loads it.
    const RenderPassSetup setup = m_RenderPassState->GetSetup();
    if (m_RecordingMode == kVKRecordingInsidePass)
        EnterRecordingMode(kVKRecordingOutsidePass);
    m_RenderPassState->FlushAndEnd(*m_Current, false, true, 0, kVKResolveAfterPass);
    if (m_Current->GetOpenCommandBuffer() == VK_NULL_HANDLE)
        m_Current->Begin(kVKModeSecondaryOutsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    m_RecordingMode = kVKRecordingOutsidePass;
    VKBufferResource* buffer = m_Current->ReadbackImage(*image, *m_Buffers, VkOffset3D{x, top, 0}, Extent3D{uint32_t(width), uint32_t(height), 1});
    FinishRendering();
    m_RenderPassState->SetRenderPassSetup(*m_Current, setup);
    m_RenderPassState->SetAllLoadActions(-1, kRenderTargetLoad);
    if (buffer == nullptr)
        return false;
    InvalidateMappedRange(m_OwnContext.device, buffer->GetMemory(), 0, VK_WHOLE_SIZE);
    const uint8_t* pixels = static_cast<const uint8_t*>(buffer->GetMemory().mapped);
    const VkFormat format = image->GetViewFormat();
    const bool bgra = format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
    const bool rgba8 = bgra || format == VK_FORMAT_R8G8B8A8_UNORM || format == VK_FORMAT_R8G8B8A8_SRGB;
    if (pixels == nullptr || !rgba8)
    {
        ReleaseWhenUnused(buffer);
        return false;
    }
    rgba.resize_uninitialized(size_t(width) * size_t(height) * 4);
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* source = pixels + size_t(height - 1 - row) * size_t(width) * 4;
        uint8_t* destination = rgba.data() + size_t(row) * size_t(width) * 4;
        for (int column = 0; column < width; ++column)
        {
            destination[column * 4 + 0] = source[column * 4 + (bgra ? 2 : 0)];
            destination[column * 4 + 1] = source[column * 4 + 1];
            destination[column * 4 + 2] = source[column * 4 + (bgra ? 0 : 2)];
            destination[column * 4 + 3] = source[column * 4 + 3];
        }
    }
    ReleaseWhenUnused(buffer);
    return true;
}

bool VKGfxDevice::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba)
{
    if (rgba == nullptr)
        return false;
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    if (!CopyActiveColor(x, y, width, height, pixels))
        return false;
    std::memcpy(rgba, pixels.data(), pixels.size());
    return true;
}

bool VKGfxDevice::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY)
{
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    if (image.GetImageData() == nullptr || !CopyActiveColor(x, y, width, height, pixels))
        return false;
    ImageReference source(width, height, width * 4, TextureFormat::RGBA32, pixels.data());
    image.BlitImage(destinationX, destinationY, source, 0, kImageBlitCopy, false);
    return true;
}
