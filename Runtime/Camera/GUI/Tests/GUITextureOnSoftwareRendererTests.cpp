// Pixels on the GL device and Mesa's software renderer, through the packed GUI texture shader
// found by name. A 16 x 16 texture whose nine border regions have distinct colours, drawn with
// borders of 4 into a 64 x 40 rect, keeps 4-pixel borders and stretches only the centre; a GUI
// texture element lights exactly its screen rect in a 128 x 128 camera (the 64 x 64 square in the
// middle through an inset, the whole camera at scale 1), elements draw by ascending local z, and
// the sRGB-write state is the same before and after the layer draws; a dynamic-buffer chunk drawn
// again after later chunks of the frame still draws its own vertices; a script's texture-draw record
// draws what the direct draw of its values draws, tinted by its packed colour; the software cursor
// hangs upright from its hotspot at the mouse position. Each case runs in a child (the device, the
// capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Camera/CameraRender/ScriptTextureDraws.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/Camera/GUI/GUIVertexFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Camera/GUI/GUITexturesWiring.h"
#include "Runtime/Camera/GUI/SoftwareCursor.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace guigl
{
const int kTarget = 128;

// Region colours of the nine-slice texture: red by column region, green by row region (row 0 at
// the bottom of the texture).
ColorRGBA32 RegionColor(int columnRegion, int rowRegion)
{
    return ColorRGBA32(uint8_t(40 + 90 * columnRegion), uint8_t(40 + 90 * rowRegion), 200, 255);
}

int RegionOf(int texel)
{
    return texel < 4 ? 0 : (texel < 12 ? 1 : 2);
}

// A 16 x 16 texture sampled without filtering whose texel (x, y) is texel(x, y), row 0 at the
// bottom.
template <class TexelFunction>
Texture2D* NewTexture(TexelFunction texel)
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(16, 16, TextureFormat::RGBA32, 0, 1, -1))
        return nullptr;
    std::vector<ColorRGBA32> texels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texels[size_t(y * 16 + x)] = texel(x, y);
    texture->SetAllPixels32(0, texels.data(), int64_t(texels.size()));
    texture->SetFilterMode(kTexFilterNearest);
    texture->Apply(false, false);
    return texture;
}

Texture2D* NewNineSliceTexture()
{
    return NewTexture([](int x, int y) { return RegionColor(RegionOf(x), RegionOf(y)); });
}

RenderTexture* NewTarget(GfxDeviceGLES& device)
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kTarget);
    target->SetHeight(kTarget);
    if (!target->Create() || !RenderTexture::SetActive(target))
        return nullptr;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
    device.SetViewport(RectInt{0, 0, kTarget, kTarget});
    return target;
}

// The GUI's pixel space over the whole target: origin at the top left, y down.
void SetGUIPixelSpace(GfxDeviceGLES& device)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, float(kTarget), float(kTarget), 0.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(IdentityMatrix());
    device.SetWorldMatrix(IdentityMatrix());
}

bool ReadTarget(GfxDeviceGLES& device, std::vector<uint8_t>& pixels)
{
    pixels.assign(size_t(kTarget * kTarget * 4), 0);
    ImageReference image(kTarget, kTarget, kTarget * 4, TextureFormat::RGBA32, pixels.data());
    return device.ReadbackImage(image, 0, 0, kTarget, kTarget, 0, 0);
}

bool Near(const uint8_t* pixel, int r, int g, int b)
{
    return std::abs(pixel[0] - r) <= 1 && std::abs(pixel[1] - g) <= 1 && std::abs(pixel[2] - b) <= 1;
}

Shader* InstallGUIShader(ScriptMapper*& mapper)
{
    mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    Shader* shader = glpixeltest::LoadPackedShader("Internal-GUITexture.json");
    if (shader != nullptr)
        mapper->AddShader(*shader);
    return shader;
}

