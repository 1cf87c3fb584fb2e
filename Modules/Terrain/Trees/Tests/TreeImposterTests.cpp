// The tree imposter texture: its strip layout, and on the GL device over Mesa's software renderer
// the rendering of a red cube prototype into its strip, when the view angles call for it again,
// the billboard fade by pitch and the current camera put back afterwards. The device cases run in
// a child.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Trees/TreeImposterRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"

// Tests the imposter texture at two levels: the strip layout as plain arithmetic in the test
// process, and the drawing on a real device in a child process. The drawing test builds a tree
// database with one cube prototype, lets TreeImposterRenderer make and fill its texture, and reads
// single texels back. Its steps depend on their order, because the angle checks compare with the
// angles of the latest UpdateImposters and the texel checks need a picture already drawn. Each
// group of checks has its own exit codes, so a failed run tells how far it came.
TEST(TreeImposterLayout, StripsShareTheTextureByRelativeWidth)
{
    // The nine strips of width 1 come to 9 * 257 = 2313, nearer 2048 than 4096.
    struct Case
    {
        std::vector<float> widths;
        int32_t textureWidth;
    };
    // 0.5 and 2: s = 129 + 257 = 386, nearer 512 than 256. One strip of 1: 257, nearer 256.
    const Case cases[] = {{{0.5f, 2.0f}, 512}, {{1.0f}, 256}, {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 2048}};
    for (const Case& c : cases)
    {
        dynamic_array<Rectf> rects(kMemTempAlloc);
        EXPECT_EQ(TreeImposterRenderer::ComputeLayout(c.widths.data(), c.widths.size(), rects), c.textureWidth);
        ASSERT_EQ(rects.size(), c.widths.size());
        // One texel stays free to the left of the first strip, so in a texture 256 wide it starts
        // at 1/256. The pixel test reads that free column at x = 0.
        const float texel = 1.0f / float(c.textureWidth);
        EXPECT_FLOAT_EQ(rects[0].x, texel);
        EXPECT_EQ(rects[0].y, 0.0f);
        EXPECT_EQ(rects[0].height, 1.0f);
        if (c.widths.size() == 2)
        {
            // Each rectangle leaves out a texel on either side, so two are added back before
            // comparing. Widths 0.5 and 2 then relate as 0.5, not 0.25: a strip wider than 1 takes
            // the room of 1.
            EXPECT_NEAR((rects[0].width + 2.0f * texel) / (rects[1].width + 2.0f * texel), 0.5f, 1e-6f);
        }
    }
    // A prototype without height is as wide as high.
    for (float height : {0.0f, -1.0f})
        EXPECT_EQ(TreeImposterRelativeWidth(3.0f, height), 1.0f);
    // The relative width is width over height, 3 / 2 = 1.5, and may exceed 1 here; the limit
    // applies only in the layout.
    EXPECT_EQ(TreeImposterRelativeWidth(3.0f, 2.0f), 1.5f);
}

