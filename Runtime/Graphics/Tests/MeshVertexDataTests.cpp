/*
 * Checks how VertexData lays out channels in streams, and what happens to its bytes when the
 * layout, vertex count or formats change. The tests pass a vertex count, channels to add, channels
 * to remove, stream masks and formats to UpdateLayout or Resize, then compare offsets, strides and
 * contents with figures worked out by hand. Several make successive calls on one object, so later
 * expectations build on the state left by earlier ones. The remaining tests cover channel copies,
 * views over outside memory, single-stream layout helpers and name lookups.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <cstdint>
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{
const StreamMasks kAllInStreamZero = {kChannelMaskAll, 0, 0, 0};

// Owns its block for the test's length.
struct ScopedVertexData : VertexData
{
    // Runs on an early return from a failed ASSERT as well, so the block is released on that path
    // too.
    ~ScopedVertexData() { Deallocate(); }
};

// Needs an allocated block. As 7 is odd, any 256 consecutive bytes all differ, so shifted data
// shows up in a comparison.
void FillPattern(VertexData& data)
{
    for (uint64_t i = 0; i < data.GetDataSize(); ++i)
        data.GetData()[i] = uint8_t(i * 7 + 1);
}
}

TEST(MeshVertexData, OneStreamLayoutPacksChannelsInOrder)
{
    ScopedVertexData data;
    // 0x0B has bits 0, 1 and 3 set: position (12 bytes), normal (12) and first texture coordinate
    // (8). That gives offsets 0, 12 and 24, a stride of 32 and 320 bytes for ten vertices.
    data.UpdateLayout(10, 0x0B, 0, kAllInStreamZero, GetDefaultChannelFormats());
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex).offset, 0);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).offset, 12);
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).offset, 24);
    EXPECT_EQ(data.GetStream(0).stride, 32);
    EXPECT_EQ(data.GetVertexSize(), 32u);
    EXPECT_EQ(data.GetDataSize(), 320u);
    EXPECT_EQ(data.GetChannelMask(), 0x0Bu);
    EXPECT_TRUE(data.GetFloatLayoutFlag());
}

TEST(MeshVertexData, SecondStreamStartsAtSixteenByteBoundaryAndBlockIsZeroedAndPadded)
{
    ScopedVertexData data;
    // The empty second word does not pull the colours forward: they stay in stream 2, though just
    // two streams are active.
    const StreamMasks masks = {kChannelMaskVertex, 0, kChannelMaskColor, 0};
    data.Resize(5, kChannelMaskVertex | kChannelMaskColor, 0, masks, GetDefaultChannelFormats());
    EXPECT_EQ(data.GetStream(1).stride, 0) << "an empty mask word takes no room";
    // Five positions take 60 bytes, rounded up to 64 for the next stream. Five colours add 20,
    // giving 84 in total with no rounding after the last stream.
    EXPECT_EQ(data.GetStream(2).offset, 64u);
    EXPECT_EQ(data.GetDataSize(), 84u);
    EXPECT_EQ(data.GetActiveStreamCount(), 2);
    EXPECT_EQ(data.GetChannelStream(kShaderChannelColor), 2);
    ASSERT_NE(data.GetData(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetData()) % 32, 0u);
    // Reads 16 bytes beyond the 84 of GetDataSize(), since the block carries zeroed padding that
    // the size does not count.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(data.GetData()[i], 0) << i;
}

TEST(MeshVertexData, ChannelRulesOfTheLayout)
{
    ScopedVertexData data;
    ChannelFormats formats;
    // Works on a copy because one entry is changed below, while the defaults serve the other
    // tests.
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    // A channel no stream mask holds stays absent with four zero bytes.
    const StreamMasks onlyPosition = {kChannelMaskVertex, 0, 0, 0};
    data.UpdateLayout(4, kChannelMaskVertex | kChannelMaskNormal, 0, onlyPosition, formats);
    EXPECT_EQ(data.GetChannelMask(), uint32_t(kChannelMaskVertex));
    EXPECT_EQ(std::memcmp(&data.GetChannel(kShaderChannelNormal), "\0\0\0\0", 4), 0);
    // A kept channel keeps its format even when another is passed for it.
    formats[kShaderChannelVertex] = ChannelFormat{kChannelFormatFloat16, 4};
    // Adds and removes nothing, so the position is a kept channel and the Float16 entry passed for
    // it has no effect.
    data.UpdateLayout(4, 0, 0, kAllInStreamZero, formats);
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex).format, kChannelFormatFloat);
    // Removed and added in the same call: kept, with the format given.
    data.UpdateLayout(4, kChannelMaskVertex, kChannelMaskVertex, kAllInStreamZero, formats);
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex).format, kChannelFormatFloat16);
    // One channel in another format is enough to clear the flag.
    EXPECT_FALSE(data.GetFloatLayoutFlag());
}

TEST(MeshVertexData, ResizeOfOneStreamKeepsBytesAndZeroesTheRest)
{
    ScopedVertexData data;
    data.Resize(10, kChannelMaskVertex, 0, kAllInStreamZero, GetDefaultChannelFormats());
    FillPattern(data);
    // Ten positions of 12 bytes. The bytes are saved outside the object because Resize may replace
    // the block they came from.
    uint8_t before[120];
    std::memcpy(before, data.GetData(), sizeof(before));
    data.Resize(20, 0, 0, kAllInStreamZero, GetDefaultChannelFormats());
    EXPECT_EQ(std::memcmp(before, data.GetData(), sizeof(before)), 0);
    // From the end of the old data through the new 240 bytes and the 16 bytes of padding after
    // them.
    for (uint64_t i = 120; i < data.GetDataSize() + 16; ++i)
        ASSERT_EQ(data.GetData()[i], 0) << i;
    data.Resize(10, 0, 0, kAllInStreamZero, GetDefaultChannelFormats());
    EXPECT_EQ(std::memcmp(before, data.GetData(), sizeof(before)), 0);
    // A count of zero leaves no block at all, so callers must expect a null pointer.
    data.Resize(0, 0, 0, kAllInStreamZero, GetDefaultChannelFormats());
    EXPECT_EQ(data.GetData(), nullptr);
}

TEST(MeshVertexData, ResizeConvertsAChangedFormatAndZeroesAnAddedChannel)
{
    ScopedVertexData data;
    data.Resize(3, kChannelMaskVertex, 0, kAllInStreamZero, GetDefaultChannelFormats());
    float* positions = reinterpret_cast<float*>(data.GetData());
    for (int i = 0; i < 9; ++i)
        positions[i] = float(i) * 0.5f;
    ChannelFormats formats;
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    formats[kShaderChannelVertex] = ChannelFormat{kChannelFormatFloat16, 4};
    // Position is in both the add and the remove mask, which is what lets its format change. It
    // shrinks from 12 to 8 bytes, so the new normal starts at offset 8 and the stride is 20. The
    // old positions pointer must not be used after this call.
    data.Resize(3, kChannelMaskVertex | kChannelMaskNormal, kChannelMaskVertex, kAllInStreamZero, formats);
    ASSERT_EQ(data.GetChannel(kShaderChannelVertex).format, kChannelFormatFloat16);
    const uint8_t* vertex = data.GetData();
    for (int v = 0; v < 3; ++v, vertex += data.GetStream(0).stride)
    {
        uint16_t half[4];
        std::memcpy(half, vertex, 8);
        // The source had three components, so w is supplied by the conversion: 0x3C00 is 1.0 as a
        // half.
        EXPECT_EQ(half[3], 0x3C00) << "position w pads with 1";
        float normal[3];
        std::memcpy(normal, vertex + 8, 12);
        EXPECT_EQ(normal[0], 0.0f);
        EXPECT_EQ(normal[2], 0.0f);
    }
}

TEST(MeshVertexData, CopiesAndViews)
{
    ScopedVertexData source;
    source.Resize(4, kChannelMaskVertex | kChannelMaskColor, 0, kAllInStreamZero, GetDefaultChannelFormats());
    FillPattern(source);
    ScopedVertexData full;
    // With all channels copied the layouts agree, so the blocks can be compared byte for byte.
    VertexData::CopyChannels(full, source, source.GetChannelMask(), kMemVertexData);
    ASSERT_EQ(full.GetDataSize(), source.GetDataSize());
    EXPECT_EQ(std::memcmp(full.GetData(), source.GetData(), source.GetDataSize()), 0);
    ScopedVertexData colours;
    // The result is packed anew: four colours of 4 bytes make 16, and the first one comes from
    // offset 12 of the source vertex, behind the position.
    VertexData::CopyChannels(colours, source, kChannelMaskColor, kMemVertexData);
    ASSERT_EQ(colours.GetDataSize(), 16u);
    EXPECT_EQ(std::memcmp(colours.GetData(), source.GetData() + 12, 4), 0);

    float values[6] = {1, 2, 3, 4, 5, 6};
    // A plain VertexData, not the scoped type, because the memory is the local array and must not
    // be deallocated.
    VertexData view;
    VertexData::InitSingleChannelView(view, values, 2, kShaderChannelNormal, ChannelFormat{kChannelFormatFloat, 3});
    EXPECT_EQ(view.GetStream(0).stride, 12);
    EXPECT_EQ(view.GetDataSize(), 24u);
    EXPECT_EQ(view.GetChannelPointer(kShaderChannelNormal), reinterpret_cast<uint8_t*>(values));
}

TEST(MeshVertexData, SingleStreamLayoutHelpers)
{
    uint32_t offsets[kShaderChannelCount] = {};
    // 0x8B selects bits 0, 1, 3 and 7, so the sizes are 12 + 12 + 8 + 16 = 48 and the tangent
    // starts at 32.
    EXPECT_EQ(ComputeSingleStreamOffsets(0x8B, GetDefaultChannelFormats(), offsets), 48u);
    EXPECT_EQ(offsets[kShaderChannelTangent], 32u);
    ChannelFormats halves;
    std::memcpy(halves, GetDefaultChannelFormats(), sizeof(halves));
    halves[kShaderChannelNormal] = ChannelFormat{kChannelFormatFloat16, 4};
    ChannelInfo channels[kShaderChannelCount] = {};
    // Each mask takes its formats from the table passed beside it: the Float x 3 position uses 12
    // bytes and the Float16 x 4 normal 8, hence 20.
    EXPECT_EQ(BuildMergedSingleStreamChannelLayout(kChannelMaskVertex, GetDefaultChannelFormats(), kChannelMaskNormal, halves, channels), 20u);
    EXPECT_EQ(channels[kShaderChannelNormal].format, kChannelFormatFloat16);
    EXPECT_EQ(channels[kShaderChannelNormal].offset, 12);
}

TEST(MeshVertexData, ChannelAndFormatNames)
{
    struct Case { const char* name; int channel; };
    // The lookup is case-sensitive, and the first texture coordinate is known as "texcoord"
    // without a digit; names that are not recognised give -1.
    const Case cases[] = {{"texcoord", 3}, {"texcoord0", -1}, {"Vertex", -1}, {"vertex", 0}, {"tangent", 7}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetShaderChannelFromName(c.name), c.channel) << c.name;
    EXPECT_STREQ(GetVertexFormatName(kChannelFormatSNorm16), "SNorm16");
    EXPECT_EQ(GetVertexFormatSize(kChannelFormatUInt16), 2u);
}
