// Style drawing on the GL device and Mesa's software renderer, 128 × 128, through the packed GUI
// clip shaders found by name: a box's nine-sliced background keeps its 4-pixel borders and
// stretches only the centre (at half alpha while the GUI is disabled), a group's clip area masks a
// box that reaches past it, clipped text stays inside its rect, a selection over three lines paints
// its three rects, and a disabled GUI paints no cursor and no selection. Text is set in a static
// font made in code whose glyphs are white quads. The built-in skin's window covers its rect.
// Each case runs in a child (the device and the context module are process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <vector>
#include "Modules/IMGUI/GUIClipState.h"
#include "Modules/IMGUI/GUIDrawingResources.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleDrawing.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "tools/data-folder-builder/BuiltinSkin.h"

namespace
{
const int kTarget = 128;

// Red by column region, green by row region (row 0 at the bottom of the texture).
ColorRGBA32 RegionColor(int column, int row)
{
    return ColorRGBA32(uint8_t(40 + 90 * column), uint8_t(40 + 90 * row), 200, 255);
}

int RegionOf(int texel)
{
    return texel < 4 ? 0 : (texel < 12 ? 1 : 2);
}

Texture2D* NewNineSliceTexture()
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(16, 16, TextureFormat::RGBA32, 0, 1, -1))
        return nullptr;
    std::vector<ColorRGBA32> texels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texels[size_t(y * 16 + x)] = RegionColor(RegionOf(x), RegionOf(y));
    texture->SetAllPixels32(0, texels.data(), int64_t(texels.size()));
    texture->SetFilterMode(kTexFilterNearest);
    texture->Apply(false, false);
    return texture;
}

// Every glyph advances 6 and is a 6 x 10 quad over a white texture; lines are 12 apart.
const float kAdvance = 6.0f;
const float kLineHeight = 12.0f;

Font* NewWhiteQuadFont()
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1))
        return nullptr;
    std::vector<ColorRGBA32> texels(16, ColorRGBA32(255, 255, 255, 255));
    texture->SetAllPixels32(0, texels.data(), int64_t(texels.size()));
    texture->Apply(false, false);
    Font* font = NewObject<Font>();
    font->Reset();
    font->m_FontSize = 10;
    font->m_LineSpacing = kLineHeight;
    font->m_Texture = texture;
    for (uint32_t code = 32; code < 127; ++code)
    {
        CharacterInfo record;
        record.index = code;
        record.advance = kAdvance;
        record.uv = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        record.vert = Rectf(0.0f, 0.0f, kAdvance, -10.0f);
        font->GetImpl().m_CharacterRects.push_back(record);
    }
    font->AwakeFromLoad(kDidLoadFromDisk);
    return font;
}

GUIContent TextContent(const char* text)
{
    GUIContent content;
    content.text = UTF16String(text, kMemTempAlloc);
    return content;
}

struct GUIPixelRun
{
    ScriptMapper* mapper = nullptr;
    RenderTexture* target = nullptr;
    InputEvent event;
    GUIStyle box;

    bool Start(GfxDeviceGLES& device)
    {
        mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapperSlot, mapper);
        for (const char* description : {"Internal-GUITextureClip.json", "Internal-GUITextureClipText.json"})
        {
            Shader* shader = glpixeltest::LoadPackedShader(description);
            if (shader == nullptr || !shader->IsSupported())
                return false;
            mapper->AddShader(*shader);
        }
        target = NewObject<RenderTexture>();
        target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        target->SetWidth(kTarget);
        target->SetHeight(kTarget);
        if (!target->Create() || !RenderTexture::SetActive(target))
            return false;
        const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(kClearColor | kClearDepth, clear, 1.0f, 0);
        Texture2D* background = NewNineSliceTexture();
        if (background == nullptr)
            return false;
        box.m_States[0].m_Background = background->GetInstanceID();
        box.m_Border = RectOffset{4, 4, 4, 4};
        CreateGUIState(0);
        if (!PushGUIDisplay(0))
            return false;
        event.Init(0);
        event.type = kRepaint;
        event.mousePosition = Vector2f(-100.0f, -100.0f);
        GUIState& state = GetGUIState();
        state.SetNativeEvent(&event);
        state.clipState.BeginOnGUI(event);
        return true;
    }

    bool Read(GfxDeviceGLES& device, std::vector<uint8_t>& pixels)
    {
        pixels.assign(size_t(kTarget * kTarget * 4), 0);
        ImageReference image(kTarget, kTarget, kTarget * 4, TextureFormat::RGBA32, pixels.data());
        return device.ReadbackImage(image, 0, 0, kTarget, kTarget, 0, 0);
    }

    // The pixel at GUI (x, y): y runs down, the read-back rows up.
    // The pixels inside `inside` that `lit` accepts, and those outside it that it accepts too
    // (each logged, the first few).
    struct LitCount
    {
        int inside = 0;
        int outside = 0;
    };
    template<class Inside, class Lit>
    static LitCount CountLit(const std::vector<uint8_t>& pixels, Inside inside, Lit lit)
    {
        LitCount count;
        for (int y = 0; y < kTarget; ++y)
            for (int x = 0; x < kTarget; ++x)
            {
                if (!lit(At(pixels, x, y)))
                    continue;
                if (inside(x, y))
                    ++count.inside;
                else if (count.outside++ < 5)
                    fprintf(stderr, "lit outside at gui (%d, %d)\n", x, y);
            }
        return count;
    }

    static const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int guiY)
    {
        return &pixels[size_t(((kTarget - 1 - guiY) * kTarget + x) * 4)];
    }
};

