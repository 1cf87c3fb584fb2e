/*
 * Checks the binding state that sits between a draw and the descriptor set cache. Binds are
 * recorded by a packed word of stages, set and binding, and mark a set dirty only if something
 * relevant changed; Apply then fetches the sets from the cache and issues as few bind calls as it
 * can. The fixture builds a cache and gives the same layouts to the state, so UseProgram has to
 * come before the first bind. The fake driver records bind and push calls, which the tests compare
 * with the changes they made.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "Runtime/GfxDevice/vulkan/Tests/FakeDescriptorDriver.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"

namespace
{
const uint32_t kFragmentStage = 1u << 27;
// Packs the binding into the low 16 bits, the set above it and the stages at the top. Word(2, 0)
// is 0x08020000: fragment stage, set 2, binding 0.
uint32_t Word(uint32_t set, uint32_t binding, uint32_t stages = kFragmentStage) { return stages | set << 16 | binding; }
VkDescriptorBufferInfo Buffer(uint64_t buffer, uint64_t offset, uint64_t range = 64)
{
    return VkDescriptorBufferInfo{FakeHandle<VkBuffer>(buffer), offset, range};
}
const VkCommandBuffer kCmd = FakeHandle<VkCommandBuffer>(0xC0DE);

// A program with sets whose layouts hold one binding of the given type each, and the graphics
// binding state set up for it.
class DescriptorStates : public ::testing::Test
{
protected:
    void SetUp() override { m_Queue = std::make_unique<VKReleaseQueue>(FakeDescriptorDriver::Device()); }
    // Each set gets its type at binding 0 and -1, meaning unused, everywhere else. The cache is
    // filled first because the state takes its layouts, types and counts from there.
    void UseProgram(std::vector<VkDescriptorType> setTypes)
    {
        m_Cache = std::make_unique<VKDescriptorSetCache>(FakeDescriptorDriver::Device(), m_Queue.get());
        for (uint32_t s = 0; s < setTypes.size(); ++s)
        {
            int32_t types[kBindingsPerSet];
            for (int32_t& type : types)
                type = -1;
            types[0] = setTypes[s];
            DescriptorTypeCounts counts;
            counts.count[setTypes[s]] = 1;
            // A different layout handle for each set, so a mix-up between sets would give
            // different keys.
            m_Cache->SetSetLayout(s, FakeHandle<VkDescriptorSetLayout>(0x100 + s), types, counts, 0);
            m_State.SetSetLayout(s, m_Cache->GetSetLayout(s), m_Cache->GetSetBindingTypes(s), m_Cache->GetSetTypeCounts(s), 0);
        }
        // Comes after the set layouts, and tells the state how many sets the program has.
        m_State.SetPipelineLayout(FakeHandle<VkPipelineLayout>(0x99), uint32_t(setTypes.size()));
    }
    void TearDown() override
    {
        // The cache refers to the queue, so it is destroyed first.
        m_Cache.reset();
        m_Queue.reset();
    }

    FakeDescriptorDriver m_Driver;
    std::unique_ptr<VKReleaseQueue> m_Queue;
    std::unique_ptr<VKDescriptorSetCache> m_Cache;
    VKDescriptorState m_State{VK_PIPELINE_BIND_POINT_GRAPHICS};
};
}

TEST_F(DescriptorStates, ConsecutiveDirtySetsGoOutInOneCallAndACurrentSetSplitsTheBatch)
{
    UseProgram({VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
    for (uint32_t s = 0; s < 3; ++s)
        m_State.BindUniformBuffer(Buffer(0xB0 + s, 0), Word(s, 0), nullptr);
    m_State.Apply(kCmd, *m_Cache);
    ASSERT_EQ(m_Driver.Binds().size(), 1u);
    EXPECT_EQ(m_Driver.Binds()[0].firstSet, 0u);
    EXPECT_EQ(m_Driver.Binds()[0].sets.size(), 3u);

    m_Driver.ClearRecords();
    // Changes sets 0 and 2 and rebinds the same buffer in set 1. One Vulkan bind call covers
    // consecutive sets only, so the untouched set 1 in the middle forces two calls.
    m_State.BindUniformBuffer(Buffer(0xC0, 0), Word(0, 0), nullptr);
    m_State.BindUniformBuffer(Buffer(0xB1, 0), Word(1, 0), nullptr);   // unchanged
    m_State.BindUniformBuffer(Buffer(0xC2, 0), Word(2, 0), nullptr);
    m_State.Apply(kCmd, *m_Cache);
    const std::vector<FakeBind> binds = m_Driver.Binds();
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0].firstSet, 0u);
    EXPECT_EQ(binds[0].sets.size(), 1u);
    EXPECT_EQ(binds[1].firstSet, 2u);
    EXPECT_EQ(binds[1].sets.size(), 1u);
    EXPECT_TRUE(binds[0].dynamicOffsets.empty());

    m_Driver.ClearRecords();
    // Nothing was bound since the last Apply, so there must be no call at all.
    m_State.Apply(kCmd, *m_Cache);
    EXPECT_TRUE(m_Driver.Binds().empty());
}

TEST_F(DescriptorStates, ADynamicUniformBufferMovesByItsOffsetAloneAPlainOneByAnotherSet)
{
    UseProgram({VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
    m_State.BindUniformBuffer(Buffer(0xB0, 0), Word(0, 0), nullptr);
    m_State.BindUniformBuffer(Buffer(0xB1, 0), Word(1, 0), nullptr);
    m_State.Apply(kCmd, *m_Cache);
    ASSERT_EQ(m_Driver.Binds().size(), 1u);
    const FakeBind first = m_Driver.Binds()[0];
    ASSERT_EQ(first.sets.size(), 2u);
    // One offset for two sets, because only set 0 has a dynamic descriptor; Vulkan expects exactly
    // one offset for each of those.
    EXPECT_EQ(first.dynamicOffsets, std::vector<uint32_t>{0});

    m_Driver.ClearRecords();
    // Both buffers stay the same and only their offsets move. The dynamic one keeps its set and
    // passes 256 with the bind call; the plain one has its offset written into the descriptor, so
    // 512 needs another set.
    m_State.BindUniformBuffer(Buffer(0xB0, 256), Word(0, 0), nullptr);
    m_State.BindUniformBuffer(Buffer(0xB1, 512), Word(1, 0), nullptr);
    m_State.Apply(kCmd, *m_Cache);
    ASSERT_EQ(m_Driver.Binds().size(), 1u);
    const FakeBind moved = m_Driver.Binds()[0];
    ASSERT_EQ(moved.sets.size(), 2u);
    EXPECT_EQ(moved.sets[0], first.sets[0]);
    EXPECT_EQ(moved.dynamicOffsets, std::vector<uint32_t>{256});
    EXPECT_NE(moved.sets[1], first.sets[1]);
}

TEST_F(DescriptorStates, BindsCompareBeforeTheyDirtyASet)
{
    UseProgram({VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER});
    const VkDescriptorImageInfo texture = {FakeHandle<VkSampler>(0x5A), FakeHandle<VkImageView>(0x77), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    m_State.BindUniformBuffer(Buffer(0xB0, 0), Word(0, 0), nullptr);
    m_State.BindTexture(texture, Word(1, 0));
    m_State.Apply(kCmd, *m_Cache);
    ASSERT_EQ(m_State.GetSet(0).dirty, VKDescriptorSetState::kCurrent);

    m_State.BindTexture(texture, Word(1, 0));
    m_State.BindUniformBuffer(Buffer(0xB0, 0, 128), Word(0, 0), nullptr);   // the range is not compared
    EXPECT_EQ(m_State.GetSet(0).dirty, VKDescriptorSetState::kCurrent);
    EXPECT_EQ(m_State.GetSet(1).dirty, VKDescriptorSetState::kCurrent);
    // Setting the layout that is already current must not throw away the cached sets.
    m_State.SetPipelineLayout(FakeHandle<VkPipelineLayout>(0x99), 2);
    EXPECT_NE(m_State.GetSet(0).cached, VK_NULL_HANDLE);

    // After this the same uniform buffer counts as changed and marks its set for a rebuild, while
    // the texture in set 1 still compares equal and stays current.
    m_State.InvalidateUniformBuffers();
    m_State.BindUniformBuffer(Buffer(0xB0, 0), Word(0, 0), nullptr);
    m_State.BindTexture(texture, Word(1, 0));
    EXPECT_EQ(m_State.GetSet(0).dirty, VKDescriptorSetState::kRebuild);
    EXPECT_EQ(m_State.GetSet(1).dirty, VKDescriptorSetState::kCurrent);

    // A different pipeline layout makes every set due again, even one with unchanged bindings,
    // because earlier binds can't be relied on under it.
    m_State.SetPipelineLayout(FakeHandle<VkPipelineLayout>(0x98), 2);
    EXPECT_EQ(m_State.GetSet(1).dirty, VKDescriptorSetState::kRebuild);
    m_Driver.ClearRecords();
    m_State.Apply(kCmd, *m_Cache);
    ASSERT_EQ(m_Driver.Binds().size(), 1u);
    EXPECT_EQ(m_Driver.Binds()[0].sets.size(), 2u);
    EXPECT_EQ(m_Driver.AllocationCount(), 0u);   // both sets come back from the cache
}

TEST_F(DescriptorStates, TheBlockAtThePushConstantWordGoesOutAsPushConstants)
{
    UseProgram({VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
    // Gives 0x38000003: three stage bits, set 0, binding 3. The state recognises the block by this
    // whole word, so it has to be registered before the bind that uses it.
    const uint32_t pushWord = 0x38000000u | Word(0, 3, 0);
    m_State.SetPushConstantWord(int32_t(pushWord));
    // 28 floats of 4 bytes are the 112 bytes given as the range below.
    const float values[28] = {1.0f};
    m_State.BindUniformBuffer(Buffer(0xB0, 0, 112), pushWord, values);
    // The block bypasses the descriptor sets, so no set may be marked as touched, and Apply below
    // makes no bind call.
    EXPECT_EQ(m_State.GetTouchedMask(), 0u);
    m_State.Apply(kCmd, *m_Cache);
    EXPECT_TRUE(m_Driver.Binds().empty());
    const std::vector<FakePush> pushes = m_Driver.Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].size, 112u);
    EXPECT_EQ(pushes[0].offset, 0u);
    // Compares pointers: the push gets the caller's own array and not a copy, so the values must
    // stay alive until it is recorded.
    EXPECT_EQ(pushes[0].data, values);
    // 0x38000000 names the fragment, hull and domain stages.
    EXPECT_EQ(pushes[0].stages, VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT | VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT));
}

TEST(DescriptorBindingWords, StageBitsBecomeStagesAndNoneMeansCompute)
{
    EXPECT_EQ(DescriptorBindingWord::PipelineStages(0), VkPipelineStageFlags(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT));
    // Set 5 and binding 3 are filled in but no stage bit is, which shows that the low bits aren't
    // mistaken for stages.
    EXPECT_EQ(DescriptorBindingWord::ShaderStages(0x00050003), VkShaderStageFlags(VK_SHADER_STAGE_COMPUTE_BIT));
    EXPECT_EQ(DescriptorBindingWord::ShaderStages(3u << 26), VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
    EXPECT_EQ(DescriptorBindingWord::PipelineStages(1u << 28), VkPipelineStageFlags(VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT));
    // The upper half of this word is 0x3802; the stage bits have to be masked off to leave set 2.
    EXPECT_EQ(DescriptorBindingWord::Set(0x38020005), 2u);
    EXPECT_EQ(DescriptorBindingWord::Binding(0x38020005), 5u);
}
