// Texture images on lavapipe. A 2048 x 2048 RGBA texture with its mips through CreateTextureImage
// (format choice, image, staging fill and the recorded copy; the GPU's work is not waited for in
// the timed part) against memcpy of the same bytes into mapped memory, taken in turns from empty
// caches; a sampler-cache hit
// against std::unordered_map under std::shared_mutex; the CPU decode path of a DXT5 texture the
// adapter cannot sample against DecompressTextureBlocks alone.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "bench/GfxDevice/LavapipeBenchmarkSetUp.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const uint32_t kSize = 2048;
// A full chain: 2048 is 2 to the 11th, so levels 0 to 11 run from 2048 down to 1 x 1.
const uint32_t kMips = 12;
const uint32_t kDecodeSize = 512;
const int32_t kTexFormatRGBA32 = 4;
const int32_t kTexFormatDXT5 = 12;

VKContext* s_Context = nullptr;
VKReleaseQueue* s_Queue = nullptr;
VKBufferAllocator* s_Buffers = nullptr;
VKImageManager* s_Images = nullptr;
VKCommandBuffer* s_Cmd = nullptr;
// Passed by address to the fence pool in FinishFrame and then by value to the command buffer's
// Reset, so the recording and the fence pool go by the same number.
uint64_t s_FenceValue = 0;
std::vector<uint8_t> s_Pixels;
std::vector<uint8_t> s_Blocks;

// Sums square levels, each edge halved and held at 1 at least. For 2048, 12 levels and 4 bytes the
// first level is 16,777,216 bytes and the sum is 22,369,620.
size_t MipChainBytes(uint32_t size, uint32_t mips, uint32_t texelBytes)
{
    size_t total = 0;
    for (uint32_t mip = 0; mip < mips; ++mip)
    {
        const size_t edge = std::max<uint32_t>(size >> mip, 1);
        total += edge * edge * texelBytes;
    }
    return total;
}

// Submits what was recorded, waits, and lets the release queue free the staging buffers.
void FinishFrame()
{
    VkCommandBuffer handle = s_Cmd->End();
    VKFencePool::RetireCompleted(s_Context->device);
    VkFence fence = VKFencePool::Acquire(s_Context->device, &s_FenceValue);
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &handle;
    vkQueueSubmit(s_Context->graphicsQueue, 1, &submit, fence);
    // The wait must come before the second RetireCompleted: only then has the fence just submitted
    // signalled, so that ReleaseCompleted can free what this frame used.
    vkQueueWaitIdle(s_Context->graphicsQueue);
    VKFencePool::RetireCompleted(s_Context->device);
    s_Queue->ReleaseCompleted();
    s_Cmd->Reset(s_FenceValue);
    // Leaves the command buffer recording again, which the next CreateTextureImage needs, since it
    // records its copy into s_Cmd.
    s_Cmd->Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
}

// Ours and the memcpy taken in turns, one pair an iteration, so that the machine's drift reaches
// both alike, each after the caches were emptied outside the timed part: a memcpy repeated into one
// buffer would otherwise find much of its destination still cached, which an upload following
// other work (here the previous upload's GPU copy) never does. Each upload's image and staging
// memory are released before the next, after the GPU work and outside the timed part.
std::vector<uint8_t> s_Evict;
uint8_t s_EvictValue = 0;

