/*
 * These tests drive a block allocator against a real Vulkan device and judge it by the
 * vkAllocateMemory calls it makes and the offsets, sizes and block numbers it hands back. The
 * fixture swaps the global vkAllocateMemory pointer for a hook that counts calls and, on request,
 * fails those of exactly one chunk's size. The hook's state lives in file-level variables that
 * SetUp resets, so a test sets its failure switches after that. A non-zero block number marks
 * memory cut from a shared chunk, and zero marks a dedicated allocation.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Also how the hook tells a chunk from a dedicated allocation, so a dedicated request of exactly
// 262144 bytes would be failed along with the chunks.
const uint64_t kChunkSize = 256 * 1024;

// Set while the hook is installed. TearDown takes null to mean that SetUp stopped before the swap.
PFN_vkAllocateMemory s_RealAllocateMemory = nullptr;
// Atomic because the threaded test reaches the hook from several threads at once.
std::atomic<int32_t> s_Allocations{0};
bool s_FailChunks = false;
// Called once from inside a failing chunk allocation: stands for a second thread that took the
// next block of the same chunk while the chunk was still being made.
std::function<void()> s_DuringChunkFailure;
VKAPI_ATTR VkResult VKAPI_CALL HookedAllocateMemory(VkDevice device, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks* callbacks, VkDeviceMemory* memory)
{
    // Counted before the outcome is known, so a failed attempt adds one as well.
    ++s_Allocations;
    if (s_FailChunks && info->allocationSize == kChunkSize)
    {
        if (s_DuringChunkFailure)
        {
            // Moved out and cleared before the call, because the nested allocation re-enters this
            // hook and would otherwise start itself again. A moved-from std::function has an
            // unspecified value, hence the explicit nullptr.
            std::function<void()> nested = std::move(s_DuringChunkFailure);
            s_DuringChunkFailure = nullptr;
            // Runs on the same thread while the outer Allocate is still waiting for
            // vkAllocateMemory. An allocator holding a non-recursive lock across that call would
            // hang here.
            nested();
        }
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return s_RealAllocateMemory(device, info, callbacks, memory);
}

int32_t s_Binds = 0;
PFN_vkBindBufferMemory s_RealBindBufferMemory = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL CountingBindBufferMemory(VkDevice device, VkBuffer buffer, VkDeviceMemory memory, VkDeviceSize offset)
{
    ++s_Binds;
    return s_RealBindBufferMemory(device, buffer, memory, offset);
}

class MemoryOnLavapipe : public VulkanContextOnLavapipe
{
protected:
    void SetUp() override
    {
        VulkanContextOnLavapipe::SetUp();
        // Without a context there is no device to query, and leaving now keeps
        // s_RealAllocateMemory null so that TearDown restores nothing.
        if (m_Context == nullptr)
            return;
        m_Device = m_Context->device;
        vkGetPhysicalDeviceMemoryProperties(m_Context->physicalDevice, &m_Properties);
        // The mask admits each reported type: with 3 types it is (1 << 3) - 1 = 7. Host-visible
        // memory is required because the tests check mapped pointers and write through them.
        m_Type = uint32_t(FindMemoryType(m_Properties.memoryTypes, (1u << m_Properties.memoryTypeCount) - 1, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
        // Saved before the swap; read afterwards it would be the hook itself, which would then
        // call itself without end.
        s_RealAllocateMemory = vkAllocateMemory;
        vkAllocateMemory = &HookedAllocateMemory;
        s_Allocations = 0;
        s_FailChunks = false;
        s_DuringChunkFailure = nullptr;
    }
    void TearDown() override
    {
        if (s_RealAllocateMemory != nullptr)
            vkAllocateMemory = s_RealAllocateMemory;
        // Cleared so that a later test whose SetUp stops early does not restore a stale pointer.
        s_RealAllocateMemory = nullptr;
        VulkanOnLavapipe::TearDown();
    }
    // Requests made here go to m_Type, which is why the tests can ask that one pool for its chunk
    // count and whether it is unused.
    VKMemoryAllocation Allocate(VKMemoryAllocator& allocator, uint64_t size, uint64_t alignment = 0)
    {
        return allocator.Allocate(m_Device, m_Properties.memoryTypes, size, m_Type, alignment);
    }
    void Free(VKMemoryAllocator& allocator, const VKMemoryAllocation& allocation) { allocator.Free(m_Device, allocation); }

    VkDevice m_Device = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties m_Properties = {};
    uint32_t m_Type = 0;
};
}

TEST_F(MemoryOnLavapipe, SmallRequestsShareChunksAndLargeOnesAreDedicated)
{
    // The smallest block is 256 bytes, a chunk holds 262144 / 256 = 1024 of them, and a pool may
    // have 128 chunks.
    VKBlockMemoryAllocator allocator(256, kChunkSize, 128);
    VKMemoryAllocation small = Allocate(allocator, 100);
    EXPECT_EQ(s_Allocations.load(), 1);   // chunk 0, made with the pool
    ASSERT_FALSE(small.IsNull());
    // 100 bytes are rounded up to the smallest block.
    EXPECT_EQ(small.size, 256u);
    EXPECT_EQ(small.offset, 0u);
    EXPECT_NE(small.block, 0u);
    EXPECT_NE(small.mapped, nullptr);
    EXPECT_EQ(allocator.GetChunkCount(m_Type), 1);

    VKMemoryAllocation second = Allocate(allocator, 256);
    EXPECT_EQ(second.memory, small.memory);
    EXPECT_EQ(second.offset, 256u);
    // The pointers lie as far apart as the offsets, so mapped already includes the block's offset.
    EXPECT_EQ(static_cast<uint8_t*>(second.mapped) - static_cast<uint8_t*>(small.mapped), 256);
    EXPECT_EQ(s_Allocations.load(), 1);

    // 300 * 1024 = 307200 exceeds the 262144 of a chunk, and an alignment of 512 exceeds the
    // 256-byte smallest block.
    struct Case { const char* what; uint64_t size; uint64_t alignment; } dedicated[] = {
        {"larger than a chunk", 300 * 1024, 0},
        {"aligned above the minimum block", 100, 512},
    };
    for (const Case& c : dedicated)
    {
        int32_t before = s_Allocations.load();
        VKMemoryAllocation allocation = Allocate(allocator, c.size, c.alignment);
        EXPECT_EQ(s_Allocations.load(), before + 1) << c.what;
        EXPECT_EQ(allocation.block, 0u) << c.what;
        EXPECT_EQ(allocation.offset, 0u) << c.what;
        // Dedicated memory keeps the requested size: here 100 stays 100 instead of becoming 256.
        EXPECT_EQ(allocation.size, c.size) << c.what;
        EXPECT_NE(allocation.memory, small.memory) << c.what;
        Free(allocator, allocation);
    }
    Free(allocator, second);
    Free(allocator, small);
    EXPECT_TRUE(allocator.IsPoolUnused(m_Type));
}

TEST_F(MemoryOnLavapipe, FullChunksFallBackToDedicatedAllocations)
{
    VKBlockMemoryAllocator allocator(256, kChunkSize, 128);
    std::vector<VKMemoryAllocation> chunks;
    // A request of a whole chunk leaves no room behind it, so the next one needs a new chunk, up
    // to the limit of 128.
    for (int i = 0; i < 128; ++i)
        chunks.push_back(Allocate(allocator, kChunkSize));
    EXPECT_EQ(allocator.GetChunkCount(m_Type), 128);
    EXPECT_EQ(s_Allocations.load(), 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_NE(chunks[i].block, 0u) << i;
    // Even the smallest request finds no free block and no chunk left to make, so it becomes call
    // 129.
    VKMemoryAllocation next = Allocate(allocator, 256);
    EXPECT_EQ(next.block, 0u);
    EXPECT_EQ(s_Allocations.load(), 129);
    Free(allocator, next);
    for (const VKMemoryAllocation& chunk : chunks)
        Free(allocator, chunk);
    EXPECT_TRUE(allocator.IsPoolUnused(m_Type));
}

TEST_F(MemoryOnLavapipe, AFailedChunkGivesDedicatedMemoryAndReturnsItsBlocks)
{
    VKBlockMemoryAllocator allocator(256, kChunkSize, 128);
    VKMemoryAllocation whole = Allocate(allocator, kChunkSize);   // fills chunk 0
    ASSERT_FALSE(whole.IsNull());
    // Switched on after chunk 0 exists, so that the next chunk is the first to fail.
    s_FailChunks = true;
    VKMemoryAllocation nested;
    s_DuringChunkFailure = [&] { nested = Allocate(allocator, 4096); };
    // The hook fails the 262144-byte chunk and runs the nested request meanwhile. Both then fall
    // back to 4096-byte allocations, which the hook lets through because their size differs from a
    // chunk's.
    VKMemoryAllocation first = Allocate(allocator, 4096);
    // The block at 4096 of the failed chunk and the one at 0 both got memory of their own.
    for (const VKMemoryAllocation* allocation : {&first, &nested})
    {
        EXPECT_FALSE(allocation->IsNull());
        EXPECT_EQ(allocation->block, 0u);
        EXPECT_EQ(allocation->offset, 0u);
        EXPECT_NE(allocation->memory, whole.memory);
    }
    EXPECT_NE(first.memory, nested.memory);
    // The failed chunk is not tried again.
    int32_t before = s_Allocations.load();
    VKMemoryAllocation again = Allocate(allocator, 4096);
    // Chunks would still fail, and a second attempt at one would be counted too, giving before +
    // 2.
    EXPECT_EQ(s_Allocations.load(), before + 1);
    EXPECT_EQ(again.block, 0u);
    for (const VKMemoryAllocation& allocation : {first, nested, again, whole})
        Free(allocator, allocation);
    // Also proves that the blocks reserved in the failed chunk were given back, not just those of
    // chunk 0.
    EXPECT_TRUE(allocator.IsPoolUnused(m_Type));
}

// The device's Vulkan allocations are reported under their own label: a chunk when it is made
// and until the allocator goes, a dedicated allocation until it is freed, a failed one never.
TEST_F(MemoryOnLavapipe, DeviceMemoryIsCountedUnderItsLabel)
{
    const MemoryManager& manager = GetMemoryManager();
    // The counter belongs to the global memory manager and may already be above zero, so the
    // checks use the difference from here.
    const size_t before = manager.GetExternalAllocatedMemory(kMemGPUMemory);
    const auto held = [&] { return manager.GetExternalAllocatedMemory(kMemGPUMemory) - before; };
    {
        VKBlockMemoryAllocator allocator(256, kChunkSize, 128);
        VKMemoryAllocation small = Allocate(allocator, 100);
        VKMemoryAllocation second = Allocate(allocator, 4096);
        // Both requests lie in one chunk, so 262144 is reported and not 256 + 4096.
        EXPECT_EQ(held(), kChunkSize);
        VKMemoryAllocation dedicated = Allocate(allocator, 300 * 1024);
        EXPECT_EQ(held(), kChunkSize + 300 * 1024);
        Free(allocator, dedicated);
        Free(allocator, second);
        Free(allocator, small);
        EXPECT_EQ(held(), kChunkSize);   // chunks stay until the allocator goes
    }
    EXPECT_EQ(held(), 0u);

    s_FailChunks = true;
    {
        VKBlockMemoryAllocator allocator(256, kChunkSize, 128);
        VKMemoryAllocation fallback = Allocate(allocator, 100);   // chunk 0 failed: dedicated
        ASSERT_FALSE(fallback.IsNull());
        // Neither the failed chunk's 262144 bytes nor a rounded 256 are counted, just the 100
        // requested.
        EXPECT_EQ(held(), 100u);
        Free(allocator, fallback);
    }
    EXPECT_EQ(held(), 0u);
}

TEST_F(MemoryOnLavapipe, BuffersWithoutAMatchingMemoryTypeGetNothing)
{
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 1024;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateBuffer(m_Device, &info, nullptr, &buffer), VK_SUCCESS);
    // Read before the pointer is replaced, or the counting function would forward to itself.
    s_RealBindBufferMemory = vkBindBufferMemory;
    ScopedVulkanFunction<PFN_vkBindBufferMemory> bind(vkBindBufferMemory, &CountingBindBufferMemory);
    s_Binds = 0;
    VKBlockMemoryAllocator allocator(256, kChunkSize, 128);

    VKMemoryAllocation none = AllocateBufferMemory(m_Device, m_Properties.memoryTypes, &allocator, buffer, VK_MEMORY_PROPERTY_PROTECTED_BIT);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(none.offset, 0u);
    EXPECT_EQ(none.size, 0u);
    EXPECT_EQ(none.mapped, nullptr);
    EXPECT_EQ(none.block, 0u);
    EXPECT_EQ(s_Binds, 0);
    // Property flags of 0 ask nothing of the memory type, which leaves the null buffer as the
    // reason for the empty result.
    EXPECT_TRUE(AllocateBufferMemory(m_Device, m_Properties.memoryTypes, &allocator, VK_NULL_HANDLE, 0).IsNull());

    // Reuses the same buffer, which works because the refused call did not bind it; Vulkan lets a
    // buffer be bound to memory once.
    VKMemoryAllocation bound = AllocateBufferMemory(m_Device, m_Properties.memoryTypes, &allocator, buffer, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    EXPECT_FALSE(bound.IsNull());
    EXPECT_EQ(s_Binds, 1);
    vkDestroyBuffer(m_Device, buffer, nullptr);
    allocator.Free(m_Device, bound);
}

TEST_F(MemoryOnLavapipe, ThreadsAllocateAndFreeWithoutSharingBlocks)
{
    VKBlockMemoryAllocator allocator(256, kChunkSize, 128);
    const int kThreads = 8;
    const int kPairs = 10000;
    std::atomic<int32_t> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop changes it while threads start. The rest is
        // taken by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPairs; ++i)
            {
                // Sizes run from 64 to 2048 bytes, shifted per thread: at i = 0, thread 0 asks for
                // 64 and thread 5 for 2048.
                uint64_t size = 64u << ((i + t) % 6);
                VKMemoryAllocation allocation = Allocate(allocator, size);
                uint8_t* bytes = static_cast<uint8_t*>(allocation.mapped);
                if (bytes == nullptr || allocation.size < size)
                {
                    ++failures;
                    continue;
                }
                // A block shared with another thread would see the other's mark.
                bytes[0] = uint8_t(t);
                // Marks the end of the granted block, not of the request: 64 bytes get a 256-byte
                // block and byte 255 is written, so an overlap in the rounded-up tail shows too.
                bytes[allocation.size - 1] = uint8_t(t);
                if (std::atomic_ref<uint8_t>(bytes[0]).load() != uint8_t(t) || bytes[allocation.size - 1] != uint8_t(t))
                    ++failures;
                Free(allocator, allocation);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(allocator.IsPoolUnused(m_Type));
}
