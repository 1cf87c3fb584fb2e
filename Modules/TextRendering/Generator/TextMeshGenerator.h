#pragma once
// The cache of generated texts: one entry (layout, rectangle, cursor positions and a hidden mesh)
// per distinct request, aged out after 6 unused frames. Main thread only.
#include <cstdint>
#include "Runtime/Core/Encoding/UTF16String.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Modules/TextRendering/Generator/UIVertex.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/PPtr.h"

class Font;
class Mesh;
class TextFontSource;
class TextLayout;

const int32_t kTextAnchorAny = 9;
const int32_t kTextAlignmentFromAnchor = 3;

struct TextMeshRequest
{
    UTF16String text{kMemFont};
    int32_t anchor = 0;
    int32_t alignment = 0;
    bool richText = true;
    bool pixelCorrect = false;
    float widthLimit = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    float pixelScale = 1.0f;
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t size = 0;
    int32_t style = 0;
};

class TextMeshGenerator
{
public:
    // The entry for the request, generated on a miss; a null font means the built-in font; null
    // when there is no font at all. `source` lays out in place of the font's own (tests).
    static TextMeshGenerator* Get(const TextMeshRequest& request, Font* font, TextFontSource* source = nullptr);
    // Destroys every entry unused for 6 frames or more.
    static void GarbageCollect();
    // Destroys every entry; inside a Get (a font rebuilt while a text is laid out) the flush waits
    // until the outermost Get returns.
    static void Flush();
    static size_t GetCacheSize();
    // The mesh of a finished layout: position, colour and uv0 of the vertices written, one
    // sub-mesh per material in use with its triangles, and the layout's bounds. The mesh comes
    // created or cleared.
    static void BuildMesh(Mesh& mesh, const TextLayout& layout, const dynamic_array<UIVertex>& vertices);

    Vector2f GetCursorPosition(const Rectf& rect, int32_t index) const;
    int32_t GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;

    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetRect() const { return m_Rect; }
    int32_t GetAnchor() const { return m_Request.anchor; }
    // The font the text was laid out with (the built-in font for a request without one).
    InstanceID GetFontInstanceID() const { return m_Font; }
    bool IsPixelCorrect() const { return m_Request.pixelCorrect; }
    const TextMeshRequest& GetRequest() const { return m_Request; }
    int32_t GetLastUsedFrame() const { return m_LastUsedFrame; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }

    TextMeshGenerator(const TextMeshRequest& request, InstanceID font);
    ~TextMeshGenerator();

private:
    static void FlushExcept(TextMeshGenerator* kept);
    bool Matches(const TextMeshRequest& request, const UTF16String& text, InstanceID font) const;
    void Generate(TextFontSource& source);
    Vector2f BasePoint(const Rectf& rect) const;

    TextMeshRequest m_Request;
    InstanceID m_Font;
    Mesh* m_Mesh = nullptr;
    Rectf m_Rect;
    float m_LineSpacingMetric = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_LastUsedFrame = 0;
    // The index's key and the entry's place in the cache's order.
    uint64_t m_Hash = 0;
    uint64_t m_Sequence = 0;
    dynamic_array<Vector2f> m_CursorPositions = dynamic_array<Vector2f>(kMemFont);
};
