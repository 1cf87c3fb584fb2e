/*
 * Turns a GL level, the extension list and the driver's limits into the flags and numbers of
 * GraphicsCaps. ApplyGLCapabilityRules runs a fixed series of passes that share one read-only
 * RuleContext and write to the same caps. Later passes read what earlier ones stored, such as the
 * compute and array bits of shaderFeatureMask, so the passes cannot be reordered freely. On entry
 * the caps must already hold the renderer string, the GPU family flags, the ES version, the
 * forced-clamp flag and the mask of the level. A typical rule accepts a range of levels outright
 * and otherwise looks for an extension, which clamping may hide.
 */
#include "Runtime/GfxDevice/opengles/GLCapabilityRules.h"
#include <cstring>
#include <initializer_list>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/opengles/GLCapabilityDetection.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Bits of caps.shaderFeatureMask. The rules touch only these; other bits keep the value they got
// from the level's table entry.
const uint32_t kFeatureFourTargets = 0x10;
const uint32_t kFeature2DArrays = 0x400;
const uint32_t kFeatureInstancing = 0x800;
const uint32_t kFeatureGeometry = 0x1000;
const uint32_t kFeatureCubeArrays = 0x2000;
const uint32_t kFeatureCompute = 0x4000;
const uint32_t kFeatureRandomWrite = 0x8000;
// Two bits that are set and cleared together, as one SetFeature call passes both.
const uint32_t kFeatureTessellation = 0x10000 | 0x20000;
const uint32_t kFeatureEightTargets = 0x200000;
// An index into caps.vertexFormatSupport, the one format whose support depends on the context.
const int32_t kHalfFloatVertexFormat = 1;
const int32_t kRenderTextureFormatRGB565 = 4;

// Answers extension questions with the rule's clamping.
struct RuleContext
{
    GLFunctionsGLES& wrapper;
    // The rules compare this with bare numbers as well as through the helpers, so renumbering the
    // levels would silently change their answers.
    int32_t level;
    // Hides extensions only from the Unclamped questions; Ext and AnyExt still report what the
    // driver has. The choice between the two forms is therefore part of each rule.
    bool clamped;

    bool Ext(const char* name) const { return wrapper.HasExtension(name); }
    // Only asked without "force-clamped".
    bool ExtUnclamped(const char* name) const { return !clamped && Ext(name); }
    // Stops at the first extension found; an empty list answers false.
    bool AnyExt(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
        {
            if (Ext(name))
                return true;
        }
        return false;
    }
    bool AnyExtUnclamped(std::initializer_list<const char*> names) const { return !clamped && AnyExt(names); }
    bool Between(int32_t first, int32_t last) const { return IsLevelBetween(level, first, last); }
    bool ES2() const { return IsGLES2Level(level); }
    bool ES3() const { return IsGLES3Level(level); }
    bool GL() const { return IsDesktopGLLevel(level); }
};

// Limits from above only: AtMost(96, 32) is 32 and AtMost(16, 32) is 16, while a 0 from a failed
// query passes through as 0.
int32_t AtMost(int32_t value, int32_t limit) { return value < limit ? value : limit; }

// Clears as well as sets, so a rule can take away a bit that the level's table entry granted:
// disabling kFeatureCompute turns a mask of 0x4C00 into 0x0C00.
void SetFeature(GraphicsCaps& caps, uint32_t bits, bool enabled)
{
    if (enabled)
        caps.shaderFeatureMask |= bits;
    else
        caps.shaderFeatureMask &= ~bits;
}

