/*
 * Finds an open face that can draw a character, derives a font's metrics from its faces and
 * rasterises single glyphs. SetupFontFaces fills a font's cache from its embedded data, and later
 * lookups go through that cache, then the fallback fonts' caches, then the operating system's
 * fonts. RenderGlyph takes the face found this way and sets its transform and size before loading.
 * Faces are shared between calls and fonts, so the size or transform left on one by an earlier
 * call must not be relied on.
 */
#include "Modules/TextRendering/Fonts/FontFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include <cmath>
#include <cstring>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Fonts/FontNames.h"
#include "Modules/TextRendering/Fonts/FreeTypeLibrary.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Resources/BuiltinResourceManager.h"

const char kBuiltinFontName[] = "Arial.ttf";

namespace
{
// Used as the family name of an embedded face that reports none. It then serves as a cache key and
// enters m_FontNames, which is serialized.
const char kUnreadableFontName[] = "Unreadeable font name.";

struct RenderingMode
{
    FT_Int32 loadFlags;
    FT_Render_Mode renderMode;
};

RenderingMode GetRenderingMode(int32_t mode)
{
    switch (mode)
    {
        // Modes 0 and 3 both give unhinted grey coverage, and an unknown mode is drawn the same
        // way after the error.
        case 0:
        case 3:
            return {FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL};
        case 1:
            return {FT_LOAD_DEFAULT, FT_RENDER_MODE_NORMAL};
        case 2:
            // One-bit output is not 8-bit grey, so RenderGlyph passes it through ConvertToGrey.
            return {FT_LOAD_TARGET_MONO, FT_RENDER_MODE_MONO};
        default:
            ErrorString("Unknown font rendering mode.");
            return {FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL};
    }
}

// A face accepted for the key's character, trying the key's style and then the regular one.
FT_Face FindWithStyleFallback(FaceCache& cache, const FontRef& key, const FallbackFontList& fallbacks, uint32_t code)
{
    FT_Face face = FindFontFace(cache, key, fallbacks);
    if (FaceHasCharacter(face, code))
        return face;
    if (key.style != kFontStyleNormal)
    {
        // The regular face still serves a bold or italic request, because RenderGlyph widens or
        // slants the outline when the face lacks the style.
        face = FindFontFace(cache, FontRef(key.family, kFontStyleNormal), fallbacks);
        if (FaceHasCharacter(face, code))
            return face;
    }
    return nullptr;
}

// Finds `word` in `name` and removes its first occurrence; false when absent.
bool RemoveWord(core::string& name, const char* word)
{
    const size_t length = std::strlen(word);
    if (name.size() < length)
        return false;
    for (size_t i = 0; i + length <= name.size(); ++i)
    {
        if (std::memcmp(name.data() + i, word, length) == 0)
        {
            core::string stripped(name.data(), i, kMemFont);
            stripped.append(name.data() + i + length, name.size() - i - length);
            name = stripped;
            return true;
        }
    }
    return false;
}

// FreeType reads from this buffer for as long as the face is open and does not copy it, so the
// data must outlive the face and must not be resized meanwhile.
FT_Face OpenEmbeddedFace(const dynamic_array<char>& data)
{
    FT_Face face = nullptr;
    if (GetFreeTypeLibrary() == nullptr ||
        FT_New_Memory_Face(GetFreeTypeLibrary(), reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face) != 0)
        return nullptr;
    return face;
}

// Bytes of a bitmap that is not 8-bit grey, converted into the shared bitmap and spread to
// 0..255.
const FT_Bitmap* ConvertToGrey(const FT_Bitmap& source)
{
    // The result lives in one shared bitmap, so the next conversion overwrites it.
    FT_Bitmap& converted = GetFreeTypeConversionBitmap();
    if (FT_Bitmap_Convert(GetFreeTypeLibrary(), &source, &converted, 4) != 0)
        return nullptr;
    if (converted.num_grays != 256 && converted.num_grays > 1)
    {
        // The highest level maps to 255. With two levels the factor is 255, so 0 stays 0 and 1
        // becomes 255; with 16 levels it is about 17.
        const float factor = 1.0f / float(converted.num_grays - 1) * 255.0f;
        // The pitch is negative when rows are stored bottom-up, so its absolute value gives the
        // buffer's size.
        const size_t bytes = size_t(converted.rows) * size_t(std::abs(converted.pitch));
        for (size_t i = 0; i < bytes; ++i)
            converted.buffer[i] = uint8_t(float(converted.buffer[i]) * factor);
    }
    return &converted;
}

FT_Face ResolveFaceForCharacter(FontImpl& impl, int32_t style, uint32_t code)
{
    FT_Face face = GetFontFaceForCharacter(*impl.faceCache, impl.m_FontNames, impl.m_FallbackFonts, style, code);
    if (face != nullptr)
        return face;
    Font* builtin = GetBuiltinFont();
    // The built-in font's own names were just searched, so searching them again could not help.
    if (builtin == nullptr || &builtin->GetImpl() == &impl)
        return nullptr;
    FontImpl& other = builtin->GetImpl();
    return GetFontFaceForCharacter(*other.faceCache, other.m_FontNames, other.m_FallbackFonts, style, code);
}
} // namespace

