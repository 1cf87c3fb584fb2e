/*
 * Works out what a style needs before anything is drawn: which font and state apply, how large
 * text and image are, and where they sit inside a rect. Text is measured by asking the text module
 * for a generator and reading its rect, mostly through GUIStyleGetGenerator, which derives the
 * wrap width and colour from the style and the current GUIState. Sizing adds the padding around
 * the content, while placement expects a rect the caller has already reduced by it. The one piece
 * of state held here is the default font's id, so results otherwise follow from the arguments, the
 * GUIState and the objects that the ids resolve to.
 */
#include "Modules/IMGUI/GUIStyleLayout.h"

#include <algorithm>
#include <cmath>
#include "Modules/IMGUI/GUIState.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TextRenderingInterface.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
const int32_t kMaxMeasuredFontSize = 500;
const float kStyleTabSize = 16.0f;
// Height of the trial rect in GUIStyleCalcHeight. It is tall so that an image beside wrapped text
// is normally limited by the width and not by this height.
const float kWrapMeasureHeight = 1000.0f;
// A wrapping style reports at most this much text width as its minimum, since longer text can
// break into lines.
const float kMinWrappedWidth = 32.0f;

enum ImagePosition
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

// Indexes GUIStyle::m_States. The four "on" states repeat the order of the first four, so
// kOnNormal + kHover is 4 + 1 = kOnHover; GUIStyleGetStyleState depends on that order.
enum StateIndex
{
    kNormal, kHover, kActive, kFocused, kOnNormal, kOnHover, kOnActive, kOnFocused,
};

// Kept as an id and resolved at each use, so a font that no longer resolves falls through to the
// built-in one. 0 means none is set.
InstanceID s_DefaultFont = 0;

ColorRGBAf MultiplyColors(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

Font* ResolveFont(InstanceID id)
{
    return id != 0 ? PPtr<Font>::FromInstanceID(id).Get() : nullptr;
}

// A state counts only when its background id resolves to a texture; a text colour alone does not
// make it eligible.
bool Qualifies(const GUIStyleState& state)
{
    return state.m_Background != 0 && PPtr<Texture>::FromInstanceID(state.m_Background).Get() != nullptr;
}

// Zero for a missing image, which is why callers test the width or height before dividing by it.
Vector2f ImageSize(const GUIContent& content)
{
    Texture* image = GUIContentImage(content);
    return image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0.0f, 0.0f);
}

// The fitted size of an image scaled by `scale`, rounded to whole pixels.
void ScaleImage(float scale, float& width, float& height)
{
    // Adding a half before the floor rounds to the nearest whole number: 33 scaled by 0.5 is 16.5
    // and becomes 17.
    width = std::floor(width * scale + 0.5f);
    height = std::floor(height * scale + 0.5f);
}

// The shared request for drawing and measuring. The pixel scale is part of it, so a change of clip
// scale or of pixels per point asks for different text. A wrapWidth of 0 is what styles without
// word wrap pass.
TextMeshGenerator* RequestText(const GUIStyle& style, const UTF16String& text, float wrapWidth, const ColorRGBAf& color)
{
    TextRenderingInterface* textRendering = GetTextRenderingInterface();
    if (textRendering == nullptr)
        return nullptr;
    return textRendering->GetTextMeshGenerator(text, GetFontForStyle(style), style.m_Alignment, kTextAlignmentFromAnchor, style.m_RichText, true,
                                               wrapWidth, kStyleTabSize, 1.0f, GUIPixelScale(), color, GUIStyleMeasuredFontSize(style),
                                               style.m_FontStyle);
}
}

void SetGUIStyleDefaultFont(Font* font)
{
    s_DefaultFont = font != nullptr ? font->GetInstanceID() : 0;
}

Font* GetFontForStyle(const GUIStyle& style)
{
    if (Font* own = ResolveFont(style.m_Font))
        return own;
    if (Font* fallback = ResolveFont(s_DefaultFont))
        return fallback;
    Font* builtin = GetBuiltinFont();
    if (builtin == nullptr)
        LogString("Couldn't load default font or font material!");
    return builtin;
}

