/*
 * Exercises GUI texture drawing on a recording device: pixel snapping, the vertices and indices
 * built for a texture, and the properties a draw leaves in its material. The fixture puts a script
 * mapper holding the GUI shader into the manager context, so the default material can find its
 * shader there. The tests then read results back from the built chunk, the material or the
 * captured log, not from pixels. The GUI matrix, the mapper slot and the cached default material
 * outlive a test, so teardown resets them. The property-name test recreates the name registry and
 * therefore runs in a child process.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"

namespace
{
using materialtests::Name;

class GUITextureDrawingTest : public materialtests::MaterialFixture
{
protected:
    void SetUp() override
    {
        MaterialFixture::SetUp();
        // The GUI matrix outlives a test and feeds the snapping, so each test starts from the
        // reset one.
        ResetGUIMatrix();
        mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapperSlot, mapper);
        materialtests::DeclaredProperties properties;
        properties.textures = {"_MainTex"};
        guiShader = MakeShader("Hidden/Internal-GUITexture", properties);
        mapper->AddShader(*guiShader);
    }
    void TearDown() override
    {
        // Drop the cached default material before the loop: one test puts that material in owned,
        // and the cache would otherwise keep a pointer to a destroyed object.
        ForgetGUITextureDefaultMaterial();
        for (Object* object : owned)
            DestroySingleObject(object);
        // The slot is cleared before the mapper is destroyed, so the context never points at a
        // dead manager.
        SetManagerInContext(kScriptMapperSlot, nullptr);
        DestroySingleObject(mapper);
        ResetGUIMatrix();
        MaterialFixture::TearDown();
    }
    Texture2D* NewTexture(int width, int height)
    {
        Texture2D* texture = NewObject<Texture2D>();
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed init is
        // recorded and the test carries on with the texture.
        EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::RGBA32, 0, 1, 1, 0));
        owned.push_back(texture);
        return texture;
    }
    // The vertices of the only chunk built so far.
    std::vector<GUIVertex> BuiltVertices(DynamicVBOChunk& chunk, uint32_t count)
    {
        std::vector<GUIVertex> vertices(count);
        // Nothing checks count against the chunk: it must not exceed chunk.vertexCount, or the
        // copy reads past the chunk's vertices.
        memcpy(vertices.data(), chunk.vertices, count * sizeof(GUIVertex));
        return vertices;
    }

    ScriptMapper* mapper = nullptr;
    Shader* guiShader = nullptr;
    // Objects TearDown destroys; add each pointer once, or it is destroyed twice.
    std::vector<Object*> owned;
};

TEST_F(GUITextureDrawingTest, RectsAndPointsSnapInDevicePixelsThroughTheGUIMatrix)
{
    // Both corners are rounded and the size follows from them: x 10.4 -> 10 and 15.6 -> 16 give
    // width 6, y 20.6 -> 21 and 25.8 -> 26 give height 5, though both sizes were 5.2.
    const Rectf snapped = GUIPixelAlignRect(Rectf(10.4f, 20.6f, 5.2f, 5.2f));
    EXPECT_EQ(snapped, Rectf(10.0f, 21.0f, 6.0f, 5.0f));

    Matrix4x4f scale = IdentityMatrix();
    scale.Get(0, 0) = scale.Get(1, 1) = 2.0f;
    Matrix4x4f inverse = IdentityMatrix();
    inverse.Get(0, 0) = inverse.Get(1, 1) = 0.5f;
    SetGUIMatrix(scale, inverse);
    // 10.4 is device pixel 20.8, snapped to 21, back to 10.5; the far corner 15.6 -> 31.2 -> 31.
    const Rectf scaled = GUIPixelAlignRect(Rectf(10.4f, 20.6f, 5.2f, 5.2f));
    EXPECT_FLOAT_EQ(scaled.x, 10.5f);
    // In y, 20.6 is device pixel 41.2, snapped to 41, back to 20.5; the far edge 25.8 -> 51.6 ->
    // 52 -> 26 leaves a height of 5.5.
    EXPECT_FLOAT_EQ(scaled.y, 20.5f);
    EXPECT_FLOAT_EQ(scaled.width, 5.0f);
    EXPECT_FLOAT_EQ(scaled.height, 5.5f);
    // 1.2 -> 2.4 -> 2 -> 1.0 and 1.3 -> 2.6 -> 3 -> 1.5: under a scale of 2, snapped points can
    // fall on half GUI units.
    const Vector2f point = GUIPixelAlignPoint(Vector2f(1.2f, 1.3f));
    EXPECT_FLOAT_EQ(point.x, 1.0f);
    EXPECT_FLOAT_EQ(point.y, 1.5f);
}

TEST_F(GUITextureDrawingTest, NoBordersMakeAQuadAndAnyBorderTheNineSliceGrid)
{
    Texture2D* texture = NewTexture(16, 16);
    DynamicVBO& vbo = device.GetDynamicVBO();
    struct Case
    {
        GUITextureBorders borders;
        uint32_t vertices, indices;
        int triangles;
    };
    // One non-zero border is enough for the full grid: 4 x 4 vertices, 9 cells of 2 triangles, 18
    // x 3 = 54 indices. The cells of zero-width borders are still emitted.
    for (const Case& c : {Case{{0, 0, 0, 0}, 4, 6, 2}, Case{{0, 0, 0, 1}, 16, 54, 18}, Case{{4, 4, 4, 4}, 16, 54, 18}})
    {
        DynamicVBOChunk chunk;
        int triangles = 0;
        ASSERT_TRUE(BuildGUITextureGeometry(vbo, Rectf(0.0f, 0.0f, 64.0f, 40.0f), *texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), c.borders, 1.0f, 0xFF00FF00u,
            chunk, triangles));
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_EQ(chunk.vertexCount, c.vertices);
        EXPECT_EQ(chunk.indexCount, c.indices);
    }
    // The grid's inner columns sit the borders in from the edges, with texture coordinates the
    // borders' texel widths in.
    DynamicVBOChunk chunk;
    int triangles = 0;
    ASSERT_TRUE(BuildGUITextureGeometry(vbo, Rectf(0.0f, 0.0f, 64.0f, 40.0f), *texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), GUITextureBorders{4, 4, 4, 4}, 1.0f,
        0x11223344u, chunk, triangles));
    const std::vector<GUIVertex> v = BuiltVertices(chunk, 16);
    const float columns[4] = {0.0f, 4.0f, 60.0f, 64.0f};
    // Texel borders over the 16-texel width: 4 / 16 = 0.25 and (16 - 4) / 16 = 0.75.
    const float us[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_FLOAT_EQ(v[c].x, columns[c]);
        EXPECT_FLOAT_EQ(v[c].u, us[c]);
    }
    EXPECT_FLOAT_EQ(v[0].y, 40.0f) << "row 0 is the bottom edge (GUI y grows downwards)";
    EXPECT_FLOAT_EQ(v[12].y, 0.0f);
    // Vertex 5 is row 1, column 1, an inner one, so the colour is seen to reach more than the
    // outer corners.
    EXPECT_EQ(v[5].color, 0x11223344u);
    // With four vertices per row, 4 and 5 lie directly above 0 and 1; the cell is split into
    // triangles (0, 4, 1) and (1, 4, 5).
    const uint16_t firstCell[6] = {0, 4, 1, 1, 4, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(chunk.indices[i], firstCell[i]);
}

TEST_F(GUITextureDrawingTest, NullTextureAndPassesOutOfRangeAreRefused)
{
    LogCapture log;
    DrawGUITextureSimple(Rectf(0.0f, 0.0f, 8.0f, 8.0f), nullptr, 0xFFFFFFFFu, nullptr, -1);
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null")) << log.All();

    Texture2D* texture = NewTexture(8, 8);
    Material* material = MakeMaterial(guiShader);
    material->SetName("M");
    // The material has one pass, so 3 is out of range; the message must carry the material's name,
    // hence SetName above.
    DrawGUITextureSimple(Rectf(0.0f, 0.0f, 8.0f, 8.0f), texture, 0xFFFFFFFFu, material, 3);
    EXPECT_TRUE(log.Contains("Invalid pass number (3) for Graphics.DrawTexture. Material=M, npasses=1")) << log.All();
}

TEST_F(GUITextureDrawingTest, FramePropertiesAreClampedAndStayInTheMaterial)
{
    Texture2D* texture = NewTexture(8, 8);
    Material* material = MakeMaterial(guiShader);
    DrawGUITextureRounded(Rectf(5.0f, 6.0f, 40.0f, 20.0f), texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 1.0f, 50.0f, 0, 0xFFFFFFFFu,
        Vector4f(100.0f, 1.0f, 0.0f, 0.0f), material, -1);
    // The requested radius 50 comes down to 10, half the shorter side of the 40 x 20 rect.
    EXPECT_FLOAT_EQ(material->GetFloat(Name("_CornerRadius")), 10.0f);
    const Vector4f widths = material->GetColor(Name("_BorderWidths"));
    // The left-hand width 100 is cut to 30, while the 1 beside it fits and passes unchanged.
    EXPECT_FLOAT_EQ(widths.x, 30.0f);
    EXPECT_FLOAT_EQ(widths.y, 1.0f);
    EXPECT_FLOAT_EQ(widths.z, 0.0f);
    EXPECT_FLOAT_EQ(widths.w, 0.0f);

    // Reuses the material of the rounded draw, so values left over from it would show in the
    // checks below.
    DrawGUITexture(Rectf(5.0f, 6.0f, -40.0f, 20.0f), texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 1.0f, 0, 0xFFFFFFFFu, material, -1);
    const Vector4f rect = material->GetColor(Name("_Rect"));
    EXPECT_FLOAT_EQ(rect.x, 5.0f);
    EXPECT_FLOAT_EQ(rect.z, 0.0f) << "a negative width becomes 0";
    EXPECT_FLOAT_EQ(rect.w, 20.0f);
    const Vector4f plain = material->GetColor(Name("_BorderWidths"));
    // A plain draw stores the clamped rect size, 0 x 20, as its first two border widths.
    EXPECT_FLOAT_EQ(plain.x, 0.0f);
    EXPECT_FLOAT_EQ(plain.y, 20.0f);
    // The radius 10 of the earlier draw must be overwritten, or a plain draw would inherit rounded
    // corners.
    EXPECT_FLOAT_EQ(material->GetFloat(Name("_CornerRadius")), 0.0f);
}

TEST_F(GUITextureDrawingTest, ATexturePaddedOnTheDeviceIsScaledBackToItsData)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int npot = caps.npotSupport;
    // Without non-power-of-two support the texture is padded when it is initialised: 100 x 60
    // becomes 128 x 64 on the device.
    caps.npotSupport = 0;
    Texture2D* padded = NewTexture(100, 60);
    // Restored before the first ASSERT, whose early return would leave the changed capability to
    // later tests.
    caps.npotSupport = npot;
    ASSERT_EQ(padded->GetGPUWidth(), 128);
    ASSERT_EQ(padded->GetGPUHeight(), 64);
    // Data size over device size: 100 / 128 = 0.78125 and 60 / 64 = 0.9375.
    const Vector2f scale = GUITextureMainTexScale(*padded);
    EXPECT_FLOAT_EQ(scale.x, 0.78125f);
    EXPECT_FLOAT_EQ(scale.y, 0.9375f);

    Texture2D* square = NewTexture(64, 64);
    EXPECT_EQ(GUITextureMainTexScale(*square).x, 1.0f);
    Material* material = MakeMaterial(guiShader);
    DrawGUITextureSimple(Rectf(0.0f, 0.0f, 8.0f, 8.0f), padded, 0xFFFFFFFFu, material, -1);
    // The draw itself writes that scale into the material as the scale of _MainTex.
    const Vector4f st = material->GetTextureScaleAndOffset(Name("_MainTex"));
    EXPECT_FLOAT_EQ(st.x, 0.78125f);
    EXPECT_FLOAT_EQ(st.y, 0.9375f);
}

TEST_F(GUITextureDrawingTest, TheDefaultMaterialIsMadeOnceFromTheGUIShader)
{
    Material* first = GetGUITextureDefaultMaterial();
    ASSERT_NE(first, nullptr);
    // Handed to the fixture right after the null check, so a later failure still frees it.
    owned.push_back(first);
    EXPECT_EQ(first->GetShader(), guiShader);
    EXPECT_EQ(first->GetHideFlags(), 61u);
    EXPECT_EQ(GetGUITextureDefaultMaterial(), first);
    EXPECT_EQ(GetGUITextureDefaultShader(), guiShader);
}
}

// The draw's property names are interned before main; a name registry made again settles them
// again, so an id never names another property after the registry is recreated.
TEST(GUITexturePropertyNames, NameTheirPropertiesAlsoAfterTheRegistryIsMadeAgain)
{
    if (kUnderThreadSanitizer)
        GTEST_SKIP() << "the child is forked from a threaded parent";
    ChildResult result = RunInChild([] {
        const GUITexturePropertyNames& names = GetGUITexturePropertyNames();
        const struct
        {
            // A pointer, not a copy, so that each round reads the id the name holds at that
            // moment.
            const FastPropertyName* name;
            const char* text;
        } kNames[] = {
            {&names.mainTex, "_MainTex"}, {&names.mainTexST, "_MainTex_ST"}, {&names.mainTexTexelSize, "_MainTex_TexelSize"},
            {&names.mainTexHDR, "_MainTex_HDR"}, {&names.rect, "_Rect"}, {&names.borderWidths, "_BorderWidths"},
            {&names.cornerRadius, "_CornerRadius"}, {&names.pixelScale, "_PixelScale"},
        };
        // The child may inherit a registry from its parent, so one is made only if none exists.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        for (int round = 0; round < 2; ++round)
        {
            // Round 0 checks the names as first settled; round 1 interns one more name, then
            // rebuilds the registry and checks them again.
            if (round == 1)
            {
                (void)FastPropertyName::FromName("_SomeLaterName");
                FastPropertyName::CleanupRegistry();
                FastPropertyName::InitializeRegistry();
            }
            // IsValid is tested first, so GetName is not called on an unset name here or in the
            // message.
            for (const auto& entry : kNames)
                if (!entry.name->IsValid() || strcmp(entry.name->GetName(), entry.text) != 0)
                {
                    fprintf(stderr, "round %d: %s reads '%s'\n", round, entry.text, entry.name->IsValid() ? entry.name->GetName() : "(unset)");
                    return 1;
                }
        }
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
