#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanImagesOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const int32_t kFormatAlpha8 = 1;
const int32_t kFormatRGB24 = 3;
const int32_t kFormatRGBA32 = 4;
const int32_t kFormatDXT1 = 10;
const int32_t kFormatRFloat = 18;

// The create infos Vulkan was given, by the sampler made from each.
std::map<VkSampler, VkSamplerCreateInfo> s_SamplerInfos;
PFN_vkCreateSampler s_CreateSamplerBeforeRecording = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL RecordingSamplerInfo(VkDevice device, const VkSamplerCreateInfo* info, const VkAllocationCallbacks* callbacks,
    VkSampler* sampler)
{
    const VkResult result = s_CreateSamplerBeforeRecording(device, info, callbacks, sampler);
    if (result == VK_SUCCESS)
        s_SamplerInfos[*sampler] = *info;
    return result;
}

uint32_t s_RegionUploads = 0;
PFN_vkCmdCopyBufferToImage s_UploadBeforeCounting = nullptr;
void VKAPI_CALL CountingRegionUpload(VkCommandBuffer cmd, VkBuffer buffer, VkImage image, VkImageLayout layout, uint32_t count, const VkBufferImageCopy* regions)
{
    ++s_RegionUploads;
    s_UploadBeforeCounting(cmd, buffer, image, layout, count, regions);
}

class TexturesOnLavapipe : public ImageManagerOnLavapipe
{
protected:
    void SetUp() override
    {
        ImageManagerOnLavapipe::SetUp();
        if (m_Context == nullptr)
            return;
        m_MapExisted = TextureIdMap::Exists();
        TextureIdMap::Initialize();
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            for (int32_t id = 1; id < m_NextId; ++id)
                m_Images->DeleteTexture(id);
            if (!m_MapExisted)
                TextureIdMap::Cleanup();
        }
        ImageManagerOnLavapipe::TearDown();
    }
    VKTexture& NewTexture()
    {
        VKTexture* texture = m_Images->GetOrCreateTexture(m_NextId++);
        EXPECT_NE(texture, nullptr);
        return *texture;
    }
    // A 2D RGBA texture of the size and mips filled with the pixels (none: no contents).
    VKTexture& NewRGBATexture(uint32_t width, uint32_t height, uint32_t mips, const std::vector<uint8_t>& pixels)
    {
        VKTexture& texture = NewTexture();
        VKTextureData data;
        data.bytes = pixels.empty() ? nullptr : pixels.data();
        data.size = pixels.size();
        EXPECT_TRUE(texture.CreateImage(*m_Cmd, kVKDimension2D, data, Extent3D{width, height, 1}, kFormatRGBA32, 0, mips));
        return texture;
    }

    bool m_MapExisted = true;
    int32_t m_NextId = 1;
};

VKTextureRegion TextureRegion(const std::vector<uint8_t>& bytes, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height,
    int32_t format = kFormatRGBA32, int32_t colorSpace = 0)
{
    VKTextureRegion region;
    region.bytes = bytes.data();
    region.size = bytes.size();
    region.textureFormat = format;
    region.colorSpace = colorSpace;
    region.mip = mip;
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    return region;
}

// Writes a rectangle of 4-byte texels into a packed mip image.
void WriteTexels(std::vector<uint8_t>& mipPixels, uint32_t mipWidth, const VKTextureRegion& region)
{
    const uint8_t* source = static_cast<const uint8_t*>(region.bytes);
    for (int32_t row = 0; row < region.height; ++row)
        std::memcpy(&mipPixels[(size_t(region.y + row) * mipWidth + region.x) * 4], source + size_t(row) * region.width * 4, size_t(region.width) * 4);
}
}

