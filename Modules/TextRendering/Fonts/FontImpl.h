#pragma once
// Everything a Font holds besides its line spacing, size, material and texture: the character
// list and its sorted cache, the font file and family names of a dynamic font, its faces and the
// packer state of its texture. Main thread only.
#include <cstdint>
#include <utility>
#include "Modules/TextRendering/Fonts/CharacterInfo.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/PPtr.h"

class Font;
class Texture2D;
struct FaceCache;
struct TextFormatChange;

// m_ConvertCase of a font that renders its characters at run time.
const int32_t kDynamicFontConvertCase = -2;
// The largest pixel size a character is requested or looked up at.
const int32_t kMaxFontSize = 500;

// Bits of the flag word the character queries fill.
enum CharacterQueryFlags : uint32_t
{
    kCharacterQueryOtherSize = 1,
    kCharacterQueryOtherStyle = 2,
};

struct PackedCell
{
    int32_t x, y, width, height;
};

// Corners ordered by x + y, then x: candidate positions near the page's origin come first.
struct CornerLess
{
    bool operator()(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) const
    {
        const int64_t sa = int64_t(a.first) + a.second, sb = int64_t(b.first) + b.second;
        return sa != sb ? sa < sb : a.first < b.first;
    }
};
// The candidate corners of a page, sorted by CornerLess with each corner once. A flat array: a
// page holds a few hundred corners at most, and placing a character then allocates nothing.
typedef dynamic_array<std::pair<int32_t, int32_t>> CornerSet;

class FontImpl
{
public:
    FontImpl(MemLabelIdentifier label, Font* owner);
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

    void Reset();
    void AwakeFromLoad(AwakeFromLoadMode mode);
    bool IsDynamic() const { return m_ConvertCase == kDynamicFontConvertCase; }
    Font& GetOwner() const { return *m_Owner; }

    // ---- Character cache and queries ----------------------------------------------------------
    // The cached record for (code, size, style) at scale 1, or null; `advance` gets its advance
    // times the tracking (0 when none).
    const CharacterInfo* LookupCharacter(uint32_t code, int32_t size, uint32_t style, float& advance);
    void GetCharacterRects(uint32_t code, int32_t size, uint32_t style, Rectf& vert, Rectf& uv, float scale, bool& flipped,
                           uint32_t* flags = nullptr);
    float GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* flags = nullptr, float scale = 1.0f);
    // Marks the record found as used in this frame.
    bool IsCharacterInTexture(uint32_t code, int32_t size, uint32_t style, uint32_t* flags = nullptr, float scale = 1.0f);
    bool HasCharacter(uint32_t code, int32_t size);
    void BuildCharacterCache();
    size_t AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int32_t size, float advance, float scale,
                            uint32_t style);
    // Leading characters whose advances fit the width; -1 when one on the way has no advance.
    int32_t GetNumCharactersThatFitWithinWidth(const uint16_t* text, int32_t count, int32_t size, uint32_t style, float width);

    // ---- Dynamic texture ----------------------------------------------------------------------
    [[nodiscard]] bool RequestCharactersInTexture(const uint16_t* codes, int32_t count, int32_t size, uint32_t style,
                                                  const dynamic_array<TextFormatChange, 16>* changes, float scale);
    bool ResetCachedTexture();
    bool AddCharacterToTexture(uint32_t code, int32_t size, uint32_t style, float scale);
    void GrowTexture(int32_t glyphSide);
    void ResetPacker();
    void InvokeTextureRebuilt();
    // A dynamic font's family names; logs on a static font.
    void SetFontNames(const dynamic_array<core::string>& names);

    // ---- Stored and run-time state (the member names are the stored names) ------------------
    dynamic_array<KerningEntry> m_KerningValues;
    float m_Tracking = 1.0f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    dynamic_array<CharacterInfo> m_CharacterRects;
    dynamic_array<CharacterInfo> characterCache;
    dynamic_array<char> m_FontData;
    dynamic_array<core::string> m_FontNames;
    dynamic_array<PPtr<Font>> m_FallbackFonts;
    dynamic_array<PackedCell> placedRects;
    CornerSet freeCorners;
    // Position in freeCorners; its size when the scan has passed the last corner.
    size_t scanPosition = 0;
    uint32_t textureWidth = 256;
    uint32_t textureHeight = 256;
    uint32_t pageSize = 1;
    uint32_t pageIndex = 0;
    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    int32_t m_FontRenderingMode = 0;
    FaceCache* faceCache = nullptr;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // The key a query searches for: the code's index and the normalised size and style.
    CharacterCacheKey MakeLookupKey(uint32_t code, int32_t size, uint32_t style, float scale, uint32_t* flags) const;
    int32_t IndexOfCode(uint32_t code) const;
    CharacterInfo* FindCached(const CharacterCacheKey& key);
    Texture2D* GetTexture2D() const;
    template<class TransferFunction>
    void ConvertGridFont(TransferFunction& transfer);

    Font* m_Owner;
};

// Flushes the generated text meshes and regenerates every TextMesh (a font's texture changed).
void RefreshAllTextMeshes();
// The time manager's frame count (0 without one): the frame characters are marked used in.
int32_t GetCurrentFontFrame();
// Rebuilds of a dynamic font's texture in progress; only the outermost tells the scripts.
int32_t GetTextureRebuildNesting();
