/*
 * Draws a texture over the current viewport with a small GL program written for the running GL
 * level. Init or InitInteger generates the sources and Build turns them into a program, two
 * buffers and fixed render states, which Blit then binds to draw a single triangle. BlitFull and
 * BlitRect only work out the part of the texture to sample, and BlitRect also moves the viewport
 * for the draw. One of the Init methods has to succeed before any blit, because Blit uses the
 * members unchecked. Release empties the object so that it can be built again, possibly in another
 * mode.
 */
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include <cstdio>
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Each vertex packs its position in xy and its texture coordinate in zw. The uniform holds the
// offset in xy and the scale in zw, the order in which every caller fills its four floats. The two
// leading slots take the version line and the macros.
const char kBlitVertexTemplate[] =
    "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\nvoid main()\n{\n"
    "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
// The four slots are the version line, the macros, an optional conversion function and the output
// expression. DECLARE_FRAG_COLOR is defined only by the newer macro set; ES2 writes the built-in
// gl_FragColor and declares no output.
const char kBlitFragmentTemplate[] =
    "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\n"
    "uniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
// Integer attachments take integer colours and integer textures are never filtered: texels are
// fetched unfiltered and written as they are.
const char kBlitIntegerFragmentTemplate[] =
    "%s\n%s\nprecision mediump float;\nprecision highp int;\nVARYING_IN vec2 texCoord;\nout highp %s fragColor;\n"
    "uniform highp %s tex;\nvoid main()\n{\n    ivec2 size = textureSize(tex, 0);\n"
    "    fragColor = texelFetch(tex, ivec2(texCoord * vec2(size)), 0);\n}\n";
const char kBlitMacrosES2[] =
    "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n"
    "#define SAMPLE_TEXTURE_2D texture2D\n";
const char kBlitMacros[] =
    "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 fragColor\n"
    "#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
// Step selects per channel: below 0.00313 the linear part c * 12.92, otherwise the power curve.
// For c = 0.5 the power gives about 0.749, and 0.749 * 1.055 - 0.055 is about 0.735.
const char kLinearToSRGB[] =
    "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n";
// Indexed by alpha mode, then sRGB mode. The first row forces alpha to 1 and the second keeps it;
// the conversion touches rgb only, as alpha is stored linearly.
const char* const kBlitOutputs[2][2] = {
    {"vec4(c.rgb, 1.0)", "vec4(LinearToSRGB(c.rgb), 1.0)"},
    {"c", "vec4(LinearToSRGB(c.rgb), c.a)"},
};

// One triangle larger than the clip square, with corners (-1,3), (-1,-1) and (3,-1), so there is
// no diagonal seam. The coordinates run from 0 to 2: along the bottom edge x = 1 lies halfway,
// where u is exactly 1, so the visible part samples 0 to 1.
const float kBlitVertices[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
const uint16_t kBlitIndices[3] = {0, 1, 2};
const int32_t kVertexFormatFloat32 = 0;

const char* BlitVersionLine(int32_t glLevel)
{
    // Without a version line the source is read as GLSL ES 1.00, the dialect that the attribute
    // and varying macros are for. Where there is a line it must come first, and so it opens each
    // template.
    if (glLevel == kGLLevelES2)
        return "";
    return IsGLESLevel(glLevel) ? "#version 300 es" : "#version 150";
}
}

void BuildTextureBlitterSources(int32_t glLevel, int32_t alphaMode, int32_t sRGBMode, TextureBlitterSources& sources)
{
    const char* macros = glLevel == kGLLevelES2 ? kBlitMacrosES2 : kBlitMacros;
    snprintf(sources.vertex, sizeof(sources.vertex), kBlitVertexTemplate, BlitVersionLine(glLevel), macros);
    // Any non-zero mode counts as 1, which keeps both indices inside the 2 by 2 output table.
    const int32_t alpha = alphaMode != 0 ? 1 : 0;
    const int32_t srgb = sRGBMode != 0 ? 1 : 0;
    snprintf(sources.fragment, sizeof(sources.fragment), kBlitFragmentTemplate, BlitVersionLine(glLevel), macros,
             srgb != 0 ? kLinearToSRGB : "", kBlitOutputs[alpha][srgb]);
}

