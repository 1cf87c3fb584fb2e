// The device's per-frame rings across frames: space the GPU has finished with comes back, a
// request larger than the ring still gets room, writes into memory that is not host-coherent are
// flushed before the submission that reads them; and the device's vertex declarations.
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanDeviceOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKDeviceBuffers.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"

namespace
{
const float kBlue[4] = {0, 0, 1, 1};
const uint32_t kStride = 16;
const uint32_t kMegabyte = 1u << 20;

// The adapter's memory reported without host coherence, and what is flushed and submitted, in order.
std::mutex s_CallsLock;
std::vector<std::string> s_Calls;
std::vector<VkMappedMemoryRange> s_Flushed;
PFN_vkFlushMappedMemoryRanges s_RealFlush = nullptr;
PFN_vkQueueSubmit s_RealSubmit = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL RecordingFlush(VkDevice device, uint32_t count, const VkMappedMemoryRange* ranges)
{
    {
        std::lock_guard<std::mutex> lock(s_CallsLock);
        s_Calls.push_back("flush");
        s_Flushed.insert(s_Flushed.end(), ranges, ranges + count);
    }
    return s_RealFlush(device, count, ranges);
}

VKAPI_ATTR VkResult VKAPI_CALL RecordingSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence)
{
    {
        std::lock_guard<std::mutex> lock(s_CallsLock);
        s_Calls.push_back("submit");
    }
    return s_RealSubmit(queue, count, submits, fence);
}

// The device asks whether graphics jobs are on after the Vulkan functions are loaded and before
// it makes its allocators: the moment to hand it non-coherent memory.
bool GraphicsJobsOnNonCoherentMemory()
{
    s_DriverMemoryProperties = vkGetPhysicalDeviceMemoryProperties;
    s_RealFlush = vkFlushMappedMemoryRanges;
    s_RealSubmit = vkQueueSubmit;
    vkGetPhysicalDeviceMemoryProperties = &MemoryPropertiesWithoutHostCoherence;
    vkFlushMappedMemoryRanges = &RecordingFlush;
    vkQueueSubmit = &RecordingSubmit;
    return s_GraphicsJobs;
}

class FrameRingsOnLavapipe : public DeviceOnLavapipe
{
protected:
    void RestoreFunctions()
    {
        if (s_DriverMemoryProperties == nullptr)
            return;
        vkGetPhysicalDeviceMemoryProperties = s_DriverMemoryProperties;
        vkFlushMappedMemoryRanges = s_RealFlush;
        vkQueueSubmit = s_RealSubmit;
        s_DriverMemoryProperties = nullptr;
    }
    void TearDown() override
    {
        if (!IsSkipped())
            DestroyDevice();
        RestoreFunctions();
        DeviceOnLavapipe::TearDown();
    }
    // A frame whose dynamic geometry takes bytes of the geometry ring; null when refused.
    uint8_t* FrameWithGeometry(uint32_t bytes)
    {
        m_Device->BeginFrame();
        ClearTo(kBlue);
        DynamicVBO& vbo = m_Device->GetDynamicVBO();
        DynamicVBOChunk chunk;
        uint8_t* vertices = nullptr;
        if (vbo.GetChunk(kStride, bytes / kStride, 0, kDynamicVBOTriangles, chunk))
        {
            vertices = static_cast<uint8_t*>(chunk.vertices);
            vertices[0] = 1;
            vertices[bytes - 1] = 2;
        }
        vbo.ReleaseChunk(chunk, 0, 0);
        m_Device->EndFrame();
        m_Device->PresentFrame();
        return vertices;
    }
};
}

