/*
 * Draws GUI styles with the colours and visible rect of the current display's state.
 * GUIStyleDrawForControl works out hover, active and focus from the mouse and the hot and keyboard
 * controls, then calls GUIStyleDraw, which picks one style state and draws the background before
 * the content. Text fields take a second path that puts selection, caret or composition underline
 * between the two. The clip rect is shared by all these steps: a step that narrows it for clipped
 * text sets it back to the visible rect.
 */
#include "Modules/IMGUI/GUIStyleDrawing.h"

#include <algorithm>
#include <cmath>
#include "Modules/IMGUI/GUIDrawingResources.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleLayout.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// Position, colour and texture coordinate 0: what the text meshes carry.
const uint32_t kTextDrawChannels = (1u << 0) | (1u << 2) | (1u << 3);
// Values of m_ImagePosition: 3 leaves the image out, 2 leaves the text out.
const int kTextOnlyImage = 3;
const int kImageOnlyText = 2;

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

ColorRGBAf Clamped(const ColorRGBAf& c)
{
    return ColorRGBAf(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f));
}

// The rect with the style's fixed sizes, snapped to the pixel grid.
Rectf StyleRect(const GUIStyle& style, const Rectf& rect)
{
    Rectf sized = rect;
    // A fixed size of 0 means not fixed, and the rect keeps its own width or height.
    if (style.m_FixedWidth != 0.0f)
        sized.width = style.m_FixedWidth;
    if (style.m_FixedHeight != 0.0f)
        sized.height = style.m_FixedHeight;
    return GUIPixelAlignRect(sized);
}

// The visible rect cut to the padded rect moved by the content and clip offsets.
Rectf ClippedTextArea(const GUIStyle& style, const Rectf& padded, const Rectf& visible)
{
    const float ox = style.m_ContentOffset.x + style.m_ClipOffset.x, oy = style.m_ContentOffset.y + style.m_ClipOffset.y;
    // Works on edges: a visible span of 0 to 100 and a padded rect at 20 with width 200 and no
    // offsets give x 20, right 100 and width 80. Rects that do not meet give size 0, never a
    // negative one.
    const float x = std::max(visible.x, padded.x + ox);
    const float right = std::min(visible.x + visible.width, padded.width + padded.x + ox);
    const float y = std::max(visible.y, padded.y + oy);
    const float bottom = std::min(visible.y + visible.height, padded.height + padded.y + oy);
    return Rectf(x, y, std::max(right - x, 0.0f), std::max(bottom - y, 0.0f));
}

void DrawWhiteRect(const Rectf& rect, const ColorRGBAf& color)
{
    if (!IsGfxDevice())
        return;
    DrawGUITextureSimple(rect, GetBuiltinWhiteTexture(), GUIColorToPacked(color), GetGUITextureClipMaterial(), -1);
}

// Draws a caret when both indices are equal, otherwise the selection as one to three rectangles.
// The indices may come in either order; the smaller one is taken as the start.
void DrawTextSelection(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last, const ColorRGBAf& cursorColor,
                       const ColorRGBAf& selectionColor)
{
    const GUIState& state = GetGUIState();
    const Rectf& visible = state.clipState.GetVisibleRect();
    const float lineHeight = GUIStyleGetLineHeight(style);
    SetGUIClipRect(visible);
    Rectf area = GUIStylePaddedRect(style, rect);
    const bool clip = style.m_TextClipping == 1;
    if (clip)
    {
        area = ClippedTextArea(style, area, visible);
        SetGUIClipRect(area);
    }
    auto position = [&](int32_t index) {
        const Vector2f p = GUIStyleGetCursorPixelPosition(style, rect, content, index);
        return Vector2f(p.x - style.m_ClipOffset.x, p.y - style.m_ClipOffset.y);
    };
    if (first == last)
    {
        const Vector2f p = position(first);
        float x = p.x;
        // A caret behind the last character that reaches the right edge moves one pixel left: in a
        // rect from 10 to 110 an x of 110 becomes 109, so the one-pixel line still falls inside.
        if (first == content.text.GetLength() && x >= rect.x + rect.width)
            x -= 1.0f;
        DrawWhiteRect(Rectf(x, p.y, 1.0f, lineHeight), Clamped(Multiply(cursorColor, state.color)));
    }
    else
    {
        const ColorRGBAf color = Clamped(Multiply(selectionColor, state.color));
        const Vector2f start = position(std::min(first, last));
        const Vector2f end = position(std::max(first, last));
        // Different y values mean several lines: the first from the start to the right edge, a
        // full-width block for those between, and the last up to the end. With line height 15,
        // start.y 20 and end.y 50 the block begins at 35 and is 15 high.
        if (start.y != end.y)
        {
            DrawWhiteRect(Rectf(start.x, start.y, area.x + area.width - start.x, lineHeight), color);
            DrawWhiteRect(Rectf(area.x, start.y + lineHeight, area.width, end.y - start.y - lineHeight), color);
            // A selection that ends at the very start of a line would otherwise paint a one-pixel
            // strip there.
            if (end.x != area.x)
                DrawWhiteRect(Rectf(area.x, end.y, end.x - area.x + 1.0f, lineHeight), color);
        }
        else
        {
            DrawWhiteRect(Rectf(start.x, start.y, end.x - start.x + 1.0f, lineHeight), color);
        }
    }
    if (clip)
        SetGUIClipRect(visible);
}

