// The GL formats of the 146 graphics formats, and the reverse look-up for render surfaces.
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"

namespace
{
// One row whose formats are the same at every level. Rows that depend on the level or on a
// capability are written by BuildFormatTable() itself.
struct FixedRow
{
    int32_t row;
    uint32_t internalFormat;
    uint32_t externalFormat;
    uint32_t type;
};

// Groups of four rows: one to four channels.
struct ChannelGroup
{
    // Row of the one-channel format. The formats with two, three and four channels follow it
    // directly.
    int32_t firstRow;
    uint32_t internalFormats[4];
    uint32_t type;
    // Selects the external formats with the _INTEGER suffix. GL rejects an upload that pairs an
    // integer internal format with a plain external one.
    bool integer;
};

// The groups cover rows 5 to 44 without a gap, and then 49 to 52. Rows 45 to 48, the half floats,
// are left out because their type constant depends on the level. Example: {5, ...} puts GL_R8 in
// row 5 and GL_RGBA8 in row 8.
const ChannelGroup kChannelGroups[] = {
    {5, {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8}, GL_UNSIGNED_BYTE, false},
    {9, {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM}, GL_BYTE, false},
    {13, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}, GL_UNSIGNED_BYTE, true},
    {17, {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I}, GL_BYTE, true},
    {21, {GL_R16, GL_RG16, GL_RGB16, GL_RGBA16}, GL_UNSIGNED_SHORT, false},
    {25, {GL_R16_SNORM, GL_RG16_SNORM, GL_RGB16_SNORM, GL_RGBA16_SNORM}, GL_SHORT, false},
    {29, {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI}, GL_UNSIGNED_SHORT, true},
    {33, {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I}, GL_SHORT, true},
    {37, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}, GL_UNSIGNED_INT, true},
    {41, {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I}, GL_INT, true},
    {49, {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F}, GL_FLOAT, false},
};

