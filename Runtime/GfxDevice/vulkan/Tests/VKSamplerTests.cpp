/*
 * Tests how sampler settings become a packed key, how the key becomes a VkSamplerCreateInfo, and
 * how VKImageManager caches samplers and textures. The key tests need no device, while the fixture
 * builds a buffer allocator and an image manager on a real context. Some tests replace
 * vkCreateSampler for a while to count calls or to make them fail. The last test follows a texture
 * from its settings through its image to the sampler it ends up with, which depends on what the
 * image's format supports.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Atomic because the counting function may run on several threads at once.
std::atomic<int> s_SamplersCreated{0};
// Has to be set before CountingCreateSampler is put in place, since that function calls through
// it.
PFN_vkCreateSampler s_RealCreateSampler = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL CountingCreateSampler(VkDevice device, const VkSamplerCreateInfo* info, const VkAllocationCallbacks* callbacks, VkSampler* sampler)
{
    ++s_SamplersCreated;
    return s_RealCreateSampler(device, info, callbacks, sampler);
}
VKAPI_ATTR VkResult VKAPI_CALL FailingCreateSampler(VkDevice, const VkSamplerCreateInfo*, const VkAllocationCallbacks*, VkSampler*)
{
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}

// The defaults describe a bilinear, repeating sampler without comparison. Fields not set here,
// such as the mip bias, keep the values SamplerDesc gives them.
SamplerKey Key(int32_t anisotropy, int32_t filter = 1, int32_t wrap = 0, int32_t compare = 2)
{
    SamplerDesc desc;
    desc.anisotropy = anisotropy;
    desc.filter = filter;
    desc.wrapU = desc.wrapV = desc.wrapW = wrap;
    desc.compareMode = compare;
    return PackSamplerKey(desc);
}

// A capabilities record that exists for the test only when none did before.
class ScopedCaps
{
public:
    // The check runs in the initializer, before the record is created. Made afterwards it would
    // find a record every time, and the destructor would never remove the one made here.
    ScopedCaps() : m_Existed(GetGraphicsCapsPtr() != nullptr) { CreateGraphicsCapsInstance(); }
    ~ScopedCaps()
    {
        if (!m_Existed)
            DestroyGraphicsCapsInstance();
    }
    GraphicsCaps& Get() { return GetGraphicsCaps(); }

private:
    bool m_Existed;
};

class SamplersOnLavapipe : public VulkanContextOnLavapipe
{
protected:
    void SetUp() override
    {
        VulkanContextOnLavapipe::SetUp();
        // Without a context the members keep their initial values: the null pointers make the
        // deletes in TearDown do nothing, and m_MapExisted stays true.
        if (m_Context == nullptr)
            return;
        m_MapExisted = TextureIdMap::Exists();
        TextureIdMap::Initialize();
        m_Buffers = new VKBufferAllocator(m_Context->physicalDevice, m_Context->device, nullptr);
        m_Images = new VKImageManager(m_Context->physicalDevice, m_Context->device, *m_Buffers, nullptr);
    }
    void TearDown() override
    {
        // The image manager was built on a reference to the buffer allocator, so it goes first.
        // Both go before the base class takes down the context whose device they use.
        delete m_Images;
        delete m_Buffers;
        if (m_Context != nullptr && !m_MapExisted)
            TextureIdMap::Cleanup();
        VulkanContextOnLavapipe::TearDown();
    }

    // Starts as true so that a SetUp that returned early leads to no cleanup of a map it did not
    // initialize.
    bool m_MapExisted = true;
    VKBufferAllocator* m_Buffers = nullptr;
    VKImageManager* m_Images = nullptr;
};
}

TEST(VKSamplerKey, PacksEveryFieldAndBuildsTheCreateInfo)
{
    SamplerDesc desc;
    // Too large for the eight bits of its field. It must come out as 0xFF and leave the filter
    // bits above it alone.
    desc.anisotropy = 0x1FF;
    desc.filter = 2;
    desc.compareMode = 0;
    desc.wrapU = 1;
    desc.wrapV = 2;
    desc.wrapW = 3;
    desc.mipBias = -0.5f;
    const SamplerKey key = PackSamplerKey(desc);
    // The low half holds anisotropy in bits 0 to 7, then two bits each for the filter at 8, the
    // comparison at 10 and the three wrap modes at 12, 14 and 16. The high half is the bit pattern
    // of the mip bias, 0xBF000000 for -0.5f.
    EXPECT_EQ(key & 0xFFFFFFFFu, 0xFF | 2u << 8 | 0u << 10 | 1u << 12 | 2u << 14 | 3u << 16);
    EXPECT_EQ(uint32_t(key >> 32), 0xBF000000u);

    ScopedCaps caps;
    caps.Get().maxAnisotropy = 8;
    struct Case
    {
        int32_t anisotropy;
        float max;
        VkBool32 enabled;
    };
    // With a device limit of 8, a request for 16 is cut to 8 and 4 passes unchanged. Requests of 1
    // and 0 both give 1.0 with anisotropic filtering switched off.
    for (const Case& c : {Case{16, 8.0f, VK_TRUE}, Case{4, 4.0f, VK_TRUE}, Case{1, 1.0f, VK_FALSE}, Case{0, 1.0f, VK_FALSE}})
    {
        VkSamplerCreateInfo info;
        const SamplerKey k = Key(c.anisotropy);
        BuildSamplerCreateInfo(&info, &k);
        EXPECT_EQ(info.maxAnisotropy, c.max) << c.anisotropy;
        EXPECT_EQ(info.anisotropyEnable, c.enabled) << c.anisotropy;
    }

    VkSamplerCreateInfo info;
    const SamplerKey bilinear = Key(1, 1, 0, 2);
    BuildSamplerCreateInfo(&info, &bilinear);
    EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(info.compareEnable, VK_FALSE);
    // Comparison mode 0 turns the depth comparison on, while mode 2 above leaves it off.
    const SamplerKey comparing = Key(1, 0, 0, 0);
    BuildSamplerCreateInfo(&info, &comparing);
    EXPECT_EQ(info.magFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(info.compareEnable, VK_TRUE);
    EXPECT_EQ(info.compareOp, VK_COMPARE_OP_GREATER);
    // The largest finite float, so the sampler sets no practical upper bound on the mip level.
    EXPECT_EQ(info.maxLod, 3.4028235e38f);
}

TEST(VKSamplerKey, MirrorOnceFallsBackToMirroredRepeatWithoutTheExtension)
{
    // The fallback rewrites this entry of a table shared by the whole program. It is put back at
    // the end so that other tests see the mode they expect.
    const VkSamplerAddressMode saved = kSamplerAddressModes[3];
    const SamplerKey key = Key(1, 1, 3);
    VkSamplerCreateInfo info;
    ApplyMirrorOnceFallback(true);
    BuildSamplerCreateInfo(&info, &key);
    EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    // The key stays the same; the create info differs because the table is read anew on each
    // build. A sampler built before the switch would keep its old mode.
    ApplyMirrorOnceFallback(false);
    BuildSamplerCreateInfo(&info, &key);
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    kSamplerAddressModes[3] = saved;
}

TEST_F(SamplersOnLavapipe, ThreadsAskingOneNewKeyShareOneSampler)
{
    // Read before the replacement below. Read after it, this would be the counting function
    // itself, which would then call itself without end.
    s_RealCreateSampler = vkCreateSampler;
    s_SamplersCreated = 0;
    ScopedVulkanFunction<PFN_vkCreateSampler> create(vkCreateSampler, &CountingCreateSampler);
    const SamplerKey key = Key(1, 0, 1);
    // Sized in advance, so each thread writes an element of its own and the vector never moves
    // under them.
    std::vector<VKSampler*> answers(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = m_Images->GetSampler(key); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(s_SamplersCreated.load(), 1);
    ASSERT_NE(answers[0], nullptr);
    for (VKSampler* sampler : answers)
        EXPECT_EQ(sampler, answers[0]);
    EXPECT_NE(answers[0]->GetHandle(), VK_NULL_HANDLE);

    // Many distinct keys grow the map past its first 32 buckets; every one is still found.
    std::vector<VKSampler*> many;
    // Steps of 0.25 are exact in a float, so the second loop packs the same 40 distinct keys
    // again.
    for (int32_t bias = 0; bias < 40; ++bias)
    {
        SamplerDesc desc;
        desc.mipBias = float(bias) * 0.25f;
        many.push_back(m_Images->GetSampler(PackSamplerKey(desc)));
    }
    for (int32_t bias = 0; bias < 40; ++bias)
    {
        SamplerDesc desc;
        desc.mipBias = float(bias) * 0.25f;
        // Growth may move the map's entries but not the samplers, whose addresses callers keep.
        EXPECT_EQ(m_Images->GetSampler(PackSamplerKey(desc)), many[size_t(bias)]);
    }
}

TEST_F(SamplersOnLavapipe, RefusedSamplerIsNotCached)
{
    const SamplerKey key = Key(1, 2, 2);
    ConsoleCapture console;
    {
        // The failing function is in place only within this block, so the second request for the
        // same key reaches the driver.
        ScopedVulkanFunction<PFN_vkCreateSampler> create(vkCreateSampler, &FailingCreateSampler);
        EXPECT_EQ(m_Images->GetSampler(key), nullptr);
    }
    EXPECT_EQ(console.Count("Vulkan error"), 1u) << console.All();
    // Had the null answer been stored under the key, this call would return it again instead of
    // trying once more.
    VKSampler* sampler = m_Images->GetSampler(key);
    ASSERT_NE(sampler, nullptr);
    EXPECT_NE(sampler->GetHandle(), VK_NULL_HANDLE);
}

TEST_F(SamplersOnLavapipe, InlineAndDefaultSamplers)
{
    EXPECT_NE(m_Images->GetDefaultSampler(), nullptr);
    // Filter value 3 has no sampler of its own and shares the one for 0.
    EXPECT_EQ(m_Images->GetInlineSampler(3), m_Images->GetInlineSampler(0));
    VKSampler* comparing = m_Images->GetInlineSampler(0x100);
    ASSERT_NE(comparing, nullptr);
    // The bit 0x100 asks for comparison. With no filter bits set, the result is a point-filtered,
    // repeating sampler with comparison mode 0.
    EXPECT_EQ(comparing->GetKey(), Key(1, 0, 0, 0));
    // Bilinear repeat without comparison is the default sampler's state.
    EXPECT_EQ(m_Images->GetInlineSampler(1), m_Images->GetDefaultSampler());
}

TEST_F(SamplersOnLavapipe, TextureIdsReservedCreatedAndDeleted)
{
    // A reserved id has no texture, and GetOrCreateTexture does not make one for it either.
    // Deleting the id also ends the reservation.
    m_Images->ReserveTextureId(7);
    EXPECT_EQ(m_Images->FindTexture(7), nullptr);
    EXPECT_EQ(m_Images->GetOrCreateTexture(7), nullptr);
    m_Images->DeleteTexture(7);
    EXPECT_EQ(TextureIdMap::Query(7), nullptr);
    // Id 0 stands for no texture, so nothing is created for it.
    EXPECT_EQ(m_Images->GetOrCreateTexture(0), nullptr);

    VKTexture* first = m_Images->GetOrCreateTexture(8);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_Images->GetOrCreateTexture(8), first);
    EXPECT_EQ(m_Images->FindTexture(8), first);
    m_Images->DeleteTexture(8);
    EXPECT_EQ(m_Images->FindTexture(8), nullptr);

    // The two pointers serve only as distinct addresses. The first registration of an id stays,
    // and the second does not replace it.
    m_Images->RegisterComputeBuffer(3, this);
    m_Images->RegisterComputeBuffer(3, m_Images);
    EXPECT_EQ(m_Images->FindComputeBuffer(3), this);
    m_Images->UnregisterComputeBuffer(3);
    EXPECT_EQ(m_Images->FindComputeBuffer(3), nullptr);
}

TEST_F(SamplersOnLavapipe, RacingCreatorsOfOneIdEndWithOneTexture)
{
    // Whether both threads find the id missing at the same moment is a matter of chance, so the
    // race is run 50 times, with a new id from 9 to 58 in each round.
    for (int round = 0; round < 50; ++round)
    {
        const int32_t id = 9 + round;
        VKTexture* answers[2] = {};
        std::thread a([&] { answers[0] = m_Images->GetOrCreateTexture(id); });
        std::thread b([&] { answers[1] = m_Images->GetOrCreateTexture(id); });
        a.join();
        b.join();
        ASSERT_NE(answers[0], nullptr);
        EXPECT_EQ(answers[0], answers[1]);
        EXPECT_EQ(m_Images->FindTexture(id), answers[0]);
        // The loser's texture was freed; deleting the winner frees the last one (the leak
        // checker of the sanitizer flavour sees any other).
        m_Images->DeleteTexture(id);
    }
}

TEST_F(SamplersOnLavapipe, LinearFilteringFallsToPointOnAFormatThatCannotBeFilteredLinearly)
{
    if (m_Context == nullptr)
        return;
    // Integer formats are never filtered linearly in Vulkan.
    ASSERT_FALSE(VkFormatSupportsFeatures(VK_FORMAT_R32_SINT, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT));
    ASSERT_FALSE(VkFormatSupportsFeatures(VK_FORMAT_D16_UNORM, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT));
    const struct
    {
        // Each row gives a format and the settings asked for, followed by the filter expected
        // after the format has been taken into account.
        VkFormat format;
        int32_t filter;
        int32_t compareMode;   // 0 compares depths
        int32_t sampled;       // the filter of the sampler once the texture has its image
    } cases[] = {{VK_FORMAT_R8G8B8A8_UNORM, 1, 2, 1}, {VK_FORMAT_R8G8B8A8_UNORM, 2, 2, 2}, {VK_FORMAT_R32_SINT, 0, 2, 0}, {VK_FORMAT_R32_SINT, 1, 2, 0},
        {VK_FORMAT_R32_SINT, 2, 2, 0}, {VK_FORMAT_D16_UNORM, 1, 2, 0},
        // A shadow map's comparison results are filtered linearly whatever its format's features.
        {VK_FORMAT_D16_UNORM, 1, 0, 1}};
    int32_t id = 100;
    for (const auto& item : cases)
    {
        VKTexture* texture = m_Images->GetOrCreateTexture(id);
        ASSERT_NE(texture, nullptr);
        // Never given settings: the device's default sampler serves it.
        texture->UpdateSampler();
        EXPECT_EQ(texture->GetSampler(), nullptr);
        SamplerDesc desc;
        desc.filter = item.filter;
        desc.compareMode = item.compareMode;
        texture->SetSamplerKey(PackSamplerKey(desc));
        texture->UpdateSampler();
        ASSERT_NE(texture->GetSampler(), nullptr);
        // Bits 8 and 9 of the key hold the filter. With no image there is no format to check, so
        // the filter asked for stands.
        EXPECT_EQ(int32_t((texture->GetSampler()->GetKey() >> 8) & 3), item.filter) << "without an image, format " << item.format;
        const VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT | (item.format == VK_FORMAT_D16_UNORM ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : 0);
        texture->SetImage(
            m_Images->CreateImage(2, 1, Extent3D{4, 4, 1}, item.format, 1, usage, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED));
        ASSERT_NE(texture->GetImage(), nullptr);
        // SetImage alone does not choose the sampler again; this call does, now that the format is
        // known. For D16 with filter 1 it gives 0 without comparison and keeps 1 with it.
        texture->UpdateSampler();
        EXPECT_EQ(int32_t((texture->GetSampler()->GetKey() >> 8) & 3), item.sampled)
            << "format " << item.format << ", filter " << item.filter << ", comparison " << item.compareMode;
        m_Images->DeleteTexture(id++);
    }
}