void BuildIntegerTextureBlitterSources(int32_t glLevel, int32_t integerKind, TextureBlitterSources& sources)
{
    // Uses the in and out macros at every level, because GLSL ES 1.00 has no integer samplers,
    // textureSize or texelFetch. The level must therefore not be ES2.
    snprintf(sources.vertex, sizeof(sources.vertex), kBlitVertexTemplate, BlitVersionLine(glLevel), kBlitMacros);
    // Kind 2 selects signed texels; every other value gives the unsigned types. The output type
    // and the sampler type have to agree, so both follow this one flag.
    const bool isSigned = integerKind == 2;
    snprintf(sources.fragment, sizeof(sources.fragment), kBlitIntegerFragmentTemplate, BlitVersionLine(glLevel), kBlitMacros,
             isSigned ? "ivec4" : "uvec4", isSigned ? "isampler2D" : "usampler2D");
}

bool TextureBlitter::Init(GfxDeviceGLES& device, int32_t alphaMode, int32_t sRGBMode)
{
    // An existing program is kept whatever modes are passed, so changing a mode takes a Release
    // first. SetMode does that for the sRGB mode.
    if (m_Program != 0)
        return true;
    TextureBlitterSources sources;
    BuildTextureBlitterSources(GetGraphicsCapsForGLES(nullptr).gl.level, alphaMode, sRGBMode, sources);
    m_IntegerKind = 0;
    return Build(device, sources);
}

bool TextureBlitter::InitInteger(GfxDeviceGLES& device, int32_t integerKind)
{
    if (m_Program != 0 && m_IntegerKind == integerKind)
        return true;
    // Release also resets m_IntegerKind, so the new kind is stored after it. On a blitter not
    // built yet it deletes nothing.
    Release(device.GetApi());
    TextureBlitterSources sources;
    BuildIntegerTextureBlitterSources(GetGraphicsCapsForGLES(nullptr).gl.level, integerKind, sources);
    m_IntegerKind = integerKind;
    return Build(device, sources);
}

bool TextureBlitter::Build(GfxDeviceGLES& device, const TextureBlitterSources& sources)
{
    GLFunctionsGLES& api = device.GetApi();
    uint32_t vertexShader = api.CreateShader(kShaderStageKindVertex, sources.vertex);
    uint32_t fragmentShader = api.CreateShader(kShaderStageKindFragment, sources.fragment);
    m_Program = api.CreateProgram(vertexShader, 0, 0, 0, fragmentShader);
    // Attribute bindings take effect at the next link, so this has to stay before LinkProgram.
    // Blit relies on the position being at slot 0.
    api.gl.glBindAttribLocation(m_Program, 0, "vertex");
    api.LinkProgram(m_Program);
    // The linked program keeps its own executable, so the shader objects are no longer needed.
    api.DeleteShader(vertexShader);
    api.DeleteShader(fragmentShader);
    // Uniform locations exist only after linking and must be asked for again whenever the program
    // is rebuilt.
    m_TextureLocation = api.gl.glGetUniformLocation(m_Program, "tex");
    m_UVLocation = api.gl.glGetUniformLocation(m_Program, "uvOffsetAndScale");
    if (m_Program != 0)
    {
        m_VertexBuffer = api.CreateBuffer(kBufferTargetArray, sizeof(kBlitVertices), kBlitVertices, GL_STATIC_DRAW);
        m_IndexBuffer = api.CreateBuffer(kBufferTargetElementArray, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);
    }

    const uint8_t kCompareAlways = 8;
    GfxDepthStateDesc depth = GfxDepthStateDesc();
    // The depth test passes for every pixel and writes nothing, so the blit ignores the depth
    // buffer and leaves it unchanged.
    depth.write = 0;
    depth.compareFunction = kCompareAlways;
    m_DepthState = device.CreateDepthState(depth);
    GfxStencilStateDesc stencil = GfxStencilStateDesc();
    stencil.readMask = 0xFF;
    stencil.writeMask = 0xFF;
    stencil.front.compareFunction = kCompareAlways;
    stencil.back.compareFunction = kCompareAlways;
    m_StencilState = device.CreateStencilState(stencil);
    GfxBlendStateDesc blend = GfxBlendStateDesc();
    for (GfxBlendTargetDesc& target : blend.targets)
    {
        target.writeMask = 0xF;
        target.sourceColor = 1;
        target.sourceAlpha = 1;
    }
    m_BlendState = device.CreateBlendState(blend);
    GfxRasterStateDesc raster = GfxRasterStateDesc();
    raster.depthClip = 1;
    m_RasterState = device.CreateRasterState(raster);
    return m_Program != 0;
}

