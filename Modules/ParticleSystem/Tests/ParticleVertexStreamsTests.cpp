// Vertex layouts from stream lists: channels, strides, packed texture-coordinate slots, noise
// requests, the mesh's UV sets, the list every layout is built from, and the batching hash.
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <vector>
#include <xxhash.h>

namespace
{
ParticleVertexStreamList ListOf(std::vector<uint8_t> codes)
{
    // Codes are copied in the order given, duplicates included. An empty vector passes a count of
    // 0.
    ParticleVertexStreamList list;
    SetVertexStreamList(list, codes.data(), int(codes.size()));
    return list;
}

// Takes the raw codes through MakeEffectiveVertexStreams before the layout is built, so a test
// sees Position added and repeated fixed codes dropped even when its own list is not tidy. Without
// a mesh, BuildParticleVertexLayout gets null.
ParticleVertexLayout LayoutOf(std::vector<uint8_t> codes, const MeshVertexLayoutInput* mesh = nullptr)
{
    ParticleVertexStreamList effective;
    MakeEffectiveVertexStreams(ListOf(codes), effective);
    ParticleVertexLayout layout;
    BuildParticleVertexLayout(effective, mesh, layout);
    return layout;
}

// What a case expects of one entry of layout.channels. The index is also the bit that entry takes
// in channelMask.
struct Channel
{
    int channel;
    uint8_t format;
    uint8_t dimension;
};
} // namespace

