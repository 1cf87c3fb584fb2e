// Descriptor binding per draw on lavapipe: the binding state's Apply, whose set comes back from the
// program's cache (a key hit; the moving constant buffer is a dynamic offset), against the naive
// path that allocates, writes and binds a fresh set for every draw; and against CityHash64 over a
// full 384-byte key, the floor of any content-keyed lookup; and the bind command alone, which
// every path records and which on lavapipe costs about as much as the set writes it saves.
// Each iteration is 10,000 draws.
#include <benchmark/benchmark.h>
#include <cstring>
#include "bench/BenchRatioReporter.h"
#include "bench/GfxDevice/LavapipeBenchmarkSetUp.h"
#include "Runtime/Core/Hash/CityHash.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

namespace
{
const int kDraws = 10000;
// ORed with a binding number to form the slot argument of BindUniformBuffer: kFragment | 0u is the
// per-draw buffer and kFragment | 1u the per-material one, matching entries 0 and 1 of
// kBindingTypes.
const uint32_t kFragment = 1u << 27;

VKContext* s_Context = nullptr;
VkDescriptorSetLayout s_SetLayout = VK_NULL_HANDLE;
VkPipelineLayout s_PipelineLayout = VK_NULL_HANDLE;
VkCommandPool s_CommandPool = VK_NULL_HANDLE;
VkCommandBuffer s_Cmd = VK_NULL_HANDLE;
VkDescriptorPool s_NaivePool = VK_NULL_HANDLE;
VkBuffer s_PerDraw = VK_NULL_HANDLE;   // a dynamic uniform buffer that moves 256 bytes a draw
VkBuffer s_PerMaterial = VK_NULL_HANDLE;
// Indexed by binding number and shared by the set layout, the cache and the naive writes, so that
// every path describes the same set. Only entries 0 and 1 are ever cast to VkDescriptorType here;
// the -1 entries stand for unused bindings. The list spells out 16 values: were kBindingsPerSet
// larger, the rest would become 0, which is a real type (VK_DESCRIPTOR_TYPE_SAMPLER), not -1.
const int32_t kBindingTypes[kBindingsPerSet] = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// A fresh recording for every iteration, outside the timing.
void RestartRecording(benchmark::State& state)
{
    state.PauseTiming();
    // Resetting a single command buffer is allowed only because CreateObjects makes the pool with
    // the reset flag. No benchmark here submits s_Cmd, so it is never pending at this point and no
    // fence is needed.
    vkResetCommandBuffer(s_Cmd, 0);
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(s_Cmd, &begin);
    state.ResumeTiming();
}

// The cache and the descriptor state outlive all iterations, so making the set falls on the first
// draw and the later draws find it again. The measured cost is therefore one buffer bind plus one
// Apply per draw.
void BM_ApplyWithCachedSet(benchmark::State& state)
{
    VKReleaseQueue queue(s_Context->device);
    VKDescriptorSetCache cache(s_Context->device, &queue);
    // The counts have to agree with kBindingTypes: one dynamic and one plain uniform buffer.
    DescriptorTypeCounts counts;
    counts.count[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC] = 1;
    counts.count[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER] = 1;
    cache.SetSetLayout(0, s_SetLayout, kBindingTypes, counts, 1);
    cache.SetPipelineLayout(s_PipelineLayout, 1);
    VKDescriptorState descriptors(VK_PIPELINE_BIND_POINT_GRAPHICS);
    // Types and counts are read back from the cache, so the cache's own SetSetLayout has to come
    // first; both sides then describe set 0 alike.
    descriptors.SetSetLayout(0, s_SetLayout, cache.GetSetBindingTypes(0), cache.GetSetTypeCounts(0), 1);
    descriptors.SetPipelineLayout(s_PipelineLayout, 1);
    // Bound once, before the loop, since it does not change from draw to draw; only binding 0 is
    // bound again inside.
    descriptors.BindUniformBuffer(VkDescriptorBufferInfo{s_PerMaterial, 0, 64}, kFragment | 1u, nullptr);
    for (auto _ : state)
    {
        RestartRecording(state);
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // The offset walks through 16 steps of 256 bytes: draw 5 gives 1280, draw 15 gives
            // 3840 and draw 16 is back at 0. The last view ends at 3904, inside the 4096 bytes
            // CreateObjects asks for. Buffer and range stay the same, so only the dynamic offset
            // differs between draws.
            descriptors.BindUniformBuffer(VkDescriptorBufferInfo{s_PerDraw, uint64_t(draw % 16) * 256, 64}, kFragment | 0u, nullptr);
            descriptors.Apply(s_Cmd, cache);
        }
    }
    // Counts draws rather than iterations, so the items-per-second column reads as draws per
    // second.
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_ApplyWithCachedSet)->Unit(benchmark::kMicrosecond);

