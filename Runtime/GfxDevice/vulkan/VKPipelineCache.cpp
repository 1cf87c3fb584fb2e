/*
 * Keeps the driver's compiled pipeline data on disk between runs. CreateDevicePipelineCache
 * gathers the adapter's identity and the file path, lets Load pass the file through LoadData's
 * checks into vkCreatePipelineCache, and publishes the handle. DestroyDevicePipelineCache calls
 * Save before Destroy, because Save reads the data back from the live Vulkan object. The two
 * halves share m_StoredHeader and m_StoredSize, which describe the file as last read or written;
 * Save compares the driver's current data with them to decide whether to write at all.
 */
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"

#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Version/EngineVersion.h"
#include "Runtime/Files/BoundedFile.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKProgramHelpers.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{

// Goes through memcpy, so the offset needs no alignment. The value is taken in the host's byte
// order, as WriteU32 stores it.
uint32_t ReadU32(const uint8_t* bytes, size_t offset)
{
    uint32_t value;
    memcpy(&value, bytes + offset, 4);
    return value;
}

void WriteU32(uint8_t* bytes, size_t offset, uint32_t value)
{
    memcpy(bytes + offset, &value, 4);
}

// Version 1, the running engine's version, and data behind the Vulkan header.
bool IsValidFileHeader(const uint8_t* header)
{
    const EngineVersion& version = GetEngineVersion();
    // Five packed 32-bit values, 20 bytes, which fill offsets 4 to 23 of the file header.
    // BuildFileHeader must list them in the same order, or every file would be refused on the next
    // run.
    const int32_t running[5] = {version.majorNumber, version.minorNumber, version.revisionNumber, version.releaseType, version.buildNumber};
    // The size must exceed 32: a file that announces exactly 32 bytes holds a Vulkan header with
    // nothing after it and is refused, while 33 passes this test.
    return ReadU32(header, 24) > kPipelineCacheHeaderBytes && ReadU32(header, 0) == kPipelineCacheFileVersion &&
           memcmp(header + 4, running, sizeof(running)) == 0;
}

// Writes all 32 bytes (4 + 20 + 4 + 4), so the caller may pass an uninitialised array. Any change
// to the layout has to be made in IsValidFileHeader and LoadData too.
void BuildFileHeader(uint8_t* header, uint32_t dataSize, uint32_t driverVersion)
{
    const EngineVersion& version = GetEngineVersion();
    const int32_t running[5] = {version.majorNumber, version.minorNumber, version.revisionNumber, version.releaseType, version.buildNumber};
    WriteU32(header, 0, kPipelineCacheFileVersion);
    memcpy(header + 4, running, sizeof(running));
    WriteU32(header, 24, dataSize);
    WriteU32(header, 28, driverVersion);
}

} // namespace

core::string GetPipelineCacheFilePath()
{
    // Without a cache folder (a program that never set one) there is no file: the name alone
    // would put it at the root of the file system.
    core::string (*cacheFolder)() = GetGfxDeviceHooks().cacheFolder;
    if (cacheFolder == nullptr)
        return core::string();
    // The file name constant begins with a slash, so a folder "/cache" gives
    // "/cache/vulkan_pso_cache.bin".
    core::string path = cacheFolder();
    path += kPipelineCacheFileName;
    return path;
}

VKPipelineCacheAdapter GetPipelineCacheAdapter(VkPhysicalDevice physicalDevice)
{
    VKPipelineCacheAdapter adapter;
    // Zeroed first, so that without a physical device or a loaded entry point the adapter record
    // has zero ids, a zero UUID and both vendor flags off.
    VkPhysicalDeviceProperties properties = {};
    if (physicalDevice != VK_NULL_HANDLE && vkGetPhysicalDeviceProperties != nullptr)
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    adapter.vendorId = properties.vendorID;
    adapter.deviceId = properties.deviceID;
    adapter.driverVersion = properties.driverVersion;
    memcpy(adapter.uuid, properties.pipelineCacheUUID, VK_UUID_SIZE);
    adapter.acceptsAnyHeaderVersion = properties.vendorID == kVendorARM;
    adapter.needsRoomForBoth = properties.vendorID == kVendorQualcomm;
    return adapter;
}

