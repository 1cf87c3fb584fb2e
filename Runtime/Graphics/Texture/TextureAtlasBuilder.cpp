/*
 * Builds one atlas texture out of many. PackTexturesIntoAtlas removes nulls and duplicates and
 * hands the rest to BuildAtlasTexture, which shrinks oversized entries, picks a copy mode, lays
 * the entries out, creates the atlas and fills it. The copy mode ties the steps together: it
 * guides the layout, decides the atlas format and selects CopyBlocks or CopyPixels for the whole
 * atlas. Filling changes the atlas's own pixel data; uploading it is left to ApplyAtlasTexture.
 */
#include "Runtime/Graphics/Texture/TextureAtlasBuilder.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/AtlasLayout.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const TextureFormat kFormatARGB16 = TextureFormat(2);
const TextureFormat kFormatARGB32 = TextureFormat(5);
const TextureFormat kFormatDXT1 = TextureFormat(10);
const TextureFormat kFormatDXT5 = TextureFormat(12);
const TextureFormat kFormatRGBA16 = TextureFormat(13);

// Copy mode 1 copies DXT1 blocks, 2 DXT5 blocks (DXT1 sources get an opaque alpha block in
// front), 0 copies pixels.
struct AtlasPlan
{
    // Starts at the most restrictive mode, which PlanAtlas gives up as soon as a source does not
    // fit it.
    int32_t copyMode = 1;
    bool allSixteenBit = true;
    bool anyMipmaps = false;
};

// Finds the one copy mode that suits all the sources together. Mode 1 can turn into 2, and either
// can fall to 0, but nothing leads back from 0. DXT1, DXT5, DXT1 gives 2; one ARGB32 source among
// them gives 0.
AtlasPlan PlanAtlas(Texture2D* const* sources, size_t count, bool anyReduced)
{
    AtlasPlan plan;
    bool anyWithoutMipmaps = false;
    // A reduced source has to be scaled, which copying whole blocks cannot do.
    if (anyReduced)
        plan.copyMode = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const TextureFormat format = sources[i]->GetTextureFormat();
        // The test for mode 1 keeps a DXT5 source from lifting the plan out of mode 0.
        if (format == kFormatDXT5 && plan.copyMode == 1)
            plan.copyMode = 2;
        else if (format != kFormatDXT1 && format != kFormatDXT5)
            plan.copyMode = 0;
        plan.allSixteenBit = plan.allSixteenBit && (format == kFormatRGBA16 || format == kFormatARGB16);
        const bool mipmaps = sources[i]->HasMipMap();
        plan.anyMipmaps = plan.anyMipmaps || mipmaps;
        anyWithoutMipmaps = anyWithoutMipmaps || !mipmaps;
    }
    // Block copies cannot produce levels that a source lacks. In mode 0 the atlas is uncompressed,
    // so its levels can be rebuilt from level 0 when it is applied.
    if (plan.anyMipmaps && anyWithoutMipmaps)
        plan.copyMode = 0;
    return plan;
}

// Takes the copy mode separately from the plan, because the builder passes the mode that the
// layout returned. Among uncompressed formats, a 16-bit one is used when all sources are 16-bit
// and the device supports it, ARGB16 before RGBA16; otherwise ARGB32.
TextureFormat AtlasFormat(const AtlasPlan& plan, int32_t copyMode)
{
    if (copyMode == 1)
        return kFormatDXT1;
    if (copyMode == 2)
        return kFormatDXT5;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (plan.allSixteenBit && caps.textureFormatSupport[int32_t(kFormatARGB16)])
        return kFormatARGB16;
    if (plan.allSixteenBit && caps.textureFormatSupport[int32_t(kFormatRGBA16)])
        return kFormatRGBA16;
    return kFormatARGB32;
}

// A DXT1 colour block behind an alpha block whose two end points are 255: every texel opaque.
void WriteDXT5FromDXT1(uint8_t* destination, const uint8_t* source)
{
    // The six zero bytes are the texel indices, and index 0 selects the first end point.
    const uint8_t opaqueAlpha[8] = {255, 255, 0, 0, 0, 0, 0, 0};
    memcpy(destination, opaqueAlpha, 8);
    memcpy(destination + 8, source, 8);
}

// Rounds up to whole 4-pixel blocks, with at least one: 1 and 4 give 1, 5 gives 2.
int32_t BlocksOf(int32_t pixels) { return (std::max(pixels, 1) + 3) / 4; }