// Runs first because later passes depend on it: ApplySkinningRules reads the compute bit, and
// QueryFramebufferBits tests nvCoverageSample before asking for coverage bits.
void ApplyComputeAndDrawRules(GraphicsCaps& caps, const RuleContext& r)
{
    GraphicsCapsGL& gl = caps.gl;
    gl.debugOutput = false;
    gl.debugMarkers = false;
    gl.debugLabels = r.Ext("GL_EXT_debug_label");
    gl.nvDepthNonlinear = r.ExtUnclamped("GL_NV_depth_nonlinear");
    gl.nvCoverageSample = r.ExtUnclamped("GL_NV_coverage_sample");
    // Outside the listed levels, all three extensions are needed together: compute shaders alone
    // would leave no image or storage buffer for them to write to.
    const bool compute = r.Between(3, 4) || r.Between(10, 12)
        || (!r.clamped && r.Ext("GL_ARB_compute_shader") && r.Ext("GL_ARB_shader_image_load_store") && r.Ext("GL_ARB_shader_storage_buffer_object"));
    SetFeature(caps, kFeatureCompute, compute);
    // Without compute these limits are not queried, and both they and the random-write bit keep
    // their previous values.
    if (compute)
    {
        gl.maxShaderStorageBufferBindings = AtMost(r.wrapper.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gl.maxAtomicCounterBufferBindings = AtMost(r.wrapper.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        // Takes the smaller of two limits, the first already capped at 24: 96 storage bindings and
        // 8 image units give 8. A result of 0 clears the random-write bit below although compute
        // stays on.
        caps.randomWriteTargetCount = AtMost(gl.maxShaderStorageBufferBindings, r.wrapper.GetInteger(GL_MAX_IMAGE_UNITS));
        SetFeature(caps, kFeatureRandomWrite, caps.randomWriteTargetCount >= 1);
    }
    gl.drawIndirect = r.Between(3, 4) || r.Between(7, 12) || r.ExtUnclamped("GL_ARB_draw_indirect");
    gl.baseVertex = r.GL() || r.AnyExtUnclamped({"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex", "GL_ARB_draw_elements_base_vertex"});
}

// Decides multisampling and texture features. ApplyLimitRules relies on several results, among
// them npotSupport, has3DTextures and the array bit.
void ApplyMultisampleAndTextureRules(GraphicsCaps& caps, const RuleContext& r)
{
    GraphicsCapsGL& gl = caps.gl;
    gl.defaultBufferTargetKind = (r.Between(2, 12) || r.ExtUnclamped("GL_ARB_copy_buffer")) ? 2 : 1;
    caps.hasMultisampledRenderToTexture = r.AnyExtUnclamped({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture"});
    caps.hasMultisampledRenderTargets = r.ES3() || r.GL()
        || r.AnyExtUnclamped({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture", "GL_ARB_framebuffer_object", "GL_APPLE_framebuffer_multisample"})
        || (!r.clamped && r.Ext("GL_NV_framebuffer_multisample") && r.Ext("GL_NV_framebuffer_blit"));
    gl.maxSamples = 1;
    if (caps.hasMultisampledRenderToTexture || caps.hasMultisampledRenderTargets)
    {
        // The IMG extension has its own enum for the sample limit, so the query follows the
        // extension that is present.
        const int32_t samples = r.wrapper.GetInteger(r.Ext("GL_IMG_multisampled_render_to_texture") ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        // A driver that offers multisampling but reports 0 samples is treated as having none: both
        // flags are cleared and maxSamples stays 1, so code that uses it as a count does not see
        // 0.
        if (samples == 0)
            caps.hasMultisampledRenderToTexture = caps.hasMultisampledRenderTargets = false;
        gl.maxSamples = samples == 0 ? 1 : samples;
    }
    gl.sRGBDecode = r.ExtUnclamped("GL_EXT_texture_sRGB_decode");
    gl.sRGBWriteControl = r.GL() || r.Ext("GL_EXT_sRGB_write_control") || r.Ext("GL_ARB_framebuffer_sRGB");
    // Above ES 2.0 sRGB textures are taken as given. At ES 2.0, GL_EXT_sRGB counts only together
    // with the NV formats or on an Intel GPU.
    caps.hasSRGBTextures = !r.ES2() || (r.Ext("GL_EXT_sRGB") && (r.Ext("GL_NV_sRGB_formats") || gl.isIntel));
    gl.textureViews = r.Between(10, 12) || r.AnyExtUnclamped({"GL_ARB_texture_view", "GL_OES_texture_view", "GL_EXT_texture_view"});
    caps.usesDesktopGL = r.GL();
    caps.hasTextureMaxLevel = !r.ES2() || r.ExtUnclamped("GL_APPLE_texture_max_level");
    gl.textureBaseLevel = !r.ES2();
    // ES 2.0 core accepts non-power-of-two textures only without mipmaps and with clamp-to-edge
    // wrapping, which is the value 1; 2 stands for full support. VideoCore stays at 1 even if it
    // lists the extension.
    if (!r.ES2())
        caps.npotSupport = 2;
    else if (r.clamped || gl.isVideoCore)
        caps.npotSupport = 1;
    else
        caps.npotSupport = r.Ext("GL_OES_texture_npot") ? 2 : 1;
    caps.hasMirrorOnceWrap = r.Between(11, 12)
        || r.AnyExtUnclamped({"GL_ARB_texture_mirror_clamp_to_edge", "GL_EXT_texture_mirror_clamp", "GL_ATI_texture_mirror_once"});
    gl.textureStorage = HasTextureStorage(gl.esVersion, r.level, r.clamped);
    caps.hasSparseTextures = r.AnyExtUnclamped({"GL_ARB_sparse_texture", "GL_EXT_sparse_texture"});
    gl.textureBuffers = r.Between(10, 12) || (!r.clamped && r.Between(3, 4) && r.Ext("GL_EXT_texture_buffer"));
    gl.textureStorageES2 = r.ES2() && HasTextureStorage(gl.esVersion, r.level, r.clamped);
    const core::string& renderer = caps.rendererString;
    // Each search text is 11 characters long, so the size test only skips strings too short to
    // match. "ATI Radeon HD 4850" matches through "Radeon HD 4".
    const bool oldRadeon = renderer.size() > 10
        && (strstr(renderer.c_str(), "Radeon HD 2") != nullptr || strstr(renderer.c_str(), "Radeon HD 3") != nullptr || strstr(renderer.c_str(), "Radeon HD 4") != nullptr);
    // The Radeon exclusion comes first and overrides both the level and the extensions, so those
    // GPUs get no swizzle even where the level includes it.
    gl.textureSwizzle = !oldRadeon && (r.Between(2, 4) || r.Between(6, 12) || r.AnyExtUnclamped({"GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle"}));
    gl.isES = !r.GL();
    caps.has3DTextures = r.ES2() ? r.Ext("GL_OES_texture_3D") : true;
    // Vivante loses the array bit at every level. maxArrayLayers and hasArrayTextures follow from
    // this bit in ApplyLimitRules.
    SetFeature(caps, kFeature2DArrays, !gl.isVivante && !r.ES2());
    SetFeature(caps, kFeatureCubeArrays, r.Between(7, 12) || r.ExtUnclamped("GL_ARB_texture_cube_map_array"));
    gl.directStateAccess = r.level == 12 || r.AnyExtUnclamped({"GL_EXT_direct_state_access", "GL_ARB_direct_state_access"});
    if (r.level == 4 || r.Between(10, 12))
        caps.copyImageMask = 31;
    else
        caps.copyImageMask = r.AnyExtUnclamped({"GL_ARB_copy_image", "GL_OES_copy_image", "GL_EXT_copy_image"}) ? 31 : 0;
    caps.hasHalfFloatFiltering = !r.ES2() || r.Ext("GL_OES_texture_half_float_linear") || r.Ext("GL_ARB_texture_float");
    caps.hasFloatFiltering = r.GL() || r.Ext("GL_OES_texture_float_linear") || r.Ext("GL_ARB_texture_float");
    caps.isNotGLES = !IsGLESLevel(r.level);
    gl.seamlessCubeMaps = r.GL() || HasCommandLineOption("force-desktop-glcontext");
    gl.samplerObjects = r.Between(2, 4) || r.Between(6, 12) || r.ExtUnclamped("GL_ARB_sampler_objects");
    gl.internalformatQuery2 = r.Between(10, 12) || r.ExtUnclamped("GL_ARB_internalformat_query2");
}

// Reads the driver's numeric limits and the features derived from them. It has to follow
// ApplyMultisampleAndTextureRules, whose flags decide some of the queries.
void ApplyLimitRules(GraphicsCaps& caps, const RuleContext& r)
{
    GraphicsCapsGL& gl = caps.gl;
    GLFunctionsGLES& w = r.wrapper;
    caps.textureUnitCount = AtMost(w.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    gl.hasVertexTextureUnits = w.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0 ? 1 : 0;
    caps.maxTextureSize = w.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = w.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // The layer limit is asked for only when the array bit survived the earlier rules; otherwise a
    // single layer is reported.
    caps.maxArrayLayers = (caps.shaderFeatureMask & kFeature2DArrays) != 0 ? w.GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    // Without the extension, or when clamped, the value is 1, which makes hasAnisotropy false on
    // the next statement.
    caps.maxAnisotropy = r.AnyExtUnclamped({"GL_EXT_texture_filter_anisotropic", "WEBKIT_EXT_texture_filter_anisotropic"})
        ? w.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    caps.hasAnisotropy = caps.maxAnisotropy > 1;
    gl.backBufferFormat = 0;
    if (!r.GL())
    {
        // Needs no initialiser, because QueryFramebufferBits zeroes the struct before filling it.
        // Bits that are not exactly 5-6-5 leave backBufferFormat at 0.
        FramebufferBitsGLES bits;
        QueryFramebufferBits(bits, w);
        if (bits.red == 5 && bits.green == 6 && bits.blue == 5)
            gl.backBufferFormat = kRenderTextureFormatRGB565;
    }
    caps.hasArrayTextures = caps.has3DTextures && (caps.shaderFeatureMask & kFeature2DArrays) != 0;
    gl.depthCubeMapsUnsupported = r.ES2() && gl.isAdreno && !r.Ext("GL_OES_depth_texture_cube_map");
    caps.hasDepthTextures = !r.ES2()
        || r.AnyExt({"GL_OES_depth_texture", "GL_GOOGLE_depth_texture", "WEBGL_depth_texture", "GL_WEBGL_depth_texture", "GL_ARB_depth_texture"});
    gl.packedDepthStencil = r.Between(2, 12) || (r.ES2() && r.AnyExt({"GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil"}));
    // The cube map restriction also counts here: an Adreno at ES 2.0 without
    // GL_OES_depth_texture_cube_map gets no depth-stencil textures, even if it has both depth
    // textures and the packed format.
    caps.hasDepthStencilTextures = caps.hasDepthTextures && gl.packedDepthStencil && !gl.depthCubeMapsUnsupported;
    gl.invalidateFramebuffer = r.Between(2, 4) || r.Between(10, 12) || r.AnyExtUnclamped({"GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer"});
    if (r.ES3() || r.GL() || (!r.clamped && ((r.Ext("GL_NV_framebuffer_blit") && r.Ext("GL_NV_read_buffer")) || r.Ext("GL_ARB_framebuffer_blit"))))
    {
        gl.framebufferBlit = true;
        gl.separateReadDrawFramebuffers = true;
    }
    else
    {
        gl.framebufferBlit = false;
        // The Apple extension has separate read and draw bindings but only a multisample resolve,
        // not a general blit, so the two flags differ here.
        gl.separateReadDrawFramebuffers = r.Ext("GL_APPLE_framebuffer_multisample");
    }
    gl.blitScaledMultisample = r.ExtUnclamped("GL_EXT_framebuffer_multisample_blit_scaled");
    gl.es2CompatibilityUnreliable = r.GL() && (!r.Ext("GL_ARB_ES2_compatibility") || gl.isIntel || gl.isAmd);
    gl.multipleRenderTargets = r.ES3() || r.GL() || r.Ext("WEBGL_draw_buffers") || (r.Ext("GL_NV_draw_buffers") && r.Ext("GL_NV_fbo_color_attachments"));
    gl.depth24 = r.ES2() ? r.Ext("GL_OES_depth24") : true;
    caps.maxRenderTargets = 1;
    if (gl.multipleRenderTargets)
    {
        const int32_t targets = w.GetInteger(GL_MAX_COLOR_ATTACHMENTS);
        // Kept between 1 and 8: a driver answer of 0 gives 1, 4 gives 4 and 16 gives 8. The bits
        // below use the raw answer, so 4 sets only the four-target bit and 8 or more sets both.
        caps.maxRenderTargets = targets < 1 ? 1 : AtMost(targets, 8);
        // These bits are only added. If the level's table entry already has one, a low answer does
        // not remove it.
        if (targets >= 4)
            caps.shaderFeatureMask |= kFeatureFourTargets;
        if (targets >= 8)
            caps.shaderFeatureMask |= kFeatureEightTargets;
    }
    // Copies npotSupport, so that value must be final by now.
    caps.renderTextureNpotSupport = caps.npotSupport;
    caps.isGLES2 = r.ES2();
    caps.isGLCore = r.GL();
    // ES levels compile ES 2.0 shaders by definition. On desktop, Intel is excluded whether the
    // support comes from the level or from the extension.
    if (IsGLESLevel(r.level))
        gl.es2ShaderCompatibility = true;
    else if (r.Between(8, 12))
        gl.es2ShaderCompatibility = !gl.isIntel;
    else
        gl.es2ShaderCompatibility = r.ExtUnclamped("GL_ARB_ES2_compatibility") && !gl.isIntel;
    // Vivante binds the draw target by default, but only where separate read and draw bindings
    // exist, since GL_DRAW_FRAMEBUFFER would be an invalid target without them.
    gl.defaultFramebufferTarget = (gl.separateReadDrawFramebuffers && gl.isVivante) ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    gl.clearDepthf = r.Between(1, 4) || r.Between(8, 12) || r.ExtUnclamped("GL_ARB_ES2_compatibility");
    caps.maxRenderbufferSize = w.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
}

void ApplyBufferAndProgramRules(GraphicsCaps& caps, const RuleContext& r)
{
    GraphicsCapsGL& gl = caps.gl;
    GLFunctionsGLES& w = r.wrapper;
    const bool halfVertices = r.ES3() || r.GL() || r.ExtUnclamped("GL_OES_vertex_half_float");
    // Each format gets the full value 15 except half float, which gets 0 when neither the level
    // nor the extension provides it.
    for (int format = 0; format < kVertexFormatCount; ++format)
        caps.vertexFormatSupport[format] = (format != kHalfFloatVertexFormat || halfVertices) ? 15 : 0;
    gl.mapBuffer = r.GL() || r.AnyExtUnclamped({"GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object"});
    gl.mapBufferRange = r.ES3() || r.GL() || r.AnyExtUnclamped({"GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range"});
    gl.bufferRangeMapping = gl.mapBufferRange;
    gl.copyBuffer = r.ES3() || r.GL() || r.ExtUnclamped("GL_ARB_copy_buffer");
    gl.vertexArrayObjects = r.Between(3, 12) || r.Ext("GL_ARB_vertex_array_object") || r.Ext("GL_OES_vertex_array_object");
    // Desktop is 2 and ES 3 is 1. At ES 2.0 the old-GPU flag from DetectGpuFamily decides: a
    // "Mali-400" gets 0 and a GPU outside that list gets 1.
    caps.deviceTier = r.GL() ? 2 : (r.ES3() ? 1 : (gl.isOldMobileGpu ? 0 : 1));
    gl.es3Compatibility = r.GL() && r.Ext("GL_ARB_ES3_compatibility");
    gl.es31Compatibility = r.GL() && r.Ext("GL_ARB_ES3_1_compatibility");
    gl.fragmentHighPrecision = true;
    if (r.ES2())
    {
        // High precision is optional in ES 2.0 fragment shaders, and a driver without it reports
        // zeros. Starting from zeros means that a call that writes nothing also counts as
        // unsupported.
        GLint range[2] = {};
        GLint precision = 0;
        w.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gl.fragmentHighPrecision = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    caps.isGLES = IsGLESLevel(r.level);
    gl.shaderTextureLod = r.ES2() ? r.Ext("GL_EXT_shader_texture_lod") : true;
    gl.syncObjects = r.ES3() || r.GL();
    gl.ovrMultiview = r.ES3() && r.ExtUnclamped("GL_OVR_multiview");
    caps.hasMultiviewMultisampledRenderToTexture = r.ES3() && r.ExtUnclamped("GL_OVR_multiview_multisampled_render_to_texture");
    caps.hasLayeredRendering = r.GL() || r.level == 4 || caps.hasMultiviewMultisampledRenderToTexture;
    gl.uniformBuffersBroken = gl.geometryCacheBroken = gl.etc2NoTextureStorage = false;
    gl.s3tcNoTextureStorage = gl.isVivante;

    // Restarting at 0 keeps a repeated detection from appending to the old list. Types are stored
    // in the order they are added: level 11, for example, gives 6, 7, 8.
    gl.programTypeCount = 0;
    auto addProgramType = [&gl](int32_t type) { gl.programTypes[gl.programTypeCount++] = type; };
    if (r.GL())
    {
        addProgramType(6);
        if (r.Between(8, 12))
            addProgramType(7);
        if (r.Between(10, 12))
            addProgramType(8);
    }
    else if (r.ES2())
        addProgramType(5);
    else if (r.ES3())
    {
        addProgramType(4);
        if (r.Between(3, 4))
            addProgramType(3);
        if (r.level == 4)
            addProgramType(2);
    }
    gl.programBinaryCache = gl.programBinaryRetrievable = false;

    // Level 4 still looks for geometry and tessellation extensions when clamped; other levels
    // ignore them then.
    const bool extensionShaders = !r.clamped || r.level == 4;
    SetFeature(caps, kFeatureGeometry, r.GL() || (extensionShaders && r.AnyExt({"GL_ARB_geometry_shader4", "GL_OES_geometry_shader", "GL_EXT_geometry_shader"})));
    gl.gles3OrCore = r.ES3() || r.GL();
    SetFeature(caps, kFeatureTessellation, r.Between(7, 12)
        || (extensionShaders && r.AnyExt({"GL_ARB_tessellation_shader", "GL_OES_tessellation_shader", "GL_EXT_tessellation_shader"})));
    if (r.ES2())
        gl.maxTransformFeedbackBuffers = 0;
    else if (r.Between(2, 6))
        gl.maxTransformFeedbackBuffers = 1;
    else
        gl.maxTransformFeedbackBuffers = AtMost(w.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
    // Transform-feedback skinning captures into one buffer, which every level past ES 2 has.
    caps.hasTransformFeedback = gl.maxTransformFeedbackBuffers > 0;
    gl.minBufferSize = 64;
    // ES 2.0 counts whole four-component vectors while the other levels count components, so 128
    // vectors become 512 and the field has one unit everywhere.
    gl.maxVertexUniformComponents = r.ES2() ? w.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : w.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    gl.uniformBuffers = r.ES3() || r.GL() || r.ExtUnclamped("GL_ARB_uniform_buffer_object");
    // Both limits keep their previous values when uniform buffers are missing, so
    // gl.uniformBuffers must be tested before they are used.
    if (gl.uniformBuffers)
    {
        gl.maxUniformBlockSize = w.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        gl.maxUniformBufferBindings = AtMost(w.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    const bool instancingPossible = IsLevelBetween(r.level, 2, 12)
        || r.AnyExtUnclamped({"GL_NV_draw_instanced", "GL_EXT_draw_instanced", "GL_ARB_draw_instanced", "ANGLE_instanced_arrays"});
    // Needs uniform buffers as well as instanced drawing: an ES 2.0 context with only
    // GL_EXT_draw_instanced ends with the bit cleared.
    SetFeature(caps, kFeatureInstancing, instancingPossible && gl.uniformBuffers);
    // Capped at 15, so a driver that offers 16 attributes has one left unused.
    gl.maxVertexAttributes = AtMost(w.GetInteger(GL_MAX_VERTEX_ATTRIBS), 15);
    gl.naturalBufferTargets = gl.isMali;
}

// Covers blending, timer queries and rasteriser state. It relies on the family flags but on no
// result of the earlier passes.
void ApplyBlendAndQueryRules(GraphicsCaps& caps, const RuleContext& r)
{
    GraphicsCapsGL& gl = caps.gl;
    caps.hasPerTargetBlending = r.Between(7, 12) || (r.Between(5, 6) && r.Ext("GL_ARB_draw_buffers_blend"));
    caps.hasBlendMinMax = r.ES2() ? r.Ext("GL_EXT_blend_minmax") : true;
    if (!r.clamped || r.level == 4)
    {
        caps.hasAdvancedBlending = r.AnyExt({"GL_KHR_blend_equation_advanced", "GL_NV_blend_equation_advanced"});
        // Uses the unclamped question inside a branch that clamped level 4 also enters, so there
        // plain advanced blending can be on while the coherent form is off.
        caps.hasCoherentAdvancedBlending = r.AnyExtUnclamped({"GL_KHR_blend_equation_advanced_coherent", "GL_NV_blend_equation_advanced_coherent"});
    }
    else
    {
        caps.hasAdvancedBlending = caps.hasCoherentAdvancedBlending = false;
    }
    gl.polygonMode = r.GL();
    // On these three families GL_EXT_disjoint_timer_query is ignored for both flags below. They
    // can still have timer queries through their level or the ARB and NV extensions.
    const bool disjointAllowed = !gl.isNvidia && !gl.isTegra && !gl.isAdreno;
    caps.hasTimerQueries = r.Between(6, 12)
        || r.AnyExtUnclamped({"GL_ARB_timer_query", "GL_NV_timer_query"})
        || (disjointAllowed && r.ExtUnclamped("GL_EXT_disjoint_timer_query"));
    gl.disjointTimerQuery = disjointAllowed && r.ExtUnclamped("GL_EXT_disjoint_timer_query");
    gl.clipDistances = r.GL() || r.ExtUnclamped("GL_EXT_clip_cull_distance");
    gl.depthClamp = r.GL() || r.ExtUnclamped("GL_ARB_depth_clamp");
}

// GPU skinning runs through the built-in compute shader where its kernels (GLSL 430, desktop
// only) run, and through transform feedback elsewhere.
void ApplySkinningRules(GraphicsCaps& caps, const RuleContext& r)
{
    // Reads the compute bit, not the level, so a desktop context that gained compute through
    // extensions qualifies too.
    caps.hasComputeSkinning = r.GL() && (caps.shaderFeatureMask & kFeatureCompute) != 0;
    caps.hasGpuSkinning = caps.hasComputeSkinning || caps.hasTransformFeedback;
}
}

void ApplyGLCapabilityRules(GraphicsCaps& caps, int32_t level, GLFunctionsGLES& wrapper)
{
    // Takes the clamp flag once, so all passes see the same value; ReadVersionStrings must have
    // stored it before this call.
    const RuleContext rules{wrapper, level, caps.gl.forceClamped};
    // OpenGL conventions: clip depth runs from -1 to 1 (so projections reach the device as they
    // are built and depth buffers hold the full 0..1 window range that depth textures are read
    // with), and texture coordinates start at the bottom.
    caps.usesOpenGLClipDepth = true;
    ApplyComputeAndDrawRules(caps, rules);
    // Only logs: it takes the caps as const and prints the strings that detection has already
    // read, so its place among the passes does not affect them.
    PrintDeviceInformation(caps, wrapper);
    ApplyMultisampleAndTextureRules(caps, rules);
    ApplyLimitRules(caps, rules);
    ApplyBufferAndProgramRules(caps, rules);
    ApplyBlendAndQueryRules(caps, rules);
    // Must follow the passes that settle the compute bit and hasTransformFeedback, because GPU
    // skinning is derived from those two.
    ApplySkinningRules(caps, rules);
}