void RemoveGUIShader(ScriptMapper* mapper, Shader* shader)
{
    ForgetGUITextureDefaultMaterial();
    SetManagerInContext(kScriptMapperSlot, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(shader);
}

// The rect (16, 16, 64, 40) in GUI pixels (y down) with borders of 4: every pixel of the rect shows
// the texel region its geometry maps to, everything else stays clear.
int NineSliceKeepsItsBorders(GfxDeviceGLES& device)
{
    ScriptMapper* mapper = nullptr;
    Shader* shader = InstallGUIShader(mapper);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Texture2D* texture = NewNineSliceTexture();
    GLES_CHILD_CHECK(texture != nullptr, 21);
    RenderTexture* target = NewTarget(device);
    GLES_CHILD_CHECK(target != nullptr, 22);

    SetGUIPixelSpace(device);
    DrawGUITexture(Rectf(16.0f, 16.0f, 64.0f, 40.0f), texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 4, 4, 4, 1.0f, 4, kNeutralGUIColour, nullptr, -1);
    std::vector<uint8_t> pixels;
    GLES_CHILD_CHECK(ReadTarget(device, pixels), 23);
    int wrong = 0;
    for (int row = 0; row < kTarget; ++row)
        for (int x = 0; x < kTarget; ++x)
        {
            const int guiY = kTarget - 1 - row;
            const uint8_t* p = &pixels[size_t((row * kTarget + x) * 4)];
            const bool inside = x >= 16 && x < 80 && guiY >= 16 && guiY < 56;
            int r = 0, g = 0, b = 0;
            if (inside)
            {
                const int column = x < 20 ? 0 : (x < 76 ? 1 : 2);
                // The top of the rect shows the top of the texture.
                const int rowRegion = guiY < 20 ? 2 : (guiY < 52 ? 1 : 0);
                const ColorRGBA32 c = RegionColor(column, rowRegion);
                r = c.r, g = c.g, b = c.b;
            }
            if (!Near(p, r, g, b) && wrong++ < 5)
                fprintf(stderr, "pixel (%d, gui y %d): %d %d %d, expected %d %d %d\n", x, guiY, p[0], p[1], p[2], r, g, b);
        }
    GLES_CHILD_CHECK(wrong == 0, 24);

    // The shader doubles the colour: a quarter grey of full alpha halves the texel colour. (The
    // shader blends by alpha, so a doubled alpha below 1 would scale it again over the black
    // target.) This second draw of the frame also proves that indexed chunks after the first draw
    // their own vertices.
    device.Clear(kClearColor, std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}.data(), 1.0f, 0);
    DrawGUITextureSimple(Rectf(0.0f, 0.0f, 16.0f, 16.0f), texture, 0xFF404040u, nullptr, -1);
    GLES_CHILD_CHECK(ReadTarget(device, pixels), 25);
    const uint8_t* corner = &pixels[size_t(((kTarget - 1) * kTarget + 0) * 4)];
    const ColorRGBA32 topLeft = RegionColor(0, 2);
    if (!Near(corner, topLeft.r * 128 / 255, topLeft.g * 128 / 255, topLeft.b * 128 / 255))
        fprintf(stderr, "tinted: %d %d %d\n", corner[0], corner[1], corner[2]);
    GLES_CHILD_CHECK(Near(corner, topLeft.r * 128 / 255, topLeft.g * 128 / 255, topLeft.b * 128 / 255), 26);

    RenderTexture::SetActive(nullptr);
    DestroySingleObject(target);
    DestroySingleObject(texture);
    RemoveGUIShader(mapper, shader);
    return 0;
}

// A GUI texture element at the centre of a 128 x 128 camera rect, drawn by the GUI layer, lights
// exactly its screen rect: with scale 0 and inset (-32, -32, 64, 64) columns and rows 32 to 95,
// with scale 1 and no inset the whole camera.
struct LitSquareCase
{
    Vector3f scale;
    Rectf inset;
    int first, last;   // the lit columns and rows
};
const LitSquareCase kLitSquareCases[] = {
    {Vector3f(0.0f, 0.0f, 1.0f), Rectf(-32.0f, -32.0f, 64.0f, 64.0f), 32, 95},
    {Vector3f(1.0f, 1.0f, 1.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f), 0, kTarget - 1},
};

