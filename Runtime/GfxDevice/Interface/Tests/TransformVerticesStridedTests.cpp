// The batched vertex transform: the destination layout for each flag, the synthesised channels,
// mirroring and the inverse normal matrix, checked against the plain loop where both apply.
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/Interface/TransformVerticesStrided.h"
#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
// A source vertex: position, normal, tangent, then two colour/uv words and a half word.
struct StridedSourceVertex
{
    float position[3];
    float normal[3];
    float tangent[4];
    uint32_t extra[3];
};
// Byte offsets into StridedSourceVertex: three floats end at 12, six at 24 and ten at 40; the
// whole vertex is 52 bytes.
const int32_t kStridedNormalOffset = 12;
const int32_t kStridedTangentOffset = 24;
const int32_t kStridedExtraOffset = 40;

Matrix4x4f StridedTestMatrix()
{
    // Rotation of 90 degrees about z, scale (2, 3, 4), translation (1, 2, 3).
    Matrix4x4f m;
    // Get takes row, then column. Column 0 turns x into y times 2 and column 1 turns y into x
    // times -3, so swapped axes or a transposed matrix change the results.
    m.SetIdentity();
    m.Get(0, 0) = 0;
    m.Get(1, 0) = 2;
    m.Get(0, 1) = -3;
    m.Get(1, 1) = 0;
    m.Get(2, 2) = 4;
    m.Get(0, 3) = 1;
    m.Get(1, 3) = 2;
    m.Get(2, 3) = 3;
    return m;
}

std::vector<StridedSourceVertex> StridedSourceVertices()
{
    std::vector<StridedSourceVertex> v(2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const float f = float(i + 1);
        v[i] = StridedSourceVertex{{f, 2 * f, 3 * f}, {0, 0, 1}, {1, 0, 0, -1}, {0xAABBCC00u + i, 0x11223300u + i, 0xDEADBEEFu}};
    }
    return v;
}

struct StridedRun
{
    bool normal;
    bool tangent;
    bool extra;
    int32_t extraSize;
};

// Takes the transform as a pointer so the batched version and the plain loop get identical input.
// An offset of -1 or a null extra pointer marks a channel as absent. The output has 8 floats
// beyond the expected size, filled with -999 like the rest, so a write too far can be seen.
std::vector<float> RunStrided(void (*transform)(float*, const Matrix4x4f&, int32_t, const uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, int32_t,
                                                int32_t, int32_t, uint32_t),
                              const Matrix4x4f& m, const StridedRun& run, int32_t flags, size_t floats)
{
    std::vector<StridedSourceVertex> source = StridedSourceVertices();
    std::vector<float> out(floats + 8, -999.0f);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source.data());
    transform(out.data(), m, int32_t(source.size()), bytes, run.normal ? kStridedNormalOffset : -1, run.tangent ? kStridedTangentOffset : -1,
              int32_t(sizeof(StridedSourceVertex)), run.extra ? bytes + kStridedExtraOffset : nullptr, int32_t(sizeof(StridedSourceVertex)), run.extraSize,
              flags, 0xFFFFFFFFu);
    return out;
}

// Copies the bits out, since colour words seen as floats can be NaN, which compares unequal even
// to itself.
uint32_t WordAt(const std::vector<float>& out, size_t index)
{
    uint32_t word;
    memcpy(&word, &out[index], 4);
    return word;
}
}

TEST(TransformVerticesStrided, PlainChannelsWriteTenFloatsAndTheExtraWordsPerVertex)
{
    const Matrix4x4f m = StridedTestMatrix();
    // Each vertex takes 3 position, 3 normal, 2 extra and 4 tangent floats, in that order: 12, and
    // 24 for two.
    const std::vector<float> out = RunStrided(&TransformVerticesStrided, m, {true, true, true, 8}, 0, 24);
    // Position (1, 2, 3) -> (1 - 6, 2 + 2, 3 + 12).
    EXPECT_EQ(out[0], -5.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[2], 15.0f);
    // Normal (0, 0, 1) by the upper 3x3, not renormalised.
    EXPECT_EQ(out[5], 4.0f);
    EXPECT_EQ(WordAt(out, 6), 0xAABBCC00u);
    EXPECT_EQ(WordAt(out, 7), 0x11223300u);
    // Tangent (1, 0, 0, -1) -> (0, 2, 0, -1).
    EXPECT_EQ(out[8], 0.0f);
    EXPECT_EQ(out[9], 2.0f);
    EXPECT_EQ(out[11], -1.0f);
    // Second vertex starts at 12.
    EXPECT_EQ(WordAt(out, 12 + 6), 0xAABBCC01u);
    EXPECT_EQ(out[24], -999.0f) << "nothing past the two vertices";
}