// (10, 10, 100, 30) with borders of 4: the corners and edges keep their texel colours, only the
// centre stretches, nothing outside the rect is lit.
int BoxKeepsItsBorders(GfxDeviceGLES& device)
{
    GUIPixelRun run;
    GLES_CHILD_CHECK(run.Start(device), 20);
    GUIContent none;
    GUIStyleDraw(run.box, Rectf(10.0f, 10.0f, 100.0f, 30.0f), none, false, false, false, false);
    std::vector<uint8_t> pixels;
    GLES_CHILD_CHECK(run.Read(device, pixels), 21);
    int wrong = 0;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
        {
            const bool inside = x >= 10 && x < 110 && y >= 10 && y < 40;
            int r = 0, g = 0, b = 0;
            if (inside)
            {
                const int column = x < 14 ? 0 : (x < 106 ? 1 : 2);
                const int row = y < 14 ? 2 : (y < 36 ? 1 : 0);
                const ColorRGBA32 c = RegionColor(column, row);
                r = c.r, g = c.g, b = c.b;
            }
            if (!cameragltest::PixelNear(GUIPixelRun::At(pixels, x, y), r, g, b) && wrong++ < 5)
                fprintf(stderr, "at gui (%d, %d)\n", x, y);
        }
    GLES_CHILD_CHECK(wrong == 0, 22);

    // A disabled GUI halves the background's alpha: over the clear target the colour is halved.
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kClearColor, clear, 1.0f, 0);
    GetGUIState().enabled = 0;
    GUIStyleDraw(run.box, Rectf(10.0f, 10.0f, 100.0f, 30.0f), none, false, false, false, false);
    GLES_CHILD_CHECK(run.Read(device, pixels), 23);
    const ColorRGBA32 centre = RegionColor(1, 1);
    GLES_CHILD_CHECK(cameragltest::PixelNear(GUIPixelRun::At(pixels, 60, 25), centre.r * 128 / 255, centre.g * 128 / 255, centre.b * 128 / 255), 24);
    return 0;
}

// Inside a group at (0, 0, 40, 40) a box at (20, 20, 60, 60) lights nothing at x or y of 40 or
// more, and does light the part inside the group.
int GroupClipsTheBox(GfxDeviceGLES& device)
{
    GUIPixelRun run;
    GLES_CHILD_CHECK(run.Start(device), 20);
    GUIState& state = GetGUIState();
    state.clipState.Push(run.event, Rectf(0.0f, 0.0f, 40.0f, 40.0f), Vector2f(), Vector2f(), false);
    GUIContent none;
    GUIStyleDraw(run.box, Rectf(20.0f, 20.0f, 60.0f, 60.0f), none, false, false, false, false);
    state.clipState.Pop(run.event);
    std::vector<uint8_t> pixels;
    GLES_CHILD_CHECK(run.Read(device, pixels), 21);
    int outside = 0, lit = 0;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
        {
            const uint8_t* p = GUIPixelRun::At(pixels, x, y);
            const bool black = p[0] <= 1 && p[1] <= 1 && p[2] <= 1;
            if ((x >= 40 || y >= 40) && !black && outside++ < 5)
                fprintf(stderr, "lit outside the group at (%d, %d)\n", x, y);
            if (x >= 20 && x < 40 && y >= 20 && y < 40 && !black)
                ++lit;
        }
    GLES_CHILD_CHECK(outside == 0, 22);
    GLES_CHILD_CHECK(lit == 20 * 20, 23);
    return 0;
}

