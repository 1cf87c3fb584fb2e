// Device memory and upload rings on lavapipe. The upload ring's fast path against one atomic
// fetch_add, its physical floor, at 1 and 8 threads; buddy sub-allocation pairs against a
// vkAllocateMemory pair per request and against a free list under a mutex, at 1, 2 and 8 threads.
#include <benchmark/benchmark.h>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "bench/GfxDevice/LavapipeBenchmarkSetUp.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

namespace
{
// Size of both the buddy request and the direct vkAllocateMemory request, so the two pairs are
// timed on equal work.
const uint64_t kRequest = 256;

// main fills these in before any benchmark runs. At several threads all of them share the one ring
// and the one block allocator, so contention is part of what is timed.
VKContext* s_Context = nullptr;
VkPhysicalDeviceMemoryProperties s_Memory;
uint32_t s_Type = 0;
VKBufferAllocator* s_BufferAllocator = nullptr;
VKReleaseQueue* s_Queue = nullptr;
VKUploadRing* s_Ring = nullptr;
VKBlockMemoryAllocator* s_Blocks = nullptr;

// The dynamic geometry ring as the device makes it: 4 MB, 16-byte alignment. Its chunks are
// stamped with fence 0, so a full chunk is reused at once and the slow path stays a rare reset.
void BM_UploadRingAllocate(benchmark::State& state)
{
    // Each request is 16 bytes, the ring's alignment, so 4194304 / 16 = 262,144 of them fit in 4
    // MB.
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Ring->Allocate(16, nullptr, 0).pointer);
}
// UseRealTime divides by wall time instead of CPU time and puts "/real_time" into the reported
// name, before "/threads:N". main looks results up under that full name.
BENCHMARK(BM_UploadRingAllocate)->Threads(1)->Threads(8)->UseRealTime();

// One counter for all threads, so at 8 threads they fight over its cache line. It is not reset
// between runs; wrapping would do no harm, as the value is thrown away.
std::atomic<uint64_t> s_Cursor{0};
void BM_AtomicFetchAdd(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Cursor.fetch_add(16, std::memory_order_acq_rel));
}
BENCHMARK(BM_AtomicFetchAdd)->Threads(1)->Threads(8)->UseRealTime();

void BM_BuddySubAllocationPair(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The block goes back before the next request, so a thread holds at most one and no more
        // than 8 are live at 8 threads.
        VKMemoryAllocation allocation = s_Blocks->Allocate(s_Context->device, s_Memory.memoryTypes, kRequest, s_Type, 0);
        benchmark::DoNotOptimize(allocation.memory);
        s_Blocks->Free(s_Context->device, allocation);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuddySubAllocationPair)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();

void BM_VkAllocateMemoryPair(benchmark::State& state)
{
    // Filled in once outside the loop, leaving just the two driver calls in the measured time.
    VkMemoryAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = kRequest;
    info.memoryTypeIndex = s_Type;
    for (auto _ : state)
    {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        vkAllocateMemory(s_Context->device, &info, nullptr, &memory);
        benchmark::DoNotOptimize(memory);
        vkFreeMemory(s_Context->device, memory, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VkAllocateMemoryPair)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();

// The usual locked alternative: fixed 256-byte blocks of one chunk on a free list under a mutex.
std::mutex s_FreeListMutex;
// Holds 0 to 1023 when the runs start. A thread takes one block at a time, so with 8 threads at
// least 1016 remain and back() does not meet an empty vector. Putting a block back cannot grow the
// vector past its first 1024 entries, so no reallocation is timed.
std::vector<uint32_t> s_FreeList;
void BM_MutexFreeListPair(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint32_t block = 0;
        {
            // Taking and returning lock separately, as an allocate call and a free call would, so
            // one pair costs two lock rounds.
            std::lock_guard<std::mutex> lock(s_FreeListMutex);
            block = s_FreeList.back();
            s_FreeList.pop_back();
        }
        benchmark::DoNotOptimize(block);
        {
            std::lock_guard<std::mutex> lock(s_FreeListMutex);
            s_FreeList.push_back(block);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexFreeListPair)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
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
    vkGetPhysicalDeviceMemoryProperties(s_Context->physicalDevice, &s_Memory);
    s_Type = uint32_t(FindMemoryType(s_Memory.memoryTypes, (1u << s_Memory.memoryTypeCount) - 1, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
    s_Blocks = new VKBlockMemoryAllocator(256, 256 * 1024, 128);
    s_BufferAllocator = new VKBufferAllocator(s_Context->physicalDevice, s_Context->device, nullptr);
    s_Queue = new VKReleaseQueue(s_Context->device);
    s_BufferAllocator->SetReleaseQueue(s_Queue);
    s_Ring = new VKUploadRing(*s_BufferAllocator, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 4194304, false, 16, 0, nullptr);
    // 1024 blocks of 256 bytes are 262,144 bytes, the same 256 * 1024 handed to the buddy
    // allocator above.
    for (uint32_t block = 0; block < 1024; ++block)
        s_FreeList.push_back(block);

    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The strings must equal the registered names exactly, for example
    // "BM_UploadRingAllocate/real_time/threads:8". Changing Threads or UseRealTime above means
    // changing them here.
    for (const char* threads : {"/threads:1", "/threads:8"})
        reporter.TimeRatio(std::string("BM_UploadRingAllocate/real_time") + threads, std::string("BM_AtomicFetchAdd/real_time") + threads,
            TimeGoal::AtMost(1.5));
    for (const char* threads : {"/threads:1", "/threads:2", "/threads:8"})
    {
        std::string ours = std::string("BM_BuddySubAllocationPair/real_time") + threads;
        reporter.TimeRatio(ours, std::string("BM_VkAllocateMemoryPair/real_time") + threads, TimeGoal::None("reported: pairs per second against a driver allocation"));
        reporter.TimeRatio(ours, std::string("BM_MutexFreeListPair/real_time") + threads, TimeGoal::None("reported: pairs per second against a locked free list"));
    }
    // All four were made on the context's device, so they go before DestroyVulkanContext.
    delete s_Ring;
    delete s_Queue;
    delete s_BufferAllocator;
    delete s_Blocks;
    DestroyVulkanContext();
    benchmark::Shutdown();
    return 0;
}
