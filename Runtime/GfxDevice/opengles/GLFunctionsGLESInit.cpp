// The wrapper's initialisation and its reset of GL to the device's defaults.
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include <algorithm>
#include "Runtime/GfxDevice/opengles/GLCapabilityDetection.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/GfxDevice/opengles/GLRenderStates.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESCore.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GraphicsFormatOfTextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kRenderTargetUsage = 0;

// Fills the per-format support tables from the caps' own format queries. Each format is judged by
// its linear variant and with kFormatNoFallback, so an entry speaks for the format itself and not
// for a substitute.
void DeriveTextureFormatSupport(GraphicsCaps& caps)
{
    for (int t = 0; t < kTextureFormatCount; ++t)
        caps.textureFormatSupport[t] = caps.IsFormatSampleSupported(GetTextureFormatGraphicsFormats(t).linear, kFormatNoFallback);
    for (int r = 0; r < kRenderTextureFormatCount; ++r)
    {
        const int32_t format = GetRenderTextureFormatGraphicsFormats(r).linear;
        caps.renderTextureFormatSupport[r] = caps.IsFormatUsageSupported(format, kRenderTargetUsage, kFormatNoFallback);
        caps.randomWriteFormatSupport[r] = caps.IsFormatRandomWriteSupported(format, kFormatNoFallback);
    }
}
}

// Entry points are loaded before detection, and the translation maps and format tables are built
// from the caps afterwards, so these steps cannot change places. On failure it returns early with
// CurrentGLFunctionsGLES already pointing at this object and the maps not initialised.
GLInitResult GLFunctionsGLES::Init(GfxDeviceGLESCore& device, int32_t& level)
{
    (void)device;
    GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    state.context = GetCurrentContextGLES();
    CurrentGLFunctionsGLES = this;
    caps.gl.level = level;

    LoadEntryPoints(level);
    if (DetectGLCapabilities(caps, level) != kGLDetectionSucceeded)
        return kGLInitNoUsableLevel;
    translationMaps->Init(caps, level);
    if (caps.gl.arrayBufferRebind)
    {
        // The loaded pointer is handed over before it is replaced. In the opposite order the
        // wrapper would be given itself and the loaded function would be lost.
        InstallBindBufferRestoringArrayBuffer(gl.glBindBuffer);
        gl.glBindBuffer = &BindBufferRestoringArrayBuffer;
    }
    for (uint32_t& target : state.textureTargets)
        target = GL_TEXTURE_2D;
    DeriveTextureFormatSupport(caps);
    return kGLInitSucceeded;
}

// Brings GL and the mirror to the same known state on the current context and thread.
void GLFunctionsGLES::Reset(GfxDeviceGLESCore& device)
{
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    // Limited by the mirror's array size as well as the device, because the loops below index both
    // GL units and mirror entries with it.
    const int32_t unitCount = std::min<int32_t>(caps.textureUnitCount, kGLMaxTextureUnits);

    state.context = GetCurrentContextGLES();
    state.ownerThread = GetCurrentThreadID();
    // While this is 0 a setter such as UseProgram does not skip a call because the mirror already
    // holds the value. It is raised again only after the four steps below, when the mirror can be
    // relied on.
    state.mirrorEnabled = 0;
    state.enabledCapabilities = 0;

    ResetFixedFunctionState(caps);
    ResetSamplerAndBufferBindings(caps, unitCount);
    ResetProgramAndTextureUnits(caps.gl.level, unitCount);
    ResetFramebuffersAndVertexInput(device, caps.gl);

    state.mirrorEnabled = 1;
}