namespace imposterpixels
{
const float kDegrees = 3.14159265f / 180.0f;

GameObject* NewRedCubePrefab(Mesh& cube, Shader& shader)
{
    Material* red = Material::CreateMaterial(&shader, 0);
    red->SetColor(FastPropertyName::FromName("_Color"), Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    GameObject* prefab = roadpixels::NewGameObject("Red Tree");
    MeshFilter* filter = NewObject<MeshFilter>();
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    prefab->AppendComponent(filter);
    prefab->AppendComponent(renderer);
    filter->SetSharedMesh(cube.GetInstanceID());
    // The count makes slot 0, which the next line fills.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(red->GetInstanceID()), 0);
    return prefab;
}

// Makes the texture the active render target and reads one texel straight into the caller's four
// bytes. If the texture can't be made active it returns false and leaves rgba as it was.
// Afterwards no render target is active, whichever one was before.
bool ReadTexel(GfxDeviceGLES& device, RenderTexture& texture, int x, int y, uint8_t rgba[4])
{
    if (!RenderTexture::SetActive(&texture))
        return false;
    ImageReference image(1, 1, 4, TextureFormat::RGBA32, rgba);
    const bool read = device.ReadbackImage(image, x, y, 1, 1, 0, 0);
    RenderTexture::SetActive(nullptr);
    return read;
}

int RendersWhenTheAnglesMove(GfxDeviceGLES& device)
{
    Shader* shader = roadpixels::LoadColourShader(false);
    GLES_CHILD_CHECK(shader != nullptr, 20);
    Mesh* cube = roadpixels::NewUnitCube();
    GLES_CHILD_CHECK(cube != nullptr, 21);
    TerrainData* data = NewObject<TerrainData>();
    TreeDatabase& trees = data->GetTreeDatabase();
    dynamic_array<TreePrototype> prototypes(1, kMemTempAlloc);
    prototypes[0].prefab = PPtr<GameObject>(NewRedCubePrefab(*cube, *shader));
    trees.GetPrototypesForWrite() = prototypes;
    // Has to follow the write above: the records checked next are derived from the prototype list.
    trees.RefreshPrototypes();
    GLES_CHILD_CHECK(trees.GetPrototypeRecords()[0].kind == kTreePrototypeMesh, 22);

    const float origin[3] = {0.0f, 0.0f, -5.0f};
    Camera* current = roadpixels::NewCamera(origin);
    // Gives the render manager a known current camera, so that the later checks can tell whether
    // UpdateImposters puts it back.
    GetRenderManager().SetCurrentCameraOnly(current);
    TreeImposterRenderer imposters(trees);
    RenderTexture* texture = imposters.GetTexture();
    GLES_CHILD_CHECK(texture != nullptr && texture->IsCreated() && texture->GetWidth() == 256 && texture->GetHeight() == 256, 23);
    GLES_CHILD_CHECK(std::string(texture->GetName()) == "Tree Imposter Texture", 24);

    const float level[2] = {30.0f * kDegrees, 0.0f};
    // Nothing has been drawn yet, so any angles must call for rendering.
    GLES_CHILD_CHECK(imposters.NeedsRendering(level), 30);
    imposters.UpdateImposters(level);
    GLES_CHILD_CHECK(GetRenderManager().GetCurrentCameraID() == current->GetInstanceID(), 31);
    // Whole turns, one added and one taken away, leave the view the same: 30 degrees becomes 390
    // and 0 becomes -360. The comparison must therefore ignore full turns and the small rounding
    // error of the float sum.
    const float turned[2] = {level[0] + 6.28318530717958647692f, -6.28318530717958647692f};
    GLES_CHILD_CHECK(!imposters.NeedsRendering(level) && !imposters.NeedsRendering(turned), 32);
    // A tenth of a degree, about 0.0017 radians, must already count as a change, which bounds the
    // tolerance from above.
    const float nudged[2] = {level[0] + 0.1f * kDegrees, 0.0f};
    GLES_CHILD_CHECK(imposters.NeedsRendering(nudged), 33);

    // The cube fills the middle of its strip in red; the texel left free beside the strip keeps
    // the transparent clear colour.
    uint8_t inside[4] = {}, border[4] = {};
    GLES_CHILD_CHECK(ReadTexel(device, *texture, 128, 128, inside), 40);
    GLES_CHILD_CHECK(ReadTexel(device, *texture, 0, 128, border), 41);
    fprintf(stderr, "inside %d %d %d %d, border %d %d %d %d\n", inside[0], inside[1], inside[2], inside[3], border[0], border[1], border[2], border[3]);
    GLES_CHILD_CHECK(inside[0] >= 254 && inside[1] <= 1 && inside[2] <= 1, 42);
    // The clear colour's red of 51 is 0.2 * 255; the alpha of 0 tells the free texel from the
    // cube.
    GLES_CHILD_CHECK(std::abs(int(border[0]) - 51) <= 1 && border[3] == 0, 43);

    struct FadeCase
    {
        float pitch;
        float fade;
    };
    // The fade isn't one straight line over the pitch: the first 35 degrees add 0.4, the next 35
    // add 0.5.
    const FadeCase fades[] = {{30.0f, 0.1f}, {65.0f, 0.5f}, {100.0f, 1.0f}};
    for (const FadeCase& c : fades)
    {
        const float angles[2] = {c.pitch * kDegrees, 0.0f};
        // The fade belongs to the angles of the latest update, so each case updates before it
        // asks.
        imposters.UpdateImposters(angles);
        float oneMinusCos = 0.0f, fade = 0.0f;
        imposters.GetBillboardFade(oneMinusCos, fade);
        GLES_CHILD_CHECK(std::fabs(fade - c.fade) < 1e-4f, 50);
        // Taking 360 degrees off a pitch above 90 leaves the cosine as it is: 100 becomes -260,
        // and both give 1 + 0.1736 = 1.1736.
        const float expected = 1.0f - std::cos((c.pitch > 90.0f ? c.pitch - 360.0f : c.pitch) * kDegrees);
        GLES_CHILD_CHECK(std::fabs(oneMinusCos - expected) < 1e-4f, 51);
    }
    // Checked again because the loop drew at further angles, and each update must give the camera
    // back.
    GLES_CHILD_CHECK(GetRenderManager().GetCurrentCameraID() == current->GetInstanceID(), 52);
    return 0;
}
}

TEST(TreeImposterPixels, ARedCubeFillsItsStripAndTheCurrentCameraComesBack)
{
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(imposterpixels::RendersWhenTheAnglesMove); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