void TextureBlitter::Blit(GfxDeviceGLES& device, int32_t textureId, const float* uvOffsetAndScale)
{
    GLFunctionsGLES& api = device.GetApi();
    // The program has to be in use before the glUniform calls below, which write to the current
    // program.
    device.SetProgramState(m_Program, false, 0, 0);
    // Slot 0 reads four floats per vertex with a stride of 16 bytes, matching kBlitVertices.
    api.SetVertexAttribute(0, m_VertexBuffer, kVertexFormatFloat32, 4, 4 * sizeof(float), 0);
    api.BindElementArrayBuffer(m_IndexBuffer);
    // An id without a record leaves the texture on unit 0 as it was, and the draw still goes
    // ahead.
    if (const GLTextureRecord* record = FindGLTextureRecord(textureId))
        device.SetTexture(record->name, record->target, 0, -1);
    api.gl.glUniform1i(m_TextureLocation, 0);
    api.gl.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    device.SetBlendState(m_BlendState);
    device.SetDepthState(m_DepthState);
    device.SetStencilState(m_StencilState, 0);
    device.SetRasterState(m_RasterState);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    // Keeps the blitter's index buffer from staying bound for later draws. The program and the
    // render states set above do stay in force.
    api.BindElementArrayBuffer(0);
}

void TextureBlitter::BlitFull(GfxDeviceGLES& device, int32_t textureId)
{
    const float full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Blit(device, textureId, full);
}

void TextureBlitter::BlitRect(GfxDeviceGLES& device, int32_t textureWidth, int32_t textureHeight, int32_t textureId,
                              int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight)
{
    const float width = float(textureWidth);
    const float height = float(textureHeight);
    // Turns texels into fractions of the texture, so neither size may be 0. In a 256x128 texture
    // the source 64, 32, 128, 64 becomes offset (0.25, 0.25) and scale (0.5, 0.5).
    const float v[4] = {float(srcX) / width, float(srcY) / height, float(srcWidth) / width, float(srcHeight) / height};
    // The device state is read before the lines below change it, so that it can be put back after
    // the draw.
    const bool scissorWasOn = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    const RectInt savedViewport = device.GetViewport();
    RectInt target;
    target.x = dstX;
    target.y = dstY;
    target.width = dstWidth;
    target.height = dstHeight;
    device.SetViewport(target);
    // A scissor left on from earlier drawing would cut off parts of the destination.
    device.DisableScissor();
    Blit(device, textureId, v);
    device.SetViewport(savedViewport);
    // Only a scissor that was on is put back; otherwise it stays disabled, as it was found.
    if (scissorWasOn)
        device.SetScissorRect(savedScissor);
}

// Names that are 0 are skipped, so calling this twice is harmless. The final assignment returns
// every member to its default, and the zero program is what makes the next Init build again.
void TextureBlitter::Release(GLFunctionsGLES& api)
{
    if (m_Program != 0)
        api.DeleteProgram(m_Program);
    if (m_VertexBuffer != 0)
        api.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != 0)
        api.DeleteBuffer(m_IndexBuffer);
    *this = TextureBlitter();
}

void TextureBlitter::SetMode(GLFunctionsGLES& api, int32_t sRGBMode)
{
    if (m_SRGBMode == uint8_t(sRGBMode))
        return;
    Release(api);
    // Stored after Release, which would otherwise reset it. Nothing is rebuilt here; that waits
    // for the next Init, which takes the mode as its own argument.
    m_SRGBMode = uint8_t(sRGBMode);
}
