#pragma once
// The device's one VkPipelineCache for every pipeline it makes, kept between runs in
// "<temporary cache path>/vulkan_pso_cache.bin" (little-endian):
//   0  u32 format version 1
//   4  5 x i32 the writing engine's version (major, minor, revision, release type, build)
//   24 u32 size n of the Vulkan data that follows (its own 32-byte header included)
//   28 u32 the writing adapter's driver version (not checked)
//   32 n bytes as vkGetPipelineCacheData gave them: header size (32), header version, vendor,
//      device, 16-byte pipeline cache UUID, then the driver's data
// A file that fails any check only costs the warm cache; every outcome is one console line.
//
// Threads: loaded and saved on the thread that creates and destroys the device.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

const char kPipelineCacheFileName[] = "/vulkan_pso_cache.bin";
const uint32_t kPipelineCacheFileVersion = 1;
const uint32_t kPipelineCacheHeaderBytes = 32;
// Larger data sizes are refused before anything is allocated for them.
const uint32_t kPipelineCacheMaxDataBytes = 256u * 1024 * 1024;

// The file's path: the cache base followed by the file name; empty while no base is set, and a
// cache without a path is never saved.
core::string GetPipelineCacheFilePath();

// What the checks compare the stored headers with.
struct VKPipelineCacheAdapter
{
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t driverVersion = 0;
    uint8_t uuid[VK_UUID_SIZE] = {};
    bool acceptsAnyHeaderVersion = false;   // ARM adapters
    bool needsRoomForBoth = false;          // Qualcomm adapters: the fetch buffer adds the stored size
};
VKPipelineCacheAdapter GetPipelineCacheAdapter(VkPhysicalDevice physicalDevice);

class VKPipelineCache
{
public:
    VKPipelineCache(VkDevice device, const VKPipelineCacheAdapter& adapter, const core::string& path);
    ~VKPipelineCache();
    VKPipelineCache(const VKPipelineCache&) = delete;
    VKPipelineCache& operator=(const VKPipelineCache&) = delete;

    // Reads and checks the file, then creates the VkPipelineCache with its data, or empty.
    void Load();
    // The same reading and checks into data (emptied first; left empty on failure).
    bool LoadData(dynamic_array<uint8_t>& data);
    // Writes the cache to the file when it grew or its header changed.
    void Save();
    void Destroy();

    VkPipelineCache GetHandle() const { return m_Cache; }
    const core::string& GetPath() const { return m_Path; }
    uint32_t GetStoredSize() const { return m_StoredSize; }

private:
    bool HeaderMatchesAdapter(const uint8_t* header) const;
    bool SameHeader(const uint8_t* a, const uint8_t* b) const;

    VkDevice m_Device;
    VKPipelineCacheAdapter m_Adapter;
    VkPipelineCache m_Cache = VK_NULL_HANDLE;
    uint8_t m_StoredHeader[kPipelineCacheHeaderBytes] = {};
    uint32_t m_StoredSize = 0;
    core::string m_Path;
};

// The device's cache, published for pipeline creation.
VKPipelineCache* CreateDevicePipelineCache(VkDevice device, VkPhysicalDevice physicalDevice);
void DestroyDevicePipelineCache(VKPipelineCache* cache);
