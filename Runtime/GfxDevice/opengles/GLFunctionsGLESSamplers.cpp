// The wrapper's sampling state, sampler objects and the discovery of the GL target of texture
// names made outside the device. Given the set a texture already holds (the device keeps it in the
// texture's record), a sampling set writes only the parameters that differ from it.
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GraphicsFormatOfTextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Indexed by the wrap setting after clamping: 2 is mirrored repeat and 3 is mirror once, the two
// values kMirror and kMirrorOnce name.
const uint32_t kWrapModes[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE};
// Magnification never reads a second mip level, so settings 1 and 2 both map to GL_LINEAR here and
// differ only in the minification tables.
const uint32_t kMagFilters[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
const uint32_t kMinFiltersWithMips[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
// Trilinear without mip maps has nothing to blend between levels: it samples like bilinear.
const uint32_t kMinFiltersWithoutMips[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
const uint32_t kDecodeModes[2] = {GL_SKIP_DECODE_EXT, GL_DECODE_EXT};
const uint32_t kSwizzles[6] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
const int32_t kMirrorOnce = 3;
const int32_t kMirror = 2;
// Only these two values lead to a compare-mode write in GatherSamplingValues. With any other value
// the texture keeps the compare state it already has.
const int32_t kCompareOn = 0;
const int32_t kCompareOff = 1;
// A lost context answers GL_CONTEXT_LOST on every glGetError: the drain stops after this many.
const int32_t kMaxErrorDrain = 16;
const int32_t kRGB16TextureFormat = 7;

// Brings a table index into 0 to count - 1, so an out-of-range setting picks the nearest end
// instead of reading past the table. With a count of 4, -1 gives 0 and 7 gives 3.
int32_t Clamped(int32_t value, int32_t count)
{
    return value < 0 ? 0 : (value >= count ? count - 1 : value);
}

uint32_t WrapMode(int32_t wrap)
{
    // The fallback has to come before the table lookup: GL rejects GL_MIRROR_CLAMP_TO_EDGE where
    // the mode is not supported, and plain mirroring gives the same image between -1 and 1.
    if (wrap == kMirrorOnce && !GetGraphicsCapsForGLES(nullptr).hasMirrorOnceWrap)
        wrap = kMirror;
    return kWrapModes[Clamped(wrap, 4)];
}

// Guards the subtraction of kFirstGLTextureDimension that turns a dimension into an index into
// textureTargetQueries.
bool IsDimensionOfQueries(int32_t dimension)
{
    return dimension >= kFirstGLTextureDimension && dimension <= kLastGLTextureDimension;
}
}

namespace
{
// One texture parameter of a sampling set, as it goes to GL.
struct SamplingValue
{
    uint32_t name;
    // Only one of value and floatValue carries the setting, and isFloat says which. The other
    // stays zero, so HoldsValue can compare both fields without looking at the kind first.
    int32_t value;
    float floatValue;
    bool isFloat;
};
// The most GatherSamplingValues can add: three wraps, two filters, anisotropy, LOD bias, compare
// mode, compare function and sRGB decode make 10. The fill is not bounds-checked, so a new
// parameter there needs a larger number here.
const int32_t kMaxSamplingValues = 10;

// The texture parameters a sampling set writes, in the order it writes them.
int32_t GatherSamplingValues(const GraphicsCaps& caps, const GfxTextureParams& parameters, int32_t decodeSelector, SamplingValue (&out)[kMaxSamplingValues])
{
    int32_t count = 0;
    const auto add = [&](uint32_t name, int32_t value) { out[count++] = SamplingValue{name, value, 0.0f, false}; };
    add(GL_TEXTURE_WRAP_S, GLint(WrapMode(parameters.wrapU)));
    add(GL_TEXTURE_WRAP_T, GLint(WrapMode(parameters.wrapV)));
    // The R coordinate exists only for textures with a third axis, so it is left out where the
    // context has no 3D textures.
    if (caps.has3DTextures)
        add(GL_TEXTURE_WRAP_R, GLint(WrapMode(parameters.wrapW)));
    const int32_t filter = Clamped(parameters.filterMode, 3);
    add(GL_TEXTURE_MAG_FILTER, GLint(kMagFilters[filter]));
    // A mip-mapping filter on a texture without its mip levels makes it incomplete, and it would
    // then not sample its image. Hence the table is chosen by hasMipMaps.
    add(GL_TEXTURE_MIN_FILTER, GLint(parameters.hasMipMaps ? kMinFiltersWithMips[filter] : kMinFiltersWithoutMips[filter]));
    // The level is capped at what the device offers: 16 asked for with a maximum of 8 writes 8. A
    // level of zero or less adds no entry, so the texture's current anisotropy stays.
    if (caps.hasAnisotropy && parameters.anisoLevel > 0)
        add(GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(parameters.anisoLevel, caps.maxAnisotropy));
    // The bias is the one float parameter of the set, and it is a texture parameter on desktop GL,
    // not in core ES.
    if (IsDesktopGLLevel(caps.gl.level))
        out[count++] = SamplingValue{GL_TEXTURE_LOD_BIAS, 0, parameters.mipBias, true};
    if (caps.hasDepthTextures)
    {
        if (parameters.shadowSamplingMode == kCompareOff)
        {
            // No compare function goes with GL_NONE, because GL does not consult it while
            // comparison is off.
            add(GL_TEXTURE_COMPARE_MODE, GL_NONE);
        }
        else if (parameters.shadowSamplingMode == kCompareOn)
        {
            add(GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            add(GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    // Selector 0 skips the sRGB decode and 1 performs it; other values are clamped to the nearer
    // of the two.
    if (caps.gl.sRGBDecode)
        add(GL_TEXTURE_SRGB_DECODE_EXT, GLint(kDecodeModes[Clamped(decodeSelector, 2)]));
    return count;
}

// Looks a parameter up by name and compares its value. A name the held set lacks gives false, so
// the caller writes it. Gathering adds a name at most once, which is why the first match can
// decide.
bool HoldsValue(const SamplingValue* values, int32_t count, const SamplingValue& wanted)
{
    for (int32_t i = 0; i < count; ++i)
        if (values[i].name == wanted.name)
            return values[i].isFloat == wanted.isFloat && values[i].value == wanted.value && values[i].floatValue == wanted.floatValue;
    return false;
}
}

// Expands the wanted and the applied set into the same kind of list and writes the entries that
// differ. The calls act on whatever is bound to target on the active unit, so the texture must be
// bound there beforehand.
void GLFunctionsGLES::SetTextureSamplingParams(uint32_t, uint32_t target, const GfxTextureParams& parameters, int32_t decodeSelector,
                                               const GfxTextureParams* applied, int32_t appliedDecodeSelector)
{
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    SamplingValue values[kMaxSamplingValues];
    const int32_t count = GatherSamplingValues(caps, parameters, decodeSelector, values);
    SamplingValue held[kMaxSamplingValues];
    // Without an applied set the held list is empty and every gathered value is written. The
    // applied set must describe the texture's real state, since a wrong one would suppress writes
    // that are needed.
    const int32_t heldCount = applied != nullptr ? GatherSamplingValues(caps, *applied, appliedDecodeSelector, held) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const SamplingValue& value = values[i];
        // Going from bilinear to trilinear on a mip-mapped texture, for example, leaves
        // GL_TEXTURE_MAG_FILTER at GL_LINEAR and sends a single call, for GL_TEXTURE_MIN_FILTER.
        if (HoldsValue(held, heldCount, value))
            continue;
        if (value.isFloat)
            gl.glTexParameterf(target, value.name, value.floatValue);
        else
            gl.glTexParameteri(target, value.name, value.value);
    }
}

// Selectors 0 to 3 pick the red, green, blue or alpha channel, 4 reads as zero and 5 as one. For
// example (0, 0, 0, 5) shows a one-channel texture as opaque grey. The texture must already be
// bound to target.
void GLFunctionsGLES::SetTextureSwizzle(uint32_t target, int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, GLint(kSwizzles[Clamped(red, 6)]));
    gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GLint(kSwizzles[Clamped(green, 6)]));
    gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GLint(kSwizzles[Clamped(blue, 6)]));
    gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GLint(kSwizzles[Clamped(alpha, 6)]));
}

// Builds a sampler object with the same tables and limits as the texture parameters. While it is
// bound to a unit, its settings replace those of the texture there.
uint32_t GLFunctionsGLES::CreateSampler(int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW, int32_t anisotropy)
{
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    GLuint sampler = 0;
    gl.glGenSamplers(1, &sampler);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(WrapMode(wrapU)));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(WrapMode(wrapV)));
    if (caps.has3DTextures)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(WrapMode(wrapW)));
    const int32_t mode = Clamped(filter, 3);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(kMagFilters[mode]));
    // The filter without mips is used for each mode, so textures read through this sampler use
    // their base level; mode 2 acts like mode 1.
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(kMinFiltersWithoutMips[mode]));
    if (caps.hasAnisotropy && anisotropy > 0)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisotropy));
    return sampler;
}

