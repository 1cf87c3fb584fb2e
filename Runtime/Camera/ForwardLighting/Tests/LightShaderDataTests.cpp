// The light values shaders read: the attenuation curve at its fade, light validity and bake kind,
// world-to-light matrices, the vertex-light record in both colour spaces, keywords, and the
// forward add, forward base and vertex-lit set-ups, with the scissor of a per-pixel light.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include "Runtime/Camera/ForwardLighting/ForwardLightsBlock.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using fwdtest::BuiltinVector;
using fwdtest::LightDesc;

// Ends the test's hold on a light through Release, because the light is reference counted and a
// plain delete would bypass the count. unique_ptr skips the deleter for a null pointer, so no
// check is needed here.
struct LightDeleter
{
    void operator()(SharedLightData* light) const { light->Release(); }
};
using LightPtr = std::unique_ptr<SharedLightData, LightDeleter>;

// Wraps the raw pointer at once, so the reference is given back on every way out of a test, a
// failed ASSERT included.
LightPtr Light(const LightDesc& desc)
{
    return LightPtr(fwdtest::MakeLight(desc));
}

// The colour space is asked for through a function pointer, so each of the two spaces needs a
// plain function that the tests can install.
int32_t GammaColorSpace() { return kGammaColorSpace; }
int32_t LinearColorSpace() { return kLinearColorSpace; }

