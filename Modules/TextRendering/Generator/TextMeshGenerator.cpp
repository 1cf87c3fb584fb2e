/*
 * Turns a text request into a mesh with cursor positions and keeps the result for later requests
 * with the same settings. Get normalises the request, looks it up by hash and, on a miss, has
 * Generate run a TextLayout, whose output BuildMesh copies into the entry's mesh. Entries belong
 * to the cache list, and the hash index holds plain pointers to the same entries, so both must
 * change together. A flush that arrives during a layout is put off until the outermost Get has
 * stored its entry. BasePoint places the finished text in a rectangle, and both cursor queries
 * build on it.
 */
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include "Runtime/Memory/STLAllocator.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Generator/TextFontSource.h"
#include "Modules/TextRendering/Generator/TextLayout.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// Hidden and never saved.
const uint32_t kGeneratedMeshHideFlags = 61;
// BuildMesh sizes the vertex stream with this mask and WriteTextVertices marks the same channels
// dirty, so a channel added to one must be handled by the other.
const uint32_t kTextVertexChannels = (1u << 0) | (1u << 2) | (1u << 3);
// 65532 is 4 vertices for each of 16383 quads: the 16382 characters of kMaxLaidOutCharacters and
// the final line feed. The highest index, 65531, still fits 16 bits.
const int32_t kMaxGeneratorVertices = 0xFFFC;
// An entry last used in frame 10 survives a collection in frame 15 and goes in frame 16.
const int32_t kUnusedFramesBeforeRemoval = 6;

// Owns the entries, in order of creation; a pointer returned by Get is valid until GarbageCollect
// or a flush deletes its entry.
dynamic_array<TextMeshGenerator*>* s_Cache = nullptr;
// The entries by a hash of every compared field but anchor and alignment (which "any anchor"
// requests leave out): a lookup compares only the entries of its hash, earliest first, as the
// scan in cache order would find them.
typedef std::unordered_multimap<uint64_t, TextMeshGenerator*, std::hash<uint64_t>, std::equal_to<uint64_t>,
                                stl_allocator<std::pair<const uint64_t, TextMeshGenerator*>, kMemFont>>
    GeneratorIndex;
GeneratorIndex* s_Index = nullptr;
// Grows with each stored entry, so that Get can pick the earliest match without relying on the
// index's order among equal hashes.
uint64_t s_NextSequence = 0;
// Number of layouts in progress. Above zero, Flush deletes nothing and sets s_FlushDeferred.
int32_t s_GetNesting = 0;
bool s_FlushDeferred = false;

GeneratorIndex& Index()
{
    if (s_Index == nullptr)
        s_Index = TOVAN_NEW(GeneratorIndex, kMemFont)();
    return *s_Index;
}

// The result depends on the order of the calls, so swapping the values of two fields gives another
// hash.
uint64_t Mix(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash;
}

// The bit pattern keeps fractions apart: converted to integers, 1.25 and 1.5 would both become 1.
uint64_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// May mix in only what Matches insists on; a field hashed but not compared would send matching
// requests to different buckets. The text is a separate parameter because Get hashes before it has
// copied the text into the key.
uint64_t RequestHash(const TextMeshRequest& r, const UTF16String& text, InstanceID font)
{
    uint64_t hash = uint64_t(uint32_t(font));
    hash = Mix(hash, FloatBits(r.widthLimit));
    hash = Mix(hash, FloatBits(r.tabSize));
    hash = Mix(hash, FloatBits(r.lineSpacing));
    hash = Mix(hash, FloatBits(r.pixelScale));
    // Size fills the low 32 bits and style the high 32. The step through uint32_t keeps a negative
    // size from spreading its sign bits over the style.
    hash = Mix(hash, uint64_t(uint32_t(r.size)) | (uint64_t(uint32_t(r.style)) << 32));
    hash = Mix(hash, (r.richText ? 1u : 0u) | (r.pixelCorrect ? 2u : 0u));
    hash = Mix(hash, uint64_t(r.color.r) | (uint64_t(r.color.g) << 8) | (uint64_t(r.color.b) << 16) | (uint64_t(r.color.a) << 24));
    for (int32_t i = 0; i < text.GetLength(); ++i)
        hash = Mix(hash, text.GetText()[i]);
    return hash;
}