VKPipelineCache::VKPipelineCache(VkDevice device, const VKPipelineCacheAdapter& adapter, const core::string& path)
    : m_Device(device), m_Adapter(adapter), m_Path(path)
{
}

VKPipelineCache::~VKPipelineCache()
{
    Destroy();
}

// Takes the driver's 32-byte header, not ours: version at 4, vendor at 8, device at 12, UUID from
// 16 to 31. LoadData uses it to refuse data from another adapter, Save to avoid writing a file
// that LoadData would refuse. The caller must supply 32 readable bytes.
bool VKPipelineCache::HeaderMatchesAdapter(const uint8_t* header) const
{
    return ReadU32(header, 8) == m_Adapter.vendorId && ReadU32(header, 12) == m_Adapter.deviceId &&
           (m_Adapter.acceptsAnyHeaderVersion || ReadU32(header, 4) == VK_PIPELINE_CACHE_HEADER_VERSION_ONE) &&
           memcmp(header + 16, m_Adapter.uuid, VK_UUID_SIZE) == 0;
}

// The header-size field takes no part.
bool VKPipelineCache::SameHeader(const uint8_t* a, const uint8_t* b) const
{
    return ReadU32(a, 8) == ReadU32(b, 8) && ReadU32(a, 12) == ReadU32(b, 12) &&
           (m_Adapter.acceptsAnyHeaderVersion || ReadU32(a, 4) == ReadU32(b, 4)) && memcmp(a + 16, b + 16, VK_UUID_SIZE) == 0;
}

// The checks run from cheapest to most specific, and each branch relies on the ones before it. The
// stored header and size change only when all of them pass; a caller that needs them cleared on
// failure must do that first, as Load does.
bool VKPipelineCache::LoadData(dynamic_array<uint8_t>& data)
{
    data.clear();
    const char* path = m_Path.c_str();
    // The whole file at once, bounded by the largest file we would ever write: the size word
    // inside it is then held against what the file really holds, so a damaged size cannot ask for
    // gigabytes. The path must stay inside the folder it names, with nothing that climbs out.
    const BoundedReadStatus status = ReadCacheFile(GetParentPath(m_Path), m_Path, 0, uint64_t(kPipelineCacheHeaderBytes) + kPipelineCacheMaxDataBytes, data);
    if (status == BoundedReadStatus::kMissing || status == BoundedReadStatus::kOutsideFolder)
    {
        PrintConsole("Vulkan PSO: cache data not found [path=%s]\n", path);
        return false;
    }
    const size_t fileSize = data.size();
    // Must not be read before the chain below has compared fileSize with the header size, since
    // the array can be empty.
    const uint8_t* header = data.data();
    // The driver's header follows ours; only a file holding both has one.
    const uint8_t* vulkanHeader = fileSize >= 2 * size_t(kPipelineCacheHeaderBytes) ? data.data() + kPipelineCacheHeaderBytes : nullptr;
    bool loaded = false;
    if (status == BoundedReadStatus::kTooLarge)
        PrintConsole("Vulkan PSO: Failed to read cache data [path=%s]\n", path);
    else if (status == BoundedReadStatus::kFailed || fileSize < kPipelineCacheHeaderBytes)
        PrintConsole("Vulkan PSO: Failed to read from cache data file [path=%s]\n", path);
    else if (!IsValidFileHeader(header))
        PrintConsole("Vulkan PSO: Invalid or outdated tovan cache header [path=%s]\n", path);
    else if (vulkanHeader == nullptr)
        PrintConsole("Vulkan PSO: Failed to read header from cache data file [path=%s]\n", path);
    else if (!HeaderMatchesAdapter(vulkanHeader))
        PrintConsole("Vulkan PSO: Incompatible header found [Size=%lld] [Version=%d] [Vendor=%x] [Device=%x]\n",
            (long long)kPipelineCacheHeaderBytes, int(ReadU32(vulkanHeader, 4)), ReadU32(vulkanHeader, 8), ReadU32(vulkanHeader, 12));
    else
    {
        const uint32_t size = ReadU32(header, 24);
        // The subtraction cannot wrap, because vulkanHeader is non-null only for files of at least
        // 64 bytes. A file of 100 bytes can hold 68 bytes of data, so a size word of 69 is
        // refused; one of 60 is accepted and the last 8 bytes are dropped.
        if (uint64_t(size) > uint64_t(fileSize) - kPipelineCacheHeaderBytes || size > kPipelineCacheMaxDataBytes)
            PrintConsole("Vulkan PSO: Failed to read cache data [path=%s]\n", path);
        else
        {
            // Has to come before the move below, which slides the data down by 32 bytes and
            // overwrites the place vulkanHeader points to.
            memcpy(m_StoredHeader, vulkanHeader, kPipelineCacheHeaderBytes);
            m_StoredSize = size;
            // The driver's data starts with its own header, right after ours.
            memmove(data.data(), vulkanHeader, size);
            // Only ever shrinks the array, as size is at least 32 bytes below the file's length.
            data.resize_uninitialized(size);
            PrintConsole("Vulkan PSO: Cache data successfully loaded [size=%d,path=%s]\n", int(size), path);
            loaded = true;
        }
    }
    if (!loaded)
        data.clear();
    return loaded;
}

