// Reading the Vulkan device's active colour target back into memory: the pass stores what it
// cleared or drew, the image is copied into a host-visible buffer, and the GPU is waited for.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsState.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKMappedRange.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Memory/MemoryMacros.h"

// ---------------------------------------------------------------------------------------------
// Read-back.

namespace
{
// Cuts a copy rectangle to the part that lies inside both the source and the destination,
// moving the destination corner with it; false when nothing is left.
bool ClipCopyRectangle(int& x, int& y, int& width, int& height, int sourceWidth, int sourceHeight, int& destinationX, int& destinationY,
    int destinationWidth, int destinationHeight)
{
    // Works on one axis by reference, so cutting the front of the range moves both start corners
    // together. With source 0, destination -5 and length 100, it leaves source 5, destination 0
    // and length 95.
    auto clipAxis = [](int& source, int& destination, int& length, int sourceLimit, int destinationLimit) {
        if (destination < 0)
        {
            source -= destination;
            length += destination;
            destination = 0;
        }
        // Runs after the destination step, which may already have raised the source. It can only
        // raise the destination, so it never undoes that step: source -10, destination 0, length
        // 100 become 0, 10 and 90.
        if (source < 0)
        {
            destination -= source;
            length += source;
            source = 0;
        }
        // Both corners are non-negative here, so only the far end is left to cut. A source of 90
        // in a limit of 100 cuts a length of 50 to 10, and a source of 120 gives -20, which the
        // final test rejects.
        length = int(std::min<int64_t>({int64_t(length), int64_t(sourceLimit) - source, int64_t(destinationLimit) - destination}));
    };
    clipAxis(x, destinationX, width, sourceWidth, destinationWidth);
    clipAxis(y, destinationY, height, sourceHeight, destinationHeight);
    return width > 0 && height > 0;
}
}

