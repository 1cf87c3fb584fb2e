// The character cache of a font: its records sorted for binary search, and the queries of text
// layout against it.
#include "Modules/TextRendering/Fonts/FontImpl.h"

#include <algorithm>
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Runtime/Settings/TimeManager.h"

// Answers text layout's questions about single characters by binary search in characterCache, an
// array kept sorted and duplicate-free under CharacterInfoLess. A query turns its code, size,
// style and scale into a key with MakeLookupKey, and FindCached looks for the record with exactly
// those four values. BuildCharacterCache fills the array from m_CharacterRects, while
// AddCharacterInfo adds one record to both. Hits in IsCharacterInTexture and HasCharacter are
// stamped with the current frame, or 0 without a time manager, and a texture rebuild reads those
// stamps to choose what to keep.
int32_t GetCurrentFontFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

namespace
{
// Lowers the ASCII letters from `first` onwards by 32 or raises them, then keeps the low byte as
// a signed value: case-converting fonts only know single-byte codes.
int32_t ConvertedCode(uint32_t code, uint32_t first, int32_t shift)
{
    // The byte subtraction wraps, so one comparison checks both ends of the alphabet: with `first`
    // as 'a', 'z' gives 25 and passes, while the character just before 'a' gives 255 and fails.
    if (uint8_t(uint8_t(code) - uint8_t(first)) <= 25)
        code = uint32_t(int32_t(code) + shift);
    // Codes above 127 come out negative: 233 returns -23.
    return int32_t(int8_t(uint8_t(code)));
}
} // namespace

int32_t FontImpl::IndexOfCode(uint32_t code) const
{
    // Mode 1 looks up lower-case letters as capitals, mode 2 the reverse. With a start offset of
    // 32, 'a' in mode 1 becomes 65 and then index 33.
    if (m_ConvertCase == 1)
        return ConvertedCode(code, 'a', -32) - m_AsciiStartOffset;
    if (m_ConvertCase == 2)
        return ConvertedCode(code, 'A', 32) - m_AsciiStartOffset;
    return int32_t(code) - m_AsciiStartOffset;
}

// Both are inlined into each query: the key stays in registers and the sizes are normalised
// once, before the search.
[[gnu::always_inline]] inline CharacterCacheKey FontImpl::MakeLookupKey(uint32_t code, int32_t size, uint32_t style, float scale,
                                                                        uint32_t* flags) const
{
    const int32_t fontSize = m_Owner->m_FontSize;
    // Zero or a negative size asks for the font's own size, so such a query and an explicit one
    // share a record.
    if (size <= 0)
        size = fontSize;
    size = std::min(size, kMaxFontSize);
    if (!IsDynamic())
    {
        if (size != fontSize)
        {
            size = 0;
            if (flags != nullptr)
                *flags |= kCharacterQueryOtherSize;
        }
        // Records of a static font carry style 0 by default, so the key drops the style to match
        // them and the flag tells the caller that it was dropped.
        if (style != 0 && flags != nullptr)
            *flags |= kCharacterQueryOtherStyle;
        style = 0;
    }
    return CharacterCacheKey{uint32_t(IndexOfCode(code)), size, style, scale};
}

[[gnu::always_inline]] inline CharacterInfo* FontImpl::FindCached(const CharacterCacheKey& key)
{
    // Finds the first record not ordered before the key; it is a match only if the key is not
    // ordered before it either. The result points into characterCache, so inserting or clearing
    // makes it stale.
    CharacterInfo* found = std::lower_bound(characterCache.begin(), characterCache.end(), key, CharacterInfoLess());
    if (found == characterCache.end() || CharacterInfoLess()(key, *found))
        return nullptr;
    return found;
}

const CharacterInfo* FontImpl::LookupCharacter(uint32_t code, int32_t size, uint32_t style, float& advance)
{
    // Scale is fixed at 1, so a character rendered only at another scale counts as missing here.
    const CharacterInfo* found = FindCached(MakeLookupKey(code, size, style, 1.0f, nullptr));
    advance = found != nullptr ? found->advance * m_Tracking : 0.0f;
    return found;
}

