/*
 * Checks how a blend-shape weight turns into position and normal offsets, both for a whole mesh
 * and for four sampled vertices. MakeShapes builds deltas that tell the frames apart, BlendFixture
 * points a skinning record without bones at them, and Execute writes the source plus the weighted
 * deltas to the output. The strength of each frame is then read off the difference between output
 * and source. The sampled path is compared with the output of the same record, so Execute has to
 * run before it. The record refers to the shape data and the arrays by pointer, so these must
 * outlive it.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Skinning/BlendShapeApply.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"

namespace
{
// With two frames, vertices 0 to 2 move and 3 and 4 do not, which leaves untouched vertices to
// check.
const int kVertices = 5;
// In bytes, while the arrays hold floats; the division by 4 in the index sums turns it into 6
// floats per vertex.
const int kStride = 24;  // position and normal

// One channel "open" whose frames have the given full weights; frame k moves vertex k + 1 by
// (k + 1, 0, 0) and its normal by (0, k + 1, 0), and every frame moves vertex 0 by (0, 0, 10^k).
BlendShapeData MakeShapes(std::initializer_list<float> fullWeights)
{
    BlendShapeData data;
    int k = 0;
    for (float full : fullWeights)
    {
        MeshBlendShape frame;
        // Each frame adds two deltas, so frame 1 starts at 2.
        frame.firstVertex = uint32_t(data.vertices.size());
        BlendShapeVertex shared;
        // Powers of ten keep the frames' shares readable in one sum: strengths 0.5 and 0.5 give
        // 0.5 + 5 = 5.5 on z.
        shared.vertex = Vector3f(0, 0, std::pow(10.0f, float(k)));
        shared.index = 0;
        BlendShapeVertex own;
        own.vertex = Vector3f(float(k + 1), 0, 0);
        own.normal = Vector3f(0, float(k + 1), 0);
        own.index = uint32_t(k + 1);
        data.vertices.push_back(shared);
        data.vertices.push_back(own);
        frame.vertexCount = 2;
        frame.hasNormals = true;
        data.shapes.push_back(frame);
        data.fullWeights.push_back(full);
        ++k;
    }
    MeshBlendShapeChannel channel;
    channel.Set("open", 0, k);
    data.channels.push_back(channel);
    return data;
}

struct BlendFixture
{
    std::vector<float> source = std::vector<float>(kVertices * kStride / 4);
    // The filler -99 makes a vertex that Execute fails to write stand out as a large offset.
    std::vector<float> output = std::vector<float>(kVertices * kStride / 4, -99.0f);
    SkinningInfo* info = nullptr;

    // Keeps a pointer to data, so the caller must hold it in a variable that lives longer than the
    // fixture.
    BlendFixture(const BlendShapeData& data, float weight)
    {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = 0.25f * float(i);
        info = SkinningInfo::Create(0, 1, false);
        info->blendShapeWeights[0] = weight;
        info->blendShapes = &data;
        info->source = source.data();
        info->output = output.data();
        info->sourceStride = info->outputStride = kStride;
        info->normalOffset = 12;
        info->hasNormals = true;
        info->vertexCount = kVertices;
    }
    ~BlendFixture() { SkinningInfo::Release(info); }

    // Output minus source for one vertex (position, then normal).
    Vector3f Moved(int v, int offsetFloats = 0) const
    {
        // Vertex 1 starts at float 6, and an offset of 3 floats moves on to its normal at float 9.
        const size_t at = size_t(v) * kStride / 4 + offsetFloats;
        return Vector3f(output[at] - source[at], output[at + 1] - source[at + 1], output[at + 2] - source[at + 2]);
    }
};

void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}
}

TEST(BlendShapeApply, WeightSelectsFramesAndScalesTheirDeltas)
{
    struct Case
    {
        const char* name;
        std::initializer_list<float> fullWeights;
        float weight;
        float firstStrength;
        float secondStrength;
    };
    // Between two frames the weight is placed on the interval: (0.75 - 0.5) / (1 - 0.5) = 0.5, so
    // both get half. Below the first frame it is measured from zero: 0.25 / 0.5 = 0.5. A weight
    // equal to the threshold moves nothing. Equal full weights leave an interval of zero width,
    // and the second frame then applies in full.
    const Case cases[] = {
        {"half of a single frame", {1.0f}, 0.5f, 0.5f, 0.0f},
        {"between two frames", {0.5f, 1.0f}, 0.75f, 0.5f, 0.5f},
        {"below the first frame", {0.5f, 1.0f}, 0.25f, 0.5f, 0.0f},
        {"exactly at the second frame", {0.5f, 1.0f}, 1.0f, 0.0f, 1.0f},
        {"beyond the last frame", {0.5f, 1.0f}, 1.5f, 0.0f, 1.0f},
        {"at the threshold", {0.5f, 1.0f}, 1e-4f, 0.0f, 0.0f},
        {"equal full weights are a step", {0.5f, 0.5f}, 0.75f, 0.0f, 1.0f},
        {"zero full weights are a step", {0.0f, 0.0f}, 0.5f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BlendShapeData data = MakeShapes(c.fullWeights);
        BlendFixture f(data, c.weight);
        f.info->Execute();  // no bones: source plus the weighted deltas
        ExpectVector(f.Moved(1), Vector3f(c.firstStrength, 0, 0), "first frame's vertex");
        ExpectVector(f.Moved(1, 3), Vector3f(0, c.firstStrength, 0), "first frame's normal");
        if (c.fullWeights.size() > 1)
            ExpectVector(f.Moved(2), Vector3f(2.0f * c.secondStrength, 0, 0), "second frame's vertex");
        // Both frames add to vertex 0, so this also shows that the second delta does not replace
        // the first.
        ExpectVector(f.Moved(0), Vector3f(0, 0, c.firstStrength + 10.0f * c.secondStrength), "vertex of both frames");
        ExpectVector(f.Moved(4), Vector3f(0, 0, 0), "vertex of no frame");
        // A division by the zero width between equal full weights would show up here as an
        // infinity or NaN.
        for (float value : f.output)
            ASSERT_TRUE(std::isfinite(value));
    }
}

TEST(BlendShapeApply, SampledVerticesMatchTheWholeMeshAndCountRepeats)
{
    const BlendShapeData data = MakeShapes({0.5f, 1.0f});
    BlendFixture whole(data, 0.75f);
    whole.info->Execute();

    // The second list runs backwards and includes the unmoved vertex 3, so results must follow the
    // sample's order and not the vertex order.
    for (const std::vector<uint32_t>& sample : {std::vector<uint32_t>{0, 1, 2, 4}, std::vector<uint32_t>{3, 2, 1, 0}})
    {
        float positions[12], normals[12];
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c)
            {
                // The arrays hold four x, then four y, then four z: component c of sample k sits
                // at c * 4 + k, so z of sample 1 is at 9.
                positions[c * 4 + k] = whole.source[sample[k] * kStride / 4 + c];
                normals[c * 4 + k] = whole.source[sample[k] * kStride / 4 + 3 + c];
            }
        // Adds the deltas in place, which is why the arrays are filled with the source values
        // first.
        ApplyBlendShapesToSampledVertices(*whole.info, sample.data(), positions, normals);
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_NEAR(positions[c * 4 + k], whole.output[sample[k] * kStride / 4 + c], 1e-5f) << "vertex " << sample[k];
                EXPECT_NEAR(normals[c * 4 + k], whole.output[sample[k] * kStride / 4 + 3 + c], 1e-5f) << "normal " << sample[k];
            }
    }

    const uint32_t twice[4] = {1, 1, 3, 3};
    float positions[12] = {}, normals[12] = {};
    ApplyBlendShapesToSampledVertices(*whole.info, twice, positions, normals);
    // Weight 0.75 gives the first frame strength 0.5, and both copies of vertex 1 must receive it;
    // stopping at the first match would leave the second at 0. Vertex 3 belongs to no frame.
    EXPECT_FLOAT_EQ(positions[0], 0.5f);
    EXPECT_FLOAT_EQ(positions[1], 0.5f);
    EXPECT_FLOAT_EQ(positions[2], 0.0f);

    // Without normals in the record the normal arrays stay as they were.
    whole.info->hasNormals = false;
    float untouched[12] = {};
    ApplyBlendShapesToSampledVertices(*whole.info, twice, positions, untouched);
    for (float n : untouched)
        EXPECT_EQ(n, 0.0f);
}
