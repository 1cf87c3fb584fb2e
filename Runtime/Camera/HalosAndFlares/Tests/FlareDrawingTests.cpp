// Flare drawing: the quads of one flare (placement, size, colour, atlas cells) and the draw of a
// camera's flares in runs of one texture.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/FlareGeometry.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/HalosAndFlaresWiring.h"
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Camera/HalosAndFlares/Tests/HalosAndFlaresTestSupport.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
using haloflaretest::ColorAt;
using haloflaretest::PositionAt;

// A neutral record that tests change one field at a time. Identity matrices make world and camera
// space the same, with the view along negative z; fog, half-texel insets and colour conversion
// stay zero or off. The record only points at the elements, so they must outlive it.
FlareDrawRecord MakeRecord(const FlareElement* elements, uint32_t count, const Vector3f& position)
{
    FlareDrawRecord record = {};
    record.worldToCamera.SetIdentity();
    record.cameraToWorld.SetIdentity();
    record.intensity = 1.0f;
    record.sourceColor = ColorRGBAf(1, 1, 1, 1);
    record.textureLayout = 2;
    record.directionalDistance = 0.6f;
    record.position = position;
    record.elements = elements;
    record.elementCount = count;
    return record;
}

// Light colour and zoom are switched off so that neither the source's colour nor its intensity
// changes the quad unless a test asks for it. Image, fade and rotation keep the element's
// defaults.
FlareElement Element(float position, float size)
{
    FlareElement element;
    element.m_Position = position;
    element.m_Size = size;
    element.m_UseLightColor = false;
    element.m_Zoom = false;
    element.m_Color = ColorRGBAf(1, 1, 1, 1);
    return element;
}

// Each element takes four vertices of 24 bytes, 96 bytes in all, so the buffer has exactly the
// size the writer fills.
std::vector<uint8_t> Write(const FlareDrawRecord& record)
{
    std::vector<uint8_t> vertices(size_t(record.elementCount) * 4 * 24);
    WriteFlareVertices(record, vertices.data());
    return vertices;
}

// An element at position p sits at (1 - p) times the source's x and y, at the source's depth: with
// the source at (2, 1, -10), p = 0.5 gives (1, 0.5, -10) and p = 2 gives (-2, -1, -10). Size 0
// collapses the four corners onto that point, so each can be compared with it.
TEST(FlareGeometry, ElementsLieOnTheLineThroughTheScreenCentre)
{
    const FlareElement elements[] = {Element(0, 0), Element(1, 0), Element(2, 0), Element(0.5f, 0)};
    const std::vector<uint8_t> v = Write(MakeRecord(elements, 4, Vector3f(2, 1, -10)));
    const Vector3f expected[] = {{2, 1, -10}, {0, 0, -10}, {-2, -1, -10}, {1, 0.5f, -10}};
    for (size_t e = 0; e < 4; ++e)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_TRUE(cameratest::Near(PositionAt(v, 4 * e + k), expected[e])) << e << " " << k;
}

// Dividing the quad's width by its depth projects it to the screen. For equal results the quad at
// depth 20 must be twice as wide in camera space as the one at depth 10.
TEST(FlareGeometry, SizeOnScreenDoesNotDependOnDistance)
{
    const FlareElement elements[] = {Element(1, 10)};
    float screenHalfExtent[2];
    const float depths[] = {-10.0f, -20.0f};
    for (int i = 0; i < 2; ++i)
    {
        const std::vector<uint8_t> v = Write(MakeRecord(elements, 1, Vector3f(0, 0, depths[i])));
        screenHalfExtent[i] = (PositionAt(v, 1).x - PositionAt(v, 0).x) / -depths[i];
    }
    // Without this check two quads of zero width would pass as equal.
    EXPECT_NE(screenHalfExtent[0], 0.0f);
    EXPECT_FLOAT_EQ(screenHalfExtent[0], screenHalfExtent[1]);
}