int ElementLightsExactlyItsSquare(GfxDeviceGLES& device, const LitSquareCase& c, Texture2D* texture)
{
    RenderTexture* target = NewTarget(device);
    GLES_CHILD_CHECK(target != nullptr, 42);
    GameObject* go = CreateGameObject("Element", "Transform", "GUITexture", nullptr);
    Transform* transform = go->QueryComponent<Transform>();
    transform->SetLocalPosition(Vector3f(0.5f, 0.5f, 0.0f));
    transform->SetLocalScale(c.scale);
    GUITexture* element = go->QueryComponent<GUITexture>();
    element->SetPixelInset(c.inset);
    element->SetTexture(texture);
    element->SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    device.SetSRGBWrite(true);
    GUILayer::RenderGUIElements(~0u, GetDefaultPassContext(), Rectf(0.0f, 0.0f, float(kTarget), float(kTarget)));
    GLES_CHILD_CHECK(device.GetSRGBWrite(), 43);
    device.SetSRGBWrite(false);

    std::vector<uint8_t> pixels;
    GLES_CHILD_CHECK(ReadTarget(device, pixels), 44);
    int wrong = 0;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
        {
            const uint8_t* p = &pixels[size_t((y * kTarget + x) * 4)];
            const bool lit = p[0] != 0 || p[1] != 0 || p[2] != 0;
            const bool inside = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
            if (lit != inside && wrong++ < 5)
                fprintf(stderr, "lit %d..%d, pixel (%d, %d): %d %d %d\n", c.first, c.last, x, y, p[0], p[1], p[2]);
        }
    GLES_CHILD_CHECK(wrong == 0, 45);

    DestroyGameObjectHierarchy(*go);
    GUILayer::RenderGUIElements(0, GetDefaultPassContext(), Rectf(0.0f, 0.0f, float(kTarget), float(kTarget)));
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(target);
    return 0;
}

int ElementsLightExactlyTheirScreenRects(GfxDeviceGLES& device)
{
    ScriptMapper* mapper = nullptr;
    Shader* shader = InstallGUIShader(mapper);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 40);
    Texture2D* texture = NewNineSliceTexture();
    GLES_CHILD_CHECK(texture != nullptr, 41);
    for (const LitSquareCase& c : kLitSquareCases)
        if (const int failed = ElementLightsExactlyItsSquare(device, c, texture); failed != 0)
            return failed;
    DestroySingleObject(texture);
    RemoveGUIShader(mapper, shader);
    return 0;
}

// Three centred elements of scale 1, 1/2 and 1/4, tinted red, green and blue, created in an order
// unlike their local z (0, 1, 2 from the largest): drawn by ascending z, the smaller ones stay on
// top and the middle row shows the three colours as nested squares; any other order would let a
// larger square hide a smaller one.
int ElementsDrawInAscendingLocalZ(GfxDeviceGLES& device)
{
    ScriptMapper* mapper = nullptr;
    Shader* shader = InstallGUIShader(mapper);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 50);
    Texture2D* texture = NewNineSliceTexture();
    GLES_CHILD_CHECK(texture != nullptr, 51);
    RenderTexture* target = NewTarget(device);
    GLES_CHILD_CHECK(target != nullptr, 52);

    struct Element
    {
        float scale, z;
        ColorRGBAf tint;
    };
    const Element elements[] = {
        {0.5f, 1.0f, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f)},
        {0.25f, 2.0f, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f)},
        {1.0f, 0.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f)},
    };
    std::vector<GameObject*> objects;
    for (const Element& e : elements)
    {
        GameObject* go = CreateGameObject("Element", "Transform", "GUITexture", nullptr);
        objects.push_back(go);
        Transform* transform = go->QueryComponent<Transform>();
        transform->SetLocalPosition(Vector3f(0.5f, 0.5f, e.z));
        transform->SetLocalScale(Vector3f(e.scale, e.scale, 1.0f));
        GUITexture* element = go->QueryComponent<GUITexture>();
        element->SetTexture(texture);
        element->SetColor(e.tint);
    }
    GUILayer::RenderGUIElements(~0u, GetDefaultPassContext(), Rectf(0.0f, 0.0f, float(kTarget), float(kTarget)));

    std::vector<uint8_t> pixels;
    GLES_CHILD_CHECK(ReadTarget(device, pixels), 53);
    // Along the middle row: x 4 only in the largest (red), x 40 in the middle one (green, 32 to 95),
    // x 64 in the smallest (blue, 48 to 79).
    const struct
    {
        int x, channel;
    } probes[] = {{4, 0}, {40, 1}, {64, 2}, {123, 0}, {87, 1}};
    int wrong = 0;
    for (const auto& probe : probes)
    {
        const uint8_t* p = &pixels[size_t((64 * kTarget + probe.x) * 4)];
        for (int channel = 0; channel < 3; ++channel)
        {
            const bool expectLit = channel == probe.channel;
            if ((p[channel] > 1) != expectLit && wrong++ < 5)
                fprintf(stderr, "pixel (%d, 64): %d %d %d, expected only channel %d lit\n", probe.x, p[0], p[1], p[2], probe.channel);
        }
    }
    GLES_CHILD_CHECK(wrong == 0, 54);

    for (GameObject* go : objects)
        DestroyGameObjectHierarchy(*go);
    GUILayer::RenderGUIElements(0, GetDefaultPassContext(), Rectf(0.0f, 0.0f, float(kTarget), float(kTarget)));
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(target);
    DestroySingleObject(texture);
    RemoveGUIShader(mapper, shader);
    return 0;
}

