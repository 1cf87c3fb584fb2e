#pragma once
// One rich-text format change of a text (one tag): from `position` on (the `length` tag
// characters themselves are not text) the flagged values apply, until a closing change. A quad's
// image is `imageRect` in the font texture's texture coordinates.
#include <cstdint>
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Rectf.h"

enum TextFormatFlags : uint32_t
{
    kTextFormatBold = 1,
    kTextFormatItalic = 2,
    kTextFormatColor = 4,
    kTextFormatSize = 8,
    kTextFormatMaterial = 16,
    kTextFormatQuad = 32,
    kTextFormatClosing = 0x8000,
};

struct TextFormatChange
{
    int32_t position = 0;
    int32_t length = 0;
    int32_t imageIndex = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t size = 0;
    int32_t material = 0;
    Rectf imageRect{0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t flags = 0;
};

// The values in force at one point of a text; the bottom entry holds the requested ones.
struct TextFormat
{
    uint32_t style = 0;
    ColorRGBA32 color;
    int32_t size = 0;
    int32_t material = 0;
    Rectf imageRect{0.0f, 0.0f, 1.0f, 1.0f};
};

// The format an opening change pushes: the one below with the change's flagged values.
inline TextFormat FormatAfterChange(TextFormat below, const TextFormatChange& change)
{
    if (change.flags & kTextFormatBold)
        below.style |= 1;
    if (change.flags & kTextFormatItalic)
        below.style |= 2;
    if (change.flags & kTextFormatColor)
        below.color = change.color;
    if (change.flags & kTextFormatSize)
        below.size = change.size;
    if (change.flags & kTextFormatMaterial)
        below.material = change.material;
    return below;
}