// Copies a DXT source into its place in a DXT atlas, level by level, without decoding. It relies
// on the source being unscaled, since rows and columns come from the source's own size; PlanAtlas
// ensures this by leaving the block modes when anything was reduced.
void CopyBlocks(Texture2D& atlas, SharedTextureData& atlasData, const Texture2D& source, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const SharedTextureData* sourceData = source.GetTextureData();
    // The error does not stop the build: this source's area keeps the zero fill and the other
    // sources are still copied.
    if (sourceData == nullptr || sourceData->data.empty())
    {
        ErrorStringObjectFormat(source.GetInstanceID(),
                                "Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the texture importer advanced settings\n",
                                source.GetName());
        return;
    }
    const TextureFormat atlasFormat = atlasData.format;
    const bool widen = sourceData->format == kFormatDXT1 && atlasFormat == kFormatDXT5;
    const int32_t atlasBlockBytes = atlasFormat == kFormatDXT1 ? 8 : 16;
    const int32_t sourceBlockBytes = sourceData->format == kFormatDXT1 ? 8 : 16;
    const int32_t levels = std::min(atlasData.mipCount, sourceData->mipCount);
    int32_t atlasWidth = atlasData.width, atlasHeight = atlasData.height;
    int32_t sourceWidth = sourceData->width, sourceHeight = sourceData->height;
    int64_t atlasOffset = 0, sourceOffset = 0;
    for (int32_t level = 0; level < levels; ++level)
    {
        const int32_t atlasColumns = BlocksOf(atlasWidth);
        const int32_t columns = BlocksOf(sourceWidth), rows = BlocksOf(sourceHeight);
        // Positions are in pixels and are divided by 4 to get blocks. In a DXT5 atlas 64 pixels
        // wide a row has 16 blocks, so x 8, y 4 starts (1 * 16 + 2) * 16 = 288 bytes into the
        // level.
        uint8_t* target = atlasData.data.data() + atlasOffset + (int64_t(y / 4) * atlasColumns + x / 4) * atlasBlockBytes;
        const uint8_t* from = sourceData->data.data() + sourceOffset;
        for (int32_t row = 0; row < rows; ++row)
        {
            // The two sides advance by different strides: a full atlas row here, a tightly packed
            // source row below.
            uint8_t* targetRow = target + int64_t(row) * atlasColumns * atlasBlockBytes;
            const uint8_t* sourceRow = from + int64_t(row) * columns * sourceBlockBytes;
            if (widen)
                for (int32_t column = 0; column < columns; ++column)
                    WriteDXT5FromDXT1(targetRow + column * 16, sourceRow + column * 8);
            else
                memcpy(targetRow, sourceRow, size_t(columns) * size_t(sourceBlockBytes));
        }
        // The offsets must advance by the current level's sizes, before those are halved below.
        atlasOffset += CalculateImageSize(atlasWidth, atlasHeight, atlasFormat);
        sourceOffset += CalculateImageSize(sourceWidth, sourceHeight, sourceData->format);
        x /= 2;
        y /= 2;
        // A compressed level takes up at least one block, so the sides stop at 4 and the offsets
        // stay right for the smallest levels.
        atlasWidth = std::max(atlasWidth / 2, 4);
        atlasHeight = std::max(atlasHeight / 2, 4);
        sourceWidth = std::max(sourceWidth / 2, 4);
        sourceHeight = std::max(sourceHeight / 2, 4);
        // Goes on only while the next level starts on a block boundary and covers a full block. A
        // 16x16 source at x 8, y 0 is copied at x 8 and x 4, then stops because x would be 2.
        if (x % 4 != 0 || y % 4 != 0 || width / 2 < 4 || height / 2 < 4)
            break;
        width /= 2;
        height /= 2;
    }
    (void)atlas;
}

// Copies a source through image references, scaling where needed. width and height are the size in
// the atlas, which may be smaller than the source. The caller passes scratch in so that one image
// serves all sources and levels.
void CopyPixels(Texture2D& atlas, const Texture2D& source, int32_t x, int32_t y, int32_t width, int32_t height, Image& scratch)
{
    const int32_t levels = std::min(atlas.CountMipmaps(), source.CountMipmaps());
    int32_t scratchWidth = width, scratchHeight = height;
    for (int32_t level = 0; level < levels; ++level)
    {
        ImageReference atlasLevel;
        if (!atlas.GetWriteImageReference(atlasLevel, 0, level))
            return;
        // The region is a view into the atlas level, which is why the blit below starts at 0, 0.
        ImageReference region = atlasLevel.ClipImage(x, y, width, height);
        ImageReference sourceLevel;
        if (!source.GetReadImageReference(sourceLevel, 0, level))
        {
            // A compressed source is decoded, from its best-matching level, at the level's size.
            scratch.ReformatImage(scratchWidth, scratchHeight, TextureFormat(4));
            if (!source.ExtractImage(scratch, kImageBlitBilinear, true, 0))
                return;
            sourceLevel = scratch;
        }
        // Equal sizes copy pixels unchanged; a reduced source is filtered down instead.
        const bool sameSize = sourceLevel.GetWidth() == region.GetWidth() && sourceLevel.GetHeight() == region.GetHeight();
        region.BlitImage(0, 0, sourceLevel, 0, sameSize ? kImageBlitCopy : kImageBlitBilinear, false);
        x /= 2;
        y /= 2;
        width /= 2;
        height /= 2;
        scratchWidth = std::max(scratchWidth / 2, 1);
        scratchHeight = std::max(scratchHeight / 2, 1);
        // Ends once a side is used up: an 8x2 region is filled at 8x2 and 4x1, and the next would
        // be 2x0.
        if (width < 1 || height < 1)
            return;
    }
}
}

