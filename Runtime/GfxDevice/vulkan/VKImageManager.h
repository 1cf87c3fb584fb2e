#pragma once
// The factory of every image and sampler of the Vulkan device, and the registries its texture
// and compute operations consult: device textures by texture id (the process-wide texture-id
// map) and compute buffers by id. One per device, made after the buffer allocator and the release
// queue and before the first texture.
#include <atomic>
#include <cstdint>
#include <map>
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Memory/STLAllocator.h"

class VKBufferAllocator;
class VKCommandBuffer;
class VKTexture;

// Bits 0-1 filter (3 counts as point), 2-3, 4-5 and 6-7 wrap U, V and W, bit 8 depth comparison.
typedef uint32_t InlineSamplerWord;
const uint32_t kInlineSamplerCount = 512;

// Pixels handed to the upload operations: null bytes create without upload. count is the layer
// count for CreateTextureImage (6 x array size for cubes) and the row count for UpdateImageRegion;
// size is the number of bytes the caller has at bytes, which the upload never reads past.
struct VKTextureData
{
    const void* bytes = nullptr;
    uint64_t size = 0;
    uint32_t rowPitch = 0;
    uint32_t count = 1;
};

// Engine texture formats stored in blocks of 4 x 4 texels (or larger).
bool IsBlockCompressedTextureFormat(int32_t format);
// The texture format uploaded pixels of textureFormat are stored in (converted on the CPU where
// the adapter cannot sample the format itself) with its Vulkan format; 0 and UNDEFINED when the
// adapter samples none. A format without an sRGB form sets colorSpace to 0.
int32_t ChooseUploadedTextureFormat(int32_t textureFormat, int32_t& colorSpace, VkFormat& vkFormat);
// Whether width x height pixels of the uncompressed texture format fit the size; an error when not.
bool TextureRegionFitsItsData(int32_t textureFormat, uint32_t width, uint32_t height, uint64_t size);

class VKImageManager
{
public:
    VKImageManager(VkPhysicalDevice physicalDevice, VkDevice device, VKBufferAllocator& buffers, VKReleaseQueue* queue);
    ~VKImageManager();
    VKImageManager(const VKImageManager&) = delete;
    VKImageManager& operator=(const VKImageManager&) = delete;

    // Images. Each answers null when Vulkan refused the image or no memory could be bound; the
    // failure is reported once.
    VKImage* CreateImage(int32_t dimension, uint32_t layers, const Extent3D& extent, VkFormat format, uint32_t mips,
        VkImageUsageFlags usage, VkSampleCountFlagBits samples, VkImageTiling tiling, VkFormat viewFormat);
    VKImage* CreateColorRenderImage(int32_t dimension, uint32_t layers, const Extent3D& extent, int32_t renderTextureFormat,
        int32_t colorSpace, uint32_t mips, VkImageUsageFlags usage, VkSampleCountFlagBits samples);
    VKImage* CreateDepthRenderImage(int32_t dimension, uint32_t layers, const Extent3D& extent, int32_t depthFormat,
        uint32_t mips, VkImageUsageFlags usage, VkSampleCountFlagBits samples);
    VKImage* CreateImageWithVkFormat(VkFormat format, int32_t dimension, uint32_t layers, const Extent3D& extent,
        VkImageTiling tiling, VkImageUsageFlags usage, VkSampleCountFlagBits samples);
    // An extent of 0 x 0 x 0 means the image's own.
    VKImage* CreateTransferImage(const VKImage& image, const Extent3D& extent, VkImageTiling tiling);
    VKImage* CreateResolveImage(const VKImage& image, VkSampleCountFlagBits samples, VkImageUsageFlags usage);
    // A wrapper of an image someone else owns (a swap-chain image): one mip, one layer, 2D, no
    // memory of its own, layout undefined, its views made. Detach the handle before releasing it.
    VKImage* WrapExternalImage(VkImage handle, VkFormat format, const Extent3D& extent, VkImageUsageFlags usage);

    // Texture pixels: every mip of every layer through one staging buffer and one copy, recorded
    // on cmd; nothing waits for the GPU.
    VKImage* CreateTextureImage(VKCommandBuffer& cmd, int32_t dimension, const VKTextureData& data, const Extent3D& extent,
        int32_t textureFormat, int32_t colorSpace, uint32_t mips, VkImageUsageFlags usage);
    // A copy of the image in another format; the caller releases the old one.
    VKImage* ConvertImageFormat(VKCommandBuffer& cmd, VKImage& image, int32_t dimension, int32_t textureFormat, int32_t colorSpace);
    // false (nothing recorded) when the rows do not fit the data or no staging buffer could be had.
    bool UpdateImageRegion(VKCommandBuffer& cmd, VKImage& image, const VKTextureData& data, uint32_t mip,
        int32_t x, int32_t y, const Extent3D& extent);
    // A rectangle of a texture made by CreateTextureImage from pixels in textureFormat, converted
    // as the whole texture was (uncompressed formats only); false when nothing was recorded.
    bool UpdateTextureRegion(VKCommandBuffer& cmd, VKImage& image, int32_t textureFormat, int32_t colorSpace, const void* bytes, uint64_t size,
        uint32_t mip, int32_t x, int32_t y, uint32_t width, uint32_t height);

    // Samplers: shared, never null unless Vulkan refused to create one.
    VKSampler* GetDefaultSampler() const { return m_DefaultSampler; }
    VKSampler* GetInlineSampler(InlineSamplerWord word);
    VKSampler* CreateInlineSampler(InlineSamplerWord word);
    VKSampler* GetSampler(SamplerKey key) { return m_Samplers.GetOrCreate(key, m_Device); }

    // Compute buffers, used from the thread that drives the device.
    void RegisterComputeBuffer(uint32_t id, void* buffer);
    void UnregisterComputeBuffer(uint32_t id);
    void* FindComputeBuffer(uint32_t id) const;

    // Device textures by texture id; an id reserved without a texture answers null.
    VKTexture* FindTexture(int32_t id) const;
    VKTexture* GetOrCreateTexture(int32_t id);
    void ReserveTextureId(int32_t id);
    void DeleteTexture(int32_t id);
    // Device shutdown: deletes the textures the engine did not delete, so their images are
    // released before the device goes.
    void DeleteRemainingTextures();

    VkDevice GetDevice() const { return m_Device; }
    VKReleaseQueue* GetReleaseQueue() const { return m_Queue; }
    VkPhysicalDeviceMemoryProperties& GetMemoryPropertiesForTests() { return m_MemoryProperties; }

private:
    VkPhysicalDevice m_PhysicalDevice;
    VkPhysicalDeviceMemoryProperties m_MemoryProperties = {};
    VkDevice m_Device;
    VKBlockMemoryAllocator m_ImageAllocator;
    VKBufferAllocator& m_Buffers;
    VKReleaseQueue* m_Queue;
    SamplerCache m_Samplers;
    // Ids of the textures this manager made and has not deleted.
    Mutex m_TextureIdsLock;
    dynamic_array<int32_t> m_TextureIds = dynamic_array<int32_t>(kMemGfxDevice);
    VKSampler* m_DefaultSampler = nullptr;
    std::atomic<VKSampler*> m_InlineSamplers[kInlineSamplerCount] = {};
    std::map<uint32_t, void*, std::less<uint32_t>, stl_allocator<std::pair<const uint32_t, void*>, kMemGfxDevice>> m_ComputeBuffers;
};
