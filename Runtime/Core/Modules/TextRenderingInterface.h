#pragma once
// What code outside the text module (the immediate-mode GUI, the engine's clean-up) asks of the
// text engine, without linking it. Fetch it with GetTextRenderingInterface() each time and skip
// the text work while it is null (before the module starts, after it stops). Main thread only.
#include <cstdint>

class Font;
class TextMeshGenerator;
class UTF16String;
struct ColorRGBAf;
struct Rectf;
struct Vector2f;

class TextRenderingInterface
{
public:
    virtual ~TextRenderingInterface() = default;

    // The cached generator for these settings; a null font means the built-in font.
    virtual TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Font* font, int32_t anchor, int32_t alignment, bool richText,
                                                    bool pixelCorrect, float wordWrapWidth, float tabSize, float lineSpacing, float scale,
                                                    const ColorRGBAf& color, int32_t fontSize, int32_t fontStyle) = 0;
    virtual Vector2f GetCursorPixelPosition(TextMeshGenerator& generator, const Rectf& screenRect, int32_t characterIndex) = 0;
    virtual int32_t GetCursorStringIndex(TextMeshGenerator& generator, const Rectf& screenRect, const Vector2f& position) = 0;
    // Destroys every cached generated text mesh.
    virtual void FlushTextMeshCache() = 0;
    // Leading characters whose advances fit the width; -1 when one on the way has no advance;
    // 0 for a null font.
    virtual int32_t GetNumCharactersThatFitWithinWidth(Font* font, const UTF16String& text, int32_t fontSize, int32_t fontStyle,
                                                       float width) = 0;
};
