/*
 * Finds rich-text tags in UTF-16 text and records them as format changes with a position, a length
 * and a value. The scanner steps through the text and asks MatchRichTextTag for a tag at its
 * position, which picks a name and hands the rest to ReadValue or, for a quad, to
 * ParseQuadAttributes. A list that fails the nesting check at the end is thrown away whole, so the
 * caller gets a properly nested list or an empty one.
 */
#include "Modules/TextRendering/Generator/RichTextTags.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Math/ColorUtility.h"

namespace
{
struct TagName
{
    const char* name;
    uint32_t flag;
};
// In matching order; x, y, width and height belong inside a quad only.
const TagName kTagNames[] = {
    {"b", kTextFormatBold}, {"i", kTextFormatItalic}, {"color", kTextFormatColor}, {"size", kTextFormatSize},
    {"material", kTextFormatMaterial}, {"quad", kTextFormatQuad}, {"x", 0}, {"y", 0}, {"width", 0}, {"height", 0},
};

// Tag names are ASCII: only those letters fold; every other UTF-16 unit compares as itself.
uint16_t LowerAscii(uint16_t c)
{
    return c < 128 ? uint16_t(ToLowerAscii(char(c))) : c;
}

// `name` must be in lower case, since only the text's side is folded. The length test comes first,
// so a name cut off by the end of the text does not match and nothing past it is read.
bool StartsWith(const uint16_t* text, int32_t length, int32_t at, const char* name)
{
    const int32_t n = int32_t(std::strlen(name));
    if (at + n > length)
        return false;
    for (int32_t k = 0; k < n; ++k)
        if (LowerAscii(text[at + k]) != uint16_t(name[k]))
            return false;
    return true;
}

// The value from `at` up to '>' (or, inside a quad, a space) in the low bytes of the code units,
// without surrounding quotes; `end` is the stopping position (length when none).
core::string ReadValue(const uint16_t* text, int32_t length, int32_t at, bool stopAtSpace, int32_t& end)
{
    core::string value(kMemTempAlloc);
    int32_t i = at;
    while (i < length && text[i] != '>' && !(stopAtSpace && text[i] == ' '))
        value.push_back(char(text[i++] & 0xFF));
    end = i;
    // Only a matching pair around at least one character is removed: two quotes with nothing
    // between them stay as they are.
    if (value.size() > 2 && (value[0] == '"' || value[0] == '\'') && value[value.size() - 1] == value[0])
        value = core::string(value.data() + 1, value.size() - 2, kMemTempAlloc);
    return value;
}

ColorRGBA32 ParseColorValue(const core::string& value)
{
    ColorRGBA32 color(255, 255, 255, 255);
    // Set again after a failure, so whatever the parser left in the colour does not show: an
    // unreadable colour is white.
    if (!ParseHtmlColor(value, color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

void ApplyValue(TextFormatChange& tag, uint32_t flag, const core::string& value)
{
    if (flag == kTextFormatColor)
        tag.color = ParseColorValue(value);
    else if (flag == kTextFormatSize)
        tag.size = ParseRichTextInteger(value.c_str());
    else if (flag == kTextFormatMaterial)
        tag.material = ParseRichTextInteger(value.c_str());
}

// A quad's attributes from `at` to its '>'; false when the text ends first.
bool ParseQuadAttributes(const uint16_t* text, int32_t length, int32_t at, TextFormatChange& tag, int32_t& end)
{
    int32_t i = at;
    while (i < length && text[i] != '>')
    {
        bool matched = false;
        for (const char* name : {"color", "size", "material", "x", "y", "width", "height"})
        {
            const int32_t n = int32_t(std::strlen(name));
            // The '=' must follow the name at once. Where no name fits, the scan moves on by one
            // unit, so unknown words and spaces are passed over until '>'.
            if (!StartsWith(text, length, i, name) || i + n >= length || text[i + n] != '=')
                continue;
            int32_t valueEnd = 0;
            const core::string value = ReadValue(text, length, i + n + 1, true, valueEnd);
            const std::string_view key(name);
            if (key == "color")
                tag.flags |= kTextFormatColor, tag.color = ParseColorValue(value);
            else if (key == "size")
                tag.flags |= kTextFormatSize, tag.size = ParseRichTextInteger(value.c_str());
            else if (key == "material")
                tag.flags |= kTextFormatMaterial, tag.material = ParseRichTextInteger(value.c_str());
            else
            {
                const float number = float(std::strtod(value.c_str(), nullptr));
                float& field = key == "x" ? tag.imageRect.x : key == "y" ? tag.imageRect.y : key == "width" ? tag.imageRect.width : tag.imageRect.height;
                field = number;
            }
            i = valueEnd;
            matched = true;
            break;
        }
        if (!matched)
            ++i;
    }
    end = i;
    return i < length;
}

// One tag at `at`; false when there is none. `next` is the position after the tag.
bool MatchRichTextTag(const uint16_t* text, int32_t length, int32_t at, TextFormatChange& tag, int32_t& next)
{
    // A '<' as the last unit is refused here, because the next statement reads the unit after it.
    if (text[at] != '<' || at == length - 1)
        return false;
    const bool closing = text[at + 1] == '/';
    const int32_t nameStart = at + 1 + (closing ? 1 : 0);
    for (const TagName& candidate : kTagNames)
    {
        if (!StartsWith(text, length, nameStart, candidate.name))
            continue;
        const int32_t after = nameStart + int32_t(std::strlen(candidate.name));
        if (after >= length)
            continue;
        const uint16_t c = text[after];
        const bool isQuad = candidate.flag == kTextFormatQuad;
        // A closing tag takes no value, and only a quad may have a space after its name: a bold
        // tag with a space before its '>' stays literal.
        if (!((c == '=' && !closing) || c == '>' || (isQuad && c == ' ')))
            continue;
        tag = TextFormatChange();
        tag.position = at;
        // x, y, width and height outside a quad: a closing tag of no kind, which never nests.
        tag.flags = candidate.flag | (closing || candidate.flag == 0 ? uint32_t(kTextFormatClosing) : 0u);
        int32_t end = after;
        if (isQuad && !closing)
        {
            if (!ParseQuadAttributes(text, length, after, tag, end))
                return false;
        }
        else if (c == '=')
        {
            const core::string value = ReadValue(text, length, after + 1, false, end);
            if (end >= length)
                return false;
            ApplyValue(tag, candidate.flag, value);
        }
        // Both brackets count: for size=20 in brackets at position 0, `end` is 8, the length is 9
        // and the next position is 9.
        tag.length = end - at + 1;
        next = end + 1;
        return true;
    }
    return false;
}

// A closing tag must carry the same flags as the newest tag still open. Bold, italic, then closing
// bold fails, as italic is on top; a tag left open at the end fails too. An empty list nests.
bool TagsNest(const RichTextTagList& tags)
{
    dynamic_array<uint32_t> open(kMemTempAlloc);
    for (const TextFormatChange& tag : tags)
    {
        if ((tag.flags & kTextFormatClosing) == 0)
        {
            open.push_back(tag.flags);
            continue;
        }
        if (open.empty() || open.back() != (tag.flags & ~uint32_t(kTextFormatClosing)))
            return false;
        open.pop_back();
    }
    return open.empty();
}
} // namespace

int32_t ParseRichTextInteger(const char* value)
{
    const char* c = value;
    bool negative = false;
    if (*c == '-' || *c == '+')
        negative = *c++ == '-';
    int64_t number = 0;
    while (*c >= '0' && *c <= '9')
    {
        number = number * 10 + (*c++ - '0');
        // Stopping at the first value past the range keeps `number` far from its own limit however
        // many digits follow. The extra 1 for a negative gives -2147483648, the lowest 32-bit
        // value.
        if (number > int64_t(INT32_MAX))
        {
            number = int64_t(INT32_MAX) + (negative ? 1 : 0);
            break;
        }
    }
    return int32_t(negative ? -number : number);
}

bool ScanRichTextTags(const uint16_t* text, int32_t length, RichTextTagList& tags)
{
    tags.clear();
    for (int32_t i = 0; i < length;)
    {
        TextFormatChange tag;
        int32_t next = 0;
        if (!MatchRichTextTag(text, length, i, tag, next))
        {
            ++i;
            continue;
        }
        tags.push_back(tag);
        if ((tag.flags & kTextFormatQuad) != 0 && (tag.flags & kTextFormatClosing) == 0)
        {
            // A quad closes itself: the copy has length 0 at the same position, so the format is
            // dropped again right after the image. It keeps the attribute flags, because TagsNest
            // compares those as well.
            TextFormatChange closing = tag;
            closing.length = 0;
            closing.flags |= kTextFormatClosing;
            tags.push_back(closing);
        }
        i = next;
    }
    if (!TagsNest(tags))
    {
        tags.clear();
        return false;
    }
    return true;
}
