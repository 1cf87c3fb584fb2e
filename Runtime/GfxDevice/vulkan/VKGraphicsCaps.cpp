/*
 * Queries one physical device and turns its properties, features, memory heaps and format support
 * into the fields of a GraphicsCaps record. FillVulkanGraphicsCaps drives the helpers in a fixed
 * order, because later ones read what earlier ones wrote: memory flags before limits, limits
 * before depth formats, depth formats before render texture support, and that before the HDR
 * choice and the two alias formats. Vendor rules come last and overwrite nothing the format steps
 * need. The adapter's properties and limits stay in two static objects that the record points to.
 */
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include <algorithm>
#include <cstdio>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// One row of the vendor table: the PCI id compared with the adapter's vendorID, and the literal
// that VulkanVendorName returns for it.
struct VulkanVendorRow
{
    uint32_t id;
    const char* name;
};

// Searched from the top and the first match wins, so an id should appear once. A vendor may own
// several rows: NVIDIA and Imagination Technologies each have two ids here.
const VulkanVendorRow kVendorNames[] = {
    {0x0000, "REFERENCE"}, {0x3D3D, "3dLabs"}, {0x102B, "Matrox"}, {0x5333, "S3"}, {0x1039, "SIS"},
    {0x18CA, "XGI"}, {0x8086, "Intel"}, {0x1002, "ATI"}, {0x10DE, "NVIDIA"}, {0x1023, "Trident"},
    {0x104A, "Imagination Technologies"}, {0x1106, "VIA/S3"}, {0x121A, "3dfx"}, {0x1AB8, "Parallels"},
    {0x1414, "Microsoft"}, {0x15AD, "VMWare"}, {0x5143, "Qualcomm"}, {0x4144564E, "NVIDIA"}, {0x13B5, "ARM"},
    {0x1010, "Imagination Technologies"},
};

const uint32_t kVendorImagination = 0x104A;
const uint32_t kVendorNVIDIA = 0x10DE;
const uint32_t kVendorNVIDIAAlternative = 0x4144564E;
// Packed as Vulkan packs versions, major from bit 22, minor from bit 12 and patch in the low 12
// bits, so a plain integer comparison orders versions. FillVendorWorkarounds compares it with the
// adapter's apiVersion, not with driverVersion.
const uint32_t kLastQualcommDriverNeedingPoolRecreation = 0x40001E;   // 1.0.30

// These four numbers index the render texture arrays of the record. The two aliases have no
// support query of their own; their entries are copied from another format's once that one is
// known.
const int32_t kRenderTextureDepth = 1;
const int32_t kRenderTextureShadowMap = 3;
const int32_t kRenderTextureDefaultAlias = 7;
const int32_t kRenderTextureHDRAlias = 9;
// In order of preference: ChooseDefaultHDRFormat takes the first entry that passes, so reordering
// this list changes the default HDR format.
const int32_t kHDRCandidates[] = {11, 2, 8};

// The process-wide copies other Vulkan units read limits through.
VkPhysicalDeviceProperties s_AdapterProperties;
VkPhysicalDeviceLimits s_AdapterLimits;

// Each Vulkan sample count bit has the value of its count, so the mask keeps 1 to 16 samples and
// drops 32 and 64. A device reporting 0x7F gives 0x1F.
uint64_t SampleCountMask(VkSampleCountFlags counts)
{
    return uint64_t(counts) & (VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT | VK_SAMPLE_COUNT_16_BIT);
}

// The call's result is not looked at. An unsupported combination of format and usage leaves
// sampleCounts at zero, and the returned mask is then 0, meaning no usable sample count.
uint64_t ImageSampleMask(VkPhysicalDevice adapter, VkFormat format, VkImageUsageFlags usage)
{
    VkImageFormatProperties properties = {};
    vkGetPhysicalDeviceImageFormatProperties(adapter, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, usage, 0, &properties);
    return SampleCountMask(properties.sampleCounts);
}

bool AnyTilingHas(VkFormat format, uint32_t features)
{
    return VkFormatSupportsFeatures(format, VK_IMAGE_TILING_LINEAR, features) || VkFormatSupportsFeatures(format, VK_IMAGE_TILING_OPTIMAL, features);
}