// Different entries can share a hash, so the pointer decides which one is erased. Call it before
// deleting the entry, whose m_Hash the callers pass in; otherwise the index keeps a dangling
// pointer that the next lookup would follow.
void Unindex(TextMeshGenerator* entry, uint64_t hash)
{
    if (s_Index == nullptr)
        return;
    auto range = s_Index->equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == entry)
        {
            // Erasing invalidates the iterator, so the loop must end here; an entry is indexed
            // once.
            s_Index->erase(it);
            return;
        }
}

dynamic_array<TextMeshGenerator*>& Cache()
{
    if (s_Cache == nullptr)
        s_Cache = TOVAN_NEW(dynamic_array<TextMeshGenerator*>, kMemFont)(kMemFont);
    return *s_Cache;
}

bool SameText(const UTF16String& a, const UTF16String& b)
{
    // Lengths are compared first, so memcmp reads no further than either text, and two empty texts
    // are equal without their pointers being touched. Each UTF-16 unit takes 2 bytes.
    return a.GetLength() == b.GetLength() && (a.GetLength() == 0 || std::memcmp(a.GetText(), b.GetText(), size_t(a.GetLength()) * 2) == 0);
}

bool SameColor(ColorRGBA32 a, ColorRGBA32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool HasChannelFormat(const VertexData& data, int channel, uint8_t format, uint8_t dimension)
{
    return data.GetChannel(channel).format == format && data.GetChannel(channel).dimension == dimension && data.GetChannelPointer(channel) != nullptr;
}

// Position, colour and uv0 of each vertex copied once, straight into the mesh's freshly sized
// vertex stream, with the state the three channel setters would leave: the colours as given, then
// put into the device's byte order. False, with nothing written, for a layout that is not the
// usual float positions, byte colours and two-float coordinates.
static_assert(offsetof(UIVertex, uv0) == offsetof(UIVertex, color) + 4 && offsetof(UIVertex, color) + 16 <= sizeof(UIVertex),
              "a vertex's colour and uv0 are copied as one block");
bool WriteTextVertices(Mesh& mesh, const UIVertex* vertices, uint32_t count)
{
    // All checks come before the writable access, so a refusal leaves the mesh as it was and
    // BuildMesh can go through the channel setters instead. A count of zero takes that route too.
    if (count == 0 || !HasChannelFormat(mesh.GetVertexData(), kShaderChannelVertex, kChannelFormatFloat, 3) ||
        !HasChannelFormat(mesh.GetVertexData(), kShaderChannelColor, kChannelFormatColor, 4) ||
        !HasChannelFormat(mesh.GetVertexData(), kShaderChannelTexCoord0, kChannelFormatFloat, 2))
        return false;
    VertexData& data = mesh.GetWritableVertexData();
    uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex);
    uint8_t* colors = data.GetChannelPointer(kShaderChannelColor);
    uint8_t* uvs = data.GetChannelPointer(kShaderChannelTexCoord0);
    const size_t positionStride = data.GetChannelStride(kShaderChannelVertex);
    const size_t colorStride = data.GetChannelStride(kShaderChannelColor);
    const size_t uvStride = data.GetChannelStride(kShaderChannelTexCoord0);
    // Shared by both loops: after the packed copy the second loop has just the last vertex left,
    // and for any other stride or offset it starts at 0 and copies them all.
    uint32_t i = 0;
    // The usual stream holds position, colour and uv0 packed in 24 bytes, and a vertex's colour and
    // uv0 lie side by side: two 16-byte copies a vertex, the second overwriting the first's 4 extra
    // bytes and leaving 4 over the next vertex's position, which its own copy overwrites (the last
    // vertex is copied exactly).
    if (positionStride == 24 && colorStride == 24 && uvStride == 24 && colors == positions + 12 && uvs == positions + 16)
        for (; i + 1 < count; ++i)
        {
            const uint8_t* in = reinterpret_cast<const uint8_t*>(vertices + i);
            std::memcpy(positions + 24 * size_t(i), in + offsetof(UIVertex, position), 16);
            std::memcpy(positions + 24 * size_t(i) + 12, in + offsetof(UIVertex, color), 16);
        }
    for (; i < count; ++i)
    {
        std::memcpy(positions + i * positionStride, &vertices[i].position, sizeof(Vector3f));
        std::memcpy(colors + i * colorStride, &vertices[i].color, sizeof(ColorRGBA32));
        std::memcpy(uvs + i * uvStride, &vertices[i].uv0, sizeof(Vector2f));
    }
    mesh.RestoreColorOrderIfSwapped(false);
    mesh.SetColorOrder(true);
    // The bytes went in past the channel setters, so the mesh has to be told here which channels
    // changed.
    mesh.SetChannelsDirty(kTextVertexChannels, false);
    return true;
}