// Compares component by component with an absolute tolerance, so a failure names the component
// that is off.
void ExpectVector(const Vector4f& actual, const Vector4f& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// True when the five light keywords hold exactly the one given. Passing -1 matches none of the
// five and so asks that all of them are off; keywords outside the list are ignored.
bool OnlyLightKeyword(const ShaderPassContext& context, int32_t keyword)
{
    const int32_t all[] = {kKeywordSpot, kKeywordDirectional, kKeywordDirectionalCookie, kKeywordPoint, kKeywordPointCookie};
    for (int32_t k : all)
        if (context.keywords.IsEnabled(k) != (k == keyword))
            return false;
    return true;
}

class LightShaderDataTest : public ::testing::Test
{
protected:
    void SetUp() override { fwdtest::ResetBuiltins(builtins); }
    // The colour space query is shared by the whole process, so it is taken out again; otherwise a
    // later test would run in the space this one chose.
    void TearDown() override { SetActiveColorSpaceQuery(nullptr); }
    // Marks the four-light arrays so that a test sees which ones were written.
    void WriteNonZero()
    {
        // 9 is a value that none of the set-ups here produce from their lights, so a component
        // still at 9 was not written.
        for (int32_t index : {kBuiltinVec4LightPosX0, kBuiltinVec4LightPosY0, kBuiltinVec4LightPosZ0, kBuiltinVec4LightAtten0})
            for (int i = 0; i < 4; ++i)
                builtins.GetVector(index)[i] = 9.0f;
    }
    BuiltinShaderParamValues builtins;
    ShaderPassContext context;
};

// The curve is 1 / (1 + 25x), multiplied from x = 0.64 on by a factor that falls linearly to 0 at
// x = 1. At 0.6 it is 1 / 16 = 0.0625. At 0.82 it is 1 / 21.5 = 0.0465, halved by the fade (0.18 /
// 0.36) to 0.0233. Beyond 1 it stays 0 instead of turning negative.
TEST(LightAttenuation, CurveAndItsFade)
{
    // This start and the 0.35999995 used as the length of the fade add up to 1, so the factor
    // reaches zero at x = 1.
    const float fadeStart = 0.64000005f;
    struct Case
    {
        float x;
        float expected;
    } cases[] = {
        {0.0f, 1.0f},
        {0.6f, 0.0625f},
        {fadeStart, 1.0f / (1.0f + 25.0f * fadeStart)},
        {0.82f, (1.0f / (1.0f + 25.0f * 0.82f)) * (1.0f - (0.82f - fadeStart) / 0.35999995f)},
        {1.0f, 0.0f},
        {1.0001f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(EvaluateLightAttenuation(c.x), c.expected) << "x = " << c.x;
    // No step where the fade starts.
    EXPECT_NEAR(EvaluateLightAttenuation(std::nextafter(fadeStart, 0.0f)), EvaluateLightAttenuation(fadeStart), 1e-6f);

    // The four-wide version takes squared distances and squared ranges and has no fade. The third
    // pair gives 1 / (25 / 100 * 4 + 1) = 0.5. The last pair lies at its range and still gives 1 /
    // 26, where the single-value curve would give 0.
    const float d2[4] = {0.0f, 1.0f, 4.0f, 100.0f};
    const float r2[4] = {1.0f, 25.0f, 100.0f, 100.0f};
    float out[4];
    EvaluateLightAttenuation4(d2, r2, out);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(out[i], 1.0f / (25.0f / r2[i] * d2[i] + 1.0f));
}

TEST(LightAttenuation, ImportanceBiasByRenderMode)
{
    // Auto is the neutral zero, and the other two modes lie equally far to either side of it.
    EXPECT_EQ(GetLightImportanceBias(kLightRenderModeAuto), 0.0f);
    EXPECT_EQ(GetLightImportanceBias(kLightRenderModeImportant), 1000.0f);
    EXPECT_EQ(GetLightImportanceBias(kLightRenderModeNotImportant), -1000.0f);
}

TEST_F(LightShaderDataTest, ValidityAndBakeKind)
{
    // A spot needs both a range and an angle, and 0.001 is still accepted for each while a range
    // of 0.0005 is not. A point light needs a range above zero, however small, such as 1e-8.
    // Directional and area lights are valid with both values at zero.
    struct ValidityCase
    {
        int32_t type;
        float range;
        float spotAngle;
        bool valid;
    } validity[] = {
        {kLightSpot, 10.0f, 0.0f, false},    {kLightSpot, 0.0005f, 30.0f, false}, {kLightSpot, 0.001f, 0.001f, true},
        {kLightPoint, 0.0f, 30.0f, false},   {kLightPoint, 1e-8f, 30.0f, true},   {kLightDirectional, 0.0f, 0.0f, true},
        {kLightArea, 0.0f, 0.0f, true},
    };
    for (const ValidityCase& c : validity)
    {
        LightPtr light = Light({.type = c.type});
        // Range and angle are written to the fields after the light is built, so the check reads
        // exactly the numbers of the table.
        light->m_Range = c.range;
        light->m_SpotAngle = c.spotAngle;
        EXPECT_EQ(HasValidLightVolume(*light), c.valid) << "type " << c.type << " range " << c.range << " angle " << c.spotAngle;
    }

    // Bit 2 means baked and wins over bit 4, which means mixed: mask 6 carries both and is baked.
    // Masks without either bit, such as 8 or 0x10001, are realtime. An area light is baked even
    // with mask 0.
    struct BakeCase
    {
        int32_t type;
        int32_t mask;
        LightBakeKind kind;
    } bake[] = {
        {kLightPoint, 0, kLightBakeRealtime},        {kLightPoint, 0x10001, kLightBakeRealtime}, {kLightPoint, 2, kLightBakeBaked},
        {kLightPoint, 4, kLightBakeMixed},           {kLightPoint, 6, kLightBakeBaked},          {kLightPoint, 8, kLightBakeRealtime},
        {kLightArea, 0, kLightBakeBaked},
    };
    for (const BakeCase& c : bake)
    {
        LightPtr light = Light({.type = c.type});
        light->m_BakingOutput.lightmappingMask = c.mask;
        EXPECT_EQ(GetLightBakeKind(*light), c.kind) << "mask " << c.mask;
    }
}

TEST_F(LightShaderDataTest, WorldToLightMatrices)
{
    // Lights at (1, 2, 3) shining along +z, so that world-to-local is a translation.
    const Vector3f at(1.0f, 2.0f, 3.0f);
    LightPtr spot = Light({.type = kLightSpot, .position = at, .range = 4.0f, .spotAngle = 60.0f});
    Matrix4x4f m;
    // The function leaves the matrix alone for some light types, so it gets a defined value before
    // the first call.
    m.SetIdentity();
    CalculateWorldToLightMatrix(*spot, m);
    // The cotangent of half the spot angle: 60 degrees gives 1 / tan(30 degrees) = 1.732.
    const float c = spot->m_SpotCotangent;
    EXPECT_NEAR(c, 1.0f / std::tan(30.0f * float(M_PI) / 180.0f), 1e-5f);
    // Fourth row: w = 2 z / c of the range-scaled light-space point.
    EXPECT_NEAR(m.Get(3, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(m.Get(3, 1), 0.0f, 1e-6f);
    // 0.25 is one over the range of 4, so this entry is 2 / 1.732 * 0.25 = 0.2887. The next one
    // moves the light's z of 3 back to the origin: -0.2887 * 3 = -0.866.
    EXPECT_NEAR(m.Get(3, 2), 2.0f / c * 0.25f, 1e-6f);
    EXPECT_NEAR(m.Get(3, 3), -2.0f / c * 0.25f * at.z, 1e-5f);
    // The point is 4 in front of the light, which the range scales to 1. MultiplyPoint3 does not
    // divide by the fourth row; with the division z would come out as 1 / 1.155 = 0.866.
    const Vector3f tip = m.MultiplyPoint3(Vector3f(1.0f, 2.0f, 7.0f));
    EXPECT_NEAR(tip.z, 1.0f, 1e-5f) << "a point at the range maps to z = 1";

    LightPtr point = Light({.type = kLightPoint, .position = at, .range = 4.0f});
    CalculateWorldToLightMatrix(*point, m);
    // Two units from the light with a range of 4 gives 2 / 4 = 0.5.
    const Vector3f edge = m.MultiplyPoint3(Vector3f(1.0f, 2.0f, 5.0f));
    EXPECT_NEAR(edge.z, 0.5f, 1e-5f);

    LightPtr cookieSun = Light({.type = kLightDirectional, .position = at, .cookie = true});
    // A cookie light is scaled by its cookie size and shifted by one half, so that the light's
    // axis falls on the middle of the cookie. One unit to the side with size 2 gives 1 / 2 + 0.5 =
    // 1, and depth is flattened to 0 whatever the z.
    cookieSun->m_CookieSize = 2.0f;
    CalculateWorldToLightMatrix(*cookieSun, m);
    const Vector3f p = m.MultiplyPoint3(Vector3f(2.0f, 2.0f, 100.0f));
    EXPECT_NEAR(p.x, 0.5f + 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, 0.5f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);

    // These two have no light space of their own here: a directional light without a cookie and an
    // area light must leave the caller's matrix as it was, which the scale of 7 shows.
    for (int32_t type : {int32_t(kLightDirectional), int32_t(kLightArea)})
    {
        LightPtr unchanged = Light({.type = type, .position = at});
        Matrix4x4f kept;
        kept.SetScale(Vector3f(7.0f, 7.0f, 7.0f));
        CalculateWorldToLightMatrix(*unchanged, kept);
        EXPECT_EQ(kept.Get(0, 0), 7.0f) << "type " << type;
    }
}

TEST_F(LightShaderDataTest, VertexLightRecordByTypeAndColourSpace)
{
    LightPtr light = Light({.type = kLightPoint, .position = Vector3f(1, 2, 3), .range = 5.0f});
    // Red sits in the middle of the curve, where the conversion to gamma shows most plainly (0.5
    // becomes 0.7354). Green and blue sit at the ends, 0 and 1, which map to themselves.
    light->m_FinalColor = ColorRGBAf(0.5f, 0.0f, 1.0f, 0.25f);
    SetActiveColorSpaceQuery(GammaColorSpace);
    light->FillVertexLight();
    // A reference into the light, so the second FillVertexLight further down overwrites what it
    // shows.
    const VertexLightRecord& r = light->m_VertexLight;
    EXPECT_NEAR(r.color.x, 0.7354f, 1e-4f);
    EXPECT_EQ(r.color.y, 0.0f);
    EXPECT_EQ(r.color.z, 1.0f);
    EXPECT_EQ(r.color.w, 0.25f) << "alpha is not converted";
    ExpectVector(r.position, Vector4f(1, 2, 3, 1));
    // A light that is no spot still gets a defined spot direction, (1, 0, 0, 0), together with an
    // angle of -1.
    ExpectVector(r.spotDirection, Vector4f(1, 0, 0, 0));
    // 25 divided by the squared range: 25 / (5 * 5) = 1.
    EXPECT_FLOAT_EQ(r.quadraticAttenuation, 1.0f);
    EXPECT_EQ(r.spotAngle, -1.0f);
    EXPECT_EQ(r.type, kLightPoint);

    // In linear space the colour goes into the record unconverted.
    SetActiveColorSpaceQuery(LinearColorSpace);
    light->FillVertexLight();
    EXPECT_EQ(light->m_VertexLight.color.x, 0.5f);

    // A spot turned directional keeps no attenuation of its own.
    LightPtr sun = Light({.type = kLightSpot, .direction = Vector3f(0, -1, 0), .range = 2.0f});
    // Only the type changes; the range of 2 stays, and it would give an attenuation of 25 / 4 =
    // 6.25 if the type did not decide. The expected 0 shows that it does.
    sun->m_Type = kLightDirectional;
    sun->FillVertexLight();
    // The record keeps the direction the light shines in, with w = 0. The sign is turned later,
    // when the shader values are set up.
    ExpectVector(sun->m_VertexLight.position, Vector4f(0, -1, 0, 0));
    ExpectVector(sun->m_VertexLight.spotDirection, Vector4f(1, 0, 0, 0));
    EXPECT_EQ(sun->m_VertexLight.quadraticAttenuation, 0.0f);
    EXPECT_EQ(sun->m_VertexLight.spotAngle, -1.0f);
}

TEST_F(LightShaderDataTest, UnsupportedTypeIsLoggedAndKeepsTypeColourAndRange)
{
    LightPtr light = Light({.type = kLightPoint, .range = 3.0f});
    // The type is overwritten after the light is built, so the record is filled for a type that
    // FillVertexLight does not support.
    light->m_Type = 4;
    // Capturing starts just before the call, so the one counted message belongs to it.
    LogCapture log;
    light->FillVertexLight();
    EXPECT_EQ(log.Count("Unsupported light type"), 1u);
    EXPECT_EQ(light->m_VertexLight.type, 4);
    EXPECT_EQ(light->m_VertexLight.range, 3.0f);
}

TEST_F(LightShaderDataTest, KeywordsReplaceOnlyTheLightKeyword)
{
    // A spot uses the same keyword with and without a cookie, while point and directional lights
    // have one for each. The -1 of the area light stands for no light keyword at all.
    struct Case
    {
        int32_t type;
        bool cookie;
        int32_t keyword;
    } cases[] = {
        {kLightSpot, false, kKeywordSpot},
        {kLightSpot, true, kKeywordSpot},
        {kLightDirectional, false, kKeywordDirectional},
        {kLightDirectional, true, kKeywordDirectionalCookie},
        {kLightPoint, false, kKeywordPoint},
        {kLightPoint, true, kKeywordPointCookie},
        {kLightArea, false, -1},
    };
    for (const Case& c : cases)
    {
        ShaderPassContext pass;
        // The point cookie keyword is on beforehand and must be gone in every case but the one
        // that asks for it. The fog keyword is no light keyword and has to survive.
        pass.keywords.Enable(kKeywordPointCookie);
        pass.keywords.Enable(kKeywordFogLinear);
        LightPtr light = Light({.type = c.type, .cookie = c.cookie});
        SetLightKeywords(*light, pass);
        EXPECT_TRUE(OnlyLightKeyword(pass, c.keyword)) << "type " << c.type << " cookie " << c.cookie;
        EXPECT_TRUE(pass.keywords.IsEnabled(kKeywordFogLinear));
    }
}

TEST_F(LightShaderDataTest, ForwardAddOfADirectionalLightWithoutCookie)
{
    LightPtr sun = Light({.type = kLightDirectional, .direction = Vector3f(0, 0, -1), .colour = 0.5f});
    Matrix4x4f& worldToLight = builtins.GetMatrix(kBuiltinMatWorldToLight);
    // A recognisable scale: a directional light without a cookie must not touch this matrix, so
    // the 3 has to be there after the set-up.
    worldToLight.SetScale(Vector3f(3.0f, 3.0f, 3.0f));
    // The last argument scales the light's colour, alpha included, hence the doubled components
    // below.
    SetupForwardAddLight(*sun, builtins, context, nullptr, nullptr, nullptr, 2.0f);
    EXPECT_EQ(worldToLight.Get(0, 0), 3.0f) << "left as it was";
    EXPECT_TRUE(OnlyLightKeyword(context, kKeywordDirectional));
    // Shaders get the direction towards the light, so (0, 0, -1) is negated; w = 0 marks a
    // direction and not a position.
    ExpectVector(BuiltinVector(builtins, kBuiltinVecWorldSpaceLightPos0), Vector4f(0, 0, 1, 0));
    const Vector4f& c = sun->m_VertexLight.color;
    ExpectVector(BuiltinVector(builtins, kBuiltinVecLightColor0), Vector4f(2 * c.x, 2 * c.y, 2 * c.z, 2 * c.w));
    EXPECT_EQ(builtins.changed, 1);
}

TEST_F(LightShaderDataTest, ForwardAddOfAPointLightSetsPositionAndLightSpace)
{
    LightPtr lamp = Light({.type = kLightPoint, .position = Vector3f(4, 5, 6), .range = 2.0f});
    SetupForwardAddLight(*lamp, builtins, context, nullptr, nullptr, nullptr, 1.0f);
    ExpectVector(BuiltinVector(builtins, kBuiltinVecWorldSpaceLightPos0), Vector4f(4, 5, 6, 1));
    // The point lies 2 away from the lamp, exactly its range, and so has length 1 in light space.
    const Vector3f p = builtins.GetMatrix(kBuiltinMatWorldToLight).MultiplyPoint3(Vector3f(4, 5, 8));
    EXPECT_NEAR(Magnitude(p), 1.0f, 1e-5f);
    EXPECT_TRUE(OnlyLightKeyword(context, kKeywordPoint));
}

// A block of one point light that falls to the vertex lights (no pixel light budget).
const ForwardLightsBlock& BuildOneVertexLightBlock(fwdtest::LightList& list, dynamic_array<uint8_t>& buffer, bool withLight)
{
    // The light is added to the list even when withLight is false; the count of 0 passed below is
    // what keeps it out of the block.
    const ForwardLightEntry entry = {list.Add({.type = kLightPoint, .position = Vector3f(1, 2, 3), .range = 5.0f}), 1.0f};
    const RenderNode node = fwdtest::MakeNode();
    ForwardLightsSettings settings;
    const size_t offset = BuildForwardLightsBlock(buffer, &entry, withLight ? 1 : 0, list.lights, node, false, 1.0f, settings);
    // The block lives inside the buffer at the returned offset. The reference is good only until
    // the buffer is cleared or grows, and the caller has to keep the buffer alive.
    return *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
}

TEST_F(LightShaderDataTest, ForwardBaseWithOneOrNoVertexLight)
{
    fwdtest::LightList list;
    dynamic_array<uint8_t> buffer(kMemRenderer);
    const ForwardLightsBlock& one = BuildOneVertexLightBlock(list, buffer, true);
    ASSERT_EQ(one.vertexLightCount, 1);
    // Filled with 9 first, so that the zeros expected below must have been written by the set-up.
    WriteNonZero();
    SetupForwardBaseLights(one, builtins, context, nullptr, nullptr);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordVertexLightOn));
    // Each vector holds one coordinate of up to four lights. The light at (1, 2, 3) takes the
    // first component of each, and the free places become 0.
    ExpectVector(BuiltinVector(builtins, kBuiltinVec4LightPosX0), Vector4f(1, 0, 0, 0));
    ExpectVector(BuiltinVector(builtins, kBuiltinVec4LightPosY0), Vector4f(2, 0, 0, 0));
    ExpectVector(BuiltinVector(builtins, kBuiltinVec4LightPosZ0), Vector4f(3, 0, 0, 0));
    // The light's own value is 25 / (5 * 5) = 1, and the free places are 1 as well. They add no
    // light, because their colours are zero.
    ExpectVector(BuiltinVector(builtins, kBuiltinVec4LightAtten0), Vector4f(1, 1, 1, 1));
    ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightColor0), list[0].light->m_VertexLight.color);
    for (int32_t i = 1; i < 4; ++i)
        ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightColor0 + i), Vector4f(0, 0, 0, 0));
    // No main light: its colour and position are zero.
    ExpectVector(BuiltinVector(builtins, kBuiltinVecLightColor0), Vector4f(0, 0, 0, 0));
    ExpectVector(BuiltinVector(builtins, kBuiltinVecWorldSpaceLightPos0), Vector4f(0, 0, 0, 0));

    // From here on the first block must not be read any more, since its storage is reused for the
    // second.
    buffer.clear();
    const ForwardLightsBlock& none = BuildOneVertexLightBlock(list, buffer, false);
    WriteNonZero();
    SetupForwardBaseLights(none, builtins, context, nullptr, nullptr);
    // The context is the one in which the keyword was switched on above, so the set-up without
    // lights has to switch it off.
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordVertexLightOn));
    SCOPED_TRACE("the arrays are left unwritten");
    ExpectVector(BuiltinVector(builtins, kBuiltinVec4LightPosX0), Vector4f(9, 9, 9, 9));
}