// The lazily allocated and host cached flags are only ever switched on here, with |=, so the
// record has to arrive with both false.
void FillMemoryFlags(GraphicsCapsVK& vk, const VkPhysicalDeviceMemoryProperties& memory)
{
    bool anyHeapNotLocal = false;
    for (uint32_t i = 0; i < memory.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; ++i)
        anyHeapNotLocal |= (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) == 0;
    // One heap that is not device local among at least two is enough. A device with a local and a
    // system heap gives true; a device with a single shared heap gives false.
    vk.hasNonDeviceLocalHeap = memory.memoryHeapCount > 1 && anyHeapNotLocal;
    const VkMemoryPropertyFlags hostCached = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    for (uint32_t i = 0; i < memory.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i)
    {
        vk.hasLazilyAllocatedMemory |= (memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT) != 0;
        // Both bits must sit on the same memory type. One type that is host visible and another
        // that is cached do not add up to host cached memory.
        vk.hasHostCachedMemory |= (memory.memoryTypes[i].propertyFlags & hostCached) == hostCached;
    }
}

// Sums every device-local heap, in 64 bits because one heap can exceed 4 GiB. Heaps of 8 GiB and
// 256 MiB give 8448.
float DeviceLocalMegabytes(const VkPhysicalDeviceMemoryProperties& memory)
{
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < memory.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; ++i)
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            bytes += memory.memoryHeaps[i].size;
    return float(double(bytes) / 1048576.0);
}

void FillIdentity(GraphicsCaps& caps, const VkPhysicalDeviceProperties& adapter)
{
    // Backing store for the name of an unlisted vendor only; a listed one comes from the static
    // table and leaves this buffer untouched.
    char vendor[64];
    caps.rendererString = adapter.deviceName;
    caps.vendorString = VulkanVendorName(adapter.vendorID, vendor, sizeof(vendor));
    char driver[16];
    // The driver version is kept as raw hex, since its packing is up to each vendor. Ten
    // characters and the terminator fit in the 16 bytes.
    snprintf(driver, sizeof(driver), "0x%08x", adapter.driverVersion);
    caps.driverVersionString = driver;
    caps.vk.driverLibraryString.clear();
    caps.vendorId = adapter.vendorID;
    caps.deviceId = adapter.deviceID;

    const uint32_t major = VK_VERSION_MAJOR(adapter.apiVersion), minor = VK_VERSION_MINOR(adapter.apiVersion), patch = VK_VERSION_PATCH(adapter.apiVersion);
    PrintConsole("Vulkan API version %d.%d.%d\n", int(major), int(minor), int(patch));
    PrintConsole("Vulkan vendor=[%s] id=[%x]\n", caps.vendorString.c_str(), adapter.vendorID);
    PrintConsole("Vulkan renderer=[%s] id=[%x]\n", caps.rendererString.c_str(), adapter.deviceID);
    PrintConsole("Vulkan device type %d\n", int(adapter.deviceType));
    PrintConsole("Vulkan driverversion=[%s] uint=[%d]\n", driver, int(adapter.driverVersion));
    char version[96];
    snprintf(version, sizeof(version), "Vulkan %d.%d.%d [%s]", int(major), int(minor), int(patch), driver);
    caps.versionString = version;
}