// For a directional source the position holds a direction. The expected depth of -0.6 comes from
// the record's directionalDistance, and lies opposite to the direction's positive z.
TEST(FlareGeometry, DirectionalSourcesSitAtTwiceTheNearClip)
{
    const FlareElement elements[] = {Element(0, 1)};
    FlareDrawRecord record = MakeRecord(elements, 1, Vector3f(0, 0, 1));
    record.directional = true;
    const std::vector<uint8_t> v = Write(record);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(PositionAt(v, k).z, -0.6f, 1e-6f);
}

// From layout 2 up, the atlas is a square grid with layout - 1 cells per row, numbered row by row:
// in layout 4, image 4 is row 1, column 1 of a 3 x 3 grid, from 1/3 to 2/3 on both axes. Layouts 0
// and 1 use the fixed image tables. The two insets differ so that mixed-up axes would show.
TEST(FlareGeometry, LayoutCells)
{
    const float hx = 0.01f, hy = 0.02f;
    struct Case
    {
        int32_t layout;
        uint32_t image;
        FlareImageRect expected;
    } cases[] = {
        {3, 3, {0.5f + hx, 1 - hx, 0.5f + hy, 1 - hy}},
        {3, 0, {hx, 0.5f - hx, hy, 0.5f - hy}},
        {2, 0, {hx, 1 - hx, hy, 1 - hy}},
        {0, 0, {hx, 1 - hx, hy, 0.5f - hy}},
        {0, 4, {0.5f + hx, 1 - hx, 0.75f + hy, 1 - hy}},
        {1, 0, {0, 1 - hx, 0, 0.5f - hy}},
        {1, 2, {0, 0.5f - hx, 0.75f, 1 - hy}},
        {1, 10, {0.75f + hx, 1 - hx, 0.875f + hy, 1 - hy}},
        {4, 4, {1.0f / 3 + hx, 2.0f / 3 - hx, 1.0f / 3 + hy, 2.0f / 3 - hy}},
        // Indices past the layout's images are clamped to its last image.
        {3, 1000, {0.5f + hx, 1 - hx, 0.5f + hy, 1 - hy}},
        {0, 99, {0.5f + hx, 1 - hx, 0.75f + hy, 1 - hy}},
        {1, 0xFFFFFFFFu, {0.75f + hx, 1 - hx, 0.875f + hy, 1 - hy}},
        // A layout below one cell per row counts as one cell.
        {-7, 5, {hx, 1 - hx, hy, 1 - hy}},
    };
    for (const Case& c : cases)
    {
        const FlareImageRect r = GetFlareImageRect(c.layout, c.image, hx, hy);
        EXPECT_NEAR(r.x0, c.expected.x0, 1e-6f) << c.layout << " " << c.image;
        EXPECT_NEAR(r.x1, c.expected.x1, 1e-6f) << c.layout << " " << c.image;
        EXPECT_NEAR(r.y0, c.expected.y0, 1e-6f) << c.layout << " " << c.image;
        EXPECT_NEAR(r.y1, c.expected.y1, 1e-6f) << c.layout << " " << c.image;
    }

    // Layout 3, image 3 on a quad: v runs from 0.5 - hy down to hy.
    FlareElement element = Element(0, 1);
    // Image 3 covers y from 0.52 to 0.98 with these insets. The vertices store 1 - y, which gives
    // 0.48 at corner 0 and 0.02 at corner 2; u is not flipped and runs from 0.99 to 0.51.
    element.m_ImageIndex = 3;
    FlareDrawRecord record = MakeRecord(&element, 1, Vector3f(0, 0, -10));
    record.textureLayout = 3;
    record.halfTexelX = hx;
    record.halfTexelY = hy;
    const std::vector<uint8_t> v = Write(record);
    float u = 0, w = 0;
    haloflaretest::UVAt(v, 0, u, w);
    EXPECT_NEAR(u, 1 - hx, 1e-6f);
    EXPECT_NEAR(w, 0.5f - hy, 1e-6f);
    haloflaretest::UVAt(v, 2, u, w);
    EXPECT_NEAR(u, 0.5f + hx, 1e-6f);
    EXPECT_NEAR(w, hy, 1e-6f);
}