void GLFunctionsGLES::ResetFixedFunctionState(const GraphicsCaps& caps)
{
    const GraphicsCapsGL& glCaps = caps.gl;
    const int32_t level = glCaps.level;
    gl.glDisable(GL_DEPTH_TEST);
    Disable(kGLCapBlend);
    Disable(kGLCapSampleAlphaToCoverage);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    // Capabilities that not every context knows are touched only behind their caps flag, since GL
    // raises an error for an unknown one.
    if (glCaps.sRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);

    Enable(kGLCapDither);
    if (IsDesktopGLLevel(level) && caps.hasMultisampledRenderTargets)
        Enable(kGLCapMultisample);
    if (glCaps.seamlessCubeMaps)
        Enable(kGLCapTextureCubeMapSeamless);

    gl.glDepthMask(GL_FALSE);
    // GL writes no depth while the depth test is off, so the test stays on and is made neutral:
    // GL_ALWAYS passes each fragment and the mask of GL_FALSE stops writes. Later code can then
    // turn on depth writes with the mask alone.
    Enable(kGLCapDepthTest);
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // One times the source plus zero times the destination replaces the old colour, so enabling
    // blending alone changes nothing.
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(0xFF);

    state.cullMode = kGLCullBack;
    gl.glCullFace(GL_BACK);
    Enable(kGLCapCullFace);
    // Clockwise triangles count as front-facing, the reverse of GL's own default, so the back-face
    // culling set above removes the counter-clockwise ones.
    gl.glFrontFace(GL_CW);

    if (glCaps.polygonMode)
    {
        state.wireframe = 0;
        Disable(kGLCapPolygonOffsetLine);
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    if (glCaps.clipDistances)
    {
        for (uint32_t i = 0; i < 32; ++i)
        {
            // Only distances the mirror has recorded as on are disabled: a mask of 5 disables 0
            // and 2. Indices the device lacks are therefore left alone unless their bit was set.
            if ((state.clipDistanceMask & (1u << i)) != 0)
                gl.glDisable(GL_CLIP_DISTANCE0 + i);
        }
        state.clipDistanceMask = 0;
    }
}

void GLFunctionsGLES::ResetSamplerAndBufferBindings(const GraphicsCaps& caps, int32_t unitCount)
{
    const GraphicsCapsGL& glCaps = caps.gl;
    // Every entry is first marked foreign; only the units that are really cleared below become 0.
    // Units past unitCount, or all of them without sampler objects, keep the marker.
    for (uint32_t& sampler : state.samplerNames)
        sampler = kForeignObjectName;
    if (glCaps.samplerObjects)
    {
        for (int32_t unit = 0; unit < unitCount; ++unit)
        {
            state.samplerNames[unit] = 0;
            gl.glBindSampler(GLuint(unit), 0);
        }
    }

    // The mirror keeps the foreign marker although GL gets 0 for several targets below, so it
    // makes no claim about what is bound.
    for (uint32_t& binding : state.bufferBindings)
        binding = kForeignObjectName;
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (glCaps.drawIndirect)
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (glCaps.copyBuffer)
    {
        gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }

    if (glCaps.uniformBuffers)
    {
        // Bounded by both the device's limit and the mirror array; a device with more binding
        // points has the rest left untouched.
        for (int32_t i = 0; i < std::min<int32_t>(glCaps.maxUniformBufferBindings, kGLMaxUniformBufferBindings); ++i)
        {
            state.uniformBufferBindings[i] = kForeignObjectName;
            gl.glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(i), 0);
        }
    }
    // No real patch size is -1, so this cannot be mistaken for a value already set.
    state.patchVertices = -1;
    // These targets are reset only with compute support, including the indirect dispatch buffer at
    // the end.
    if ((caps.shaderFeatureMask & GraphicsCaps::kShaderFeatureCompute) != 0)
    {
        for (int32_t i = 0; i < std::min<int32_t>(glCaps.maxShaderStorageBufferBindings, kGLMaxShaderStorageBindings); ++i)
        {
            state.shaderStorageBindings[i] = kForeignObjectName;
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(i), 0);
        }
        for (int32_t i = 0; i < std::min<int32_t>(glCaps.maxAtomicCounterBufferBindings, kGLMaxAtomicCounterBindings); ++i)
        {
            state.atomicCounterBindings[i] = kForeignObjectName;
            gl.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 0);
        }
        gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }
}

void GLFunctionsGLES::ResetProgramAndTextureUnits(int32_t level, int32_t unitCount)
{
    state.program = 0;
    state.programHasTessellation = 0;
    gl.glUseProgram(0);

    state.activeTextureUnit = -1;
    // Counts down so that unit 0 is the active one at the end: with 16 units it runs from 15 to 0.
    // With no units the mirror keeps -1.
    for (int32_t unit = unitCount - 1; unit >= 0; --unit)
    {
        state.textureNames[unit] = 0;
        gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        state.activeTextureUnit = unit;
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        state.textureNames[unit] = 0;
        state.textureTargets[unit] = GL_TEXTURE_2D;
    }

    // GLES 2 has no row-length setting in its core, so the call is made only for desktop and GLES
    // 3 levels.
    if (IsDesktopGLLevel(level) || IsGLES3Level(level))
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows are taken as tightly packed: five 3-byte pixels fill 15 bytes, where GL's default
    // alignment of 4 would expect 16.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void GLFunctionsGLES::ResetFramebuffersAndVertexInput(GfxDeviceGLESCore& device, const GraphicsCapsGL& glCaps)
{
    // The marker matches no real framebuffer, so the mirror cannot hold a stale match for the two
    // binds that follow.
    state.framebuffers[0] = state.framebuffers[1] = FramebufferHandleGLES{kForeignObjectName, NoContextMarker};
    const FramebufferHandleGLES defaultFramebuffer = device.GetDefaultFramebuffer();
    BindFramebuffer(0, defaultFramebuffer.name, defaultFramebuffer.context);
    BindFramebuffer(1, 0, kAnyContext);

    state.defaultVertexArray = device.GetDefaultVertexArray();
    // The default vertex array must be bound before the loop below, because enabled attributes are
    // stored in whichever vertex array is bound.
    if (glCaps.vertexArrayObjects)
    {
        state.vertexArray = VertexArrayHandleGLES{kForeignObjectName, NoContextMarker};
        BindVertexArray(state.defaultVertexArray);
    }

    for (int32_t index = 0; index < std::min<int32_t>(glCaps.maxVertexAttributes, kGLMaxVertexAttributes); ++index)
    {
        state.enabledAttributeMask &= ~(1u << index);
        gl.glDisableVertexAttribArray(GLuint(index));
    }
    // Also clears bits for attributes beyond the loop's range.
    state.enabledAttributeMask = 0;
    memset(state.attributes, 0, sizeof(state.attributes));
    // The attribute records have just been zeroed, so the serial moves on and the last vertex
    // input is marked invalid; anything remembered from before the reset no longer counts.
    ++state.attributeSerial;
    state.lastVertexInput.valid = 0;
}
