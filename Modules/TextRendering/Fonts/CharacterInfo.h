#pragma once
// One character of a font's texture and one kerning pair, as the font stores them.
#include <cstdint>
#include <utility>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/Rectf.h"

struct CharacterInfo
{
    // Character code minus the font's start offset; all ones stands for the record's position.
    uint32_t index = 0xFFFFFFFFu;
    // The character's area in the texture; a negative height runs downwards from y.
    Rectf uv;
    // The quad relative to the pen, in the text's units.
    Rectf vert;
    float advance = 0.0f;
    // Not stored: the pixel size, style bits and render scale the character was made at, and the
    // frame it was last asked for.
    int32_t size = 0;
    uint32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    // Stored turned in the texture (wider than tall glyphs).
    bool flipped = false;

    // The streamed form's size: index, two rectangles, advance, the flag and its padding.
    static constexpr uint64_t kMinStoredSize = 44;
    DECLARE_SERIALIZE_NO_PPTR(CharacterInfo)
};

// What a query looks for: a record's index, size, style and scale without the rest of it.
struct CharacterCacheKey
{
    uint32_t index;
    int32_t size;
    uint32_t style;
    float scale;
};

// The cache order: index ascending, size ascending, style descending, scale ascending. A query's
// key compares against records in the same order.
struct CharacterInfoLess
{
    template<class A, class B>
    bool operator()(const A& a, const B& b) const
    {
        if (a.index != b.index)
            return a.index < b.index;
        if (a.size != b.size)
            return a.size < b.size;
        if (a.style != b.style)
            return a.style > b.style;
        return a.scale < b.scale;
    }
};

// Extra distance after the left character when the right one follows: ((left, right), amount),
// stored as a map but kept in the stored order.
typedef std::pair<std::pair<uint16_t, uint16_t>, float> KerningEntry;
