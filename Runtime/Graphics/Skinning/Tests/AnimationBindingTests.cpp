// Animation bindings of skinned renderers: blend-shape weight attributes and paths, and the
// receive-shadows switch every renderer exposes.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Graphics/RendererAnimationBindings.h"
#include "Runtime/Graphics/Skinning/BlendShapeWeightBinding.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

namespace
{
class SkinnedBindingTest : public JobSystemFixture, public meshtest::MeshTest
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        renderer = NewObject<SkinnedMeshRenderer>();
        renderer->Reset();
        rendertest::NewGameObjectWith("Face", renderer);
    }
    void TearDown() override
    {
        rendertest::DestroyRendererObject(renderer);
        if (mesh != nullptr)
            meshtest::DestroyMesh(mesh);
        JobSystemFixture::TearDown();
    }
    void GiveMeshWithChannels(int count)
    {
        mesh = meshtest::NewQuadMesh();
        BlendShapeData data;
        const char* names[] = {"Smile", "Blink", "Frown"};
        for (int c = 0; c < count; ++c)
        {
            MeshBlendShape frame;
            frame.firstVertex = uint32_t(data.vertices.size());
            BlendShapeVertex delta;
            delta.vertex = Vector3f(0, 0, 1);
            delta.index = uint32_t(c);
            data.vertices.push_back(delta);
            frame.vertexCount = 1;
            data.shapes.push_back(frame);
            data.fullWeights.push_back(100.0f);
            MeshBlendShapeChannel channel;
            channel.Set(names[c], c, 1);
            data.channels.push_back(channel);
        }
        mesh->SetBlendShapeData(data);
        renderer->SetMesh(mesh);
    }

    SkinnedMeshRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
    BlendShapeWeightBinding binding;
};
}

TEST(BlendShapeWeightAttributes, ParseOnlyTheExactPrefixOfFloatCurves)
{
    BlendShapeWeightBinding binding;
    struct Case { const char* path; bool reference; bool accepted; uint32_t hash; };
    const Case cases[] = {
        {"blendShape.Smile", false, true, ComputeCRC32("Smile", 5)},
        {"blendShape.", false, true, 0u},
        {"BlendShape.Smile", false, false, 0u},
        {"blendShape.Smile", true, false, 0u},
        {"blendShap", false, false, 0u},
    };
    for (const Case& c : cases)
    {
        PropertyCurveBinding parsed{0xFFFFFFFFu, c.reference};
        EXPECT_EQ(binding.ParseAttribute(c.path, c.reference, parsed), c.accepted) << c.path;
        if (c.accepted)
            EXPECT_EQ(parsed.attribute, c.hash) << c.path;
    }
}

TEST(BlendShapeWeightAttributes, IndexBecomesTheWeightArrayPath)
{
    EXPECT_STREQ(BlendShapeIndexToPath(7).c_str(), "m_BlendShapeWeights.Array.data[7]");
}

TEST_F(SkinnedBindingTest, WeightPathNamesAChannelOfTheMeshOnly)
{
    EXPECT_STREQ(BlendShapePathToAttribute(renderer, "m_BlendShapeWeights.Array.data[0]").c_str(), "");
    GiveMeshWithChannels(2);
    EXPECT_STREQ(BlendShapePathToAttribute(renderer, "m_BlendShapeWeights.Array.data[2]").c_str(), "");
    EXPECT_STREQ(BlendShapePathToAttribute(renderer, "m_BlendShapeWeights.Array.data[1]").c_str(), "blendShape.Blink");
    EXPECT_STREQ(BlendShapePathToAttribute(renderer, "m_BlendShapeWeights.Array.data[-1]").c_str(), "");
    EXPECT_STREQ(BlendShapePathToAttribute(renderer, "m_Materials.Array.data[1]").c_str(), "");
}

TEST_F(SkinnedBindingTest, CurvesReadAndWriteTheNamedChannel)
{
    GiveMeshWithChannels(3);
    PropertyCurveBinding parsed{};
    ASSERT_TRUE(binding.ParseAttribute("blendShape.Frown", false, parsed));
    uint32_t attribute = 0;
    EXPECT_NE(binding.ResolveAttribute(parsed, attribute), nullptr);
    const ResolvedCurve curve{attribute, renderer};
    binding.SetFloatValue(curve, 40.0f);
    EXPECT_EQ(renderer->GetBlendShapeWeight(2), 40.0f);
    EXPECT_EQ(binding.GetFloatValue(curve), 40.0f);
    // A name the mesh lacks reads 0 and writes nothing.
    const ResolvedCurve missing{ComputeCRC32("Pout", 4), renderer};
    binding.SetFloatValue(missing, 9.0f);
    EXPECT_EQ(binding.GetFloatValue(missing), 0.0f);
}

TEST_F(SkinnedBindingTest, ReceiveShadowsCurveSetsTheBitAwayFromZero)
{
    struct Case { float value; bool receives; };
    const Case cases[] = {{0.0005f, false}, {0.002f, true}, {-0.002f, true}, {-0.0005f, false}, {NAN, false}, {1.0f, true}};
    const uint8_t otherBits = renderer->GetRendererData().flags & uint8_t(~1u);
    for (const Case& c : cases)
    {
        SetReceiveShadowsFromCurve(*renderer, c.value);
        EXPECT_EQ(renderer->GetReceiveShadows(), c.receives) << c.value;
        EXPECT_EQ(GetReceiveShadowsForCurve(*renderer), c.receives ? 1.0f : 0.0f);
        EXPECT_EQ(renderer->GetRendererData().flags & uint8_t(~1u), otherBits);
    }
}