// Nothing is clamped: a rect 10 wide with 6 of padding on both sides comes out -2 wide, so code
// dividing by or scaling to the result has to expect negative sizes.
Rectf GUIStylePaddedRect(const GUIStyle& style, const Rectf& rect)
{
    const RectOffset& p = style.m_Padding;
    return Rectf(rect.x + p.m_Left, rect.y + p.m_Top, rect.width - p.m_Left - p.m_Right, rect.height - p.m_Top - p.m_Bottom);
}

Texture* GUIContentImage(const GUIContent& content)
{
    return content.image != 0 ? PPtr<Texture>::FromInstanceID(content.image).Get() : nullptr;
}

int32_t GUIStyleMeasuredFontSize(const GUIStyle& style)
{
    return style.m_FontSize < 0 ? 0 : std::min(style.m_FontSize, kMaxMeasuredFontSize);
}

float GUIPixelScale()
{
    const GUIState& state = GetGUIState();
    return state.clipState.GetTopScale() * state.pixelsPerPoint;
}

// Scales the font's line spacing in proportion to the requested size: spacing 18 for a font of
// size 16 becomes 27 at size 24. A size of 0, in the style or in the font, gives the unscaled
// spacing and avoids a division by zero.
float GUIStyleGetLineHeight(const GUIStyle& style)
{
    const Font* font = GetFontForStyle(style);
    if (font == nullptr)
        return 0.0f;
    const int32_t size = GUIStyleMeasuredFontSize(style);
    if (size != 0 && font->m_FontSize != 0)
        return font->m_LineSpacing * float(size) / float(font->m_FontSize);
    return font->m_LineSpacing;
}

TextMeshGenerator* GUIStyleGetGenerator(const GUIStyle& style, const Rectf& rect, const GUIContent& content, const ColorRGBAf* color)
{
    const GUIState& state = GetGUIState();
    // Without a colour from the caller, the normal state's text colour is tinted by both the GUI
    // colour and the content colour.
    ColorRGBAf textColor = color != nullptr ? *color : MultiplyColors(MultiplyColors(style.m_States[kNormal].m_TextColor, state.color), state.contentColor);
    // Disabled controls get half the alpha, but only on the colour computed here; a colour passed
    // in is used exactly as given.
    if (color == nullptr && !state.enabled)
        textColor.a *= 0.5f;
    const Rectf padded = GUIPixelAlignRect(GUIStylePaddedRect(style, rect));
    float wrapWidth = 0.0f;
    if (style.m_WordWrap)
    {
        // An image-only style has no text to wrap. Without word wrap the same style still gets a
        // generator, so callers check the image position themselves.
        if (style.m_ImagePosition == kImageOnly)
            return nullptr;
        wrapWidth = padded.width;
        const Vector2f image = ImageSize(content);
        if (style.m_ImagePosition == kImageLeft && image.x > 0.0f)
        {
            // The image beside the text takes its share of the width first. In a padded rect of
            // 200 by 20, a 40 by 40 image scales by min(0.5, 5) = 0.5 to 20 wide and leaves 180
            // for wrapping. The text width is not known yet, so it cannot take part here as it
            // does in GUIStyleCalcContentRects. The lower clamp covers rects made negative by
            // padding.
            const float scale = std::clamp(std::min(padded.height / image.y, padded.width / image.x), 0.0f, 1.0f);
            wrapWidth -= std::floor(image.x * scale + 0.5f);
        }
    }
    return RequestText(style, content.text, wrapWidth, textColor);
}

Vector2f GUIGeneratorSize(const TextMeshGenerator& generator)
{
    return Vector2f(generator.GetRect().width, generator.GetRect().height);
}

// Later tests override earlier ones: hover, then keyboard focus, then active. The result refers
// into the style, so it lives no longer than the style does.
const GUIStyleState& GUIStyleGetStyleState(const GUIStyle& style, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    const int base = on ? kOnNormal : kNormal;
    const GUIStyleState& hover = style.m_States[base + kHover];
    const GUIStyleState& active = style.m_States[base + kActive];
    const GUIStyleState& focused = style.m_States[base + kFocused];
    const GUIStyleState* chosen = nullptr;
    if (isHover && Qualifies(hover))
        chosen = &hover;
    if (hasKeyboardFocus)
    {
        // A focused control without a usable focused state borrows the hover look, even when the
        // mouse is elsewhere.
        if (Qualifies(focused))
            chosen = &focused;
        else if (Qualifies(hover))
            chosen = &hover;
    }
    // Active needs hover as well, so a pressed control loses the pressed look while the mouse is
    // off it.
    if (isActive && isHover && Qualifies(active))
        chosen = &active;
    // A disabled control ignores hover, focus and press, but still shows whether it is on.
    if (!GetGUIState().enabled)
        chosen = nullptr;
    if (chosen != nullptr && Qualifies(*chosen))
        return *chosen;
    // An "on" control with no usable special state falls back to on-normal, and from there to
    // plain normal, never to the plain hover or active state. The final normal state is returned
    // even without a background.
    if (on && Qualifies(style.m_States[kOnNormal]))
        return style.m_States[kOnNormal];
    return style.m_States[kNormal];
}

