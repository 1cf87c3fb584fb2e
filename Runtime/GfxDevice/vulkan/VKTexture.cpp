#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/Shaders/TextureDimension.h"

void VKTexture::Release()
{
    m_MipBiasOrSlice = -1;
    m_Parameter = 0;
    ReleaseWhenUnused(m_Image);
    m_Image = nullptr;
}

void VKTexture::ReleaseAt(int32_t slice, uint64_t frame)
{
    (void)slice;
    // Raising the last use never shortens it, so the image still waits for its own last use.
    if (m_Image != nullptr)
        VKResourceUse::SetLastUse(*m_Image->GetLastUseFence(), frame);
    Release();
}

VKImage* VKTexture::GetImage(const VKCommandBuffer& cmd) const
{
    if (m_Image != nullptr)
        m_Image->Stamp(cmd.GetFenceValue());
    return m_Image;
}

void VKTexture::SetImage(VKImage* image)
{
    if (image == m_Image)
        return;
    ReleaseWhenUnused(m_Image);
    m_Image = image;
}

bool VKTexture::CreateImage(VKCommandBuffer& cmd, int32_t dimension, const VKTextureData& data, const Extent3D& extent, int32_t textureFormat,
    int32_t colorSpace, uint32_t mips)
{
    VKImage* image = m_Factory->CreateTextureImage(cmd, dimension, data, extent, textureFormat, colorSpace, mips, 0);
    if (image == nullptr)
        return false;
    SetImage(image);
    StopComparingDepth();
    UpdateSampler();
    return true;
}

void VKTexture::StopComparingDepth()
{
    // A texture id that held a shadow map may come back as a colour image: the comparing sampler
    // it was given would be invalid on it.
    if (!m_ComparesDepth)
        return;
    m_ComparesDepth = false;
    if (!m_HasSamplerDesc)
        m_Sampler = nullptr;
}

