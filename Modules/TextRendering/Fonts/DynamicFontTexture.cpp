// The texture of a dynamic font: characters rendered on request, packed page by page into an
// "Alpha 8" texture that grows and is rebuilt when they no longer fit.
#include "Modules/TextRendering/Fonts/FontImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/TextFormatChange.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Renders the missing characters of a dynamic font, packs them into square pages of its texture
// and records where they landed. RequestCharactersInTexture drives the work: it gathers a sorted
// list of keys from the text and its format changes, then has AddCharacterToTexture place each
// missing one. When one does not fit, the texture may grow, ResetCachedTexture empties it along
// with the cache, and the list starts again from the top. The packer's corners and placed cells
// describe the current page only, so they must be reset together with the texture. A finished
// rebuild is announced last, with file-level state folding nested rebuilds into the outermost one.
const int32_t kMaxDynamicFontTextureSize = 4096;
// The device's code for the 8-bit texels of a font texture.
const int32_t kFontTextureDeviceFormat = 61;
const int32_t kRendererMetal = 16;
// Up to this many zero bytes come from the stack: a 32 x 32 texture needs 1024 and fits, a 64 x 64
// one needs 4096 and goes to the heap.
const size_t kStackClearBytes = 2000;

// Above zero while the outermost rebuild refreshes the text meshes; a rebuild that sees this only
// queues its font.
int32_t s_RebuildNesting = 0;
// Fonts rebuilt while a rebuild's text meshes were being refreshed: told once, at the end.
dynamic_array<InstanceID>* s_PendingRebuiltFonts = nullptr;
bool s_RefreshPending = false;

// The largest side a font texture may have on this device.
int32_t TextureSizeLimit()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? std::min(caps->maxTextureSize, kMaxDynamicFontTextureSize) : kMaxDynamicFontTextureSize;
}

bool WholeTextureUploadsOnly()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr && caps->wholeTextureUploadsOnly;
}

uint32_t SmallestPowerOfTwoNotBelow(uint64_t value)
{
    // 100 gives 128, and both 0 and 1 give 1. Stopping at 2^31 keeps the result within 32 bits.
    uint64_t p = 1;
    while (p < value && p < (uint64_t(1) << 31))
        p <<= 1;
    return uint32_t(p);
}

bool MustRecreateTexture(const Texture2D& texture, uint32_t width, uint32_t height)
{
    // On these renderers the texture is recreated on each reset, even at an unchanged size;
    // elsewhere only when the size differs or nothing was uploaded yet.
    const int32_t renderer = GetCurrentRendererType();
    const bool alwaysRecreate = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kRendererMetal ||
                                renderer == kGfxRendererOpenGLCore;
    return alwaysRecreate || uint32_t(texture.GetDataWidth()) != width || uint32_t(texture.GetDataHeight()) != height || !texture.IsUploaded();
}

// A rectangle of the texture's level 0, or nothing when any part of it lies outside.
bool UploadRectangle(Texture2D& texture, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bytes)
{
    // The sums are made in 64 bits so that a large x or y cannot overflow past the check.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(x) + width > texture.GetDataWidth() ||
        int64_t(y) + height > texture.GetDataHeight())
        return false;
    // Tools write fonts without any device: there is nothing to upload to.
    if (!IsGfxDevice())
        return false;
    TextureSubUploadDesc upload{};
    upload.data = bytes;
    // One byte per texel with no gap between rows, which is why the callers pass tight blocks.
    upload.dataSize = uint64_t(width) * uint64_t(height);
    upload.mipLevel = 0;
    upload.x = x;
    upload.y = y;
    upload.width = width;
    upload.height = height;
    upload.graphicsFormat = kFontTextureDeviceFormat;
    GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), upload);
    return true;
}

bool BlitIntoImage(Texture2D& texture, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bytes)
{
    ImageReference image;
    // Writes to the texture's image only, so callers must follow with UpdateImageData: the reset
    // does it at once, a request once after its last character.
    if (!texture.GetWriteImageReference(image, 0, 0))
        return false;
    if (x < 0 || y < 0 || int64_t(x) + width > image.GetWidth() || int64_t(y) + height > image.GetHeight())
        return false;
    ImageReference target = image.ClipImage(x, y, width, height);
    const ImageReference source(width, height, width, TextureFormat::Alpha8, const_cast<uint8_t*>(bytes));
    BlitImage(target, source, kImageBlitCopy);
    return true;
}