TEST_F(LightShaderDataTest, ForwardBaseMainLightAndVertexLitColoursFromABlock)
{
    fwdtest::LightList list;
    list.Add({.type = kLightDirectional, .direction = Vector3f(0, -1, 0), .colour = 0.5f});
    // With this flag set, the light at index 0 becomes the block's main light, and the lamp is
    // left to the vertex lights.
    list.lights.hasMainLight = true;
    const uint32_t lamp = list.Add({.type = kLightPoint, .position = Vector3f(1, 0, 0)});
    // A half-faded light, to show that the vertex-lit set-up scales the colour by the fade.
    list[lamp].fade = 0.5f;
    const ForwardLightEntry entries[2] = {{0, 10.0f}, {lamp, 1.0f}};
    dynamic_array<uint8_t> buffer(kMemRenderer);
    const RenderNode node = fwdtest::MakeNode();
    ForwardLightsSettings settings;
    const size_t offset = BuildForwardLightsBlock(buffer, entries, 2, list.lights, node, false, 1.0f, settings);
    const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
    ASSERT_EQ(block.mainLight, &list[0]);
    SetupForwardBaseLights(block, builtins, context, nullptr, nullptr);
    ExpectVector(BuiltinVector(builtins, kBuiltinVecWorldSpaceLightPos0), Vector4f(0, 1, 0, 0));
    ExpectVector(BuiltinVector(builtins, kBuiltinVecLightColor0), list[0].light->m_VertexLight.color);
    EXPECT_TRUE(OnlyLightKeyword(context, kKeywordDirectional));

    SetupVertexLitLightsFromBlock(block, builtins, context);
    const Vector4f& c = list[lamp].light->m_VertexLight.color;
    // The fade halves red, green and blue, but w is written as 1 and not taken from the light's
    // colour.
    ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightColor0), Vector4f(0.5f * c.x, 0.5f * c.y, 0.5f * c.z, 1.0f));
    // The first component counts the vertex lights. It is 1, because the main light is not among
    // them.
    ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightParams), Vector4f(1, 0, 1, 0));
}

