/*
 * Makes the device's images with their memory, shares its samplers and keeps track of textures and
 * compute buffers by id. Images made here go through CreateImage, except wrapped external ones;
 * the render and resolve variants choose formats and usage around it and then create the views.
 * Textures live in a process-wide map, while a locked list remembers the ids this manager added,
 * so that shutdown can find them. Inline samplers are looked up in a table of atomic slots in
 * front of the sampler cache. Images free their memory into this manager's allocator, so they must
 * be destroyed before it is.
 */
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Stands for an id the device knows but holds no texture for.
void* const kReservedTexture = reinterpret_cast<void*>(uintptr_t(1));

const VkImageUsageFlags kTransferUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

// Turns the reserved marker into null, so that callers never dereference the address 1. A null
// record stays null.
VKTexture* AsTexture(void* record)
{
    return record == kReservedTexture ? nullptr : static_cast<VKTexture*>(record);
}

// Word 0x107, for example, has filter bits 3, which become 0, wrap U 1, wrap V and W 0, and bit 8
// set, which gives compareMode 0. With bit 8 clear compareMode is 2, as in the default sampler.
SamplerKey InlineSamplerKey(InlineSamplerWord word)
{
    SamplerDesc desc;
    const int32_t filter = int32_t(word & 3);
    desc.filter = filter == 3 ? 0 : filter;
    desc.wrapU = int32_t((word >> 2) & 3);
    desc.wrapV = int32_t((word >> 4) & 3);
    desc.wrapW = int32_t((word >> 6) & 3);
    desc.anisotropy = 1;
    desc.mipBias = 0.0f;
    desc.compareMode = (word & 0x100) != 0 ? 0 : 2;
    return PackSamplerKey(desc);
}
}

VKImageManager::VKImageManager(VkPhysicalDevice physicalDevice, VkDevice device, VKBufferAllocator& buffers, VKReleaseQueue* queue)
    : m_PhysicalDevice(physicalDevice), m_Device(device), m_ImageAllocator(256, 262144, 128), m_Buffers(buffers), m_Queue(queue), m_Samplers(queue)
{
    // Read once and kept: CreateImage picks the memory type of its images from this copy.
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_MemoryProperties);
    SamplerDesc desc;
    desc.filter = 1;
    desc.anisotropy = 1;
    desc.compareMode = 2;
    m_DefaultSampler = m_Samplers.GetOrCreate(PackSamplerKey(desc), m_Device);
}

// Textures are not deleted here, so DeleteRemainingTextures has to run earlier, while the device
// and the allocator still exist.
VKImageManager::~VKImageManager()
{
    // The samplers go with the cache (the inline slots and the default sampler are its entries);
    // the image allocator's chunks go after every image has been released.
    m_ComputeBuffers.clear();
}