TEST(TransformVerticesStrided, ExtraSizeIsCountedInWholeWords)
{
    // 10 bytes hold two whole words, so a vertex takes 3 + 2 = 5 floats and the last 2 bytes are
    // dropped.
    const std::vector<float> out = RunStrided(&TransformVerticesStrided, StridedTestMatrix(), {false, false, true, 10}, 0, 10);
    EXPECT_EQ(WordAt(out, 3), 0xAABBCC00u);
    EXPECT_EQ(WordAt(out, 4), 0x11223300u);
    EXPECT_EQ(out[5], 1.0f - 12.0f) << "the second position, (2, 4, 6), follows two words";
    EXPECT_EQ(out[10], -999.0f);
}

TEST(TransformVerticesStrided, SynthesisedChannelsAndTheirSign)
{
    const Matrix4x4f m = StridedTestMatrix();
    // Normal from bits 0 and 5, colour, empty texture coordinate, tangent from bits 3 and 5.
    const int32_t flags = 1 | 2 | 4 | 8 | 32;
    // Thirteen floats per vertex: 3 position, 3 normal, 1 colour, 2 texture coordinate and 4
    // tangent.
    const std::vector<float> out = RunStrided(&TransformVerticesStrided, m, {false, false, false, 0}, flags, 26);
    // The normal is column 2 of the matrix, negated by bit 5 and not normalised, hence the -4.
    EXPECT_EQ(out[3], -m.Get(0, 2));
    EXPECT_EQ(out[4], -m.Get(1, 2));
    EXPECT_EQ(out[5], -4.0f);
    EXPECT_EQ(WordAt(out, 6), 0xFFFFFFFFu);
    EXPECT_EQ(out[7], 0.0f);
    EXPECT_EQ(out[8], 0.0f);
    // The tangent is column 0, (0, 2, 0), whose direction bit 5 leaves alone.
    EXPECT_EQ(out[9], m.Get(0, 0));
    EXPECT_EQ(out[10], m.Get(1, 0));
    EXPECT_EQ(out[12], -1.0f) << "bit 5 negates the tangent's w";
    EXPECT_EQ(out[13 + 5], -4.0f) << "every vertex gets the same normal";
}

TEST(TransformVerticesStrided, MirroringMovesPositionsOnly)
{
    const Matrix4x4f m = StridedTestMatrix();
    const std::vector<float> plain = RunStrided(&TransformVerticesStrided, m, {true, true, false, 0}, 0, 20);
    // 64 mirrors x and 128 mirrors y, before the matrix is applied.
    const std::vector<float> mirrored = RunStrided(&TransformVerticesStrided, m, {true, true, false, 0}, 64, 20);
    // x mirrored: (-1, 2, 3) -> (1 - 6, 2 - 2, 15).
    EXPECT_EQ(mirrored[0], -5.0f);
    EXPECT_EQ(mirrored[1], 0.0f);
    EXPECT_EQ(mirrored[2], 15.0f);
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(mirrored[i], plain[i]) << i;
    const std::vector<float> bothAxes = RunStrided(&TransformVerticesStrided, m, {false, false, false, 0}, 64 | 128, 6);
    // (-1, -2, 3) -> (1 + 6, 2 - 2, 15).
    EXPECT_EQ(bothAxes[0], 7.0f);
    EXPECT_EQ(bothAxes[1], 0.0f);
}

TEST(TransformVerticesStrided, InverseNormalMatrix)
{
    const Matrix4x4f m = StridedTestMatrix();
    // Flag 16 switches the normal to the inverse matrix; with the plain one out[5] would be 4.
    const std::vector<float> out = RunStrided(&TransformVerticesStrided, m, {true, false, false, 0}, 16, 12);
    // The inverse scales z by 1/4.
    EXPECT_FLOAT_EQ(out[5], 0.25f);
}