// The engine's settings reach Vulkan's sampler as the mapping says, and every texture with equal
// settings shares one sampler, made once.
TEST_F(TexturesOnLavapipe, SamplingSettingsMapToTheSamplerAndEqualSettingsShareOne)
{
    if (m_Context == nullptr)
        return;
    s_SamplerInfos.clear();
    ScopedVulkanFunction<PFN_vkCreateSampler> hook(vkCreateSampler, &RecordingSamplerInfo);
    s_CreateSamplerBeforeRecording = hook.Saved();
    const float maxAnisotropy = float(std::max(GetGraphicsCaps().maxAnisotropy, 1));
    const VkSamplerAddressMode mirrorOnce = kSamplerAddressModes[3];
    const VkFilter N = VK_FILTER_NEAREST, L = VK_FILTER_LINEAR;
    const VkSamplerMipmapMode MN = VK_SAMPLER_MIPMAP_MODE_NEAREST, ML = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    const VkSamplerAddressMode R = VK_SAMPLER_ADDRESS_MODE_REPEAT, C = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, M = VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    struct Case
    {
        const char* name;
        int32_t filter, wrapU, wrapV, wrapW, aniso;
        float mipBias;
        bool mips;
        int32_t shadowMode;
        VkFilter expectedFilter;
        VkSamplerMipmapMode expectedMipmap;
        VkSamplerAddressMode u, v, w;
        float expectedAniso;   // 0: anisotropy off
        bool compares;
    };
    const Case cases[] = {
        {"point repeat", 0, 0, 0, 0, 0, 0.0f, true, 2, N, MN, R, R, R, 0.0f, false},
        {"bilinear clamp, level 1 is off", 1, 1, 1, 1, 1, 0.0f, true, 2, L, MN, C, C, C, 0.0f, false},
        {"trilinear with mips", 2, 2, 2, 2, 0, 0.0f, true, 2, L, ML, M, M, M, 0.0f, false},
        {"trilinear without mips blends no mips", 2, 0, 0, 0, 0, 0.0f, false, 2, L, MN, R, R, R, 0.0f, false},
        {"wraps per axis", 1, 1, 0, 3, 0, 0.0f, true, 2, L, MN, C, R, mirrorOnce, 0.0f, false},
        {"anisotropy 16 within the adapter's limit", 2, 0, 0, 0, 16, 0.0f, true, 2, L, ML, R, R, R, std::min(16.0f, maxAnisotropy), false},
        {"mip bias", 1, 1, 1, 1, 0, -0.5f, true, 2, L, MN, C, C, C, 0.0f, false},
        {"no depth comparison on a colour texture", 1, 1, 1, 1, 0, 0.0f, false, 0, L, MN, C, C, C, 0.0f, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        GfxTextureParams params = {};
        params.dimension = 2;
        params.filterMode = test.filter;
        params.wrapU = test.wrapU;
        params.wrapV = test.wrapV;
        params.wrapW = test.wrapW;
        params.anisoLevel = test.aniso;
        params.mipBias = test.mipBias;
        params.hasMipMaps = test.mips;
        params.shadowSamplingMode = test.shadowMode;
        VKTexture& first = NewRGBATexture(4, 4, 1, TexelPattern(64));
        VKTexture& second = NewTexture();
        first.SetSamplerFromSettings(params);
        const size_t made = s_SamplerInfos.size();
        second.SetSamplerFromSettings(params);
        ASSERT_NE(first.GetSampler(), nullptr);
        EXPECT_EQ(first.GetSampler(), second.GetSampler());
        EXPECT_EQ(s_SamplerInfos.size(), made);
        const auto found = s_SamplerInfos.find(first.GetSampler()->GetHandle());
        ASSERT_NE(found, s_SamplerInfos.end());
        const VkSamplerCreateInfo& info = found->second;
        EXPECT_EQ(info.magFilter, test.expectedFilter);
        EXPECT_EQ(info.minFilter, test.expectedFilter);
        EXPECT_EQ(info.mipmapMode, test.expectedMipmap);
        EXPECT_EQ(info.addressModeU, test.u);
        EXPECT_EQ(info.addressModeV, test.v);
        EXPECT_EQ(info.addressModeW, test.w);
        EXPECT_EQ(info.anisotropyEnable, test.expectedAniso > 1.0f ? VK_TRUE : VK_FALSE);
        if (test.expectedAniso > 1.0f)
        {
            EXPECT_EQ(info.maxAnisotropy, test.expectedAniso);
        }
        EXPECT_EQ(info.mipLodBias, test.mipBias);
        EXPECT_EQ(info.compareEnable, test.compares ? VK_TRUE : VK_FALSE);
        if (test.compares)
        {
            EXPECT_EQ(info.compareOp, VK_COMPARE_OP_GREATER);
        }
    }
}

// Settings nobody filled in (all zeros, as a texture's parameters read before its first upload)
// ask for a depth comparison with no dimension: they are refused, and a comparison asked of a
// colour texture never reaches its sampler, while a depth texture keeps it from its settings.
TEST_F(TexturesOnLavapipe, UnsetSettingsAreRefusedAndOnlyDepthImagesSampleComparing)
{
    if (m_Context == nullptr)
        return;
    const auto compares = [](const VKTexture& texture) { return ((texture.GetSampler()->GetKey() >> 10) & 3) == 0; };
    const GfxTextureParams unset = {};
    VKTexture& early = NewTexture();
    {
        LogCapture log;
        early.SetSamplerFromSettings(unset);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_TRUE(log.Contains("without a texture dimension")) << log.All();
    }
    VKTextureData data;
    const std::vector<uint8_t> pixels = TexelPattern(16);
    data.bytes = pixels.data();
    data.size = pixels.size();
    ASSERT_TRUE(early.CreateImage(*m_Cmd, kVKDimension2D, data, Extent3D{2, 2, 1}, kFormatRGBA32, 0, 1));
    if (early.GetSampler() != nullptr)
    {
        EXPECT_FALSE(compares(early));
    }

    GfxTextureParams comparing = {};
    comparing.dimension = 2;
    comparing.filterMode = 1;
    comparing.shadowSamplingMode = 0;
    struct Case
    {
        const char* name;
        bool depthImage;
        bool settingsFirst;
        bool expectCompares;
    };
    const Case cases[] = {
        {"colour image, settings after the upload", false, false, false},
        {"colour image, settings before the upload", false, true, false},
        {"depth image, settings before it is made", true, true, true},
        {"depth image, settings after it is made", true, false, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        VKTexture& texture = NewTexture();
        if (test.settingsFirst)
            texture.SetSamplerFromSettings(comparing);
        if (test.depthImage)
        {
            ASSERT_TRUE(texture.CreateDepthRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 1, false));
        }
        else
        {
            ASSERT_TRUE(texture.CreateImage(*m_Cmd, kVKDimension2D, data, Extent3D{2, 2, 1}, kFormatRGBA32, 0, 1));
        }
        if (!test.settingsFirst)
            texture.SetSamplerFromSettings(comparing);
        ASSERT_NE(texture.GetSampler(), nullptr);
        EXPECT_EQ(compares(texture), test.expectCompares);
    }
}

// Rectangles written into several mips of one chain read back byte for byte, every other texel
// of every mip as uploaded; the image stays the same one and ends in the sampling layout.
TEST_F(TexturesOnLavapipe, RectanglesWrittenIntoAMipChainReadBackByteForByte)
{
    if (m_Context == nullptr)
        return;
    // 16 x 8 with its 5 mips: 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1.
    const uint32_t widths[] = {16, 8, 4, 2, 1}, heights[] = {8, 4, 2, 1, 1};
    std::vector<std::vector<uint8_t>> expected;
    std::vector<uint8_t> chain;
    for (uint32_t mip = 0; mip < 5; ++mip)
    {
        expected.push_back(TexelPattern(size_t(widths[mip]) * heights[mip] * 4, mip));
        chain.insert(chain.end(), expected.back().begin(), expected.back().end());
    }
    VKTexture& texture = NewRGBATexture(16, 8, 5, chain);
    VKImage* image = texture.GetImage();
    ASSERT_NE(image, nullptr);

    struct Rectangle
    {
        int32_t mip, x, y, width, height;
    };
    // Inside mip 0, reaching mip 1's corner, the whole of mip 2 (not a new image: the chain has
    // other mips), the last mip's one texel.
    const Rectangle rectangles[] = {{0, 3, 2, 5, 3}, {1, 2, 1, 6, 3}, {2, 0, 0, 4, 2}, {4, 0, 0, 1, 1}};
    uint32_t seed = 10;
    for (const Rectangle& r : rectangles)
    {
        const std::vector<uint8_t> pixels = TexelPattern(size_t(r.width) * r.height * 4, seed++);
        const VKTextureRegion region = TextureRegion(pixels, r.mip, r.x, r.y, r.width, r.height);
        ASSERT_TRUE(texture.Update(*m_Cmd, region)) << "mip " << r.mip;
        WriteTexels(expected[r.mip], widths[r.mip], region);
    }
    EXPECT_EQ(texture.GetImage(), image);
    EXPECT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    for (uint32_t mip = 0; mip < 5; ++mip)
        EXPECT_EQ(ReadBack(*image, widths[mip], heights[mip], int32_t(mip)), expected[mip]) << "mip " << mip;
}

// A rectangle of RGB pixels goes into the image the whole RGB upload chose, converted as it was.
TEST_F(TexturesOnLavapipe, ARectangleInTheUploadsOwnFormatIsConvertedAsTheWholeTextureWas)
{
    if (m_Context == nullptr)
        return;
    const std::vector<uint8_t> whole = TexelPattern(4 * 4 * 3);
    VKTexture& texture = NewTexture();
    VKTextureData data;
    data.bytes = whole.data();
    data.size = whole.size();
    ASSERT_TRUE(texture.CreateImage(*m_Cmd, kVKDimension2D, data, Extent3D{4, 4, 1}, kFormatRGB24, 0, 1));
    const uint32_t texelBytes = GetVkFormatBlockBytes(texture.GetImage()->GetViewFormat());
    const std::vector<uint8_t> rgb = TexelPattern(2 * 2 * 3, 5);
    ASSERT_TRUE(texture.Update(*m_Cmd, TextureRegion(rgb, 0, 1, 2, 2, 2, kFormatRGB24)));
    const std::vector<uint8_t> pixels = ReadBack(*texture.GetImage(), 4, 4);
    ASSERT_EQ(pixels.size(), size_t(16) * texelBytes);
    for (uint32_t y = 0; y < 4; ++y)
    {
        for (uint32_t x = 0; x < 4; ++x)
        {
            const bool inside = x >= 1 && x < 3 && y >= 2;
            const uint8_t* from = inside ? &rgb[((y - 2) * 2 + (x - 1)) * 3] : &whole[(y * 4 + x) * 3];
            const uint8_t* got = &pixels[(y * 4 + x) * texelBytes];
            for (uint32_t c = 0; c < 3; ++c)
                EXPECT_EQ(got[c], from[c]) << x << ", " << y << " channel " << c;
            if (texelBytes == 4)
            {
                EXPECT_EQ(got[3], 255) << x << ", " << y;
            }
        }
    }
}

// A rectangle covering a whole single-mip image makes a new image (the GPU may still read the
// old one, which lives until then); a render texture's image is written in place, since its
// passes render into that image. An image that had no contents is sampleable after a rectangle.
TEST_F(TexturesOnLavapipe, AWholeImageRectangleMakesANewImageAndAnEmptyImageBecomesSampleable)
{
    if (m_Context == nullptr)
        return;
    VKTexture& texture = NewRGBATexture(4, 4, 1, {});
    VKImage* empty = texture.GetImage();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLayout(), VK_IMAGE_LAYOUT_UNDEFINED);
    const std::vector<uint8_t> corner = TexelPattern(2 * 2 * 4, 1);
    ASSERT_TRUE(texture.Update(*m_Cmd, TextureRegion(corner, 0, 1, 1, 2, 2)));
    EXPECT_EQ(texture.GetImage(), empty);
    EXPECT_EQ(empty->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    const std::vector<uint8_t> whole = TexelPattern(4 * 4 * 4, 2);
    ASSERT_TRUE(texture.Update(*m_Cmd, TextureRegion(whole, 0, 0, 0, 4, 4)));
    EXPECT_NE(texture.GetImage(), empty);
    EXPECT_EQ(texture.GetImage()->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(ReadBack(*texture.GetImage(), 4, 4), whole);

    VKTexture& target = NewTexture();
    ASSERT_TRUE(target.CreateRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 0, 1, false));
    VKImage* rendered = target.GetImage();
    ASSERT_TRUE(target.Update(*m_Cmd, TextureRegion(whole, 0, 0, 0, 4, 4)));
    EXPECT_EQ(target.GetImage(), rendered);
    EXPECT_EQ(rendered->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(ReadBack(*rendered, 4, 4), whole);
}

// sRGB pixels written into a linear image move the image into the sRGB form of its format by a
// copy, every other texel kept. Pixels of any other format the image's own is not converted from
// are refused, also of the same texel size: the copied bytes would mean other numbers there.
TEST_F(TexturesOnLavapipe, PixelsInAnotherFormatMoveTheImageByACopyOrAreRefused)
{
    if (m_Context == nullptr)
        return;
    const std::vector<uint8_t> linear = TexelPattern(4 * 4 * 4);
    VKTexture& texture = NewRGBATexture(4, 4, 2, [&] {
        std::vector<uint8_t> chain = linear;
        chain.resize(chain.size() + 2 * 2 * 4, 7);
        return chain;
    }());
    VKImage* before = texture.GetImage();
    ASSERT_EQ(before->GetViewFormat(), VK_FORMAT_R8G8B8A8_UNORM);
    const std::vector<uint8_t> texel = {1, 2, 3, 4};
    ASSERT_TRUE(texture.Update(*m_Cmd, TextureRegion(texel, 0, 3, 0, 1, 1, kFormatRGBA32, 1)));
    ASSERT_NE(texture.GetImage(), before);
    EXPECT_EQ(texture.GetImage()->GetViewFormat(), VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_EQ(texture.GetImage()->GetMipCount(), 2u);
    std::vector<uint8_t> expected = linear;
    std::copy(texel.begin(), texel.end(), expected.begin() + 3 * 4);
    EXPECT_EQ(ReadBack(*texture.GetImage(), 4, 4), expected);
    EXPECT_EQ(ReadBack(*texture.GetImage(), 2, 2, 1), std::vector<uint8_t>(16, 7));

    struct Case
    {
        const char* name;
        int32_t format;
        int32_t colorSpace;
    };
    const Case refused[] = {
        {"another texel size", kFormatAlpha8, 0},
        {"one float of the same size", kFormatRFloat, 0},
    };
    VKImage* converted = texture.GetImage();
    for (const Case& test : refused)
    {
        SCOPED_TRACE(test.name);
        LogCapture log;
        EXPECT_FALSE(texture.Update(*m_Cmd, TextureRegion(texel, 0, 0, 0, 1, 1, test.format, test.colorSpace)));
        EXPECT_EQ(texture.GetImage(), converted);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_TRUE(log.Contains("cannot be written into the texture's image")) << log.All();
    }
    EXPECT_EQ(converted->GetViewFormat(), VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_EQ(ReadBack(*converted, 4, 4), expected);
}

// Render textures' images are rendered into as they are: pixels in another format than theirs are
// refused rather than moving the attachment to an image of the other format.
TEST_F(TexturesOnLavapipe, RenderTexturesRefusePixelsInAnotherFormat)
{
    if (m_Context == nullptr)
        return;
    VKTexture& depth = NewTexture();
    ASSERT_TRUE(depth.CreateDepthRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 2, false));
    VKTexture& randomWrite = NewTexture();
    ASSERT_TRUE(randomWrite.CreateRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 0, 1, true));
    VKTexture& color = NewTexture();
    ASSERT_TRUE(color.CreateRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 0, 1, false));
    const std::vector<uint8_t> pixels = TexelPattern(2 * 2 * 4);
    struct Case
    {
        const char* name;
        VKTexture* texture;
        int32_t colorSpace;
    };
    const Case cases[] = {
        {"depth", &depth, 0},
        {"random write, sRGB pixels", &randomWrite, 1},
        {"colour, sRGB pixels", &color, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        VKImage* rendered = test.texture->GetImage();
        const VkFormat format = rendered->GetViewFormat();
        LogCapture log;
        EXPECT_FALSE(test.texture->Update(*m_Cmd, TextureRegion(pixels, 0, 1, 1, 2, 2, kFormatRGBA32, test.colorSpace)));
        EXPECT_EQ(test.texture->GetImage(), rendered);
        EXPECT_EQ(rendered->GetViewFormat(), format);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_TRUE(log.Contains("cannot be written into the texture's image")) << log.All();
    }
}

// Each bad rectangle is refused with one error, records no copy and leaves the texels alone.
TEST_F(TexturesOnLavapipe, RectanglesOutsideTheMipOrWithBadDataAreRefusedWithAnError)
{
    if (m_Context == nullptr)
        return;
    const std::vector<uint8_t> chain = TexelPattern((8 * 4 + 4 * 2) * 4);
    VKTexture& texture = NewRGBATexture(8, 4, 2, chain);
    const std::vector<uint8_t> pixels = TexelPattern(8 * 4 * 4, 3);
    struct Case
    {
        const char* name;
        VKTextureRegion region;
        const char* message;
    };
    VKTextureRegion shortData = TextureRegion(pixels, 0, 0, 0, 4, 2);
    shortData.size = 4 * 2 * 4 - 1;
    // Pixels that would move the image into its sRGB form first are checked before the move.
    VKTextureRegion shortSRGBData = TextureRegion(pixels, 0, 0, 0, 1, 1, kFormatRGBA32, 1);
    shortSRGBData.size = 3;
    VKTextureRegion noData = TextureRegion(pixels, 0, 0, 0, 1, 1);
    noData.bytes = nullptr;
    const Case cases[] = {
        {"past the right edge", TextureRegion(pixels, 0, 5, 0, 4, 1), "lies outside"},
        {"past the bottom edge", TextureRegion(pixels, 0, 0, 3, 1, 2), "lies outside"},
        {"past mip 1's right edge", TextureRegion(pixels, 1, 1, 0, 4, 1), "lies outside"},
        {"negative x", TextureRegion(pixels, 0, -1, 0, 2, 1), "lies outside"},
        {"a mip past the chain", TextureRegion(pixels, 2, 0, 0, 1, 1), "lies outside"},
        {"a negative mip", TextureRegion(pixels, -1, 0, 0, 1, 1), "lies outside"},
        {"no width", TextureRegion(pixels, 0, 0, 0, 0, 1), "lies outside"},
        {"data shorter than the rows", shortData, "does not fit"},
        {"sRGB data shorter than the rows", shortSRGBData, "does not fit"},
        {"no data", noData, "has no pixels"},
        {"a compressed format", TextureRegion(pixels, 0, 0, 0, 4, 4, kFormatDXT1), "only uncompressed formats"},
    };
    ScopedVulkanFunction<PFN_vkCmdCopyBufferToImage> hook(vkCmdCopyBufferToImage, &CountingRegionUpload);
    s_UploadBeforeCounting = hook.Saved();
    s_RegionUploads = 0;
    VKImage* image = texture.GetImage();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        LogCapture log;
        EXPECT_FALSE(texture.Update(*m_Cmd, test.region));
        EXPECT_EQ(texture.GetImage(), image);
        EXPECT_EQ(image->GetViewFormat(), VK_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_TRUE(log.Contains(test.message)) << log.All();
    }
    EXPECT_EQ(s_RegionUploads, 0u);
    EXPECT_EQ(ReadBack(*texture.GetImage(), 8, 4), std::vector<uint8_t>(chain.begin(), chain.begin() + 8 * 4 * 4));

    LogCapture log;
    VKTexture& imageless = NewTexture();
    EXPECT_FALSE(imageless.Update(*m_Cmd, TextureRegion(pixels, 0, 0, 0, 1, 1)));
    EXPECT_TRUE(log.Contains("has no image yet")) << log.All();
}

// A depth render texture's settings meet its image's format like an uploaded texture's (16-bit
// depth is not filtered linearly, so bilinear becomes point); a shadow map samples through the
// clamping comparing sampler whatever it was given, and keeps comparing when given settings.
TEST_F(TexturesOnLavapipe, DepthRenderImagesTakeTheirSamplerFromTheSettingsAndTheFormat)
{
    if (m_Context == nullptr)
        return;
    ASSERT_FALSE(VkFormatSupportsFeatures(VK_FORMAT_D16_UNORM, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT));
    GfxTextureParams bilinear = {};
    bilinear.dimension = 2;
    bilinear.filterMode = 1;
    bilinear.shadowSamplingMode = 2;
    const auto filterOf = [](const VKTexture& texture) { return int32_t((texture.GetSampler()->GetKey() >> 8) & 3); };
    const auto comparesIn = [](const VKTexture& texture) { return ((texture.GetSampler()->GetKey() >> 10) & 3) == 0; };

    VKTexture& depth = NewTexture();
    depth.SetSamplerFromSettings(bilinear);
    ASSERT_EQ(filterOf(depth), 1);
    ASSERT_TRUE(depth.CreateDepthRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 1, false));
    EXPECT_EQ(depth.GetImage()->GetViewFormat(), VK_FORMAT_D16_UNORM);
    EXPECT_EQ(depth.GetImage()->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(filterOf(depth), 0);
    EXPECT_FALSE(comparesIn(depth));

    VKTexture& shadow = NewTexture();
    shadow.SetSamplerFromSettings(bilinear);
    ASSERT_TRUE(shadow.CreateDepthRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 1, true));
    EXPECT_TRUE(comparesIn(shadow));
    EXPECT_EQ(int32_t((shadow.GetSampler()->GetKey() >> 12) & 3), 1) << "clamped";
    shadow.SetSamplerFromSettings(bilinear);
    EXPECT_TRUE(comparesIn(shadow));
    EXPECT_EQ(filterOf(shadow), 1) << "comparison results are filtered linearly on any format";

    // Made again as a plain depth texture, it samples by its settings again, without comparing.
    ASSERT_TRUE(shadow.CreateDepthRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 1, false));
    EXPECT_FALSE(comparesIn(shadow));
    EXPECT_EQ(filterOf(shadow), 0);

    // A shadow map's texture made again as a colour render texture samples without comparing too.
    VKTexture& reused = NewTexture();
    reused.SetSamplerFromSettings(bilinear);
    ASSERT_TRUE(reused.CreateDepthRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 1, true));
    ASSERT_TRUE(comparesIn(reused));
    ASSERT_TRUE(reused.CreateRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 0, 1, false));
    EXPECT_FALSE(reused.ComparesDepth());
    EXPECT_FALSE(comparesIn(reused));
    EXPECT_EQ(filterOf(reused), 1);
}

