// The forward light list of one renderer: the main light, pixel lights against the budget, the
// fades at the pixel and vertex boundaries, lightmapped, vertex-lit and only-directional layouts,
// filtering, SH of lights at the bounds, probe lighting and occlusion, and blocks side by side.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/ForwardLighting/ForwardLightsBlock.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Math/ColorRGBAf.h"

namespace
{
using fwdtest::LightDesc;

// Each test adds lights with importances, adjusts settings, node or probes, and calls Build, which
// runs BuildForwardLightsBlock on the collected entries. Lights live in list and entries refer to
// them by index, so a test can change a light after adding it. The ambient colour is not black,
// which lets the tests tell an untouched ambient SH from a cleared one and from one that a light
// was added to.
class ForwardLightsBlockTest : public ::testing::Test
{
protected:
    ForwardLightsBlockTest() : buffer(kMemRenderer), node(fwdtest::MakeNode())
    {
        ambient.Clear();
        ambient.AddAmbientLight(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
        probes.ambientProbe = ambient;
        // A pointer to the member, so a test can change probes later and the next Build sees it.
        settings.probes = &probes;
    }
    // Entries keep the order of the calls and nothing here sorts them, so the tests add their
    // lights from the highest importance down.
    void AddEntry(const LightDesc& desc, float importance) { entries.push_back({list.Add(desc), importance}); }
    // Has to be the first light a test adds, because the flag describes the light at the head of
    // the list.
    void AddMainLight(float importance)
    {
        AddEntry({.type = kLightDirectional, .direction = Vector3f(0, -1, 0)}, importance);
        list.lights.hasMainLight = true;
    }
    // The reference points into buffer, so it must not be used after the buffer is cleared or
    // built into again. Tests that build more than once clear the buffer and take the new
    // reference.
    const ForwardLightsBlock& Build(bool filter = false, float fadeTerm = 0.0f)
    {
        const size_t offset = BuildForwardLightsBlock(buffer, entries.data(), int32_t(entries.size()), list.lights, node, filter, fadeTerm, settings);
        return *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
    }
    // Takes a position in entries, not in list. The two differ once an entry has been erased.
    const ActiveLight* Record(size_t entry) { return &list[entries[entry].lightIndex]; }
    // Compares the bytes, so only bit-identical coefficients count as the same; tests of computed
    // values use EXPECT_NEAR instead.
    static bool SameSH(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b) { return std::memcmp(a.sh, b.sh, sizeof(a.sh)) == 0; }

    fwdtest::LightList list;
    std::vector<ForwardLightEntry> entries;
    dynamic_array<uint8_t> buffer;
    RenderNode node;
    SphericalHarmonicsL2 ambient;
    LightProbeContext probes;
    ForwardLightsSettings settings;
};

TEST_F(ForwardLightsBlockTest, TheLightThatFillsTheBudgetFadesIntoTheVertexLights)
{
    settings.pixelLightBudget = 2;
    for (float importance : {10.0f, 9.0f, 8.9f})
        AddEntry({.type = kLightPoint}, importance);
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(block.mainLight, nullptr);
    ASSERT_EQ(block.pixelLightCount, 2);
    // Three lights give four slots: the second light fills the budget and is listed both as a
    // pixel light and as a vertex light.
    ASSERT_EQ(block.vertexLightCount, 2);
    // (9 - 8.9) / (10 - 8.9 + 0.001) = 0.1 / 1.101, the last pixel light measured against its two
    // neighbours.
    EXPECT_NEAR(block.lastPixelLightFade, 0.0908f, 1e-4f);
    EXPECT_EQ(block.lastVertexLightFade, 1.0f);
    // Pixel lights come first and vertex lights follow, so indices 2 and 3 are the vertex lights.
    const ActiveLight* const* lights = block.GetLights();
    EXPECT_EQ(lights[0], Record(0));
    EXPECT_EQ(lights[1], Record(1));
    EXPECT_EQ(lights[2], Record(1)) << "the fading pixel light is also the first vertex light";
    EXPECT_EQ(lights[3], Record(2));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(block.GetOcclusion()[i], 1.0f);
    EXPECT_TRUE(SameSH(block.sh, ambient));
}

TEST_F(ForwardLightsBlockTest, ImportantLightsBeyondTheBudgetStayPerPixel)
{
    settings.pixelLightBudget = 1;
    AddEntry({.renderMode = kLightRenderModeImportant}, 1010.0f);
    AddEntry({.renderMode = kLightRenderModeImportant}, 1005.0f);
    AddEntry({}, 10.0f);
    AddEntry({}, 9.0f);
    const ForwardLightsBlock& block = Build();
    // Both important lights stay although the budget is 1, and they leave no room for the
    // automatic lights, which both become vertex lights.
    EXPECT_EQ(block.pixelLightCount, 2);
    EXPECT_EQ(block.vertexLightCount, 2);
    EXPECT_EQ(block.lastPixelLightFade, 1.0f) << "no automatic light filled the budget";
}

// The middle light fills the budget, but its neighbours belong to other classes. The usual formula
// would give 1020 / 1520.001, about 0.67; the expected fade is 1, and the light is not repeated
// among the vertex lights.
TEST_F(ForwardLightsBlockTest, NoFadeAcrossImportanceClasses)
{
    settings.pixelLightBudget = 2;
    AddEntry({.renderMode = kLightRenderModeImportant}, 1500.0f);
    AddEntry({}, 1000.0f);
    AddEntry({}, -20.0f);
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(block.pixelLightCount, 2);
    EXPECT_EQ(block.vertexLightCount, 1);
    EXPECT_EQ(block.lastPixelLightFade, 1.0f);
    EXPECT_EQ(block.GetVertexLights()[0], Record(2));
}

TEST_F(ForwardLightsBlockTest, FifthVertexLightGoesToTheSHAndTheVertexFade)
{
    settings.pixelLightBudget = 0;
    // With no pixel lights the first four become vertex lights, and the fifth and sixth go to the
    // SH. Only the fifth, at 6.5, enters the fade of the fourth.
    for (float importance : {10.0f, 9.0f, 8.0f, 7.0f, 6.5f, 6.0f})
        AddEntry({.position = Vector3f(3, 0, 0)}, importance);
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(block.pixelLightCount, 0);
    ASSERT_EQ(block.vertexLightCount, kMaxForwardVertexLights);
    // j = 3: (7 - 6.5) / (8 - 6.5 + 0.001).
    EXPECT_NEAR(block.lastVertexLightFade, 0.5f / 1.501f, 1e-5f);
    EXPECT_FALSE(SameSH(block.sh, ambient)) << "lights beyond four vertex lights light the SH";
}

TEST_F(ForwardLightsBlockTest, MainLightFromTheListHeadOrTheFirstPlainDirectionalLight)
{
    AddMainLight(100.0f);
    AddEntry({.type = kLightDirectional, .direction = Vector3f(1, 0, 0)}, 50.0f);
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(block.mainLight, Record(0));
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(block.vertexLightCount, 0);
    EXPECT_FALSE(SameSH(block.sh, ambient)) << "the second directional light goes to the SH";

    // A layer the head light does not light: the next plain directional light becomes the main one.
    buffer.clear();
    // Clears bit 3 of the head light's mask and puts the renderer on layer 3, so that light no
    // longer reaches it.
    list[0].cullingMask = ~(1u << 3);
    node.layer = 3;
    // The head light stays in list but leaves the entries, as if filtered out for this renderer.
    // From here on Record(0) is the second directional light.
    entries.erase(entries.begin());
    EXPECT_EQ(Build().mainLight, Record(0));
    buffer.clear();
    // Goes through entries[0].lightIndex because list[0] is still the old head light.
    list[entries[0].lightIndex].lightDataFlag = 1;
    EXPECT_EQ(Build().mainLight, nullptr) << "a light with a cookie is never the main light";
}

TEST_F(ForwardLightsBlockTest, LightmappedRendererKeepsOnlyMainAndPixelLights)
{
    settings.flags = kForwardLightsLightmapped;
    settings.pixelLightBudget = 2;
    AddMainLight(100.0f);
    // The same importances as in the first test, so the fade drops below 1 here too. The light at
    // 8.9 has no vertex slot to go to and is left out.
    for (float importance : {10.0f, 9.0f, 8.9f})
        AddEntry({}, importance);
    AddEntry({.type = kLightDirectional, .renderMode = kLightRenderModeNotImportant}, -1000.0f);
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(block.mainLight, Record(0));
    EXPECT_EQ(block.pixelLightCount, 2);
    EXPECT_EQ(block.vertexLightCount, 0) << "the fading pixel light is not duplicated";
    EXPECT_LT(block.lastPixelLightFade, 1.0f);
    // Neither the light at 8.9 nor the unimportant directional light may reach the SH of a
    // lightmapped renderer.
    EXPECT_TRUE(SameSH(block.sh, ambient));
}

TEST_F(ForwardLightsBlockTest, OnlyDirectionalAndNoPixelLights)
{
    settings.flags = kForwardLightsOnlyDirectional;
    settings.pixelLightBudget = 4;
    AddMainLight(100.0f);
    AddEntry({}, 10.0f);
    const ForwardLightsBlock& onlyMain = Build();
    EXPECT_EQ(onlyMain.mainLight, Record(0));
    // The second light is neither a pixel nor a vertex light, and the SH check below shows that it
    // is not moved there either.
    EXPECT_EQ(onlyMain.GetLightCount(), 0);
    EXPECT_EQ(onlyMain.lastPixelLightFade, 1.0f);
    EXPECT_EQ(onlyMain.lastVertexLightFade, 1.0f);
    EXPECT_TRUE(SameSH(onlyMain.sh, ambient));

    buffer.clear();
    // The budget is still 4, so it is the flag alone that turns the remaining light into a vertex
    // light.
    settings.flags = kForwardLightsNoPixelLights;
    const ForwardLightsBlock& noPixels = Build();
    EXPECT_EQ(noPixels.pixelLightCount, 0);
    EXPECT_EQ(noPixels.vertexLightCount, 1);
}

TEST_F(ForwardLightsBlockTest, VertexLitLayoutTakesEightLightsAndNoMainLight)
{
    settings.flags = kForwardLightsVertexLitLayout;
    AddMainLight(100.0f);
    // With the main light this makes twelve entries, four more than the layout holds.
    for (int32_t i = 0; i < 11; ++i)
        AddEntry({}, 50.0f - float(i));
    const ForwardLightsBlock& block = Build(true);
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(block.pixelLightCount, 0);
    ASSERT_EQ(block.vertexLightCount, kMaxVertexLitLights);
    // Record(0) is the directional light: in this layout it takes the first ordinary slot instead
    // of being the main light.
    for (int32_t i = 0; i < kMaxVertexLitLights; ++i)
        EXPECT_EQ(block.GetVertexLights()[i], Record(size_t(i)));
    SphericalHarmonicsL2 zero;
    zero.Clear();
    // The SH is empty: it holds neither the ambient colour nor the four lights that found no slot.
    EXPECT_TRUE(SameSH(block.sh, zero));
}

TEST_F(ForwardLightsBlockTest, FilteringDropsExcludedLights)
{
    settings.pixelLightBudget = 4;
    AddEntry({}, 10.0f);
    AddEntry({}, 9.0f);
    list[entries[0].lightIndex].listSelector = kActiveLightNearMiss;
    // The near-miss light still counts while filtering is off, which shows that the second build
    // drops it because of the filter argument.
    EXPECT_EQ(Build(false).pixelLightCount, 2);
    buffer.clear();
    const ForwardLightsBlock& filtered = Build(true);
    ASSERT_EQ(filtered.pixelLightCount, 1);
    EXPECT_EQ(filtered.GetPixelLights()[0], Record(1));
}

TEST_F(ForwardLightsBlockTest, ProbeLightingAndOcclusion)
{
    SphericalHarmonicsL2 probe;
    probe.Clear();
    // Pure red differs from the fixture's ambient colour, so the SH check can tell which of the
    // two was used.
    probe.AddAmbientLight(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // The first group names the light with index 7 and the second holds its value of 0.25; -1
    // fills the unused places.
    ProbeOcclusionRecord occlusion = {{7, -1, -1, -1}, {0.25f, 0, 0, 0}, {0, -1, -1, -1}};
    probes.coefficients = &probe;
    probes.coefficientCount = 1;
    probes.occlusion = &occlusion;
    probes.occlusionCount = 1;
    settings.flags = kForwardLightsLightProbes;
    settings.pixelLightBudget = 4;
    // Ties the renderer to probe 0 directly, without interpolation.
    node.rendererData.flags = kFixedLightProbeBit;
    node.rendererData.lightProbeIndex = 0;
    node.rendererData.probeFlags = 1;
    AddMainLight(100.0f);
    list[0].probeOcclusionLightIndex = 7;
    AddEntry({}, 10.0f);
    AddEntry({}, 9.0f);
    list[entries[1].lightIndex].probeOcclusionLightIndex = 7;

    // The fade term of 0.5 is there to be ignored: adding it would give 0.75 instead of 0.25.
    const ForwardLightsBlock& block = Build(false, 0.5f);
    EXPECT_TRUE(SameSH(block.sh, probe)) << "zero plus the renderer's probe";
    EXPECT_EQ(block.mainLightOcclusion, 0.25f) << "an explicit probe's value is used unchanged";
    ASSERT_EQ(block.pixelLightCount, 2);
    EXPECT_EQ(block.GetOcclusion()[0], 0.25f);
    EXPECT_EQ(block.GetOcclusion()[1], 1.0f) << "a light without probe occlusion";

    // Interpolated: the value plus the fade term, clamped.
    LightProbeTetrahedron tetrahedron = {{0, 0, 0, 0}};
    probes.tetrahedra = &tetrahedron;
    probes.tetrahedronCount = 1;
    // Clearing the flag makes the renderer use the tetrahedron coordinates set below.
    node.rendererData.flags = 0;
    // The weights add up to 1 and all four corners are probe 0, so interpolation gives 0.25 again
    // and only the fade term changes the result.
    node.lightProbeCoordinates.weights = Vector4f(0.5f, 0.5f, 0.0f, 0.0f);
    node.lightProbeCoordinates.tetrahedronIndex = 0;
    struct Case
    {
        float fadeTerm;
        // The last case would reach 0.25 + 1 = 1.25 and is held at 1.
        float expected;
    } cases[] = {{0.0f, 0.25f}, {0.5f, 0.75f}, {1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        buffer.clear();
        EXPECT_FLOAT_EQ(Build(false, c.fadeTerm).mainLightOcclusion, c.expected) << "fade term " << c.fadeTerm;
    }
}

TEST_F(ForwardLightsBlockTest, LightsInTheSHAreAttenuatedOverTheBounds)
{
    const Vector3f extents(1.0f, 2.0f, 2.0f);
    const SharedLightData* lamp = list.lights.lights[list.Add({.position = Vector3f(0, 0, 0), .range = 4.0f})].light;
    SphericalHarmonicsL2 sh, expected;
    sh.Clear();
    expected.Clear();
    AddLightToSphericalHarmonics(Vector3f(0, 0, 0), extents, *lamp, sh, 0.5f);
    // The light sits at the centre of the bounds, so the squared half diagonal 1 + 4 + 4 = 9
    // stands in for the squared distance. With 25 / range² = 25 / 16 this gives 1 / 15.0625, about
    // 0.066.
    const float attenuation = 1.0f / (25.0f / 16.0f * 9.0f + 1.0f);
    const ColorRGBAf& c = lamp->m_FinalColor;
    // The direction is zero because light and bounds share the same centre. The extra 0.5 is the
    // weight passed in the call above.
    expected.AddDirectionalLight(Vector3f(0, 0, 0), ColorRGBAf(c.r * attenuation * 0.5f, c.g * attenuation * 0.5f, c.b * attenuation * 0.5f, 1.0f));
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_NEAR(sh.sh[i], expected.sh[i], 1e-6f) << i;

    // Bounds larger than the range scale the light down further.
    sh.Clear();
    expected.Clear();
    const Vector3f large(4.0f, 4.0f, 4.0f);
    AddLightToSphericalHarmonics(Vector3f(0, 10, 0), large, *lamp, sh, 1.0f);
    // The squared distance of 100 exceeds the squared half diagonal of 48, so it is the one used.
    // The factor 16 / 48 is the squared range over that half diagonal; in the first case 9 is
    // below 16 and no such factor applies.
    const float far = 1.0f / (25.0f / 16.0f * 100.0f + 1.0f) * (16.0f / 48.0f);
    // The direction runs from the bounds at height 10 down to the lamp at the origin.
    expected.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(c.r * far, c.g * far, c.b * far, 1.0f));
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_NEAR(sh.sh[i], expected.sh[i], 1e-6f) << i;
}

TEST_F(ForwardLightsBlockTest, BlocksSideBySideStayAligned)
{
    settings.pixelLightBudget = 1;
    AddEntry({}, 10.0f);
    std::vector<size_t> offsets;
    // Offsets are kept instead of references because the buffer may move as it grows; blocks are
    // read only after the last build.
    for (int32_t i = 0; i < 3; ++i)
        offsets.push_back(BuildForwardLightsBlock(buffer, entries.data(), int32_t(entries.size()), list.lights, node, false, 0.0f, settings));
    // The next block starts exactly one block size later, so GetSize has to include whatever
    // padding the alignment check below needs.
    EXPECT_EQ(offsets[1] - offsets[0], ForwardLightsBlock::GetSize(1));
    for (size_t offset : offsets)
    {
        EXPECT_EQ(offset % alignof(ForwardLightsBlock), 0u);
        const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
        EXPECT_EQ(block.GetPixelLights()[0], Record(0));
        EXPECT_EQ(block.GetOcclusion()[0], 1.0f);
    }
}
}