// A chunk of the dynamic buffer drawn again after later chunks were written in the same frame
// still draws its own vertices: appending keeps the store the earlier draws read.
int EarlierChunkDrawsAgainAfterLaterOnes(GfxDeviceGLES& device)
{
    ScriptMapper* mapper = nullptr;
    Shader* shader = InstallGUIShader(mapper);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 60);
    Texture2D* texture = NewNineSliceTexture();
    GLES_CHILD_CHECK(texture != nullptr, 61);
    RenderTexture* target = NewTarget(device);
    GLES_CHILD_CHECK(target != nullptr, 62);
    SetGUIPixelSpace(device);
    Material* material = GetGUITextureDefaultMaterial();
    GLES_CHILD_CHECK(material != nullptr, 63);
    material->SetTexture(FastPropertyName::FromName("_MainTex"), texture);
    const int32_t channels = material->SetPass(0, GetDefaultPassContext(), 0, true);
    GLES_CHILD_CHECK(channels != -1, 64);

    DynamicVBO& vbo = device.GetDynamicVBO();
    void* declaration = GetGUIVertexDeclaration(device);
    DynamicVBOChunk first, later;
    int triangles = 0;
    GLES_CHILD_CHECK(BuildGUITextureGeometry(vbo, Rectf(8.0f, 8.0f, 16.0f, 16.0f), *texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), GUITextureBorders(), 1.0f,
                         0xFFFFFFFFu, first, triangles), 65);
    vbo.DrawChunk(first, uint32_t(channels), kGUIVertexChannelMask, declaration);
    for (int i = 0; i < 8; ++i)
    {
        GLES_CHILD_CHECK(BuildGUITextureGeometry(vbo, Rectf(64.0f, 8.0f + 8.0f * float(i), 8.0f, 8.0f), *texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f),
                             GUITextureBorders{1, 1, 1, 1}, 1.0f, 0xFFFFFFFFu, later, triangles), 66);
        vbo.DrawChunk(later, uint32_t(channels), kGUIVertexChannelMask, declaration);
    }
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kClearColor, black, 1.0f, 0);
    vbo.DrawChunk(first, uint32_t(channels), kGUIVertexChannelMask, declaration);

    std::vector<uint8_t> pixels;
    GLES_CHILD_CHECK(ReadTarget(device, pixels), 67);
    int wrong = 0;
    for (int row = 0; row < kTarget; ++row)
        for (int x = 0; x < kTarget; ++x)
        {
            const int guiY = kTarget - 1 - row;
            const uint8_t* p = &pixels[size_t((row * kTarget + x) * 4)];
            const bool lit = p[0] != 0 || p[1] != 0 || p[2] != 0;
            const bool inside = x >= 8 && x < 24 && guiY >= 8 && guiY < 24;
            if (lit != inside && wrong++ < 5)
                fprintf(stderr, "pixel (%d, gui y %d): %d %d %d\n", x, guiY, p[0], p[1], p[2]);
        }
    GLES_CHILD_CHECK(wrong == 0, 68);

    RenderTexture::SetActive(nullptr);
    DestroySingleObject(target);
    DestroySingleObject(texture);
    RemoveGUIShader(mapper, shader);
    return 0;
}