// Vulkan allows image copies only outside a render pass, so the pass is ended and the returned
// setup lets the caller restore it. Each call is paired with ReturnToPassAfterTransfer once the
// transfer is recorded.
RenderPassSetup VKGfxDevice::LeavePassForTransfer()
{
    // Pending clears run and the pass stores before its images are copied.
    const RenderPassSetup setup = m_RenderPassState->GetSetup();
    if (m_RecordingMode == kVKRecordingInsidePass)
        EnterRecordingMode(kVKRecordingOutsidePass);
    m_RenderPassState->FlushAndEnd(*m_Current, false, true, 0, kVKResolveAfterPass);
    // The transfer needs an open command buffer to record into, so one is begun when ending the
    // pass left none.
    if (m_Current->GetOpenCommandBuffer() == VK_NULL_HANDLE)
        m_Current->Begin(kVKModeSecondaryOutsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    m_RecordingMode = kVKRecordingOutsidePass;
    return setup;
}

// Takes the setup that LeavePassForTransfer returned.
void VKGfxDevice::ReturnToPassAfterTransfer(const RenderPassSetup& setup)
{
    // Drawing afterwards loads what was stored.
    m_RenderPassState->SetRenderPassSetup(*m_Current, setup);
    // The restored setup still carries its own load actions. Without this override a clear among
    // them would run a second time and wipe what was drawn before the transfer.
    m_RenderPassState->SetAllLoadActions(-1, kRenderTargetLoad);
}

// Produces tightly packed rows, bottom row first, as RGBA32 or RGBAHalf. The rectangle must lie
// wholly inside the target: it is refused rather than cut, so callers with unchecked rectangles
// clip first. The call stalls until the GPU has finished.
bool VKGfxDevice::CopyActiveColor(int x, int y, int width, int height, dynamic_array<uint8_t>& pixelsOut, TextureFormat& formatOut)
{
    // Stays ahead of the lookups below, which depend on m_Current and m_ImageIndex.
    AcquireWhenDue();
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(GetActiveRenderColorSurface(0));
    VKImage* image = surface != nullptr ? GetSurfaceImage(*surface, m_ImageIndex) : nullptr;
    if (image == nullptr || width <= 0 || height <= 0)
        return false;
    const Extent3D& extent = image->GetExtent();
    // The engine's rectangles start at the bottom row. The back buffer's image starts at the top
    // one; a render texture's rows are already the engine's.
    const bool flipped = IsRenderSurfaceFlipped(*surface);
    // In a flipped image 1080 rows high, the bottom 100 rows (y 0, height 100) start at row 980. A
    // y of 1000 with the same height gives -20, which the next test refuses.
    const int32_t top = flipped ? int32_t(extent.height) - (y + height) : y;
    if (x < 0 || top < 0 || uint32_t(x + width) > extent.width || uint32_t(top + height) > extent.height)
        return false;

    // All checks that can be made without the GPU come before this point, so a refused rectangle
    // leaves the current pass undisturbed.
    const RenderPassSetup setup = LeavePassForTransfer();
    VKBufferResource* buffer = m_Current->ReadbackImage(*image, *m_Buffers, VkOffset3D{x, top, 0}, Extent3D{uint32_t(width), uint32_t(height), 1});
    FinishRendering();
    // Comes before the null test on the buffer, so the pass is restored when the read-back failed
    // as well.
    ReturnToPassAfterTransfer(setup);
    if (buffer == nullptr)
        return false;
    // Mapped memory that is not host-coherent may show the CPU stale bytes until it is
    // invalidated. This has to follow the wait for the GPU and precede the first read.
    InvalidateMappedRange(m_OwnContext.device, buffer->GetMemory(), 0, VK_WHOLE_SIZE);
    const uint8_t* pixels = static_cast<const uint8_t*>(buffer->GetMemory().mapped);
    const VkFormat format = image->GetViewFormat();
    // UNORM and SRGB variants are treated alike: the stored bytes are passed on without any
    // colour-space conversion.
    const bool bgra = format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
    const bool rgba8 = bgra || format == VK_FORMAT_R8G8B8A8_UNORM || format == VK_FORMAT_R8G8B8A8_SRGB;
    const bool half = format == VK_FORMAT_R16G16B16A16_SFLOAT;
    // Formats without a conversion here answer false, after the GPU work.
    if (pixels == nullptr || !(rgba8 || half))
    {
        ReleaseWhenUnused(buffer);
        return false;
    }
    // Four channels of two bytes each for half floats, of one byte each otherwise.
    const size_t pixelBytes = half ? 8 : 4;
    const size_t rowBytes = size_t(width) * pixelBytes;
    formatOut = half ? TextureFormat::RGBAHalf : TextureFormat::RGBA32;
    pixelsOut.resize_uninitialized(rowBytes * size_t(height));
    for (int row = 0; row < height; ++row)
    {
        // Turns a top-first image over while copying: of 3 rows, output row 0 comes from source
        // row 2 and output row 2 from source row 0.
        const uint8_t* source = pixels + size_t(flipped ? height - 1 - row : row) * rowBytes;
        uint8_t* destination = pixelsOut.data() + size_t(row) * rowBytes;
        if (!bgra)
        {
            std::memcpy(destination, source, rowBytes);
            continue;
        }
        // Exchanges bytes 0 and 2 of each pixel and keeps green and alpha: 10, 20, 30, 255 becomes
        // 30, 20, 10, 255.
        for (int column = 0; column < width; ++column)
        {
            destination[column * 4 + 0] = source[column * 4 + 2];
            destination[column * 4 + 1] = source[column * 4 + 1];
            destination[column * 4 + 2] = source[column * 4 + 0];
            destination[column * 4 + 3] = source[column * 4 + 3];
        }
    }
    // Must follow the loop, because the pixels are read straight from this buffer's mapping.
    ReleaseWhenUnused(buffer);
    return true;
}

// The caller's buffer must hold width * height * 4 bytes. A half-float target is refused because
// its pixels take twice that room. On failure the buffer is left untouched.
bool VKGfxDevice::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba)
{
    if (rgba == nullptr)
        return false;
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    TextureFormat format = TextureFormat::RGBA32;
    if (!CopyActiveColor(x, y, width, height, pixels, format) || format != TextureFormat::RGBA32)
        return false;
    std::memcpy(rgba, pixels.data(), pixels.size());
    return true;
}