void GLFunctionsGLES::BindSampler(int32_t unit, uint32_t sampler)
{
    // The unit indexes samplerNames, so one outside the mirror is dropped before either the mirror
    // or GL is touched.
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    // The mirror may stand in for the GL call only while mirrorEnabled is set; otherwise the bind
    // is sent even when the recorded name is equal.
    if (state.mirrorEnabled && state.samplerNames[unit] == sampler)
        return;
    state.samplerNames[unit] = sampler;
    gl.glBindSampler(GLuint(unit), sampler);
}

void GLFunctionsGLES::DeleteSampler(uint32_t& name)
{
    // The marker written at the end makes a second call with the same variable return here, so a
    // name GL may have handed out again is not deleted twice.
    if (name == 0 || name == kDeletedObjectName)
        return;
    const GLuint deleted = name;
    gl.glDeleteSamplers(1, &deleted);
    name = kDeletedObjectName;
}

// Calls the query held in the dimension's slot. ResolveTextureTargetQuery replaces its slot with
// the strategy it settles on, so later lookups go straight to that one. An unsupported dimension
// is logged and answered with 0.
uint32_t GLFunctionsGLES::GetTextureTarget(int32_t dimension, uint32_t name)
{
    if (!IsDimensionOfQueries(dimension))
    {
        ErrorStringFormat("No GL texture target for texture dimension %d", dimension);
        return 0;
    }
    return (this->*textureTargetQueries[dimension - kFirstGLTextureDimension])(dimension, name);
}

