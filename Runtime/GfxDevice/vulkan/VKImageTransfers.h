#pragma once
// The layout bookkeeping that every image operation shares: the access a layout is entered
// with, and a scope that moves an image into a temporary layout and back without touching its
// tracked state. The transfers themselves are VKCommandBuffer operations.
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

class VKCommandBuffer;
class VKImage;

// The destination access a barrier into the layout asks for (0 for layouts outside the table).
VkAccessFlags AccessMaskForLayout(VkImageLayout layout);

class ScopedImageLayout
{
public:
    // All graphics stages to transfer on entry, transfer to top of pipe on leaving.
    ScopedImageLayout(VKCommandBuffer& cmd, VKImage& image, VkImageLayout temporary);
    ~ScopedImageLayout();
    ScopedImageLayout(const ScopedImageLayout&) = delete;
    ScopedImageLayout& operator=(const ScopedImageLayout&) = delete;

private:
    VKCommandBuffer& m_Cmd;
    VKImage& m_Image;
    VkImageLayout m_Layout;
    VkImageLayout m_Temporary;
    VkAccessFlags m_EnteredAccess;
};
