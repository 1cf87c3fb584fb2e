// Script calls of StylePainter: rounded rects and textures with per-side frame widths, text drawn
// and measured with every setting passed in, sharing the GUI's materials and the text module's
// generator cache. A painter has no state: every managed painter points at one shared sentinel,
// so that making painters allocates nothing.
#include "Modules/IMGUI/Scripting/IMGUIBindings.h"
#include "Modules/IMGUI/GUIClipState.h"
#include "Modules/IMGUI/GUIDrawingResources.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleDrawing.h"
#include "Modules/IMGUI/GUIStyleLayout.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Core/Modules/TextRenderingInterface.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// The painter tab stops are 4 wide (styles use 16).
const float kPainterTabSize = 4.0f;
// The full texture in normalised coordinates, used as the source rect by both the rect and the
// texture call.
const Rectf kWholeTexture(0.0f, 0.0f, 1.0f, 1.0f);

// Only its address is used; the byte is neither read nor written. It belongs to no single painter,
// so nothing may free it through a painter's pointer.
char s_PainterSentinel;

// The resolved pointer is dropped because the sentinel holds no data. The call is there for its
// failure: a painter that does not resolve raises before any work is done.
void CheckPainter(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    ResolveHandleReceiver(self, pending);
    RaisePending(pending);
}

// Gives null when the text module is absent, so callers have to test the result. The generator
// comes from the module's cache and is not the caller's to delete. A width limit of 0 means no
// wrapping. Drawing, measuring and cursor lookup all build their text here, which keeps tab size
// and pixel scale the same for the three.
TextMeshGenerator* PainterText(const UTF16String& text, Font* font, int32_t fontSize, int32_t fontStyle, int32_t anchor, float widthLimit,
                               bool richText, const ColorRGBAf& color)
{
    TextRenderingInterface* textRendering = GetTextRenderingInterface();
    if (textRendering == nullptr)
        return nullptr;
    // Alignment is no setting of its own for scripts: it follows from the anchor.
    return textRendering->GetTextMeshGenerator(text, font, anchor, kTextAlignmentFromAnchor, richText, true, widthLimit, kPainterTabSize, 1.0f,
                                               GUIPixelScale(), color, fontSize, fontStyle);
}

void StylePainter_Init(ScriptingObjectPtr self)
{
    // CheckPainter cannot be used yet, since the pointer it resolves is only stored below.
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // All later calls on this painter resolve this pointer. A second Init stores the same address
    // and changes nothing.
    SetScriptingObjectCachedPtr(self, &s_PainterSentinel);
}

void StylePainter_INTERNAL_CALL_DrawRect_Internal(ScriptingObjectPtr self, const Rectf* rect, const ColorRGBAf* color, const Vector4f* borderWidths,
                                                 float cornerRadius)
{
    // Comes before the device test, so a bad painter raises even when there is no device to draw
    // with.
    CheckPainter(self);
    if (!IsGfxDevice())
        return;
    // A rect is drawn as a texture: the white texture with no texture borders leaves only the
    // colour, the frame widths and the rounded corners to show.
    DrawGUITextureRounded(*rect, GetBuiltinWhiteTexture(), kWholeTexture, 0, 0, 0, GUIPixelScale(), cornerRadius, 0, GUIColorToPacked(*color),
                          *borderWidths, GetGUIRoundedRectMaterial(), -1);
}

// The source rect argument is not used: the whole texture is drawn.
void StylePainter_INTERNAL_CALL_DrawTexture_Internal(ScriptingObjectPtr self, const Rectf* rect, ScriptingObjectPtr texture, const Rectf*,
                                                    const ColorRGBAf* color, const Vector4f* borderWidths, float cornerRadius, int32_t leftBorder,
                                                    int32_t topBorder, int32_t rightBorder, int32_t bottomBorder)
{
    // Resolved before the painter is checked, which is harmless: a plain pointer has no destructor
    // that raising could skip.
    Texture* native = EngineObjectAs<Texture>(texture);
    CheckPainter(self);
    // A missing texture draws nothing and raises nothing, unlike a bad painter.
    if (native == nullptr || !IsGfxDevice())
        return;
    // The borders change order here: the script passes left, top, right, bottom, while this call
    // takes left, right, top and then bottom after the corner radius. With plain numbers, a
    // swapped pair would still compile.
    DrawGUITextureRounded(*rect, native, kWholeTexture, leftBorder, rightBorder, topBorder, GUIPixelScale(), cornerRadius, bottomBorder,
                          GUIColorToPacked(*color), *borderWidths, GetGUIRoundedRectMaterial(), -1);
}

