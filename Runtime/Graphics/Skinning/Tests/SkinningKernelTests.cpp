/*
 * Runs the skinning kernels on random vertex streams and compares each result with a blend worked
 * out separately in double precision. A test builds bones, a stream and influences, wires them
 * into a SkinningInfo record, executes it, then checks the output against the untouched source.
 * The output buffer starts filled with a guard value, so stray writes past the end or from a
 * record that should do nothing show up. The record points into the stream and the influences, so
 * both must outlive its execution.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Geometry/BoneWeights4.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
const int kBones = 6;
// Bytes after the output that no kernel may touch.
const size_t kGuardBytes = 32;
const uint8_t kGuard = 0xA5;

// A stream of count vertices: position, then the normal and the tangent when present, then
// `extraBytes` of other channels (colour, UVs) that skinning must leave alone.
struct Stream
{
    // Offsets and stride are in bytes, and the flags say whether an offset is meaningful.
    // MakeStream sets both offsets even when the channel is absent.
    int stride = 12;
    int normalOffset = 0;
    int tangentOffset = 0;
    bool normals = false;
    bool tangents = false;
    std::vector<uint8_t> source;
    std::vector<uint8_t> output;

    float* SourceFloat(int v, int offset) { return reinterpret_cast<float*>(source.data() + size_t(v) * stride + offset); }
    const float* OutputFloat(int v, int offset) const { return reinterpret_cast<const float*>(output.data() + size_t(v) * stride + offset); }
};

// Channels is cumulative: 1 is position only, 2 adds the normal, 3 adds the tangent as well. With
// 3 channels and 20 extra bytes the stride is 12 + 12 + 16 + 20 = 60, and the extra bytes start at
// offset 40.
Stream MakeStream(int channels, int extraBytes, int count, std::mt19937& random)
{
    Stream s;
    s.normals = channels >= 2;
    s.tangents = channels >= 3;
    s.normalOffset = 12;
    s.tangentOffset = 24;
    s.stride = 12 + (s.normals ? 12 : 0) + (s.tangents ? 16 : 0) + extraBytes;
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    // Exactly sized, so the address sanitizer sees any read past the last vertex.
    s.source.resize(size_t(count) * s.stride);
    // The whole buffer is filled with floats, extra channels included, so a vertex whose trailing
    // bytes were lost or swapped with another's is very likely to compare unequal.
    for (size_t i = 0; i + 4 <= s.source.size(); i += 4)
    {
        const float f = value(random);
        std::memcpy(&s.source[i], &f, 4);
    }
    // The tangent's fourth float alternates 1, -1, 1 and so on, so a kernel that writes a constant
    // or transforms it as a coordinate fails the exact comparison in CheckStream.
    for (int v = 0; v < count; ++v)
        if (s.tangents)
            s.SourceFloat(v, s.tangentOffset)[3] = (v % 2) ? -1.0f : 1.0f;
    s.output.assign(size_t(count) * s.stride + kGuardBytes, kGuard);
    return s;
}

std::vector<Matrix4x4f> MakeBones(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-1.5f, 1.5f);
    std::vector<Matrix4x4f> bones(kBones);
    for (Matrix4x4f& m : bones)
    {
        for (int i = 0; i < 16; ++i)
            m.m_Data[i] = value(random);
        // Matrices are stored by columns, so elements 3, 7, 11 and 15 form the bottom row. Setting
        // it to 0, 0, 0, 1 keeps the matrix affine, and a kernel may then ignore that row.
        m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
        m.m_Data[15] = 1.0f;
    }
    return bones;
}

// Weights that do not sum to one, so that a kernel that normalises fails.
std::vector<BoneWeights4> MakeWeights(int count, std::mt19937& random)
{
    // Four weights sum to anything from 0.2 to about 2.4. Bones are drawn independently, so one
    // vertex may name the same bone twice and its weights must then add up.
    std::uniform_real_distribution<float> weight(0.05f, 0.6f);
    std::uniform_int_distribution<int> bone(0, kBones - 1);
    std::vector<BoneWeights4> weights(count);
    for (BoneWeights4& w : weights)
        for (int k = 0; k < 4; ++k)
        {
            w.weight[k] = weight(random);
            w.boneIndex[k] = bone(random);
        }
    return weights;
}

// The same influences in three layouts, one per supported bone count. The shorter ones are
// prefixes of the four-bone entries, which lets ReferenceMatrix work from `four` alone.
struct Influences
{
    std::vector<BoneWeights4> four;
    std::vector<BoneWeights2> two;
    std::vector<int32_t> one;

    // The pointer is borrowed from this object's vectors. Any count other than 4 or 2 yields the
    // one-bone indices.
    const void* For(int bonesPerVertex) const
    {
        if (bonesPerVertex == 4)
            return four.data();
        return bonesPerVertex == 2 ? static_cast<const void*>(two.data()) : static_cast<const void*>(one.data());
    }
};

Influences MakeInfluences(const std::vector<BoneWeights4>& four)
{
    Influences in;
    in.four = four;
    for (const BoneWeights4& w : four)
    {
        in.two.push_back(BoneWeights2{{w.weight[0], w.weight[1]}, {w.boneIndex[0], w.boneIndex[1]}});
        in.one.push_back(w.boneIndex[0]);
    }
    return in;
}

// The blended matrix of the vertex in double precision, from the full matrices.
void ReferenceMatrix(const std::vector<Matrix4x4f>& bones, const BoneWeights4& w, int bonesPerVertex, double m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0;
    // The one-bone layout carries an index without a weight, so the matrix is taken whole and
    // weight[0] is ignored.
    if (bonesPerVertex == 1)
    {
        for (int i = 0; i < 16; ++i)
            m[i] = bones[w.boneIndex[0]].m_Data[i];
        return;
    }
    // The sum is not divided by the total weight: weights 0.5 and 0.25 on translations 4 and 8
    // give 2 + 2 = 4, not 4 / 0.75.
    for (int k = 0; k < bonesPerVertex; ++k)
        for (int i = 0; i < 16; ++i)
            m[i] += double(w.weight[k]) * double(bones[w.boneIndex[k]].m_Data[i]);
}

// Row r takes elements r, r + 4 and r + 8, plus r + 12 for the translation. Normals and tangents
// pass translate as false; they use the same blended matrix as positions and are expected without
// renormalising.
void ExpectTransformed(const double m[16], const float* in, const float* out, bool translate, const char* what, int v)
{
    for (int r = 0; r < 3; ++r)
    {
        double expected = m[r] * in[0] + m[r + 4] * in[1] + m[r + 8] * in[2] + (translate ? m[r + 12] : 0.0);
        EXPECT_NEAR(out[r], expected, 1e-5) << what << " of vertex " << v << " row " << r;
    }
}

// Matrices are copied into the record's own storage, while source, output and influences stay
// pointers to the caller's buffers. The caller must release the record, or hand it to SkinningJob.
SkinningInfo* MakeRecord(Stream& s, const std::vector<Matrix4x4f>& bones, const Influences& in, int bonesPerVertex, int count)
{
    SkinningInfo* info = SkinningInfo::Create(kBones, 0, false);
    std::memcpy(info->boneMatrices, bones.data(), sizeof(Matrix4x4f) * kBones);
    info->bonesPerVertex = bonesPerVertex;
    info->boneInfluences = in.For(bonesPerVertex);
    info->source = s.source.data();
    info->output = s.output.data();
    info->sourceStride = info->outputStride = s.stride;
    info->normalOffset = s.normalOffset;
    info->tangentOffset = s.tangentOffset;
    info->hasNormals = s.normals;
    info->hasTangents = s.tangents;
    info->vertexCount = count;
    return info;
}

// Reads only the stream, bones and influences, so it may run after the record is released.
void CheckStream(Stream& s, const std::vector<Matrix4x4f>& bones, const Influences& in, int bonesPerVertex, int count)
{
    for (int v = 0; v < count; ++v)
    {
        double m[16];
        ReferenceMatrix(bones, in.four[v], bonesPerVertex, m);
        ExpectTransformed(m, s.SourceFloat(v, 0), s.OutputFloat(v, 0), true, "position", v);
        if (s.normals)
            ExpectTransformed(m, s.SourceFloat(v, s.normalOffset), s.OutputFloat(v, s.normalOffset), false, "normal", v);
        if (s.tangents)
        {
            ExpectTransformed(m, s.SourceFloat(v, s.tangentOffset), s.OutputFloat(v, s.tangentOffset), false, "tangent", v);
            EXPECT_EQ(s.OutputFloat(v, s.tangentOffset)[3], s.SourceFloat(v, s.tangentOffset)[3]) << "tangent w of " << v;
        }
        // Channels that skinning does not write arrive as they were.
        const int skinned = 12 + (s.normals ? 12 : 0) + (s.tangents ? 16 : 0);
        EXPECT_EQ(0, std::memcmp(s.OutputFloat(v, skinned), s.SourceFloat(v, skinned), size_t(s.stride - skinned))) << "vertex " << v;
    }
    // Covers the 32 guard bytes; for a count of 0 that is the entire output.
    for (size_t i = size_t(count) * s.stride; i < s.output.size(); ++i)
        ASSERT_EQ(s.output[i], kGuard) << "written past the last vertex at byte " << i;
}
}

TEST(SkinningKernels, MatchBlendedFullMatricesForEveryInfluenceChannelAndCount)
{
    std::mt19937 random(17);
    const std::vector<Matrix4x4f> bones = MakeBones(random);
    // A count of 0 checks that nothing is written, and 1 and 2 exercise the shortest streams,
    // where the last vertex comes at once.
    for (int bonesPerVertex : {1, 2, 4})
        for (int channels : {1, 2, 3})
            for (int count : {0, 1, 2, 1000})
            {
                SCOPED_TRACE(testing::Message() << bonesPerVertex << " bones, channels " << channels << ", count " << count);
                Stream s = MakeStream(channels, 0, count, random);
                const Influences in = MakeInfluences(MakeWeights(count, random));
                SkinningInfo* info = MakeRecord(s, bones, in, bonesPerVertex, count);
                info->Execute();
                SkinningInfo::Release(info);
                CheckStream(s, bones, in, bonesPerVertex, count);
            }
}

TEST(SkinningKernels, WideInterleavedStreamStaysInsideItsVertices)
{
    // Position, normal, tangent, colour and two UV pairs: 60 bytes per vertex.
    std::mt19937 random(3);
    const std::vector<Matrix4x4f> bones = MakeBones(random);
    for (int count : {1, 2, 7})
        for (int bonesPerVertex : {1, 4})
        {
            Stream s = MakeStream(3, 20, count, random);
            ASSERT_EQ(s.stride, 60);
            const Influences in = MakeInfluences(MakeWeights(count, random));
            SkinningInfo* info = MakeRecord(s, bones, in, bonesPerVertex, count);
            SkinningJob(info);  // releases the record
            CheckStream(s, bones, in, bonesPerVertex, count);
        }
}

// Clears only the normals flag, leaving the tangent flag set and the 40-byte layout in place. The
// kernel is expected to fall back to positions, so the 28 bytes of normal and tangent must arrive
// unchanged.
TEST(SkinningKernels, TangentsWithoutNormalsSkinOnlyPositions)
{
    std::mt19937 random(5);
    const std::vector<Matrix4x4f> bones = MakeBones(random);
    Stream s = MakeStream(3, 0, 3, random);
    const Influences in = MakeInfluences(MakeWeights(3, random));
    SkinningInfo* info = MakeRecord(s, bones, in, 4, 3);
    info->hasNormals = false;
    info->Execute();
    SkinningInfo::Release(info);
    s.normals = s.tangents = false;
    for (int v = 0; v < 3; ++v)
    {
        double m[16];
        ReferenceMatrix(bones, in.four[v], 4, m);
        ExpectTransformed(m, s.SourceFloat(v, 0), s.OutputFloat(v, 0), true, "position", v);
    }
    // The normal of the last vertex went through the scratch untouched.
    EXPECT_EQ(0, std::memcmp(s.OutputFloat(2, 12), s.SourceFloat(2, 12), 28));
}

TEST(SkinningKernels, UnsupportedInfluenceCountWritesNothing)
{
    std::mt19937 random(9);
    const std::vector<Matrix4x4f> bones = MakeBones(random);
    Stream s = MakeStream(2, 0, 4, random);
    const Influences in = MakeInfluences(MakeWeights(4, random));
    SkinningInfo* info = MakeRecord(s, bones, in, 4, 4);
    // Changed after the record is built, so the influence pointer still refers to valid four-bone
    // data and only the count is unsupported.
    info->bonesPerVertex = 3;
    info->Execute();
    SkinningInfo::Release(info);
    for (uint8_t byte : s.output)
        ASSERT_EQ(byte, kGuard);
}

TEST(SkinningKernels, WithoutBonesCopiesAndAReservedMatrixTurnsPositionsOnly)
{
    std::mt19937 random(11);
    for (bool reserve : {false, true})
    {
        Stream s = MakeStream(2, 0, 3, random);
        // With zero bones the last argument alone decides whether the record has a matrix to fill
        // in.
        SkinningInfo* info = SkinningInfo::Create(0, 0, reserve);
        ASSERT_EQ(info->boneMatrices != nullptr, reserve);
        if (reserve)
        {
            // Get takes row, then column. A position (1, 2, 3) becomes (2, 2 + 3, 3) = (2, 5, 3);
            // were the translation applied, x would be 11.
            Matrix4x4f scale;
            scale.SetIdentity();
            scale.Get(0, 0) = 2.0f;
            scale.Get(1, 2) = 1.0f;
            scale.Get(0, 3) = 9.0f;  // no translation is applied
            *info->boneMatrices = scale;
        }
        info->source = s.source.data();
        info->output = s.output.data();
        info->sourceStride = info->outputStride = s.stride;
        info->normalOffset = 12;
        info->hasNormals = true;
        info->vertexCount = 3;
        info->Execute();
        for (int v = 0; v < 3; ++v)
        {
            const float* in = s.SourceFloat(v, 0);
            const float* out = s.OutputFloat(v, 0);
            EXPECT_FLOAT_EQ(out[0], reserve ? 2.0f * in[0] : in[0]);
            EXPECT_FLOAT_EQ(out[1], reserve ? in[1] + in[2] : in[1]);
            EXPECT_FLOAT_EQ(out[2], in[2]);
            EXPECT_EQ(0, std::memcmp(s.OutputFloat(v, 12), s.SourceFloat(v, 12), 12)) << "normals stay as copied";
        }
        SkinningInfo::Release(info);
    }
}