bool Green(const uint8_t* p)
{
    return p[1] > 128 && p[0] < 64 && p[2] < 64;
}

bool AnyLight(const uint8_t* p)
{
    return p[0] > 1 || p[1] > 1 || p[2] > 1;
}

bool InRect(int x, int y, int left, int top, int right, int bottom)
{
    return x >= left && x < right && y >= top && y < bottom;
}

// White text of 16 glyphs (96 wide) in a label at (10, 10, 40, 20): clipped, it lights pixels
// inside the rect only; unclipped, it runs past the right edge.
int ClippedLabelStaysInside(GfxDeviceGLES& device)
{
    GUIPixelRun run;
    GLES_CHILD_CHECK(run.Start(device), 20);
    InitializeTextRenderingModule();
    Font* font = NewWhiteQuadFont();
    GLES_CHILD_CHECK(font != nullptr, 21);
    const GUIContent text = TextContent("WWWWWWWWWWWWWWWW");
    const struct
    {
        int clipping;
        bool spills;
    } cases[] = {{1, false}, {0, true}};
    for (const auto& c : cases)
    {
        const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(kClearColor, clear, 1.0f, 0);
        GUIStyle label;
        label.m_Font = font->GetInstanceID();
        label.m_TextClipping = c.clipping;
        label.m_States[0].m_TextColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        GUIStyleDraw(label, Rectf(10.0f, 10.0f, 40.0f, 20.0f), text, false, false, false, false);
        std::vector<uint8_t> pixels;
        GLES_CHILD_CHECK(run.Read(device, pixels), 22);
        const auto lit = GUIPixelRun::CountLit(pixels, [](int x, int y) { return InRect(x, y, 10, 10, 50, 30); }, AnyLight);
        fprintf(stderr, "clipping %d: %d lit inside, %d outside\n", c.clipping, lit.inside, lit.outside);
        GLES_CHILD_CHECK(lit.inside > 0, 23);
        GLES_CHILD_CHECK((lit.outside > 0) == c.spills, 24);
    }
    CleanupTextRenderingModule();
    return 0;
}

// Text of three lines with a selection from the third glyph of the first line to the third of the
// last, in a style whose text is transparent: the selection colour covers the rest of the first
// line, the whole middle line and the last line up to its cursor, and nothing else.
// While the GUI is disabled neither the selection nor a cursor is painted; enabled, a cursor is
// one pixel wide and a line high.
int SelectionAndCursorRects(GfxDeviceGLES& device)
{
    GUIPixelRun run;
    GLES_CHILD_CHECK(run.Start(device), 20);
    InitializeTextRenderingModule();
    Font* font = NewWhiteQuadFont();
    GLES_CHILD_CHECK(font != nullptr, 21);
    // Cursors and selections are the built-in white texture, tinted.
    CreateBuiltinTextures();
    GUIStyle field;
    field.m_Font = font->GetInstanceID();
    for (GUIStyleState& state : field.m_States)
        state.m_TextColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    const GUIContent text = TextContent("abcd\nefgh\nijkl");
    const Rectf rect(10.0f, 10.0f, 100.0f, 60.0f);
    const ColorRGBAf green(0.0f, 1.0f, 0.0f, 1.0f);
    const int left = 10, right = 110, top = 10, h = int(kLineHeight), cursor = 10 + 2 * int(kAdvance);
    std::vector<uint8_t> pixels;
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    device.Clear(kClearColor, clear, 1.0f, 0);
    GUIStyleDrawWithTextSelection(field, rect, text, false, false, false, true, false, 2, 12, green, green);
    GLES_CHILD_CHECK(run.Read(device, pixels), 22);
    auto inSelection = [&](int x, int y) {
        return InRect(x, y, cursor, top, right, top + h) || InRect(x, y, left, top + h, right, top + 2 * h) ||
               InRect(x, y, left, top + 2 * h, cursor + 1, top + 3 * h);
    };
    const auto selected = GUIPixelRun::CountLit(pixels, inSelection, Green);
    fprintf(stderr, "selection: %d inside, %d outside\n", selected.inside, selected.outside);
    GLES_CHILD_CHECK(selected.outside == 0, 23);
    GLES_CHILD_CHECK(selected.inside == (right - cursor) * h + (right - left) * h + (cursor + 1 - left) * h, 24);

    const struct
    {
        bool enabled;
        int cursorPixels;
        int selectionPixels;
    } cases[] = {{false, 0, 0}, {true, h, 0}};
    for (const auto& c : cases)
    {
        device.Clear(kClearColor, clear, 1.0f, 0);
        GetGUIState().enabled = c.enabled ? 1 : 0;
        if (!c.enabled)
            GUIStyleDrawWithTextSelection(field, rect, text, false, false, false, true, false, 2, 12, green, green);
        GUIStyleDrawCursor(field, rect, text, 2, green);
        GLES_CHILD_CHECK(run.Read(device, pixels), 25);
        const auto lit = GUIPixelRun::CountLit(pixels, [&](int x, int y) { return InRect(x, y, cursor, top, cursor + 1, top + h); }, Green);
        fprintf(stderr, "enabled %d: %d at the cursor, %d elsewhere\n", int(c.enabled), lit.inside, lit.outside);
        GLES_CHILD_CHECK(lit.inside == c.cursorPixels, 26);
        GLES_CHILD_CHECK(lit.outside == c.selectionPixels, 27);
    }
    GetGUIState().enabled = 1;
    CleanupTextRenderingModule();
    return 0;
}

