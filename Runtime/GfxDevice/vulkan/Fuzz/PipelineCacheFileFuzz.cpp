// libFuzzer target: the pipeline cache file read back at device start. Whatever the bytes, the
// read stays inside the file and allocates no more than it holds; data comes back only whole:
// exactly the size the header names, starting with the Vulkan header it checked.
#include <cstring>
#include "Runtime/Core/Version/EngineVersion.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"
#include "Runtime/Testing/Fuzz/FuzzFile.h"

namespace
{
fuzzsupport::FuzzFile s_File;

// The fuzzed adapter; the second byte of the input, when present, makes it one that accepts any
// header version.
VKPipelineCacheAdapter Adapter(bool anyVersion)
{
    VKPipelineCacheAdapter adapter;
    adapter.vendorId = 0x10005;
    adapter.deviceId = 0;
    adapter.acceptsAnyHeaderVersion = anyVersion;
    return adapter;
}

void Put(dynamic_array<uint8_t>& bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

void WriteSeeds(const char* folder)
{
    const EngineVersion& version = GetEngineVersion();
    dynamic_array<uint8_t> bytes(72, uint8_t(0), kMemTempAlloc);
    Put(bytes, 0, kPipelineCacheFileVersion);
    Put(bytes, 4, uint32_t(version.majorNumber));
    Put(bytes, 8, uint32_t(version.minorNumber));
    Put(bytes, 12, uint32_t(version.revisionNumber));
    Put(bytes, 16, uint32_t(version.releaseType));
    Put(bytes, 20, uint32_t(version.buildNumber));
    Put(bytes, 24, 40);
    Put(bytes, 32, 32);
    Put(bytes, 36, 1);
    Put(bytes, 40, 0x10005);
    fuzzsupport::WriteSeed(folder, "valid", bytes.data(), bytes.size());
    Put(bytes, 24, 0x7FFFFFF0u);
    fuzzsupport::WriteSeed(folder, "oversized", bytes.data(), bytes.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = s_File.Hold(data, size);
    VKPipelineCache cache(VK_NULL_HANDLE, Adapter(size > 1 && (data[1] & 1) != 0), core::string(path));
    dynamic_array<uint8_t> loaded(kMemTempAlloc);
    const bool ok = cache.LoadData(loaded);
    if (!ok)
    {
        FUZZ_CHECK(loaded.empty());
        FUZZ_CHECK(cache.GetStoredSize() == 0);
        return 0;
    }
    uint32_t named;
    std::memcpy(&named, data + 24, 4);
    FUZZ_CHECK(loaded.size() == named && named > kPipelineCacheHeaderBytes && named <= size - kPipelineCacheHeaderBytes);
    FUZZ_CHECK(std::memcmp(loaded.data(), data + 32, loaded.size()) == 0);
    return 0;
}