// Both arrays are indexed by channel count minus one, like ChannelGroup::internalFormats.
const uint32_t kPlainExternal[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
const uint32_t kIntegerExternal[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};

// Applied after the channel groups, in any order, since no row appears twice or belongs to a
// group. Several rows may share the same GL formats, as 53 and 73 do, which is why the reverse
// look-up needs a table of its own.
const FixedRow kFixedRows[] = {
    {1, GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE},
    {2, GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE},
    {53, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {73, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {54, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {74, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {55, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {75, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {56, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {76, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {57, GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {77, GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {59, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV},
    {60, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    {62, GL_R16, GL_RED, GL_UNSIGNED_SHORT},
    {65, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    // These pair 16- and 32-bit internal formats with 8-bit client types, as the format rows say.
    {67, GL_RGB16_SNORM, GL_RGB, GL_BYTE},
    {68, GL_RGBA16_SNORM, GL_RGBA, GL_BYTE},
    {69, GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE},
    {70, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
    {71, GL_RGB32I, GL_RGB_INTEGER, GL_BYTE},
    {72, GL_RGBA32I, GL_RGBA_INTEGER, GL_BYTE},
    {85, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {86, GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {90, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    {91, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
    {92, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE},
    {141, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {142, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {143, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {144, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
};

// Rows 93 to 139 hold compressed formats (row 117 is set by level).
const int32_t kFirstCompressedRow = 93;
// Indexed by row minus 93, so position carries the meaning: index 2 is row 95. An entry added or
// removed in the middle would shift all later rows.
const uint32_t kCompressedFormats[] = {
    GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
    GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RED_RGTC1, GL_COMPRESSED_RG_RGTC2, GL_COMPRESSED_SIGNED_RG_RGTC2,
    GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM,
    GL_COMPRESSED_RGBA_BPTC_UNORM,
    GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT,
    GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
    GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
    GL_ATC_RGB_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD,
    0,  // row 117
    GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
    GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC,
    GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR,
};
// With 47 entries this is 93 + 47 - 1 = 139.
const int32_t kLastCompressedRow = kFirstCompressedRow + int32_t(sizeof(kCompressedFormats) / sizeof(kCompressedFormats[0])) - 1;
// Catches a wrong number of entries, but not two that have changed places.
static_assert(sizeof(kCompressedFormats) / sizeof(kCompressedFormats[0]) == 139 - 93 + 1, "compressed rows 93 to 139");

// The table above holds 0 for this row, and BuildFormatTable() replaces it after the loop over the
// compressed rows.
const int32_t kRowETC1OrETC2 = 117;

// These two pick the rows that lose immutable storage when the matching "no texture storage"
// capability is set.
bool IsS3tcRow(int32_t row) { return row >= 93 && row <= 98; }
// Starts at 117 because that row holds an ETC2 format at every level other than ES 2.0.
bool IsEtc2Row(int32_t row) { return row >= 117 && row <= 127; }

// Pairs a GL internal format with the graphics format row reported for it.
struct ReverseRow
{
    uint32_t internalFormat;
    int32_t format;
};

// Not the exact inverse of the forward table. Several GL formats can lead to one row (GL_ALPHA and
// GL_ALPHA8 both give 61), and a format used by several rows gives just one of them: GL_RGBA4
// gives 55, not 75 or 141. GL_ETC1_RGB8_OES gives the ETC2 row 119, not 117.
const ReverseRow kReverseRows[] = {
    {GL_ALPHA, 61}, {GL_ALPHA8, 61}, {GL_ALPHA16, 62}, {GL_RGB8, 7}, {GL_RGB16, 23}, {GL_RGBA4, 55}, {GL_RGB5_A1, 54},
    {GL_RGB10_A2, 56}, {GL_RGBA16, 24}, {GL_DEPTH_COMPONENT16, 87}, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 87},
    {GL_DEPTH_COMPONENT24, 88}, {GL_DEPTH24_STENCIL8, 89}, {GL_R8, 5}, {GL_RG8, 6}, {GL_R16, 21}, {GL_RG16, 22},
    {GL_R16F, 45}, {GL_RG16F, 46}, {GL_RGB16F, 47}, {GL_RGBA16F, 48}, {GL_R32F, 49}, {GL_RG32F, 50}, {GL_RGB32F, 51},
    {GL_RGBA32F, 52}, {GL_RGB565, 53}, {GL_RGB9_E5, 59}, {GL_R11F_G11F_B10F, 60}, {GL_SRGB8, 3}, {GL_SRGB_ALPHA, 4},
    {GL_SRGB8_ALPHA8, 4}, {GL_BGRA8_EXT, 66},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 94}, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 96}, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 98},
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 93}, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 95}, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 97},
    {GL_COMPRESSED_RED_RGTC1, 99}, {GL_COMPRESSED_RG_RGTC2, 101},
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 103}, {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 104},
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 105}, {GL_COMPRESSED_RGBA_BPTC_UNORM, 106},
    {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 107}, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 108},
    {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 109}, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 110},
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 111}, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 112},
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 113}, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 114},
    {GL_ATC_RGB_AMD, 115}, {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 116},
    {GL_COMPRESSED_RGB8_ETC2, 119}, {GL_ETC1_RGB8_OES, 119}, {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 121},
    {GL_COMPRESSED_RGBA8_ETC2_EAC, 123}, {GL_COMPRESSED_R11_EAC, 124}, {GL_COMPRESSED_SIGNED_R11_EAC, 125},
    {GL_COMPRESSED_RG11_EAC, 126}, {GL_COMPRESSED_SIGNED_RG11_EAC, 127},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 128}, {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 129},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 130}, {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 131},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 132}, {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 133},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 134}, {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 135},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 136}, {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 137},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 138}, {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 139},
};

// Row 8 is GL_RGBA8, which is why that format needs no entry in the reverse table.
const int32_t kDefaultGraphicsFormat = 8;
}

