/*
 * Makes and releases the images behind render surfaces and prepares them as pass attachments. The
 * create functions fill in a surface's own image, its texture or both, and the getters then choose
 * between those and the swap chain, with the own image always first. For a pass,
 * MakeAttachmentReference and MakeResolveAttachmentReference pick an image, switch it to its
 * attachment layout and remember the layout it came from. FinishAttachmentReference has to follow
 * once the pass has ended, because it uses that remembered layout to put shared images back.
 */
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassDescription.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Before the capabilities exist the adapter is taken to multisample, so an early query does not
// rule out a resolve.
bool AdapterMultisamples()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps == nullptr || caps->hasMultisampledRenderTargets;
}

// Cubes have six layers, arrays their depth, a cube array six per element; 3D keeps its depth.
void LayersAndDepthOf(const RenderSurfaceBase& surface, uint32_t* layers, uint32_t* depth)
{
    // The record starts zero-filled, so a depth of 0 or less counts as 1 and an image never gets
    // zero layers or slices.
    const uint32_t surfaceDepth = surface.depth > 0 ? uint32_t(surface.depth) : 1;
    *layers = 1;
    *depth = 1;
    switch (surface.dim)
    {
        case kVKDimension3D: *depth = surfaceDepth; break;
        case kVKDimensionCube: *layers = 6; break;
        case kVKDimension2DArray: *layers = surfaceDepth; break;
        // A cube array of 4 elements gives 24 layers, while the image's depth stays 1.
        case kVKDimensionCubeArray: *layers = surfaceDepth * 6; break;
        default: break;
    }
}

// Length of the full chain down to 1x1, taken from the larger side: 300x200 halves through 150,
// 75, 37, 18, 9, 4 and 2 to 1, which makes 9 mips. Without the mipmapped flag it is 1.
uint32_t MipCountOf(const RenderSurfaceBase& surface)
{
    if ((surface.flags & kVKSurfaceMipmapped) == 0)
        return 1;
    uint32_t largest = uint32_t(surface.width > surface.height ? surface.width : surface.height);
    uint32_t mips = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++mips;
    }
    return mips;
}

// Judged by the usage the image was created with, so no surface is needed to choose the layout.
bool ImageIsDepth(const VKImage& image) { return (image.GetUsage() & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0; }

VkImageLayout AttachmentLayoutOf(const VKImage& image)
{
    return ImageIsDepth(image) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
}

// Covers colour output and both depth test stages, so one mask serves colour and depth images
// alike, as the destination when a pass begins and as the source when it ends.
const VkPipelineStageFlags kAttachmentStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
    VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;

// Fills the reference from scratch and records the layout switch into cmd. With a null image the
// reference stays cleared, which callers see as a null view. Pass own as true for images that may
// stay in their attachment layout.
void ReferenceImage(VKAttachmentReference& out, VKImage* image, VKCommandBuffer& cmd, int32_t mip, int32_t slice, int32_t face, bool own)
{
    ClearAttachmentReference(out);
    if (image == nullptr)
        return;
    const int32_t lastMip = int32_t(image->GetMipCount()) - 1;
    out.image = image;
    // A negative mip means mip 0, and one past the end becomes the last: with 11 mips, a request
    // for 12 gives 10.
    out.mip = mip < 0 ? 0 : (mip > lastMip ? lastMip : mip);
    out.slice = slice;
    out.face = face;
    out.layout = AttachmentLayoutOf(*image);
    // An image already in the attachment layout needs no barrier. previousLayout then stays
    // UNDEFINED, so finishing this reference does not switch the image either.
    if (image->GetLayout() != out.layout)
    {
        // Own images stay in their attachment layout; images shared with sampling go back after the pass.
        out.previousLayout = own ? VK_IMAGE_LAYOUT_UNDEFINED : image->GetLayout();
        cmd.TransitionImage(*image, out.layout, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, kAttachmentStages);
    }
    // An image with one mip and one layer is covered by its main view. Otherwise the pass needs a
    // view of just the chosen face, slice and mip; the clamped out.mip is used here, not the
    // requested one.
    const bool whole = image->GetMipCount() <= 1 && image->GetLayerCount() <= 1;
    out.view = whole ? image->GetMainView() : image->GetView(0, face, slice, out.mip);
    image->Stamp(cmd.GetFenceValue());
}
}