TEST(TransformVerticesStrided, AgreesWithThePlainLoopOnFlagsZeroToThree)
{
    const Matrix4x4f m = StridedTestMatrix();
    const StridedRun runs[] = {{true, true, true, 8}, {true, false, false, 0}, {false, true, true, 4}, {false, false, true, 12}};
    for (const StridedRun& run : runs)
        for (int32_t flags = 0; flags < 16; ++flags)
        {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " normal " << run.normal << " tangent " << run.tangent);
            const std::vector<float> ours = RunStrided(&TransformVerticesStrided, m, run, flags, 40);
            // 40 floats leave room for the fullest case: 3 position, 3 normal, 1 colour, 2 texture
            // coordinate, 3 extra and 4 tangent are 16 per vertex, 32 for two.
            const std::vector<float> plain = RunStrided(&TransformVerticesStridedPlain, m, run, flags, 40);
            // Equal bits are accepted first, because the colour 0xFFFFFFFF is a NaN as a float and
            // would fail the float comparison against itself. Words that differ may still be
            // within rounding.
            for (size_t i = 0; i < ours.size(); ++i)
                if (WordAt(ours, i) != WordAt(plain, i))
                {
                    EXPECT_FLOAT_EQ(ours[i], plain[i]) << i;
                }
        }
}

TEST(TransformVerticesStrided, ZeroVerticesWriteNothing)
{
    float out[4] = {-1, -1, -1, -1};
    const float source[3] = {1, 2, 3};
    // Flags 15 ask for a normal, colour, texture coordinate and tangent, so a count of 0 has to be
    // caught before the last vertex is handled on its own.
    TransformVerticesStrided(out, StridedTestMatrix(), 0, reinterpret_cast<const uint8_t*>(source), -1, -1, 12, nullptr, 0, 0, 15, 0);
    EXPECT_EQ(out[0], -1.0f);
}

// Every vertex, the last (written apart) and the ones before it, holds the bits of the rows summed
// in order, x then y then z then the translation; sources are sized exactly, so that a read past
// the last vertex shows under the address sanitizer. Packed runs of 8 and more also go through
// the wide blocks (8 and 16 at a time) with a remainder after them.
TEST(TransformVerticesStrided, EveryVertexHasTheBitsOfTheRowsSummedInOrder)
{
    Matrix4x4f m;
    // Fractions that binary floats cannot hold exactly make the order of the additions visible in
    // the low bits; small whole numbers would hide it.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = 0.1f * float(r + 1) + 0.37f * float(c) - 0.05f * float(r * c);
    struct Layout
    {
        int32_t stride;
        bool normal;
    };
    // Position alone and position with normal are tightly packed; a stride of 28 leaves one unused
    // float after each vertex.
    const Layout layouts[] = {{12, false}, {24, true}, {28, true}};
    // Of the counts, 1 leaves only the last vertex, 7 and 8 lie on both sides of a block, 17 is 16
    // + 1 and 25 is 16 + 8 + 1.
    for (const Layout& layout : layouts)
        for (int32_t count : {1, 2, 7, 8, 17, 25})
        {
            SCOPED_TRACE(testing::Message() << "stride " << layout.stride << " vertices " << count);
            const size_t floatsPerVertex = size_t(layout.stride) / 4;
            std::unique_ptr<float[]> source(new float[floatsPerVertex * size_t(count)]);
            for (size_t i = 0; i < floatsPerVertex * size_t(count); ++i)
                source[i] = 0.3f * float(i) - 1.7f;
            const size_t written = layout.normal ? 6 : 3;
            std::vector<float> out(written * size_t(count), -999.0f);
            TransformVerticesStrided(out.data(), m, count, reinterpret_cast<const uint8_t*>(source.get()), layout.normal ? 12 : -1, -1, layout.stride,
                                     nullptr, 0, 0, 0, 0);
            for (int32_t v = 0; v < count; ++v)
            {
                const float* p = &source[floatsPerVertex * size_t(v)];
                for (int r = 0; r < 3; ++r)
                {
                    // C++ adds from left to right here, which is the order under test, so
                    // regrouping the terms would change what is expected.
                    const float position = m.Get(r, 0) * p[0] + m.Get(r, 1) * p[1] + m.Get(r, 2) * p[2] + m.Get(r, 3);
                    EXPECT_EQ(out[written * size_t(v) + size_t(r)], position) << "vertex " << v << " row " << r;
                    if (layout.normal)
                    {
                        // Directions take no translation, so the fourth column is left out.
                        const float normal = m.Get(r, 0) * p[3] + m.Get(r, 1) * p[4] + m.Get(r, 2) * p[5];
                        EXPECT_EQ(out[written * size_t(v) + 3 + size_t(r)], normal) << "vertex " << v << " row " << r;
                    }
                }
            }
        }
}