// Clips first, since CopyActiveColor refuses a rectangle that reaches outside the target, then
// copies the surviving part to the destination corner that clipping moved along with it.
bool VKGfxDevice::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY)
{
    const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(GetActiveRenderColorSurface(0));
    const VKImage* target = surface != nullptr ? GetSurfaceImage(*surface, m_ImageIndex) : nullptr;
    if (image.GetImageData() == nullptr || target == nullptr)
        return false;
    // Rectangles come from scripts: only the part inside the target and the image is read.
    if (!ClipCopyRectangle(x, y, width, height, int(target->GetExtent().width), int(target->GetExtent().height), destinationX, destinationY,
            image.GetWidth(), image.GetHeight()))
    {
        ErrorString("ReadPixels: the rectangle to read lies outside the destination image");
        return false;
    }
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    TextureFormat format = TextureFormat::RGBA32;
    if (!CopyActiveColor(x, y, width, height, pixels, format))
        return false;
    ImageReference source(width, height, width * GetBytesFromTextureFormat(format), format, pixels.data());
    image.BlitImage(destinationX, destinationY, source, 0, kImageBlitCopy, false);
    return true;
}

// Stays on the GPU and does not wait for it. The back buffer is refused as a destination, so the
// destination's rows are the engine's and only the source may need turning over.
void VKGfxDevice::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width, int height)
{
    if (color == nullptr || color->backBuffer)
        return;
    AcquireWhenDue();
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    const VKRenderSurface* active = static_cast<const VKRenderSurface*>(GetActiveRenderColorSurface(0));
    VKImage* source = active != nullptr ? GetSurfaceImage(*active, m_ImageIndex) : nullptr;
    VKImage* destination = GetSurfaceImage(*static_cast<const VKRenderSurface*>(color), -1);
    // Grabbing a target into itself is ignored.
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    const Extent3D& from = source->GetExtent();
    const Extent3D& to = destination->GetExtent();
    // Into the texture's corner; rectangles from scripts are cut to both images.
    int destinationX = 0;
    int destinationY = 0;
    if (!ClipCopyRectangle(x, y, width, height, int(from.width), int(from.height), destinationX, destinationY, int(to.width), int(to.height)))
        return;

    // Reached only when there is something to copy, so an empty rectangle does not break up the
    // current pass.
    const RenderPassSetup setup = LeavePassForTransfer();
    // The engine's rows count from the bottom: so do a render texture's, the back buffer's count
    // from the top. Between the two the rows are turned over by a mirrored blit.
    const bool sourceFlipped = IsRenderSurfaceFlipped(*active);
    const VkOffset3D sourceOffset = {x, sourceFlipped ? int32_t(from.height) - (y + height) : y, 0};
    const VkOffset3D destinationOffset = {destinationX, destinationY, 0};
    if (!sourceFlipped)
        m_Current->CopyOrBlitImageRegion(*source, 0, 0, sourceOffset, Extent3D{uint32_t(width), uint32_t(height), 1}, *destination, 0, 0, destinationOffset);
    else if (CanBlitBetweenFormats(source->GetViewFormat(), destination->GetViewFormat()))
    {
        const VkOffset3D sourceCorners[2] = {sourceOffset, {x + width, sourceOffset.y + height, 1}};
        // The two y values are swapped, which makes the blit mirror vertically. For a 1080-row
        // source, y 0, height 100 and destination corner 0, source rows 980 to 1079 land on rows
        // 99 down to 0.
        const VkOffset3D destinationCorners[2] = {{destinationX, destinationY + height, 0}, {destinationX + width, destinationY, 1}};
        m_Current->BlitImageRegion(*source, 0, 0, sourceCorners, *destination, 0, 0, destinationCorners);
    }
    ReturnToPassAfterTransfer(setup);
}