// Expects the benchmark's timer to be running and leaves it running. Each call also takes its own
// steady_clock time, because one iteration holds both kinds of work and the library's timer can
// only give their sum.
template <class Work>
void TimeWithEmptyCaches(benchmark::State& state, std::vector<double>& seconds, Work&& work)
{
    state.PauseTiming();
    std::memset(s_Evict.data(), ++s_EvictValue, s_Evict.size());
    // Makes the compiler treat the filled buffer as read, so the memset cannot be dropped.
    benchmark::ClobberMemory();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    work();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_CreateTextureImage(benchmark::State& state)
{
    VKTextureData data;
    data.bytes = s_Pixels.data();
    data.size = s_Pixels.size();
    VKBufferResource* mapped = s_Buffers->CreateBuffer(s_Pixels.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    // 64 MiB, about three times the 22 MB of texture data, so that filling it pushes the pixels
    // and the destination out of the caches.
    s_Evict.resize(size_t(64) << 20);
    std::vector<double> ours, reference;
    for (auto _ : state)
    {
        VKImage* image = nullptr;
        TimeWithEmptyCaches(state, ours, [&] {
            image = s_Images->CreateTextureImage(*s_Cmd, kVKDimension2D, data, Extent3D{kSize, kSize, 1}, kTexFormatRGBA32, 0, kMips, 0);
            benchmark::DoNotOptimize(image);
        });
        TimeWithEmptyCaches(state, reference, [&] {
            std::memcpy(mapped->GetMemory().mapped, s_Pixels.data(), s_Pixels.size());
            benchmark::ClobberMemory();
        });
        state.PauseTiming();
        // The image is given up before FinishFrame, so that the wait and release there can free
        // its memory before the next iteration allocates again.
        ReleaseWhenUnused(image);
        FinishFrame();
        state.ResumeTiming();
    }
    ReleaseWhenUnused(mapped);
    // Without a completed iteration there are no samples to take a median of. As an example of the
    // ratio, 5 ms for the upload against 4 ms for the memcpy gives 1.25, just within the goal set
    // in main.
    if (!ours.empty())
    {
        state.counters["ours_ms"] = BenchMedian(ours) * 1e3;
        state.counters["memcpy_ms"] = BenchMedian(reference) * 1e3;
        state.counters["ratio"] = BenchMedian(ours) / BenchMedian(reference);
    }
}
BENCHMARK(BM_CreateTextureImage)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SamplerCacheHit(benchmark::State& state)
{
    SamplerDesc desc;
    desc.wrapU = 1;
    const SamplerKey key = PackSamplerKey(desc);
    // Makes the sampler before the timing starts, so that the loop meets only hits. With eight
    // threads each one does this, on the same shared manager.
    s_Images->GetSampler(key);
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Images->GetSampler(key));
}
BENCHMARK(BM_SamplerCacheHit)->Threads(1)->Threads(8)->UseRealTime();

std::shared_mutex s_SharedMutex;
std::unordered_map<uint64_t, void*> s_Map;
void BM_UnorderedMapUnderSharedMutex(benchmark::State& state)
{
    // Must be the key main stores in s_Map: the result of find is dereferenced without a check for
    // the end. The map is filled before the benchmarks run and only read afterwards, so a shared
    // lock is enough.
    const uint64_t key = 0x1234;
    for (auto _ : state)
    {
        std::shared_lock<std::shared_mutex> lock(s_SharedMutex);
        benchmark::DoNotOptimize(s_Map.find(key)->second);
    }
}
BENCHMARK(BM_UnorderedMapUnderSharedMutex)->Threads(1)->Threads(8)->UseRealTime();

// Takes the decode path because main had the format query report BC3 as unsupported. The release
// and the GPU wait are kept out of the timing, as in the RGBA benchmark.
void BM_CreateTextureImageDecodingDXT5(benchmark::State& state)
{
    VKTextureData data;
    data.bytes = s_Blocks.data();
    data.size = s_Blocks.size();
    for (auto _ : state)
    {
        VKImage* image = s_Images->CreateTextureImage(*s_Cmd, kVKDimension2D, data, Extent3D{kDecodeSize, kDecodeSize, 1}, kTexFormatDXT5, 0, 1, 0);
        benchmark::DoNotOptimize(image);
        state.PauseTiming();
        ReleaseWhenUnused(image);
        FinishFrame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateTextureImageDecodingDXT5)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DecompressTextureBlocks(benchmark::State& state)
{
    // Allocated once outside the loop, so the reference time is the decoder alone, on the same
    // blocks and size as the upload above.
    std::vector<uint8_t> pixels(size_t(kDecodeSize) * kDecodeSize * 4);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(DecompressTextureBlocks(TextureFormat(kTexFormatDXT5), TextureFormat(kTexFormatRGBA32), int(kDecodeSize), int(kDecodeSize),
            s_Blocks.data(), int(kDecodeSize), int(kDecodeSize), pixels.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DecompressTextureBlocks)->UseRealTime()->Unit(benchmark::kMicrosecond);

// BC3 unsampleable, as on adapters without the BC formats.
PFN_vkGetPhysicalDeviceFormatProperties s_RealFormatProperties = nullptr;
// Asks the driver first and then clears the answer for both BC3 formats; no feature bits means the
// format supports nothing. s_RealFormatProperties must be set before this is installed.
void VKAPI_CALL FormatPropertiesWithoutBC3(VkPhysicalDevice adapter, VkFormat format, VkFormatProperties* properties)
{
    s_RealFormatProperties(adapter, format, properties);
    if (format == VK_FORMAT_BC3_UNORM_BLOCK || format == VK_FORMAT_BC3_SRGB_BLOCK)
        *properties = VkFormatProperties{};
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!UseLavapipeForBenchmarks())
        return 0;
    s_Context = InitializeVulkanContext();
    if (s_Context == nullptr)
    {
        printf("no Vulkan context on lavapipe: nothing to measure\n");
        return 0;
    }
    s_RealFormatProperties = vkGetPhysicalDeviceFormatProperties;
    vkGetPhysicalDeviceFormatProperties = &FormatPropertiesWithoutBC3;
    // Forgets earlier answers so that the query on the next line goes through the replacement. The
    // real function is put back straight after, so the replacement is in place for that query
    // alone.
    ResetVkFormatPropertiesForTests();
    QueryVkFormatProperties(s_Context->physicalDevice);
    vkGetPhysicalDeviceFormatProperties = s_RealFormatProperties;
    CreateGraphicsCapsInstance();
    FillVulkanGraphicsCaps(GetGraphicsCaps(), *s_Context);

    s_FenceValue = VKFencePool::Initialize(s_Context->device, 3);
    s_Queue = new VKReleaseQueue(s_Context->device);
    s_Buffers = new VKBufferAllocator(s_Context->physicalDevice, s_Context->device, s_Queue);
    s_Images = new VKImageManager(s_Context->physicalDevice, s_Context->device, *s_Buffers, s_Queue);
    s_Cmd = new VKCommandBuffer(s_Context->device, uint32_t(s_Context->queueFamilyIndex));
    s_Cmd->Reset(s_FenceValue);
    s_Cmd->Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    s_Pixels.resize(MipChainBytes(kSize, kMips, 4));
    for (size_t i = 0; i < s_Pixels.size(); ++i)
        s_Pixels[i] = uint8_t(i * 31);
    // DXT5 stores each 4 x 4 block in 16 bytes: 128 x 128 blocks make 262,144 bytes.
    s_Blocks.resize(size_t(kDecodeSize / 4) * (kDecodeSize / 4) * 16);
    for (size_t i = 0; i < s_Blocks.size(); ++i)
        s_Blocks[i] = uint8_t(i * 7 + 3);
    // The lookup only returns the pointer and never follows it, so any object will do as the
    // value.
    s_Map[0x1234] = s_Images;

    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Uses the benchmark's own counter, since its reported time covers the upload and the memcpy
    // together. The suffix is what UseRealTime adds to the name.
    reporter.CounterTimeRatio("BM_CreateTextureImage/real_time", "ratio", "memcpy of the same bytes into mapped memory (in turns, medians)",
        TimeGoal::AtMost(1.25));
    for (const char* threads : {"/threads:1", "/threads:8"})
        reporter.TimeRatio(std::string("BM_SamplerCacheHit/real_time") + threads, std::string("BM_UnorderedMapUnderSharedMutex/real_time") + threads,
            TimeGoal::None("reported: a hit is one read lock and one probe"));
    reporter.TimeRatio("BM_CreateTextureImageDecodingDXT5/real_time", "BM_DecompressTextureBlocks/real_time",
        TimeGoal::None("reported: the upload around the decoder"));

    FinishFrame();
    // Empties the queue before the image manager goes, and once more after it, so that anything
    // its destructor hands over is freed while the buffer allocator still exists.
    s_Queue->ReleaseAll();
    delete s_Images;
    s_Queue->ReleaseAll();
    delete s_Buffers;
    delete s_Queue;
    delete s_Cmd;
    VKFencePool::DestroyAll(s_Context->device);
    DestroyGraphicsCapsInstance();
    DestroyVulkanContext();
    benchmark::Shutdown();
    return 0;
}
