/*
 * Lays out one text, giving each character four vertices. Prepare must run first: it reads the
 * tags, asks the font for the characters, then takes the metrics and sizes the arrays. Run walks
 * the characters once, placing them at the pen on the previous line's baseline; when a line feed
 * or a wrap ends the line, FinishLine knows its largest size and moves its characters into place.
 * Bounds, cursors and lines are read after Run. Character i owns vertices 4i to 4i + 3, so spaces,
 * tags and line feeds take vertices too.
 */
#include "Modules/TextRendering/Generator/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Generator/TextFontSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const uint16_t kLineFeed = 10;
const uint16_t kTab = 9;
const uint16_t kSpace = 32;

float Sign(float v)
{
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}

bool DeviceWantsSwappedColors()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr && caps->hasSwappedColorByteOrder;
}

ColorRGBA32 SwappedIf(ColorRGBA32 color, bool swap)
{
    if (swap)
        std::swap(color.r, color.b);
    return color;
}

void GrowForQuadIndices(dynamic_array<uint16_t>& list)
{
    list.reserve(std::max(list.size() + 6, 2 * list.capacity()));
}

// Six indices of a character's two triangles, written at once.
inline void AppendQuadIndices(dynamic_array<uint16_t>& list, uint16_t base)
{
    const size_t at = list.size();
    if (at + 6 > list.capacity())
        GrowForQuadIndices(list);
    list.resize_uninitialized(at + 6);
    if (list.size() != at + 6)
        return;
    // Vertices run top left, top right, bottom right, bottom left. For base 8 the triangles are 9,
    // 10, 8 and 10, 11, 8.
    uint16_t* out = list.data() + at;
    out[0] = uint16_t(base + 1);
    out[1] = uint16_t(base + 2);
    out[2] = base;
    out[3] = uint16_t(base + 2);
    out[4] = uint16_t(base + 3);
    out[5] = base;
}

// A size from a tag after scaling: saturated, then kept to what text is laid out at.
int32_t ScaledTagSize(double value)
{
    // Written this way round so that NaN gives 0 too; taking the minimum first keeps the cast
    // within range.
    if (!(value > 0.0))
        return 0;
    return int32_t(std::min(value, double(kMaxFontSize)));
}
} // namespace

TextLayout::TextLayout(TextFontSource& font, const uint16_t* text, int32_t length, const TextLayoutSettings& settings,
                       dynamic_array<UIVertex>& vertices)
    : m_Font(font), m_Text(text), m_Length(std::max(length, 0)), m_Settings(settings), m_Vertices(vertices)
{
    for (dynamic_array<uint16_t>& list : m_Indices)
        list.set_memory_label(kMemTempAlloc);
    if (m_Settings.baseSize <= 0)
        m_Settings.baseSize = m_Font.GetFontSize();
    m_Settings.baseSize = std::clamp(m_Settings.baseSize, 0, kMaxFontSize);
    // Round divides by the pixel scale, so it must be finite and above 0.
    if (!std::isfinite(m_Settings.pixelScale) || m_Settings.pixelScale <= 0.0f)
        m_Settings.pixelScale = 1.0f;
}

float TextLayout::Round(float v) const
{
    if (!m_Settings.pixelCorrect)
        return v;
    // Snaps to the nearest 1/s: with a pixel scale of 2, 3.3 becomes 3.5. Halves go up, for
    // negative values too.
    const float s = m_Settings.pixelScale;
    return std::floor(v * s + 0.5f) / s;
}

int32_t TextLayout::TopSize() const
{
    return m_Top.size;
}

float TextLayout::ScaledMetric(float value, int32_t size) const
{
    // Metrics are given for the font's own size: an ascent of 15 at size 20 is 30 at size 40. When
    // either size is 0 the value is only rounded.
    if (size != 0 && m_FontSize != 0)
        value = value * float(std::min(size, kMaxFontSize)) / float(m_FontSize);
    return Round(value);
}