void StylePainter_INTERNAL_CALL_DrawText_Internal(ScriptingObjectPtr self, const Rectf* rect, ScriptingStringPtr text, ScriptingObjectPtr font,
                                                 int32_t fontSize, int32_t fontStyle, const ColorRGBAf* color, int32_t anchor, bool wordWrap,
                                                 float wrapWidth, bool richText, int32_t clipping)
{
    // Checked before the text is converted: raising leaves no destructor to run.
    CheckPainter(self);
    const UTF16String converted(text, kMemTempAlloc);
    Font* native = EngineObjectAs<Font>(font);
    // Drawing without a font is silently skipped, while the cursor call below lets a null font
    // through.
    if (native == nullptr)
        return;
    // With word wrap off, the wrap width is ignored and 0 is passed, so lines break only where the
    // text itself breaks.
    TextMeshGenerator* generator = PainterText(converted, native, fontSize, fontStyle, anchor, wordWrap ? wrapWidth : 0.0f, richText, *color);
    // Only the value 1 clips the text to its rect; any other value draws with the clip already in
    // force.
    if (clipping == 1)
        SetGUIClipRect(*rect);
    // Tested inside the clip change and not with an early return, so that the clip below is put
    // back even when there is no text to draw.
    if (generator != nullptr)
        GUIStyleDrawTextMesh(*rect, *generator);
    // The clip is not saved beforehand but taken again from the GUI's clip state, so the condition
    // has to match the one above.
    if (clipping == 1)
        SetGUIClipRect(GetGUIState().clipState.GetVisibleRect());
}

// Gives both dimensions, of which each caller keeps one. A wrap width of 120.75 wraps at 120, and
// one of 0.5 becomes 0, which is the same as no wrapping. A missing font or text module gives a
// size of 0 by 0.
Vector2f MeasureText(ScriptingObjectPtr self, ScriptingStringPtr text, bool wordWrap, ScriptingObjectPtr font, int32_t fontSize, int32_t fontStyle,
                     float wrapWidth, int32_t anchor, bool richText)
{
    // Checked before the text is converted: raising leaves no destructor to run.
    CheckPainter(self);
    const UTF16String converted(text, kMemTempAlloc);
    Font* native = EngineObjectAs<Font>(font);
    if (native == nullptr)
        return Vector2f(0.0f, 0.0f);
    // A wrap width is cut to whole units.
    const float limit = wordWrap ? float(int32_t(wrapWidth)) : 0.0f;
    // No colour is passed in for measuring, so white fills the parameter.
    TextMeshGenerator* generator = PainterText(converted, native, fontSize, fontStyle, anchor, limit, richText, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    return generator != nullptr ? GUIGeneratorSize(*generator) : Vector2f(0.0f, 0.0f);
}

// Width and height are separate script calls, so a script that wants both runs the measurement
// twice; the generator cache is what can spare the second layout.
float StylePainter_ComputeTextWidth_Internal(ScriptingObjectPtr self, ScriptingStringPtr text, bool wordWrap, ScriptingObjectPtr font, int32_t fontSize,
                                             int32_t fontStyle, float wrapWidth, int32_t anchor, bool richText)
{
    return MeasureText(self, text, wordWrap, font, fontSize, fontStyle, wrapWidth, anchor, richText).x;
}

float StylePainter_ComputeTextHeight_Internal(ScriptingObjectPtr self, ScriptingStringPtr text, bool wordWrap, ScriptingObjectPtr font, int32_t fontSize,
                                              int32_t fontStyle, float wrapWidth, int32_t anchor, bool richText)
{
    return MeasureText(self, text, wordWrap, font, fontSize, fontStyle, wrapWidth, anchor, richText).y;
}

// A null font still answers, with the text module's built-in font.
void StylePainter_INTERNAL_CALL_GetCursorPosition_Internal(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font, int32_t fontSize,
                                                          int32_t fontStyle, int32_t anchor, float wrapWidth, bool richText, const Rectf* rect,
                                                          int32_t index, Vector2f* result)
{
    // Checked before the text is converted: raising leaves no destructor to run.
    CheckPainter(self);
    const UTF16String converted(text, kMemTempAlloc);
    Font* native = EngineObjectAs<Font>(font);
    *result = Vector2f(0.0f, 0.0f);
    // There is no word wrap flag here: the wrap width is the limit as it stands, so a caller
    // wanting unwrapped text has to pass 0.
    TextMeshGenerator* generator = PainterText(converted, native, fontSize, fontStyle, anchor, wrapWidth, richText, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    TextRenderingInterface* textRendering = GetTextRenderingInterface();
    // The result was set to zero above, so the script reads a defined position even when there is
    // no generator or no text module.
    if (generator != nullptr && textRendering != nullptr)
        *result = textRendering->GetCursorPixelPosition(*generator, *rect, index);
}

// The part of a native's name after StylePainter_ has to be the managed name, INTERNAL_CALL_
// included where it has one.
#define PAINTER_CALL(name) {"TovanEngine.StylePainter::" #name, reinterpret_cast<const void*>(StylePainter_##name)}
const InternalCallEntry kStylePainterCalls[] = {
    PAINTER_CALL(Init),
    PAINTER_CALL(INTERNAL_CALL_DrawRect_Internal),
    PAINTER_CALL(INTERNAL_CALL_DrawTexture_Internal),
    PAINTER_CALL(INTERNAL_CALL_DrawText_Internal),
    PAINTER_CALL(ComputeTextWidth_Internal),
    PAINTER_CALL(ComputeTextHeight_Internal),
    PAINTER_CALL(INTERNAL_CALL_GetCursorPosition_Internal),
    {nullptr, nullptr},
};
#undef PAINTER_CALL
}

const InternalCallEntry* GetStylePainterInternalCalls()
{
    return kStylePainterCalls;
}