Texture2D* NewSolidTexture(const ColorRGBA32& color)
{
    return NewTexture([color](int, int) { return color; });
}

// A colour of its own per texel (red by column, green by row), so that any border or edge drawn
// from the wrong texels shows.
Texture2D* NewRampTexture()
{
    return NewTexture([](int x, int y) { return ColorRGBA32(uint8_t(15 + 16 * x), uint8_t(15 + 16 * y), 200, 255); });
}

// A script's texture-draw record, drawn through the GUI wiring, against the direct draw of the
// same values with borders of one texel per pixel. The float colour is deliberately unlike the
// packed one: only the packed colour tints. `expected` is the colour of every pixel of the rect
// when it is uniform.
struct ScriptRecordCase
{
    const char* name;
    int texture;   // 0 red, 1 white, 2 nine-slice, 3 ramp
    Rectf screenRect, sourceRect;
    int32_t left, right, top, bottom;
    uint32_t packedColor;
    bool uniform;
    ColorRGBA32 expected;
};
const ScriptRecordCase kScriptRecordCases[] = {
    {"red texture, neutral", 0, Rectf(16.0f, 24.0f, 40.0f, 32.0f), Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, kNeutralGUIColour, true,
     ColorRGBA32(255, 0, 0, 255)},
    {"white texture, packed green", 1, Rectf(8.0f, 8.0f, 24.0f, 16.0f), Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, 0x80008000u, true,
     ColorRGBA32(0, 255, 0, 255)},
    {"source rect of the top right region", 2, Rectf(32.0f, 32.0f, 48.0f, 48.0f), Rectf(0.75f, 0.75f, 0.25f, 0.25f), 0, 0, 0, 0, kNeutralGUIColour, true,
     RegionColor(2, 2)},
    {"uneven borders", 3, Rectf(16.0f, 16.0f, 64.0f, 40.0f), Rectf(0.0f, 0.0f, 1.0f, 1.0f), 2, 6, 4, 8, kNeutralGUIColour, false, ColorRGBA32()},
};

// Whether exactly the pixels of the rect (GUI pixels, y down) are lit, and, for a uniform case,
// lit in the expected colour.
int WrongPixelsOfScriptRecord(const std::vector<uint8_t>& pixels, const ScriptRecordCase& c)
{
    int wrong = 0;
    for (int row = 0; row < kTarget; ++row)
        for (int x = 0; x < kTarget; ++x)
        {
            const int guiY = kTarget - 1 - row;
            const uint8_t* p = &pixels[size_t((row * kTarget + x) * 4)];
            const bool inside = x >= int(c.screenRect.x) && x < int(c.screenRect.x + c.screenRect.width) && guiY >= int(c.screenRect.y) &&
                                guiY < int(c.screenRect.y + c.screenRect.height);
            const bool lit = p[0] != 0 || p[1] != 0 || p[2] != 0;
            const bool right = inside ? lit && (!c.uniform || Near(p, c.expected.r, c.expected.g, c.expected.b)) : !lit;
            if (!right && wrong++ < 5)
                fprintf(stderr, "%s: pixel (%d, gui y %d): %d %d %d\n", c.name, x, guiY, p[0], p[1], p[2]);
        }
    return wrong;
}