// Underlines the text between the two indices, in either order, line by line. The underline has
// the style state's text colour with the same tints as the text, and a disabled GUI draws none.
void DrawComposition(const GUIStyle& style, const Rectf& rect, const GUIContent& content, const GUIStyleState& styleState, int32_t first, int32_t last)
{
    const GUIState& state = GetGUIState();
    if (!state.enabled)
        return;
    const Rectf& visible = state.clipState.GetVisibleRect();
    SetGUIClipRect(visible);
    const Rectf padded = GUIStylePaddedRect(style, rect);
    Rectf area = padded;
    const bool clip = style.m_TextClipping == 1;
    if (clip)
    {
        const float left = std::max(padded.x, visible.x), top = std::max(padded.y, visible.y);
        const float right = std::min(visible.x + visible.width, padded.x + padded.width);
        const float bottom = std::min(visible.y + visible.height, padded.y + padded.height);
        area = Rectf(left + style.m_ContentOffset.x + style.m_ClipOffset.x, top + style.m_ContentOffset.y + style.m_ClipOffset.y,
                     std::max(right - left, 0.0f), std::max(bottom - top, 0.0f));
        SetGUIClipRect(area);
    }
    const ColorRGBAf color = Clamped(Multiply(Multiply(styleState.m_TextColor, state.color), state.contentColor));
    const float lineHeight = GUIStyleGetLineHeight(style);
    auto position = [&](int32_t index) {
        const Vector2f p = GUIStyleGetCursorPixelPosition(style, rect, content, index);
        return Vector2f(p.x - style.m_ClipOffset.x, p.y - style.m_ClipOffset.y);
    };
    const Vector2f start = position(std::min(first, last));
    const Vector2f end = position(std::max(first, last));
    // Three percent of the line height but at least one pixel: height 20 gives 1, height 50 gives
    // 1.5.
    const float thickness = std::max(lineHeight * 0.03f, 1.0f);
    float x = start.x, y = start.y;
    // Each turn underlines one line to the right edge; after the first, x restarts at the area's
    // left. The 0.01 keeps rounding from adding a line. With start.y 10, end.y 42 and line height
    // 15.2 the step is 16, so 10 and 26 are handled here and the last line, at 42, below.
    while (end.y - 0.01f > y)
    {
        DrawWhiteRect(Rectf(x, y + lineHeight * 0.95f - thickness, area.x + area.width - x + 1.0f, thickness), color);
        y += std::ceil(lineHeight);
        x = area.x;
    }
    DrawWhiteRect(Rectf(x, y + lineHeight * 0.95f - thickness, end.x - x + 1.0f, thickness), color);
    if (clip)
        SetGUIClipRect(visible);
}
}