// Finds a way of asking for a texture's target that works on this context, by trying the
// strategies on probe textures whose targets are known. It stores the winner in the slot and then
// answers the actual query with it.
uint32_t GLFunctionsGLES::ResolveTextureTargetQuery(int32_t dimension, uint32_t name)
{
    TextureTargetQuery& slot = textureTargetQueries[dimension - kFirstGLTextureDimension];
    // The default goes in first: it stays when the dimension has at most one candidate, where
    // nothing needs telling apart, and when no strategy passes.
    slot = &GLFunctionsGLES::TextureTargetFromDefault;
    // The limit of 8 matches the candidates and textures arrays below.
    const int32_t count = std::min(translationMaps->GetCandidateTargetCount(dimension), 8);
    if (count > 1)
    {
        const int32_t unit = std::max(state.activeTextureUnit, 0);
        // The probes are bound over the active unit's texture, so its name and target are kept for
        // the bind at the end.
        const uint32_t savedName = state.textureNames[unit];
        const uint32_t savedTarget = state.textureTargets[unit];
        const int32_t format = GetTextureFormatGraphicsFormats(kRGB16TextureFormat).linear;
        uint32_t candidates[8];
        uint32_t textures[8];
        for (int32_t i = 0; i < count; ++i)
        {
            candidates[i] = translationMaps->GetCandidateTarget(dimension, i);
            textures[i] = GenTexture();
            // External images get their storage from outside; binding them is enough. A 1x1
            // (1x1x1, six 1x1 faces) level makes the others complete.
            if (candidates[i] != GL_TEXTURE_EXTERNAL_OES)
                AllocateTextureStorage(textures[i], candidates[i], format, 1, 1, 1, 1);
        }
        // A generated name becomes a texture of a given target at its first bind. The external
        // probe skipped allocation, so this is where it gets its target.
        for (int32_t i = 0; i < count; ++i)
            BindTexture(textures[i], candidates[i]);

        // Tried in order, and the first that names the target of each probe correctly is taken.
        // One wrong answer ends the trial of that strategy.
        const TextureTargetQuery strategies[3] = {&GLFunctionsGLES::TextureTargetFromQuery, &GLFunctionsGLES::TextureTargetByBinding,
                                                  &GLFunctionsGLES::TextureTargetByAttachment};
        for (const TextureTargetQuery strategy : strategies)
        {
            bool accepted = true;
            for (int32_t i = 0; i < count && accepted; ++i)
                accepted = (this->*strategy)(dimension, textures[i]) == candidates[i];
            if (accepted)
            {
                slot = strategy;
                break;
            }
        }

        for (int32_t i = 0; i < count; ++i)
        {
            if (candidates[i] == GL_TEXTURE_EXTERNAL_OES)
            {
                const GLuint external = textures[i];
                gl.glDeleteTextures(1, &external);
                // GL drops the binding of a deleted texture by itself; the mirror has to follow,
                // or a later bind of a reused name would be skipped as already done.
                if (state.textureNames[unit] == external)
                    state.textureNames[unit] = 0;
            }
            else
            {
                DeleteTexture(textures[i]);
            }
        }
        BindTexture(savedName, savedTarget);
    }
    return (this->*slot)(dimension, name);
}