// The own image comes first, so a multisampled back buffer renders into it and the swap chain's
// image is left as the resolve target. The colorSurface test keeps back-buffer depth from ever
// picking a swap-chain image.
VKImage* GetSurfaceImage(const VKRenderSurface& surface, int32_t imageIndex)
{
    if (surface.ownImage != nullptr)
        return surface.ownImage;
    if (surface.backBuffer && surface.colorSurface && surface.swapChain != nullptr)
        return surface.swapChain->GetRenderImage(imageIndex);
    return surface.texture != nullptr ? surface.texture->GetImage() : nullptr;
}

// Same preference for the own image, but a swap chain answers with its format directly, so no
// image index is needed. UNDEFINED means the surface has nothing to render into yet.
VkFormat GetSurfaceFormat(const VKRenderSurface& surface)
{
    if (surface.ownImage != nullptr)
        return surface.ownImage->GetViewFormat();
    if (surface.swapChain != nullptr)
        return surface.swapChain->GetFormat();
    if (surface.texture != nullptr && surface.texture->GetImage() != nullptr)
        return surface.texture->GetImage()->GetViewFormat();
    return VK_FORMAT_UNDEFINED;
}

bool SurfaceIsDepth(const VKRenderSurface& surface)
{
    const VkFormat format = GetSurfaceFormat(surface);
    return VkFormatHasDepth(format) || VkFormatHasStencil(format);
}

bool SurfaceIsMultisampledWithResolve(const VKRenderSurface& surface)
{
    // Depth surfaces created with several samples get no texture from CreateVKDepthSurface, so
    // they do not count as having a target on that account.
    const bool target = (surface.backBuffer && surface.swapChain != nullptr) || surface.texture != nullptr;
    return surface.samples >= 2 && AdapterMultisamples() && target;
}

bool SurfaceResolvesInRenderPass(const VKRenderSurface& surface)
{
    // Index 0 is enough here, since only the presence of an image is asked for.
    return SurfaceIsMultisampledWithResolve(surface) && GetSurfaceResolveImage(surface, 0) != nullptr;
}

VKImage* GetSurfaceResolveImage(const VKRenderSurface& surface, int32_t imageIndex)
{
    if (surface.samples <= 1)
        return nullptr;
    // A negative index, meaning no current image, falls back to image 0.
    if (surface.backBuffer && surface.swapChain != nullptr)
        return surface.swapChain->GetRenderImage(imageIndex < 0 ? 0 : imageIndex);
    return surface.texture != nullptr ? surface.texture->GetImage() : nullptr;
}

uint32_t GetSurfaceLayerCount(const VKRenderSurface& surface)
{
    uint32_t layers = 1;
    uint32_t depth = 1;
    LayersAndDepthOf(surface, &layers, &depth);
    return layers;
}