// Creates the handle, binds memory to it and then fills in the fields of the wrapper, but makes no
// views. For cubes, layers counts faces, so a single cube has 6. A viewFormat of
// VK_FORMAT_UNDEFINED means the same as format.
VKImage* VKImageManager::CreateImage(int32_t dimension, uint32_t layers, const Extent3D& extent, VkFormat format, uint32_t mips,
    VkImageUsageFlags usage, VkSampleCountFlagBits samples, VkImageTiling tiling, VkFormat viewFormat)
{
    VKImage* image = TOVAN_NEW(VKImage, kMemGfxDevice)(m_Queue, m_Device, &m_ImageAllocator);
    const bool cube = dimension == kVKDimensionCube || dimension == kVKDimensionCubeArray;
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    // Cube views need the cube flag on the image, and a view in another format needs the mutable
    // flag, as when a linear image is viewed as sRGB.
    info.flags = (cube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0) | (viewFormat != VK_FORMAT_UNDEFINED && viewFormat != format ? VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT : 0);
    info.imageType = dimension == kVKDimension3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, extent.depth};
    info.mipLevels = mips;
    info.arrayLayers = layers;
    info.samples = samples;
    info.tiling = tiling;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage handle = VK_NULL_HANDLE;
    if (VK_REPORT_FAILURE(vkCreateImage(m_Device, &info, nullptr, &handle)) != VK_SUCCESS || handle == VK_NULL_HANDLE)
    {
        // The GPU has never seen this image, so it need not wait in the release queue.
        DestroyDeferredReleaseNow(image);
        return nullptr;
    }
    // Stored before memory is sought, so that the failure path below destroys the VkImage together
    // with its wrapper.
    image->m_Image = handle;

    const bool optimal = tiling == VK_IMAGE_TILING_OPTIMAL;
    // Linear images are meant to be mapped by the CPU, so they ask for host-visible, coherent
    // memory; optimal ones ask for device-local memory.
    VkMemoryPropertyFlags flags = optimal ? VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT : VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) != 0)
        flags |= VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
    image->m_Memory = AllocateImageMemory(m_Device, m_MemoryProperties.memoryTypes, &m_ImageAllocator, handle, flags);
    // Lazily allocated memory is a wish, not a need: many adapters (software ones among them)
    // have no such type, so it is dropped first, then device-local.
    if (image->m_Memory.IsNull() && optimal && (flags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT) != 0)
    {
        flags &= ~VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
        image->m_Memory = AllocateImageMemory(m_Device, m_MemoryProperties.memoryTypes, &m_ImageAllocator, handle, flags);
    }
    // A transient optimal image thus tries device-local plus lazy, then device-local, then no
    // required property at all. A linear image gets a single attempt, since memory the CPU cannot
    // map would not serve it.
    if (image->m_Memory.IsNull() && optimal)
    {
        flags &= ~VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        image->m_Memory = AllocateImageMemory(m_Device, m_MemoryProperties.memoryTypes, &m_ImageAllocator, handle, flags);
    }
    if (image->m_Memory.IsNull())
    {
        // An image without memory cannot be used at all: drawing with it would fault the device.
        ReportVulkanError(VK_ERROR_OUT_OF_DEVICE_MEMORY, __FILE__, __LINE__);
        DestroyDeferredReleaseNow(image);
        return nullptr;
    }

    // CreateViews reads these fields, so it may be called only on an image that has come this far.
    // The tracked layout keeps its default, UNDEFINED, which matches initialLayout above.
    image->m_Dimension = dimension;
    image->m_Usage = usage;
    image->m_ViewFormat = viewFormat != VK_FORMAT_UNDEFINED ? viewFormat : format;
    image->m_Extent = extent;
    image->m_Tiling = tiling;
    image->m_Type = info.imageType;
    image->m_Samples = samples;
    image->m_Layers = layers;
    image->m_Mips = mips;
    // The aspects come from the image's own format: a combined format gets depth and stencil
    // together, and a format with neither counts as color.
    const bool depth = VkFormatHasDepth(format), stencil = VkFormatHasStencil(format);
    image->m_AspectMask = depth || stencil ? (depth ? VK_IMAGE_ASPECT_DEPTH_BIT : 0) | (stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0) : VK_IMAGE_ASPECT_COLOR_BIT;
    return image;
}

VKImage* VKImageManager::CreateColorRenderImage(int32_t dimension, uint32_t layers, const Extent3D& extent, int32_t renderTextureFormat,
    int32_t colorSpace, uint32_t mips, VkImageUsageFlags usage, VkSampleCountFlagBits samples)
{
    const VkFormat format = RenderTextureVkFormat(renderTextureFormat, colorSpace);
    VkFormat imageFormat = format;
    VkFormat viewFormat = format;
    // Storage images cannot be sRGB: the image is made linear and viewed as sRGB.
    if ((usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0 && colorSpace == 1)
        imageFormat = RenderTextureVkFormat(renderTextureFormat, 0);
    usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    // Vulkan allows a transient image attachment usages only, so the transfer bits are left out;
    // such an image cannot be copied or cleared by transfer commands.
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) == 0)
        usage |= kTransferUsage;
    VKImage* image = CreateImage(dimension, layers, extent, imageFormat, mips, usage, samples, VK_IMAGE_TILING_OPTIMAL, viewFormat);
    if (image != nullptr)
        image->CreateViews(VkComponentMapping{}, imageFormat);
    return image;
}

