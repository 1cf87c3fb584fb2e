#pragma once
// The image manager of a lavapipe context with its release queue and buffer allocator, and one
// command buffer recorded as frames: for tests of images, uploads and textures.
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTargetsOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

class ImageManagerOnLavapipe : public VulkanFramesOnLavapipe, protected ImageManagerParts
{
protected:
    void SetUp() override
    {
        VulkanFramesOnLavapipe::SetUp();
        if (m_Context == nullptr)
            return;
        CreateImageManager(*m_Context, m_Device);
        m_Cmd = MakeCommandBuffer();
    }
    void TearDown() override
    {
        if (m_Cmd != nullptr)
        {
            SubmitFrame(*m_Cmd);
            DestroyImageManager();
            delete m_Cmd;
        }
        VulkanFramesOnLavapipe::TearDown();
    }
    // Submits what was recorded, waits, and releases what the GPU has finished with.
    void Finish()
    {
        SubmitFrame(*m_Cmd);
        m_Queue->ReleaseCompleted();
    }
    // The texels of one mip, rows packed.
    std::vector<uint8_t> ReadBack(VKImage& image, uint32_t width, uint32_t height, int32_t mip = 0)
    {
        VKBufferResource* buffer = m_Cmd->ReadbackImage(image, *m_Buffers, VkOffset3D{0, 0, 0}, Extent3D{width, height, 1}, mip);
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr)
            return {};
        Finish();
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->GetMemory().mapped);
        std::vector<uint8_t> pixels(bytes, bytes + buffer->GetSize());
        ReleaseWhenUnused(buffer);
        return pixels;
    }

    VKCommandBuffer* m_Cmd = nullptr;
};

// Bytes that differ from their neighbours and from other sizes' patterns.
inline std::vector<uint8_t> TexelPattern(size_t size, uint32_t seed = 0)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + (i >> 8) * 13 + seed * 101);
    return bytes;
}