// Works in two passes: first the image is shrunk and the size of the combined block found, then
// that block is aligned in the rect and the two parts are placed within it. A part with no width
// keeps an empty rect.
Vector2f GUIStyleCalcContentRects(const GUIStyle& style, const Rectf& rect, Vector2f imageSize, Vector2f textSize, Rectf& imageRect, Rectf& textRect)
{
    imageRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    textRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    Vector2f content(0.0f, 0.0f);
    switch (style.m_ImagePosition)
    {
        case kImageLeft:
            // Text keeps its full width and the image shrinks into what is left, never growing. In
            // a 100 by 20 rect with text 70 wide, a 40 by 40 image scales by min(20/40, 30/40) =
            // 0.5 to 20 by 20. Text wider than the rect brings the scale to 0 and the image
            // disappears.
            if (iw > 0.0f)
                ScaleImage(std::clamp(std::min(rect.height / ih, (rect.width - tw) / iw), 0.0f, 1.0f), iw, ih);
            content = Vector2f(iw + tw, std::max(ih, th));
            break;
        case kImageAbove:
            // Here the text keeps its height: in a 100 by 50 rect with text 20 high, a 60 by 60
            // image scales by min(100/60, 30/60) = 0.5 to 30 by 30.
            if (iw > 0.0f)
                ScaleImage(std::clamp(std::min(rect.width / iw, (rect.height - th) / ih), 0.0f, 1.0f), iw, ih);
            content = Vector2f(std::max(iw, tw), ih + th);
            break;
        case kImageOnly:
            if (iw > 0.0f)
                ScaleImage(std::min(std::min(rect.width / iw, rect.height / ih), 1.0f), iw, ih);
            content = Vector2f(iw, ih);
            break;
        case kTextOnly:
            content = Vector2f(tw, th);
            break;
        default:
            // An unknown image position yields a zero size and two empty rects.
            return content;
    }

    static const float kHorizontal[9] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f};
    static const float kVertical[9] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    // Alignments 0 to 8 run row by row from the top left, so 4 is the centre and 5 the middle
    // right. Values outside that range are placed at the top left and not used as an index.
    const bool known = style.m_Alignment >= 0 && style.m_Alignment <= 8;
    const float h = known ? kHorizontal[style.m_Alignment] : 0.0f;
    const float v = known ? kVertical[style.m_Alignment] : 0.0f;
    // The free space is split by the alignment factor: a block 40 wide, centred in a rect at x 10
    // and 100 wide, starts at 10 + 60 * 0.5 = 40. A block larger than the rect makes the free
    // space negative, so when centred it overhangs both sides equally.
    const float x0 = rect.x + (rect.width - content.x) * h + style.m_ContentOffset.x;
    const float y0 = rect.y + (rect.height - content.y) * v + style.m_ContentOffset.y;

    switch (style.m_ImagePosition)
    {
        case kImageLeft:
            if (iw > 0.0f)
                imageRect = Rectf(x0, y0 + (content.y - ih) * 0.5f, iw, ih);
            // Image and text are each centred vertically in the block. The text starts one unit to
            // the right of an image that is still visible after scaling.
            if (tw > 0.0f)
                textRect = Rectf(iw > 0.0f ? x0 + iw + 1.0f : x0, y0 + (content.y - th) * 0.5f, tw, th);
            break;
        case kImageAbove:
        case kImageOnly:
            // The image's x is rounded to a whole unit, while the text below it keeps its
            // fractional position.
            if (iw > 0.0f)
                imageRect = Rectf(std::floor((content.x - iw) * 0.5f + x0 + 0.5f), y0, iw, ih);
            if (style.m_ImagePosition == kImageAbove && tw > 0.0f)
                textRect = Rectf((content.x - tw) * 0.5f + x0, y0 + ih, tw, th);
            break;
        default:
            if (tw > 0.0f)
                textRect = Rectf(x0, y0, tw, th);
            break;
    }
    return content;
}