TEST(ParticleVertexLayout, ChannelsAndStrides)
{
    struct Case
    {
        const char* label;
        std::vector<uint8_t> codes;
        uint16_t stride, extraBytes, uvSets;
        std::vector<Channel> channels;
        bool noiseSum, noiseSample;
    };
    // Strides add up by stream: the default billboard is 12 + 12 + 4 + 8 = 36, where the 8 packed
    // UV bytes are extraBytes. In the straddling case UV, code 34 and code 20 take 2 + 4 + 1 = 7
    // floats: channel 3 is filled with 4, so code 34 is cut in the middle, and channel 4 gets the
    // other 3. Tangent has channel 7 to itself and adds no extra bytes.
    const Case cases[] = {
        {"default billboard", {0, 1, 3, 4}, 36, 8, 1, {{0, 0, 3}, {1, 0, 3}, {2, 2, 4}, {3, 0, 2}}, false, false},
        {"position and noise sum", {0, 41}, 24, 12, 0, {{0, 0, 3}, {3, 0, 3}}, true, false},
        {"noise sample", {0, 42}, 16, 4, 0, {{0, 0, 3}, {3, 0, 1}}, false, true},
        {"a stream straddling two slots", {0, 3, 4, 34, 20}, 44, 28, 1, {{0, 0, 3}, {2, 2, 4}, {3, 0, 4}, {4, 0, 3}}, false, false},
        {"tangent", {0, 2}, 28, 0, 0, {{0, 0, 3}, {7, 0, 4}}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const ParticleVertexLayout layout = LayoutOf(c.codes);
        EXPECT_EQ(layout.stride, c.stride);
        EXPECT_EQ(layout.extraStreamBytes, c.extraBytes);
        EXPECT_EQ(layout.uvSetCount, c.uvSets);
        EXPECT_EQ(layout.requestNoiseSum, c.noiseSum);
        EXPECT_EQ(layout.requestNoiseSample, c.noiseSample);
        uint32_t mask = 0;
        for (const Channel& ch : c.channels)
        {
            mask |= 1u << ch.channel;
            EXPECT_EQ(layout.channels[ch.channel].format, ch.format) << "channel " << ch.channel;
            EXPECT_EQ(layout.channels[ch.channel].dimension, ch.dimension) << "channel " << ch.channel;
        }
        // Compared for equality with the mask of the listed channels, so a channel the case does
        // not list fails too.
        EXPECT_EQ(layout.channelMask, mask);
    }
}

TEST(ParticleVertexLayout, SlotsPastTheFourthDescribeTheLastChannelAgain)
{
    std::vector<uint8_t> codes = {kVertexStreamPosition};
    codes.insert(codes.end(), 20, kVertexStreamSpeed);
    // Twenty Speed floats are 80 bytes, or five slots of four, but only channels 3 to 6 take
    // packed data. The mask 0x79 is bits 0, 3, 4, 5 and 6: the fifth slot adds to the stride yet
    // sets no new bit.
    const ParticleVertexLayout layout = LayoutOf(codes);
    EXPECT_EQ(layout.extraStreamBytes, 80);
    EXPECT_EQ(layout.stride, 92);
    EXPECT_EQ(layout.channelMask, 0x79u);
    EXPECT_EQ(layout.channels[6].dimension, 4);
}

TEST(ParticleVertexLayout, MeshUvSetsWithoutCustomStreams)
{
    // Position, Normal, Color, Tangent and UV sets 0 and 1: set 1 has four floats, the others two.
    const MeshVertexLayoutInput mesh{true, 0x3u};
    const ParticleVertexLayout layout = LayoutOf({0, 1, 3, 2}, &mesh);
    // Position, Normal, Color and Tangent take 12 + 12 + 4 + 16 = 44 bytes, and the six UV floats
    // another 24.
    EXPECT_EQ(layout.stride, 68);
    EXPECT_EQ(layout.uvSetCount, 2);
    EXPECT_EQ(layout.channels[3].dimension, 2);
    EXPECT_EQ(layout.channels[4].dimension, 4);
}

TEST(ParticleVertexLayout, UnknownCodeIsReportedOnEveryBuildAndSkipped)
{
    LogCapture log;
    for (int build = 0; build < 2; ++build)
    {
        const ParticleVertexLayout layout = LayoutOf({0, 60, 3});
        EXPECT_EQ(layout.stride, 16);
    }
    // One message per build: a warning that was held back after the first would give 1 here. The
    // stride of 16 is Position and Color alone, so the unknown code takes no space.
    EXPECT_EQ(log.Count("Unexpected Particle System vertex stream (60)"), 2u);
}

TEST(ParticleVertexLayout, EffectiveListAlwaysHoldsPositionAndEachFixedChannelOnce)
{
    struct Case
    {
        const char* label;
        std::vector<uint8_t> configured;
        std::vector<uint8_t> effective;
        uint16_t stride;
    };
    // Position goes to the front if it is absent, and a fixed code keeps its first place while
    // later copies go. Packed codes are data for texture-coordinate slots, so two copies of code
    // 20 stay and each adds 4 bytes: 12 + 4 + 4 = 20.
    const Case cases[] = {
        {"colour and UV only", {3, 4}, {0, 3, 4}, 24},
        {"empty", {}, {0}, 12},
        {"repeated fixed codes", {0, 3, 0, 1, 3, 1, 4}, {0, 3, 1, 4}, 36},
        {"a packed code may repeat", {0, 20, 20}, {0, 20, 20}, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ParticleVertexStreamList effective;
        MakeEffectiveVertexStreams(ListOf(c.configured), effective);
        ASSERT_EQ(GetVertexStreamCount(effective), int(c.effective.size()));
        for (size_t i = 0; i < c.effective.size(); ++i)
            EXPECT_EQ(effective.codes[i], c.effective[i]);
        ParticleVertexLayout layout;
        BuildParticleVertexLayout(effective, nullptr, layout);
        EXPECT_EQ(layout.stride, c.stride);
    }
    // A full list without Position keeps Position and drops its last code.
    std::vector<uint8_t> full(kMaxParticleVertexStreams, kVertexStreamSpeed);
    ParticleVertexStreamList effective;
    MakeEffectiveVertexStreams(ListOf(full), effective);
    EXPECT_EQ(GetVertexStreamCount(effective), kMaxParticleVertexStreams);
    EXPECT_EQ(effective.codes[0], kVertexStreamPosition);
}

TEST(ParticleVertexLayout, HashIsXxh32OfTheWholeList)
{
    const ParticleVertexStreamList list = ListOf({0, 3, 4, 34});
    // 46 bytes are hashed although four codes were set, so the bytes behind the last code count as
    // well. They must hold the same values in equal lists, or equal lists would hash differently.
    EXPECT_EQ(ComputeVertexStreamsHash(list), XXH32(list.codes, 46, 0x8F37154Bu));
    EXPECT_NE(ComputeVertexStreamsHash(list), ComputeVertexStreamsHash(ListOf({0, 3, 4, 33})));
}