TEST_F(LightShaderDataTest, VertexLitArraysForNoneSomeAndTooManyLights)
{
    ShaderPassContext pass;
    // Switched on beforehand, to show that a set-up without lights clears it.
    pass.keywords.Enable(kKeywordSpot);
    // With a count of 0 the records may be null.
    SetupVertexLitLights(0, nullptr, builtins, pass);
    ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightParams), Vector4f(0, 0, 1, 0));
    EXPECT_TRUE(OnlyLightKeyword(pass, -1));
    for (int32_t i = 0; i < kMaxVertexLitLights; ++i)
        ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightPosition0 + i), Vector4f(0, 0, 1, 0));

    // The view moves the world by (0, 0, -10).
    builtins.GetMatrix(kBuiltinMatView).SetTranslate(Vector3f(0, 0, -10));
    // View space matters for positions only: the sun has w = 0 and is not moved by the
    // translation, while the spot at (1, 0, 0) ends up at (1, 0, -10).
    LightPtr sun = Light({.type = kLightDirectional, .direction = Vector3f(0, -1, 0)});
    LightPtr spot = Light({.type = kLightSpot, .position = Vector3f(1, 0, 0), .direction = Vector3f(1, 0, 0), .range = 2.0f, .spotAngle = 90.0f});
    // Ten records are more than the arrays hold; the count written to the shader stops at 8. The
    // spot sits in slot 1 between suns.
    VertexLightRecord records[10];
    for (int32_t i = 0; i < 10; ++i)
        records[i] = (i == 1 ? spot : sun)->m_VertexLight;
    SetupVertexLitLights(10, records, builtins, pass);
    ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightParams), Vector4f(8, 0, 1, 0));
    ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightPosition0), Vector4f(0, 1, 0, 0));
    ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightPosition0 + 1), Vector4f(1, 0, -10, 1));
    // The spot direction is negated like a directional light's, so (1, 0, 0) becomes (-1, 0, 0).
    ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexSpotDirection0 + 1), Vector4f(-1, 0, 0, 0));
    // Attenuation of the spot: the cosine of half the angle, cos 45 = 0.7071; one over the
    // distance to the cosine of a quarter of the angle, 1 / (0.9239 - 0.7071) = 4.61; then 25 / 4
    // and the squared range 4.
    const float outer = std::cos(float(M_PI) / 4.0f);
    ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightAtten0 + 1),
                 Vector4f(outer, 1.0f / (std::cos(float(M_PI) / 8.0f) - outer), 25.0f / 4.0f, 4.0f), 1e-4f);
    // A cosine of -1 with a scale of 1 puts no direction outside the cone, and the 0 means no
    // falloff with distance.
    ExpectVector(BuiltinVector(builtins, kBuiltinVecVertexLightAtten0), Vector4f(-1, 1, 0, 100));
    // A single spot among the eight lights is enough to switch the keyword on.
    EXPECT_TRUE(OnlyLightKeyword(pass, kKeywordSpot));
}