// Draws the generator's mesh with its font's texture, placed in textRect by the text anchor. It
// sets no clip rect, so the caller has to do that first.
void GUIStyleDrawTextMesh(const Rectf& textRect, TextMeshGenerator& generator)
{
    Material* material = GetGUITextureClipTextMaterial();
    Mesh* mesh = generator.GetMesh();
    if (material == nullptr || mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetSubMeshCount() == 0 || !IsGfxDevice())
        return;
    // The colour lives in the vertices.
    material->SetColor(GetGUIDrawingPropertyNames().color, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    Font* font = PPtr<Font>::FromInstanceID(generator.GetFontInstanceID()).Get();
    Texture* fontTexture = font != nullptr ? PPtr<Texture>::FromInstanceID(font->GetTextureInstanceID()).Get() : nullptr;
    material->SetTexture(GetGUITexturePropertyNames().mainTex, fontTexture);

    const int32_t anchor = generator.GetAnchor();
    const float textHeight = generator.GetRect().height;
    Vector2f point(0.0f, 0.0f);
    // The anchor counts row by row through a 3 by 3 grid. Anchor 5 is column 2, row 1: a textRect
    // at (10, 20) of 100 by 40 and a text height of 16 give the point (110, 32). The text width is
    // not subtracted, as x is the left edge, centre or right edge itself. Other anchors leave the
    // point at the origin.
    if (anchor >= 0 && anchor <= 8)
    {
        const int column = anchor % 3, row = anchor / 3;
        point.x = column == 0 ? textRect.x : column == 1 ? textRect.x + textRect.width * 0.5f : textRect.x + textRect.width;
        point.y = row == 0 ? textRect.y : row == 1 ? textRect.y + (textRect.height - textHeight) * 0.5f : textRect.y + textRect.height - textHeight;
    }
    point = GUIPixelAlignPoint(point);

    GfxDevice& device = GetGfxDevice();
    // Saved here and put back after the passes, so that drawing text leaves the device's matrices
    // as the surrounding code had them.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    Matrix4x4f translation;
    translation.SetTranslate(Vector3f(point.x, point.y, 0.0f));
    Shader* shader = material->GetShader();
    const int32_t subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    ShaderPassContext& context = GetDefaultPassContext();
    for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
    {
        if (material->SetPass(pass, context, subShader, true) == -1)
            continue;
        DrawMeshNow(kTextDrawChannels, *mesh, -1, translation, 0);
    }
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
}

void GUIStyleDrawBackground(const GUIStyle& style, const Rectf& rect, const GUIStyleState& styleState)
{
    const GUIState& state = GetGUIState();
    SetGUIClipRect(state.clipState.GetVisibleRect());
    Texture* background = styleState.m_Background != 0 ? PPtr<Texture>::FromInstanceID(styleState.m_Background).Get() : nullptr;
    // Without a device (a run without graphics) the pass still measures and lays out.
    if (background == nullptr || !IsGfxDevice())
        return;
    ColorRGBAf color = Multiply(state.color, state.backgroundColor);
    // A disabled GUI is drawn at half opacity; GUIStyleDrawContent does the same for image and
    // text.
    if (!state.enabled)
        color.a *= 0.5f;
    const RectOffset& o = style.m_Overflow;
    // The overflow grows the drawn rect outwards on each side: x 10 and width 100 with left 4 and
    // right 6 become x 6 and width 110.
    const Rectf grown(rect.x - o.m_Left, rect.y - o.m_Top, rect.width + o.m_Left + o.m_Right, rect.height + o.m_Top + o.m_Bottom);
    const RectOffset& b = style.m_Border;
    DrawGUITextureFullSource(grown, background, b.m_Left, b.m_Right, b.m_Top, b.m_Bottom, 1.0f, GUIColorToPacked(color), GetGUITextureClipMaterial(), -1);
}

// Measures text and image first, lets GUIStyleCalcContentRects place both in the padded rect, then
// draws them. A part that is missing or left out by the image position counts as size 0.
void GUIStyleDrawContent(const GUIStyle& style, const Rectf& rect, const GUIContent& content, const GUIStyleState& styleState)
{
    const GUIState& state = GetGUIState();
    ColorRGBAf imageColor = Multiply(state.color, state.contentColor);
    ColorRGBAf textColor = Multiply(imageColor, styleState.m_TextColor);
    // The text colour was derived from the image colour before this point, so its alpha is halved
    // once: 1 becomes 0.5, not 0.25.
    if (!state.enabled)
    {
        imageColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    // The generator's colour is what the vertices will carry: 8-bit channels.
    const ColorRGBAf textColor8 = ColorRGBAf(ColorRGBA32(Clamped(textColor)));
    TextMeshGenerator* generator = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    if (style.m_ImagePosition != kImageOnlyText && content.text.GetLength() > 0)
    {
        generator = GUIStyleGetGenerator(style, rect, content, &textColor8);
        if (generator != nullptr)
            textSize = GUIGeneratorSize(*generator);
    }
    Texture* image = style.m_ImagePosition != kTextOnlyImage ? GUIContentImage(content) : nullptr;
    const Vector2f imageSize = image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0.0f, 0.0f);

    const Rectf padded = GUIStylePaddedRect(style, rect);
    Rectf imageRect, textRect;
    const Vector2f contentSize = GUIStyleCalcContentRects(style, padded, imageSize, textSize, imageRect, textRect);
    textRect = GUIPixelAlignRect(textRect);

    const Rectf& visible = state.clipState.GetVisibleRect();
    // Clipping needs both the style's setting and content that does not fit: content 120 wide in a
    // padded width of 100 is clipped, while content that fits is drawn against the visible rect.
    const bool clip = style.m_TextClipping == 1 && (contentSize.x > padded.width || contentSize.y > padded.height);
    if (clip)
    {
        const Rectf area = ClippedTextArea(style, padded, visible);
        if (area.width <= 0.0f || area.height <= 0.0f)
            return;
        SetGUIClipRect(area);
    }
    else
    {
        SetGUIClipRect(visible);
    }
    if (generator != nullptr && textRect.width != 0.0f)
        GUIStyleDrawTextMesh(textRect, *generator);
    if (image != nullptr && imageRect.width != 0.0f)
        DrawTextureClipped(imageRect, image, imageColor, 0.0f, 0.0f, 0.0f, 0.0f);
    if (clip)
        SetGUIClipRect(visible);
}

void GUIStyleDraw(const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    const Rectf placed = StyleRect(style, rect);
    if (!GetGUIGlobalState().hoverAllowed)
        isHover = false;
    const GUIStyleState& styleState = GUIStyleGetStyleState(style, isHover, isActive, on, hasKeyboardFocus);
    GUIStyleDrawBackground(style, placed, styleState);
    GUIStyleDrawContent(style, placed, content, styleState);
}

void GUIStyleDrawForControl(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on)
{
    GUIState& state = GetGUIState();
    const Vector2f mouse = state.event->mousePosition;
    const int32_t hot = state.global->hotControl;
    const bool inside = rect.Contains(mouse);
    bool isHover = false, hovered = false;
    if (inside && state.clipState.IsMouseInside())
    {
        state.mouseUsed = 1;
        // While another control holds the mouse this one does not light up: with hot control 7,
        // control 9 gets isHover false. Its hovered flag is still true, so its tooltip is set all
        // the same.
        isHover = controlID == hot || hot == 0;
        hovered = true;
    }
    // A hot control stops looking active while the mouse is outside its rect, though it stays hot.
    const bool isActive = inside && state.enabled && controlID == hot;
    const bool hasKeyboardFocus = controlID == state.keyboardControl && state.enabled && state.keyboardFocusShown;
    GUIStyleDraw(style, rect, content, isHover, isActive, on, hasKeyboardFocus);
    if (content.tooltip.GetLength() != 0)
    {
        // The hot control keeps its tooltip even when the mouse has left its rect.
        if (hovered || isActive || controlID == hot)
            state.SetMouseTooltip(content.tooltip);
        if (hasKeyboardFocus)
            state.SetKeyboardTooltip(content.tooltip);
    }
}

// Draws selection, caret or composition between background and content, so that the glyphs lie on
// top of the highlight. The hover flag is used as given, without the hoverAllowed test of
// GUIStyleDraw.
void GUIStyleDrawWithTextSelection(const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
                                   bool hasKeyboardFocus, bool drawSelectionAsComposition, int32_t firstIndex, int32_t lastIndex,
                                   const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    const Rectf placed = StyleRect(style, rect);
    const GUIStyleState& styleState = GUIStyleGetStyleState(style, isHover, isActive, on, hasKeyboardFocus);
    GUIStyleDrawBackground(style, placed, styleState);
    if (hasKeyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawComposition(style, placed, content, styleState, firstIndex, lastIndex);
            // Equal indices make DrawTextSelection draw a caret at lastIndex instead of a
            // highlight over the composition.
            firstIndex = lastIndex;
        }
        if (GetGUIState().enabled)
            DrawTextSelection(style, placed, content, firstIndex, lastIndex, cursorColor, selectionColor);
    }
    GUIStyleDrawContent(style, placed, content, styleState);
}

// Draws a caret one pixel wide and one line high. It sets no clip rect, so the one in force
// applies, and it uses rect as given, without the style's fixed sizes.
void GUIStyleDrawCursor(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t index, const ColorRGBAf& cursorColor)
{
    const GUIState& state = GetGUIState();
    if (!state.enabled)
        return;
    const Vector2f p = GUIStyleGetCursorPixelPosition(style, rect, content, index);
    DrawWhiteRect(Rectf(p.x - style.m_ClipOffset.x, p.y - style.m_ClipOffset.y, 1.0f, GUIStyleGetLineHeight(style)),
                  Clamped(Multiply(cursorColor, state.color)));
}
