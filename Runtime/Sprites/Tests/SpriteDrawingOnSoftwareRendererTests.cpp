// Sprite renderers drawn through the whole camera road on the GL device over Mesa's software
// renderer with the packed default sprite shader: an orthographic camera of size 1 on the 64 x 64
// surface shows world x and y from -1 to 1, 32 pixels per unit. A tinted white sprite fills its
// square exactly, flipX and a negative x scale mirror it alike, and a sliced sprite keeps its
// border cells at their size and stretches only its centre. Each case runs in a child (the
// device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Sprites/SpriteRenderNodes.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"

namespace spritepixels
{
using roadpixels::kSize;

typedef std::vector<uint8_t> Image;

std::string s_ImagePath;
int (*s_Scene)(GfxDevice&) = nullptr;

const uint8_t* Pixel(const Image& pixels, int x, int y)
{
    return pixels.data() + (size_t(y) * kSize + size_t(x)) * 4;
}

bool Near(const uint8_t* p, int r, int g, int b)
{
    return std::abs(p[0] - r) <= 1 && std::abs(p[1] - g) <= 1 && std::abs(p[2] - b) <= 1;
}

bool IsClear(const uint8_t* p)
{
    return Near(p, roadpixels::kClearByte, roadpixels::kClearByte, roadpixels::kClearByte);
}

bool WriteImage(const Image& image)
{
    FILE* file = fopen(s_ImagePath.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(image.data(), 1, image.size(), file) == image.size();
    return fclose(file) == 0 && written;
}

Image ReadImage(const std::string& path)
{
    Image bytes;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        uint8_t block[4096];
        size_t got = 0;
        while ((got = fread(block, 1, sizeof(block), file)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        fclose(file);
    }
    remove(path.c_str());
    return bytes;
}

// An RGBA32 texture of `texels` (rows from the bottom), point-filtered and clamped.
Texture2D* NewTexture(int size, const std::vector<uint8_t>& texels)
{
    Texture2D* texture = NewObject<Texture2D>();
    const int kNoMipMaps = 0;
    if (!texture->InitTexture(size, size, TextureFormat::RGBA32, kNoMipMaps, 1, 1) || !texture->LoadRawTextureData(texels.data(), texels.size()))
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetWrapModeU(1);
    texture->SetWrapModeV(1);
    texture->Apply(false, false);
    return texture;
}

// One sprite renderer with the default sprite material, seen by an orthographic camera of size 1
// at z = -5 looking along +z.
struct SpriteScene
{
    Material* material = nullptr;
    SpriteRenderer* renderer = nullptr;
    GameObject* go = nullptr;

    bool Build(Texture2D* texture, float pixelsPerUnit, const Vector4f& border = Vector4f(0, 0, 0, 0))
    {
        Shader* shader = glpixeltest::LoadPackedShader("Sprites-Default.json");
        if (shader == nullptr || !shader->IsSupported() || texture == nullptr)
            return false;
        material = Material::CreateMaterial(shader, 0);
        const float position[3] = {0.0f, 0.0f, -5.0f};
        Camera* camera = roadpixels::NewCamera(position);
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(1.0f);
        char error[256] = {};
        const float size = float(texture->GetDataWidth());
        Sprite* sprite = CreateSprite(*texture, Rectf(0, 0, size, size), Vector2f(0.5f, 0.5f), pixelsPerUnit, 0, kSpriteMeshTypeFullRect, border, error,
                                      sizeof(error));
        if (sprite == nullptr)
            return false;
        go = roadpixels::NewGameObject("Sprite");
        renderer = NewObject<SpriteRenderer>();
        go->AppendComponent(renderer);
        renderer->Reset();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
        renderer->SetSprite(sprite->GetInstanceID());
        go->Activate();
        return true;
    }

    Image Draw(GfxDevice& device)
    {
        roadpixels::RenderFrame();
        Image image(size_t(kSize) * kSize * 4);
        if (!device.CaptureScreenshot(0, 0, kSize, kSize, image.data()))
            image.clear();
        return image;
    }
};

std::vector<uint8_t> Solid(int size, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> texels;
    for (int i = 0; i < size * size; ++i)
        texels.insert(texels.end(), {r, g, b, 255});
    return texels;
}

// 32 x 32: the left half red, the right half blue.
std::vector<uint8_t> LeftRedRightBlue()
{
    std::vector<uint8_t> texels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            texels.insert(texels.end(), {uint8_t(x < 16 ? 255 : 0), 0, uint8_t(x < 16 ? 0 : 255), 255});
    return texels;
}

// 16 x 16 with 4-texel borders: each corner, edge and the centre a colour of its own.
const uint8_t kCellColours[9][3] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},   {255, 255, 0}, {255, 255, 255},
                                    {0, 255, 255}, {255, 0, 255},   {128, 0, 0},   {0, 128, 0}};

int CellOf(int texel)
{
    return texel < 4 ? 0 : texel < 12 ? 1 : 2;
}

std::vector<uint8_t> NineCells()
{
    std::vector<uint8_t> texels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const uint8_t* c = kCellColours[CellOf(y) * 3 + CellOf(x)];
            texels.insert(texels.end(), {c[0], c[1], c[2], 255});
        }
    return texels;
}

// A 32 x 32 white sprite at 32 pixels per unit tinted green fills exactly the centre 32 x 32.
int GreenSquare(GfxDevice& device)
{
    SpriteScene scene;
    GLES_CHILD_CHECK(scene.Build(NewTexture(32, Solid(32, 255, 255, 255)), 32.0f), 20);
    scene.renderer->SetColor(ColorRGBAf(0, 1, 0, 1));
    const Image pixels = scene.Draw(device);
    GLES_CHILD_CHECK(!pixels.empty(), 21);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            const uint8_t* p = Pixel(pixels, x, y);
            const bool right = inside ? Near(p, 0, 255, 0) : IsClear(p);
            if (!right)
                fprintf(stderr, "pixel (%d, %d) is %d %d %d\n", x, y, p[0], p[1], p[2]);
            GLES_CHILD_CHECK(right, 22);
        }
    GLES_CHILD_CHECK(WriteImage(pixels), 23);
    return 0;
}