// The glyph's bytes as a tight w x h block, turned when it is wider than tall.
struct CellBitmap
{
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemTempAlloc);
    uint32_t width = 0;
    uint32_t height = 0;
    bool flipped = false;
};

void PrepareCellBitmap(const uint8_t* bits, const RenderedGlyph& glyph, CellBitmap& cell)
{
    const uint32_t w = glyph.width, h = glyph.rows;
    cell.width = w;
    cell.height = h;
    // Empty bytes mean that there is nothing to upload. The cell is still placed and recorded, so
    // a blank character such as a space keeps its advance.
    if (bits == nullptr || w * h == 0)
        return;
    cell.bytes.resize_uninitialized(size_t(w) * h);
    if (h < w)
    {
        // Turned: texel (h - 1 - k, w - 1 - j) of the new w' = h by h' = w block is source (j, k).
        cell.flipped = true;
        cell.width = h;
        cell.height = w;
        // For a glyph 3 wide and 2 tall the cell is 2 by 3: source texel (0, 0) lands in byte 2 *
        // 2 + 1 = 5, the last one, and source texel (2, 1) in byte 0.
        for (uint32_t k = 0; k < h; ++k)
        {
            const uint8_t* row = GlyphRow(bits, glyph, k);
            for (uint32_t j = 0; j < w; ++j)
                cell.bytes[size_t(w - 1 - j) * h + (h - 1 - k)] = row[j];
        }
        return;
    }
    for (uint32_t k = 0; k < h; ++k)
        std::memcpy(cell.bytes.data() + size_t(k) * w, GlyphRow(bits, glyph, k), w);
}

bool Overlaps(const PackedCell& a, const PackedCell& b)
{
    // Strict comparisons let cells touch: one ending at x = 10 does not overlap one starting at
    // 10.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// How far a cell that fits at (x, y) slides towards x = 0: to the right edge of the nearest cell
// to its left in its rows, or to 0. One pass, the same place as stepping one texel at a time
// while the cell still fits.
int32_t SlideLeft(const dynamic_array<PackedCell>& placed, int32_t x, int32_t y, int32_t height)
{
    int32_t stop = 0;
    // Only cells that share a row and end at or before x can stop the slide. From x = 20, with
    // neighbours ending at 8 and 13, the cell moves to 13.
    for (const PackedCell& other : placed)
        if (other.y < y + height && y < other.y + other.height && other.x + other.width <= x)
            stop = std::max(stop, other.x + other.width);
    return stop;
}

// The same towards y = 0, in the cell's columns.
int32_t SlideUp(const dynamic_array<PackedCell>& placed, int32_t x, int32_t y, int32_t width)
{
    int32_t stop = 0;
    for (const PackedCell& other : placed)
        if (other.x < x + width && x < other.x + other.width && other.y + other.height <= y)
            stop = std::max(stop, other.y + other.height);
    return stop;
}

// Adds a corner at its ordered place unless it is there already; the scan position keeps
// pointing at the same corner.
void InsertCorner(CornerSet& corners, const std::pair<int32_t, int32_t>& corner, size_t& scanPosition)
{
    CornerLess less;
    std::pair<int32_t, int32_t>* position = std::lower_bound(corners.begin(), corners.end(), corner, less);
    if (position != corners.end() && !less(corner, *position))
        return;
    const size_t index = size_t(position - corners.begin());
    corners.insert(position, corner);
    // An insertion at or before the scan position shifts the corner there by one: scanning at 2, a
    // corner inserted at 2 moves the scan to 3. The new corner is then tried only when the scan
    // restarts from zero.
    if (index <= scanPosition)
        ++scanPosition;
}

bool CellFits(const dynamic_array<PackedCell>& placed, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t pageSize)
{
    // Coordinates are relative to the page, not the texture, so the limit is the page's side.
    if (x < 0 || y < 0 || int64_t(x) + width > int64_t(pageSize) || int64_t(y) + height > int64_t(pageSize))
        return false;
    const PackedCell cell{x, y, width, height};
    for (const PackedCell& other : placed)
        if (Overlaps(cell, other))
            return false;
    return true;
}

// A closing change pops the format on top (the bottom entry always stays); any other pushes the
// format after it.
void ApplyTextFormatChange(dynamic_array<TextFormat>& stack, const TextFormatChange& c)
{
    if ((c.flags & kTextFormatClosing) != 0)
    {
        if (stack.size() > 1)
            stack.pop_back();
        return;
    }
    // The new format is derived from the current top, so nested changes add up and popping one
    // restores what was in force before it.
    stack.push_back(FormatAfterChange(stack.back(), c));
}

// After a font's texture was rebuilt: every text mesh is refreshed (again while a refresh rebuilt
// another font's texture), then each rebuilt font tells its listeners, once.
void AnnounceFontTextureRebuilt(InstanceID self)
{
    if (s_PendingRebuiltFonts == nullptr)
        s_PendingRebuiltFonts = TOVAN_NEW(dynamic_array<InstanceID>, kMemFont)(kMemFont);
    // A font rebuilt several times during one refresh is still listed once.
    if (std::find(s_PendingRebuiltFonts->begin(), s_PendingRebuiltFonts->end(), self) == s_PendingRebuiltFonts->end())
        s_PendingRebuiltFonts->push_back(self);
    if (s_RebuildNesting > 0)
    {
        // Inside another rebuild's refresh: the outermost one refreshes again and tells.
        s_RefreshPending = true;
        return;
    }
    ++s_RebuildNesting;
    do
    {
        // Cleared before the pass, so it reports only rebuilds that happen during it. Such a
        // rebuild moves characters in its texture and may leave meshes refreshed earlier in the
        // pass with old coordinates, hence another pass.
        s_RefreshPending = false;
        RefreshAllTextMeshes();
    } while (s_RefreshPending);
    --s_RebuildNesting;
    // The list is copied and emptied before any listener runs, since a listener may cause another
    // rebuild that adds to the shared list.
    dynamic_array<InstanceID> rebuiltFonts(*s_PendingRebuiltFonts);
    s_PendingRebuiltFonts->clear();
    for (InstanceID id : rebuiltFonts)
    {
        // Fonts are held by ID and looked up again here, so one destroyed in the meantime is
        // skipped.
        Object* object = FindObjectInIdMap(id);
        if (object != nullptr && object->IsDerivedFrom(Font::GetTypeStatic()))
            static_cast<Font*>(object)->GetImpl().InvokeTextureRebuilt();
    }
}
} // namespace

