#pragma once
// What a GUIStyle does without drawing: the font and line height, the text it asks the text
// module's cache for, the state a control is drawn in, where text and image sit inside a rect,
// sizes for layout and cursor positions. Every text measurement goes through the cached text
// generator behind the text-rendering interface: without the text module no text is measured.
// Main thread only, inside a GUI pass (reads the current GUIState).
#include <cstdint>
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

class Font;
class GUIStyle;
class TextMeshGenerator;
class Texture;
class UTF16String;
struct ColorRGBAf;
struct GUIContent;
struct GUIStyleState;

// The default font of every style without one of its own; null clears it.
void SetGUIStyleDefaultFont(Font* font);
// The style's font when it resolves, else the default font, else the built-in font (null when
// that is missing too: logged).
Font* GetFontForStyle(const GUIStyle& style);

// The rect less the style's padding.
Rectf GUIStylePaddedRect(const GUIStyle& style, const Rectf& rect);
// The content's image when it resolves; null otherwise.
Texture* GUIContentImage(const GUIContent& content);
// The size the text is generated at: above 500 is 500, negative is the font's own size (0).
int32_t GUIStyleMeasuredFontSize(const GUIStyle& style);
// The top clip record's scale times the GUI state's pixels per point.
float GUIPixelScale();

float GUIStyleGetLineHeight(const GUIStyle& style);
// The cached generator for the text inside the padded rect, or null (image only with word wrap,
// no text module). `color` replaces the normal state's text colour when given.
TextMeshGenerator* GUIStyleGetGenerator(const GUIStyle& style, const Rectf& rect, const GUIContent& content, const ColorRGBAf* color = nullptr);
Vector2f GUIGeneratorSize(const TextMeshGenerator& generator);

const GUIStyleState& GUIStyleGetStyleState(const GUIStyle& style, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);

// Places image and text of the given sizes inside the content rect by image position and
// alignment; answers the content block's size.
Vector2f GUIStyleCalcContentRects(const GUIStyle& style, const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, Rectf& imageRect,
                                  Rectf& textRect);

Vector2f GUIStyleCalcSize(const GUIStyle& style, const GUIContent& content);
// A constraint of 0 means none.
Vector2f GUIStyleCalcSizeWithConstraints(const GUIStyle& style, const GUIContent& content, Vector2f maxSize);
float GUIStyleCalcHeight(const GUIStyle& style, const GUIContent& content, float width);
// Leaves both untouched without the text module.
void GUIStyleCalcMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth);
Vector2f GUIStyleGetCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t index);
int32_t GUIStyleGetCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContent& content, const Vector2f& position);
int32_t GUIStyleGetNumCharactersThatFitWithinWidth(const GUIStyle& style, const UTF16String& text, float width);