float TextLayout::LineAscent()
{
    const int32_t size = TopSize();
    if (size != m_LineAscentSize)
    {
        m_LineAscent = ScaledMetric(m_Ascent, size);
        m_LineAscentSize = size;
    }
    return m_LineAscent;
}

void TextLayout::Prepare()
{
    // The result can be ignored: tags that do not nest leave the list empty, and the text is laid
    // out literally.
    if (m_Settings.richText)
        ScanRichTextTags(m_Text, m_Length, m_Tags);
    m_MaterialCount = 1;
    for (TextFormatChange& tag : m_Tags)
    {
        if ((tag.flags & kTextFormatClosing) != 0)
            continue;
        if ((tag.flags & kTextFormatSize) != 0)
        {
            // A size tag of 30 with scale 2 and multiplier 0.5 gives 30; a tag whose value has no
            // digits counts as 0 and takes the base size times the scale.
            const double scaled = tag.size != 0 ? double(tag.size) * m_Settings.scale * m_Settings.sizeTagMultiplier
                                                : double(m_Settings.baseSize) * m_Settings.scale;
            tag.size = ScaledTagSize(scaled);
        }
        if ((tag.flags & (kTextFormatMaterial | kTextFormatQuad)) != 0)
        {
            // The material number indexes the lists of triangles, so one out of range falls back
            // to the first material.
            if (tag.material < 0 || tag.material >= kMaxTextMaterials)
            {
                WarningStringFormat("Only %d materials are allowed per TextMesh.", kMaxTextMaterials);
                tag.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, tag.material + 1);
        }
    }

    // The lowest guard bit is set only around the two font requests, and the saved flags are put
    // back whole, so a bit set by a caller survives.
    const uint32_t guard = GetDestroyGuardFlags();
    SetDestroyGuardFlags(guard | 1u);
    // The space is asked for on its own: its advance sets the tab width below even when the text
    // has none.
    const uint16_t space = kSpace;
    static_cast<void>(m_Font.RequestCharactersInTexture(&space, 1, m_Settings.baseSize, m_Settings.style, nullptr, m_Settings.pixelScale));
    static_cast<void>(m_Font.RequestCharactersInTexture(m_Text, m_Length, m_Settings.baseSize, m_Settings.style,
                                                        m_Tags.empty() ? nullptr : &m_Tags, m_Settings.pixelScale));
    SetDestroyGuardFlags(guard);

    // Read after the requests, because adding characters may change the texture's size, and the
    // texel sizes must match the coordinates AddGlyph gets.
    m_FontSize = m_Font.GetFontSize();
    m_Ascent = m_Font.GetAscent();
    m_Descent = m_Font.GetDescent();
    m_FontLineSpacing = m_Font.GetLineSpacing();
    int32_t textureWidth = 0, textureHeight = 0;
    m_Font.GetTextureSize(textureWidth, textureHeight);
    m_GrowQuads = m_Font.GetCharacterPadding() == 0 && textureWidth > 0 && textureHeight > 0;
    if (m_GrowQuads)
    {
        m_HalfTexelU = 0.5f / float(textureWidth);
        m_TexelU = 1.0f / float(textureWidth);
        m_HalfTexelV = 0.5f / float(textureHeight);
        m_TexelV = 1.0f / float(textureHeight);
    }
    m_SwapQuadColors = DeviceWantsSwappedColors();
    m_SwapGlyphColors = m_Settings.convertColors && m_SwapQuadColors;
    m_LineAscentSize = -1;
    m_SpaceSize = -1;

    m_SpaceAdvance = m_Font.GetCharacterAdvance(kSpace, m_Settings.baseSize, m_Settings.style, nullptr, m_Settings.pixelScale);
    if (m_SpaceAdvance == 0.0f)
        m_SpaceAdvance = 4.0f;
    m_TabWidth = int32_t(float(m_Settings.tabSize) * m_SpaceAdvance);
    // A tab size of 0 or less would make every stop 0 (and positions NaN): a tab is then one space.
    if (m_TabWidth <= 0)
        m_TabWidth = std::max(int32_t(m_SpaceAdvance), 1);

    // KerningAmount does a binary search, so it needs a sorted copy. The sort is stable, so of
    // several entries for one pair the font's first is the one found.
    const dynamic_array<KerningEntry>& kerning = m_Font.GetKerningValues();
    m_Kerning.assign(kerning.begin(), kerning.end());
    std::stable_sort(m_Kerning.begin(), m_Kerning.end(), [](const KerningEntry& a, const KerningEntry& b) { return a.first < b.first; });

    // FLT_MAX means no line is finished yet; GetBounds tests for it.
    m_MinY = FLT_MAX;
    m_MaxY = 0.0f;
    // One quad is held back for the final line feed: 100 vertices take 24 characters. The caller
    // must give at least four vertices, since that line feed is written even for empty text. The
    // subtraction is signed so that a smaller size cannot wrap round.
    const int64_t capacity = (int64_t(m_Vertices.size()) - 4) / 4;
    m_Count = int32_t(std::max<int64_t>(0, std::min<int64_t>(m_Length, capacity)));
    // Indices have 16 bits: 16382 characters need 65532 vertices and pass, one more does not.
    if (int64_t(m_Count) * 4 + 4 > 0xFFFF)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_Count = kMaxLaidOutCharacters;
    }
    // One entry more than the characters, for the final line feed.
    m_CursorPositions.resize_initialized(size_t(m_Count) + 1, Vector2f(0.0f, 0.0f));
    m_Advances.resize_initialized(size_t(m_Count) + 1, 0.0f);
    m_Sizes.resize_initialized(size_t(m_Count) + 1, 0.0f);
    // Every character but the final line feed may draw two triangles; most draw in the first material.
    m_Indices[0].reserve(6 * size_t(m_Count));
    m_VertexCursor = 0;
    m_Complete = true;
    TextFormat bottom;
    bottom.style = m_Settings.style;
    bottom.color = m_Settings.color;
    bottom.size = m_Settings.baseSize;
    m_Formats.clear();
    m_Formats.push_back(bottom);
    m_Top = bottom;
}