Texture2D* FontImpl::GetTexture2D() const
{
    // Looked up afresh on each call, so a destroyed texture or an object of another type yields
    // null, which callers must handle.
    Object* object = FindObjectInIdMap(m_Owner->GetTextureInstanceID());
    return object != nullptr && object->IsDerivedFrom(Texture2D::GetTypeStatic()) ? static_cast<Texture2D*>(object) : nullptr;
}

int32_t GetTextureRebuildNesting()
{
    return s_RebuildNesting;
}

void FontImpl::ResetPacker()
{
    placedRects.clear();
    freeCorners.clear();
    // A fresh page offers a single corner, its origin. The page index and page size are left for
    // the caller to set.
    freeCorners.push_back({0, 0});
    scanPosition = 0;
}

void FontImpl::GrowTexture(int32_t glyphSide)
{
    // Doubles the shorter side, or the height when both are equal: 256 x 256 becomes 256 x 512,
    // then 512 x 512. Only the numbers change here; the texture follows in ResetCachedTexture.
    if (textureWidth < textureHeight)
        textureWidth *= 2;
    else
        textureHeight *= 2;
    // Pages should hold about four of the largest glyphs per side: a side of 50 asks for 200,
    // rounded up to 256. A page that is already larger keeps its size unless the texture's sides
    // cap it.
    const uint32_t wanted = std::max(SmallestPowerOfTwoNotBelow(uint64_t(std::max(glyphSide, 0)) * 4), pageSize);
    // Pages never reach past the texture's sides, whichever side grew.
    pageSize = std::min({textureWidth, textureHeight, wanted});
}

