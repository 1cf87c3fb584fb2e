/*
 * Checks the index and vertex work behind dynamic batching: index runs are rebased, strips
 * stitched, quads split, channel layouts accepted or refused, and vertices transformed into a
 * packed output. Most tests call the free functions on small arrays whose results can be worked
 * out by hand. The long-run test computes its expected floats with RowSum and compares bytes, and
 * the last test sends two meshes through a recording device and reads back the chunk draw.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"

namespace
{
std::vector<uint16_t> Indices(const uint16_t* data, uint32_t count) { return std::vector<uint16_t>(data, data + count); }

TEST(BatchIndices, AreRebasedOntoTheChunk)
{
    const uint16_t source[3] = {10, 11, 12};
    uint16_t out[3];
    // Each index loses the mesh's first vertex and gains the chunk's vertex base: 10 - 10 + 4 = 4,
    // and likewise 5 and 6.
    EXPECT_EQ(3u, AppendBatchIndices(out, source, 3, 10, 4, false));
    EXPECT_EQ(std::vector<uint16_t>({4, 5, 6}), Indices(out, 3));
}

TEST(BatchIndices, AStripAfterAnotherIsStitchedAndAnOddOneEvened)
{
    const uint16_t first[4] = {0, 1, 2, 3};
    const uint16_t second[5] = {0, 1, 2, 3, 4};
    uint16_t out[16];
    uint32_t written = AppendBatchIndices(out, first, 4, 0, 0, true);
    EXPECT_EQ(StitchedStripIndexCount(4, true), written);
    // The second strip is written directly behind the first, since stitching repeats the index
    // that stands just before it.
    const uint32_t more = AppendBatchIndices(out + written, second, 5, 0, 4, true);
    EXPECT_EQ(8u, more);
    EXPECT_EQ(StitchedStripIndexCount(5, false), more);
    // The previous strip's last index (3) and the new one's first (4) join the two through
    // triangles without area. The five rebased indices follow, and the last is doubled so that the
    // count stays even and a further strip keeps its winding: 2 + 5 + 1 = 8.
    EXPECT_EQ(std::vector<uint16_t>({3, 4, 4, 5, 6, 7, 8, 8}), Indices(out + written, more));
}

TEST(BatchIndices, TheOffsetVariantWritesNothingForNoIndices)
{
    const uint16_t block[4] = {9, 9, 7, 8};
    uint16_t out[2] = {1, 1};
    // Even in strip mode an empty run must add no joining or evening indices.
    EXPECT_EQ(0u, AppendBatchIndices(out, block, 4, 0, 7, 0, true));
    // The 4 is an offset in bytes, two 16-bit indices into the block, so 7 and 8 are read and
    // become 0 and 1 once the first vertex 7 is taken off.
    EXPECT_EQ(2u, AppendBatchIndices(out, block, 4, 2, 7, 0, false));
    EXPECT_EQ(std::vector<uint16_t>({0, 1}), Indices(out, 2));
}

TEST(BatchIndices, QuadsBecomeTwoTrianglesEach)
{
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint16_t out[12];
    EXPECT_EQ(12u, ExpandQuadIndices(out, quads, 8));
    // A quad a b c d becomes a b c and a c d, which keeps its winding; 8 indices are two quads and
    // give 12.
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), Indices(out, 12));
}

TEST(BatchChannels, GapsBetweenCopiedChannelsAreFilled)
{
    // Bits between the lowest and highest set one among 2 to 6 are filled: 0x48 has bits 3 and 6,
    // so 4 and 5 join them to make 0x78. Bits 0, 1 and 7 do not bound a gap: with 0x44 | 0x81 the
    // range 2 to 6 fills up while bit 1 stays clear.
    const struct { uint32_t mask, expected; } cases[] = {
        {0x48, 0x78}, {0x00, 0x00}, {0x83, 0x83}, {0x04, 0x04}, {0x44 | 0x81, 0x7C | 0x81}, {0x20, 0x20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, FillChannelMaskGaps(c.mask)) << std::hex << c.mask;
}

// Places the channel in stream 0. In these tests format 0 is float, 1 half and 2 byte, and the
// offset is in bytes.
ChannelInfo Channel(uint8_t offset, uint8_t format, uint8_t dimension) { return ChannelInfo{0, offset, format, dimension}; }

TEST(BatchChannels, LayoutsNeedFloatGeometryAndWordSizedTexCoords)
{
    struct Case
    {
        const char* what;
        int channel;
        ChannelInfo info;
        bool batchable;
    };
    // Position, normal and tangent go through float arithmetic, so halves are refused there.
    // Texture coordinates are only copied, and what counts is their size: two halves fill 4 bytes,
    // three take 6 and are no whole number of words.
    const Case cases[] = {
        {"float position", 0, Channel(0, 0, 3), true},
        {"half normal", 1, Channel(12, 1, 3), false},
        {"half tangent", 7, Channel(12, 1, 4), false},
        {"byte colour", 2, Channel(12, 2, 4), true},
        {"two half texcoords", 3, Channel(12, 1, 2), true},
        {"three half texcoords", 3, Channel(12, 1, 3), false},
    };
    for (const Case& c : cases)
    {
        ChannelInfo channels[kShaderChannelCount] = {};
        // A valid position goes in first so that the channel under test alone decides; a case for
        // channel 0 overwrites it.
        channels[0] = Channel(0, 0, 3);
        channels[c.channel] = c.info;
        EXPECT_EQ(c.batchable, IsLayoutDynamicBatchable(channels)) << c.what;
    }
    ChannelInfo a[kShaderChannelCount] = {}, b[kShaderChannelCount] = {};
    a[3] = Channel(12, 0, 2);
    b[3] = Channel(12, 1, 2);
    // The two layouts differ only in the format of channel 3. The mask limits the comparison, so
    // asking about channel 4, which is zeroed in both, finds no difference.
    EXPECT_FALSE(SameBatchChannelFormats(1u << 3, a, b));
    EXPECT_TRUE(SameBatchChannelFormats(1u << 4, a, b));
}

// Position, normal, byte colour, uv0, tangent in one stream: 56 bytes.
struct FullVertex
{
    // The fields stand in the order the transform writes its channels, so a packed output vertex
    // can be read back through this struct.
    float position[3];
    float normal[3];
    uint8_t color[4];
    float uv[2];
    float tangent[4];
};

// Describes data held in one stream without copying it, so the array must outlive the source. Mask
// 0x8F (bits 0 to 3 and 7) gets the whole FullVertex layout; another mask gets a float position at
// offset 0 and nothing else, and a caller that wants more channels fills them in itself.
BatchVertexSource SourceOf(const void* data, uint32_t mask, uint32_t stride)
{
    BatchVertexSource source = {};
    source.data = static_cast<const uint8_t*>(data);
    source.channelMask = mask;
    source.streams[0] = BatchVertexStream{0, stride};
    if (mask == 0x8F)
    {
        source.channels[0] = Channel(offsetof(FullVertex, position), 0, 3);
        source.channels[1] = Channel(offsetof(FullVertex, normal), 0, 3);
        source.channels[2] = Channel(offsetof(FullVertex, color), 2, 4);
        source.channels[3] = Channel(offsetof(FullVertex, uv), 0, 2);
        source.channels[7] = Channel(offsetof(FullVertex, tangent), 0, 4);
    }
    else
    {
        source.channels[0] = Channel(0, 0, 3);
    }
    return source;
}

TEST(BatchVertices, AreTransformedWithTheExtraChannelsCopied)
{
    FullVertex vertices[2] = {
        {{1, 2, 3}, {0, 1, 0}, {1, 2, 3, 4}, {0.25f, 0.5f}, {1, 0, 0, -1}},
        {{4, 5, 6}, {1, 0, 0}, {5, 6, 7, 8}, {0.75f, 1.0f}, {0, 0, 1, 1}},
    };
    const BatchVertexSource source = SourceOf(vertices, 0x8F, sizeof(FullVertex));
    Matrix4x4f m;
    m.SetTranslate(Vector3f(10, 0, 0));
    // 0x0C selects colour and uv0 (bits 2 and 3) as the channels to copy unchanged, next to the
    // transformed position, normal and tangent.
    ASSERT_TRUE(CanTransformBatchVertices(source, 0x0C, 0));
    EXPECT_EQ(sizeof(FullVertex), BatchVertexStride(source, 0x0C, 0));
    FullVertex out;
    // One vertex is taken, starting at index 1, so x becomes 4 + 10 = 14. Normal and tangent are
    // directions and ignore the translation, while the tangent's w is carried over.
    EXPECT_EQ(sizeof(FullVertex), TransformBatchVertices(reinterpret_cast<uint8_t*>(&out), m, source, 1, 1, 0, 0x0C));
    EXPECT_EQ(14.0f, out.position[0]);
    EXPECT_EQ(1.0f, out.normal[0]);
    EXPECT_EQ(0, memcmp(out.color, vertices[1].color, 4));
    EXPECT_EQ(0.75f, out.uv[0]);
    EXPECT_EQ(1.0f, out.tangent[2]);
    EXPECT_EQ(1.0f, out.tangent[3]);
}

TEST(BatchVertices, MissingChannelsTheDeviceDefaultsAreWritten)
{
    const float positions[3] = {1, 2, 3};
    const BatchVertexSource source = SourceOf(positions, 0x01, 12);
    const uint32_t flags = kBatchDefaultNormal | kBatchDefaultColor | kBatchDefaultTexCoord0 | kBatchDefaultTangent;
    // The source holds only a position; the four flags add normal, colour, uv0 and tangent, which
    // makes 52 bytes a vertex.
    ASSERT_EQ(12u + 12 + 4 + 8 + 16, BatchVertexStride(source, 0x0C, flags));
    Matrix4x4f m;
    m.SetIdentity();
    uint8_t out[52];
    TransformBatchVertices(out, m, source, 1, 0, flags, 0x0C);
    // Seen as 13 floats, the vertex has its position at 0, normal at 3, colour at 6, uv0 at 7 and
    // tangent at 9. The colour is four bytes and no float, so it is read separately from byte 24.
    float f[13];
    memcpy(f, out, sizeof(f));
    EXPECT_EQ(1.0f, f[5]);   // the synthesised normal is the z axis
    uint32_t color;
    memcpy(&color, out + 24, 4);
    EXPECT_EQ(0xFFFFFFFFu, color);
    EXPECT_EQ(0.0f, f[7]);
    EXPECT_EQ(0.0f, f[8]);
    EXPECT_EQ(1.0f, f[9]);   // the synthesised tangent is the x axis
    EXPECT_EQ(1.0f, f[12]);
}

TEST(BatchVertices, ADefaultedFirstTexCoordCannotPrecedeCopiedOnes)
{
    FullVertex vertex = {};
    BatchVertexSource source = SourceOf(&vertex, 0x8F, sizeof(FullVertex));
    // The default uv0 would have to be made up between colour and uv1, which are both copied, so
    // the source is refused with that flag and accepted without it.
    source.channelMask = 0x01 | 0x04 | 0x10;   // colour and uv1, no uv0
    source.channels[4] = Channel(offsetof(FullVertex, uv), 0, 2);
    // SourceOf described uv0 for the full mask; clearing the entry makes the channel absent in the
    // layout as well as in the mask.
    source.channels[3] = ChannelInfo();
    EXPECT_FALSE(CanTransformBatchVertices(source, 0x1C, kBatchDefaultTexCoord0));
    EXPECT_TRUE(CanTransformBatchVertices(source, 0x1C, 0));
}

TEST(BatchVertices, RenormalisedNormalsHaveUnitLength)
{
    FullVertex vertex = {{0, 0, 0}, {0, 1, 0}, {}, {}, {1, 0, 0, 1}};
    const BatchVertexSource source = SourceOf(&vertex, 0x8F, sizeof(FullVertex));
    Matrix4x4f m;
    m.SetScale(Vector3f(3, 3, 3));
    FullVertex out;
    TransformBatchVertices(reinterpret_cast<uint8_t*>(&out), m, source, 1, 0, kBatchRenormalizeNormals, 0x0C);
    // The scale stretches both vectors to length 3. The flag brings the normal back to 1 but does
    // not touch the tangent.
    EXPECT_FLOAT_EQ(1.0f, out.normal[1]);
    EXPECT_FLOAT_EQ(3.0f, out.tangent[0]);
}

// The sums in the order every transform path keeps: ((m0 x + m1 y) + m2 z) + m3.
float RowSum(const Matrix4x4f& m, int row, const float* v, bool point)
{
    // Float sums round differently in another order, so the translation is added last and apart.
    // Directions skip it instead of adding 0, because -0 + 0 gives +0 and the bytes would differ.
    const float sum = m.Get(row, 0) * v[0] + m.Get(row, 1) * v[1] + m.Get(row, 2) * v[2];
    return point ? sum + m.Get(row, 3) : sum;
}

// Runs long enough for the blocked paths and their remainders, in the layouts they specialise and
// the ones they leave to the plain loop: every float equals the plain sums bit for bit (-0 kept),
// and nothing is written past the last vertex.
TEST(BatchVertices, LongRunsEqualThePlainSumsBitForBit)
{
    struct Layout
    {
        const char* what;
        uint32_t stride;
        int normal, uv, tangent;   // float offsets, -1 when absent
    };
    // The 28-byte layout has an unused seventh word, so its input stride differs from the 24 bytes
    // written; the others are packed.
    const Layout layouts[] = {
        {"packed position and normal", 24, 3, -1, -1},
        {"position and normal with padding", 28, 3, -1, -1},
        {"position, normal and uv", 32, 3, 6, -1},
        {"position, normal and tangent", 40, 3, -1, 6},
        {"position only", 12, -1, -1, -1},
    };
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.5f, -2.25f, 3.125f), Quaternionf(0.1f, 0.7f, -0.3f, 0.64f), Vector3f(1.3f, 0.7f, 2.1f));
    for (const Layout& layout : layouts)
    {
        // 7, 8 and 9 lie around a block of eight, 17 leaves one vertex after two such blocks, and
        // 200 gives a long run.
        for (uint32_t count : {1u, 7u, 8u, 9u, 17u, 200u})
        {
            const uint32_t words = layout.stride / 4;
            const uint32_t first = 3;   // the run starts inside the mesh
            std::vector<float> in(size_t(first + count) * words);
            // A repeatable pattern of mixed signs: i = 1 gives (37 - 50) * 0.173, and i = 5 gives
            // -0. The remainder is made an int before 50 is taken off, since an unsigned value
            // would wrap around.
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = (i % 7 == 5) ? -0.0f : float(int(i * 37 % 101) - 50) * 0.173f;
            BatchVertexSource source = {};
            source.data = reinterpret_cast<const uint8_t*>(in.data());
            source.streams[0] = BatchVertexStream{0, layout.stride};
            source.channelMask = 1u;
            source.channels[0] = Channel(0, 0, 3);
            if (layout.normal >= 0)
            {
                source.channelMask |= 1u << 1;
                source.channels[1] = Channel(uint8_t(layout.normal * 4), 0, 3);
            }
            if (layout.uv >= 0)
            {
                source.channelMask |= 1u << 3;
                source.channels[3] = Channel(uint8_t(layout.uv * 4), 0, 2);
            }
            if (layout.tangent >= 0)
            {
                source.channelMask |= 1u << 7;
                source.channels[7] = Channel(uint8_t(layout.tangent * 4), 0, 4);
            }
            // 0x08 copies uv0 where the layout has it. The output drops padding, so its word count
            // can be smaller than the input's.
            const uint32_t outWords = BatchVertexStride(source, 0x08, 0) / 4;
            const float kGuard = 12345.0f;
            // The whole output starts as the guard value, so a float left unwritten shows up as
            // well as one written into the four spare places at the end.
            std::vector<float> out(size_t(count) * outWords + 4, kGuard);
            EXPECT_EQ(size_t(count) * outWords * 4, TransformBatchVertices(reinterpret_cast<uint8_t*>(out.data()), m, source, count, first, 0, 0x08));
            std::vector<float> expected;
            // Expected floats follow the output's channel order: position, normal, uv0, tangent.
            for (uint32_t v = 0; v < count; ++v)
            {
                const float* vertex = in.data() + size_t(first + v) * words;
                for (int row = 0; row < 3; ++row)
                    expected.push_back(RowSum(m, row, vertex, true));
                if (layout.normal >= 0)
                    for (int row = 0; row < 3; ++row)
                        expected.push_back(RowSum(m, row, vertex + layout.normal, false));
                if (layout.uv >= 0)
                    expected.insert(expected.end(), vertex + layout.uv, vertex + layout.uv + 2);
                if (layout.tangent >= 0)
                {
                    for (int row = 0; row < 3; ++row)
                        expected.push_back(RowSum(m, row, vertex + layout.tangent, false));
                    // The tangent's w is a sign and not a coordinate, so it is copied and takes no
                    // part in the sums.
                    expected.push_back(vertex[layout.tangent + 3]);
                }
            }
            for (int g = 0; g < 4; ++g)
                expected.push_back(kGuard);
            ASSERT_EQ(expected.size(), out.size()) << layout.what;
            // Bytes are compared because == takes -0 and +0 for equal. The guards are part of both
            // arrays, so this check covers writes past the end too.
            EXPECT_EQ(0, memcmp(expected.data(), out.data(), out.size() * sizeof(float))) << layout.what << ", " << count << " vertices";
        }
    }
}

class DeviceStripBatching : public RecordingDeviceTest
{
};

TEST_F(DeviceStripBatching, StripsAreStitchedInOneChunk)
{
    const float positions[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const DynamicBatchSource source = {reinterpret_cast<const uint8_t*>(positions), 12, -1, -1};
    const uint16_t strip[3] = {0, 1, 2};
    Matrix4x4f identity;
    identity.SetIdentity();
    device->BeginDynamicBatching(1, 12, 12, nullptr, 16, 32, kPrimitiveTriangleStrip);
    device->DynamicBatchMesh(source, identity, 0, 3, strip, 3);
    device->DynamicBatchMesh(source, identity, 0, 3, strip, 3);
    device->EndDynamicBatching(0);
    ASSERT_EQ(1u, device->ChunkDraws().size());
    const RecordedChunkDraw& draw = device->ChunkDraws()[0];
    // The first strip is evened to 0 1 2 2. The second starts at vertex 3: it is joined by 2 3,
    // then comes 3 4 5 and a doubled 5, which makes 4 + 6 = 10 indices. The recorded array may be
    // longer, so only indexCount entries are compared.
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 2, 2, 3, 3, 4, 5, 5}), std::vector<uint16_t>(draw.indices.begin(), draw.indices.begin() + draw.indexCount));
    // Each mesh adds its own three vertices, even though both use the same source.
    EXPECT_EQ(6u, draw.vertexCount);
}
}