VKImage* VKImageManager::CreateDepthRenderImage(int32_t dimension, uint32_t layers, const Extent3D& extent, int32_t depthFormat,
    uint32_t mips, VkImageUsageFlags usage, VkSampleCountFlagBits samples)
{
    const VkFormat format = DepthVkFormat(depthFormat, (usage & VK_IMAGE_USAGE_SAMPLED_BIT) != 0);
    usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) == 0)
        usage |= kTransferUsage;
    VKImage* image = CreateImage(dimension, layers, extent, format, mips, usage, samples, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED);
    if (image != nullptr)
        image->CreateViews(VkComponentMapping{}, VK_FORMAT_UNDEFINED);
    return image;
}

VKImage* VKImageManager::WrapExternalImage(VkImage handle, VkFormat format, const Extent3D& extent, VkImageUsageFlags usage)
{
    // With a null allocator and no memory the destructor has nothing to free. Mips and layers keep
    // their default of 1, so the main view serves as the attachment view.
    VKImage* image = TOVAN_NEW(VKImage, kMemGfxDevice)(m_Queue, m_Device, nullptr);
    image->m_Image = handle;
    image->m_ViewFormat = format;
    image->m_Usage = usage;
    image->m_Extent = {extent.width, extent.height, 1};
    image->m_Dimension = kVKDimension2D;
    image->m_AspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    image->CreateViews(VkComponentMapping{}, VK_FORMAT_UNDEFINED);
    return image;
}

// One mip and no views: a caller that needs a view must call CreateViews on the result first.
VKImage* VKImageManager::CreateImageWithVkFormat(VkFormat format, int32_t dimension, uint32_t layers, const Extent3D& extent,
    VkImageTiling tiling, VkImageUsageFlags usage, VkSampleCountFlagBits samples)
{
    return CreateImage(dimension, layers, extent, format, 1, usage, samples, tiling, VK_FORMAT_UNDEFINED);
}