bool FontImpl::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    const int32_t limit = TextureSizeLimit();
    // Tested before anything is released, so a refusal leaves the existing records and texels
    // usable.
    if (int64_t(textureWidth) > limit || int64_t(textureHeight) > limit)
    {
        ErrorStringFormat("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture (max size %i). "
                          "Try using less text or a smaller font size.",
                          m_Owner->GetName(), limit);
        textureWidth = textureHeight = uint32_t(std::max(limit, 1));
        // Growth may have widened the pages first; they stay inside the sides the limit left.
        pageSize = std::min(pageSize, textureWidth);
        return false;
    }
    // The records hold coordinates into the texels about to be wiped, so they go first and stay
    // gone even if a later step fails.
    m_CharacterRects.clear_dealloc();
    characterCache.clear();

    Texture2D* texture = GetTexture2D();
    if (texture == nullptr)
        return false;
    const bool wholeUploadsOnly = WholeTextureUploadsOnly();
    // In this mode the texels are written through the texture's own image, so it is made readable
    // before that image is needed.
    if (wholeUploadsOnly)
        texture->SetIsReadable(true);
    if (MustRecreateTexture(*texture, textureWidth, textureHeight))
    {
        if (!texture->InitTexture(int(textureWidth), int(textureHeight), TextureFormat::Alpha8, 0, 1, -1, nullptr))
            return false;
        texture->UpdateImageData();
    }

    const size_t bytes = size_t(textureWidth) * textureHeight;
    uint8_t stackBytes[kStackClearBytes];
    dynamic_array<uint8_t> heapBytes(kMemTempAlloc);
    uint8_t* zeros = stackBytes;
    // Either buffer ends up as one zero byte per texel for the whole texture, so no remains of old
    // characters show around new ones.
    if (bytes > sizeof(stackBytes))
    {
        heapBytes.resize_initialized(bytes, 0);
        zeros = heapBytes.data();
    }
    else
        std::memset(stackBytes, 0, bytes);
    if (!wholeUploadsOnly)
        UploadRectangle(*texture, 0, 0, int32_t(textureWidth), int32_t(textureHeight), zeros);
    else
    {
        BlitIntoImage(*texture, 0, 0, int32_t(textureWidth), int32_t(textureHeight), zeros);
        texture->UpdateImageData();
    }

    ResetPacker();
    pageIndex = 0;
    // Eight times the font size, rounded up to a power of two: size 30 gives 240 and so 256. The
    // texture's sides cap it, and a larger page size left by growth is kept.
    const uint32_t wanted = m_Owner->m_FontSize > 0 ? SmallestPowerOfTwoNotBelow(uint64_t(m_Owner->m_FontSize) * 8) : 0;
    pageSize = std::min({textureWidth, textureHeight, std::max(wanted, pageSize)});
    return true;
}

