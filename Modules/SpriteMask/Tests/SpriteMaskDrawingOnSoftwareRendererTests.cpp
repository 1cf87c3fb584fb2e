// Sprite masks drawn through the whole camera road on the GL device over Mesa's software renderer
// (64 x 64 surface with a 24-bit depth and 8-bit stencil buffer, orthographic size 1: 32 pixels a
// unit). A disc mask of radius 16 pixels over a full-screen white sprite leaves the sprite only
// inside the disc (interaction 1) or only outside it (interaction 2); two overlapping discs show
// their union. Pixels at least one pixel inside or outside a disc's edge are checked. Each case
// runs in a child (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/SpriteMask/SpriteMaskRenderNodes.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Sprites/SpriteRenderNodes.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"

namespace maskpixels
{
using roadpixels::kSize;
const float kRadius = 16.0f;

struct Case
{
    int32_t interaction;
    std::vector<float> discX;  // world x of each mask's centre
    // False: the states come only from the device's creation callbacks.
    bool createStates = true;
};
Case s_Case;

Texture2D* NewTexture(int size, const std::vector<uint8_t>& texels)
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(size, size, TextureFormat::RGBA32, 0, 1, 1) || !texture->LoadRawTextureData(texels.data(), texels.size()))
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetWrapModeU(1);
    texture->SetWrapModeV(1);
    texture->Apply(false, false);
    return texture;
}

// 32 x 32 texels, opaque inside the disc of radius 16 around the centre, clear outside.
std::vector<uint8_t> Disc()
{
    std::vector<uint8_t> texels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const float dx = float(x) + 0.5f - 16.0f, dy = float(y) + 0.5f - 16.0f;
            texels.insert(texels.end(), {255, 255, 255, uint8_t(dx * dx + dy * dy <= kRadius * kRadius ? 255 : 0)});
        }
    return texels;
}

Sprite* NewSprite(Texture2D* texture)
{
    char error[256] = {};
    const float size = float(texture->GetDataWidth());
    return CreateSprite(*texture, Rectf(0, 0, size, size), Vector2f(0.5f, 0.5f), 32.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), error,
                        sizeof(error));
}

// The distance from the pixel's centre to the nearest disc's edge, negative inside.
float EdgeDistance(int x, int y)
{
    float best = 1e9f;
    for (float discX : s_Case.discX)
    {
        const float cx = 32.0f + discX * 32.0f, cy = 32.0f;
        const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) - kRadius;
        best = std::fmin(best, d);
    }
    return best;
}

