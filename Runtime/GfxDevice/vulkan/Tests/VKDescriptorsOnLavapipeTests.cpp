/*
 * Two draws that differ in nothing but a dynamic uniform offset must share one cached descriptor
 * set. Slices of an upload ring are bound into a VKDescriptorState, whose Apply takes the matching
 * set from VKDescriptorSetCache and binds it on a real command buffer. Cache and state are both
 * given the same set layout, binding types, counts and pipeline layout before the first Apply.
 */
#include <gtest/gtest.h>
#include <memory>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

// The descriptor machinery against the real driver under the validation layer: pools of every
// type, sets written from keys, and binds with dynamic offsets, recorded and submitted.
class DescriptorsOnLavapipe : public VulkanFramesOnLavapipe
{
};

TEST_F(DescriptorsOnLavapipe, CachedSetsAreWrittenAndBoundWithTheirDynamicOffsets)
{
    VKBufferAllocator allocator(m_Context->physicalDevice, m_Device, nullptr);
    VKReleaseQueue queue(m_Device);
    allocator.SetReleaseQueue(&queue);
    auto ring = std::make_unique<VKUploadRing>(allocator, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 65536, false, 256, 0, nullptr);
    // 1024 bytes hold the slices of both draws: the second starts at 256 and is 64 long, so it
    // ends at 320.
    const VKRingAllocation perDraw = ring->AllocateSized(1024, nullptr, 0);
    const VKRingAllocation perMaterial = ring->AllocateSized(256, nullptr, 0);
    ASSERT_NE(perDraw.pointer, nullptr);
    ASSERT_NE(perMaterial.pointer, nullptr);

    // The index is the binding number and -1 marks an unused binding. It has to be written out,
    // because a zero left by a shorter list is VK_DESCRIPTOR_TYPE_SAMPLER.
    const int32_t types[kBindingsPerSet] = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    VkDescriptorSetLayoutBinding bindings[2] = {};
    for (uint32_t b = 0; b < 2; ++b)
    {
        bindings[b].binding = b;
        bindings[b].descriptorType = VkDescriptorType(types[b]);
        bindings[b].descriptorCount = 1;
        bindings[b].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    VkDescriptorSetLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 2;
    layoutInfo.pBindings = bindings;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorSetLayout(m_Device, &layoutInfo, nullptr, &setLayout), VK_SUCCESS);
    VkPipelineLayoutCreateInfo pipelineInfo = {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineInfo.setLayoutCount = 1;
    pipelineInfo.pSetLayouts = &setLayout;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreatePipelineLayout(m_Device, &pipelineInfo, nullptr, &pipelineLayout), VK_SUCCESS);

    {
        // The scope destroys the command buffer, the state and the cache before the layouts they
        // refer to.
        VKDescriptorSetCache cache(m_Device, &queue);
        DescriptorTypeCounts counts;
        counts.count[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC] = 1;
        counts.count[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER] = 1;
        cache.SetSetLayout(0, setLayout, types, counts, 1);
        cache.SetPipelineLayout(pipelineLayout, 1);
        ASSERT_EQ(cache.GetPools().GetPoolCount(), 1u);

        VKDescriptorState state(VK_PIPELINE_BIND_POINT_GRAPHICS);
        state.SetSetLayout(0, setLayout, cache.GetSetBindingTypes(0), cache.GetSetTypeCounts(0), 1);
        state.SetPipelineLayout(pipelineLayout, 1);
        const uint32_t fragment = 1u << 27;
        // Binding 1 is set once and stays in the state for both draws.
        state.BindUniformBuffer(VkDescriptorBufferInfo{perMaterial.buffer, perMaterial.offset, 64}, fragment | 1u, perMaterial.pointer);

        std::unique_ptr<VKCommandBuffer> cmd(MakeCommandBuffer());
        VkDescriptorSet sets[2] = {};
        for (uint32_t draw = 0; draw < 2; ++draw)
        {
            // The offsets are 0 and 256. Vulkan caps the required uniform offset alignment at 256,
            // so this step suits every device.
            state.BindUniformBuffer(VkDescriptorBufferInfo{perDraw.buffer, perDraw.offset + draw * 256, 64}, fragment | 0u, perDraw.pointer);
            state.Apply(cmd->GetOpenCommandBuffer(), cache);
            sets[draw] = state.GetSet(0).cached;
        }
        EXPECT_NE(sets[0], VK_NULL_HANDLE);
        // The buffer and range are unchanged and the offset is given at bind time, so the second
        // Apply finds the first set again.
        EXPECT_EQ(sets[1], sets[0]);
        EXPECT_EQ(cache.GetPools().GetPool(0).sets, 1u);
        SubmitFrame(*cmd);
        cmd->End();
    }
    // The ring goes before ReleaseAll, so that what it hands to the queue is released while the
    // device is still there.
    ring.reset();
    queue.ReleaseAll();
    vkDestroyPipelineLayout(m_Device, pipelineLayout, nullptr);
    vkDestroyDescriptorSetLayout(m_Device, setLayout, nullptr);
}