void FontImpl::GetCharacterRects(uint32_t code, int32_t size, uint32_t style, Rectf& vert, Rectf& uv, float scale, bool& flipped,
                                 uint32_t* flags)
{
    const CharacterInfo* found = FindCached(MakeLookupKey(code, size, style, scale, flags));
    vert = found != nullptr ? found->vert : Rectf();
    uv = found != nullptr ? found->uv : Rectf();
    flipped = found != nullptr && found->flipped;
}

float FontImpl::GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale)
{
    const CharacterInfo* found = FindCached(MakeLookupKey(code, size, style, scale, flags));
    return found != nullptr ? found->advance * m_Tracking : 0.0f;
}

bool FontImpl::IsCharacterInTexture(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale)
{
    CharacterInfo* found = FindCached(MakeLookupKey(code, size, style, scale, flags));
    if (found == nullptr)
        return false;
    // The stamp is what carries this character through a rebuild later in the same frame.
    found->lastUsedFrame = GetCurrentFontFrame();
    return true;
}

bool FontImpl::HasCharacter(uint32_t code, int32_t size)
{
    // For a dynamic font the cache is not consulted, so a character need not have been rendered
    // yet.
    if (IsDynamic())
        return IsDynamicFontCharacter(code);
    CharacterInfo* found = FindCached(MakeLookupKey(code, size, 0, 1.0f, nullptr));
    if (found == nullptr)
        return false;
    found->lastUsedFrame = GetCurrentFontFrame();
    return true;
}

void FontImpl::BuildCharacterCache()
{
    characterCache.clear();
    CharacterInfoLess less;
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& record = m_CharacterRects[i];
        // Both defaults are resolved in m_CharacterRects itself, before the search, because index
        // and size decide the record's place in the order.
        if (record.index == 0xFFFFFFFFu)
            record.index = uint32_t(i);
        if (record.size == 0)
            record.size = m_Owner->m_FontSize;
        CharacterInfo* position = std::lower_bound(characterCache.begin(), characterCache.end(), record, less);
        // Among records with equal keys the first one wins; later ones stay in m_CharacterRects
        // only.
        if (position == characterCache.end() || less(record, *position))
            characterCache.insert(position, record);
    }
}

size_t FontImpl::AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int32_t size, float advance, float scale,
                                  uint32_t style)
{
    CharacterInfo record;
    // Unsigned on purpose: a code below the offset wraps, and adding the offset back restores it.
    record.index = code - uint32_t(m_AsciiStartOffset);
    record.uv = uv;
    record.vert = vert;
    record.advance = advance;
    record.size = size != 0 ? size : m_Owner->m_FontSize;
    record.style = style;
    record.scale = scale;
    record.lastUsedFrame = GetCurrentFontFrame();
    record.flipped = flipped;
    m_CharacterRects.push_back(record);
    CharacterInfoLess less;
    CharacterInfo* position = std::lower_bound(characterCache.begin(), characterCache.end(), record, less);
    // If an equal key exists, the older record stays and its position is returned. The result
    // indexes characterCache, not m_CharacterRects, and holds only until the next insertion.
    if (position == characterCache.end() || less(record, *position))
        position = characterCache.insert(position, record);
    return size_t(position - characterCache.begin());
}

int32_t FontImpl::GetNumCharactersThatFitWithinWidth(const uint16_t* text, int32_t count, int32_t size, uint32_t style, float width)
{
    // A request that fails still leaves the characters already there to measure.
    static_cast<void>(RequestCharactersInTexture(text, count, m_Owner->m_FontSize, 0, nullptr, 1.0f));
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        float advance = 0.0f;
        LookupCharacter(text[i], size, style, advance);
        // Zero stands for a missing character, so one that really has no advance also ends the
        // measurement with -1.
        if (advance == 0.0f)
            return -1;
        sum += advance;
        // An exact fit still counts: advances of 5, 5 and 5 against a width of 12 return 2, and
        // against 15 return 3.
        if (sum > width)
            return i;
    }
    return count;
}
