// Animation bindings of skinned renderers: blend-shape weight attributes and paths, and the
// receive-shadows switch and material curves every renderer exposes.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/RendererMaterialAnimation.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Graphics/RendererAnimationBindings.h"
#include "Runtime/Graphics/Skinning/BlendShapeWeightBinding.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"

namespace
{
// Each test starts with a freshly reset renderer on its own game object and without a mesh. Tests
// that need channels call GiveMeshWithChannels, and TearDown destroys the mesh only if one was
// made.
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
        // A test that stores its own realtime GI recorder may stop at a failed assertion before
        // clearing it: the interface must not outlive the test pointing at that object.
        SetRealtimeGIInterface(nullptr);
        // The renderer goes first because it may still refer to the mesh, and the job system set
        // up first is taken down last.
        rendertest::DestroyRendererObject(renderer);
        if (mesh != nullptr)
            meshtest::DestroyMesh(mesh);
        JobSystemFixture::TearDown();
    }
    // Channel c gets a single frame with a single delta, on vertex c, reached in full at weight
    // 100. The name table has three entries, so count must not exceed 3. Call it once per test: a
    // second call would replace the mesh pointer, and TearDown would destroy only the later mesh.
    void GiveMeshWithChannels(int count)
    {
        mesh = meshtest::NewQuadMesh();
        BlendShapeData data;
        const char* names[] = {"Smile", "Blink", "Frown"};
        for (int c = 0; c < count; ++c)
        {
            MeshBlendShape frame;
            // Taken before the delta is appended, so it is the index of that delta: 2 for the
            // third channel.
            frame.firstVertex = uint32_t(data.vertices.size());
            BlendShapeVertex delta;
            delta.vertex = Vector3f(0, 0, 1);
            delta.index = uint32_t(c);
            data.vertices.push_back(delta);
            frame.vertexCount = 1;
            data.shapes.push_back(frame);
            data.fullWeights.push_back(100.0f);
            MeshBlendShapeChannel channel;
            // The channel begins at frame c and spans one frame, so channel, frame and delta share
            // one index here.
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
    // An accepted path yields the CRC of the text after the dot. An empty name is still accepted
    // and hashes to 0, while a different case, an object-reference curve and a path shorter than
    // the prefix are refused.
    const Case cases[] = {
        {"blendShape.Smile", false, true, ComputeCRC32("Smile", 5)},
        {"blendShape.", false, true, 0u},
        {"BlendShape.Smile", false, false, 0u},
        {"blendShape.Smile", true, false, 0u},
        {"blendShap", false, false, 0u},
    };
    for (const Case& c : cases)
    {
        // The attribute starts with all bits set, so the 0 expected for the empty name can only
        // come from the parse having written it.
        PropertyCurveBinding parsed{0xFFFFFFFFu, c.reference};
        EXPECT_EQ(binding.ParseAttribute(c.path, c.reference, parsed), c.accepted) << c.path;
        if (c.accepted)
        {
            EXPECT_EQ(parsed.attribute, c.hash) << c.path;
        }
    }
}

TEST(BlendShapeWeightAttributes, IndexBecomesTheWeightArrayPath)
{
    EXPECT_STREQ(BlendShapeIndexToPath(7).c_str(), "m_BlendShapeWeights.Array.data[7]");
}

TEST_F(SkinnedBindingTest, WeightPathNamesAChannelOfTheMeshOnly)
{
    // Without a mesh there are no channels, so even index 0 gives the empty string.
    EXPECT_STREQ(BlendShapePathToAttribute(renderer, "m_BlendShapeWeights.Array.data[0]").c_str(), "");
    GiveMeshWithChannels(2);
    // Two channels make 0 and 1 the valid indices; 2 is the first one past the end.
    EXPECT_STREQ(BlendShapePathToAttribute(renderer, "m_BlendShapeWeights.Array.data[2]").c_str(), "");
    EXPECT_STREQ(BlendShapePathToAttribute(renderer, "m_BlendShapeWeights.Array.data[1]").c_str(), "blendShape.Blink");
    EXPECT_STREQ(BlendShapePathToAttribute(renderer, "m_BlendShapeWeights.Array.data[-1]").c_str(), "");
    // Index 1 would be valid for the weights, so this fails only because the array has another
    // name.
    EXPECT_STREQ(BlendShapePathToAttribute(renderer, "m_Materials.Array.data[1]").c_str(), "");
}

TEST_F(SkinnedBindingTest, CurvesReadAndWriteTheNamedChannel)
{
    GiveMeshWithChannels(3);
    PropertyCurveBinding parsed{};
    // "Frown" is the third channel, which is why the weight is read back from index 2 below.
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
    // The switch-on point lies between 0.0005 and 0.002 in magnitude and ignores the sign. NaN
    // counts as off.
    const Case cases[] = {{0.0005f, false}, {0.002f, true}, {-0.002f, true}, {-0.0005f, false}, {NAN, false}, {1.0f, true}};
    // The mask 0xFE leaves out bit 0, the one bit the curve may change; the other seven must be
    // the same after each write.
    const uint8_t otherBits = renderer->GetRendererData().flags & uint8_t(~1u);
    for (const Case& c : cases)
    {
        SetReceiveShadowsFromCurve(*renderer, c.value);
        EXPECT_EQ(renderer->GetReceiveShadows(), c.receives) << c.value;
        // Reading gives exactly 1 or 0, not the value written: 0.002 comes back as 1.
        EXPECT_EQ(GetReceiveShadowsForCurve(*renderer), c.receives ? 1.0f : 0.0f);
        EXPECT_EQ(renderer->GetRendererData().flags & uint8_t(~1u), otherBits);
    }
}

namespace
{
// Keeps only the last call. A null renderer means that no emission update has arrived yet, which
// the test uses to show that a write was not passed on.
class EmissionRecorder final : public IRealtimeGI
{
public:
    void UpdateRendererEmission(Object& target, const ColorRGBAf& colour) override
    {
        renderer = &target;
        blue = colour.b;
    }
    Object* renderer = nullptr;
    float blue = 0.0f;
};
}

// The handlers the renderer class registers reach the renderer itself: its own property sheet,
// its material slots and its realtime lightmap index.
TEST_F(SkinnedBindingTest, MaterialCurvesWriteTheRenderersOwnSheetAndSlots)
{
    // Property names resolve once the name registry exists.
    EnsureShaderRuntime();
    // Both handlers find the renderer of a curve's target through this function, which is why the
    // last checks can hand them a game object instead.
    RendererMaterialPropertyHandler properties(&AnimatedRendererOf);
    RendererMaterialSlotHandler slots(&AnimatedRendererOf);
    PropertyCurveBinding binding{0, false};
    ASSERT_TRUE(properties.ParseAttribute("material._EmissionColor.b", false, binding));
    uint32_t attribute = 0;
    properties.ResolveAttribute(binding, attribute);
    EmissionRecorder realtimeGI;
    SetRealtimeGIInterface(&realtimeGI);

    properties.SetFloatValue(ResolvedCurve{attribute, renderer}, 0.5f);
    const ShaderPropertySheet* sheet = renderer->GetRendererData().customProperties;
    ASSERT_NE(sheet, nullptr);
    // The curve names one component, but the sheet holds the colour as a whole vector property
    // under the name without the suffix.
    EXPECT_GE(sheet->Find(FastPropertyName::FromName("_EmissionColor"), kShaderPropVector), 0);
    EXPECT_EQ(properties.GetFloatValue(ResolvedCurve{attribute, renderer}), 0.5f);
    EXPECT_EQ(realtimeGI.renderer, nullptr) << "the renderer takes no part in realtime GI";
    // With a realtime lightmap index the renderer takes part in realtime GI, so the same kind of
    // write as before now reaches the recorder. Setting the index before the first write would
    // defeat the null check above.
    renderer->SetLightmapIndex(3, kRealtimeLightmap);
    properties.SetFloatValue(ResolvedCurve{attribute, renderer}, 0.25f);
    EXPECT_EQ(realtimeGI.renderer, renderer);
    EXPECT_EQ(realtimeGI.blue, 0.25f);

    // For slot curves the attribute is the slot index itself, so attribute 1 needs two slots.
    renderer->SetMaterialCount(2);
    slots.SetObjectReferenceValue(ResolvedCurve{1, renderer}, 4321);
    EXPECT_EQ(renderer->GetMaterial(1).GetInstanceID(), 4321);
    EXPECT_EQ(slots.GetObjectReferenceValue(ResolvedCurve{1, renderer}), 4321);
    // A target that is not a renderer is left alone.
    GameObject& go = renderer->GetGameObject();
    slots.SetObjectReferenceValue(ResolvedCurve{0, &go}, 4321);
    // Slot 0 has not been written before, so finding it empty shows that the write did not reach
    // the renderer by way of its game object.
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), kInstanceIDNone);
    // The renderer's sheet holds 0.25 at this point; the 0 is the answer for a target without a
    // renderer.
    EXPECT_EQ(properties.GetFloatValue(ResolvedCurve{attribute, &go}), 0.0f);
}
