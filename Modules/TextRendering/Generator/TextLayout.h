#pragma once
// One generation of text: rich-text tags, formats, glyph quads, tabs, kerning, word wrapping,
// alignment, line placement and up to eight materials, written into a caller's vertex array with
// one quad per character (flat quads for spaces, tabs, line feeds and tag characters, so that
// vertex groups stay aligned with character indices). Main thread only.
#include <cfloat>
#include <cstdint>
#include "Modules/TextRendering/Generator/RichTextTags.h"
#include "Modules/TextRendering/Generator/UIVertex.h"
#include "Modules/TextRendering/TextFormatChange.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Rectf.h"

class TextFontSource;

const int32_t kMaxTextMaterials = 8;
// Every index of a text must fit 16 bits: 4 vertices per character and the final line feed.
const int32_t kMaxLaidOutCharacters = 16382;

struct TextLayoutSettings
{
    int32_t baseSize = 0;          // the request's size, or the font's when 0
    float scale = 1.0f;
    float sizeTagMultiplier = 1.0f;
    int32_t alignment = 0;         // 0 left, 1 centre, 2 right
    float widthLimit = 0.0f;       // 0 or less: no wrapping
    float heightLimit = FLT_MAX;
    bool richText = false;
    bool pixelCorrect = false;
    float pixelScale = 1.0f;
    uint32_t style = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t tabSize = 4;           // in spaces
    float lineSpacing = 1.0f;
    bool convertColors = true;     // to the device's byte order
    bool allowVerticalOverflow = false;
    bool alignByGeometry = false;
    // Receives the font's query bits (1 another size of a static font, 2 a style); may be null.
    uint32_t* queryFlags = nullptr;
};

class TextLayout
{
public:
    TextLayout(TextFontSource& font, const uint16_t* text, int32_t length, const TextLayoutSettings& settings,
               dynamic_array<UIVertex>& vertices);

    void Prepare();
    // False when a line did not fit the height limit or a word had to be broken.
    bool Run();
    Rectf GetBounds() const;

    int32_t GetCharacterCount() const { return m_Count; }
    int32_t GetVerticesWritten() const { return m_VertexCursor; }
    int32_t GetMaterialCount() const { return m_MaterialCount; }
    const dynamic_array<uint16_t>& GetIndices(int32_t material) const { return m_Indices[material]; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const dynamic_array<float>& GetAdvances() const { return m_Advances; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    const RichTextTagList& GetTags() const { return m_Tags; }
    bool IsComplete() const { return m_Complete; }

private:
    float Round(float v) const;
    int32_t TopSize() const;
    float ScaledMetric(float value, int32_t size) const;
    float LineAscent();
    bool ProcessTags();
    void FlatQuad(float x0, float x1);
    bool AddGlyph(uint16_t ch);
    void AddSpace();
    bool AddTab();
    bool NewLine();
    bool WrapWord();
    // How far the line's characters move left to be aligned; FinishLine moves them by it.
    float AlignLine(int32_t first, int32_t last) const;
    bool FinishLine(int32_t first, int32_t end, float alignOffset);
    void MoveCharacters(int32_t first, int32_t last, float dx, float dy);
    void PlaceLineCharacters(int32_t first, int32_t last, float dx, float dy);
    template<int Additions>
    void MovePositions(int32_t first, int32_t last, Vector2f a, Vector2f b);
    float SpaceAdvance(int32_t size, uint32_t style);
    void TrackWordStart();
    float KerningAmount(uint16_t ch) const;

    TextFontSource& m_Font;
    const uint16_t* m_Text;
    int32_t m_Length;
    TextLayoutSettings m_Settings;
    dynamic_array<UIVertex>& m_Vertices;

    RichTextTagList m_Tags = RichTextTagList(kMemTempAlloc);
    size_t m_TagCursor = 0;
    dynamic_array<uint16_t> m_Indices[kMaxTextMaterials];
    dynamic_array<TextFormat> m_Formats = dynamic_array<TextFormat>(kMemTempAlloc);
    TextFormat m_Top;               // m_Formats.back(), read for every character
    dynamic_array<KerningEntry> m_Kerning = dynamic_array<KerningEntry>(kMemTempAlloc);
    dynamic_array<Vector2f> m_CursorPositions = dynamic_array<Vector2f>(kMemTempAlloc);
    dynamic_array<float> m_Advances = dynamic_array<float>(kMemTempAlloc);
    dynamic_array<float> m_Sizes = dynamic_array<float>(kMemTempAlloc);
    dynamic_array<UILineInfo> m_Lines = dynamic_array<UILineInfo>(kMemTempAlloc);

    float m_PenX = 0.0f, m_PenY = 0.0f, m_PenZ = 0.0f;
    int32_t m_Index = 0;
    int32_t m_PreviousChar = -1;
    int32_t m_LineStart = 0;
    int32_t m_WordStart = 0;
    float m_WordStartX = 0.0f;
    int32_t m_PreviousWordEnd = -1;
    int32_t m_SpaceRun = 0;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_WidestLine = 0.0f;
    float m_PreviousDescent = 0.0f;
    float m_MinY = FLT_MAX;
    float m_MaxY = 0.0f;
    int32_t m_MaterialCount = 1;
    int32_t m_Count = 0;
    int32_t m_VertexCursor = 0;
    float m_SpaceAdvance = 4.0f;
    int32_t m_TabWidth = 16;
    bool m_Complete = true;
    bool m_FirstLine = true;
    float m_LastLineOffset = 0.0f;

    // The font's answers that cannot change once Prepare has put the text into its texture.
    int32_t m_FontSize = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    float m_FontLineSpacing = 0.0f;
    bool m_GrowQuads = false;       // no padding around glyphs in an existing texture
    float m_HalfTexelU = 0.0f, m_TexelU = 0.0f;
    float m_HalfTexelV = 0.0f, m_TexelV = 0.0f;
    bool m_SwapGlyphColors = false; // glyphs follow the settings, quads always convert
    bool m_SwapQuadColors = false;
    int32_t m_LineAscentSize = -1;  // the top size m_LineAscent was scaled for
    float m_LineAscent = 0.0f;
    int32_t m_SpaceSize = -1;       // the size and style m_SpaceAtSize was asked for
    uint32_t m_SpaceStyle = 0;
    float m_SpaceAtSize = 0.0f;
};