float GUIStyleCalcHeight(const GUIStyle& style, const GUIContent& content, float width)
{
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    const float imageHeight = ImageSize(content).y;
    // The rect passed here includes the padding, because the generator takes it off again; the
    // text therefore wraps at the width less the padding.
    TextMeshGenerator* generator = GUIStyleGetGenerator(style, Rectf(0.0f, 0.0f, width, kWrapMeasureHeight), content);
    const float textHeight = generator != nullptr ? GUIGeneratorSize(*generator).y : 0.0f;
    float combined = 0.0f;
    switch (style.m_ImagePosition)
    {
        case kImageLeft: combined = std::max(imageHeight, textHeight); break;
        case kImageAbove: combined = imageHeight + textHeight; break;
        case kImageOnly: combined = imageHeight; break;
        case kTextOnly: combined = textHeight; break;
        default: break;
    }
    return style.m_Padding.m_Top + combined + style.m_Padding.m_Bottom;
}

Vector2f GUIStyleCalcSizeWithConstraints(const GUIStyle& style, const GUIContent& content, Vector2f maxSize)
{
    if (style.m_FixedWidth != 0.0f && style.m_FixedHeight != 0.0f)
        return Vector2f(style.m_FixedWidth, style.m_FixedHeight);
    const bool hasText = content.text.GetLength() > 0;
    Vector2f text(0.0f, 0.0f);
    // Empty text never reaches the text module, so its size stays zero and the line-height rule
    // further down can apply.
    if (hasText && style.m_ImagePosition != kImageOnly)
    {
        // The rect matters only to a wrapping style; otherwise the wrap width is 0 whatever rect
        // is given.
        TextMeshGenerator* generator = GUIStyleGetGenerator(style, Rectf(0.0f, 0.0f, 0.0f, 0.0f), content);
        if (generator != nullptr)
            text = GUIGeneratorSize(*generator);
    }
    Vector2f image = ImageSize(content);
    // The limits are compared with the content alone; padding is added afterwards.
    const float mw = maxSize.x, mh = maxSize.y;
    float iw = image.x, ih = image.y;
    const float tw = text.x, th = text.y;
    Vector2f size = text;
    switch (style.m_ImagePosition)
    {
        case kImageLeft:
            if (iw > 0.0f)
            {
                if (mh > 0.0f && ih > mh)
                {
                    // Both limits are exceeded, and the width is the tighter one. With a limit of
                    // 100 by 50, a 200 by 60 image and text 20 wide, 100/200 is below 50/60, so
                    // the image becomes 80 by 24.
                    if (mw > 0.0f && iw + tw > mw && mw / iw <= mh / ih)
                    {
                        // The height is scaled first because the ratio needs the width before it
                        // is replaced; the other branches keep the same order for the same reason.
                        ih *= (mw - tw) / iw;
                        iw = mw - tw;
                    }
                    else
                    {
                        iw *= mh / ih;
                        ih = mh;
                    }
                }
                else if (mw > 0.0f && iw + tw > mw)
                {
                    ih *= (mw - tw) / iw;
                    iw = mw - tw;
                }
                size = Vector2f(iw + tw, std::max(ih, th));
            }
            break;
        case kImageAbove:
            if (ih > 0.0f)
            {
                if (mh > 0.0f && th + ih > mh)
                {
                    if (mw > 0.0f && iw > mw && mw / iw <= mh / ih)
                    {
                        ih *= mw / iw;
                        iw = mw;
                    }
                    else
                    {
                        // The text's height is set aside before the image is fitted: with a limit
                        // of 50 and text 10 high, a 60 high image shrinks to 40 and its width by
                        // the same 40/60.
                        iw *= (mh - th) / ih;
                        ih = mh - th;
                    }
                }
                else if (mw > 0.0f && tw > mw)
                {
                    ih *= mw / iw;
                    iw = mw;
                }
                size = Vector2f(std::max(iw, tw), ih + th);
            }
            break;
        case kImageOnly:
            size = image;
            break;
        default:
            break;
    }
    // Content with neither text nor image still gets the height of one line, so an empty text
    // field does not collapse to its padding.
    if (!hasText && image.x <= 0.0f && style.m_ImagePosition != kImageOnly)
        size.y = GUIStyleGetLineHeight(style);
    // Each fixed dimension replaces the computed one on its own, and no padding is added to it.
    const float width = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : style.m_Padding.m_Left + style.m_Padding.m_Right + size.x;
    const float height = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : style.m_Padding.m_Top + style.m_Padding.m_Bottom + size.y;
    return Vector2f(width, height);
}