// Halves go up for either sign: 2.5 gives 3 and -2.5 gives -2, so moving a text by whole pixels
// does not change how it rounds.
float RoundIf(bool pixelCorrect, float v)
{
    return pixelCorrect ? std::floor(v + 0.5f) : v;
}
} // namespace

TextMeshGenerator::TextMeshGenerator(const TextMeshRequest& request, InstanceID font) : m_Request(request), m_Font(font)
{
}

// The entry owns its mesh, so a mesh taken from an entry must not be used once that entry is
// flushed or collected. The pointer is null if the mesh could not be created.
TextMeshGenerator::~TextMeshGenerator()
{
    if (m_Mesh != nullptr)
        DestroySingleObject(m_Mesh);
}

// Compares against the stored request, which Get normalised before saving, so the request passed
// in must have been normalised the same way. Floats must be exactly equal.
bool TextMeshGenerator::Matches(const TextMeshRequest& r, const UTF16String& text, InstanceID font) const
{
    const TextMeshRequest& e = m_Request;
    if (m_Font != font)
        return false;
    // A request for any anchor accepts an entry whatever its anchor and alignment; several entries
    // may then match, and Get takes the oldest.
    if (r.anchor != kTextAnchorAny && (e.anchor != r.anchor || e.alignment != r.alignment))
        return false;
    return e.widthLimit == r.widthLimit && e.tabSize == r.tabSize && e.lineSpacing == r.lineSpacing && e.pixelScale == r.pixelScale &&
           e.size == r.size && e.style == r.style && e.richText == r.richText && e.pixelCorrect == r.pixelCorrect && SameColor(e.color, r.color) &&
           SameText(e.text, text);
}

// Returns an entry owned by the cache, or null when there is neither a font nor a source. With a
// source given, the text is laid out from it and the font supplies just the ID in the key. Callers
// should ask again each frame they use the text, since a hit is also what keeps the entry from
// being collected.
TextMeshGenerator* TextMeshGenerator::Get(const TextMeshRequest& original, Font* font, TextFontSource* source)
{
    if (font == nullptr)
        font = GetBuiltinFont();
    if (font == nullptr && source == nullptr)
        return nullptr;
    // The key's fields without the text, which is compared where it is: a hit copies nothing.
    TextMeshRequest request;
    request.anchor = original.anchor;
    request.alignment = original.alignment;
    request.richText = original.richText;
    request.pixelCorrect = original.pixelCorrect;
    request.widthLimit = original.widthLimit;
    request.tabSize = original.tabSize;
    request.lineSpacing = original.lineSpacing;
    request.pixelScale = original.pixelScale;
    request.color = original.color;
    request.size = original.size;
    request.style = original.style;
    const bool dynamic = source != nullptr ? source->IsDynamic() : font->IsDynamic();
    bool droppedOverride = false;
    // Sizes above the maximum are capped before hashing, so that oversized requests share one
    // entry.
    if (dynamic)
        request.size = std::min(request.size, kMaxFontSize);
    else
    {
        // For a static font, size and style are cleared, so requests that differ only in these
        // share an entry. The flag remembers this for the warning, which is given on a miss alone;
        // a cached text does not repeat it every frame.
        droppedOverride = request.size != 0 || request.style != 0;
        request.size = 0;
        request.style = 0;
    }
    // Anchors run row by row, three to a row, so the remainder is the column: anchor 5 gives 2,
    // right, and anchor 7 gives 1, centre.
    if (request.alignment == kTextAlignmentFromAnchor && request.anchor >= 0 && request.anchor <= 8)
        request.alignment = request.anchor % 3;
    const InstanceID fontID = font != nullptr ? font->GetInstanceID() : kInstanceIDNone;
    const int32_t frame = GetCurrentFontFrame();
    // Must follow the adjustments above, because the stored entry keeps this hash for its later
    // removal from the index.
    const uint64_t hash = RequestHash(request, original.text, fontID);
    TextMeshGenerator* found = nullptr;
    auto range = Index().equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->Matches(request, original.text, fontID) && (found == nullptr || it->second->m_Sequence < found->m_Sequence))
            found = it->second;
    if (found != nullptr)
    {
        found->m_LastUsedFrame = frame;
        return found;
    }
    if (droppedOverride)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    // The stored entry needs a definite anchor for BasePoint. The hash stays valid because it
    // leaves the anchor out.
    if (request.anchor == kTextAnchorAny)
        request.anchor = 0;
    request.text = original.text;
    TextMeshGenerator* entry = TOVAN_NEW(TextMeshGenerator, kMemFont)(request, fontID);
    // A font rebuilt while this text is laid out flushes the cache: the flush waits until the
    // outermost request returns, so that no entry a caller holds goes away under it.
    auto generate = [&] {
        ++s_GetNesting;
        if (source != nullptr)
            entry->Generate(*source);
        else
        {
            // The font cannot be null here: without a source, a null font has already returned.
            FontTextSource fontSource(font->GetImpl());
            entry->Generate(fontSource);
        }
        --s_GetNesting;
    };
    generate();
    entry->m_LastUsedFrame = frame;
    entry->m_Hash = hash;
    entry->m_Sequence = s_NextSequence++;
    // Stored only after its layout, so a Get called during that layout cannot find a half-built
    // entry.
    Cache().push_back(entry);
    Index().insert({hash, entry});
    // A nested Get sees a nesting above zero and leaves the deferred flush to the outermost one.
    if (s_GetNesting == 0 && s_FlushDeferred)
    {
        // The texture was rebuilt while this text was laid out: the other entries go, and this
        // one is laid out again on the rebuilt texture (whose characters are all in place now).
        s_FlushDeferred = false;
        FlushExcept(entry);
        generate();
        // Drops any flush the second layout asked for; a flag left set would make the next miss
        // empty the cache again.
        s_FlushDeferred = false;
    }
    return entry;
}