// Blue on the left half, red on the right: the flip mirrors the sprite about its pivot.
bool ShowsMirroredHalves(const Image& pixels)
{
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x)
        {
            const uint8_t* p = Pixel(pixels, x, y);
            const bool right = x < 32 ? Near(p, 0, 0, 255) : Near(p, 255, 0, 0);
            if (!right)
            {
                fprintf(stderr, "pixel (%d, %d) is %d %d %d\n", x, y, p[0], p[1], p[2]);
                return false;
            }
        }
    return true;
}

int FlippedX(GfxDevice& device)
{
    SpriteScene scene;
    GLES_CHILD_CHECK(scene.Build(NewTexture(32, LeftRedRightBlue()), 32.0f), 30);
    scene.renderer->SetFlipX(true);
    const Image pixels = scene.Draw(device);
    GLES_CHILD_CHECK(!pixels.empty(), 31);
    GLES_CHILD_CHECK(ShowsMirroredHalves(pixels), 32);
    GLES_CHILD_CHECK(WriteImage(pixels), 33);
    return 0;
}

// A negative x scale mirrors the same way, and the renderer's transform type says no odd
// negative scale, so the device keeps its culling.
int NegativeScale(GfxDevice& device)
{
    SpriteScene scene;
    GLES_CHILD_CHECK(scene.Build(NewTexture(32, LeftRedRightBlue()), 32.0f), 40);
    scene.go->QueryComponent<Transform>()->SetLocalScale(Vector3f(-1, 1, 1));
    const Image pixels = scene.Draw(device);
    GLES_CHILD_CHECK(!pixels.empty(), 41);
    const uint32_t type = scene.renderer->GetRendererData().transformType;
    if ((type & uint32_t(kOddNegativeScaleTransform)) != 0)
        fprintf(stderr, "transform type %u\n", type);
    GLES_CHILD_CHECK((type & uint32_t(kOddNegativeScaleTransform)) == 0, 42);
    GLES_CHILD_CHECK(ShowsMirroredHalves(pixels), 43);
    GLES_CHILD_CHECK(WriteImage(pixels), 44);
    return 0;
}

// Sliced at 1.5 x 1.5 units (48 x 48 pixels): 4 x 4-pixel corners, edges stretched along their
// length only, the centre stretched both ways.
int SlicedCells(GfxDevice& device)
{
    SpriteScene scene;
    GLES_CHILD_CHECK(scene.Build(NewTexture(16, NineCells()), 32.0f, Vector4f(4, 4, 4, 4)), 50);
    scene.renderer->SetDrawMode(kSpriteDrawModeSliced);
    scene.renderer->SetSize(Vector2f(1.5f, 1.5f));
    const Image pixels = scene.Draw(device);
    GLES_CHILD_CHECK(!pixels.empty(), 51);
    // Screen pixel 8 + 0..3 is the first border band, 12..51 the centre band, 52..55 the last.
    auto band = [](int pixel) { return pixel < 12 ? 0 : pixel < 52 ? 1 : 2; };
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t* p = Pixel(pixels, x, y);
            const bool inside = x >= 8 && x < 56 && y >= 8 && y < 56;
            const uint8_t* c = kCellColours[band(y) * 3 + band(x)];
            const bool right = inside ? Near(p, c[0], c[1], c[2]) : IsClear(p);
            if (!right)
                fprintf(stderr, "pixel (%d, %d) is %d %d %d\n", x, y, p[0], p[1], p[2]);
            GLES_CHILD_CHECK(right, 52);
        }
    GLES_CHILD_CHECK(WriteImage(pixels), 53);
    return 0;
}

Image RunScene(int (*scene)(GfxDevice&), const char* name)
{
    const std::string path = testing::TempDir() + "sprite-" + name + "-" + std::to_string(getpid());
    ChildResult result = RunInChild([&]() {
        s_ImagePath = path;
        s_Scene = scene;
        return roadpixels::RunOnEgl([](GfxDeviceGLES& device) { return s_Scene(device); });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return ReadImage(path);
}
}

TEST(SpriteDrawingOnSoftwareRenderer, ATintedSpriteFillsExactlyItsSquare)
{
    if (spritepixels::RunScene(spritepixels::GreenSquare, "green").empty())
        GTEST_SKIP() << "no pbuffer to draw into";
}

TEST(SpriteDrawingOnSoftwareRenderer, FlipXAndANegativeScaleMirrorAlike)
{
    const spritepixels::Image flipped = spritepixels::RunScene(spritepixels::FlippedX, "flipx");
    const spritepixels::Image scaled = spritepixels::RunScene(spritepixels::NegativeScale, "scale");
    if (flipped.empty() || scaled.empty())
        GTEST_SKIP() << "no pbuffer to draw into";
    ASSERT_EQ(flipped.size(), scaled.size());
    for (size_t i = 0; i < flipped.size(); ++i)
        ASSERT_LE(std::abs(int(flipped[i]) - int(scaled[i])), 1) << "byte " << i;
}

TEST(SpriteDrawingOnSoftwareRenderer, ASlicedSpriteStretchesOnlyItsCentre)
{
    if (spritepixels::RunScene(spritepixels::SlicedCells, "sliced").empty())
        GTEST_SKIP() << "no pbuffer to draw into";
}
