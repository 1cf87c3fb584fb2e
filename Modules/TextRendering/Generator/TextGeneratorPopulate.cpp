// The script TextGenerator's layout: the same engine as the cached texts, with best fit, overflow
// modes, extents and pivot, placed with y growing upwards.
#include "Modules/TextRendering/Generator/TextGeneratorData.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Generator/TextFontSource.h"
#include "Modules/TextRendering/Generator/TextLayout.h"
#include "Runtime/Core/Encoding/UTF16String.h"

namespace
{
const uint32_t kNoFontError = 4;

int32_t ClampedFloorSize(float value)
{
    // Converting a NaN or an infinity to an integer is undefined, so these give 0; finite values
    // are clamped before the cast for the same reason.
    if (!std::isfinite(value))
        return 0;
    return int32_t(std::clamp(std::floor(value), -float(kMaxFontSize), float(kMaxFontSize)));
}

} // namespace

bool PopulateTextGenerator(TextGeneratorData& data, const UTF16String& text, TextFontSource* font, const TextGeneratorSettings& s,
                           uint32_t& error)
{
    error = 0;
    if (font == nullptr)
    {
        error |= kNoFontError;
        return false;
    }
    data.valid = false;
    // Anchors 0 to 8 run row by row: 5 is column 2 (right) and row 1 (middle). Others count as 0,
    // the top left.
    const int32_t column = s.anchor >= 0 && s.anchor <= 8 ? s.anchor % 3 : 0;
    const int32_t row = s.anchor >= 0 && s.anchor <= 8 ? s.anchor / 3 : 0;
    const float scale = std::isfinite(s.scaleFactor) && s.scaleFactor > 0.0f ? s.scaleFactor : 1.0f;
    // The small extra keeps the limit above 0 for extents of 0, and TextLayout wraps only when its
    // width limit is above 0.
    const float width = scale * s.extents.x + 0.0001f;
    const float height = scale * s.extents.y + 0.0001f;
    const float heightLimit = s.verticalOverflow == 1 ? FLT_MAX : height;
    const float widthLimit = s.horizontalOverflow == 1 ? FLT_MAX : width;
    // With both directions free nothing can fail to fit, so a search would only climb to the
    // largest size.
    const bool bestFit = s.bestFit && !(s.verticalOverflow == 1 && s.horizontalOverflow == 1);

    int32_t size = s.fontSize;
    if (size == 0 && font->IsDynamic())
        size = font->GetFontSize();
    int32_t minSize = ClampedFloorSize(float(s.bestFitMinSize) * scale);
    int32_t maxSize = ClampedFloorSize(float(std::max(s.bestFitMaxSize, s.bestFitMinSize)) * scale);
    const int32_t start = ClampedFloorSize(float(size) * scale);
    int32_t current = bestFit ? std::clamp(start, minSize, std::max(minSize, maxSize)) : start;

    // Four vertices for each character and four for the line feed the layout adds at the end.
    const int32_t vertexCapacity = 4 * (text.GetLength() + 1);
    dynamic_array<UIVertex> vertices(size_t(vertexCapacity), kMemTempAlloc);
    Rectf bounds;
    int32_t written = 0;
    dynamic_array<Vector2f> cursors(kMemTempAlloc);
    dynamic_array<float> advances(kMemTempAlloc);
    dynamic_array<UILineInfo> lines(kMemTempAlloc);
    bool complete = false;
    for (;;)
    {
        // Flat quads write positions only, so without this their colours and texture coordinates
        // could be left from an earlier pass.
        std::fill(vertices.begin(), vertices.end(), UIVertex());
        // Size tags follow the fitted size: with a start of 20 and a current size of 15 the ratio
        // is 0.75, and a size tag of 40 is laid out at 30 when the scale is 1.
        const float ratio = start != 0 ? float(current) / float(start) : 1.0f;
        TextLayoutSettings settings;
        settings.baseSize = start != 0 ? int32_t(std::floor(ratio * float(start) + 0.5f)) : font->GetFontSize();
        settings.scale = scale;
        settings.sizeTagMultiplier = ratio;
        settings.alignment = column;
        settings.widthLimit = widthLimit;
        settings.heightLimit = heightLimit;
        settings.richText = s.richText;
        settings.pixelCorrect = true;
        settings.pixelScale = 1.0f;
        settings.style = uint32_t(s.fontStyle);
        settings.color = s.color;
        settings.tabSize = 4;
        settings.lineSpacing = s.lineSpacing;
        settings.convertColors = false;
        settings.allowVerticalOverflow = s.generateOutOfBounds;
        settings.alignByGeometry = s.alignByGeometry;
        settings.queryFlags = &error;
        TextLayout layout(*font, text.GetText(), text.GetLength(), settings, vertices);
        layout.Prepare();
        complete = layout.Run();
        bounds = layout.GetBounds();
        written = layout.GetVerticesWritten();
        cursors.assign(layout.GetCursorPositions().begin(), layout.GetCursorPositions().end());
        advances.assign(layout.GetAdvances().begin(), layout.GetAdvances().end());
        lines.assign(layout.GetLines().begin(), layout.GetLines().end());
        // Tested after the layout and before the next step, so the results kept are those of the
        // size reported.
        if (!bestFit || minSize >= maxSize)
            break;
        if (complete)
            minSize = current;
        else
            maxSize = current - 1;
        // Rounding up makes the search end: between 20 and 21 it tries 21 and settles on 21 or 20,
        // where rounding down would try 20 for ever. If even the smallest size fails, the maximum
        // falls below it and `current` comes back to the minimum.
        current = (minSize + maxSize + 1) / 2;
    }
    data.fontSizeUsedForBestFit = current;

    float outWidth = width, outHeight = height;
    if (s.updateBounds)
    {
        if (s.verticalOverflow == 1)
            outHeight = bounds.height;
        if (s.horizontalOverflow == 1)
            outWidth = bounds.width;
    }
    data.width = outWidth;
    data.height = outHeight;
    // Layout x is 0 at a line's left edge, middle or right edge, by column, and y grows down. With
    // a height of 100 and bounds from 2 to 32, the bottom row moves the text by 68 and the middle
    // row by 33.
    const float xBase = column == 2 ? outWidth : column == 1 ? outWidth / 2.0f : 0.0f;
    const float yBase = row == 2 ? outHeight - (bounds.y + bounds.height) : row == 1 ? (outHeight - bounds.height) / 2.0f - bounds.y : -bounds.y;
    // The pivot's y counts from the bottom and the layout's from the top, hence 1 - y. Whole
    // offsets keep the glyphs on the pixels the layout rounded them to.
    const float offsetX = std::floor(xBase - s.pivot.x * outWidth + 0.5f);
    const float offsetY = std::floor(yBase - (1.0f - s.pivot.y) * outHeight + 0.5f);

    data.vertices.resize_uninitialized(size_t(written));
    for (int32_t i = 0; i < written; ++i)
    {
        UIVertex v = vertices[size_t(i)];
        v.position.x += offsetX;
        v.position.y = -(v.position.y + offsetY);
        data.vertices[size_t(i)] = v;
    }
    data.characters.resize_uninitialized(cursors.size());
    for (size_t i = 0; i < cursors.size(); ++i)
    {
        UICharInfo info;
        info.cursorPos = Vector2f(cursors[i].x + offsetX, -(cursors[i].y + offsetY));
        info.charWidth = i < advances.size() ? advances[i] : 0.0f;
        data.characters[i] = info;
    }
    data.lines.assign(lines.begin(), lines.end());
    for (UILineInfo& line : data.lines)
        line.topY = -(line.topY + offsetY);
    data.vertexCount = written;
    // Set even when the text did not fit; only the return value tells that.
    data.valid = true;
    return complete;
}