bool VKTexture::CreateRenderImage(VKCommandBuffer& cmd, int32_t dimension, uint32_t layers, const Extent3D& extent, int32_t renderTextureFormat,
    uint32_t mips, bool randomWrite)
{
    const VkImageUsageFlags storage = randomWrite ? VK_IMAGE_USAGE_STORAGE_BIT : 0;
    VKImage* image = m_Factory->CreateColorRenderImage(dimension, layers, extent, renderTextureFormat, 0, mips, VK_IMAGE_USAGE_SAMPLED_BIT | storage,
        VK_SAMPLE_COUNT_1_BIT);
    if (image == nullptr)
        return false;
    cmd.TransitionImage(*image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    SetImage(image);
    StopComparingDepth();
    UpdateSampler();
    return true;
}

bool VKTexture::CreateDepthRenderImage(VKCommandBuffer& cmd, int32_t dimension, uint32_t layers, const Extent3D& extent, int32_t depthFormat,
    bool comparesDepth)
{
    VKImage* image = m_Factory->CreateDepthRenderImage(dimension, layers, extent, depthFormat, 1, VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT);
    if (image == nullptr)
        return false;
    cmd.TransitionImage(*image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    SetImage(image);
    m_ComparesDepth = comparesDepth;
    if (comparesDepth)
    {
        SamplerDesc compare;
        compare.wrapU = compare.wrapV = compare.wrapW = 1;
        compare.compareMode = 0;
        m_Sampler = m_Factory->GetSampler(PackSamplerKey(compare));
        return true;
    }
    // Depth formats are often not filtered linearly: the settings meet the new image's format.
    if (!m_HasSamplerDesc)
        m_Sampler = nullptr;
    UpdateSampler();
    return true;
}

namespace
{
bool RegionInsideMip(const VKImage& image, const VKTextureRegion& region)
{
    if (region.mip < 0 || uint32_t(region.mip) >= image.GetMipCount() || region.x < 0 || region.y < 0 || region.width <= 0 || region.height <= 0)
        return false;
    const Extent3D& extent = image.GetExtent();
    const int64_t mipWidth = std::max(extent.width >> region.mip, 1u), mipHeight = std::max(extent.height >> region.mip, 1u);
    return int64_t(region.x) + region.width <= mipWidth && int64_t(region.y) + region.height <= mipHeight;
}

// Render textures' images are rendered into as they are and cannot be swapped for a sampled one.
bool IsRenderedInto(const VKImage& image)
{
    const VkImageUsageFlags attachment = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    return (image.GetUsage() & attachment) != 0 || image.GetAspectMask() != VK_IMAGE_ASPECT_COLOR_BIT;
}

bool IsWholeSingleMip2DImage(const VKImage& image, const VKTextureRegion& region)
{
    const Extent3D& extent = image.GetExtent();
    return !IsRenderedInto(image) && image.GetDimension() == kVKDimension2D && image.GetLayerCount() == 1 && image.GetMipCount() == 1 && region.mip == 0 &&
           region.x == 0 && region.y == 0 && uint32_t(region.width) == extent.width && uint32_t(region.height) == extent.height;
}

// The copy keeps every other texel's bytes, so the image only moves between the linear and sRGB
// forms of one texture format: the same channels in the same bytes, only the colour space the
// rectangle was given in changes. Any other pair would read the old bytes as something else.
bool CanMoveImageToFormatOf(const VKImage& image, int32_t storedFormat)
{
    if (IsRenderedInto(image))
        return false;
    const VkFormat current = image.GetViewFormat();
    return GetTextureFormatVkInfo(storedFormat, 0).format == current || GetTextureFormatVkInfo(storedFormat, 1).format == current;
}
}

bool VKTexture::CanUpdate(const VKTextureRegion& region) const
{
    if (m_Image == nullptr)
    {
        ErrorString("Texture region update of a texture that has no image yet: upload the whole texture first");
        return false;
    }
    if (!RegionInsideMip(*m_Image, region))
    {
        const Extent3D& extent = m_Image->GetExtent();
        ErrorStringFormat("Texture region update at (%d, %d) of %d x %d in mip %d lies outside the texture of %u x %u with %u mips", region.x,
            region.y, region.width, region.height, region.mip, extent.width, extent.height, m_Image->GetMipCount());
        return false;
    }
    if (region.bytes == nullptr)
    {
        ErrorStringFormat("Texture region update of %d x %d texels has no pixels", region.width, region.height);
        return false;
    }
    int32_t colorSpace = region.colorSpace;
    VkFormat format = VK_FORMAT_UNDEFINED;
    const int32_t storedFormat = ChooseUploadedTextureFormat(region.textureFormat, colorSpace, format);
    if (storedFormat == 0 || IsBlockCompressedTextureFormat(region.textureFormat))
    {
        ErrorStringFormat("Texture region update in texture format %d: only uncompressed formats the adapter samples are updated by region",
            region.textureFormat);
        return false;
    }
    if (!TextureRegionFitsItsData(region.textureFormat, uint32_t(region.width), uint32_t(region.height), region.size))
        return false;
    if (!IsWholeSingleMip2DImage(*m_Image, region) && format != m_Image->GetViewFormat() && !CanMoveImageToFormatOf(*m_Image, storedFormat))
    {
        ErrorStringFormat("Texture region update in texture format %d cannot be written into the texture's image of Vulkan format %d",
            region.textureFormat, int32_t(m_Image->GetViewFormat()));
        return false;
    }
    return true;
}

bool VKTexture::Update(VKCommandBuffer& cmd, const VKTextureRegion& region)
{
    // Every check comes first: a refused rectangle leaves the image as it was.
    if (!CanUpdate(region))
        return false;
    int32_t colorSpace = region.colorSpace;
    VkFormat format = VK_FORMAT_UNDEFINED;
    const int32_t storedFormat = ChooseUploadedTextureFormat(region.textureFormat, colorSpace, format);
    if (IsWholeSingleMip2DImage(*m_Image, region))
    {
        VKTextureData data;
        data.bytes = region.bytes;
        data.size = region.size;
        return CreateImage(cmd, kVKDimension2D, data, m_Image->GetExtent(), region.textureFormat, colorSpace, 1);
    }
    if (format != m_Image->GetViewFormat())
    {
        VKImage* converted = m_Factory->ConvertImageFormat(cmd, *m_Image, m_Image->GetDimension(), storedFormat, colorSpace);
        if (converted == nullptr)
        {
            ErrorStringFormat("Texture region update in texture format %d: no image of that format could be made", region.textureFormat);
            return false;
        }
        SetImage(converted);
    }
    if (!m_Factory->UpdateTextureRegion(cmd, *m_Image, region.textureFormat, colorSpace, region.bytes, region.size, uint32_t(region.mip), region.x,
            region.y, uint32_t(region.width), uint32_t(region.height)))
        return false;
    // An image that had no contents before stays in the transfer layout, which draws cannot sample.
    if (m_Image->GetLayout() != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
        cmd.TransitionImage(*m_Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    UpdateSampler();
    return true;
}

void VKTexture::SetSamplerFromSettings(const GfxTextureParams& params)
{
    // A block nobody filled in (all zeros: no dimension, comparison class 0) would make a depth-
    // comparing sampler for whatever the texture holds; the texture keeps the sampler it had.
    if (params.dimension < kTexDim2D || params.dimension > kTexDimCubeArray)
    {
        ErrorStringFormat("Texture sampling settings without a texture dimension (%d) are refused", params.dimension);
        return;
    }
    SamplerDesc desc;
    desc.filter = params.filterMode;
    desc.wrapU = params.wrapU;
    desc.wrapV = params.wrapV;
    desc.wrapW = params.wrapW;
    // Level 0 and 1 both mean no anisotropic filtering.
    desc.anisotropy = params.anisoLevel > 1 ? params.anisoLevel : 0;
    desc.mipBias = params.mipBias;
    // A shadow map's comparison is applied in UpdateSampler, so the settings still hold when the
    // texture later becomes a plain depth texture.
    desc.compareMode = params.shadowSamplingMode;
    // Without mip maps trilinear filtering has nothing to blend between.
    if (!params.hasMipMaps && desc.filter == 2)
        desc.filter = 1;
    SetSamplerKey(PackSamplerKey(desc));
    UpdateSampler();
}

namespace
{
// Comparison class 2: no depth comparison.
const SamplerKey kNoComparisonBits = SamplerKey(2) << 10;
}

void VKTexture::UpdateSampler()
{
    if (!m_HasSamplerDesc || m_Factory == nullptr)
        return;
    SamplerKey key = m_SamplerDesc;
    const SamplerKey compareBits = SamplerKey(3) << 10;
    if (m_ComparesDepth)
        key &= ~compareBits;
    // Only depth images are compared against: a colour image sampled through a comparing sampler
    // is undefined, and software drivers build their sampling code from that pair. The settings
    // keep the comparison for a depth image made later.
    else if ((key & compareBits) == 0 && (m_Image == nullptr || !VkFormatHasDepth(m_Image->GetViewFormat())))
        key |= kNoComparisonBits;
    const SamplerKey filterBits = SamplerKey(3) << 8;
    const uint32_t filter = uint32_t((key & filterBits) >> 8);
    // A depth comparison (comparison bits 0) may filter its results linearly on any format.
    const bool compares = (key & compareBits) == 0;
    if ((filter == 1 || filter == 2) && !compares && m_Image != nullptr &&
        !VkFormatSupportsFeatures(m_Image->GetViewFormat(), int32_t(m_Image->GetTiling()), VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT))
        key &= ~filterBits;
    if (m_Sampler != nullptr && m_Sampler->GetKey() == key)
        return;
    m_Sampler = m_Factory->GetSampler(key);
}