// Can run twice on one entry, when the font's texture was rebuilt during the first layout; it then
// refills the same Mesh object and replaces the metrics and cursor positions.
void TextMeshGenerator::Generate(TextFontSource& source)
{
    const int32_t length = m_Request.text.GetLength();
    // One quad per character and one for the final line feed: 5 characters need 24 vertices.
    dynamic_array<UIVertex> vertices(size_t(4) * (size_t(length) + 1), kMemTempAlloc);
    TextLayoutSettings settings;
    settings.baseSize = m_Request.size;
    // Also brings an alignment that Get could not derive from the anchor into the range the layout
    // knows.
    settings.alignment = std::clamp(m_Request.alignment, 0, 2);
    settings.widthLimit = m_Request.widthLimit;
    settings.heightLimit = FLT_MAX;
    settings.richText = m_Request.richText;
    settings.pixelCorrect = m_Request.pixelCorrect;
    settings.pixelScale = m_Request.pixelScale;
    settings.style = uint32_t(m_Request.style);
    settings.color = m_Request.color;
    // Clamped before the cast because converting a float outside the integer's range is undefined;
    // infinities and NaN become 0.
    settings.tabSize = std::isfinite(m_Request.tabSize) ? int32_t(std::clamp(m_Request.tabSize, -1e6f, 1e6f)) : 0;
    settings.lineSpacing = m_Request.lineSpacing;
    settings.convertColors = true;
    TextLayout layout(source, m_Request.text.GetText(), length, settings, vertices);
    layout.Prepare();
    // The result can be ignored: with no real height limit, false would just mean that a word had
    // to be broken, and the text is used all the same.
    static_cast<void>(layout.Run());
    m_Rect = layout.GetBounds();
    // Copied now because the source may live only as long as this call, while
    // GetCursorIndexAtPosition needs both numbers later.
    m_FontSize = source.GetFontSize();
    m_LineSpacingMetric = source.GetLineSpacing();

    if (m_Mesh == nullptr)
    {
        m_Mesh = NewObject<Mesh>(kMemFont);
        if (m_Mesh == nullptr)
            return;
        m_Mesh->SetHideFlags(kGeneratedMeshHideFlags);
    }
    else
        m_Mesh->Clear(false);
    BuildMesh(*m_Mesh, layout, vertices);
    // Copied because the layout's own array is temporary and dies with it.
    m_CursorPositions.assign(layout.GetCursorPositions().begin(), layout.GetCursorPositions().end());
}

