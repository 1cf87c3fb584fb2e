/*
 * Turns the graphics format table round, so that a texture or render-texture format code leads to
 * its linear and sRGB graphics formats. The first lookup with a code in range walks the table and
 * keeps the result for the rest of the run; later lookups are a range check and an array read.
 */
#include "Runtime/GfxDevice/opengles/GraphicsFormatOfTextureFormat.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Render-texture formats whose graphics format is one of the special rows at the table's end
// rather than an ordinary pixel layout (depth, shadow map, the two 16-bit defaults, video).
struct SpecialRenderTextureRow
{
    int32_t renderTextureFormat;
    int32_t graphicsFormat;
};
const SpecialRenderTextureRow kSpecialRenderTextureRows[] = {{1, 143}, {3, 144}, {7, 141}, {9, 142}, {21, 145}};

struct FormatPairTables
{
    GraphicsFormatPair texture[kTextureFormatCount] = {};
    GraphicsFormatPair renderTexture[kRenderTextureFormatCount] = {};
};

void Record(GraphicsFormatPair& pair, int32_t format, bool sRGB)
{
    // Zero marks an empty slot, which is why BuildTables starts its walk at format 1.
    int32_t& slot = sRGB ? pair.sRGB : pair.linear;
    if (slot == 0)
        slot = format;  // the first row of a code wins
}

FormatPairTables BuildTables()
{
    FormatPairTables tables;
    for (int32_t format = 1; format < kGfxFormatCount; ++format)
    {
        const GfxFormatDesc& desc = GetGfxFormatDesc(GfxFormat(format));
        const bool sRGB = (desc.flags & kGfxFlagSRGB) != 0;
        if (desc.textureFormat > 0 && desc.textureFormat < kTextureFormatCount)
            Record(tables.texture[desc.textureFormat], format, sRGB);
        // Code 0 counts as a render-texture format here, while the texture column above skips it.
        if (desc.renderTextureFormat >= 0 && desc.renderTextureFormat < kRenderTextureFormatCount && (desc.flags & kGfxFlagDepth) == 0)
            Record(tables.renderTexture[desc.renderTextureFormat], format, sRGB);
    }
    // Runs last and assigns whole pairs, so these rows win over whatever the walk recorded:
    // render-texture format 1 ends as {143, 0}, with no sRGB form.
    for (const SpecialRenderTextureRow& row : kSpecialRenderTextureRows)
        tables.renderTexture[row.renderTextureFormat] = GraphicsFormatPair{row.graphicsFormat, 0};
    return tables;
}

const FormatPairTables& GetTables()
{
    static const FormatPairTables tables = BuildTables();
    return tables;
}
}

GraphicsFormatPair GetTextureFormatGraphicsFormats(int32_t textureFormat)
{
    if (textureFormat < 0 || textureFormat >= kTextureFormatCount)
        return GraphicsFormatPair{0, 0};
    return GetTables().texture[textureFormat];
}

GraphicsFormatPair GetRenderTextureFormatGraphicsFormats(int32_t renderTextureFormat)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
        return GraphicsFormatPair{0, 0};
    return GetTables().renderTexture[renderTextureFormat];
}