int ScriptRecordDrawsItsValues(GfxDeviceGLES& device)
{
    ScriptMapper* mapper = nullptr;
    Shader* shader = InstallGUIShader(mapper);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 70);
    InstallGUITexturesWiring();
    Texture2D* textures[4] = {NewSolidTexture(ColorRGBA32(255, 0, 0, 255)), NewSolidTexture(ColorRGBA32(255, 255, 255, 255)), NewNineSliceTexture(),
                              NewRampTexture()};
    for (Texture2D* texture : textures)
        GLES_CHILD_CHECK(texture != nullptr, 71);
    RenderTexture* target = NewTarget(device);
    GLES_CHILD_CHECK(target != nullptr, 72);
    SetGUIPixelSpace(device);

    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<uint8_t> fromRecord, direct;
    for (const ScriptRecordCase& c : kScriptRecordCases)
    {
        ScriptDrawTextureArguments record{};
        record.screenRect = c.screenRect;
        record.sourceRect = c.sourceRect;
        record.leftBorder = c.left, record.rightBorder = c.right, record.topBorder = c.top, record.bottomBorder = c.bottom;
        record.packedColor = c.packedColor;
        record.color = ColorRGBAf(1.0f, 0.0f, 1.0f, 0.25f);
        record.reserved = 3.0f;
        record.pass = -1;
        Texture2D* texture = textures[c.texture];
        device.Clear(kClearColor, black, 1.0f, 0);
        DrawScriptTexture(record, texture, nullptr);
        GLES_CHILD_CHECK(ReadTarget(device, fromRecord), 73);
        GLES_CHILD_CHECK(WrongPixelsOfScriptRecord(fromRecord, c) == 0, 74);
        device.Clear(kClearColor, black, 1.0f, 0);
        DrawGUITexture(c.screenRect, texture, c.sourceRect, c.left, c.right, c.top, 1.0f, c.bottom, c.packedColor, nullptr, -1);
        GLES_CHILD_CHECK(ReadTarget(device, direct), 75);
        if (fromRecord != direct)
            fprintf(stderr, "%s: the record draws other pixels than the direct draw\n", c.name);
        GLES_CHILD_CHECK(fromRecord == direct, 76);
    }

    // Without a texture the draw reports it and leaves the target as it was.
    {
        LogCapture log;
        ScriptDrawTextureArguments record{};
        record.screenRect = Rectf(0.0f, 0.0f, 32.0f, 32.0f);
        record.sourceRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        record.packedColor = 0xFFFFFFFFu;
        record.pass = -1;
        device.Clear(kClearColor, black, 1.0f, 0);
        DrawScriptTexture(record, nullptr, nullptr);
        GLES_CHILD_CHECK(log.Contains("DrawGUITexture: texture is null"), 77);
        GLES_CHILD_CHECK(ReadTarget(device, fromRecord), 78);
        GLES_CHILD_CHECK(std::all_of(fromRecord.begin(), fromRecord.end(), [](uint8_t v) { return v == 0; }), 79);
    }

    RenderTexture::SetActive(nullptr);
    DestroySingleObject(target);
    for (Texture2D* texture : textures)
        DestroySingleObject(texture);
    RemoveGUITexturesWiring();
    RemoveGUIShader(mapper, shader);
    return 0;
}

// A screen of the target's size whose cursor shows or not.
bool s_ShowCursor = true;
class CursorTestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kTarget; }
    int GetHeight() const override { return kTarget; }
    bool GetShowCursor() const override { return s_ShowCursor; }
};
ScreenManager* CreateCursorTestScreen() { return new CursorTestScreen(); }
void DestroyCursorTestScreen(ScreenManager* screen) { delete screen; }

// The pixels (rows from the bottom) that are not black.
int LitPixelCount(const std::vector<uint8_t>& pixels)
{
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0;
    return lit;
}