// Each draw fills the structures, allocates a set, writes both bindings and binds it, all inside
// the timed part, with the same buffers and offsets as the cached path.
void BM_FreshSetEveryDraw(benchmark::State& state)
{
    for (auto _ : state)
    {
        RestartRecording(state);
        state.PauseTiming();
        // The pool holds exactly kDraws sets, so one iteration uses it up and the next could
        // allocate nothing without this reset. It follows RestartRecording, which has already
        // dropped the commands that name the old sets.
        vkResetDescriptorPool(s_Context->device, s_NaivePool, 0);
        state.ResumeTiming();
        for (int draw = 0; draw < kDraws; ++draw)
        {
            VkDescriptorSetAllocateInfo allocate = {};
            allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
            allocate.descriptorPool = s_NaivePool;
            allocate.descriptorSetCount = 1;
            allocate.pSetLayouts = &s_SetLayout;
            VkDescriptorSet set = VK_NULL_HANDLE;
            vkAllocateDescriptorSets(s_Context->device, &allocate, &set);
            // The per-draw buffer is written at offset 0, because the moving part is added by the
            // dynamic offset given at bind time.
            const VkDescriptorBufferInfo infos[2] = {{s_PerDraw, 0, 64}, {s_PerMaterial, 0, 64}};
            VkWriteDescriptorSet writes[2] = {};
            for (uint32_t b = 0; b < 2; ++b)
            {
                writes[b].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
                writes[b].dstSet = set;
                writes[b].dstBinding = b;
                writes[b].descriptorCount = 1;
                writes[b].descriptorType = VkDescriptorType(kBindingTypes[b]);
                writes[b].pBufferInfo = &infos[b];
            }
            vkUpdateDescriptorSets(s_Context->device, 2, writes, 0, nullptr);
            // One offset is passed because the set has exactly one dynamic descriptor; Vulkan
            // requires the two counts to match. Draw 17 gives 256.
            const uint32_t offset = uint32_t(draw % 16) * 256;
            vkCmdBindDescriptorSets(s_Cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s_PipelineLayout, 0, 1, &set, 1, &offset);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_FreshSetEveryDraw)->Unit(benchmark::kMicrosecond);

// What every path above records per draw, alone: lavapipe's own cost of the bind command.
void BM_BindCommandOnly(benchmark::State& state)
{
    VkDescriptorSetAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = s_NaivePool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &s_SetLayout;
    // An earlier benchmark may have left the pool full, so it is emptied before the single set is
    // allocated. The loop below must not reset it again, as the set is used in every iteration.
    vkResetDescriptorPool(s_Context->device, s_NaivePool, 0);
    VkDescriptorSet set = VK_NULL_HANDLE;
    // The set's descriptors are never written: binding records only the handle and the offset, and
    // no draw command follows that would read them.
    vkAllocateDescriptorSets(s_Context->device, &allocate, &set);
    for (auto _ : state)
    {
        RestartRecording(state);
        for (int draw = 0; draw < kDraws; ++draw)
        {
            const uint32_t offset = uint32_t(draw % 16) * 256;
            vkCmdBindDescriptorSets(s_Cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s_PipelineLayout, 0, 1, &set, 1, &offset);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_BindCommandOnly)->Unit(benchmark::kMicrosecond);

// Touches no Vulkan object, so there is no recording to restart. It hashes as many keys per
// iteration as the other benchmarks record draws, which lets main compare iteration times
// directly.
void BM_CityHash64Of384Bytes(benchmark::State& state)
{
    unsigned char key[384];
    for (size_t i = 0; i < sizeof(key); ++i)
        key[i] = (unsigned char)(i * 31);
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // Changing one byte per draw keeps the hash from being computed once and reused. The
            // value repeats after 256 draws, which does not matter, as nothing is looked up.
            key[0] = (unsigned char)draw;
            benchmark::DoNotOptimize(CityHash64(key, sizeof(key)));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_CityHash64Of384Bytes)->Unit(benchmark::kMicrosecond);

// Fills the statics all benchmarks share. It stops at the first failure and leaves what was
// already made in the statics, for main to destroy.
bool CreateObjects(VKUploadRing& ring)
{
    const VkDevice device = s_Context->device;
    VkDescriptorSetLayoutBinding bindings[2] = {};
    for (uint32_t b = 0; b < 2; ++b)
    {
        bindings[b].binding = b;
        bindings[b].descriptorType = VkDescriptorType(kBindingTypes[b]);
        bindings[b].descriptorCount = 1;
        bindings[b].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    VkDescriptorSetLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 2;
    layoutInfo.pBindings = bindings;
    VkPipelineLayoutCreateInfo pipelineInfo = {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineInfo.setLayoutCount = 1;
    // Points at the static, which is still null here. The first call in the condition below fills
    // it before the second one reads it, so those two calls must keep their order.
    pipelineInfo.pSetLayouts = &s_SetLayout;
    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = uint32_t(s_Context->queueFamilyIndex);
    // Every set takes one descriptor of each type, so kDraws sets need kDraws of both.
    VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kDraws}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kDraws}};
    VkDescriptorPoolCreateInfo naiveInfo = {};
    naiveInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    naiveInfo.maxSets = kDraws;
    naiveInfo.poolSizeCount = 2;
    naiveInfo.pPoolSizes = sizes;
    if (vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &s_SetLayout) != VK_SUCCESS ||
        vkCreatePipelineLayout(device, &pipelineInfo, nullptr, &s_PipelineLayout) != VK_SUCCESS ||
        vkCreateCommandPool(device, &poolInfo, nullptr, &s_CommandPool) != VK_SUCCESS ||
        vkCreateDescriptorPool(device, &naiveInfo, nullptr, &s_NaivePool) != VK_SUCCESS)
        return false;
    VkCommandBufferAllocateInfo cmdInfo = {};
    cmdInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    cmdInfo.commandPool = s_CommandPool;
    cmdInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cmdInfo.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(device, &cmdInfo, &s_Cmd) != VK_SUCCESS)
        return false;
    // 4096 bytes are the 16 steps of 256 that the draws cycle through.
    const VKRingAllocation perDraw = ring.AllocateSized(4096, nullptr, 0);
    const VKRingAllocation perMaterial = ring.AllocateSized(256, nullptr, 0);
    s_PerDraw = perDraw.buffer;
    s_PerMaterial = perMaterial.buffer;
    return perDraw.pointer != nullptr && perMaterial.pointer != nullptr;
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // A machine without lavapipe ends with 0, so having nothing to measure does not count as a
    // failed run.
    if (!UseLavapipeForBenchmarks())
        return 0;
    s_Context = InitializeVulkanContext();
    if (s_Context == nullptr)
    {
        printf("no Vulkan context on lavapipe: nothing to measure\n");
        return 0;
    }
    {
        // The inner block makes the allocator, queue and ring go out of scope while the device
        // still exists; DestroyVulkanContext comes after it.
        VKBufferAllocator allocator(s_Context->physicalDevice, s_Context->device, nullptr);
        VKReleaseQueue queue(s_Context->device);
        allocator.SetReleaseQueue(&queue);
        VKUploadRing ring(allocator, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 65536, false, 256, 0, nullptr);
        if (!CreateObjects(ring))
            printf("the benchmark's Vulkan objects could not be made: nothing to measure\n");
        else
        {
            BenchRatioReporter reporter(BenchClock::kCpu);
            benchmark::RunSpecifiedBenchmarks(&reporter);
            // The cached path may take at most half the time of the naive one: if 10,000 fresh
            // sets took 8 ms, the goal would be 4 ms.
            reporter.TimeRatio("BM_ApplyWithCachedSet", "BM_FreshSetEveryDraw", TimeGoal::AtMost(0.5));
            reporter.TimeRatio("BM_ApplyWithCachedSet", "BM_CityHash64Of384Bytes", TimeGoal::AtMost(2.0));
            reporter.TimeRatio("BM_ApplyWithCachedSet", "BM_BindCommandOnly", TimeGoal::None("reported: the driver's bind command that every path records"));
            reporter.TimeRatio("BM_FreshSetEveryDraw", "BM_BindCommandOnly", TimeGoal::None("reported: the driver's bind command that every path records"));
        }
        vkDeviceWaitIdle(s_Context->device);
        // Also reached when CreateObjects failed: the vkDestroy calls ignore null handles, so
        // objects that were never made need no checks. Destroying the command pool frees s_Cmd
        // with it.
        vkDestroyDescriptorPool(s_Context->device, s_NaivePool, nullptr);
        vkDestroyCommandPool(s_Context->device, s_CommandPool, nullptr);
        vkDestroyPipelineLayout(s_Context->device, s_PipelineLayout, nullptr);
        vkDestroyDescriptorSetLayout(s_Context->device, s_SetLayout, nullptr);
    }
    DestroyVulkanContext();
    benchmark::Shutdown();
    return 0;
}