Vector2f GUIStyleCalcSize(const GUIStyle& style, const GUIContent& content)
{
    return GUIStyleCalcSizeWithConstraints(style, content, Vector2f(0.0f, 0.0f));
}

void GUIStyleCalcMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth)
{
    if (style.m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = style.m_FixedWidth;
        return;
    }
    if (GetTextRenderingInterface() == nullptr)
        return;
    // Measured without wrapping to learn the full width. Only the size is read, so the colour has
    // no bearing on the result.
    TextMeshGenerator* generator = RequestText(style, content.text, 0.0f, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    const float width = generator != nullptr ? GUIGeneratorSize(*generator).x : 0.0f;
    float high = width;
    // With word wrap, text 200 wide gives 32 to 200, while text 20 wide gives 20 for both.
    float low = style.m_WordWrap ? std::min(width, kMinWrappedWidth) : width;
    if (Texture* image = GUIContentImage(content))
    {
        const float iw = float(image->GetDataWidth());
        switch (style.m_ImagePosition)
        {
            // An image beside the text adds to both widths; one above it only sets a lower bound,
            // since the two share the same column.
            case kImageLeft: low += iw; high += iw; break;
            case kImageAbove: low = std::max(low, iw); high = std::max(high, iw); break;
            case kImageOnly: low = high = iw; break;
            default: break;
        }
    }
    const float padding = float(style.m_Padding.m_Left + style.m_Padding.m_Right);
    minWidth = low + padding;
    maxWidth = high + padding;
}

Vector2f GUIStyleGetCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t index)
{
    TextMeshGenerator* generator = GUIStyleGetGenerator(style, rect, content);
    TextRenderingInterface* textRendering = GetTextRenderingInterface();
    if (generator == nullptr || textRendering == nullptr)
        return Vector2f(0.0f, 0.0f);
    // The generator is requested with the same rect as for layout, so the index refers to the same
    // line breaks. The content and clip offsets are added afterwards because the text module is
    // not told about them.
    const Vector2f position = textRendering->GetCursorPixelPosition(*generator, GUIStylePaddedRect(style, rect), index);
    return Vector2f(position.x + style.m_ContentOffset.x + style.m_ClipOffset.x, position.y + style.m_ContentOffset.y + style.m_ClipOffset.y);
}

int32_t GUIStyleGetCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContent& content, const Vector2f& position)
{
    TextMeshGenerator* generator = GUIStyleGetGenerator(style, rect, content);
    TextRenderingInterface* textRendering = GetTextRenderingInterface();
    if (generator == nullptr || textRendering == nullptr)
        return 0;
    // Removes exactly the offsets that GUIStyleGetCursorPixelPosition adds, so the two functions
    // have to change together.
    const Vector2f local(position.x - (style.m_ContentOffset.x + style.m_ClipOffset.x), position.y - (style.m_ContentOffset.y + style.m_ClipOffset.y));
    return textRendering->GetCursorStringIndex(*generator, GUIStylePaddedRect(style, rect), local);
}

int32_t GUIStyleGetNumCharactersThatFitWithinWidth(const GUIStyle& style, const UTF16String& text, float width)
{
    TextRenderingInterface* textRendering = GetTextRenderingInterface();
    if (textRendering == nullptr)
        return 0;
    // Asks the module directly, without a generator, so word wrap and rich text settings play no
    // part. The width given is the whole control's, hence the padding is taken off.
    return textRendering->GetNumCharactersThatFitWithinWidth(GetFontForStyle(style), text, GUIStyleMeasuredFontSize(style), style.m_FontStyle,
                                                             width - style.m_Padding.m_Left - style.m_Padding.m_Right);
}