bool FontImpl::AddCharacterToTexture(uint32_t code, int32_t size, uint32_t style, float scale)
{
    // After a reset refused at the size limit the sides no longer describe the texture: nothing
    // can be placed until a reset succeeds.
    Texture2D* texture = GetTexture2D();
    if (texture == nullptr || uint32_t(texture->GetDataWidth()) != textureWidth || uint32_t(texture->GetDataHeight()) != textureHeight)
        return false;
    RenderedGlyph glyph;
    // The font's default style affects the rendering only. The record is stored under the style
    // that was asked for, so the next query with that style finds it.
    const uint8_t* bits = RenderGlyph(*this, glyph, scale, code, size, int32_t(style | m_DefaultStyle));
    // A glyph with a size but no bits is treated as blank with no advance. It still gets a record,
    // so later requests find it instead of rendering it again.
    if (bits == nullptr && glyph.width * glyph.rows != 0)
    {
        glyph.width = glyph.rows = 0;
        glyph.advance = 0.0f;
    }
    CellBitmap bitmap;
    PrepareCellBitmap(bits, glyph, bitmap);
    const int32_t w = int32_t(bitmap.width), h = int32_t(bitmap.height);
    const int32_t padding = m_CharacterPadding;

    Rectf vert(glyph.quad[0], glyph.quad[1], glyph.quad[2], glyph.quad[3]);
    // Padding is in texels while the quad is in text units, hence the division: 1 texel at scale 2
    // widens each side by 0.5. The quad's height runs downwards, so y goes up and the height
    // becomes more negative.
    const float f = float(padding) / scale;
    vert.x -= f;
    vert.y += f;
    vert.width += 2.0f * f;
    vert.height -= 2.0f * f;

    // Padding counts on both sides, spacing only once, to the right and below: width 10 with
    // spacing 1 and padding 2 takes 15.
    const int32_t cellWidth = w + m_CharacterSpacing + 2 * padding;
    const int32_t cellHeight = h + m_CharacterSpacing + 2 * padding;
    // Tries the corners from the last scan position on, then all of the page's corners, then the
    // next page. Cells are not placed on earlier pages again until a reset.
    for (;;)
    {
        for (size_t corner = scanPosition; corner < freeCorners.size(); ++corner)
        {
            int32_t x = freeCorners[corner].first, y = freeCorners[corner].second;
            if (!CellFits(placedRects, x, y, cellWidth, cellHeight, pageSize))
                continue;
            if (cellWidth > 0 && cellHeight > 0)
            {
                // The slide to the left comes first, and the slide up then uses the new x, because
                // the columns the cell covers have changed.
                x = SlideLeft(placedRects, x, y, cellHeight);
                y = SlideUp(placedRects, x, y, cellWidth);
            }
            else
            {
                // An empty cell slips between neighbours one texel apart: step as the rule says.
                while (x - 1 >= 0 && CellFits(placedRects, x - 1, y, cellWidth, cellHeight, pageSize))
                    --x;
                while (y - 1 >= 0 && CellFits(placedRects, x, y - 1, cellWidth, cellHeight, pageSize))
                    --y;
            }
            // Stored before the page's offset is added below, as later overlap tests work in page
            // coordinates.
            placedRects.push_back(PackedCell{x, y, cellWidth, cellHeight});
            freeCorners.erase(freeCorners.begin() + corner);
            scanPosition = corner;
            // A cell that reaches the page's border leaves no room beyond it, so no corner is
            // added on that side.
            if (x + cellWidth < int32_t(pageSize))
                InsertCorner(freeCorners, {x + cellWidth, y}, scanPosition);
            if (y + cellHeight < int32_t(pageSize))
                InsertCorner(freeCorners, {x, y + cellHeight}, scanPosition);

            // Pages run left to right, then down: with pages of 256 in a texture 512 wide, page 3
            // starts at 768, which gives x = 256 and y = 256.
            const uint64_t pageStart = uint64_t(pageIndex) * pageSize;
            x += int32_t(pageStart % textureWidth);
            y += int32_t((pageStart / textureWidth) * pageSize);
            if (!bitmap.bytes.empty())
            {
                if (WholeTextureUploadsOnly())
                    BlitIntoImage(*texture, x + padding, y + padding, w, h, bitmap.bytes.data());
                else
                    UploadRectangle(*texture, x + padding, y + padding, w, h, bitmap.bytes.data());
            }
            // Starts at the lower edge with a negative height. With y = 0, h = 10, padding 1 and a
            // height of 256, v is 12/256 and runs back by 12/256. Padding belongs to the area,
            // spacing does not.
            const Rectf uv(float(x) / float(textureWidth), float(y + h + 2 * padding) / float(textureHeight),
                           float(w + 2 * padding) / float(textureWidth), -float(h + 2 * padding) / float(textureHeight));
            AddCharacterInfo(uv, vert, code, bitmap.flipped, size, glyph.advance, scale, style);
            return true;
        }
        if (scanPosition == 0)
        {
            const uint64_t pages = uint64_t(textureHeight / pageSize) * uint64_t(textureWidth / pageSize);
            // The last page is full. The caller has to reset the texture, usually after growing
            // it, before trying again.
            if (uint64_t(pageIndex) + 1 >= pages)
                return false;
            ++pageIndex;
            freeCorners.clear();
            placedRects.clear();
            freeCorners.push_back({0, 0});
        }
        scanPosition = 0;
    }
}