// A surface without GPU resources succeeds with no image. A single-sampled one with a texture
// renders straight into the texture's image. A multisampled one gets an image of its own, plus the
// texture's image to resolve into, unless it is flagged as resolved later. A surface with no
// texture also gets its own image.
bool CreateVKColorSurface(VKRenderSurface& surface, VKCommandBuffer& cmd, VKImageManager& images, int32_t format)
{
    surface.format = format;
    if ((surface.flags & kVKSurfaceNoGpuResource) != 0)
        return true;
    uint32_t layers = 1;
    uint32_t depth = 1;
    LayersAndDepthOf(surface, &layers, &depth);
    const Extent3D extent = {uint32_t(surface.width), uint32_t(surface.height), depth};
    const bool resolvedLater = surface.samples > 1 && (surface.flags & kVKSurfaceResolvedLater) != 0;
    if (surface.textureID != 0 && !resolvedLater)
    {
        VKTexture* texture = images.GetOrCreateTexture(surface.textureID);
        if (texture == nullptr)
            return false;
        if (!texture->CreateRenderImage(cmd, surface.dim, layers, extent, format, MipCountOf(surface), (surface.flags & kVKSurfaceRandomWrite) != 0))
            return false;
        // Set before the sample test, because a multisampled surface needs the texture too, as its
        // resolve target.
        surface.texture = texture;
        if (surface.samples <= 1)
            return true;
    }
    // Multisampled surfaces render into an image of their own and resolve into the texture's.
    surface.ownImage = images.CreateColorRenderImage(surface.dim, layers, extent, format, 0, 1, 0, ToVkSampleCount(surface.samples));
    if (surface.ownImage == nullptr)
        return false;
    // The image is new, so there is no earlier work to wait for and the barrier can start at the
    // top of the pipe.
    cmd.TransitionImage(*surface.ownImage, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, kAttachmentStages);
    // Reached with a null texture when the surface is resolved later: the texture is attached, but
    // no render image is created for it here.
    if (surface.textureID != 0 && surface.texture == nullptr)
        surface.texture = images.GetOrCreateTexture(surface.textureID);
    return true;
}

bool CreateVKDepthSurface(VKRenderSurface& surface, VKCommandBuffer& cmd, VKImageManager& images, int32_t depthFormat)
{
    surface.format = depthFormat;
    // Format 0 means no depth; that is a success without an image.
    if ((surface.flags & kVKSurfaceNoGpuResource) != 0 || depthFormat == 0)
        return true;
    uint32_t layers = 1;
    uint32_t depth = 1;
    LayersAndDepthOf(surface, &layers, &depth);
    const Extent3D extent = {uint32_t(surface.width), uint32_t(surface.height), depth};
    if (surface.textureID != 0 && surface.samples <= 1)
    {
        // A depth render texture (a shadow map, the camera's depth texture) is sampled later: its
        // image is the texture's, kept in the sampling layout between passes.
        VKTexture* texture = images.GetOrCreateTexture(surface.textureID);
        if (texture == nullptr)
            return false;
        if (!texture->CreateDepthRenderImage(cmd, surface.dim, layers, extent, depthFormat, (surface.flags & kVKSurfaceShadowMap) != 0))
            return false;
        surface.texture = texture;
        return true;
    }
    // Multisampled or texture-less depth. The texture is not attached on this path, so nothing is
    // set up to resolve into.
    surface.ownImage = images.CreateDepthRenderImage(surface.dim, layers, extent, depthFormat, 1, 0, ToVkSampleCount(surface.samples));
    if (surface.ownImage == nullptr)
        return false;
    cmd.TransitionImage(*surface.ownImage, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, kAttachmentStages);
    return true;
}

// The own image may still be in use by submitted work, so it is queued rather than destroyed. The
// texture is only forgotten, as the surface does not own it. The swap chain pointer is kept, which
// SetBackBufferColor relies on when it rebuilds the surface.
void ReleaseVKSurface(VKRenderSurface& surface)
{
    if (surface.ownImage != nullptr)
        ReleaseWhenUnused(surface.ownImage);
    surface.ownImage = nullptr;
    surface.texture = nullptr;
}

void AttachSurfaceToSwapChain(VKRenderSurface& surface, VKSwapChain* swapChain)
{
    surface.swapChain = swapChain;
    surface.backBuffer = true;
    surface.colorSurface = true;
    surface.samples = 1;
    surface.dim = kVKDimension2D;
}

void UseSurfaceAsBackBufferDepth(VKRenderSurface& surface)
{
    surface.backBuffer = true;
    surface.colorSurface = false;
    surface.samples = 1;
    surface.dim = kVKDimension2D;
}

