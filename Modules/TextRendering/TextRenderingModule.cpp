// The text module's registration: its script calls, the text-rendering interface published at
// start-up with the frame hook that ages the text mesh cache and the flush after single-mode
// scene loads, and their removal at clean-up. The font engine itself starts and stops with the
// Font class (its class callbacks).
#include "Modules/TextRendering/TextRenderingModule.h"

#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Encoding/UTF16String.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TextRenderingInterface.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
class TextRenderingModuleInterface final : public TextRenderingInterface
{
public:
    TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Font* font, int32_t anchor, int32_t alignment, bool richText,
                                            bool pixelCorrect, float wordWrapWidth, float tabSize, float lineSpacing, float scale,
                                            const ColorRGBAf& color, int32_t fontSize, int32_t fontStyle) override
    {
        TextMeshRequest request;
        request.text = text;
        request.anchor = anchor;
        request.alignment = alignment;
        request.richText = richText;
        request.pixelCorrect = pixelCorrect;
        request.widthLimit = wordWrapWidth;
        request.tabSize = tabSize;
        request.lineSpacing = lineSpacing;
        request.pixelScale = scale;
        request.color = ColorRGBA32(color);
        request.size = fontSize;
        request.style = fontStyle;
        return TextMeshGenerator::Get(request, font);
    }
    Vector2f GetCursorPixelPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index) override
    {
        return generator.GetCursorPosition(rect, index);
    }
    int32_t GetCursorStringIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& position) override
    {
        return generator.GetCursorIndexAtPosition(rect, position);
    }
    void FlushTextMeshCache() override { ::FlushTextMeshCache(); }
    int32_t GetNumCharactersThatFitWithinWidth(Font* font, const UTF16String& text, int32_t fontSize, int32_t fontStyle, float width) override
    {
        // The immediate-mode GUI may measure with no font at all.
        if (font == nullptr)
            return 0;
        return font->GetImpl().GetNumCharactersThatFitWithinWidth(text.GetText(), text.GetLength(), fontSize, uint32_t(fontStyle), width);
    }
};

void RegisterTextRenderingInternalCalls()
{
    RegisterTextRenderingBindings();
}
} // namespace

void InitializeTextRenderingModule()
{
    SetTextRenderingInterface(TOVAN_NEW(TextRenderingModuleInterface, kMemFont)());
    (void)INSTALL_PLAYER_LOOP_SLOT(kTextRenderingHookSlot, AgeTextMeshCache, "TextRendering");
    // Single-mode loads only: an additive load keeps the meshes the loaded scenes still show.
    GetGlobalCallbacks().didLoadLevel.RegisterOnce(FlushTextMeshCache);
    // Every load, additive ones too, may bring the built-in font a failed fetch did not find.
    GetGlobalCallbacks().didIntegrateLoadedScene.RegisterOnce(ForgetFailedGUITextDefaultFontFetch);
}

void CleanupTextRenderingModule()
{
    TextRenderingInterface* text = GetTextRenderingInterface();
    if (text != nullptr)
        TOVAN_DELETE(text, kMemFont);
    SetTextRenderingInterface(nullptr);
    FlushTextMeshCache();
    GetGlobalCallbacks().didIntegrateLoadedScene.Unregister(ForgetFailedGUITextDefaultFontFetch);
    ResetGUITextDefaultFont();
}

DEFINE_ENGINE_MODULE(TextRendering, RegisterTextRenderingInternalCalls, InitializeTextRenderingModule, CleanupTextRenderingModule)