TEST_F(LightShaderDataTest, ScissorOfALightRectangle)
{
    // The registry is shared by the process and may already exist from an earlier test, so it is
    // created just once.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    RecordingGfxDevice device;
    const Rectf rects[2] = {Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(0.0f, 0.0f, 1.0f, 1.0f)};
    RectInt viewport;
    viewport.x = 10;
    viewport.y = 20;
    viewport.width = 200;
    viewport.height = 100;
    device.ClearCalls();
    // The first call uses rects[0] and adds the viewport's origin: x = 10 + 0.25 * 200 = 60, y =
    // 20 + 0.5 * 100 = 70, width 0.5 * 200 = 100, height 0.25 * 100 = 25. The second uses rects[1]
    // and leaves the origin out, which gives (0,0,200,100).
    SetLightScissorRect(rects, false, 1, viewport, true, device);
    SetLightScissorRect(rects, true, 1, viewport, false, device);
    RectInt saved;
    // The third recorded rectangle comes from this pair of calls; its arguments are not compared.
    SetScissorEnabled(true, saved, device);
    SetScissorEnabled(false, saved, device);
    const std::vector<RecordedCall> calls = device.CallsNamed("SetScissorRect");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].arguments, "(60,70,100,25)");
    EXPECT_EQ(calls[1].arguments, "(0,0,200,100)");
    EXPECT_EQ(device.Count("DisableScissor"), 1u);
}
}
