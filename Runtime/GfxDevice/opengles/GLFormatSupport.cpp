/*
 * Turns the GL level, the extension list and the detected capabilities into one word of usage bits
 * for each graphics format row. WorkOutConditions() first reduces all queries to a set of flags,
 * and the two grant functions then combine those flags row by row, so nearly all knowledge of
 * extensions stays in one place. CurrentGLFunctionsGLES must be set, and the caps fields read here
 * (shader features, renderer string, vendor flags, swizzle and depth flags) must be filled before
 * DetectGLFormatSupport() runs. The row numbers are the same ones that
 * GLTranslationMaps::BuildFormatTable() fills, so the two must change together.
 */
#include "Runtime/GfxDevice/opengles/GLFormatSupport.h"
#include <cstring>
#include <initializer_list>
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const uint32_t kSample = kFormatCapsSample;
const uint32_t kRender = kFormatCapsUsageFirst;
const uint32_t kRandomWrite = kFormatCapsRandomWrite;

// The conditions of the support table, worked out once.
struct FormatConditions
{
    bool es2, es, gl, compute, glCompute;
    bool srgbTex, rg, snormRt, norm16Tex, norm16Rt, halfTex, floatTex, packedTex, rgb10, bgra;
    bool r16Rt, rgba16Rt, r32Rt, rgba32Rt, r11g11b10Rt, rgb9e5Rt;
    bool s3tc, s3tcSrgb, rgtc, bptc, pvrtc, pvrtcSrgb, atc, astc, etc2, etc1;
    bool swizzle, depth24, packedDepthStencil, depthTextures;
};

struct Extensions
{
    GLFunctionsGLES& wrapper;
    bool clamped;
    // Goes to HasExtension(), which walks the driver's list anew on each call, so results needed
    // more than once are kept in flags.
    bool Has(const char* name) const { return wrapper.HasExtension(name); }
    bool Any(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
        {
            if (Has(name))
                return true;
        }
        return false;
    }
    // Made only without "force-clamped".
    bool AnyUnclamped(std::initializer_list<const char*> names) const { return !clamped && Any(names); }
};

// Reads c.es2 and c.gl, and leaves flags untouched on some paths, so c must be zeroed and have its
// level flags set beforehand.
void WorkOutFloatRenderConditions(FormatConditions& c, const Extensions& ext, int32_t level, const GraphicsCaps& caps)
{
    // These levels get float render targets without any query, and clamping does not take them
    // away. A clamped context of another level keeps all of them false.
    if (level == kGLLevelES31AEP || c.gl)
    {
        c.r16Rt = c.rgba16Rt = c.r32Rt = c.rgba32Rt = c.r11g11b10Rt = true;
    }
    else if (!ext.clamped)
    {
        const bool colorBufferFloat = ext.Has("GL_EXT_color_buffer_float");
        const bool colorBufferHalf = ext.Has("GL_EXT_color_buffer_half_float");
        c.r32Rt = colorBufferFloat;
        c.rgba32Rt = ext.Has("WEBGL_color_buffer_float") || colorBufferFloat;
        // The full float extension decides alone when present. A renderer named "Adreno (TM) 330"
        // therefore loses r16Rt even if it also has the half float extension, while its rgba16Rt
        // stays true.
        if (colorBufferFloat)
            c.r16Rt = !(caps.gl.isAdreno && strstr(caps.rendererString.c_str(), "Adreno (TM) 3") != nullptr);
        else
            c.r16Rt = colorBufferHalf && (level == 2 || level == 3 || (ext.Has("GL_EXT_texture_rg") && ext.Has("GL_OES_texture_half_float")));
        c.rgba16Rt = colorBufferFloat || colorBufferHalf;
        if (c.es2)
            c.r11g11b10Rt = ext.Has("GL_NV_packed_float") || (ext.Has("GL_APPLE_texture_packed_float") && ext.Has("GL_APPLE_color_buffer_packed_float"));
        else
            c.r11g11b10Rt = colorBufferFloat || ext.Has("GL_APPLE_color_buffer_packed_float");
    }
    c.rgb9e5Rt = !ext.clamped && ext.Has("GL_APPLE_color_buffer_packed_float")
        && (IsGLES3Level(level) || ext.Has("GL_APPLE_texture_packed_float"));
}