bool FontImpl::RequestCharactersInTexture(const uint16_t* codes, int32_t count, int32_t size, uint32_t style,
                                          const dynamic_array<TextFormatChange, 16>* changes, float scale)
{
    if (!IsDynamic())
        return true;
    // Padding is divided by the scale, and a NaN would break the cache's ordering, so unusable
    // values become 1.
    if (!std::isfinite(scale) || scale <= 0.0f)
        scale = 1.0f;
    if (size <= 0)
        size = m_Owner->m_FontSize;
    if (m_Owner->GetTextureInstanceID() == kInstanceIDNone || FindObjectInIdMap(m_Owner->GetTextureInstanceID()) == nullptr)
    {
        if (!ResetCachedTexture())
            return false;
    }
    // Uploads need a Texture2D; a texture of another kind gets none.
    if (GetTexture2D() == nullptr)
        return false;

    // The keys asked for, duplicate-free in cache order, with the largest size and the sum of
    // the squared sizes for the growth estimate.
    dynamic_array<CharacterInfo> requests(kMemTempAlloc);
    int64_t largest = 0;
    double squares = 0.0;
    CharacterInfoLess less;
    // Skipping equal keys also keeps the sum of squares honest: a letter used fifty times in one
    // format counts once.
    auto addRequest = [&](const CharacterInfo& key) {
        CharacterInfo* position = std::lower_bound(requests.begin(), requests.end(), key, less);
        if (position != requests.end() && !less(key, *position))
            return;
        requests.insert(position, key);
        largest = std::max<int64_t>(largest, key.size);
        squares += double(key.size) * double(key.size);
    };

    dynamic_array<TextFormat> stack(kMemTempAlloc);
    TextFormat bottom;
    bottom.style = style;
    bottom.color = ColorRGBA32(255, 255, 255, 255);
    bottom.size = size;
    stack.push_back(bottom);
    size_t change = 0;
    for (int32_t f = 0; f < count;)
    {
        if (changes != nullptr)
        {
            // Changes must come in ascending position. Each one also skips its own text: a change
            // at position 0 with length 3 makes codes[3] the next character read.
            while (change < changes->size() && (*changes)[change].position <= f)
            {
                const TextFormatChange& c = (*changes)[change];
                ApplyTextFormatChange(stack, c);
                f += std::max(c.length, 0);
                ++change;
            }
            // A change at the very end can move f past the text, where codes must not be read.
            if (f >= count)
                break;
        }
        CharacterInfo key;
        key.index = uint32_t(codes[f]) - uint32_t(m_AsciiStartOffset);
        const int32_t requested = stack.back().size > 0 ? stack.back().size : m_Owner->m_FontSize;
        key.size = std::clamp(requested, 0, kMaxFontSize);
        key.style = stack.back().style;
        key.scale = scale;
        addRequest(key);
        ++f;
    }

    bool added = false, rebuilt = false;
    for (size_t i = 0; i < requests.size();)
    {
        const CharacterInfo key = requests[i];
        const uint32_t code = uint16_t(uint32_t(m_AsciiStartOffset) + key.index);
        // Characters the font does not offer are passed over without failing the request. For the
        // others, a hit also renews the frame stamp.
        if (!IsDynamicFontCharacter(code) || IsCharacterInTexture(code, key.size, key.style, nullptr, scale))
        {
            ++i;
            continue;
        }
        if (AddCharacterToTexture(code, key.size, key.style, scale))
        {
            added = true;
            ++i;
            continue;
        }
        // The largest requested size in texels, rounded to nearest: 30 at scale 1.5 gives 45.
        const int32_t glyphSide = int32_t(std::floor(double(largest) * scale + 0.5));
        // The estimate is made on the first failure only; after that each retry doubles one side
        // until everything fits or the limit refuses.
        if (rebuilt)
            GrowTexture(glyphSide);
        else
        {
            double used = 0.0;
            for (const CharacterInfo& record : characterCache)
                used += double(record.size) * double(record.size);
            const int32_t frame = GetCurrentFontFrame();
            for (const CharacterInfo& record : characterCache)
            {
                // Characters used this frame join the list, since text already laid out may still
                // need them; the rest are dropped, which frees room even when the texture does not
                // grow.
                if (record.lastUsedFrame != frame)
                    continue;
                CharacterInfo kept = record;
                // Kept characters take this request's scale, so one that was also requested
                // compares equal and is not listed twice.
                kept.scale = scale;
                kept.uv = kept.vert = Rectf();
                kept.advance = 0.0f;
                kept.lastUsedFrame = 0;
                kept.flipped = false;
                addRequest(kept);
            }
            // Squared sizes held per texel so far, or 2 with no useful history. With 131072 in 256
            // x 256 the density is 2; requests summing to 200000 then need 100000 texels, 110000
            // with the tenth in reserve, and the texture grows to 256 x 512.
            const double density = characterCache.empty() || used < 1.0 ? 2.0 : double(float(used / (double(textureWidth) * textureHeight)));
            const double area = std::floor((squares / density) * 1.1 + 0.5);
            const int32_t limit = TextureSizeLimit();
            // Growth may take a side beyond the limit; the reset below then refuses it and reports
            // the error.
            while (double(textureWidth) * double(textureHeight) < area && int64_t(textureWidth) <= limit && int64_t(textureHeight) <= limit)
                GrowTexture(glyphSide);
        }
        if (!ResetCachedTexture())
            return false;
        rebuilt = true;
        // The reset wiped the characters placed earlier in this loop too, so the whole list is
        // placed again.
        i = 0;
    }

    // Characters were only written to the image in this mode, so a single update covers them all.
    if (added && WholeTextureUploadsOnly())
        if (Texture2D* texture = GetTexture2D())
            texture->UpdateImageData();

    // Announced only once all keys are in place, because the refresh it starts may query or
    // request characters from this same font.
    if (rebuilt)
        AnnounceFontTextureRebuilt(m_Owner->GetInstanceID());
    return true;
}

void FontImpl::InvokeTextureRebuilt()
{
    InvokeFontTextureRebuilt(*m_Owner);
}