// Gives a character its four vertices with no height and no indices: nothing is drawn, but the
// next character's vertices stay at four times its index.
inline void TextLayout::FlatQuad(float x0, float x1)
{
    UIVertex* v = &m_Vertices[size_t(m_VertexCursor)];
    v[0].position = Vector3f(x0, m_PenY, m_PenZ);
    v[1].position = Vector3f(x1, m_PenY, m_PenZ);
    v[2].position = Vector3f(x1, m_PenY, m_PenZ);
    v[3].position = Vector3f(x0, m_PenY, m_PenZ);
    m_VertexCursor += 4;
}

// The first drawn character after spaces or tabs starts a new word, the place where WrapWord may
// break. It must run before the width test, so that a word starting beyond the limit is moved and
// not the one before it.
void TextLayout::TrackWordStart()
{
    if (m_SpaceRun > 0)
    {
        m_WordStart = m_Index;
        m_WordStartX = m_PenX;
        m_SpaceRun = 0;
    }
}

// Tags are applied when the index reaches them. A quad at position 5 with a length of 20 draws its
// image as character 5 and makes 6 to 24 flat; then its closing copy, also at 5, pops the format,
// hence the test for positions at or before the index.
bool TextLayout::ProcessTags()
{
    while (m_TagCursor < m_Tags.size() && m_Tags[m_TagCursor].position <= m_Index)
    {
        const TextFormatChange& tag = m_Tags[m_TagCursor];
        if ((tag.flags & kTextFormatClosing) != 0)
        {
            if (m_Formats.size() > 1)
            {
                m_Formats.pop_back();
                m_Top = m_Formats.back();
            }
        }
        else
        {
            const TextFormat top = FormatAfterChange(m_Formats.back(), tag);
            m_Formats.push_back(top);
            m_Top = top;
            if ((tag.flags & kTextFormatQuad) != 0 && m_Index < m_Count)
            {
                // The size is the image's height, and the width follows its proportions: 2 by 1 at
                // size 20 is 40 wide. Size 0 takes the font's size, or its ascent when that is 0
                // too.
                float u = Round(float(top.size));
                if (u == 0.0f)
                    u = Round(m_FontSize != 0 ? float(m_FontSize) : m_Ascent);
                const Rectf& r = tag.imageRect;
                const float w = r.height != 0.0f ? Round(r.width / r.height * u) : 0.0f;
                UIVertex* v = &m_Vertices[size_t(m_VertexCursor)];
                v[0].position = Vector3f(m_PenX, m_PenY - u, m_PenZ);
                v[1].position = Vector3f(m_PenX + w, m_PenY - u, m_PenZ);
                v[2].position = Vector3f(m_PenX + w, m_PenY, m_PenZ);
                v[3].position = Vector3f(m_PenX, m_PenY, m_PenZ);
                v[0].uv0 = Vector2f(r.x, r.y + r.height);
                v[1].uv0 = Vector2f(r.x + r.width, r.y + r.height);
                v[2].uv0 = Vector2f(r.x + r.width, r.y);
                v[3].uv0 = Vector2f(r.x, r.y);
                const ColorRGBA32 color = SwappedIf(top.color, m_SwapQuadColors);
                for (int k = 0; k < 4; ++k)
                    v[k].color = color;
                AppendQuadIndices(m_Indices[top.material], uint16_t(4 * m_Index));
                m_VertexCursor += 4;
                m_CursorPositions[size_t(m_Index)] = Vector2f(m_PenX, m_PenY);
                m_Advances[size_t(m_Index)] = w;
                m_Sizes[size_t(m_Index)] = u;
                TrackWordStart();
                if (m_Settings.widthLimit > 0.0f && m_PenX + w > m_Settings.widthLimit && m_Index > m_LineStart && !WrapWord())
                    return false;
                // The next glyph is not kerned with the character before the image.
                m_PreviousChar = 0;
                ++m_Index;
                m_PenX += w;
                m_LineWidth += w;
                m_WordWidth += w;
            }
        }
        // The tag's own characters become zero-width flat quads at the pen.
        const int32_t end = std::min(tag.position + tag.length, m_Count);
        while (m_Index < end)
        {
            FlatQuad(m_PenX, m_PenX);
            m_CursorPositions[size_t(m_Index)] = Vector2f(m_PenX, m_PenY);
            m_Advances[size_t(m_Index)] = 0.0f;
            m_Sizes[size_t(m_Index)] = 0.0f;
            ++m_Index;
        }
        ++m_TagCursor;
    }
    m_Sizes[size_t(m_Index)] = float(TopSize());
    return true;
}

