/*
 * Checks how channel formats map to vertex type codes, how layouts are built from stream
 * descriptions and read back, and how near-equal vertices are welded. The layout tests go from one
 * code per channel to masks and formats, then from channel records back to codes. The welding
 * tests pass either a list of raw channel pointers or a VertexData, and read the old indices that
 * were kept and, for each old vertex, its new index.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexDataTypes.h"
#include "Runtime/Graphics/Mesh/VertexWelding.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
std::vector<uint32_t> Values(const dynamic_array<uint32_t>& list)
{
    return std::vector<uint32_t>(list.begin(), list.end());
}

// Zeroes the description first, so a channel that is not listed keeps code 0, which the layout
// builder treats as absent.
VertexStreamDescription Stream(std::initializer_list<std::pair<int, int32_t>> channels)
{
    VertexStreamDescription stream = {};
    for (const auto& [channel, code] : channels)
        stream.code[channel] = code;
    return stream;
}
}

TEST(VertexDataTypes, ConvertBothWays)
{
    const ChannelFormat color = VertexDataTypeToFormat(kVertexDataColor32);
    EXPECT_EQ(color.format, kChannelFormatColor);
    EXPECT_EQ(color.dimension, 4);
    struct Case { ChannelFormat pair; int32_t type; };
    // A colour counts as Color32 at dimension 3 too, though the way back gives 4, and a float of
    // dimension 0 means no channel. Neither is an error, so the log stays empty.
    const Case cases[] = {
        {{kChannelFormatColor, 3}, kVertexDataColor32}, {{kChannelFormatFloat, 0}, kVertexDataNone},
        {{kChannelFormatFloat, 3}, kVertexDataFloat3}, {{kChannelFormatFloat16, 2}, kVertexDataHalf2},
        {{kChannelFormatFloat16, 4}, kVertexDataHalf4},
    };
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(FormatToVertexDataType(c.pair), c.type) << int(c.pair.format) << "x" << int(c.pair.dimension);
    EXPECT_EQ(log.Entries().size(), 0u);

    // No code matches five floats, three halves or four normalised bytes. Each lookup falls back
    // to kVertexDataNone and logs once, hence the count of 3.
    const ChannelFormat unmatched[] = {{kChannelFormatFloat, 5}, {kChannelFormatFloat16, 3}, {kChannelFormatUNorm8, 4}};
    for (const ChannelFormat& pair : unmatched)
        EXPECT_EQ(FormatToVertexDataType(pair), kVertexDataNone);
    EXPECT_EQ(log.Count("Format does not match a VertexDataType"), 3u);
    EXPECT_EQ(VertexDataTypeToFormat(8).dimension, 0);
    EXPECT_EQ(VertexDataTypeToFormat(-1).dimension, 0);
    EXPECT_EQ(log.Count("Unknown VertexDataType"), 2u);
}

TEST(VertexDataTypes, LayoutFromStreams)
{
    const VertexStreamDescription streams[2] = {
        Stream({{kShaderChannelVertex, kVertexDataFloat3}, {kShaderChannelNormal, kVertexDataHalf4}}),
        Stream({{kShaderChannelColor, kVertexDataColor32}, {kShaderChannelTexCoord1, kVertexDataFloat2}}),
    };
    // The masks start at 7 so that leftover bits would show. The first stream gives bits 0 and 1,
    // 0x3; the second gives bits 2 and 4, 0x4 + 0x10 = 0x14.
    uint32_t masks[2] = {7, 7};
    ChannelFormats formats;
    ASSERT_TRUE(BuildVertexLayoutFromStreams(streams, 2, masks, formats));
    EXPECT_EQ(masks[0], 0x3u);
    EXPECT_EQ(masks[1], 0x14u);
    EXPECT_EQ(formats[kShaderChannelNormal].format, kChannelFormatFloat16);
    EXPECT_EQ(formats[kShaderChannelTexCoord1].dimension, 2);
    EXPECT_EQ(formats[kShaderChannelTexCoord0].dimension, 0);
}

TEST(VertexDataTypes, LayoutFromStreamsRefusals)
{
    const VertexStreamDescription positions = Stream({{kShaderChannelVertex, kVertexDataFloat3}, {kShaderChannelNormal, kVertexDataFloat3}});
    struct Case { const char* message; std::vector<VertexStreamDescription> streams; int count; };
    // The count alone fails in the first two rows; the stream passed with count 0 is valid in
    // itself. Half4 positions are refused although they have enough components, because the rule
    // asks for full floats.
    const Case cases[] = {
        {"Invalid number of vertex streams", {positions, positions, positions, positions, positions}, 5},
        {"Invalid number of vertex streams", {positions}, 0},
        {"Channel was already defined in another vertex stream: normal", {positions, Stream({{kShaderChannelNormal, kVertexDataFloat3}})}, 2},
        {"Vertex layout requires Float3 or Float4 positions", {Stream({{kShaderChannelVertex, kVertexDataFloat2}})}, 1},
        {"Vertex layout requires Float3 or Float4 positions", {Stream({{kShaderChannelVertex, kVertexDataHalf4}})}, 1},
        {"Vertex layout requires Float3 or Float4 positions", {Stream({{kShaderChannelNormal, kVertexDataFloat3}})}, 1},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        uint32_t masks[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        ChannelFormats formats;
        // Junk in formats shows that the verdict does not rely on the caller having cleared it.
        std::memset(formats, 0x55, sizeof(formats));
        EXPECT_FALSE(BuildVertexLayoutFromStreams(c.streams.data(), c.count, masks, formats)) << c.message;
        EXPECT_EQ(log.Count(c.message), 1u) << c.message;
        EXPECT_EQ(log.Entries().size(), 1u) << c.message;
        if (c.count == 5)
        {
            EXPECT_EQ(masks[0], 0xAAu) << "nothing written before the count is checked";
        }
    }
}

TEST(VertexDataTypes, StreamsOfALayout)
{
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    channels[kShaderChannelColor] = {2, 0, kChannelFormatColor, 4};
    // The tangent follows the 4-byte colour at offset 4 of stream 2. Nothing uses stream 1, yet
    // the result is 3: the highest used stream plus one, with stream 1 reported as empty.
    channels[kShaderChannelTangent] = {2, 4, kChannelFormatFloat16, 4};
    VertexStreamDescription streams[kMaxVertexStreams] = {};
    EXPECT_EQ(GetVertexStreamsLayout(channels, streams), 3);
    EXPECT_EQ(streams[0].code[kShaderChannelVertex], kVertexDataFloat3);
    EXPECT_EQ(streams[2].code[kShaderChannelColor], kVertexDataColor32);
    EXPECT_EQ(streams[2].code[kShaderChannelTangent], kVertexDataHalf4);
    for (int c = 0; c < kShaderChannelCount; ++c)
        EXPECT_EQ(streams[1].code[c], kVertexDataNone);
}

namespace
{
struct WeldVertex
{
    float position[3];
    uint8_t color[4];
};

// Positions go first because WeldVertices demands it. The channels hold pointers into vertices, so
// that vector must outlive them, and it must not be empty when colours are asked for, as element 0
// is accessed.
dynamic_array<WeldChannel> ChannelsOf(const std::vector<WeldVertex>& vertices, float epsilon, bool withColors)
{
    dynamic_array<WeldChannel> channels;
    channels.push_back({kWeldFloat, 3, vertices.data(), sizeof(WeldVertex), epsilon});
    if (withColors)
        channels.push_back({kWeldColorBytes, 4, &vertices[0].color, sizeof(WeldVertex), epsilon});
    return channels;
}
}

TEST(VertexWelding, ChannelListForm)
{
    struct Case
    {
        const char* what;
        std::vector<WeldVertex> vertices;
        bool withColors;
        std::vector<uint32_t> kept, remap;
    };
    // The limit of 0.5 is inclusive and applies to the distance over the three axes together:
    // (0.5, 0.01, 0) is about 0.5001 long and stays apart, though neither axis alone exceeds 0.5.
    // A NaN distance passes no comparison, so two NaN vertices do not even weld with each other.
    const Case cases[] = {
        {"0 and 2 equal", {{{0, 0, 0}, {}}, {{5, 0, 0}, {}}, {{0, 0, 0}, {}}}, false, {0, 1}, {0, 1, 0}},
        {"colour bytes differ", {{{1, 1, 1}, {1, 2, 3, 4}}, {{1, 1, 1}, {1, 2, 3, 5}}}, true, {0, 1}, {0, 1}},
        {"colour bytes equal", {{{1, 1, 1}, {1, 2, 3, 4}}, {{1, 1, 1}, {1, 2, 3, 4}}}, true, {0}, {0, 0}},
        {"exactly epsilon apart", {{{0, 0, 0}, {}}, {{0.5f, 0, 0}, {}}}, false, {0}, {0, 0}},
        {"just over epsilon", {{{0, 0, 0}, {}}, {{0.5f, 0.01f, 0}, {}}}, false, {0, 1}, {0, 1}},
        {"later equal vertex keeps the lowest index", {{{3, 0, 0}, {}}, {{0, 0, 0}, {}}, {{3, 0, 0}, {}}, {{0, 0, 0}, {}}}, false, {0, 1}, {0, 1, 0, 1}},
        {"NaN positions weld with nothing", {{{NAN, 0, 0}, {}}, {{NAN, 0, 0}, {}}, {{0, 0, 0}, {}}}, false, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        WeldResult result;
        WeldVertices(ChannelsOf(c.vertices, 0.5f, c.withColors), uint32_t(c.vertices.size()), result);
        EXPECT_EQ(Values(result.keptVertices), c.kept) << c.what;
        EXPECT_EQ(Values(result.remap), c.remap) << c.what;
    }
}

TEST(VertexWelding, FirstChannelMustBeThreeFloats)
{
    const float positions[6] = {0, 0, 0, 0, 0, 0};
    dynamic_array<WeldChannel> channels;
    channels.push_back({kWeldFloat, 2, positions, 8, 0.1f});
    WeldResult result;
    // A refused call must leave the result as it was, so 42 is still there afterwards. The later
    // call with an empty list shows that a missing first channel is refused too, even with no
    // vertices to weld.
    result.remap.push_back(42);
    LogCapture log;
    WeldVertices(channels, 3, result);
    EXPECT_EQ(log.Count("WeldVertices expects float3 positions as first channel"), 1u);
    EXPECT_EQ(Values(result.remap), std::vector<uint32_t>{42});
    dynamic_array<WeldChannel> none;
    WeldVertices(none, 0, result);
    EXPECT_EQ(log.Count("WeldVertices expects float3 positions as first channel"), 2u);
}

TEST(VertexWelding, VertexDataForm)
{
    // Positions and a Float16 normal: the normal cannot be compared and counts as equal.
    ChannelFormats formats = {};
    formats[kShaderChannelVertex] = {kChannelFormatFloat, 3};
    formats[kShaderChannelNormal] = {kChannelFormatFloat16, 4};
    const StreamMasks masks = {kChannelMaskVertex | kChannelMaskNormal, 0, 0, 0};
    VertexData data;
    data.Resize(3, kChannelMaskVertex | kChannelMaskNormal, 0, masks, formats);
    uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex);
    const float values[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0.001f}};
    // Positions and normals share stream 0, so consecutive positions lie a full stride apart
    // rather than 12 bytes.
    for (int i = 0; i < 3; ++i)
        std::memcpy(positions + i * data.GetChannelStride(kShaderChannelVertex), values[i], 12);
    uint16_t* normal1 = reinterpret_cast<uint16_t*>(data.GetChannelPointer(kShaderChannelNormal) + data.GetChannelStride(kShaderChannelNormal));
    normal1[0] = 0x3C00;

    {
        LogCapture log;
        WeldResult result;
        WeldVertices(data, nullptr, result, 0.01f);
        // Vertices 1 and 2 lie 0 and 0.001 from vertex 0, inside the limit of 0.01, so each gets
        // as far as the normal once: two messages.
        EXPECT_EQ(Values(result.remap), (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(log.Count("Unsupported channel type in WeldVertices"), 2u) << "one per comparison reaching the normal";
    }
    {
        // One word per vertex separates vertex 2; a shorter list is ignored.
        LogCapture log;
        dynamic_array<uint32_t> words;
        words.push_back(7);
        words.push_back(7);
        words.push_back(8);
        WeldResult result;
        // The words 7, 7, 8 have to match as well as the positions, so vertex 2 is kept and
        // becomes new vertex 1 although it lies within the limit.
        WeldVertices(data, &words, result, 0.01f);
        EXPECT_EQ(Values(result.remap), (std::vector<uint32_t>{0, 0, 1}));
        words.pop_back();
        WeldVertices(data, &words, result, 0.01f);
        EXPECT_EQ(Values(result.remap), (std::vector<uint32_t>{0, 0, 0}));
    }
    data.Deallocate();
}
