/*
 * These tests feed a pipeline cache with files and fake driver data and check what it loads, saves
 * and logs. ValidFile builds the reference bytes: written to disk they are a cache file, and
 * without their first 32 bytes they are what the fake driver returns. The load tests damage or
 * extend such a file, while the save tests change s_Payload and s_DriverVendor between calls to
 * make the driver's data grow, shrink or change owner. Those two variables outlive a test, so each
 * save test sets them itself. The fixture gives each test its own temporary folder.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "Runtime/Core/Version/EngineVersion.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"

namespace
{
const uint32_t kVendor = 0x10005;
const uint32_t kDevice = 0x77;

VKPipelineCacheAdapter Adapter(bool arm = false)
{
    VKPipelineCacheAdapter adapter;
    adapter.vendorId = kVendor;
    adapter.deviceId = kDevice;
    // Must equal the value ValidFile writes at offset 28, or the reference file would no longer
    // belong to this adapter.
    adapter.driverVersion = 42;
    // Gives 1, 8, 15 and so on up to 106: distinct non-zero bytes, so a shifted or missing UUID
    // cannot match by chance.
    for (uint32_t i = 0; i < VK_UUID_SIZE; ++i)
        adapter.uuid[i] = uint8_t(i * 7 + 1);
    adapter.acceptsAnyHeaderVersion = arm;
    return adapter;
}

void Put(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    // Grows a buffer too short for the four bytes, filling with zeros, so that the copy stays in
    // bounds. The value is stored in the host's byte order.
    if (bytes.size() < offset + 4)
        bytes.resize(offset + 4, 0);
    memcpy(bytes.data() + offset, &value, 4);
}

// A file as the save writes it: engine header, Vulkan header of the adapter, payload bytes.
std::vector<uint8_t> ValidFile(size_t payload)
{
    const EngineVersion& version = GetEngineVersion();
    // The engine header takes bytes 0 to 31, the Vulkan header 32 to 63, and the payload follows.
    // The 0xA5 filler keeps payload bytes apart from zeroed memory.
    std::vector<uint8_t> bytes(64 + payload, 0xA5);
    Put(bytes, 0, kPipelineCacheFileVersion);
    Put(bytes, 4, uint32_t(version.majorNumber));
    Put(bytes, 8, uint32_t(version.minorNumber));
    Put(bytes, 12, uint32_t(version.revisionNumber));
    Put(bytes, 16, uint32_t(version.releaseType));
    Put(bytes, 20, uint32_t(version.buildNumber));
    // Size of what follows the engine header, so a payload of 4 gives 36 in a file of 68 bytes.
    Put(bytes, 24, uint32_t(32 + payload));
    Put(bytes, 28, 42);
    // The Vulkan header's own length: four 32-bit fields and a 16-byte UUID.
    Put(bytes, 32, 32);
    Put(bytes, 36, VK_PIPELINE_CACHE_HEADER_VERSION_ONE);
    Put(bytes, 40, kVendor);
    Put(bytes, 44, kDevice);
    const VKPipelineCacheAdapter adapter = Adapter();
    memcpy(bytes.data() + 48, adapter.uuid, VK_UUID_SIZE);
    return bytes;
}

// The driver side of saving: a cache whose data is the adapter's header and s_Payload bytes.
size_t s_Payload = 0;
// Lets a test make the driver's data belong to another vendor while the adapter stays the same.
uint32_t s_DriverVendor = kVendor;
// The made-up handle is recognisable in the log, where the save test looks for it as cac4e.
VKAPI_ATTR VkResult VKAPI_CALL FakeCreateCache(VkDevice, const VkPipelineCacheCreateInfo*, const VkAllocationCallbacks*, VkPipelineCache* cache)
{
    *cache = reinterpret_cast<VkPipelineCache>(uintptr_t(0xCAC4E));
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL FakeDestroyCache(VkDevice, VkPipelineCache, const VkAllocationCallbacks*) {}
// Follows Vulkan's two-call pattern: a null data pointer asks for the size, and the second call
// copies as much as fits, answering VK_INCOMPLETE when that is not everything.
VKAPI_ATTR VkResult VKAPI_CALL FakeCacheData(VkDevice, VkPipelineCache, size_t* size, void* data)
{
    std::vector<uint8_t> bytes = ValidFile(s_Payload);
    // The driver knows nothing of the engine header. Dropping it moves each offset down by 32, so
    // the vendor written at 40 is now at 8.
    bytes.erase(bytes.begin(), bytes.begin() + 32);
    Put(bytes, 8, s_DriverVendor);
    if (data == nullptr)
    {
        *size = bytes.size();
        return VK_SUCCESS;
    }
    const size_t copied = *size < bytes.size() ? *size : bytes.size();
    memcpy(data, bytes.data(), copied);
    *size = copied;
    return copied < bytes.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

class PipelineCacheFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/vkpsoXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_Path = m_Folder + kPipelineCacheFileName;
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    void Write(const std::vector<uint8_t>& bytes)
    {
        FILE* file = fopen(m_Path.c_str(), "wb");
        // A failed ASSERT here marks the test as failed but leaves just this helper; the calling
        // test goes on.
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    std::string m_Folder;
    std::string m_Path;
};
} // namespace

TEST_F(PipelineCacheFile, EachFaultOfAFileIsNamedAndLeavesNoData)
{
    struct Case
    {
        const char* what;
        // Null means that no file is written at all. The lambdas capture nothing, which is what
        // lets them convert to a plain function pointer.
        void (*edit)(std::vector<uint8_t>&);
        bool arm;
        const char* message;
    };
    // Each edit starts from the valid 68-byte file and breaks one thing, so the checks before the
    // broken one still pass. Cutting to 32 bytes leaves a good engine header with nothing behind
    // it; flipping a bit of byte 63 changes the last UUID byte; removing one byte leaves 35 where
    // the header promises 36.
    const Case cases[] = {
        {"missing", nullptr, false, "Vulkan PSO: cache data not found [path="},
        {"shorter than its header", [](std::vector<uint8_t>& b) { b.resize(10); }, false, "Vulkan PSO: Failed to read from cache data file [path="},
        {"another build", [](std::vector<uint8_t>& b) { Put(b, 20, uint32_t(GetEngineVersion().buildNumber + 1)); }, false,
            "Vulkan PSO: Invalid or outdated tovan cache header [path="},
        {"another format version", [](std::vector<uint8_t>& b) { Put(b, 0, 2); }, false, "Vulkan PSO: Invalid or outdated tovan cache header [path="},
        {"data of 32 bytes", [](std::vector<uint8_t>& b) { Put(b, 24, 32); }, false, "Vulkan PSO: Invalid or outdated tovan cache header [path="},
        {"nothing after the engine header", [](std::vector<uint8_t>& b) { b.resize(32); }, false,
            "Vulkan PSO: Failed to read header from cache data file [path="},
        {"another vendor", [](std::vector<uint8_t>& b) { Put(b, 40, 0x1234); }, false,
            "Vulkan PSO: Incompatible header found [Size=32] [Version=1] [Vendor=1234] [Device=77]"},
        {"another driver build", [](std::vector<uint8_t>& b) { b[63] ^= 1; }, false, "Vulkan PSO: Incompatible header found [Size=32]"},
        {"header version 2", [](std::vector<uint8_t>& b) { Put(b, 36, 2); }, false, "Vulkan PSO: Incompatible header found [Size=32] [Version=2]"},
        {"a size beyond the file", [](std::vector<uint8_t>& b) { Put(b, 24, 0x7FFFFFF0u); }, false, "Vulkan PSO: Failed to read cache data [path="},
        {"truncated data", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, false, "Vulkan PSO: Failed to read cache data [path="},
    };
    for (const Case& c : cases)
    {
        // Removes the file of the previous case, which a case without an edit would otherwise
        // load.
        std::remove(m_Path.c_str());
        if (c.edit != nullptr)
        {
            std::vector<uint8_t> bytes = ValidFile(4);
            c.edit(bytes);
            Write(bytes);
        }
        VKPipelineCache cache(VK_NULL_HANDLE, Adapter(c.arm), core::string(m_Path.c_str()));
        dynamic_array<uint8_t> data(kMemTempAlloc);
        // Starts non-empty, so that data.empty() below proves a failed load clears the array.
        data.push_back(1);
        ConsoleCapture console;
        EXPECT_FALSE(cache.LoadData(data)) << c.what;
        EXPECT_TRUE(data.empty()) << c.what;
        EXPECT_EQ(cache.GetStoredSize(), 0u) << c.what;
        EXPECT_TRUE(console.Contains(c.message)) << c.what << ": " << console.All();
        // A fault must end the load at once: a second message would mean that later checks still
        // ran.
        EXPECT_EQ(console.Writes().size(), 1u) << c.what << ": " << console.All();
    }
}

TEST_F(PipelineCacheFile, MatchingFileYieldsItsDataAndBytesAfterItAreIgnored)
{
    // The size field says 32 + 8 = 40, so the byte appended below lies beyond the data and must
    // not be returned.
    std::vector<uint8_t> bytes = ValidFile(8);
    Put(bytes, 36, 3);
    bytes.push_back(0xEE);
    Write(bytes);
    // Adapters that take any header version accept a version other than 1.
    VKPipelineCache cache(VK_NULL_HANDLE, Adapter(true), core::string(m_Path.c_str()));
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ConsoleCapture console;
    ASSERT_TRUE(cache.LoadData(data));
    EXPECT_EQ(data.size(), 40u);
    // The result starts at the Vulkan header; the 32 bytes of the engine header are left out.
    EXPECT_EQ(memcmp(data.data(), bytes.data() + 32, 40), 0);
    EXPECT_EQ(cache.GetStoredSize(), 40u);
    EXPECT_TRUE(console.Contains("Vulkan PSO: Cache data successfully loaded [size=40,path=")) << console.All();
}

TEST_F(PipelineCacheFile, SavesWhenTheCacheGrewOrItsHeaderChangedAndLoadsWhatItSaved)
{
    ScopedVulkanFunction<PFN_vkCreatePipelineCache> create(vkCreatePipelineCache, &FakeCreateCache);
    ScopedVulkanFunction<PFN_vkDestroyPipelineCache> destroy(vkDestroyPipelineCache, &FakeDestroyCache);
    ScopedVulkanFunction<PFN_vkGetPipelineCacheData> fetch(vkGetPipelineCacheData, &FakeCacheData);
    // Made up as well, which works because the fakes installed above ignore the device they are
    // given.
    VkDevice device = reinterpret_cast<VkDevice>(uintptr_t(0xDE1));
    s_DriverVendor = kVendor;
    {
        // With no payload the driver returns its bare 32-byte header, which is not worth a file.
        s_Payload = 0;
        VKPipelineCache cache(device, Adapter(), core::string(m_Path.c_str()));
        ConsoleCapture console;
        cache.Load();
        EXPECT_TRUE(console.Contains("Vulkan PSO: cache data not found [path="));
        cache.Save();
        EXPECT_TRUE(console.Contains("Vulkan PSO: No pipeline cache data available, skipping save to disk size[32]")) << console.All();
        // The driver now returns 32 + 100 = 132 bytes. The old size is still 0 because the skipped
        // save stored nothing.
        s_Payload = 100;
        cache.Save();
        EXPECT_TRUE(console.Contains("Vulkan PSO: data extracted [first call size=132, new size=132, old size=0, incomplete=0]")) << console.All();
        EXPECT_TRUE(console.Contains("] success=1 headerChanged=1 sizeChanged=1")) << console.All();
        console.Clear();
        // Same 132 bytes as just saved, so this call must stop at the comparison, with a single
        // message.
        cache.Save();
        EXPECT_TRUE(console.Contains("Vulkan PSO: Pipeline cache has not changed skipping save handle[cac4e]")) << console.All();
        EXPECT_EQ(console.Writes().size(), 1u);
    }
    {
        // A new object on the same path starts without the first one's state, so what it knows
        // comes from the file.
        VKPipelineCache cache(device, Adapter(), core::string(m_Path.c_str()));
        ConsoleCapture console;
        cache.Load();
        EXPECT_TRUE(console.Contains("Vulkan PSO: Cache data successfully loaded [size=132,path=")) << console.All();
        // A smaller cache after the run changed nothing is not written.
        s_Payload = 50;
        // The driver now offers 32 + 50 = 82 bytes, fewer than the 132 loaded.
        cache.Save();
        EXPECT_TRUE(console.Contains("Vulkan PSO: Pipeline cache has not changed skipping save handle[")) << console.All();
        // A cache from another driver is never written over the file.
        s_DriverVendor = 0x1234;
        console.Clear();
        cache.Save();
        EXPECT_TRUE(console.Contains("Vulkan PSO: Invalid vulkan pipeline cache header, skipping save to disk")) << console.All();
        s_DriverVendor = kVendor;
    }
}

TEST_F(PipelineCacheFile, FailedWriteLeavesTheFileAndTheStoredStateAsTheyWere)
{
    ScopedVulkanFunction<PFN_vkCreatePipelineCache> create(vkCreatePipelineCache, &FakeCreateCache);
    ScopedVulkanFunction<PFN_vkDestroyPipelineCache> destroy(vkDestroyPipelineCache, &FakeDestroyCache);
    ScopedVulkanFunction<PFN_vkGetPipelineCacheData> fetch(vkGetPipelineCacheData, &FakeCacheData);
    VkDevice device = reinterpret_cast<VkDevice>(uintptr_t(0xDE1));
    s_DriverVendor = kVendor;
    s_Payload = 100;
    // The folder in this path is not created, so opening the file for writing fails.
    const std::string missingFolder = m_Folder + "/missing" + kPipelineCacheFileName;
    // Declared after the scoped fakes, so it is destroyed before them and its own cleanup still
    // meets the fake functions.
    VKPipelineCache cache(device, Adapter(), core::string(missingFolder.c_str()));
    ConsoleCapture console;
    cache.Load();
    cache.Save();
    EXPECT_TRUE(console.Contains("Vulkan PSO: Failed to open pipeline cache data file for writing path[")) << console.All();
    EXPECT_EQ(cache.GetStoredSize(), 0u);
    // Nothing was stored as saved, so the next save tries again.
    console.Clear();
    cache.Save();
    // Had the failed save recorded its 132 bytes, this one would find equal data and skip the
    // write.
    EXPECT_FALSE(console.Contains("has not changed")) << console.All();
}