VKImage* VKImageManager::CreateTransferImage(const VKImage& image, const Extent3D& extent, VkImageTiling tiling)
{
    // Asks about the tiling of the new image, not that of the source, because support can differ
    // between the two. A format that cannot be a color attachment in that tiling gives null before
    // anything is created.
    if (!VkFormatSupportsFeatures(image.GetViewFormat(), tiling == VK_IMAGE_TILING_LINEAR ? 1 : 0, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
        return nullptr;
    // All three sizes must be 0 to select the source's extent; any other value is used as given.
    const bool own = extent.width == 0 && extent.height == 0 && extent.depth == 0;
    return CreateImage(image.GetDimension(), image.GetLayerCount(), own ? image.GetExtent() : extent, image.GetViewFormat(),
        image.GetMipCount(), kTransferUsage, VK_SAMPLE_COUNT_1_BIT, tiling, VK_FORMAT_UNDEFINED);
}

// Takes over the source's view format, so an sRGB view stays sRGB. The added usages let the result
// be the target of a resolve command as well as a resolve attachment.
VKImage* VKImageManager::CreateResolveImage(const VKImage& image, VkSampleCountFlagBits samples, VkImageUsageFlags usage)
{
    VKImage* resolve = CreateImage(kVKDimension2D, image.GetLayerCount(), image.GetExtent(), image.GetViewFormat(), image.GetMipCount(),
        usage | kTransferUsage | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, samples, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED);
    if (resolve != nullptr)
        resolve->CreateViews(VkComponentMapping{}, VK_FORMAT_UNDEFINED);
    return resolve;
}

// Goes through the cache, so equal keys share one sampler: filter bits 3 and 0 give the same key
// when the other bits agree.
VKSampler* VKImageManager::CreateInlineSampler(InlineSamplerWord word)
{
    return m_Samplers.GetOrCreate(InlineSamplerKey(word), m_Device);
}

VKSampler* VKImageManager::GetInlineSampler(InlineSamplerWord word)
{
    // The nine defined bits of a word span 0 to 511, so each such word has its own slot. A new bit
    // in the word needs a larger table, or two words would share a slot.
    std::atomic<VKSampler*>& slot = m_InlineSamplers[word % kInlineSamplerCount];
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // sampler behind it.
    VKSampler* sampler = slot.load(std::memory_order_acquire);
    if (sampler != nullptr)
        return sampler;
    // Two threads filling one slot get the one sampler of the word from the cache.
    sampler = CreateInlineSampler(word);
    // If creation failed, null is stored and the next call simply tries again.
    slot.store(sampler, std::memory_order_release);
    return sampler;
}

void VKImageManager::RegisterComputeBuffer(uint32_t id, void* buffer)
{
    // emplace keeps the existing entry when the id is already present, so an id must be
    // unregistered before another buffer can take it. The map does not own the buffers.
    m_ComputeBuffers.emplace(id, buffer);
}

void VKImageManager::UnregisterComputeBuffer(uint32_t id)
{
    m_ComputeBuffers.erase(id);
}

void* VKImageManager::FindComputeBuffer(uint32_t id) const
{
    const auto it = m_ComputeBuffers.find(id);
    return it != m_ComputeBuffers.end() ? it->second : nullptr;
}

VKTexture* VKImageManager::FindTexture(int32_t id) const
{
    if (id == 0)
        return nullptr;
    return AsTexture(TextureIdMap::Query(id));
}

// Gives null for id 0 and for a reserved id; otherwise finds the texture or makes an empty one.
// The texture is built before the insert, so the map never shows an unfinished object.
VKTexture* VKImageManager::GetOrCreateTexture(int32_t id)
{
    if (id == 0)
        return nullptr;
    void* record = TextureIdMap::Query(id);
    if (record != nullptr)
        return AsTexture(record);
    VKTexture* texture = TOVAN_NEW(VKTexture, kMemGfxDevice)(this);
    // Another thread may have registered the id meanwhile: its texture stays and ours goes, so
    // every caller holds the same object and none leaks.
    void* stored = TextureIdMap::InsertIfAbsent(id, texture);
    if (stored != texture)
    {
        TOVAN_DELETE(texture, kMemGfxDevice);
        // What was stored meanwhile may also be the reserved marker, in which case the caller gets
        // null.
        return AsTexture(stored);
    }
    // Only the thread whose insert succeeded gets here, so a race does not list the id twice. The
    // lock guards the list, not the map.
    Mutex::AutoLock lock(m_TextureIdsLock);
    m_TextureIds.push_back(id);
    return texture;
}

void VKImageManager::ReserveTextureId(int32_t id)
{
    // With the marker in the map, GetOrCreateTexture finds a record and returns null instead of
    // making a texture for the id.
    if (id != 0)
        TextureIdMap::Update(id, kReservedTexture);
}

void VKImageManager::DeleteTexture(int32_t id)
{
    // The record leaves the map before the texture is deleted, so later lookups cannot find a
    // dying object. Unknown and reserved ids end at the null check, as they have no entry in the
    // list to remove.
    VKTexture* texture = AsTexture(TextureIdMap::Take(id));
    if (texture == nullptr)
        return;
    TOVAN_DELETE(texture, kMemGfxDevice);
    Mutex::AutoLock lock(m_TextureIdsLock);
    for (size_t i = 0; i < m_TextureIds.size(); ++i)
        if (m_TextureIds[i] == id)
        {
            // The order of the list does not matter, so the last id fills the gap: removing 7 from
            // {7, 5, 9} leaves {9, 5}.
            m_TextureIds[i] = m_TextureIds.back();
            m_TextureIds.pop_back();
            break;
        }
}

void VKImageManager::DeleteRemainingTextures()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_TextureIdsLock);
        // Swapping the list out keeps the lock short: the textures are deleted without holding it,
        // and the member is left empty.
        ids.swap(m_TextureIds);
    }
    for (int32_t id : ids)
    {
        VKTexture* texture = AsTexture(TextureIdMap::Take(id));
        if (texture != nullptr && texture->GetFactory() == this)
            TOVAN_DELETE(texture, kMemGfxDevice);
    }
}
