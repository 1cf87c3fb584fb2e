#pragma once
// Which face draws a character of a font (its own embedded faces, its fallback fonts, the
// operating system's faces, the global fallback families, the built-in font), the font's
// metrics, and the rasterising of one glyph into 8-bit coverage. Main thread only: the bitmap a
// render answers stays valid until the next render.
#include <cstdint>
#include <map>
#include "Modules/TextRendering/Fonts/OSFontRegistry.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/PPtr.h"

class Font;
class FontImpl;
struct Rectf;

// A font's open faces by key; a null face is a registered file that failed to open. Destroying
// the cache closes every face.
struct FaceCache
{
    typedef std::map<FontRef, FT_FaceRec_*, std::less<FontRef>, stl_allocator<std::pair<const FontRef, FT_FaceRec_*>, kMemFont>> Map;
    Map faces;
    ~FaceCache();
};

typedef dynamic_array<PPtr<Font>> FallbackFontList;
typedef dynamic_array<core::string> FamilyNameList;

// The built-in font every dynamic font falls back to.
extern const char kBuiltinFontName[];
Font* GetBuiltinFont();

// Every code from 32 up is available in a dynamic font without asking a face.
inline bool IsDynamicFontCharacter(uint32_t code) { return code >= 32; }
bool FaceHasCharacter(FT_FaceRec_* face, uint32_t code);

FT_FaceRec_* FindFontFace(FaceCache& cache, const FontRef& key, const FallbackFontList& fallbacks);
FT_FaceRec_* FindFontFaceWithCharacter(FaceCache& cache, const FontRef& key, const FallbackFontList& fallbacks, uint32_t code);
FT_FaceRec_* GetFontFaceForCharacter(FaceCache& cache, const FamilyNameList& names, const FallbackFontList& fallbacks, int32_t style,
                                     uint32_t code);
// The name without its first " Bold" and then its first " Italic", with those styles added.
FontRef StripStyleWords(const core::string& name, int32_t style);
bool ComputeFontMetrics(FaceCache& cache, const FamilyNameList& names, int32_t pixelSize, const FallbackFontList& fallbacks, float& ascent,
                        float& lineHeight);
// Opens the embedded faces (once) and fills the metrics while the ascent is 0.
void SetupFontFaces(FontImpl& impl);

struct RenderedGlyph
{
    uint32_t width = 0;
    uint32_t rows = 0;
    int32_t pitch = 0;
    // left, top, width, height in the units of the requested size (height negative).
    float quad[4] = {};
    float advance = 0.0f;
};
// The glyph's coverage bytes as FreeType lays them out (rows |pitch| bytes apart; with a negative
// pitch the bottom row comes first: read rows through GlyphRow), or null. A non-finite or
// non-positive scale renders at 1, a size of 0 or less at the font's size.
const uint8_t* RenderGlyph(FontImpl& impl, RenderedGlyph& glyph, float scale, uint32_t code, int32_t size, int32_t style);
// Row `row` counted from the top.
inline const uint8_t* GlyphRow(const uint8_t* bits, const RenderedGlyph& glyph, uint32_t row)
{
    const int64_t stride = glyph.pitch < 0 ? -int64_t(glyph.pitch) : int64_t(glyph.pitch);
    return bits + (glyph.pitch >= 0 ? int64_t(row) : int64_t(glyph.rows) - 1 - int64_t(row)) * stride;
}