int DrawMasked(GfxDevice& device)
{
    Shader* spriteShader = glpixeltest::LoadPackedShader("Sprites-Default.json");
    Shader* maskShader = glpixeltest::LoadPackedShader("Sprites-Mask.json");
    GLES_CHILD_CHECK(spriteShader != nullptr && maskShader != nullptr && spriteShader->IsSupported() && maskShader->IsSupported(), 20);
    if (s_Case.createStates)
    {
        CreateSpriteMaskStencilStates();
        CreateSpriteMaskWriteStates();
    }
    Material* spriteMaterial = Material::CreateMaterial(spriteShader, 0);
    Material* maskMaterial = Material::CreateMaterial(maskShader, 0);
    const float position[3] = {0.0f, 0.0f, -5.0f};
    Camera* camera = roadpixels::NewCamera(position);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);

    std::vector<uint8_t> white;
    for (int i = 0; i < 64 * 64; ++i)
        white.insert(white.end(), {255, 255, 255, 255});
    Sprite* background = NewSprite(NewTexture(64, white));
    Sprite* disc = NewSprite(NewTexture(32, Disc()));
    GLES_CHILD_CHECK(background != nullptr && disc != nullptr, 21);

    GameObject* go = roadpixels::NewGameObject("Sprite");
    SpriteRenderer* renderer = NewObject<SpriteRenderer>();
    go->AppendComponent(renderer);
    renderer->Reset();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(spriteMaterial->GetInstanceID()), 0);
    renderer->SetSprite(background->GetInstanceID());
    renderer->SetMaskInteraction(s_Case.interaction);
    go->Activate();
    for (float discX : s_Case.discX)
    {
        GameObject* maskObject = roadpixels::NewGameObject("Mask");
        maskObject->QueryComponent<Transform>()->SetPosition(Vector3f(discX, 0.0f, 0.0f));
        SpriteMask* mask = NewObject<SpriteMask>();
        maskObject->AppendComponent(mask);
        mask->Reset();
        mask->SetMaterialCount(1);
        mask->SetMaterial(MaterialReference::FromInstanceID(maskMaterial->GetInstanceID()), 0);
        mask->SetSprite(disc->GetInstanceID());
        maskObject->Activate();
    }

    roadpixels::RenderFrame();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    GLES_CHILD_CHECK(device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()), 22);
    int checked = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float d = EdgeDistance(x, y);
            if (std::fabs(d) < 1.0f)
                continue;
            const bool shown = s_Case.interaction == 1 ? d < 0.0f : d > 0.0f;
            const uint8_t* p = pixels.data() + (size_t(y) * kSize + size_t(x)) * 4;
            const int expected = shown ? 255 : roadpixels::kClearByte;
            const bool right = std::abs(p[0] - expected) <= 1 && std::abs(p[1] - expected) <= 1 && std::abs(p[2] - expected) <= 1;
            if (!right)
                fprintf(stderr, "pixel (%d, %d) at %.2f from the edge is %d %d %d, not %d\n", x, y, d, p[0], p[1], p[2], expected);
            GLES_CHILD_CHECK(right, 23);
            ++checked;
        }
    GLES_CHILD_CHECK(checked > kSize * kSize / 2, 24);
    return 0;
}

void Run(const Case& c)
{
    ChildResult result = RunInChild([&]() {
        s_Case = c;
        return roadpixels::RunOnEgl([](GfxDeviceGLES& device) { return DrawMasked(device); });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
}

// Two devices in turn: the first one's going away drops the renderer's and the mask's states,
// and the second one's arrival makes them again, so the masked sprite draws right on it without
// anyone creating them by hand.
TEST(SpriteMaskDrawingOnSoftwareRenderer, ASecondDeviceGetsItsOwnMaskStatesFromTheDeviceCallbacks)
{
    using namespace maskpixels;
    ChildResult result = RunInChild([]() {
        SpriteRenderer::InitializeClass();
        SpriteMask::InitializeClass();
        // The first device gets the states on its arrival.
        if (const int first = roadpixels::RunOnEgl([](GfxDeviceGLES&) {
                GLES_CHILD_CHECK(GetSpriteMaskWriteState(true) != nullptr && GetSpriteMaskStencilState(1) != nullptr, 32);
                return 0;
            }))
            return first;
        GLES_CHILD_CHECK(GetSpriteMaskWriteState(true) == nullptr && GetSpriteMaskWriteState(false) == nullptr, 30);
        for (int32_t interaction = 0; interaction < 3; ++interaction)
            GLES_CHILD_CHECK(GetSpriteMaskStencilState(interaction) == nullptr, 31);
        s_Case = Case{1, {0.0f}, false};
        return roadpixels::RunOnEgl([](GfxDeviceGLES& device) { return DrawMasked(device); });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(SpriteMaskDrawingOnSoftwareRenderer, ADiscMaskShowsTheSpriteOnlyInsideOrOnlyOutside)
{
    maskpixels::Run({1, {0.0f}});
    maskpixels::Run({2, {0.0f}});
}

TEST(SpriteMaskDrawingOnSoftwareRenderer, TwoOverlappingMasksShowTheirUnion)
{
    maskpixels::Run({1, {-0.25f, 0.25f}});
}
