#pragma once
// The Vulkan device's format tables: the engine's graphics, texture, render-texture, depth and
// vertex formats as VkFormat values, the fall-backs when the adapter lacks one, and what a VkFormat
// is (texel block, aspects) and supports (its feature words, read from the adapter once).
// The constant columns never change; the feature words are written once while the device is
// created, before any image exists, and only read afterwards, from any thread.
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

struct VKFormatInfo
{
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockBytes;
    uint8_t componentCount;
    uint8_t aspectKind;       // bit 0 depth, bit 1 stencil, bit 2 block-compressed
    uint16_t numericFormat;   // 1 SRGB, 2 UNORM, 4 SNORM, 8 UINT, 16 SINT, 32 UFLOAT, 64 SFLOAT, 128 USCALED
    uint32_t linearTilingFeatures;
    uint32_t optimalTilingFeatures;
    uint32_t bufferFeatures;
};

const int32_t kVKFormatInfoCount = 185;   // VK_FORMAT_UNDEFINED to VK_FORMAT_ASTC_12x12_SRGB_BLOCK
extern VKFormatInfo VKFormatInfoTable[kVKFormatInfoCount];

enum VKAspectKind : uint8_t
{
    kVKAspectDepth = 1,
    kVKAspectStencil = 2,
    kVKAspectBlockCompressed = 4,
};

// The graphics format's VkFormat (0 for one without a Vulkan equivalent); formats 0 to 145.
VkFormat GetVkFormatForGraphicsFormat(int32_t graphicsFormat);

struct TextureFormatVkInfo
{
    VkFormat format;
    VkComponentMapping swizzle;   // all IDENTITY without a swizzle
};
// The texture format's VkFormat in the colour space (1 sRGB), with its swizzle.
TextureFormatVkInfo GetTextureFormatVkInfo(int32_t textureFormat, int32_t colorSpace);
// Formats with no sRGB form, which are always uploaded linear.
bool TextureFormatHasNoSRGBForm(int32_t textureFormat);
// The VkFormat usable without a swizzle (0 when the row swizzles), and the VkFormat itself.
struct TextureFormatVkFormats
{
    VkFormat withoutSwizzle;
    VkFormat format;
};
TextureFormatVkFormats GetTextureFormatVkFormat(int32_t textureFormat, int32_t colorSpace);
// Walks the fall-back chain from the format until one has every required feature bit in the
// tiling's features (1 linear, else optimal); 0 when the chain ends.
int32_t FindSupportedTextureFormat(int32_t textureFormat, int32_t colorSpace, int32_t tiling, uint32_t requiredFeatures, bool swizzleAllowed);

// Render-texture format 1 gives the device's depth-stencil format (GraphicsCapsVK::defaultDepthFormat).
VkFormat RenderTextureVkFormat(int32_t renderTextureFormat, int32_t colorSpace);
// Depth code 0 none, 1 D16; others the device's depth-stencil format, or D16 when sampled is asked
// and that format cannot be sampled.
VkFormat DepthVkFormat(int32_t depthFormat, bool sampled);
// The attribute format of a vertex channel: engine vertex format 0 to 12, dimension 1 to 4; 0 else.
VkFormat VertexFormatToVkFormat(int32_t vertexFormat, int32_t dimension);

// Reads the adapter's properties of every VkFormat into the feature words, once per process, then
// applies the adapter adjustments (ARM's blendable B10G11R11, A2B10G10R10 for render-texture format 8).
void QueryVkFormatProperties(VkPhysicalDevice physicalDevice);
// For tests: forgets the query, so the next device reads the adapter again.
void ResetVkFormatPropertiesForTests();

uint32_t GetVkFormatBlockBytes(VkFormat format);
void GetVkFormatBlockExtent(VkFormat format, uint32_t& width, uint32_t& height);
bool VkFormatHasDepth(VkFormat format);
bool VkFormatHasStencil(VkFormat format);
bool VkFormatIsDepthStencil(VkFormat format);
// Whether every feature bit is in the linear-tiling features (tiling 1) or else the optimal ones.
bool VkFormatSupportsFeatures(VkFormat format, int32_t tiling, uint32_t features);
uint64_t GetVkFormatRegionSize(VkFormat format, uint32_t width, uint32_t height, uint32_t depth);
bool CanBlitBetweenFormats(VkFormat source, VkFormat destination);

struct Extent3D
{
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    // The extent of a mip level: halved per level, at least one texel block wide and high.
    static Extent3D MipExtent(const Extent3D& extent, VkFormat format, uint32_t mip);
    // The mip level's own size, halved per level and at least one texel: what a copy into or out
    // of the level covers, since Vulkan refuses a copy reaching past a level smaller than a block.
    static Extent3D MipTexels(const Extent3D& extent, uint32_t mip);
};