// Expects FillMemoryFlags to have run, and must itself run before ChooseDepthFormats, whose sample
// masks it resets.
void FillLimits(GraphicsCaps& caps, const VkPhysicalDeviceFeatures& features, const VkPhysicalDeviceLimits& limits)
{
    caps.usesBottomUpTextureOrigin = false;
    caps.vk.uvOriginValue = 1;
    caps.hasAnisotropy = features.samplerAnisotropy != 0;
    // The float limit is truncated, so 16.0 becomes 16. Without the feature the value is 1, which
    // means no anisotropic filtering.
    caps.maxAnisotropy = features.samplerAnisotropy && limits.maxSamplerAnisotropy > 0.0f ? int32_t(limits.maxSamplerAnisotropy) : 1;
    caps.hasMipLevelBias = true;
    caps.hasStereo = true;
    caps.hasMultisampledRenderTargets = true;
    caps.hasMultisampledRenderToTexture = true;
    // The clamp is done on the unsigned value before the cast. A driver reporting 0xFFFFFFFF,
    // meaning practically unlimited, therefore yields 32 and not -1.
    caps.maxTexturesPerStage = int32_t(limits.maxPerStageDescriptorSampledImages < 32 ? limits.maxPerStageDescriptorSampledImages : 32);
    caps.maxTextureSize = int32_t(limits.maxImageDimension2D);
    caps.maxRenderTextureSize = int32_t(limits.maxImageDimension2D);
    caps.maxCubeMapSize = int32_t(limits.maxImageDimensionCube);
    caps.maxTextureArraySlices = int32_t(limits.maxImageArrayLayers);
    caps.maxRenderTargets = int32_t(limits.maxColorAttachments < 8 ? limits.maxColorAttachments : 8);
    caps.vk.maxComputeBufferInputs = int32_t(limits.maxPerStageDescriptorStorageBuffers < 8 ? limits.maxPerStageDescriptorStorageBuffers : 8);
    // The device's eight random-write slots, as far as a stage can bind storage images and buffers.
    caps.randomWriteTargetCount = int32_t(std::min({8u, limits.maxPerStageDescriptorStorageImages, limits.maxPerStageDescriptorStorageBuffers}));
    caps.hasBlendLogicOperations = features.logicOp != 0;
    caps.hasPerTargetBlending = features.independentBlend != 0;
    // A snapshot, not a link: it is right only because FillMemoryFlags has already set the source
    // flag.
    caps.vk.hasLazilyAllocatedMemoryCopy = caps.vk.hasLazilyAllocatedMemory;
    caps.vk.colorSampleMask = 0xFFFFFFFFu;
    // Zero stands until ChooseDepthFormats finds an optimally tiled depth format, so an adapter
    // without one reports no sample counts.
    caps.vk.depth16SampleMask = 0;
    caps.vk.depthStencilSampleMask = 0;
    caps.hasAdvancedBlending = false;
    caps.hasCoherentAdvancedBlending = false;
    caps.vk.fixedFlags[0] = true;
    caps.hasTimerQueries = true;
    for (int32_t i = 1; i <= 4; ++i)
        caps.vk.fixedFlags[i] = true;
}

