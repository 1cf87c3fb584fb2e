#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"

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

void VKTexture::UpdateSampler()
{
    if (!m_HasSamplerDesc || m_Factory == nullptr)
        return;
    SamplerKey key = m_SamplerDesc;
    const SamplerKey filterBits = SamplerKey(3) << 8;
    const uint32_t filter = uint32_t((key & filterBits) >> 8);
    // A depth comparison (comparison bits 0) may filter its results linearly on any format.
    const bool compares = ((key >> 10) & 3) == 0;
    if ((filter == 1 || filter == 2) && !compares && m_Image != nullptr &&
        !VkFormatSupportsFeatures(m_Image->GetViewFormat(), int32_t(m_Image->GetTiling()), VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT))
        key &= ~filterBits;
    m_Sampler = m_Factory->GetSampler(key);
}
