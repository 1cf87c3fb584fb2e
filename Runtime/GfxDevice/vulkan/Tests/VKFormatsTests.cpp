/*
 * Checks how the engine's format numbers turn into Vulkan formats, and what the per-format table
 * says about block size, aspect, numeric type and supported features. The fixture hooks two
 * physical device queries, so a test names the formats its adapter lacks, refills the shared
 * feature words through Query and then calls the lookups; TearDown resets those words. The
 * remaining tests use no adapter. One of them starts a child process, because the state of the
 * words before any query can only be seen there.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// A fake adapter whose every format supports everything, except the formats listed.
std::set<int32_t> s_UnsupportedFormats;
uint32_t s_FakeVendor = 0;

// A listed format gets no feature bits and any other gets all of them, alike for linear tiling,
// optimal tiling and buffers.
void VKAPI_CALL FakeFormatProperties(VkPhysicalDevice, VkFormat format, VkFormatProperties* properties)
{
    const uint32_t all = s_UnsupportedFormats.count(int32_t(format)) != 0 ? 0u : 0xFFFFFFFFu;
    *properties = VkFormatProperties{all, all, all};
}

void VKAPI_CALL FakeAdapterProperties(VkPhysicalDevice, VkPhysicalDeviceProperties* properties)
{
    *properties = VkPhysicalDeviceProperties{};
    // Everything but the vendor stays zero, so an adapter-specific adjustment can only be
    // triggered by the vendor id.
    properties->vendorID = s_FakeVendor;
}

// Fills the feature words from the fake adapter lacking the given formats.
class VulkanFormatTables : public ::testing::Test
{
protected:
    // The hooks last only for this call. Later lookups read the words stored by the query, so a
    // test can go on checking after Query returns.
    void Query(std::set<int32_t> unsupported, uint32_t vendor = 0)
    {
        s_UnsupportedFormats = std::move(unsupported);
        s_FakeVendor = vendor;
        ScopedVulkanFunction<PFN_vkGetPhysicalDeviceFormatProperties> formats(vkGetPhysicalDeviceFormatProperties, &FakeFormatProperties);
        ScopedVulkanFunction<PFN_vkGetPhysicalDeviceProperties> adapter(vkGetPhysicalDeviceProperties, &FakeAdapterProperties);
        // A test may query several times, so the words left by the previous fake adapter are
        // cleared first. The null device handle below is fine because both fakes ignore it.
        ResetVkFormatPropertiesForTests();
        QueryVkFormatProperties(VK_NULL_HANDLE);
    }
    void TearDown() override { ResetVkFormatPropertiesForTests(); }
};
}

TEST(VulkanFormats, GraphicsFormatsWithoutVulkanEquivalent)
{
    std::set<int32_t> undefined = {0, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 140, 145};
    for (int32_t format = 78; format <= 83; ++format)
        undefined.insert(format);
    // Compares in both directions: a format that unexpectedly lacks an equivalent fails, and so
    // does a listed one that has gained one.
    for (int32_t format = 0; format < 146; ++format)
        EXPECT_EQ(GetVkFormatForGraphicsFormat(format) == VK_FORMAT_UNDEFINED, undefined.count(format) != 0) << format;
    // The mapping is not one to one: 8, 85 and 141 all give R8G8B8A8_UNORM.
    const struct { int32_t graphics; VkFormat vk; } telling[] = {
        {1, VK_FORMAT_R8_SRGB}, {4, VK_FORMAT_R8G8B8A8_SRGB}, {5, VK_FORMAT_R8_UNORM}, {8, VK_FORMAT_R8G8B8A8_UNORM},
        {52, VK_FORMAT_R32G32B32A32_SFLOAT}, {59, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32}, {60, VK_FORMAT_B10G11R11_UFLOAT_PACK32},
        {85, VK_FORMAT_R8G8B8A8_UNORM}, {141, VK_FORMAT_R8G8B8A8_UNORM},
    };
    for (const auto& row : telling)
        EXPECT_EQ(GetVkFormatForGraphicsFormat(row.graphics), row.vk) << row.graphics;
}

TEST_F(VulkanFormatTables, FallbackChains)
{
    const int32_t kRFloat = 18, kDXT1 = 10, kARGB16 = 2, kARGB32 = 5;
    // The first rows remove one more format each time, which walks the chain from 18 to 15, 16, 17
    // and finally 0, meaning nothing usable was found. With only R32 and R16 missing, for example,
    // the two-channel 16 is chosen. The later rows fall back even on a full adapter: 2 becomes 4
    // in colour space 1, and 5 becomes 4 when swizzles are not allowed.
    const struct { std::set<int32_t> unsupported; int32_t format; int32_t colorSpace; bool swizzles; int32_t expected; } cases[] = {
        {{}, kRFloat, 0, true, 18},
        {{VK_FORMAT_R32_SFLOAT}, kRFloat, 0, true, 15},
        {{VK_FORMAT_R32_SFLOAT, VK_FORMAT_R16_SFLOAT}, kRFloat, 0, true, 16},
        {{VK_FORMAT_R32_SFLOAT, VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16G16_SFLOAT}, kRFloat, 0, true, 17},
        {{VK_FORMAT_R32_SFLOAT, VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT}, kRFloat, 0, true, 0},
        {{VK_FORMAT_BC1_RGB_UNORM_BLOCK}, kDXT1, 0, true, 4},
        {{}, kARGB16, 1, true, 4},
        {{}, kARGB32, 0, false, 4},
        {{}, kARGB32, 0, true, 5},
        {{}, 0, 0, true, 0},
    };
    for (const auto& c : cases)
    {
        Query(c.unsupported);
        EXPECT_EQ(FindSupportedTextureFormat(c.format, c.colorSpace, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, c.swizzles), c.expected)
            << c.format << " in colour space " << c.colorSpace;
    }
    EXPECT_EQ(GetTextureFormatVkInfo(4, 1).format, VK_FORMAT_R8G8B8A8_SRGB);
    // A format without an sRGB form is looked up linear.
    EXPECT_EQ(GetTextureFormatVkInfo(15, 1).format, VK_FORMAT_R16_SFLOAT);
    const TextureFormatVkInfo argb = GetTextureFormatVkInfo(kARGB32, 0);
    // Alpha is stored in the first channel, so sampled red has to come from G and sampled alpha
    // from R.
    EXPECT_EQ(argb.swizzle.r, VK_COMPONENT_SWIZZLE_G);
    EXPECT_EQ(argb.swizzle.a, VK_COMPONENT_SWIZZLE_R);
    // This format works only through its swizzle, which agrees with the fallback to 4 above when
    // swizzles are refused.
    EXPECT_EQ(GetTextureFormatVkFormat(kARGB32, 0).withoutSwizzle, VK_FORMAT_UNDEFINED);
}

TEST_F(VulkanFormatTables, AdapterAdjustments)
{
    // With only A2R10G10B10 missing, A2B10G10R10 takes its place in both colour spaces.
    Query({VK_FORMAT_A2R10G10B10_UNORM_PACK32});
    EXPECT_EQ(RenderTextureVkFormat(8, 0), VK_FORMAT_A2B10G10R10_UNORM_PACK32);
    EXPECT_EQ(RenderTextureVkFormat(8, 1), VK_FORMAT_A2B10G10R10_UNORM_PACK32);
    Query({VK_FORMAT_A2R10G10B10_UNORM_PACK32, VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_B10G11R11_UFLOAT_PACK32}, 0x13B5);
    // The replacement is used only if the adapter supports it; with both missing the original
    // format stays.
    EXPECT_EQ(RenderTextureVkFormat(8, 0), VK_FORMAT_A2R10G10B10_UNORM_PACK32);
    // The fake reported no features at all for this format, so the blend bit seen here was added
    // for the given vendor id. It is added for optimal tiling only, as the next check shows.
    EXPECT_TRUE(VkFormatSupportsFeatures(VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT));
    EXPECT_FALSE(VkFormatSupportsFeatures(VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_IMAGE_TILING_LINEAR, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT));
    // Record 0 is never queried.
    EXPECT_FALSE(VkFormatSupportsFeatures(VK_FORMAT_UNDEFINED, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
}

TEST_F(VulkanFormatTables, BlitsRefuseDepthAndStencilFormats)
{
    // Every format has every feature here, so a refusal below comes from the depth or stencil
    // aspect and not from a missing blit bit.
    Query({});
    EXPECT_TRUE(CanBlitBetweenFormats(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_FALSE(CanBlitBetweenFormats(VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_FALSE(CanBlitBetweenFormats(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_S8_UINT));
    // Depth and stencil data may still be blitted when source and destination formats are the
    // same.
    EXPECT_TRUE(CanBlitBetweenFormats(VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT));
}

TEST(VulkanFormats, MipExtentsAndRegionSizes)
{
    // Width 100 shifted down by 3 gives 12. Height 1 would shift to 0 and is raised to the BC1
    // block height of 4, while depth stays at 1.
    const Extent3D mip = Extent3D::MipExtent(Extent3D{100, 1, 1}, VK_FORMAT_BC1_RGB_UNORM_BLOCK, 3);
    EXPECT_EQ(mip.width, 12u);
    EXPECT_EQ(mip.height, 4u);
    EXPECT_EQ(mip.depth, 1u);
    // Sizes count whole blocks: 5 by 5 texels of BC1 need 2 by 2 blocks of 8 bytes, so 32, and a
    // single ASTC texel still costs a full 16-byte block. Uncompressed 3 by 5 at 4 bytes gives 60.
    const struct { VkFormat format; uint32_t width, height; uint64_t bytes; } cases[] = {
        {VK_FORMAT_BC4_UNORM_BLOCK, 1, 1, 8}, {VK_FORMAT_ASTC_12x12_SRGB_BLOCK, 1, 1, 16}, {VK_FORMAT_BC4_UNORM_BLOCK, 4, 4, 8},
        {VK_FORMAT_BC5_UNORM_BLOCK, 4, 4, 16}, {VK_FORMAT_R8G8B8A8_UNORM, 3, 5, 60}, {VK_FORMAT_BC1_RGB_UNORM_BLOCK, 5, 5, 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetVkFormatRegionSize(c.format, c.width, c.height, 1), c.bytes) << c.format;
}

TEST(VulkanFormats, DepthFormats)
{
    // The depth lookups read the global caps, so an instance must exist before them. The checks
    // use EXPECT so that a failure still reaches the destroy call at the end.
    CreateGraphicsCapsInstance();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.vk.defaultDepthFormat = VK_FORMAT_D24_UNORM_S8_UINT;
    caps.vk.depthStencilFormatSampleable = false;
    EXPECT_EQ(DepthVkFormat(0, false), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(DepthVkFormat(1, false), VK_FORMAT_D16_UNORM);
    // Asking for the same depth with the flag set drops to D16 while the default format cannot be
    // sampled; once it can, the default is returned.
    EXPECT_EQ(DepthVkFormat(2, true), VK_FORMAT_D16_UNORM);
    EXPECT_EQ(DepthVkFormat(2, false), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(RenderTextureVkFormat(1, 0), VK_FORMAT_D24_UNORM_S8_UINT);
    caps.vk.depthStencilFormatSampleable = true;
    EXPECT_EQ(DepthVkFormat(2, true), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_TRUE(VkFormatIsDepthStencil(VK_FORMAT_D32_SFLOAT_S8_UINT));
    EXPECT_FALSE(VkFormatHasStencil(VK_FORMAT_D32_SFLOAT));
    DestroyGraphicsCapsInstance();
}

TEST(VulkanFormats, VertexAttributeFormats)
{
    EXPECT_EQ(VertexFormatToVkFormat(0, 3), VK_FORMAT_R32G32B32_SFLOAT);
    EXPECT_EQ(VertexFormatToVkFormat(2, 4), VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(VertexFormatToVkFormat(12, 1), VK_FORMAT_R32_SINT);
    // 12 is the last vertex format and 4 the largest component count; one past either gives
    // UNDEFINED.
    EXPECT_EQ(VertexFormatToVkFormat(13, 1), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(VertexFormatToVkFormat(0, 5), VK_FORMAT_UNDEFINED);
}

TEST(VulkanFormats, FormatInfoTable)
{
    // In a fresh process: the feature words are zero until a device fills them.
    ChildResult result = RunTestInFreshProcess("VulkanFreshProcess.FeatureWordsStartZero", {});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The table is indexed directly by VkFormat value, 0 to 184, so a missing or extra record
    // would shift or cut off the rest.
    static_assert(sizeof(VKFormatInfoTable) / sizeof(VKFormatInfoTable[0]) == 185);
    const VKFormatInfo& undefined = VKFormatInfoTable[0];
    EXPECT_TRUE(undefined.blockWidth == 0 && undefined.blockHeight == 0 && undefined.blockBytes == 0 &&
        undefined.componentCount == 0 && undefined.aspectKind == 0 && undefined.numericFormat == 0);
    // The numeric column is a set of bits: D24S8 at 129 has 10, which is 2 for the normalised
    // depth plus 8 for the integer stencil. Its neighbour 130 has 72, 64 for float depth plus 8,
    // and 5 bytes from 4 plus 1. Row 159 has a 5 by 4 block, which would expose swapped width and
    // height.
    const struct { int32_t format; uint8_t width, height, bytes, components, aspect; uint16_t numeric; } rows[] = {
        {1, 1, 1, 1, 2, 0, 2}, {2, 1, 1, 2, 4, 0, 2}, {4, 1, 1, 2, 3, 0, 2}, {9, 1, 1, 1, 1, 0, 2}, {10, 1, 1, 1, 1, 0, 4},
        {11, 1, 1, 1, 1, 0, 128}, {12, 1, 1, 1, 1, 0, 0}, {13, 1, 1, 1, 1, 0, 8}, {14, 1, 1, 1, 1, 0, 16}, {15, 1, 1, 1, 1, 0, 1},
        {37, 1, 1, 4, 4, 0, 2}, {76, 1, 1, 2, 1, 0, 64}, {122, 1, 1, 4, 3, 0, 32}, {124, 1, 1, 2, 1, 1, 2},
        {125, 1, 1, 4, 1, 1, 2}, {127, 1, 1, 1, 1, 2, 8}, {128, 1, 1, 3, 2, 3, 10}, {129, 1, 1, 4, 2, 3, 10},
        {130, 1, 1, 5, 2, 3, 72}, {131, 4, 4, 8, 3, 4, 2}, {139, 4, 4, 8, 1, 4, 2}, {143, 4, 4, 16, 3, 4, 32},
        {146, 4, 4, 16, 4, 4, 1}, {153, 4, 4, 8, 1, 4, 2}, {159, 5, 4, 16, 4, 4, 2}, {184, 12, 12, 16, 4, 4, 1},
        {91, 1, 1, 8, 4, 0, 2}, {121, 1, 1, 32, 4, 0, 64},
    };
    for (const auto& row : rows)
    {
        const VKFormatInfo& info = VKFormatInfoTable[row.format];
        EXPECT_EQ(info.blockWidth, row.width) << row.format;
        EXPECT_EQ(info.blockHeight, row.height) << row.format;
        EXPECT_EQ(info.blockBytes, row.bytes) << row.format;
        EXPECT_EQ(info.componentCount, row.components) << row.format;
        EXPECT_EQ(info.aspectKind, row.aspect) << row.format;
        EXPECT_EQ(info.numericFormat, row.numeric) << row.format;
    }
    // Every SSCALED format carries no numeric bit.
    for (int32_t format : {12, 19, 26, 33, 40, 47, 54, 61, 67, 73, 80, 87, 94})
        EXPECT_EQ(VKFormatInfoTable[format].numericFormat, 0) << format;
}

TEST(VulkanFreshProcess, FeatureWordsStartZero)
{
    // In an ordinary run other tests may already have filled the words in this process, so the
    // check only means something in the child.
    if (!IsFreshProcessChild())
        GTEST_SKIP() << "runs in the child of VulkanFormats.FormatInfoTable";
    for (const VKFormatInfo& info : VKFormatInfoTable)
        EXPECT_TRUE(info.linearTilingFeatures == 0 && info.optimalTilingFeatures == 0 && info.bufferFeatures == 0);
}