TEST_F(FrameRingsOnLavapipe, TheRingsHaveTheirSizesAndReuseTheirSpaceOnceTheFramesFencePassed)
{
    if (IsSkipped() || MakeDeviceWithWindow(false, 32, 32) == nullptr)
        return;
    VKUploadRing& geometry = m_Device->GetGeometryRing();
    EXPECT_EQ(geometry.GetCurrentChunkSize(), 4 * kMegabyte);
    EXPECT_EQ(m_Device->GetUniformRing().GetCurrentChunkSize(), 8 * kMegabyte);

    // Each frame fills most of a chunk, so every frame moves to another: with three frames in
    // flight the ring turns over a few chunks and makes no more however long it runs.
    for (int frame = 0; frame < 24; ++frame)
        ASSERT_NE(FrameWithGeometry(3 * kMegabyte), nullptr) << frame;
    const uint32_t turning = geometry.GetChunksCreated();
    EXPECT_LE(turning, 5u);
    for (int frame = 0; frame < 12; ++frame)
        ASSERT_NE(FrameWithGeometry(3 * kMegabyte), nullptr) << frame;
    EXPECT_EQ(geometry.GetChunksCreated(), turning);

    // More than the whole ring at once: a chunk big enough for it, and the frames go on.
    ASSERT_NE(FrameWithGeometry(6 * kMegabyte), nullptr);
    EXPECT_GE(geometry.GetCurrentChunkSize(), 6 * kMegabyte);
    for (int frame = 0; frame < 8; ++frame)
        ASSERT_NE(FrameWithGeometry(3 * kMegabyte), nullptr) << frame;
    m_Device->FinishRendering();
    EXPECT_TRUE(ValidationErrors().empty());
}

TEST_F(FrameRingsOnLavapipe, GeometryInMemoryThatIsNotCoherentIsFlushedBeforeTheSubmissionReadingIt)
{
    if (IsSkipped())
        return;
    ClearHook(GetGfxDeviceHooks().graphicsJobsEnabled);
    InstallHook(GetGfxDeviceHooks().graphicsJobsEnabled, &GraphicsJobsOnNonCoherentMemory);
    for (bool jobs : {false, true})
    {
        ASSERT_NE(MakeDevice(jobs), nullptr);
        VKUploadRing& geometry = m_Device->GetGeometryRing();
        ASSERT_TRUE(geometry.IsNonCoherent()) << jobs;
        EXPECT_TRUE(m_Device->GetUniformRing().IsNonCoherent()) << jobs;
        m_Device->GetTaskExecutor().Flush();
        {
            std::lock_guard<std::mutex> lock(s_CallsLock);
            s_Calls.clear();
            s_Flushed.clear();
        }

        DynamicVBO& vbo = m_Device->GetDynamicVBO();
        DynamicVBOChunk chunk;
        ASSERT_TRUE(vbo.GetChunk(kStride, 100, 0, kDynamicVBOTriangles, chunk));
        const VKUploadChunk& written = *geometry.GetCurrentChunk();
        const uint64_t start = written.hostBuffer->GetMemory().offset + uint64_t(static_cast<uint8_t*>(chunk.vertices) - written.mapped);
        const uint64_t end = start + 100 * kStride;
        vbo.ReleaseChunk(chunk, 100, 0);
        m_Device->SubmitPendingWork();
        m_Device->GetTaskExecutor().Flush();

        {
            // Every submitting thread is idle now.
            std::lock_guard<std::mutex> lock(s_CallsLock);
            ASSERT_GE(s_Calls.size(), 2u) << jobs;
            EXPECT_EQ(s_Calls.back(), "submit") << jobs;
            EXPECT_EQ(s_Calls[s_Calls.size() - 2], "flush") << jobs;
            bool covered = false;
            for (const VkMappedMemoryRange& range : s_Flushed)
                covered |= range.memory == written.hostBuffer->GetMemory().memory && range.offset <= start && range.offset + range.size >= end;
            EXPECT_TRUE(covered) << jobs;
        }
        DestroyDevice();
        RestoreFunctions();
    }
    ClearHook(GetGfxDeviceHooks().graphicsJobsEnabled);
    InstallHook(GetGfxDeviceHooks().graphicsJobsEnabled, &GraphicsJobsForTest);
}

