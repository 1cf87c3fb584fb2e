#pragma once
// The native side of a script TextGenerator: the layout engine's vertices, characters and lines
// of the last populate, placed for the script (y up, pivot and extents applied).
#include <cstdint>
#include "Modules/TextRendering/Generator/UIVertex.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"

class TextFontSource;
class UTF16String;

struct TextGeneratorData
{
    dynamic_array<UIVertex> vertices = dynamic_array<UIVertex>(kMemDynamicArray);
    dynamic_array<UICharInfo> characters = dynamic_array<UICharInfo>(kMemDynamicArray);
    dynamic_array<UILineInfo> lines = dynamic_array<UILineInfo>(kMemDynamicArray);
    bool valid = false;
    float width = 0.0f;
    float height = 0.0f;
    int32_t vertexCount = 0;
    int32_t fontSizeUsedForBestFit = 0;
};

struct TextGeneratorSettings
{
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    bool richText = true;
    bool bestFit = false;
    int32_t bestFitMinSize = 0;
    int32_t bestFitMaxSize = 0;
    int32_t verticalOverflow = 0;    // 1: overflow
    int32_t horizontalOverflow = 0;  // 1: no wrapping
    bool updateBounds = false;
    int32_t anchor = 0;
    Vector2f extents{0.0f, 0.0f};
    Vector2f pivot{0.5f, 0.5f};
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
};

// Lays the text out for a script; `error` receives the font query bits (1 other size, 2 other
// style, 4 no font). False when the text did not fit (or there was no font).
bool PopulateTextGenerator(TextGeneratorData& data, const UTF16String& text, TextFontSource* font, const TextGeneratorSettings& settings,
                           uint32_t& error);