void TextMeshGenerator::BuildMesh(Mesh& mesh, const TextLayout& layout, const dynamic_array<UIVertex>& vertices)
{
    const uint32_t count = uint32_t(std::min(layout.GetVerticesWritten(), kMaxGeneratorVertices));
    mesh.ResizeVertices(count, kTextVertexChannels);
    if (!WriteTextVertices(mesh, vertices.data(), count))
    {
        // Slower route for other vertex layouts: the interleaved vertices are split into one array
        // per channel, as the setters expect.
        dynamic_array<Vector3f> positions(count, kMemTempAlloc);
        dynamic_array<ColorRGBA32> colors(count, kMemTempAlloc);
        dynamic_array<Vector2f> uvs(count, kMemTempAlloc);
        for (uint32_t i = 0; i < count; ++i)
        {
            positions[i] = vertices[i].position;
            colors[i] = vertices[i].color;
            uvs[i] = vertices[i].uv0;
        }
        mesh.SetVertices(positions.data(), count);
        mesh.SetColors32(colors.data(), count);
        mesh.SetUVs(0, uvs.data(), count);
    }
    mesh.SetSubMeshCount(uint32_t(layout.GetMaterialCount()), false);
    // A material without indices keeps its empty submesh, so submesh numbers stay equal to
    // material numbers.
    for (int32_t material = 0; material < layout.GetMaterialCount(); ++material)
    {
        const dynamic_array<uint16_t>& indices = layout.GetIndices(material);
        if (!indices.empty())
            static_cast<void>(mesh.SetIndices16(indices.data(), uint32_t(indices.size()), uint32_t(material), kMeshTopologyTriangles, false));
    }
    const Rectf rect = layout.GetBounds();
    AABB bounds;
    // Centre and half size: a rectangle from x 10 with width 40 gives centre 30 and extent 20. The
    // text is flat, so z has no extent.
    bounds.m_Center = Vector3f(rect.x + rect.width / 2.0f, rect.y + rect.height / 2.0f, 0.0f);
    bounds.m_Extent = Vector3f(rect.width / 2.0f, rect.height / 2.0f, 0.0f);
    mesh.SetBounds(bounds);
}

void TextMeshGenerator::GarbageCollect()
{
    if (s_Cache == nullptr)
        return;
    const int32_t frame = GetCurrentFontFrame();
    dynamic_array<TextMeshGenerator*>& cache = *s_Cache;
    // Runs backwards because erase shifts the later entries down; those have been checked already.
    for (size_t i = cache.size(); i-- > 0;)
    {
        if (frame - cache[i]->m_LastUsedFrame >= kUnusedFramesBeforeRemoval)
        {
            Unindex(cache[i], cache[i]->m_Hash);
            TOVAN_DELETE(cache[i], kMemFont);
            cache.erase(cache.begin() + i);
        }
    }
}

// Removes entries from the index one by one, since the kept entry's place there must survive. A
// null argument empties the cache.
void TextMeshGenerator::FlushExcept(TextMeshGenerator* kept)
{
    dynamic_array<TextMeshGenerator*>& cache = Cache();
    for (TextMeshGenerator* entry : cache)
        if (entry != kept)
        {
            Unindex(entry, entry->m_Hash);
            TOVAN_DELETE(entry, kMemFont);
        }
    cache.clear();
    if (kept != nullptr)
        cache.push_back(kept);
}

void TextMeshGenerator::Flush()
{
    if (s_GetNesting > 0)
    {
        s_FlushDeferred = true;
        return;
    }
    if (s_Cache == nullptr)
        return;
    // The list holds deleted pointers until it is cleared below, and the index until its own
    // clear; nothing may look up an entry in between.
    for (TextMeshGenerator* entry : *s_Cache)
        TOVAN_DELETE(entry, kMemFont);
    s_Cache->clear_dealloc();
    if (s_Index != nullptr)
        s_Index->clear();
}

size_t TextMeshGenerator::GetCacheSize()
{
    return s_Cache != nullptr ? s_Cache->size() : 0;
}