// Geometry written after a present and before the next frame takes its image (the acquire is
// lazy), in a chunk the ring then leaves: reported when the chunk is left, it must still be
// flushed before the next submission.
TEST_F(FrameRingsOnLavapipe, GeometryWrittenBeforeTheFramesImageIsFlushedBeforeItsSubmission)
{
    if (IsSkipped())
        return;
    ClearHook(GetGfxDeviceHooks().graphicsJobsEnabled);
    InstallHook(GetGfxDeviceHooks().graphicsJobsEnabled, &GraphicsJobsOnNonCoherentMemory);
    for (bool jobs : {false, true})
    {
        ASSERT_NE(MakeDeviceWithWindow(jobs, 32, 32), nullptr);
        m_Device->BeginFrame();
        ClearTo(kBlue);
        m_Device->EndFrame();
        m_Device->PresentFrame();
        m_Device->GetTaskExecutor().Flush();
        {
            std::lock_guard<std::mutex> lock(s_CallsLock);
            s_Flushed.clear();
        }

        m_Device->BeginFrame();
        VKUploadRing& geometry = m_Device->GetGeometryRing();
        DynamicVBO& vbo = m_Device->GetDynamicVBO();
        DynamicVBOChunk chunk;
        ASSERT_TRUE(vbo.GetChunk(kStride, 100, 0, kDynamicVBOTriangles, chunk));
        const VKUploadChunk* written = geometry.GetCurrentChunk();
        const VkDeviceMemory memory = written->hostBuffer->GetMemory().memory;
        const uint64_t start = written->hostBuffer->GetMemory().offset + uint64_t(static_cast<uint8_t*>(chunk.vertices) - written->mapped);
        const uint64_t end = start + 100 * kStride;
        vbo.ReleaseChunk(chunk, 100, 0);
        // Two halves of the chunk: the second does not fit and moves the ring to another chunk.
        const uint32_t half = written->size / 2 / kStride;
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_TRUE(vbo.GetChunk(kStride, half, 0, kDynamicVBOTriangles, chunk));
            vbo.ReleaseChunk(chunk, half, 0);
        }
        ASSERT_NE(geometry.GetCurrentChunk(), written);
        ClearTo(kBlue);
        m_Device->SubmitPendingWork();
        m_Device->GetTaskExecutor().Flush();
        {
            std::lock_guard<std::mutex> lock(s_CallsLock);
            bool covered = false;
            for (const VkMappedMemoryRange& range : s_Flushed)
                covered |= range.memory == memory && range.offset <= start && range.offset + range.size >= end;
            EXPECT_TRUE(covered) << jobs;
        }
        m_Device->EndFrame();
        m_Device->PresentFrame();
        m_Device->FinishRendering();
        EXPECT_TRUE(ValidationErrors().empty()) << jobs;
        DestroyDevice();
        RestoreFunctions();
    }
    ClearHook(GetGfxDeviceHooks().graphicsJobsEnabled);
    InstallHook(GetGfxDeviceHooks().graphicsJobsEnabled, &GraphicsJobsForTest);
}

TEST_F(FrameRingsOnLavapipe, EqualLayoutsShareOneDeclarationAcrossFramesAndADimensionMakesAnother)
{
    if (IsSkipped() || MakeDeviceWithWindow(false, 32, 32) == nullptr)
        return;
    VertexChannelLayout position = {};
    position.channels[0] = ChannelInfo{0, 0, 0, 3};
    position.channels[3] = ChannelInfo{0, 12, 0, 2};
    VertexChannelLayout wider = position;
    wider.channels[3].dimension = 3;
    VertexChannelLayout withoutUV = position;
    withoutUV.channels[3].dimension = 0;

    VertexDeclaration* first = m_Device->GetVertexDeclaration(position);
    VertexDeclaration* other = m_Device->GetVertexDeclaration(wider);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_Device->GetVertexDeclaration(position), first);
    EXPECT_NE(other, first);
    EXPECT_EQ(ToVKVertexDeclaration(first)->channelMask, 0x9u);
    EXPECT_EQ(ToVKVertexDeclaration(m_Device->GetVertexDeclaration(withoutUV))->channelMask, 0x1u);
    EXPECT_GE(m_Device->GetVertexDeclarationCache().GetPendingCount(), 3u);

    // Retiring a frame publishes what was made during it: the same objects, found again.
    for (int frame = 0; frame < 4; ++frame)
    {
        m_Device->BeginFrame();
        ClearTo(kBlue);
        m_Device->EndFrame();
        m_Device->PresentFrame();
    }
    m_Device->FinishRendering();
    EXPECT_EQ(m_Device->GetVertexDeclarationCache().GetPendingCount(), 0u);
    EXPECT_EQ(m_Device->GetVertexDeclaration(position), first);
    EXPECT_EQ(m_Device->GetVertexDeclaration(wider), other);
}