// D24S8 first; D32S8 only when D24S8 cannot be a depth-stencil attachment in either tiling.
void ChooseDepthFormats(GraphicsCapsVK& vk, VkPhysicalDevice adapter)
{
    const uint32_t attachment = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (VkFormatSupportsFeatures(VK_FORMAT_D16_UNORM, VK_IMAGE_TILING_OPTIMAL, attachment))
        vk.depth16SampleMask = ImageSampleMask(adapter, VK_FORMAT_D16_UNORM, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    // Zero is VK_FORMAT_UNDEFINED. If no candidate passes, it stays, and FillFormatSupport then
    // reports the depth render texture as unsupported.
    vk.defaultDepthFormat = 0;
    for (VkFormat candidate : {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT})
    {
        // Sample counts are asked for optimal tiling only, while the choice below accepts either
        // tiling. A format that is attachable only in linear tiling is chosen with its sample mask
        // left at 0.
        if (VkFormatSupportsFeatures(candidate, VK_IMAGE_TILING_OPTIMAL, attachment))
            vk.depthStencilSampleMask = ImageSampleMask(adapter, candidate, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
        if (AnyTilingHas(candidate, attachment))
        {
            vk.defaultDepthFormat = int32_t(candidate);
            return;
        }
    }
    PrintConsole("Can't find any supported Vulkan depth-stencil format");
}

// The record being filled may not be the global one yet: its own depth format answers for format 1.
VkFormat RenderTextureVkFormatOf(const GraphicsCaps& caps, int32_t format, int32_t colorSpace)
{
    return format == kRenderTextureDepth ? VkFormat(caps.vk.defaultDepthFormat) : RenderTextureVkFormat(format, colorSpace);
}

// Needs defaultDepthFormat already chosen, because the entry for the depth render texture resolves
// through it.
void FillFormatSupport(GraphicsCaps& caps, VkPhysicalDevice adapter)
{
    for (int32_t format = 0; format < kTextureFormatCount; ++format)
    {
        const VkFormat vkFormat = GetTextureFormatVkInfo(format, 0).format;
        caps.textureFormatSupport[format] = vkFormat != VK_FORMAT_UNDEFINED && AnyTilingHas(vkFormat, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    }
    // Cleared up front because the loop below skips unsupported formats before it writes their
    // masks. Without this they would keep old values.
    for (uint64_t (&column)[kRenderTextureFormatCount] : caps.renderTextureFormatMasks)
        for (uint64_t& mask : column)
            mask = 0;
    for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
    {
        // Filled later by CopyRenderTextureFormat, when the source format of each alias has its
        // final values.
        if (format == kRenderTextureDefaultAlias || format == kRenderTextureHDRAlias)
            continue;
        const VkFormat vkFormat = RenderTextureVkFormatOf(caps, format, 0);
        const bool depth = format == kRenderTextureDepth || format == kRenderTextureShadowMap;
        bool supported = false;
        // Colour formats must be attachable in some tiling, while the two depth kinds count as
        // supported as soon as they resolve to a Vulkan format. For the plain depth format,
        // ChooseDepthFormats has already tested attachment support.
        if (vkFormat != VK_FORMAT_UNDEFINED)
            supported = depth || AnyTilingHas(vkFormat, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
        caps.renderTextureFormatSupport[format] = supported;
        caps.randomWriteFormatSupport[format] = vkFormat != VK_FORMAT_UNDEFINED && AnyTilingHas(vkFormat, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT);
        if (!supported)
            continue;
        const VkImageUsageFlags usage = depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        // The first index is the colour space passed to the format lookup, 0 or 1. Support itself
        // was decided with colour space 0 alone.
        caps.renderTextureFormatMasks[0][format] = ImageSampleMask(adapter, vkFormat, usage);
        caps.renderTextureFormatMasks[1][format] = ImageSampleMask(adapter, RenderTextureVkFormatOf(caps, format, 1), usage);
    }
}

// Works in two passes: first a candidate that can be blended into and filtered linearly in optimal
// tiling, then any candidate that is merely renderable. If 11 lacks blending but 2 has both, the
// result is 2. The second pass reads renderTextureFormatSupport, so FillFormatSupport must run
// first. If both passes fail, the result stays 0.
void ChooseDefaultHDRFormat(GraphicsCaps& caps)
{
    const uint32_t blendAndFilter = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    caps.vk.defaultHDRRenderTextureFormat = 0;
    for (int32_t candidate : kHDRCandidates)
        if (VkFormatSupportsFeatures(RenderTextureVkFormat(candidate, 0), VK_IMAGE_TILING_OPTIMAL, blendAndFilter))
        {
            caps.vk.defaultHDRRenderTextureFormat = candidate;
            return;
        }
    for (int32_t candidate : kHDRCandidates)
        if (caps.renderTextureFormatSupport[candidate])
        {
            caps.vk.defaultHDRRenderTextureFormat = candidate;
            return;
        }
}

// Copies support, random write and both mask columns together, so an alias answers every query
// exactly as its source does. The source entry must be final by then, as later changes to it do
// not carry over.
void CopyRenderTextureFormat(GraphicsCaps& caps, int32_t to, int32_t from)
{
    caps.renderTextureFormatSupport[to] = caps.renderTextureFormatSupport[from];
    caps.randomWriteFormatSupport[to] = caps.randomWriteFormatSupport[from];
    caps.renderTextureFormatMasks[0][to] = caps.renderTextureFormatMasks[0][from];
    caps.renderTextureFormatMasks[1][to] = caps.renderTextureFormatMasks[1][from];
}

// The vk parameter is the caller's caps.vk, the same object this method writes through caps. The
// depth answers derive from the chosen depth format and the render texture support, so both must
// be filled before.
void FillFixedFeatureFlags(GraphicsCaps& caps, const GraphicsCapsVK& vk)
{
    caps.hasUnnamedFeature0 = false;
    caps.vk.fixedFlags[5] = false;
    caps.has3DTextures = true;
    caps.npotSupport = 2;
    // Render textures of any size, with mipmaps, as textures.
    caps.renderTextureNpotSupport = caps.npotSupport;
    caps.imageEffectsLevel = 2;
    caps.supportsLinearRendering = true;
    caps.hasUnnamedFeature1 = true;
    caps.vk.fixedFlags[6] = false;
    caps.hasRenderToCubemap = true;
    caps.has3DRenderTextures = false;
    caps.hasUnnamedFeature2 = true;
    caps.hasRawShadowDepthSampling = true;

    caps.hasDepthTextures = caps.renderTextureFormatSupport[kRenderTextureDepth];
    // Rendering to the default depth format is not enough: it must also be sampleable in optimal
    // tiling. The check against 0 keeps an undefined format out of the lookup.
    caps.hasDepthStencilTextures = caps.hasDepthTextures && vk.defaultDepthFormat != 0 &&
        VkFormatSupportsFeatures(VkFormat(vk.defaultDepthFormat), VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    caps.vk.depthStencilFormatSampleable = caps.hasDepthStencilTextures;
    caps.vk.hasShadowMapTextures = caps.renderTextureFormatSupport[kRenderTextureShadowMap];
    caps.hasUnnamedFeature3 = true;
    caps.hasMirrorOnceWrap = IsDeviceExtensionEnabled("VK_KHR_sampler_mirror_clamp_to_edge");
    // The sampler code is told the outcome in both cases, so it agrees with the capability
    // reported here.
    ApplyMirrorOnceFallback(caps.hasMirrorOnceWrap);
    caps.hasUnnamedFeature4 = true;
    caps.vk.fixedFlags[7] = true;
    caps.vk.fixedFlags[8] = false;
    caps.hasSparseTextures = false;
    caps.usesReversedZBuffer = true;
}

void FillVendorWorkarounds(GraphicsCapsVK& vk, const VkPhysicalDeviceProperties& adapter)
{
    const uint32_t vendor = adapter.vendorID;
    // Version 1.0.30 itself is included: 0x40001E takes this branch and 1.0.31, 0x40001F, does
    // not. The readback flag ends up true for Qualcomm either way, so only command pool recreation
    // depends on the version.
    if (vendor == kVendorQualcomm && adapter.apiVersion <= kLastQualcommDriverNeedingPoolRecreation)
    {
        vk.recreateCommandPoolsOnReset = true;
        vk.qualcommReadbackQuirk = true;
        vk.qualcommSwapChainQuirk = false;
        vk.pushConstantMode = 0;
    }
    else
    {
        vk.recreateCommandPoolsOnReset = false;
        vk.qualcommReadbackQuirk = vendor == kVendorQualcomm;
        vk.qualcommSwapChainQuirk = false;
        vk.pushConstantMode = vendor == kVendorARM ? 1 : 0;
    }
    // Overrides the 0 set above, for either NVIDIA id. The modes come out as 2 for NVIDIA, 1 for
    // ARM and 0 for all others.
    if (vendor == kVendorNVIDIA || vendor == kVendorNVIDIAAlternative)
        vk.pushConstantMode = 2;
    // Written for ARM only; on other adapters the field keeps whatever the record held.
    if (vendor == kVendorARM)
        vk.armFloatCapability = 100.0f;
    vk.qualcommRenderPassQuirk = vendor == kVendorQualcomm;
    // The main device therefore always submits through its submission thread.
    vk.usesDeferredSubmission = true;
}
}

// The result is either a static literal or the caller's buffer, so it must not be used after that
// buffer is gone. Id 0x1234 gives "Unknown (ID=1234)", cut short if the buffer is too small.
const char* VulkanVendorName(uint32_t vendorId, char* buffer, uint32_t bufferSize)
{
    for (const VulkanVendorRow& row : kVendorNames)
        if (row.id == vendorId)
            return row.name;
    snprintf(buffer, bufferSize, "Unknown (ID=%x)", vendorId);
    return buffer;
}

// Each bit is tested on its own, so one may come from linear and another from optimal tiling.
// Colour and depth-stencil attachments share a bit, so the mask cannot tell them apart. A format
// that can be sampled and rendered to but not stored to gives 2 + 8 = 10.
uint32_t FormatCapabilityMask(VkFormat format)
{
    uint32_t mask = 0;
    if (AnyTilingHas(format, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT))
        mask |= kFormatCapsSample;
    if (AnyTilingHas(format, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT))
        mask |= kFormatCapsRandomWrite;
    if (AnyTilingHas(format, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) || AnyTilingHas(format, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        mask |= kFormatCapsUsageFirst;
    return mask;
}

void FillVulkanGraphicsCaps(GraphicsCaps& caps, const VKContext& context)
{
    const VkPhysicalDevice adapter = context.physicalDevice;
    VkPhysicalDeviceFeatures features = {};
    VkPhysicalDeviceMemoryProperties memory = {};
    vkGetPhysicalDeviceProperties(adapter, &s_AdapterProperties);
    vkGetPhysicalDeviceFeatures(adapter, &features);
    vkGetPhysicalDeviceMemoryProperties(adapter, &memory);
    s_AdapterLimits = s_AdapterProperties.limits;
    // The record points at the static objects, not at locals, so the pointers outlive this call.
    // Another call would change what every holder of them reads.
    caps.vk.vkProperties = &s_AdapterProperties;
    caps.vk.vkLimits = &s_AdapterLimits;
    const VkPhysicalDeviceProperties& properties = s_AdapterProperties;
    const VkPhysicalDeviceLimits& limits = s_AdapterLimits;

    FillMemoryFlags(caps.vk, memory);
    FillIdentity(caps, properties);
    const uint32_t vendor = properties.vendorID;
    caps.isTiledGpu = vendor == kVendorImagination || vendor == kVendorQualcomm || vendor == kVendorARM;
    caps.isPowerVRGpu = vendor == kVendorImagination;
    // The base value leaves out 0x8, 0x1000, 0x2000 and 0x30000, which are added further down when
    // the device has the matching feature or limit. With eight colour attachments and all of them
    // present the result is 0x23FFFF.
    caps.shaderCaps = limits.maxColorAttachments > 7 ? 0x20CFF7u : 0xCFF7u;
    caps.vk.deviceCapsCode = 142;
    for (int32_t format = 0; format < kVertexFormatCount; ++format)
    {
        // Bit n stands for n + 1 components. A format usable as a vertex buffer with 1, 2 and 4
        // components but not 3 gives binary 1011, which is 11.
        uint32_t dimensions = 0;
        for (int32_t count = 1; count <= 4; ++count)
        {
            const VkFormat vkFormat = VertexFormatToVkFormat(format, count);
            if ((VKFormatInfoTable[vkFormat].bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT) != 0)
                dimensions |= 1u << (count - 1);
        }
        caps.vertexFormatSupport[format] = dimensions;
    }
    caps.videoMemoryMB = DeviceLocalMegabytes(memory);
    FillLimits(caps, features, limits);
    // The next five calls depend on each other in this order: depth format, support tables, HDR
    // choice, then the aliases. Copying the HDR alias any earlier would take the entry of a format
    // not yet chosen.
    ChooseDepthFormats(caps.vk, adapter);
    FillFormatSupport(caps, adapter);
    ChooseDefaultHDRFormat(caps);
    CopyRenderTextureFormat(caps, kRenderTextureDefaultAlias, 0);
    CopyRenderTextureFormat(caps, kRenderTextureHDRAlias, caps.vk.defaultHDRRenderTextureFormat);
    PrintConsole("Vulkan: default RenderTexture HDR format: %d (%d)\n", caps.vk.defaultHDRRenderTextureFormat,
        int(RenderTextureVkFormat(caps.vk.defaultHDRRenderTextureFormat, 0)));
    for (int32_t format = 0; format < kGfxFormatCount; ++format)
        caps.formatCaps[format] = FormatCapabilityMask(GetVkFormatForGraphicsFormat(format));
    // Replaces the value the loop has just written for this entry with that of render texture
    // format 8, so it has to stay after the loop.
    caps.formatCaps[56] = FormatCapabilityMask(RenderTextureVkFormat(8, 0));
    FillFixedFeatureFlags(caps, caps.vk);

    if (features.geometryShader)
        caps.shaderCaps |= 0x1000u;
    if (features.tessellationShader)
        caps.shaderCaps |= 0x30000u;
    // Both sides of the interface need at least 128 components; a device with 128 vertex outputs
    // but 112 fragment inputs does not get the bit.
    if (limits.maxVertexOutputComponents > 127 && limits.maxFragmentInputComponents > 127)
        caps.shaderCaps |= 0x8u;
    if (features.imageCubeArray)
        caps.shaderCaps |= 0x2000u;

    caps.vk.hasDebugNames = false;
    caps.copyTextureSupport = 31;
    caps.vk.gpuTimestampPeriod = limits.timestampPeriod;
    caps.vk.hasClipDistance = features.shaderClipDistance != 0;
    caps.vk.hasWireframe = features.fillModeNonSolid != 0;
    caps.vk.isImaginationGPU = vendor == kVendorImagination;
    caps.vk.isARMGPU = vendor == kVendorARM;
    caps.vk.isQualcommGPU = vendor == kVendorQualcomm;
    FillVendorWorkarounds(caps.vk, properties);
}