FormatConditions WorkOutConditions(const GraphicsCaps& caps, int32_t level, const Extensions& ext)
{
    // Everything starts false, which WorkOutFloatRenderConditions() relies on for the flags it
    // does not set.
    FormatConditions c = {};
    c.es2 = IsGLES2Level(level);
    c.es = IsGLESLevel(level);
    c.gl = IsDesktopGLLevel(level);
    c.compute = (caps.shaderFeatureMask & GraphicsCaps::kShaderFeatureCompute) != 0;
    c.glCompute = c.gl && c.compute;
    c.srgbTex = !c.es2 || ext.Has("GL_EXT_sRGB");
    c.rg = !c.es2 || ext.Has("GL_EXT_texture_rg");
    c.snormRt = !c.es || ext.Has("GL_EXT_render_snorm");
    c.norm16Tex = IsGLES3Level(level) ? ext.Has("GL_EXT_texture_norm16") : true;
    c.norm16Rt = c.es ? ext.Has("GL_EXT_texture_norm16") : true;
    c.halfTex = !c.es2 || ext.AnyUnclamped({"GL_OES_texture_half_float"});
    c.floatTex = !c.es2 || ext.AnyUnclamped({"GL_OES_texture_float"});
    c.packedTex = !c.es2 || ext.AnyUnclamped({"GL_APPLE_texture_packed_float", "GL_NV_packed_float"});
    c.rgb10 = !c.es2 || ext.Has("GL_EXT_texture_type_2_10_10_10_REV");
    // Swizzle is enough without a BGRA extension, because the format table then declares row 66 as
    // plain GL_RGBA.
    c.bgra = caps.gl.textureSwizzle || c.gl
        || ext.Any({"GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888", "GL_IMG_texture_format_BGRA8888"});
    WorkOutFloatRenderConditions(c, ext, level, caps);
    c.s3tc = c.gl || ext.AnyUnclamped({"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc", "WEBKIT_WEBGL_compressed_texture_s3tc"});
    c.s3tcSrgb = c.gl || (!ext.clamped && (ext.Has("GL_EXT_sRGB") || ext.Has("GL_NV_sRGB_formats") || caps.gl.isIntel || ext.Has("WEBGL_compressed_texture_s3tc_srgb")));
    c.rgtc = c.gl || ext.AnyUnclamped({"GL_ARB_texture_compression_rgtc", "GL_EXT_texture_compression_rgtc"});
    c.bptc = IsLevelBetween(level, 9, 12) || ext.AnyUnclamped({"GL_ARB_texture_compression_bptc"});
    c.pvrtc = ext.AnyUnclamped({"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"});
    c.pvrtcSrgb = ext.AnyUnclamped({"GL_EXT_pvrtc_sRGB"});
    c.atc = ext.AnyUnclamped({"GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc", "WEBGL_compressed_texture_atc"});
    const std::initializer_list<const char*> astcNames = {"GL_KHR_texture_compression_astc_ldr", "WEBGL_compressed_texture_astc_ldr"};
    // At the AEP level clamping does not remove ASTC, but the extension must still be listed.
    c.astc = level == kGLLevelES31AEP ? ext.Any(astcNames) : ext.AnyUnclamped(astcNames);
    // The AMD flag overrides both the level and the extensions. ETC1 below then depends on its own
    // extension names.
    if (caps.gl.isAmd)
        c.etc2 = false;
    else
        c.etc2 = IsGLES3Level(level) || IsLevelBetween(level, 10, 12) || ext.AnyUnclamped({"GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3"});
    // An ETC2 decoder also reads ETC1 data, so ETC2 support implies this one.
    c.etc1 = c.etc2 || ext.AnyUnclamped({"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"});
    c.swizzle = caps.gl.textureSwizzle;
    c.depth24 = caps.gl.depth24;
    c.packedDepthStencil = caps.gl.packedDepthStencil;
    c.depthTextures = caps.hasDepthTextures;
    return c;
}

// Bits(true, false, true) gives kSample | kRandomWrite, and three false arguments give 0, which
// marks the row as unsupported.
uint32_t Bits(bool sample, bool render, bool randomWrite)
{
    return (sample ? kSample : 0) | (render ? kRender : 0) | (randomWrite ? kRandomWrite : 0);
}

// Assigns rather than merges: a row named in two lists would keep only the bits of the later one.
// Each row must therefore appear in a single grant.
void Grant(uint32_t* support, std::initializer_list<int> rows, uint32_t bits)
{
    for (int row : rows)
        support[row] = bits;
}

// Both ends are included, so 99 to 102 covers four rows.
void GrantRange(uint32_t* support, int first, int last, uint32_t bits)
{
    for (int row = first; row <= last; ++row)
        support[row] = bits;
}