// A 16 x 16 cursor, red in its top half and blue below, with its hotspot 3 pixels from its left
// and 5 down from its top, at the mouse position (40.75, 60.5) (y up): it covers x 37 to 52 and
// rows 49 to 64 from the bottom, upright, and keeps the device's matrices. Without a texture or
// with the cursor hidden nothing is drawn.
int SoftwareCursorHangsFromItsHotspot(GfxDeviceGLES& device)
{
    ScriptMapper* mapper = nullptr;
    Shader* shader = InstallGUIShader(mapper);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 80);
    SetScreenManagerFactory({&CreateCursorTestScreen, &DestroyCursorTestScreen});
    GLES_CHILD_CHECK(CreateScreenManager(), 81);
    InputManager* input = NewObject<InputManager>();
    SetManagerInContext(kInputManagerSlot, input);
    input->SetMousePosition(Vector2f(40.75f, 60.5f));
    Texture2D* cursor = NewTexture([](int, int y) { return y >= 8 ? ColorRGBA32(255, 0, 0, 255) : ColorRGBA32(0, 0, 255, 255); });
    GLES_CHILD_CHECK(cursor != nullptr, 82);
    RenderTexture* target = NewTarget(device);
    GLES_CHILD_CHECK(target != nullptr, 83);
    const Vector2f hotspot(3.0f, 5.0f);
    std::vector<uint8_t> pixels;

    DrawSoftwareCursor(0, nullptr, hotspot);
    s_ShowCursor = false;
    DrawSoftwareCursor(0, cursor, hotspot);
    GLES_CHILD_CHECK(ReadTarget(device, pixels), 84);
    GLES_CHILD_CHECK(LitPixelCount(pixels) == 0, 85);

    s_ShowCursor = true;
    Matrix4x4f marker;
    marker.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    device.SetViewMatrix(marker);
    device.SetWorldMatrix(marker);
    const Matrix4x4f projection = device.GetProjectionMatrix();
    DrawSoftwareCursor(0, cursor, hotspot);
    const auto same = [](const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0; };
    GLES_CHILD_CHECK(same(device.GetWorldMatrix(), marker) && same(device.GetViewMatrix(), marker) && same(device.GetProjectionMatrix(), projection), 86);
    GLES_CHILD_CHECK(ReadTarget(device, pixels), 87);
    // The GUI shader multiplies the texel by twice the tint (at most 1 in the target), whose alpha
    // then blends it over the black target: a full channel shows as 255 x colour x alpha.
    const float tint = std::min(2.0f * float(kNeutralGUIColour & 0xFFu) / 255.0f, 1.0f);
    const int full = int(255.0f * tint * tint + 0.5f);
    int wrong = 0;
    for (int row = 0; row < kTarget; ++row)
        for (int x = 0; x < kTarget; ++x)
        {
            const uint8_t* p = &pixels[size_t((row * kTarget + x) * 4)];
            const bool inside = x >= 37 && x < 53 && row >= 49 && row < 65;
            const bool right = !inside ? p[0] == 0 && p[1] == 0 && p[2] == 0 : row >= 57 ? Near(p, full, 0, 0) : Near(p, 0, 0, full);
            if (!right && wrong++ < 5)
                fprintf(stderr, "cursor: pixel (%d, row %d): %d %d %d\n", x, row, p[0], p[1], p[2]);
        }
    GLES_CHILD_CHECK(wrong == 0, 88);

    RenderTexture::SetActive(nullptr);
    DestroySingleObject(target);
    DestroySingleObject(cursor);
    SetManagerInContext(kInputManagerSlot, nullptr);
    DestroySingleObject(input);
    ReleaseScreenManager();
    SetScreenManagerFactory({});
    RemoveGUIShader(mapper, shader);
    return 0;
}

// Exit codes: 0 passed (or no pbuffer to read back), 11 device Init failed, 20 + n the checks.
int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGL(options, scenario);
}
}

TEST(GUITextureOnSoftwareRenderer, NineSliceKeepsItsBordersAndTheColourTints)
{
    ChildResult result = RunInChild([]() { return guigl::RunOnEgl(guigl::NineSliceKeepsItsBorders); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GUITextureOnSoftwareRenderer, ElementsLightExactlyTheirScreenRects)
{
    ChildResult result = RunInChild([]() { return guigl::RunOnEgl(guigl::ElementsLightExactlyTheirScreenRects); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GUITextureOnSoftwareRenderer, ElementsDrawInAscendingLocalZ)
{
    ChildResult result = RunInChild([]() { return guigl::RunOnEgl(guigl::ElementsDrawInAscendingLocalZ); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GUITextureOnSoftwareRenderer, EarlierChunkDrawsAgainAfterLaterOnes)
{
    ChildResult result = RunInChild([]() { return guigl::RunOnEgl(guigl::EarlierChunkDrawsAgainAfterLaterOnes); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GUITextureOnSoftwareRenderer, SoftwareCursorHangsFromItsHotspot)
{
    ChildResult result = RunInChild([]() { return guigl::RunOnEgl(guigl::SoftwareCursorHangsFromItsHotspot); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GUITextureOnSoftwareRenderer, ScriptRecordDrawsItsValues)
{
    ChildResult result = RunInChild([]() { return guigl::RunOnEgl(guigl::ScriptRecordDrawsItsValues); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