// One case for each branch of the curve: exactly 1, above 1 (a plain 1/2.2 power), zero and
// negative input (both 0), the straight piece near zero, where 0.002 gives about 0.026, and the
// sRGB power, where 0.5 gives about 0.735.
TEST(FlareGeometry, BrightnessCurve)
{
    struct Case
    {
        float intensity, expected;
    } cases[] = {{1.0f, 1.0f}, {4.0f, std::pow(4.0f, 1.0f / 2.2f)}, {0.0f, 0.0f}, {-1.0f, 0.0f}, {0.002f, 12.92f * 0.002f},
                 {0.5f, 1.055f * std::pow(0.5f, 1.0f / 2.4f) - 0.055f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FlareLinearToGamma(c.intensity), c.expected) << c.intensity;
}

// Zoom makes the quad's size follow the intensity, so the ratio of the two widths is the fog
// factor itself: density 0.01 at distance 100 gives exp(-1), about 0.37.
TEST(FlareGeometry, FogScalesTheIntensity)
{
    FlareElement element = Element(0, 10);
    element.m_Zoom = true;
    FlareDrawRecord record = MakeRecord(&element, 1, Vector3f(0, 0, -100));
    record.fogDensity = 0.01f;
    const std::vector<uint8_t> clear = Write(record);
    record.useFog = true;
    const std::vector<uint8_t> fogged = Write(record);
    const float clearExtent = PositionAt(clear, 1).x - PositionAt(clear, 0).x;
    const float foggedExtent = PositionAt(fogged, 1).x - PositionAt(fogged, 0).x;
    EXPECT_NEAR(foggedExtent / clearExtent, std::exp(-1.0f), 1e-5f);
}

// Intensity 0.5 becomes a brightness of about 0.735, which turns 255 into 188. With light colour
// and fade, the source's (128, 64, 255, 255) is scaled the same way to (94, 47, 188, 188); without
// fade it stays unscaled. The fade flag thus matters only together with the light colour, as the
// first case is scaled with fade off.
TEST(FlareGeometry, ElementColours)
{
    struct Case
    {
        const char* what;
        ColorRGBAf element;
        bool useLightColor, fade, linear, swap;
        float intensity;
        ColorRGBA32 expected;
    } cases[] = {
        {"without the light colour the brightness always scales", {1, 1, 1, 1}, false, false, false, false, 0.5f,
         ColorRGBA32(188, 188, 188, 188)},
        {"light colour and fade", {1, 1, 1, 1}, true, true, false, false, 0.5f, ColorRGBA32(94, 47, 188, 188)},
        {"light colour without fade keeps full colour", {1, 1, 1, 1}, true, false, false, false, 0.5f, ColorRGBA32(128, 64, 255, 255)},
        {"linear space writes 188 as 128, alpha kept", {188.0f / 255, 188.0f / 255, 188.0f / 255, 188.0f / 255}, false, false, true, false, 1.0f,
         ColorRGBA32(128, 128, 128, 188)},
        {"swapped bytes", {1, 0, 0, 1}, false, false, false, true, 1.0f, ColorRGBA32(0, 0, 255, 255)},
    };
    for (const Case& c : cases)
    {
        FlareElement element = Element(0, 1);
        element.m_Color = c.element;
        element.m_UseLightColor = c.useLightColor;
        element.m_Fade = c.fade;
        FlareDrawRecord record = MakeRecord(&element, 1, Vector3f(0, 0, -10));
        record.sourceColor = ColorRGBAf(128.0f / 255, 64.0f / 255, 1, 1);
        record.intensity = c.intensity;
        record.linearColorSpace = c.linear;
        record.swapRedBlue = c.swap;
        const std::vector<uint8_t> v = Write(record);
        // Corners 0 and 3 must agree, since one element has one colour over its whole quad.
        EXPECT_EQ(ColorAt(v, 0), c.expected.GetUInt32()) << c.what << ": " << std::hex << ColorAt(v, 0);
        EXPECT_EQ(ColorAt(v, 3), c.expected.GetUInt32()) << c.what;
    }
}


TEST(FlareGeometry, GroupsOfElementsWriteWhatEachWritesAlone)
{
    // Thirteen elements: a group of eight and one of four written lane by lane (eight lanes where
    // the processor has them), the last one alone; sixteen: two groups of eight and nothing after
    // them. The same bytes as each element written alone. Images run past the layouts' last cells
    // and past the second table half of layout 1.
    const uint32_t kMostElements = 16;
    std::vector<FlareElement> elements(kMostElements);
    // The second colour has channels of 2 and -1, so clamping is compared between the group and
    // single writers too.
    const ColorRGBAf colors[5] = {{1, 0.5f, 0.25f, 1}, {2, -1, 0.7f, 0.3f}, {0.1f, 0.9f, 1, 0}, {188.0f / 255, 0.2f, 0.6f, 0.8f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    for (uint32_t i = 0; i < kMostElements; ++i)
    {
        FlareElement& e = elements[i];
        // Gives sixteen different images between 0 and 16: element 3 asks for image 15, past the
        // last image of layouts 0 and 1, and element 10 for image 16, past the 16 cells of layout
        // 5.
        e.m_ImageIndex = i * 5 % 17;
        e.m_Position = 0.4f * float(i) - 0.3f;
        e.m_Size = 3.0f + float(i);
        e.m_Color = colors[i % 5];
        // The flags repeat with periods of 2, 4, 3 and 5, so neighbouring lanes take different
        // choices and a value applied to the wrong lane changes the bytes.
        e.m_UseLightColor = (i & 1) != 0;
        e.m_Fade = (i & 2) != 0;
        e.m_Rotate = i % 3 == 0;
        e.m_Zoom = i % 5 != 2;
    }
    // Covers both fixed layouts, grids of several sizes and a negative layout that counts as one
    // cell, with intensities on both sides of 1 and each pairing of byte swap and linear space.
    struct Variant
    {
        int32_t layout;
        float intensity;
        bool swap, linear;
    } variants[] = {{0, 0.5f, false, false}, {1, 4.0f, true, false}, {1, 0.02f, false, true}, {3, 0.8f, false, true},
                    {5, 1.0f, true, true},   {-2, 0.3f, false, false}, {9, 0.7f, true, false}};
    for (const uint32_t count : {13u, kMostElements})
        for (const Variant& variant : variants)
        {
            FlareDrawRecord record = MakeRecord(elements.data(), count, Vector3f(3, -2, -20));
            record.textureLayout = variant.layout;
            record.intensity = variant.intensity;
            record.swapRedBlue = variant.swap;
            record.linearColorSpace = variant.linear;
            record.sourceColor = ColorRGBAf(0.9f, 0.4f, 0.7f, 1.0f);
            record.halfTexelX = 1.0f / 512.0f;
            record.halfTexelY = 1.0f / 256.0f;
            const std::vector<uint8_t> together = Write(record);
            for (uint32_t i = 0; i < count; ++i)
            {
                // The copy keeps everything that belongs to the flare and changes only which
                // elements are written.
                FlareDrawRecord alone = record;
                alone.elements = &elements[i];
                alone.elementCount = 1;
                const std::vector<uint8_t> one = Write(alone);
                // Compares bytes, not nearly equal floats: the group writers have to round exactly
                // as the single one does. Element 12 occupies bytes 1152 to 1247.
                EXPECT_EQ(std::vector<uint8_t>(together.begin() + i * 96, together.begin() + (i + 1) * 96), one) << count << " elements, layout " << variant.layout << " element " << i;
            }
        }
}

// A camera with a flare layer, a lens flare shader and a recording device. Tests add sources in
// front of the camera, call Render and read the recorded draws back through DrawnParts.
class FlareDrawingTest : public haloflaretest::HalosAndFlaresTest
{
protected:
    void SetUp() override
    {
        HalosAndFlaresTest::SetUp();
        graphicsSettings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = PPtr<Shader>(NewShader("Hidden/Flare", 1));
        camera = NewCamera(false);
        // Appended before the object is activated, so that the layer finds the camera beside it
        // when it registers the camera with the manager.
        camera->GetGameObject().AppendComponent(NewObject<FlareLayer>());
        camera->GetGameObject().Activate();
        MakeCurrent(camera);
    }
    // A null texture is allowed and makes a flare that the draw skips. The elements have their
    // default values, as these tests look only at counts and draw ranges.
    Flare* NewFlare(Texture2D* texture, size_t elements)
    {
        Flare* flare = NewObject<Flare>();
        flare->Reset();
        flare->SetTexture(PPtr<Texture>(texture));
        flare->GetElements().resize_initialized(elements, FlareElement());
        owned.push_back(flare->GetInstanceID());
        return flare;
    }
    LensFlare* NewSource(Flare* flare)
    {
        LensFlare* source = NewComponentAt<LensFlare>(Vector3f(0, 0, 10));
        source->SetFlare(flare != nullptr ? flare->GetInstanceID() : kInstanceIDNone);
        return source;
    }
    // Joins the parts of all recorded draws in order, so a test needn't know how many draws they
    // were spread over.
    std::vector<DynamicVBODrawRange> DrawnParts() const
    {
        std::vector<DynamicVBODrawRange> parts;
        for (const RecordedChunkDraw& draw : device->ChunkDraws())
            parts.insert(parts.end(), draw.parts.begin(), draw.parts.end());
        return parts;
    }
    // Calls the manager directly instead of RenderLensFlaresForCamera in order to hand in the
    // test's own pass function. Earlier calls are cleared, so DrawnParts shows this render alone.
    void Render()
    {
        device->ClearCalls();
        // With the world stopped a frame counts as one second: visible sources are at full fade.
        FlareManager::Get().RenderFlares(camera->GetWorldToCameraMatrix(), &haloflaretest::ApplyTestPass);
    }

    Camera* camera = nullptr;
};

// The sources use textures a, a, b, a. Only neighbours merge: the first two flares give 4 elements
// and 16 vertices, and the last one starts a part of its own although its texture was used before.
// The parts begin at bytes 0, 384 and 480.
TEST_F(FlareDrawingTest, RunsOfConsecutiveFlaresWithOneTexture)
{
    Texture2D* a = NewTexture(16, 16);
    Texture2D* b = NewTexture(16, 16);
    Flare* withA = NewFlare(a, 2);
    Flare* withB = NewFlare(b, 1);
    NewSource(withA);
    NewSource(withA);
    NewSource(withB);
    NewSource(withA);
    Render();
    const std::vector<DynamicVBODrawRange> parts = DrawnParts();
    ASSERT_EQ(parts.size(), 3u);
    const uint32_t vertices[] = {16, 4, 8};
    uint32_t offset = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(parts[i].vertexCount, vertices[i]) << i;
        EXPECT_EQ(parts[i].indexCount, vertices[i] / 4 * 6) << i;
        EXPECT_EQ(parts[i].firstVertexOffset, offset) << i;
        EXPECT_EQ(parts[i].stride, 24u);
        offset += vertices[i] * 24;
    }
}

// One source has no flare, one a flare without texture, and the third lies far to the side, where
// its fade stays at 0. Moving only the third back to the centre makes one quad appear, which shows
// that its place was what kept it from being drawn.
TEST_F(FlareDrawingTest, SkipsFlaresWithoutAssetTextureOrFade)
{
    Texture2D* a = NewTexture(16, 16);
    NewSource(nullptr);
    NewSource(NewFlare(nullptr, 1));
    LensFlare* faded = NewSource(NewFlare(a, 1));
    faded->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(100, 0, 10));
    Render();
    EXPECT_TRUE(DrawnParts().empty());
    faded->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 10));
    Render();
    ASSERT_EQ(DrawnParts().size(), 1u);
    EXPECT_EQ(DrawnParts()[0].vertexCount, 4u);
}