float TextLayout::KerningAmount(uint16_t ch) const
{
    if (m_Kerning.empty() || m_PreviousChar < 0)
        return 0.0f;
    const std::pair<uint16_t, uint16_t> key(uint16_t(m_PreviousChar), ch);
    auto found = std::lower_bound(m_Kerning.begin(), m_Kerning.end(), key,
                                  [](const KerningEntry& entry, const std::pair<uint16_t, uint16_t>& k) { return entry.first < k; });
    if (found == m_Kerning.end() || found->first != key)
        return 0.0f;
    // Pairs are measured at the font's size: -2 at size 20 is -4 at size 40.
    float factor = 1.0f;
    if (m_Settings.baseSize != 0 && TopSize() != 0 && m_FontSize != 0)
        factor = float(TopSize()) / float(m_FontSize);
    return Round(found->second * factor);
}

// Inlined into Run, their one caller: a glyph then costs no call, stack frame or reload of the
// layout's state beyond what the font's two queries force.
__attribute__((always_inline)) inline bool TextLayout::AddGlyph(uint16_t ch)
{
    const TextFormat& format = m_Top;
    Rectf vert, uv;
    bool flipped = false;
    m_Font.GetCharacterRects(ch, format.size, format.style, vert, uv, m_Settings.pixelScale, flipped, m_Settings.queryFlags);
    const float advance = Round(m_Font.GetCharacterAdvance(ch, format.size, format.style, m_Settings.queryFlags, m_Settings.pixelScale));
    m_Advances[size_t(m_Index)] = advance;
    // A character with nothing to draw still gets a quad, flat and as wide as its advance.
    if (vert.width == 0.0f)
    {
        vert.width = advance;
        vert.height = 0.0f;
    }
    // Font rectangles count y upwards, the layout downwards: y 12 with height -15 gives top -12
    // and bottom 3.
    float top = -vert.y, bottom = -(vert.y + vert.height), left = vert.x, right = vert.x + vert.width;
    const float s = m_Settings.pixelScale;
    if (m_Settings.pixelCorrect)
    {
        top = std::floor(-vert.y * s + 0.5f) / s;
        bottom = std::floor(0.5f - (vert.y + vert.height) * s) / s;
        left = std::floor(vert.x * s + 0.5f) / s;
        right = std::floor((vert.x + vert.width) * s + 0.5f) / s;
    }
    // Kerning moves the pen before the glyph is placed, so it shifts this glyph and those after
    // it.
    const float kern = m_Kerning.empty() ? 0.0f : KerningAmount(ch);
    m_PenX += kern;
    m_LineWidth += kern;
    m_WordWidth += kern;
    if (m_GrowQuads)
    {
        // Each side moves out by half a pixel, and the texture rectangle by half a texel to match.
        // The sign keeps the growth outward for a mirrored rectangle: with a negative width, x
        // rises and the width falls.
        const float half = 0.5f / s;
        top -= half;
        bottom += half;
        left -= half;
        right += half;
        // sign x (0.5 / size) is exactly 0.5 x sign / size: sign is -1, 0 or 1.
        const float signU = Sign(uv.width), signV = Sign(uv.height);
        uv.x -= signU * m_HalfTexelU;
        uv.width += signU * m_TexelU;
        uv.y -= signV * m_HalfTexelV;
        uv.height += signV * m_TexelV;
    }
    UIVertex* v = &m_Vertices[size_t(m_VertexCursor)];
    v[0].position = Vector3f(m_PenX + left, m_PenY + top, m_PenZ);
    v[1].position = Vector3f(m_PenX + right, m_PenY + top, m_PenZ);
    v[2].position = Vector3f(m_PenX + right, m_PenY + bottom, m_PenZ);
    v[3].position = Vector3f(m_PenX + left, m_PenY + bottom, m_PenZ);
    v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
    v[3].uv0 = Vector2f(uv.x, uv.y);
    v[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
    v[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
    // A flipped glyph lies on its side in the texture: with two opposite corners exchanged, the
    // quad's horizontal edges run along v.
    if (flipped)
        std::swap(v[0].uv0, v[2].uv0);
    const ColorRGBA32 color = SwappedIf(format.color, m_SwapGlyphColors);
    for (int k = 0; k < 4; ++k)
        v[k].color = color;
    m_VertexCursor += 4;
    AppendQuadIndices(m_Indices[format.material], uint16_t(4 * m_Index));
    TrackWordStart();
    // A character alone on its line stays there however wide it is.
    if (m_Settings.widthLimit > 0.0f && m_PenX + advance > m_Settings.widthLimit && m_Index > m_LineStart && !WrapWord())
        return false;
    // The pen moves past the glyph only after the width test, because WrapWord shifts it from the
    // glyph's start.
    m_PreviousChar = ch;
    m_PenX += advance;
    m_LineWidth += advance;
    m_WordWidth += advance;
    return true;
}

float TextLayout::SpaceAdvance(int32_t size, uint32_t style)
{
    // The font is asked again only when size or style differs; the size of -1 set in Prepare
    // forces the first question.
    if (size != m_SpaceSize || style != m_SpaceStyle)
    {
        m_SpaceAtSize = Round(m_Font.GetCharacterAdvance(kSpace, size, style, nullptr, m_Settings.pixelScale));
        m_SpaceSize = size;
        m_SpaceStyle = style;
    }
    return m_SpaceAtSize;
}

__attribute__((always_inline)) inline void TextLayout::AddSpace()
{
    const TextFormat& format = m_Top;
    const float advance = SpaceAdvance(format.size, format.style);
    FlatQuad(m_PenX, m_PenX + advance);
    m_Advances[size_t(m_Index)] = advance;
    // Only the first space of a run marks the end of the word before it, so a wrap aligns the line
    // without its trailing spaces. A space does not wrap: it may hang over the limit.
    if (m_SpaceRun++ == 0)
        m_PreviousWordEnd = m_Index - 1;
    m_LineWidth += advance;
    m_PenX += advance;
    m_WordWidth = 0.0f;
}

bool TextLayout::AddTab()
{
    if (m_SpaceRun++ == 0)
        m_PreviousWordEnd = m_Index;
    const float tabWidth = float(m_TabWidth);
    // The next stop strictly after the pen: with tabs 20 wide, 45 goes to 60, and so does exactly
    // 40.
    const float stops = std::floor(m_PenX / tabWidth) + 1.0f;
    const float unsnapped = tabWidth * stops;
    const float s = m_Settings.pixelScale;
    const float stop = std::floor(tabWidth * stops * s + 0.5f) / s;
    m_Advances[size_t(m_Index)] = stop - m_PenX;
    m_PenX = stop;
    m_LineWidth = stop;
    m_WordWidth = 0.0f;
    FlatQuad(m_PenX, m_PenX);
    if (m_Settings.widthLimit > 0.0f && m_Settings.widthLimit < unsnapped)
        return WrapWord();
    return true;
}

// Each x and y pair moves as one two-lane sum (or two sums, one after the other): lane for lane
// the same single additions as scalar code would make, so the results are bit for bit the same.
template<int Additions>
void TextLayout::MovePositions(int32_t first, int32_t last, Vector2f a, Vector2f b)
{
    first = std::max(first, 0);
    last = std::min(last, m_Count);
    const __m128 addA = _mm_setr_ps(a.x, a.y, 0.0f, 0.0f);
    const __m128 addB = _mm_setr_ps(b.x, b.y, 0.0f, 0.0f);
    auto move = [&](float* xy) {
        // Two floats are loaded and two stored, so a vertex's z, next in memory, is not touched.
        __m128 p = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(xy));
        p = _mm_add_ps(p, addA);
        if constexpr (Additions == 2)
            p = _mm_add_ps(p, addB);
        _mm_storel_pi(reinterpret_cast<__m64*>(xy), p);
    };
    // Only characters whose four vertices are written have vertices to move.
    const int32_t withVertices = std::min(last + 1, m_VertexCursor / 4);
    UIVertex* vertices = m_Vertices.data();
    for (int32_t i = first; i < withVertices; ++i)
        for (int k = 0; k < 4; ++k)
            move(&vertices[4 * i + k].position.x);
    Vector2f* cursors = m_CursorPositions.data();
    for (int32_t i = first; i <= last; ++i)
        move(&cursors[i].x);
}

void TextLayout::MoveCharacters(int32_t first, int32_t last, float dx, float dy)
{
    MovePositions<1>(first, last, Vector2f(dx, dy), Vector2f(0.0f, 0.0f));
}

// The alignment's move along x and the line's move down in one pass. Each coordinate gets the
// same two additions as two moves would give it (x: the offset then 0, y: 0 then the offset), so
// signed zeros come out the same.
void TextLayout::PlaceLineCharacters(int32_t first, int32_t last, float dx, float dy)
{
    MovePositions<2>(first, last, Vector2f(dx, 0.0f), Vector2f(0.0f, dy));
}

float TextLayout::AlignLine(int32_t first, int32_t last) const
{
    if (first > m_Count)
        return 0.0f;
    // The result is the x that becomes 0: for a line from 0 to 80 it is 0, 40 or 80 for left,
    // centre and right. An empty line has its right edge at its left.
    float left = m_CursorPositions[size_t(first)].x;
    float right = last >= first ? m_CursorPositions[size_t(last)].x + m_Advances[size_t(last)] : left;
    // By geometry the edges are those of the first and last quads, without the last character's
    // advance, as long as those quads are written.
    if (m_Settings.alignByGeometry && last >= first && 4 * last + 1 < m_VertexCursor)
    {
        left = m_Vertices[size_t(4 * first)].position.x;
        right = m_Vertices[size_t(4 * last + 1)].position.x;
    }
    float offset = left;
    if (m_Settings.alignment == 1)
        offset = (left + right) / 2.0f;
    else if (m_Settings.alignment == 2)
        offset = right;
    return Round(offset);
}

// Closes the characters from `first` up to, not including, `end`. False means the line did not fit
// in height and was removed, and the layout must stop.
bool TextLayout::FinishLine(int32_t first, int32_t end, float alignOffset)
{
    float largest = 0.0f;
    for (int32_t i = first; i < end && i <= m_Count; ++i)
        largest = std::max(largest, m_Sizes[size_t(i)]);
    const int32_t m = int32_t(largest);
    const float h = ScaledMetric(m_Ascent, m);
    const float u = ScaledMetric(m_Descent, m);
    const float ls = ScaledMetric(m_FontLineSpacing, m);
    // Descent is negative below the baseline. With ascent 15, descent -4 and spacing 22 the
    // leading is 3; the first line moves down 15, a next one of the same size (15 + 4 + 3) x 1 =
    // 22.
    const float leading = ls - (h - u);
    const float offset = Round(m_FirstLine ? h : (h - m_PreviousDescent + leading) * m_Settings.lineSpacing);
    PlaceLineCharacters(first, end - 1, -alignOffset, offset);
    m_PenY += offset;
    m_LastLineOffset = offset;
    if (m_Settings.heightLimit < m_PenY - u)
    {
        // The text counts as not fitting in either case; when overflow is allowed the line stays
        // all the same.
        m_Complete = false;
        if (!m_Settings.allowVerticalOverflow)
        {
            // Vertices, arrays and indices are cut together: with `first` at 10, 40 vertices
            // remain and indices from 40 up go. The count drops to 9, so the arrays again hold one
            // entry more.
            m_VertexCursor = 4 * first;
            m_CursorPositions.resize_uninitialized(size_t(first));
            m_Advances.resize_uninitialized(size_t(first));
            m_Sizes.resize_uninitialized(size_t(first));
            for (dynamic_array<uint16_t>& list : m_Indices)
                list.erase(std::remove_if(list.begin(), list.end(), [first](uint16_t index) { return index >= 4 * first; }), list.end());
            m_Count = std::max(first - 1, 0);
            return false;
        }
    }
    if (m_Settings.alignByGeometry)
        for (int32_t i = first; i < end && 4 * i + 3 < m_VertexCursor; ++i)
            for (int k = 0; k < 4; ++k)
            {
                m_MinY = std::min(m_MinY, m_Vertices[size_t(4 * i + k)].position.y);
                m_MaxY = std::max(m_MaxY, m_Vertices[size_t(4 * i + k)].position.y);
            }
    else
    {
        m_MinY = std::min(m_MinY, m_PenY - h);
        m_MaxY = std::max(m_MaxY, m_PenY - u);
    }
    m_PreviousDescent = u;
    m_FirstLine = false;
    UILineInfo line;
    line.startCharIdx = first;
    line.height = int32_t(ScaledMetric(m_FontLineSpacing, m));
    line.topY = m_PenY - h;
    line.leading = leading;
    m_Lines.push_back(line);
    return true;
}

// Ends the line before the current word and carries that word down. With the word at 70, the pen
// at 95 and the limit at 100, a glyph of advance 10 wraps: the word moves left by 70 and the pen
// to 25, and the caller then adds 10.
bool TextLayout::WrapWord()
{
    if (m_WordStart == m_LineStart)
    {
        // The line's first word cannot move: it breaks before this character.
        m_WordStart = m_Index;
        m_WordStartX = m_PenX;
        m_WordWidth = 0.0f;
        m_PreviousWordEnd = m_Index - 1;
        // A break inside a word counts as not fitting, which tells best fit that the size is too
        // large.
        m_Complete = false;
    }
    const float alignOffset = AlignLine(m_LineStart, m_PreviousWordEnd);
    m_WidestLine = std::max(m_WidestLine, m_WordStartX);
    if (!FinishLine(m_LineStart, m_WordStart, alignOffset))
        return false;
    // The word was laid on the old baseline, and FinishLine moved only the characters before it,
    // so it needs the same line offset. The current character is included: its vertices are
    // already written.
    MoveCharacters(m_WordStart, m_Index, -m_WordStartX, m_LastLineOffset);
    m_LineWidth = m_WordWidth;
    m_LineStart = m_WordStart;
    m_PenX -= m_WordStartX;
    m_WordStartX = 0.0f;
    return true;
}

// The line feed belongs to the line it ends, so a line with nothing else still gets its height
// from the line feed's size. It is left out of the alignment.
bool TextLayout::NewLine()
{
    FlatQuad(m_PenX, m_PenX);
    m_Advances[size_t(m_Index)] = 0.0f;
    const float alignOffset = AlignLine(m_LineStart, m_Index - 1);
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    if (!FinishLine(m_LineStart, m_Index + 1, alignOffset))
        return false;
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_SpaceRun = 0;
    m_LineStart = m_Index + 1;
    m_WordStart = m_Index + 1;
    m_WordStartX = 0.0f;
    m_WordWidth = 0.0f;
    return true;
}

bool TextLayout::Run()
{
    while (m_Index <= m_Count)
    {
        if (m_TagCursor < m_Tags.size() && m_Tags[m_TagCursor].position <= m_Index)
        {
            if (!ProcessTags())
                return false;
            if (m_Index > m_Count)
                break;
        }
        else
            m_Sizes[size_t(m_Index)] = float(TopSize());
        // The step at m_Count is a line feed that is not in the text: it closes the last line, and
        // the text is not read there.
        const uint16_t ch = m_Index == m_Count ? kLineFeed : m_Text[m_Index];
        const float h = LineAscent();
        m_CursorPositions[size_t(m_Index)] = Vector2f(m_PenX, m_PenY - h);
        bool ok = true;
        if (ch == kTab)
            ok = AddTab();
        else if (ch == kLineFeed)
            ok = NewLine();
        else if (ch == kSpace)
            AddSpace();
        else
            ok = AddGlyph(ch);
        if (!ok)
        {
            m_Complete = false;
            return false;
        }
        ++m_Index;
    }
    // False also when the text was laid out to its end but a word was broken or the height limit
    // passed.
    return m_Complete;
}

Rectf TextLayout::GetBounds() const
{
    const float minY = m_MinY == FLT_MAX ? 0.0f : Round(m_MinY);
    const float height = Round(m_MaxY) - minY;
    const float width = Round(m_WidestLine);
    // Alignment placed the lines around 0, so a width of 80 starts at 0, -40 or -80 for left,
    // centre and right.
    float x = 0.0f;
    if (m_Settings.alignment == 1)
        x = -Round(width / 2.0f);
    else if (m_Settings.alignment == 2)
        x = -width;
    return Rectf(x, minY, width, height);
}