// The point in the rectangle to which the text's coordinates are added. Only the text's height is
// needed, as the layout has already aligned the lines horizontally. For y 10, height 100 and a
// text 20 high, the middle row gives (100 + 20 - 20) / 2 = 50 and the bottom row 100 + 10 - 20 =
// 90.
Vector2f TextMeshGenerator::BasePoint(const Rectf& r) const
{
    const float H = m_Rect.height;
    float x = r.x, y = r.y;
    switch (m_Request.anchor)
    {
        case 1: x = r.x + r.width / 2.0f; break;
        case 2: x = r.x + r.width; break;
        case 3: y = (r.height + 2.0f * r.y - H) / 2.0f; break;
        case 4: x = r.x + r.width / 2.0f; y = (r.height + 2.0f * r.y - H) / 2.0f; break;
        case 5: x = r.x + r.width; y = (r.height + 2.0f * r.y - H) / 2.0f; break;
        case 6: y = r.height + r.y - H; break;
        case 7: x = (2.0f * r.x + r.width) / 2.0f; y = r.height + r.y - H; break;
        case 8: x = r.x + r.width; y = r.height + r.y - H; break;
        default: break;
    }
    return Vector2f(RoundIf(m_Request.pixelCorrect, x), RoundIf(m_Request.pixelCorrect, y));
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int32_t index) const
{
    // An index equal to the length is valid and means the place after the last character.
    int32_t clamped = std::clamp(index, 0, m_Request.text.GetLength());
    // Index 16382 needs 65532 and passes; 16383 needs 65536 and is brought back to the last
    // character that is laid out.
    if (int64_t(clamped) * 4 + 4 > 0xFFFF)
        clamped = kMaxLaidOutCharacters;
    // Without any positions this becomes -1, and the base point is returned.
    clamped = std::min(clamped, int32_t(m_CursorPositions.size()) - 1);
    const Vector2f base = BasePoint(rect);
    if (clamped < 0)
        return base;
    return Vector2f(base.x + m_CursorPositions[size_t(clamped)].x, base.y + m_CursorPositions[size_t(clamped)].y);
}

// Binary search that relies on the positions being ordered by line and, within a line, from left
// to right. The line is decided first, then the character whose borders lie halfway to its
// neighbours.
int32_t TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f base = BasePoint(rect);
    const float x = point.x - base.x, y = point.y - base.y;
    float lineHeight = m_LineSpacingMetric;
    // Scales the font's line spacing to the requested size: spacing 20 at font size 16 becomes 40
    // for size 32. Size 0 means the font's own size and needs no scaling.
    if (m_Request.size != 0 && m_FontSize != 0)
        lineHeight = lineHeight * float(std::min(m_Request.size, kMaxFontSize)) / float(m_FontSize);
    lineHeight = RoundIf(m_Request.pixelCorrect, lineHeight);
    int32_t low = 0, high = int32_t(m_CursorPositions.size()) - 1;
    while (low <= high)
    {
        const int32_t mid = (low + high) / 2;
        const Vector2f c = m_CursorPositions[size_t(mid)];
        if (y - lineHeight >= c.y)
        {
            low = mid + 1;
            continue;
        }
        if (y < c.y)
        {
            high = mid - 1;
            continue;
        }
        // Characters of one line share exactly the same y, so a different y means the next one
        // starts another line.
        const bool nextOnLine = mid + 1 < int32_t(m_CursorPositions.size()) && m_CursorPositions[size_t(mid + 1)].y == c.y;
        // With positions 10 and 20 the border is 15, so x 14 picks this character and x 16 the
        // next. The last one on a line reaches 5000 further right, which catches clicks beyond the
        // line's end.
        const float right = (c.x + (nextOnLine ? m_CursorPositions[size_t(mid + 1)].x : c.x + 10000.0f)) / 2.0f;
        if (x > right)
        {
            low = mid + 1;
            continue;
        }
        const bool previousOnLine = mid > 0 && m_CursorPositions[size_t(mid - 1)].y == c.y;
        const float left = (c.x + (previousOnLine ? m_CursorPositions[size_t(mid - 1)].x : c.x - 10000.0f)) / 2.0f;
        if (x < left)
        {
            high = mid - 1;
            continue;
        }
        return mid;
    }
    // No character contains the point, so the one just before it is taken: the last for a point
    // below the text, and 0 for a point above it or when there are no positions.
    return std::max(high, 0);
}
