/*
 * Checks what VKCommandBuffer records and where it goes. With no Vulkan command buffer open,
 * commands are written as bytes into a stream, which the tests read back at fixed offsets; with
 * one open they reach Vulkan, where swapped function pointers note the calls. Closing a primary
 * adds an entry for it to the same stream, so the stream keeps the order of execution. Many
 * handles are invented numbers, so the calls that carry them must end in the stream or in a
 * recorder. The tests call Reset with a fence value before the first Begin.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Copies the bytes out because the stream is untyped memory, where reading through a T pointer
// could break alignment or aliasing rules. Nothing checks the offset, so callers first assert the
// stream size.
template <class T>
T ReadAt(const VKCommandBuffer& cmd, size_t offset)
{
    T value;
    memcpy(&value, cmd.GetStreamData() + offset, sizeof(T));
    return value;
}

// Holds copies, because the caller's structures may be gone once the call returns. The
// pInheritanceInfo pointer inside is stale by then; use s_Inheritance, and only when
// s_HadInheritance is true, as it otherwise keeps an older value.
VkCommandBufferBeginInfo s_BeginInfo;
VkCommandBufferInheritanceInfo s_Inheritance;
bool s_HadInheritance = false;
PFN_vkBeginCommandBuffer s_RealBegin = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL RecordingBegin(VkCommandBuffer buffer, const VkCommandBufferBeginInfo* info)
{
    s_BeginInfo = *info;
    s_HadInheritance = info->pInheritanceInfo != nullptr;
    if (s_HadInheritance)
        s_Inheritance = *info->pInheritanceInfo;
    return s_RealBegin(buffer, info);
}

// The order of the render-pass and barrier calls, kept from the driver: the handles are made up.
std::vector<std::string> s_Calls;
void VKAPI_CALL RecordBeginPass(VkCommandBuffer, const VkRenderPassBeginInfo*, VkSubpassContents) { s_Calls.push_back("begin pass"); }
void VKAPI_CALL RecordEndPass(VkCommandBuffer) { s_Calls.push_back("end pass"); }
void VKAPI_CALL RecordBarrier(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags, VkDependencyFlags, uint32_t memoryCount,
    const VkMemoryBarrier*, uint32_t bufferCount, const VkBufferMemoryBarrier*, uint32_t imageCount, const VkImageMemoryBarrier*)
{
    // The three digits are the counts of memory, buffer and image barriers, so "barrier 010" is a
    // single buffer barrier.
    s_Calls.push_back("barrier " + std::to_string(memoryCount) + std::to_string(bufferCount) + std::to_string(imageCount));
}

using CommandBufferOnLavapipe = VulkanContextOnLavapipe;

// Makes a handle that is good for comparing only; a driver would take it for one of its own
// objects.
VkBuffer FakeBuffer(uintptr_t value) { return reinterpret_cast<VkBuffer>(value); }
}

// Two primaries are opened and closed in turn, and the stream must list them in that order, since
// that is the order in which they are to run.
TEST_F(CommandBufferOnLavapipe, ClosedCommandBuffersAreListedInOrder)
{
    VKCommandBuffer cmd(m_Context->device, uint32_t(m_Context->queueFamilyIndex));
    cmd.Reset(1);
    cmd.Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    VkCommandBuffer first = cmd.End();
    cmd.Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    VkCommandBuffer second = cmd.End();
    // The first handle is still waiting in the stream, so the second Begin may not record into it
    // again.
    EXPECT_NE(first, second);
    // An entry takes 16 bytes: the 4-byte command number, 4 bytes of padding and the 8-byte
    // handle. The second entry therefore starts at 16, with its handle at 24.
    ASSERT_EQ(cmd.GetStreamSize(), 32u);
    EXPECT_EQ(ReadAt<uint32_t>(cmd, 0), uint32_t(kVKCmdExecuteCommands));
    EXPECT_EQ(ReadAt<VkCommandBuffer>(cmd, 8), first);
    EXPECT_EQ(ReadAt<uint32_t>(cmd, 16), uint32_t(kVKCmdExecuteCommands));
    EXPECT_EQ(ReadAt<VkCommandBuffer>(cmd, 24), second);

    // Reset makes both handles reusable and empties the stream.
    cmd.Reset(2);
    EXPECT_EQ(cmd.GetStreamSize(), 0u);
    EXPECT_EQ(cmd.GetFreeHandleCount(), 2u);
    EXPECT_EQ(cmd.GetFenceValue(), 2u);
    EXPECT_EQ(cmd.GetMode(), kVKModeNotBegun);
}

// Begins a secondary for a pass but gives no framebuffer. The inheritance structure must still be
// there, as Vulkan requires it for a secondary, but it names no pass.
TEST_F(CommandBufferOnLavapipe, SecondaryWithoutFramebufferInheritsNothing)
{
    s_RealBegin = vkBeginCommandBuffer;
    ScopedVulkanFunction<PFN_vkBeginCommandBuffer> begin(vkBeginCommandBuffer, &RecordingBegin);
    VKCommandBuffer cmd(m_Context->device, uint32_t(m_Context->queueFamilyIndex));
    cmd.Reset(1);
    VkRenderPass pass = reinterpret_cast<VkRenderPass>(uintptr_t(0x5000));
    cmd.Begin(kVKModeSecondaryInRenderPass, pass, VK_NULL_HANDLE, 1);
    ASSERT_TRUE(s_HadInheritance);
    // Pass 0x5000 and subpass 1 were asked for, yet the driver sees null and 0. It would have to
    // dereference the invented pass otherwise.
    EXPECT_EQ(s_Inheritance.renderPass, VkRenderPass(VK_NULL_HANDLE));
    EXPECT_EQ(s_Inheritance.framebuffer, VkFramebuffer(VK_NULL_HANDLE));
    EXPECT_EQ(s_Inheritance.subpass, 0u);
    // One-time submit is the sole flag, so the driver is not told that the buffer continues a
    // render pass.
    EXPECT_EQ(s_BeginInfo.flags, VkCommandBufferUsageFlags(VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT));
    // The object itself still remembers the pass it was begun for.
    EXPECT_EQ(cmd.GetRenderPass(), pass);
    cmd.End();
    cmd.Reset(2);
}

// Records without a Begin, so both commands have to land in the stream, one directly after the
// other.
TEST_F(CommandBufferOnLavapipe, CommandsWithoutAnOpenBufferGoToTheStream)
{
    VKCommandBuffer cmd(m_Context->device, uint32_t(m_Context->queueFamilyIndex));
    cmd.Reset(1);
    VkBufferCopy regions[2] = {{1, 2, 3}, {4, 5, 6}};
    cmd.CopyBuffer(FakeBuffer(0x10), FakeBuffer(0x20), 2, regions);
    cmd.NextSubpass();
    // The copy has 28 bytes of fixed fields, padded to 32 so that the regions are 8-byte aligned.
    // Two regions of 24 bytes bring it to 80, where the 4-byte number of the next command follows,
    // 84 in all.
    ASSERT_EQ(cmd.GetStreamSize(), 32u + 2 * sizeof(VkBufferCopy) + 4);
    EXPECT_EQ(ReadAt<uint32_t>(cmd, 0), uint32_t(kVKCmdCopyBuffer));
    EXPECT_EQ(ReadAt<VkBuffer>(cmd, 8), FakeBuffer(0x10));
    EXPECT_EQ(ReadAt<VkBuffer>(cmd, 16), FakeBuffer(0x20));
    EXPECT_EQ(ReadAt<uint32_t>(cmd, 24), 2u);
    // The second region starts at 32 + 24 = 56, and its size field is the 6 of {4, 5, 6}.
    EXPECT_EQ(ReadAt<VkBufferCopy>(cmd, 32 + sizeof(VkBufferCopy)).size, 6u);
    EXPECT_EQ(ReadAt<uint32_t>(cmd, 32 + 2 * sizeof(VkBufferCopy)), uint32_t(kVKCmdNextSubpass));
}

// The barrier rule, read back from the stream of an object that has nothing open.
TEST_F(CommandBufferOnLavapipe, BarriersFollowTheLastAccess)
{
    // Holds the access tracked before the call, the one asked for, the barrier expected and the
    // tracking left behind. Reads after reads are merged without a barrier; once a write is on
    // either side, a barrier is recorded and the new access replaces the old. A write after reads
    // needs both access masks 0, because waiting for the readers is enough when no written data
    // has to be made visible.
    struct Case
    {
        const char* what;
        uint32_t trackedStages, trackedAccess, stages, access;
        bool barrier;
        uint32_t sourceAccess, destinationAccess;
        uint32_t stagesAfter, accessAfter;
    } cases[] = {
        {"first use", 0, 0, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT, false, 0, 0,
            VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT},
        {"read after read", VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
            VK_ACCESS_SHADER_READ_BIT, false, 0, 0, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
            VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_SHADER_READ_BIT},
        {"write after reads", VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_ACCESS_TRANSFER_WRITE_BIT, true, 0, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT},
        {"read after write", VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT,
            VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT, true, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT,
            VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT},
        {"write after write", VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_ACCESS_TRANSFER_WRITE_BIT, true, VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT},
    };
    for (const Case& c : cases)
    {
        // A new object for each case keeps the stream empty at the start, so the offsets below
        // count from 0.
        VKCommandBuffer cmd(m_Context->device, uint32_t(m_Context->queueFamilyIndex));
        cmd.Reset(1);
        uint32_t stages = c.trackedStages, access = c.trackedAccess;
        // The first two arguments are references: the call reads the tracked access from them and
        // writes the new one back, also when no barrier is needed.
        cmd.BufferBarrier(stages, access, FakeBuffer(0x30), c.stages, c.access);
        EXPECT_EQ(stages, c.stagesAfter) << c.what;
        EXPECT_EQ(access, c.accessAfter) << c.what;
        if (!c.barrier)
        {
            EXPECT_EQ(cmd.GetStreamSize(), 0u) << c.what;
            continue;
        }
        // Four 32-bit values come before the barrier: command number, source stages, destination
        // stages and barrier count, 16 bytes together.
        ASSERT_EQ(cmd.GetStreamSize(), 16 + sizeof(VkBufferMemoryBarrier)) << c.what;
        EXPECT_EQ(ReadAt<uint32_t>(cmd, 0), uint32_t(kVKCmdBufferBarrier)) << c.what;
        EXPECT_EQ(ReadAt<uint32_t>(cmd, 4), c.trackedStages) << c.what;
        EXPECT_EQ(ReadAt<uint32_t>(cmd, 8), c.stages) << c.what;
        EXPECT_EQ(ReadAt<uint32_t>(cmd, 12), 1u) << c.what;
        VkBufferMemoryBarrier barrier = ReadAt<VkBufferMemoryBarrier>(cmd, 16);
        EXPECT_EQ(barrier.srcAccessMask, c.sourceAccess) << c.what;
        EXPECT_EQ(barrier.dstAccessMask, c.destinationAccess) << c.what;
        EXPECT_EQ(barrier.buffer, FakeBuffer(0x30)) << c.what;
        EXPECT_EQ(barrier.size, VK_WHOLE_SIZE) << c.what;
        EXPECT_EQ(barrier.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED) << c.what;
    }
}

// Vulkan restricts barriers inside a render pass, so one asked for there is held back and must
// appear after the pass has ended and before the next begins.
TEST_F(CommandBufferOnLavapipe, ABarrierAskedInsideAPassIsRecordedBeforeTheNextPass)
{
    ScopedVulkanFunction<PFN_vkCmdBeginRenderPass> beginPass(vkCmdBeginRenderPass, &RecordBeginPass);
    ScopedVulkanFunction<PFN_vkCmdEndRenderPass> endPass(vkCmdEndRenderPass, &RecordEndPass);
    ScopedVulkanFunction<PFN_vkCmdPipelineBarrier> barrier(vkCmdPipelineBarrier, &RecordBarrier);
    // The list is file-wide and would still hold the calls of an earlier test.
    s_Calls.clear();
    VKCommandBuffer cmd(m_Context->device, uint32_t(m_Context->queueFamilyIndex));
    cmd.Reset(1);
    cmd.Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    VkRenderPassBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = reinterpret_cast<VkRenderPass>(uintptr_t(0x40));
    info.framebuffer = reinterpret_cast<VkFramebuffer>(uintptr_t(0x50));
    cmd.BeginRenderPass(info, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    // Tracks a transfer write, so the vertex read asked for next does need a barrier.
    uint32_t stages = VK_PIPELINE_STAGE_TRANSFER_BIT, access = VK_ACCESS_TRANSFER_WRITE_BIT;
    cmd.BufferBarrier(stages, access, FakeBuffer(0x30), VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT);
    EXPECT_EQ(cmd.GetBarriersMovedOutOfRenderPass(), 1u);
    cmd.EndRenderPass(info.renderPass, info.renderPass);
    cmd.BeginRenderPass(info, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    cmd.EndRenderPass(info.renderPass, info.renderPass);
    cmd.End();
    // The buffer barrier, then the pending barrier of a primary (one memory barrier) before the pass.
    std::vector<std::string> expected = {"begin pass", "end pass", "barrier 010", "barrier 100", "begin pass", "end pass"};
    EXPECT_EQ(s_Calls, expected);
    // The command buffer was never submitted, so it can be reset without waiting for a fence.
    cmd.Reset(2);
}

// With recreateCommandPoolsOnReset set, Reset replaces the pool, and handles from the old pool go
// with it. None may be kept for reuse, unlike the two that a plain Reset keeps.
TEST_F(CommandBufferOnLavapipe, AdaptersThatNeedNewPoolsReuseNoHandles)
{
    bool capsExisted = GetGraphicsCapsPtr() != nullptr;
    CreateGraphicsCapsInstance();
    GraphicsCaps& caps = GetGraphicsCaps();
    bool saved = caps.vk.recreateCommandPoolsOnReset;
    // Set before the command buffer exists and put back after its scope has closed, so the object
    // sees one setting for its whole life.
    caps.vk.recreateCommandPoolsOnReset = true;
    {
        VKCommandBuffer cmd(m_Context->device, uint32_t(m_Context->queueFamilyIndex));
        cmd.Reset(1);
        cmd.Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
        cmd.End();
        cmd.Reset(2);
        EXPECT_EQ(cmd.GetFreeHandleCount(), 0u);
        cmd.Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
        // A handle here shows that the new pool can allocate again after the reset.
        EXPECT_NE(cmd.End(), VkCommandBuffer(VK_NULL_HANDLE));
    }
    caps.vk.recreateCommandPoolsOnReset = saved;
    if (!capsExisted)
        DestroyGraphicsCapsInstance();
}