// The built-in skin's window style over its own frame textures, as the data-folder builder
// writes them, drawn as a window at (20, 20, 80, 60) draws its background: every pixel 4 or more
// inside the rect differs from the clear colour, and none outside it does.
int32_t SkinTextureID(const char* name, void* userData)
{
    std::vector<Texture2D*>& textures = *static_cast<std::vector<Texture2D*>*>(userData);
    Texture2D* texture = NewObject<Texture2D>();
    if (!databuilder::FillBuiltinSkinTexture(name, *texture))
        return 0;
    texture->Apply(false, false);
    textures.push_back(texture);
    return texture->GetInstanceID();
}

int SkinWindowCoversItsRect(GfxDeviceGLES& device)
{
    GUIPixelRun run;
    GLES_CHILD_CHECK(run.Start(device), 20);
    std::vector<Texture2D*> textures;
    databuilder::BuiltinSkinFields skin;
    databuilder::MakeBuiltinSkinStyles(skin, SkinTextureID, &textures);
    GLES_CHILD_CHECK(skin.window.m_States[0].m_Background != 0, 21);
    GUIContent untitled;
    GUIStyleDraw(skin.window, Rectf(20.0f, 20.0f, 80.0f, 60.0f), untitled, false, false, false, false);
    std::vector<uint8_t> pixels;
    GLES_CHILD_CHECK(run.Read(device, pixels), 22);
    int clearInside = 0, litOutside = 0;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
        {
            const bool clear = !AnyLight(GUIPixelRun::At(pixels, x, y));
            if (InRect(x, y, 24, 24, 96, 76) && clear && clearInside++ < 5)
                fprintf(stderr, "clear inside at gui (%d, %d)\n", x, y);
            if (!InRect(x, y, 20, 20, 100, 80) && !clear && litOutside++ < 5)
                fprintf(stderr, "lit outside at gui (%d, %d)\n", x, y);
        }
    GLES_CHILD_CHECK(clearInside == 0, 23);
    GLES_CHILD_CHECK(litOutside == 0, 24);
    return 0;
}

int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGL(options, scenario);
}
}

TEST(GUIStylePixels, BoxKeepsItsNineSliceBorders)
{
    ChildResult result = RunInChild([]() { return RunOnEgl(BoxKeepsItsBorders); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GUIStylePixels, AGroupClipsTheBoxInside)
{
    ChildResult result = RunInChild([]() { return RunOnEgl(GroupClipsTheBox); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GUIStylePixels, ClippedLabelTextStaysInsideItsRect)
{
    ChildResult result = RunInChild([]() { return RunOnEgl(ClippedLabelStaysInside); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GUIStylePixels, SelectionOverThreeLinesAndCursorWhileDisabled)
{
    ChildResult result = RunInChild([]() { return RunOnEgl(SelectionAndCursorRects); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GUIStylePixels, BuiltinSkinWindowCoversItsRect)
{
    ChildResult result = RunInChild([]() { return RunOnEgl(SkinWindowCoversItsRect); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