void VKPipelineCache::Load()
{
    // Forgets any earlier file, so that after a failed load Save finds a changed header and a
    // stored size of 0, and writes a new file.
    memset(m_StoredHeader, 0, sizeof(m_StoredHeader));
    m_StoredSize = 0;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    // The result can be ignored: on failure the array is empty and the cache is simply created
    // without initial data.
    LoadData(data);
    VkPipelineCacheCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.initialDataSize = data.size();
    info.pInitialData = data.empty() ? nullptr : data.data();
    if (m_Device != VK_NULL_HANDLE)
        vkCreatePipelineCache(m_Device, &info, nullptr, &m_Cache);
}

// Asks the driver three times: for the size, for the header alone, and for everything. The early
// exits between the calls avoid fetching the full data when it could not be written or would not
// differ.
void VKPipelineCache::Save()
{
    if (m_Cache == VK_NULL_HANDLE || m_Path.empty())
        return;
    size_t firstSize = 0;
    vkGetPipelineCacheData(m_Device, m_Cache, &firstSize, nullptr);
    if (firstSize <= kPipelineCacheHeaderBytes)
    {
        PrintConsole("Vulkan PSO: No pipeline cache data available, skipping save to disk size[%lld]\n", (long long)firstSize);
        return;
    }
    uint8_t header[kPipelineCacheHeaderBytes] = {};
    size_t headerSize = sizeof(header);
    // The buffer is deliberately too small for the whole cache, so VK_INCOMPLETE is the expected
    // result. The returned size is checked instead of the result code.
    vkGetPipelineCacheData(m_Device, m_Cache, &headerSize, header);
    if (headerSize != kPipelineCacheHeaderBytes || ReadU32(header, 0) != kPipelineCacheHeaderBytes)
    {
        PrintConsole("Vulkan PSO: Inconsistent pipeline cache header size[%lld], newDataSize[%lld]\n", (long long)headerSize, (long long)firstSize);
        return;
    }
    if (!HeaderMatchesAdapter(header))
    {
        PrintConsole("Vulkan PSO: Invalid vulkan pipeline cache header, skipping save to disk\n");
        return;
    }
    // With a first size of 1000 and a stored size of 800, an adapter that needs room for both gets
    // 1800 bytes, others 1000.
    const size_t bufferSize = m_Adapter.needsRoomForBoth ? firstSize + m_StoredSize : firstSize;
    // With no file loaded the stored header is all zeros, which differs from that of a real
    // adapter, so the first save goes ahead.
    const bool headerChanged = !SameHeader(header, m_StoredHeader);
    // The fetch cannot return more than bufferSize, so it could not show growth here. When room
    // for both is added, the buffer is always larger than the stored size and the decision waits
    // for the real size below.
    if (!headerChanged && m_StoredSize >= bufferSize)
    {
        PrintConsole("Vulkan PSO: Pipeline cache has not changed skipping save handle[%x]\n", unsigned((uint64_t)m_Cache));
        return;
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_initialized(bufferSize, 0);
    // In and out: the capacity going in, the bytes actually written coming out. Only the latter
    // count from here on.
    size_t newSize = bufferSize;
    const VkResult result = vkGetPipelineCacheData(m_Device, m_Cache, &newSize, data.data());
    PrintConsole("Vulkan PSO: data extracted [first call size=%d, new size=%d, old size=%d, incomplete=%d]\n", int(firstSize), int(newSize),
        int(m_StoredSize), result == VK_INCOMPLETE ? 1 : 0);
    // Only growth counts. With 800 bytes stored, 900 new bytes are written, while 700 under the
    // same header leave the file alone.
    const bool sizeChanged = m_StoredSize < newSize;
    if (!headerChanged && !sizeChanged)
    {
        PrintConsole("Vulkan PSO: Pipeline cache has not changed skipping save handle[%x]\n", unsigned((uint64_t)m_Cache));
        return;
    }
    // Written under a temporary name and renamed over the old file, so a failed write never
    // leaves a damaged file behind and the stored header keeps describing the file on disk.
    uint8_t fileHeader[kPipelineCacheHeaderBytes];
    BuildFileHeader(fileHeader, uint32_t(newSize), m_Adapter.driverVersion);
    const FilePart parts[2] = {{fileHeader, sizeof(fileHeader)}, {data.data(), newSize}};
    const FileWriteStatus written = WriteCacheFile(GetParentPath(m_Path), m_Path, parts, 2);
    if (written == FileWriteStatus::kOpenFailed)
    {
        PrintConsole("Vulkan PSO: Failed to open pipeline cache data file for writing path[%s]\n", m_Path.c_str());
        return;
    }
    const bool success = written == FileWriteStatus::kWritten;
    PrintConsole("Vulkan PSO: Saved size[%d] path[%s] success=%d headerChanged=%d sizeChanged=%d\n", int(newSize), m_Path.c_str(),
        success ? 1 : 0, headerChanged ? 1 : 0, sizeChanged ? 1 : 0);
    if (success)
    {
        // Lets a later Save compare against the file just written.
        memcpy(m_StoredHeader, header, sizeof(header));
        m_StoredSize = uint32_t(newSize);
    }
}

// Clearing the handle makes a second call harmless, which the destructor relies on after an
// explicit Destroy. Save also does nothing from then on.
void VKPipelineCache::Destroy()
{
    if (m_Cache != VK_NULL_HANDLE && vkDestroyPipelineCache != nullptr)
        vkDestroyPipelineCache(m_Device, m_Cache, nullptr);
    m_Cache = VK_NULL_HANDLE;
}

VKPipelineCache* CreateDevicePipelineCache(VkDevice device, VkPhysicalDevice physicalDevice)
{
    VKPipelineCache* cache = TOVAN_NEW(VKPipelineCache, kMemGfxDevice)(device, GetPipelineCacheAdapter(physicalDevice), GetPipelineCacheFilePath());
    cache->Load();
    // Published only after Load, which is what creates the handle.
    SetPipelineCacheHandle(cache->GetHandle());
    return cache;
}

void DestroyDevicePipelineCache(VKPipelineCache* cache)
{
    if (cache == nullptr)
        return;
    // Save needs the live handle, so it comes before Destroy. The published handle is then cleared
    // so that pipeline creation is not given a destroyed cache.
    cache->Save();
    cache->Destroy();
    SetPipelineCacheHandle(VK_NULL_HANDLE);
    TOVAN_DELETE(cache, kMemGfxDevice);
}
