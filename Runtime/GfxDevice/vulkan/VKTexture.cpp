#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

void VKTexture::Release()
{
    m_MipBiasOrSlice = -1;
    m_Parameter = 0;
    ReleaseWhenUnused(m_Image);
    m_Image = nullptr;
}

void VKTexture::SetImage(VKImage* image)
{
    if (image == m_Image)
        return;
    ReleaseWhenUnused(m_Image);
    m_Image = image;
}