bool BuildAtlasTexture(Texture2D& atlas, int32_t maxAtlasSize, size_t count, Texture2D* const* sources, Rectf* outRects, int32_t padding,
                       bool forceMipmaps)
{
    const int32_t maxSize = AtlasMaximumSize(maxAtlasSize);
    dynamic_array<AtlasImageSize> sizes(kMemTempAlloc);
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    sizes.resize_uninitialized(count);
    positions.resize_initialized(count, Vector2f(0.0f, 0.0f));
    for (size_t i = 0; i < count; ++i)
        sizes[i] = AtlasImageSize{sources[i]->GetDataWidth(), sources[i]->GetDataHeight()};
    // Shrinks the entries of sizes in place, so it has to run before the plan and the layout,
    // which both depend on the result.
    const bool reduced = ReduceToAtlasMaximum(sizes.data(), count, maxSize);
    const AtlasPlan plan = PlanAtlas(sources, count, reduced);

    AtlasLayout layout;
    if (!LayoutAtlas(maxSize, padding, plan.copyMode, sizes.data(), count, positions.data(), layout))
        return false;
    const float w = float(layout.width), h = float(layout.height);
    for (size_t i = 0; i < count; ++i)
    {
        const float x = positions[i].x, y = positions[i].y;
        // The width is the scaled right edge minus the scaled left edge. For x 64 and width 32 in
        // an atlas 128 wide, that is 0.75 - 0.5 = 0.25.
        outRects[i] = Rectf(x / w, y / h, (float(sizes[i].width) + x) / w - x / w, (float(sizes[i].height) + y) / h - y / h);
    }

    const TextureFormat format = AtlasFormat(plan, layout.copyMode);
    // One source with mipmaps is enough to give the atlas a chain.
    const int flags = plan.anyMipmaps || forceMipmaps ? kTextureCreateMipMaps : 0;
    if (!atlas.InitTexture(layout.width, layout.height, format, flags, 1, -1))
    {
        ErrorStringObject("Unable to init atlas texture", atlas.GetInstanceID());
        return false;
    }
    SharedTextureData* data = atlas.GetWritableTextureData();
    if (data == nullptr)
    {
        ErrorStringObject("Unable to init atlas texture", atlas.GetInstanceID());
        return false;
    }
    // Padding and gaps between the entries are not written by the copies, so they are set to zero
    // first.
    if (!data->data.empty())
        memset(data->data.data(), 0, data->data.size());
    Image scratch;
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t x = int32_t(positions[i].x), y = int32_t(positions[i].y);
        if (layout.copyMode != 0)
            CopyBlocks(atlas, *data, *sources[i], x, y, sizes[i].width, sizes[i].height);
        else
            CopyPixels(atlas, *sources[i], x, y, sizes[i].width, sizes[i].height, scratch);
    }
    return true;
}

void ApplyAtlasTexture(Texture2D& atlas, bool makeNoLongerReadable)
{
    atlas.Apply(true, makeNoLongerReadable);
}

bool PackTexturesIntoAtlas(Texture2D& atlas, int32_t maxAtlasSize, size_t count, Texture2D* const* textures, Rectf* outRects, int32_t padding, bool apply,
                           bool makeNoLongerReadable)
{
    maxAtlasSize = std::min(maxAtlasSize, GetGraphicsCaps().maxTextureSize);
    dynamic_array<Texture2D*> distinct(kMemTempAlloc);
    dynamic_array<int32_t> slots(kMemTempAlloc);
    slots.resize_initialized(count, -1);
    for (size_t i = 0; i < count; ++i)
    {
        if (textures[i] == nullptr)
            continue;
        const auto seen = std::find(distinct.begin(), distinct.end(), textures[i]);
        // When the texture is new, the search ends at end(), so the distance is the index it gets
        // from push_back. This must be read before push_back, which may move the storage. For A,
        // null, B, A the slots become 0, -1, 1, 0.
        slots[i] = int32_t(seen - distinct.begin());
        if (seen == distinct.end())
            distinct.push_back(textures[i]);
    }
    // The builder writes rectangles before its last failure points, so it gets a temporary array
    // and outRects stays untouched on failure.
    dynamic_array<Rectf> rects(kMemTempAlloc);
    rects.resize_initialized(distinct.size(), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    // With no entries, or only null ones, nothing is built and the call still succeeds.
    if (!distinct.empty() && !BuildAtlasTexture(atlas, maxAtlasSize, distinct.size(), distinct.data(), rects.data(), padding, false))
        return false;
    for (size_t i = 0; i < count; ++i)
        outRects[i] = slots[i] >= 0 ? rects[size_t(slots[i])] : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    if (apply)
        ApplyAtlasTexture(atlas, makeNoLongerReadable);
    return true;
}