FaceCache::~FaceCache()
{
    // FindFontFace returns a fallback font's face without adding it to this map, so such a face
    // stays with the cache that opened it.
    for (auto& entry : faces)
        if (entry.second != nullptr)
            FT_Done_Face(entry.second);
}

Font* GetBuiltinFont()
{
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    const core::string name(kBuiltinFontName, kMemTempAlloc);
    // Asked only when present: a build without the built-in font simply has no last resort.
    if (resources == nullptr || resources->FindInstanceID(Font::GetTypeStatic(), name) == kInstanceIDNone)
        return nullptr;
    return static_cast<Font*>(resources->GetResource(Font::GetTypeStatic(), name));
}

bool FaceHasCharacter(FT_FaceRec_* face, uint32_t code)
{
    if (face == nullptr)
        return false;
    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    // Index 0 is FreeType's answer for a missing character. The upper bound rejects a character
    // map that points past the face's glyphs.
    return glyph != 0 && FT_Long(glyph) < face->num_glyphs;
}

FT_FaceRec_* FindFontFace(FaceCache& cache, const FontRef& key, const FallbackFontList& fallbacks)
{
    FaceCache::Map::const_iterator found = cache.faces.find(key);
    // A null entry is returned as it is, so a file that failed to open is not tried again.
    if (found != cache.faces.end())
        return found->second;
    for (const PPtr<Font>& reference : fallbacks)
    {
        Font* fallback = reference.Get();
        if (fallback == nullptr)
            continue;
        // Only faces the fallback font has already opened are considered. The pointer still
        // belongs to that font's cache and is valid only as long as that cache.
        const FaceCache::Map& other = fallback->GetImpl().faceCache->faces;
        FaceCache::Map::const_iterator entry = other.find(key);
        if (entry != other.end())
            return entry->second;
    }
    return OpenOSFontFace(cache, key);
}

FT_FaceRec_* FindFontFaceWithCharacter(FaceCache& cache, const FontRef& key, const FallbackFontList& fallbacks, uint32_t code)
{
    return FindWithStyleFallback(cache, key, fallbacks, code);
}

// "Foo Bold Italic" becomes family "Foo" with both style bits added to those passed in. The match
// is case-sensitive and needs the leading space, so a family called just "Bold" keeps its name.
FontRef StripStyleWords(const core::string& name, int32_t style)
{
    FontRef stripped(name, style);
    if (RemoveWord(stripped.family, " Bold"))
        stripped.style |= kFontStyleBold;
    if (RemoveWord(stripped.family, " Italic"))
        stripped.style |= kFontStyleItalic;
    return stripped;
}

FT_FaceRec_* GetFontFaceForCharacter(FaceCache& cache, const FamilyNameList& names, const FallbackFontList& fallbacks, int32_t style,
                                     uint32_t code)
{
    for (const core::string& name : names)
    {
        // The full name goes first, because a family may be registered with the style word as part
        // of its name.
        if (FT_Face face = FindWithStyleFallback(cache, FontRef(name, style), fallbacks, code))
            return face;
        if (FT_Face face = FindWithStyleFallback(cache, StripStyleWords(name, style), fallbacks, code))
            return face;
    }
    for (const core::string& name : GetGlobalFallbackFontNames())
        if (FT_Face face = FindWithStyleFallback(cache, FontRef(name, style), fallbacks, code))
            return face;
    return nullptr;
}

// The first name that has a face decides the metrics. On failure both outputs stay untouched,
// which lets SetupFontFaces try one source after another.
bool ComputeFontMetrics(FaceCache& cache, const FamilyNameList& names, int32_t pixelSize, const FallbackFontList& fallbacks, float& ascent,
                        float& lineHeight)
{
    for (const core::string& name : names)
    {
        FT_Face face = FindFontFace(cache, FontRef(name, kFontStyleNormal), fallbacks);
        if (face == nullptr)
            continue;
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize > 0 ? pixelSize : 0));
        const float pixelsPerEm = float(face->size != nullptr ? face->size->metrics.y_ppem : 0);
        // Avoids a division by zero for a face that reports no units, as bitmap-only faces do.
        const float unitsPerEm = float(face->units_per_EM != 0 ? face->units_per_EM : 1);
        // Scales design units to pixels: an ascender of 1800 in a 2048-unit em at 16 pixels per em
        // gives 14.0625.
        ascent = float(face->ascender) * pixelsPerEm / unitsPerEm;
        lineHeight = float(face->height) * pixelsPerEm / unitsPerEm;
        return true;
    }
    return false;
}