// A texture released at a frame keeps its image until the GPU has passed that frame's fence and
// the image's own last use, whichever comes later.
TEST_F(TexturesOnLavapipe, AnImageReleasedAtAFrameOutlivesThatFrameAndItsOwnLastUse)
{
    if (m_Context == nullptr)
        GTEST_SKIP() << "no Vulkan device";
    VKTexture& later = NewRGBATexture(4, 4, 1, TexelPattern(64));
    VKTexture& inUse = NewRGBATexture(4, 4, 1, TexelPattern(64, 1));
    Finish();
    ASSERT_EQ(m_Queue->GetQueuedCount(), 0u);
    const uint64_t recording = m_Cmd->GetFenceValue();
    ASSERT_GT(recording, VKFencePool::GetCompletedCount());

    // Used by the frame being recorded, released at a frame long passed.
    inUse.GetImage()->Stamp(recording);
    inUse.ReleaseAt(0, VKFencePool::GetCompletedCount());
    // Idle now, but held for the frame after the one being recorded.
    later.ReleaseAt(0, recording + 1);
    EXPECT_EQ(later.GetImage(), nullptr);
    EXPECT_EQ(m_Queue->GetQueuedCount(), 2u);

    Finish();
    ASSERT_GE(VKFencePool::GetCompletedCount(), recording);
    EXPECT_EQ(m_Queue->GetQueuedCount(), 1u);
    Finish();
    ASSERT_GE(VKFencePool::GetCompletedCount(), recording + 1);
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
}