// A 16-bit index reaches 65536 vertices, which is 16384 elements with 98304 indices. The other
// 3616 elements go into a second part of 14464 vertices, which starts 65536 x 24 bytes into the
// buffer.
TEST_F(FlareDrawingTest, AFlareOfTwentyThousandElementsDrawsInTwoParts)
{
    NewSource(NewFlare(NewTexture(16, 16), 20000));
    Render();
    const std::vector<DynamicVBODrawRange> parts = DrawnParts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].vertexCount, 65536u);
    EXPECT_EQ(parts[0].indexCount, 98304u);
    EXPECT_EQ(parts[0].firstIndexOffset, 0u);
    EXPECT_EQ(parts[1].vertexCount, 80000u - 65536u);
    EXPECT_EQ(parts[1].firstVertexOffset, 65536u * 24);
    EXPECT_EQ(parts[1].firstIndexOffset, 0u) << "every part's indices start again at its first vertex";
}

// The two matrices differ from each other and from identity, so swapping them or leaving identity
// behind would be noticed. The part count shows that a draw really took place in between.
TEST_F(FlareDrawingTest, DeviceMatricesAreRestored)
{
    NewSource(NewFlare(NewTexture(16, 16), 1));
    const Matrix4x4f viewBefore = cameratest::Translation(1, 2, 3);
    const Matrix4x4f worldBefore = cameratest::Translation(4, 5, 6);
    device->SetViewMatrix(viewBefore);
    device->SetWorldMatrix(worldBefore);
    Render();
    EXPECT_EQ(DrawnParts().size(), 1u);
    EXPECT_TRUE(CompareApproximatelyMatrix(device->GetViewMatrix(), viewBefore, 1e-6f));
    EXPECT_TRUE(CompareApproximatelyMatrix(device->GetWorldMatrix(), worldBefore, 1e-6f));
}