void SetupFontFaces(FontImpl& impl)
{
    FaceCache& cache = *impl.faceCache;
    // The check for an empty cache keeps repeated awakes from opening the embedded data again and
    // overwriting faces that would then never be closed.
    if (!impl.m_FontData.empty() && cache.faces.empty())
    {
        FT_Face face = OpenEmbeddedFace(impl.m_FontData);
        if (face == nullptr)
            ErrorString("Failed to load font from memory");
        else
        {
            const core::string family(face->family_name != nullptr ? face->family_name : kUnreadableFontName, kMemFont);
            // The embedded family goes to the front so that lookups try it before the other names.
            if (impl.m_FontNames.empty() || !(impl.m_FontNames[0] == family))
                impl.m_FontNames.insert(impl.m_FontNames.begin(), family);
            const int32_t style = GetFaceStyle(face);
            cache.faces[FontRef(family, style)] = face;
            // A bold or italic file also answers for the regular style. It is opened a second time
            // because the cache closes each entry separately, and one face under two keys would be
            // closed twice.
            if (style != kFontStyleNormal)
                if (FT_Face regular = OpenEmbeddedFace(impl.m_FontData))
                    cache.faces[FontRef(family, kFontStyleNormal)] = regular;
        }
    }
    // A nonzero ascent was loaded or computed earlier, so it is kept together with its line
    // spacing.
    if (impl.m_Ascent != 0.0f)
        return;
    Font& owner = impl.GetOwner();
    if (ComputeFontMetrics(cache, impl.m_FontNames, owner.m_FontSize, impl.m_FallbackFonts, impl.m_Ascent, owner.m_LineSpacing))
        return;
    if (ComputeFontMetrics(cache, GetGlobalFallbackFontNames(), owner.m_FontSize, impl.m_FallbackFonts, impl.m_Ascent, owner.m_LineSpacing))
        return;
    Font* builtin = GetBuiltinFont();
    if (builtin != nullptr && builtin != &owner)
    {
        impl.m_Ascent = builtin->GetImpl().m_Ascent;
        owner.m_LineSpacing = builtin->m_LineSpacing;
    }
}

// On an early null the glyph is left as the caller passed it. Null also comes back for a glyph
// without pixels, such as a space, but then the advance and quad are filled in.
const uint8_t* RenderGlyph(FontImpl& impl, RenderedGlyph& glyph, float scale, uint32_t code, int32_t size, int32_t style)
{
    if (!std::isfinite(scale) || scale <= 0.0f)
        scale = 1.0f;
    if (size <= 0)
        size = impl.GetOwner().m_FontSize;
    FT_Face face = ResolveFaceForCharacter(impl, style, code);
    if (face == nullptr)
        return nullptr;

    const int32_t faceStyle = GetFaceStyle(face);
    FT_Matrix transform;
    // In 16.16 fixed point 0x14000 is 1.25, which widens the glyph to imitate bold, and 0x4000 is
    // 0.25, which shifts a point 20 units up by 5 to imitate italic. Each applies only if the face
    // lacks that style.
    transform.xx = (style & kFontStyleBold) != 0 && (faceStyle & kFontStyleBold) == 0 ? 0x14000 : 0x10000;
    transform.xy = (style & kFontStyleItalic) != 0 && (faceStyle & kFontStyleItalic) == 0 ? 0x4000 : 0;
    transform.yx = 0;
    transform.yy = 0x10000;
    // The transform stays on the face, so it is set even when it is the identity; otherwise a
    // slant from an earlier glyph would remain.
    FT_Set_Transform(face, &transform, nullptr);
    // Sizes are capped well below the range where the 26.6 height could overflow.
    const float height = float(size) * scale * 64.0f;
    // Written as a negated range so that NaN is rejected too. Size 16 at scale 2 gives 2048, which
    // is 32 pixels in 26.6 units at 72 dpi.
    if (!(height >= 0.0f && height < 2147483647.0f))
        return nullptr;
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(height), 72, 72) != 0)
        return nullptr;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0)
        return nullptr;
    const RenderingMode mode = GetRenderingMode(impl.m_FontRenderingMode);
    if (FT_Load_Glyph(face, index, mode.loadFlags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // A glyph that the font supplies as a bitmap needs no rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, mode.renderMode) != 0)
        return nullptr;
    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        bitmap = ConvertToGrey(slot->bitmap);
        if (bitmap == nullptr)
            return nullptr;
    }
    // Pixels go back to units of the requested size: at scale 2, a bitmap 24 wide gives a quad 12
    // wide.
    const float f = 1.0f / scale;
    glyph.width = bitmap->width;
    glyph.rows = bitmap->rows;
    glyph.pitch = bitmap->pitch;
    glyph.quad[0] = float(slot->bitmap_left) * f;
    glyph.quad[1] = float(slot->bitmap_top) * f;
    glyph.quad[2] = float(glyph.width) * f;
    glyph.quad[3] = -float(glyph.rows) * f;
    // The advance is in 1/64 pixels and is rounded to a whole unit: 1000 at scale 2 is 7.8125,
    // which becomes 8.
    glyph.advance = std::floor(float(slot->advance.x) * 0.015625f * f + 0.5f);
    return glyph.width * glyph.rows != 0 ? bitmap->buffer : nullptr;
}