// Call AttachSurfaceToSwapChain first: without a swap chain only the size and sample count are
// recorded. With one sample no own image is made, and GetSurfaceImage falls through to the swap
// chain.
void SetBackBufferColor(VKRenderSurface& surface, VKCommandBuffer& cmd, VKImageManager& images, int32_t width, int32_t height, int32_t samples)
{
    ReleaseVKSurface(surface);
    surface.width = width;
    surface.height = height;
    surface.samples = samples > 1 ? samples : 1;
    if (surface.samples <= 1 || surface.swapChain == nullptr)
        return;
    const Extent3D extent = {uint32_t(width), uint32_t(height), 1};
    // The swap chain's format is used because a resolve needs both images to have the same format.
    surface.ownImage = images.CreateImage(kVKDimension2D, 1, extent, surface.swapChain->GetFormat(), 1,
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, ToVkSampleCount(samples), VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED);
    if (surface.ownImage == nullptr)
        return;
    // ReferenceImage takes its view from the image, so the views must exist before the first pass.
    surface.ownImage->CreateViews(VkComponentMapping{}, VK_FORMAT_UNDEFINED);
    cmd.TransitionImage(*surface.ownImage, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, kAttachmentStages);
}

void RecreateBackBufferDepth(VKRenderSurface& surface, VKCommandBuffer& cmd, VKImageManager& images, int32_t width, int32_t height,
    int32_t kind, int32_t samples)
{
    ReleaseVKSurface(surface);
    surface.width = width;
    surface.height = height;
    surface.samples = samples > 1 ? samples : 1;
    surface.depthKind = kind;
    // CreateVKDepthSurface returns early on this flag, so it has to be cleared before a depth
    // image can be made again after kind 0.
    surface.flags = kind == 0 ? (surface.flags | kVKSurfaceNoGpuResource) : (surface.flags & ~kVKSurfaceNoGpuResource);
    // Vulkan does not allow images with a zero extent, so an empty window gets no depth image.
    if (kind != 0 && width > 0 && height > 0)
        CreateVKDepthSurface(surface, cmd, images, kind);
}

void ClearAttachmentReference(VKAttachmentReference& reference)
{
    reference.view = VK_NULL_HANDLE;
    reference.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    reference.previousLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    reference.image = nullptr;
    // -1 marks an empty reference; a filled one has a mip of 0 or more.
    reference.mip = reference.slice = reference.face = -1;
    reference.flag = 0;
}

void MakeAttachmentReference(VKAttachmentReference& out, const VKRenderSurface& surface, VKCommandBuffer& cmd, int32_t mip,
    int32_t slice, int32_t imageIndex, int32_t face)
{
    // Back-buffer images count as own, so a swap-chain image stays in its attachment layout after
    // the pass.
    const bool own = surface.ownImage != nullptr || surface.backBuffer;
    ReferenceImage(out, GetSurfaceImage(surface, imageIndex), cmd, mip, slice, face, own);
    // Must come after ReferenceImage, which clears the whole reference first.
    out.flag = (surface.flags & kVKSurfaceResolvedLater) != 0 ? 1 : 0;
}

void MakeResolveAttachmentReference(VKAttachmentReference& out, const VKRenderSurface& surface, VKCommandBuffer& cmd, int32_t mip,
    int32_t slice, int32_t imageIndex, int32_t face)
{
    ClearAttachmentReference(out);
    // For a render texture the resolve image is the sampled one, so it is switched back after the
    // pass; a back buffer's is not.
    if (SurfaceIsMultisampledWithResolve(surface))
        ReferenceImage(out, GetSurfaceResolveImage(surface, imageIndex), cmd, mip, slice, face, surface.backBuffer);
}

void FinishAttachmentReference(VKAttachmentReference& reference, VKCommandBuffer& cmd)
{
    // UNDEFINED means nothing to restore, and Vulkan does not accept it as a layout to switch to.
    // The stages mirror those of ReferenceImage, so later graphics work waits for the attachment
    // writes.
    if (reference.image != nullptr && reference.previousLayout != VK_IMAGE_LAYOUT_UNDEFINED)
        cmd.TransitionImage(*reference.image, reference.previousLayout, kAttachmentStages, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    ClearAttachmentReference(reference);
}
