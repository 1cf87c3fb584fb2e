#pragma once
// The Vulkan side of a render surface: the colour and depth surfaces of render textures and of the
// back buffer. A surface renders into an image of its own (a multisampled image, a texture-less
// target, the back buffer's depth), into its texture's image, or, for the back buffer's colour,
// into the swap chain's image of the current frame. The graphics device base allocates the record
// zero-filled and copies it byte for byte, so it stays a plain record.
//
// Also the attachment references that a framebuffer binding holds for each attachment: the view
// of the image, and the layout the image was switched from for the pass, so that it goes back
// when the pass ends.
//
// Threads: the device's recording thread.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

class VKCommandBuffer;
class VKImage;
class VKImageManager;
class VKSwapChain;
class VKTexture;

// RenderSurfaceBase::flags bits the device reads.
const uint32_t kVKSurfaceMipmapped = 1u << 1;
// Set with the mipmapped bit: the mips are made from mip 0 whenever a pass rendering into it ends.
const uint32_t kVKSurfaceAutoGenerateMips = 1u << 7;
const uint32_t kVKSurfaceShadowMap = 1u << 3;
// Written by compute kernels as a storage image.
const uint32_t kVKSurfaceRandomWrite = 1u << 4;
const uint32_t kVKSurfaceNoGpuResource = 1u << 6;
const uint32_t kVKSurfaceResolvedLater = 1u << 13;

struct VKRenderSurface : RenderSurfaceBase
{
    VKTexture* texture;      // the texture rendered into, or null
    VKImage* ownImage;       // an image made for the surface itself, or null
    VKSwapChain* swapChain;  // back-buffer colour surfaces
    int32_t format;          // render-texture or depth format as created
    int32_t depthKind;       // back-buffer depth: 0 none, 2 depth and stencil
};

// The image rendered into for the frame's swap-chain image index.
VKImage* GetSurfaceImage(const VKRenderSurface& surface, int32_t imageIndex);
VkFormat GetSurfaceFormat(const VKRenderSurface& surface);
bool SurfaceIsDepth(const VKRenderSurface& surface);
// At least 2 samples on an adapter that multisamples, with a back-buffer image or a texture to resolve into.
bool SurfaceIsMultisampledWithResolve(const VKRenderSurface& surface);
// Multisampled with resolve, and the adapter resolves in the render pass.
bool SurfaceResolvesInRenderPass(const VKRenderSurface& surface);
// The single-sampled image a multisampled surface resolves into; null with fewer than 2 samples.
VKImage* GetSurfaceResolveImage(const VKRenderSurface& surface, int32_t imageIndex);
uint32_t GetSurfaceLayerCount(const VKRenderSurface& surface);

// Render textures: the surface's own image (or its texture's) at its size and format; false when
// nothing could be made (the surface then renders nowhere).
bool CreateVKColorSurface(VKRenderSurface& surface, VKCommandBuffer& cmd, VKImageManager& images, int32_t format);
bool CreateVKDepthSurface(VKRenderSurface& surface, VKCommandBuffer& cmd, VKImageManager& images, int32_t depthFormat);
// Hands the own image to deferred release.
void ReleaseVKSurface(VKRenderSurface& surface);

// The back buffer's colour surface stands for the swap chain's images.
void AttachSurfaceToSwapChain(VKRenderSurface& surface, VKSwapChain* swapChain);
void UseSurfaceAsBackBufferDepth(VKRenderSurface& surface);
// The swap chain's size and the sample count; with more than one sample, a multisampled image of
// its own that resolves into the swap chain's image.
void SetBackBufferColor(VKRenderSurface& surface, VKCommandBuffer& cmd, VKImageManager& images, int32_t width, int32_t height, int32_t samples);
// Kind 0 no depth, 2 depth and stencil.
void RecreateBackBufferDepth(VKRenderSurface& surface, VKCommandBuffer& cmd, VKImageManager& images, int32_t width, int32_t height,
    int32_t kind, int32_t samples);

struct VKAttachmentReference
{
    VkImageView view;
    VkImageLayout layout;          // the attachment layout the pass uses
    VkImageLayout previousLayout;  // what the image was switched from; UNDEFINED when it was not switched
    VKImage* image;
    int32_t mip;
    int32_t slice;
    int32_t face;
    uint8_t flag;                  // the surface is resolved later
};
void ClearAttachmentReference(VKAttachmentReference& reference);
// The image of the surface for the index, switched to its attachment layout; no view when the
// surface has no image.
void MakeAttachmentReference(VKAttachmentReference& out, const VKRenderSurface& surface, VKCommandBuffer& cmd, int32_t mip,
    int32_t slice, int32_t imageIndex, int32_t face);
// The same for the surface's resolve image; empty unless the surface resolves in the pass.
void MakeResolveAttachmentReference(VKAttachmentReference& out, const VKRenderSurface& surface, VKCommandBuffer& cmd, int32_t mip,
    int32_t slice, int32_t imageIndex, int32_t face);
// Switches a switched image back, then empties the reference.
void FinishAttachmentReference(VKAttachmentReference& reference, VKCommandBuffer& cmd);