// Ignores the name and returns the first candidate, which is the full answer when the dimension
// has just one.
uint32_t GLFunctionsGLES::TextureTargetFromDefault(int32_t dimension, uint32_t)
{
    return translationMaps->GetCandidateTarget(dimension, 0);
}

uint32_t GLFunctionsGLES::TextureTargetFromQuery(int32_t dimension, uint32_t name)
{
    // 0 equals no candidate target, so returning it makes ResolveTextureTargetQuery reject this
    // strategy where the query is unavailable.
    if (!GetGraphicsCapsForGLES(nullptr).gl.directStateAccess || gl.glGetTextureParameteriv == nullptr)
        return 0;
    GLint target = 0;
    gl.glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
    // An answer that belongs to another dimension is not passed on; the caller gets the default
    // candidate of the dimension it asked for.
    if (translationMaps->GetTextureDimension(uint32_t(target)) != dimension)
        return TextureTargetFromDefault(dimension, name);
    return uint32_t(target);
}

// Uses the GL rule that a texture name cannot be bound to a target other than its first: the wrong
// candidates raise an error and the right one does not.
uint32_t GLFunctionsGLES::TextureTargetByBinding(int32_t dimension, uint32_t name)
{
    const int32_t unit = std::max(state.activeTextureUnit, 0);
    const uint32_t savedName = state.textureNames[unit];
    const uint32_t savedTarget = state.textureTargets[unit];
    // Errors left from earlier calls would be read below as a failed bind and would rule out the
    // right candidate.
    for (int32_t drained = 0; drained < kMaxErrorDrain && gl.glGetError() != GL_NO_ERROR; ++drained)
    {
    }
    uint32_t result = 0;
    const int32_t count = translationMaps->GetCandidateTargetCount(dimension);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t candidate = translationMaps->GetCandidateTarget(dimension, i);
        // These binds go to GL directly, not through BindTexture, so the mirror still describes
        // the unit as it was before the probing.
        gl.glBindTexture(candidate, name);
        if (gl.glGetError() == GL_NO_ERROR)
        {
            result = candidate;
            break;
        }
    }
    // Back to what the unit's mirror entry records.
    gl.glBindTexture(savedTarget, savedName);
    return result;
}

// Attaches the texture under each candidate target to a framebuffer of its own and takes the first
// that makes it complete. Nothing is drawn or read; the completeness status is the whole answer.
uint32_t GLFunctionsGLES::TextureTargetByAttachment(int32_t dimension, uint32_t name)
{
    // The attach calls below cover 2D and 3D. For other dimensions the 0 makes
    // ResolveTextureTargetQuery turn this strategy down.
    if (dimension != 2 && dimension != 3)
        return 0;
    // Made on first use and kept for later queries, together with the context it was made in.
    if (targetProbeFramebuffer.name == 0)
        targetProbeFramebuffer = GenFramebuffer();
    const FramebufferHandleGLES savedRead = GetFramebufferBinding(1);
    BindFramebuffer(1, targetProbeFramebuffer.name, targetProbeFramebuffer.context);
    uint32_t result = 0;
    const int32_t count = translationMaps->GetCandidateTargetCount(dimension);
    for (int32_t i = 0; i < count && result == 0; ++i)
    {
        const uint32_t candidate = translationMaps->GetCandidateTarget(dimension, i);
        if (dimension == 2)
            gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidate, name, 0);
        else
            gl.glFramebufferTexture3D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidate, name, 0, 0);
        const uint32_t status = gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
        // Attaching name 0 detaches the texture, so the next candidate starts from an empty
        // framebuffer and the probe framebuffer does not keep the caller's texture attached.
        if (dimension == 2)
            gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidate, 0, 0);
        else
            gl.glFramebufferTexture3D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidate, 0, 0, 0);
        if (status == GL_FRAMEBUFFER_COMPLETE)
            result = candidate;
    }
    // Only the read binding was borrowed, so only that one is put back.
    BindFramebuffer(1, savedRead.name, savedRead.context);
    return result;
}