// Random write follows c.compute for the formats that ES compute shaders can also store to (four
// channels, or one 32-bit channel) and c.glCompute for those limited to desktop GL. Three-channel
// rows such as 7, 11 and 15 get no random write at all.
void GrantUncompressed(uint32_t* s, const FormatConditions& c)
{
    const bool notES2 = !c.es2;
    Grant(s, {3, 4}, Bits(c.srgbTex, c.srgbTex, false));
    Grant(s, {5, 6}, Bits(c.rg, c.rg, c.glCompute));
    s[7] = Bits(true, true, false);
    s[8] = Bits(true, true, c.compute);
    Grant(s, {9, 10}, Bits(notES2, c.snormRt, c.glCompute));
    s[11] = Bits(notES2, c.gl, false);
    s[12] = Bits(notES2, c.snormRt, c.compute);
    Grant(s, {13, 14, 17, 18, 29, 30, 33, 34, 38, 42}, Bits(notES2, notES2, c.glCompute));
    Grant(s, {15, 19, 31, 35, 39, 43}, Bits(notES2, notES2, false));
    Grant(s, {16, 20, 32, 36, 40, 44, 37, 41}, Bits(notES2, notES2, c.compute));
    Grant(s, {21, 22, 24}, Bits(c.norm16Tex, c.norm16Rt, c.glCompute));
    Grant(s, {23, 27}, Bits(c.norm16Tex, c.gl, false));
    Grant(s, {25, 26, 28}, Bits(c.norm16Tex, c.snormRt, c.glCompute));
    Grant(s, {45, 46}, Bits(c.rg && c.halfTex, c.r16Rt, c.glCompute));
    s[47] = Bits(c.halfTex, c.gl, false);
    s[48] = Bits(c.halfTex, c.rgba16Rt, c.compute);
    s[49] = Bits(c.rg && c.floatTex, c.r32Rt, c.compute);
    s[50] = Bits(c.rg && c.floatTex, c.r32Rt, c.glCompute);
    s[51] = Bits(c.floatTex, c.gl, false);
    s[52] = Bits(c.floatTex, c.rgba32Rt, c.compute);
    Grant(s, {53, 54, 55}, Bits(true, true, false));
    Grant(s, {56, 57}, Bits(c.rgb10, c.rgb10, c.glCompute));
    s[59] = Bits(c.packedTex, c.rgb9e5Rt, false);
    s[60] = Bits(c.packedTex, c.r11g11b10Rt, c.glCompute);
    // ES 2.0 has GL_ALPHA built in. Elsewhere the row is stored as GL_R8, which needs the swizzle
    // to deliver the value as alpha.
    s[61] = Bits(c.es2 || (c.rg && c.swizzle), false, false);
    s[62] = Bits(c.norm16Tex && c.swizzle, false, false);
    Grant(s, {63, 65}, Bits(c.swizzle, false, false));
    Grant(s, {64, 66}, Bits(c.bgra, false, false));
    Grant(s, {67, 68, 69, 70, 71, 72, 73, 74, 76, 77}, Bits(notES2, false, false));
    s[87] = Bits(true, true, false);
    // Without the capability rows 88 and 89 stay 0, although BuildFormatTable() still fills them
    // with a smaller depth format as a fallback.
    s[88] = Bits(c.depth24, c.depth24, false);
    s[89] = Bits(c.packedDepthStencil, c.packedDepthStencil, false);
    Grant(s, {90, 91, 92}, Bits(notES2, notES2, false));
}

// Compressed rows can be sampled at most. Rows 141 to 144 are the reverse: they can be render
// targets but report no sampling.
void GrantCompressedAndSpecial(uint32_t* s, const FormatConditions& c)
{
    Grant(s, {93, 95, 97}, Bits(c.s3tcSrgb, false, false));
    Grant(s, {94, 96, 98}, Bits(c.s3tc, false, false));
    GrantRange(s, 99, 102, Bits(c.rgtc, false, false));
    GrantRange(s, 103, 106, Bits(c.bptc, false, false));
    Grant(s, {107, 109, 111, 113}, Bits(c.pvrtcSrgb, false, false));
    Grant(s, {108, 110, 112, 114}, Bits(c.pvrtc, false, false));
    Grant(s, {115, 116}, Bits(c.atc, false, false));
    // Row 117 is tied to ETC1 support and not to ETC2, as its GL format depends on the level.
    s[117] = Bits(c.etc1, false, false);
    GrantRange(s, 118, 127, Bits(c.etc2, false, false));
    GrantRange(s, 128, 139, Bits(c.astc, false, false));
    Grant(s, {141, 142}, Bits(false, true, false));
    s[143] = Bits(false, c.depthTextures, false);
    s[144] = Bits(false, !c.es2, false);
}
}

void DetectGLFormatSupport(GraphicsCaps& caps, int32_t level, bool clamped)
{
    const Extensions ext{*CurrentGLFunctionsGLES, clamped};
    const FormatConditions conditions = WorkOutConditions(caps, level, ext);
    uint32_t* support = caps.formatSupport;
    // The size comes from the member, since sizeof(support) would be that of a pointer. Clearing
    // comes first so that rows no grant names, such as 0 and 58, end up as 0.
    memset(support, 0, sizeof(caps.formatSupport));
    GrantUncompressed(support, conditions);
    // Rows 1 and 2 depend on one extension each, asked for directly and also when clamped.
    support[1] = Bits(ext.Has("GL_EXT_texture_sRGB_R8"), false, false);
    support[2] = Bits(ext.Has("GL_EXT_texture_sRGB_RG8"), false, false);
    GrantCompressedAndSpecial(support, conditions);
}