// Takes away the shader that SetUp installed. The source is in view and would reach full fade in
// one frame, so a fade of 0 shows that the manager returned before it moved any fades.
TEST_F(FlareDrawingTest, WithoutAFlareShaderNothingIsDrawnAndNoFadeMoves)
{
    graphicsSettings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = PPtr<Shader>();
    LensFlare* source = NewSource(NewFlare(NewTexture(16, 16), 1));
    Render();
    EXPECT_TRUE(DrawnParts().empty());
    EXPECT_EQ(FlareManager::Get().GetFade(camera->GetInstanceID(), source->GetHandle()), 0.0f);
}

TEST_F(FlareDrawingTest, ASourceChangedAfterTheWiringsRemovalMakesNoRegistry)
{
    Flare* first = NewFlare(NewTexture(16, 16), 1);
    Flare* second = NewFlare(NewTexture(16, 16), 1);
    Light* light = NewComponentAt<Light>(Vector3f(0, 0, 10));
    light->SetFlare(first->GetInstanceID());
    LensFlare* source = NewSource(first);
    // Both the registry and the handle must exist before the removal, or the checks after it would
    // pass without testing anything.
    ASSERT_NE(FlareManager::GetIfExists(), nullptr);
    ASSERT_NE(source->GetHandle(), -1);

    RemoveHalosAndFlaresWiring();
    EXPECT_EQ(FlareManager::GetIfExists(), nullptr);
    light->SetFlare(second->GetInstanceID());
    // The source still holds its old handle here, so it's the closed registry, not a missing
    // handle, that stops the update.
    source->SetFlare(second->GetInstanceID());
    // A source made after the removal takes the other path, through AddToManager, which must not
    // make a registry either.
    NewSource(second);
    EXPECT_EQ(FlareManager::GetIfExists(), nullptr) << "a light or source changed after the removal made the registry again";

    // Installed again, the registry is made at first use as before.
    InstallHalosAndFlaresWiring();
    NewSource(second);
    EXPECT_NE(FlareManager::GetIfExists(), nullptr);
}
}