// A texture whose image was only taken for a command buffer keeps it, once released, until that
// command buffer's work has completed.
TEST_F(TexturesOnLavapipe, AnImageTakenForACommandBufferOutlivesThatWork)
{
    if (m_Context == nullptr)
        GTEST_SKIP() << "no Vulkan device";
    VKTexture& texture = NewRGBATexture(4, 4, 1, TexelPattern(64));
    Finish();
    ASSERT_EQ(m_Queue->GetQueuedCount(), 0u);
    ASSERT_GT(m_Cmd->GetFenceValue(), VKFencePool::GetCompletedCount());
    ASSERT_NE(texture.GetImage(*m_Cmd), nullptr);
    texture.Release();
    EXPECT_EQ(m_Queue->GetQueuedCount(), 1u);
    Finish();
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
    EXPECT_EQ(texture.GetImage(*m_Cmd), nullptr);
}

// Binding a texture for sampling moves an image left in its rendering layout (as a pass that
// drew into it leaves it) to the sampling layout, and stamps image and sampler with the command
// buffer's fence; a storage image goes to the general layout; an image without a storage view is
// not bound as one.
TEST_F(TexturesOnLavapipe, DescriptorBindsMoveImagesIntoTheLayoutOfTheirUseAndStampThem)
{
    if (m_Context == nullptr)
        GTEST_SKIP() << "no Vulkan device";
    VKTexture& color = NewTexture();
    ASSERT_TRUE(color.CreateRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 0, 1, true));
    VKTexture& depth = NewTexture();
    ASSERT_TRUE(depth.CreateDepthRenderImage(*m_Cmd, kVKDimension2D, 1, Extent3D{4, 4, 1}, 2, false));
    VKTexture& plain = NewRGBATexture(4, 4, 1, TexelPattern(64));
    Finish();
    m_Cmd->TransitionImage(*color.GetImage(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    m_Cmd->TransitionImage(*depth.GetImage(), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
        VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT);
    VKSampler& sampler = *m_Images->GetDefaultSampler();
    const uint64_t fence = m_Cmd->GetFenceValue();
    ASSERT_GT(fence, VKFencePool::GetCompletedCount());
    VKDescriptorState state(VK_PIPELINE_BIND_POINT_GRAPHICS);
    const uint32_t fragmentSet0 = 1u << 27;

    struct Case
    {
        const char* name;
        VKTexture* texture;
        uint32_t binding;
    };
    const Case cases[] = {
        {"colour attachment", &color, 0},
        {"depth attachment", &depth, 1},
        {"uploaded texture", &plain, 2},
    };
    for (const Case& test : cases)
    {
        VKImage& image = *test.texture->GetImage();
        ASSERT_TRUE(state.BindTexture(*test.texture, fragmentSet0 | test.binding, sampler, *m_Cmd)) << test.name;
        EXPECT_EQ(image.GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << test.name;
        EXPECT_EQ(VKResourceUse::GetLastUse(*image.GetLastUseFence()), fence) << test.name;
        const VKDescriptorBinding& bound = state.GetSet(0).bindings[test.binding];
        EXPECT_EQ(bound.kind, uint32_t(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER)) << test.name;
        EXPECT_EQ(bound.info.image.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << test.name;
        EXPECT_EQ(bound.info.image.sampler, sampler.GetHandle()) << test.name;
        const VkImageView view = test.texture == &depth && image.GetDepthView() != VK_NULL_HANDLE ? image.GetDepthView() : image.GetMainView();
        EXPECT_EQ(bound.info.image.imageView, view) << test.name;
    }
    EXPECT_EQ(VKResourceUse::GetLastUse(*sampler.GetLastUseFence()), fence);

    VKImage& written = *color.GetImage();
    ASSERT_TRUE(state.BindStorageImage(written, fragmentSet0 | 3, *m_Cmd));
    EXPECT_EQ(written.GetLayout(), VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(state.GetSet(0).bindings[3].kind, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE));
    EXPECT_EQ(state.GetSet(0).bindings[3].info.image.imageView, written.GetStorageView());
    EXPECT_FALSE(state.BindStorageImage(*plain.GetImage(), fragmentSet0 | 4, *m_Cmd));
    EXPECT_EQ(plain.GetImage()->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}
