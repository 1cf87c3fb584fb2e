// The stencil bits of the light pre-pass path: which layers get channels, the bits a light tests,
// the base pass's reference per object and each light's draws by bake kind.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Deferred/LightPrePassStencil.h"

namespace
{
// Zeroing the whole struct first makes the culling mask the single input that can change a result
// here; the cast to void* keeps the compiler from objecting to memset on a class type.
ActiveLight LightWithMask(uint32_t cullingMask)
{
    ActiveLight light;
    std::memset(static_cast<void*>(&light), 0, sizeof(light));
    light.cullingMask = cullingMask;
    return light;
}

// Starts from all ones and clears one bit per listed layer, so AllBut({3}) is 0xFFFFFFF7. A layer
// must lie in 0 to 31, as a wider shift of a 32-bit value is undefined.
uint32_t AllBut(std::initializer_list<int> layers)
{
    uint32_t mask = 0xFFFFFFFFu;
    for (int layer : layers)
        mask &= ~(1u << layer);
    return mask;
}

TEST(LayerStencilChannels, TheFirstFourExcludedLayersGetChannelsThreeToZero)
{
    // Five layers excluded by two lights; a light with mask 0 lights nothing and takes no part.
    const std::vector<ActiveLight> lights = {LightWithMask(AllBut({3, 9, 20})), LightWithMask(AllBut({7, 12})), LightWithMask(0)};
    const uint32_t excluded = GetLayersExcludedByLights(lights.data(), uint32_t(lights.size()));
    EXPECT_EQ(excluded, (1u << 3) | (1u << 7) | (1u << 9) | (1u << 12) | (1u << 20));
    LayerStencilChannels channels;
    BuildLayerStencilChannels(excluded, channels);
    // The count covers layer 20 too, although it gets no channel: five layers are excluded and
    // four channels exist.
    EXPECT_EQ(channels.excludedCount, 5);
    EXPECT_EQ(channels.excludedLayers, excluded);
    for (int layer = 0; layer < 32; ++layer)
    {
        // Channels are handed out downwards as layers ascend: 3 takes channel 3, 7 takes 2, 9
        // takes 1 and 12 takes 0, which leaves none for 20.
        const int expected = layer == 3 ? 3 : layer == 7 ? 2 : layer == 9 ? 1 : layer == 12 ? 0 : kNoStencilChannel;
        EXPECT_EQ(channels.channel[layer], expected) << "layer " << layer;
    }
}

TEST(LayerStencilChannels, NoLightsOrOnlyEmptyMasksExcludeNothing)
{
    EXPECT_EQ(GetLayersExcludedByLights(nullptr, 0), 0u);
    const ActiveLight empty = LightWithMask(0);
    EXPECT_EQ(GetLayersExcludedByLights(&empty, 1), 0u);
}

TEST(LightStencilLayerBits, OnlyMissingLayersWithAChannelCount)
{
    LayerStencilChannels channels;
    BuildLayerStencilChannels((1u << 3) | (1u << 7) | (1u << 9) | (1u << 12) | (1u << 20), channels);
    struct Case
    {
        const char* name;
        uint32_t mask;
        uint32_t bits;
    };
    // Channel n stands for bit 1 << n. Missing layers 7 and 12 means channels 2 and 0, so 4 + 1 =
    // 5; missing everything gives 8 + 4 + 2 + 1 = 15, to which layer 20 adds nothing.
    const Case cases[] = {
        {"all ones", 0xFFFFFFFFu, 0u},
        {"misses layer 3", AllBut({3}), 8u},
        {"misses layers 7 and 12", AllBut({7, 12}), 4u | 1u},
        {"misses layer 20 only, which has no channel", AllBut({20}), 0u},
        {"misses an unexcluded layer", AllBut({5}), 0u},
        {"misses everything", 0u, 15u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLightStencilLayerBits(c.mask, channels), c.bits) << c.name;
}

TEST(BasePassStencilReference, BitsByLightmapShadowDistanceAndLayer)
{
    LayerStencilChannels channels;
    BuildLayerStencilChannels((1u << 3) | (1u << 7), channels);
    struct Case
    {
        bool lit;
        bool inShadowDistance;
        int32_t layer;
        uint32_t reference;
    };
    // Each reference starts at 128. A false lit adds 64, being outside the shadow distance adds
    // 32, and a layer with a channel adds that channel's bit, so the fourth case is 128 + 64 + 32
    // + 8 = 232. Layers -1 and 32 lie outside the range and must add nothing, like layer 31, which
    // has no channel.
    const Case cases[] = {
        {true, true, 0, 128},
        {false, true, 0, 128 + 64},
        {true, false, 0, 128 + 32},
        {false, false, 3, 128 + 64 + 32 + 8},
        {true, true, 7, 128 + 4},
        {true, true, 31, 128},
        {true, true, -1, 128},
        {true, true, 32, 128},
    };
    for (const Case& c : cases)
    {
        const uint32_t reference = GetBasePassStencilReference(c.lit, c.inShadowDistance, c.layer, channels);
        EXPECT_EQ(reference, c.reference) << "lit " << c.lit << " in distance " << c.inShadowDistance << " layer " << c.layer;
        // The base pass never writes the light-volume bit.
        EXPECT_EQ(reference & ~kBasePassStencilWriteMask, 0u);
    }
    // 0xEF is all eight bits except 16, the bit that the volume cases of the light passes test
    // for.
    EXPECT_EQ(kBasePassStencilWriteMask, 0xEFu);
}

TEST(LightStencilPasses, ReferencesAndReadMasksByBakeKind)
{
    struct Case
    {
        int32_t bakeKind;
        uint32_t layerBits;
        bool volume;
        std::vector<LightStencilPass> expected;
    };
    // Layer bits join the read mask but not the reference, so the light asks for them to be zero.
    // With bits 8 and 2 an object on channel 3 holds 128 + 8 = 136, and 136 & 138 is 136, not the
    // reference 128.
    const Case cases[] = {
        {0, 0, false, {{128, 128}}},
        {1, 0, false, {{192, 192}}},
        {2, 0, false, {{192, 128}, {128, 128}}},
        {0, 8 | 2, false, {{128, 128 | 8 | 2}}},
        {2, 1, false, {{192, 129}, {128, 129}}},
        // After the light-volume pre-pass the volume bit (16) joins reference and read mask.
        {0, 0, true, {{144, 144}}},
        {0, 4, true, {{144, 148}}},
    };
    for (const Case& c : cases)
    {
        LightStencilPass passes[2];
        const int32_t count = GetLightStencilPasses(c.bakeKind, c.layerBits, c.volume, passes);
        // The size must stop the case when it differs, because the loop below indexes the expected
        // list by the returned count.
        ASSERT_EQ(size_t(count), c.expected.size()) << "bake kind " << c.bakeKind;
        for (int32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(passes[i].reference, c.expected[i].reference) << "bake kind " << c.bakeKind << " pass " << i;
            EXPECT_EQ(passes[i].readMask, c.expected[i].readMask) << "bake kind " << c.bakeKind << " pass " << i;
        }
    }
}
}