// Fills the table in layers: cleared rows, channel groups, fixed rows, then the rows that depend
// on level and capabilities. The caps fields read here must be final, because the results are
// stored and do not follow later changes.
void GLTranslationMaps::BuildFormatTable(const GraphicsCaps& caps)
{
    const GraphicsCapsGL& gl = caps.gl;
    const bool es2 = IsGLES2Level(gl.level);
    const bool desktop = IsDesktopGLLevel(gl.level);
    // False only on ES 2.0 without texture storage. There the internal format has to be the
    // unsized one that matches the external format, while glTexStorage calls accept sized formats
    // only.
    const bool sized = es2 ? gl.textureStorage : true;
    const bool sRGB = caps.hasSRGBTextures;
    const bool swizzle = gl.textureSwizzle;
    const uint32_t storage = gl.textureStorage ? 1 : 0;

    // Rows that nothing below writes, such as 0, 58 and 140, keep zero formats.
    for (GLFormatDesc& desc : m_Formats)
        desc = GLFormatDesc{0, 0, 0, storage};
    for (const ChannelGroup& group : kChannelGroups)
    {
        for (int channels = 0; channels < 4; ++channels)
        {
            const uint32_t external = group.integer ? kIntegerExternal[channels] : kPlainExternal[channels];
            // Example: the group starting at row 29 with channels = 3 writes row 32 as
            // GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT.
            m_Formats[group.firstRow + channels] = GLFormatDesc{group.internalFormats[channels], external, group.type, storage};
        }
    }
    for (const FixedRow& row : kFixedRows)
        m_Formats[row.row] = GLFormatDesc{row.internalFormat, row.externalFormat, row.type, storage};

    // The OES extension defines its half float type with a different value from the core constant,
    // so the two cannot be swapped.
    const uint32_t halfType = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const uint32_t halfFormats[4] = {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F};
    for (int channels = 0; channels < 4; ++channels)
        m_Formats[45 + channels] = GLFormatDesc{halfFormats[channels], kPlainExternal[channels], halfType, storage};

    // On ES 2.0 without texture storage but with sRGB textures, row 3 becomes GL_SRGB for both
    // internal and external format, as GL_EXT_sRGB requires them to match. In the sized case it is
    // GL_SRGB8 with GL_RGB.
    const uint32_t srgbInternal = sized ? GL_SRGB8 : GL_SRGB;
    const uint32_t srgbExternal = (sRGB && !sized) ? GL_SRGB : GL_RGB;
    const uint32_t srgbAlphaInternal = sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA;
    const uint32_t srgbAlphaExternal = (sRGB && !sized) ? GL_SRGB_ALPHA : GL_RGBA;
    m_Formats[3] = GLFormatDesc{srgbInternal, srgbExternal, GL_UNSIGNED_BYTE, storage};
    // A copy, so row 3 must be complete by now.
    m_Formats[63] = m_Formats[3];
    m_Formats[4] = GLFormatDesc{srgbAlphaInternal, srgbAlphaExternal, GL_UNSIGNED_BYTE, storage};
    m_Formats[64] = GLFormatDesc{srgbAlphaInternal, uint32_t(swizzle ? GL_RGBA : GL_BGRA), GL_UNSIGNED_BYTE, storage};
    m_Formats[84] = GLFormatDesc{srgbInternal, GL_RGBA, GL_UNSIGNED_BYTE, storage};

    // With swizzle the data is declared as RGBA. Without it, desktop GL takes BGRA data into
    // GL_RGBA8, while ES needs a BGRA internal format: the sized one for texture storage, the
    // unsized one otherwise.
    if (swizzle)
        m_Formats[66] = GLFormatDesc{uint32_t(sized ? GL_RGBA8 : GL_RGBA), GL_RGBA, GL_UNSIGNED_BYTE, storage};
    else
        m_Formats[66] = GLFormatDesc{uint32_t(desktop ? GL_RGBA8 : (storage ? GL_BGRA8_EXT : GL_BGRA)), GL_BGRA, GL_UNSIGNED_BYTE, storage};
    // GL_ALPHA is unsized and cannot be used with texture storage, so its storage flag is 0 even
    // where the context supports storage.
    m_Formats[61] = swizzle ? GLFormatDesc{GL_R8, GL_RED, GL_UNSIGNED_BYTE, storage} : GLFormatDesc{GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0};

    // The next three rows form a chain of fallbacks and must be written in this order. Without
    // depth24 row 88 copies row 87, and without packedDepthStencil row 89 copies row 88. With
    // neither capability all three are the same 16-bit depth format, and row 89 has no stencil.
    m_Formats[87] = GLFormatDesc{uint32_t(gl.nvDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16), GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, storage};
    m_Formats[88] = gl.depth24 ? GLFormatDesc{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, storage} : m_Formats[87];
    m_Formats[89] = gl.packedDepthStencil ? GLFormatDesc{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, storage} : m_Formats[88];

    for (int32_t row = kFirstCompressedRow; row <= kLastCompressedRow; ++row)
    {
        // Starts afresh for each row, so a family whose storage is switched off does not affect
        // the rows after it.
        uint32_t rowStorage = storage;
        if (IsS3tcRow(row) && gl.s3tcNoTextureStorage)
            rowStorage = 0;
        if (IsEtc2Row(row) && gl.etc2NoTextureStorage)
            rowStorage = 0;
        // External format and type stay 0, since compressed uploads take neither.
        m_Formats[row] = GLFormatDesc{kCompressedFormats[row - kFirstCompressedRow], 0, 0, rowStorage};
    }
    // Must follow the loop, which has just written 0 here. Only the internal format is replaced,
    // so the storage flag chosen in the loop remains. Outside ES 2.0 the ETC2 format is used,
    // because its decoder also reads ETC1 data.
    m_Formats[kRowETC1OrETC2].internalFormat = es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;
}

// Returns the first match. An unlisted format gives row 8 rather than an error, so a result of 8
// does not prove that the format was known.
int32_t GraphicsFormatFromGL(uint32_t internalFormat)
{
    for (const ReverseRow& row : kReverseRows)
    {
        if (row.internalFormat == internalFormat)
            return row.format;
    }
    return kDefaultGraphicsFormat;
}
