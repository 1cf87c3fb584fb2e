/*
 * Wraps a table of GL entry points and records the state set through it, so that a repeated
 * request can be skipped while state.mirrorEnabled holds. Construct() must run first and leaves
 * the entry points null; they have to be loaded before the methods that call GL are used. Vertex
 * arrays and framebuffers are passed around with the context that made them, and NameForContext()
 * checks that against the context given to SetContext(). The methods that change capabilities,
 * cull mode or vertex array under an Unmirrored name record the value without comparing it first.
 * Extension queries also need the GL level in the graphics caps, as it decides how the list is
 * read.
 */
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include <cstring>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/GfxDevice/opengles/GLRenderStates.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// Has to be set before DetectGLFormatSupport(), which dereferences it. Destroy() clears it if it
// still points at the object being destroyed.
GLFunctionsGLES* CurrentGLFunctionsGLES;

namespace
{
// Indexed by GLCapability, so the order must match that enumeration.
const uint32_t kCapabilityEnums[kGLCapabilityCount] = {
    GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
    GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
    GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
    GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE, GL_DEPTH_CLAMP,
};

const int32_t kArrayBufferTargetKind = 1;

// The enabled capabilities share one 32-bit mask, so a capability's value must stay below 32.
uint32_t CapabilityBit(GLCapability capability)
{
    return 1u << uint32_t(capability);
}

// Whether a space-separated list holds name as a whole word.
bool ListHasWord(const char* list, const char* name)
{
    const size_t length = strlen(name);
    // strstr() finds an empty name everywhere, so it is turned away first.
    if (length == 0)
        return false;
    // A hit inside a longer name must not end the search. Looking for GL_EXT_sRGB in
    // "GL_EXT_sRGB_write_control GL_EXT_sRGB", the first hit is followed by '_' and is passed
    // over, and the second one counts.
    for (const char* found = strstr(list, name); found != nullptr; found = strstr(found + 1, name))
    {
        // The comparison with list comes first, so that the character before the start of the
        // string is not read.
        const bool startsWord = found == list || found[-1] == ' ';
        const bool endsWord = found[length] == '\0' || found[length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}
}

uint32_t GetGLCapabilityEnum(GLCapability capability)
{
    return kCapabilityEnums[capability];
}

void GLFunctionsGLES::Construct()
{
    // Null marks an entry point that is not available. CheckErrors() and HasExtension() depend on
    // this.
    memset(&gl, 0, sizeof(gl));
    translationMaps = TOVAN_NEW(GLTranslationMaps, kMemGfxDevice)();
    callSite = TOVAN_NEW(GLDebugCallSite, kMemGfxDevice){this, nullptr, nullptr, 0};
    memset(&state, 0, sizeof(state));
    // Must follow the memset, which would wipe these values. Name 0 belongs to no particular
    // context, hence kAnyContext.
    state.framebuffers[0] = {0, kAnyContext};
    state.framebuffers[1] = {0, kAnyContext};
    state.vertexArray = {0, kAnyContext};
    state.context = NoContextMarker;
    state.ownerThread = GetCurrentThreadID();
    for (TextureTargetQuery& query : textureTargetQueries)
        query = &GLFunctionsGLES::ResolveTextureTargetQuery;
    targetProbeFramebuffer = FramebufferHandleGLES{0, kAnyContext};
}

// Frees the two helper objects and makes no GL calls. The pointers are cleared, so a second call
// frees nothing.
void GLFunctionsGLES::Destroy()
{
    if (translationMaps != nullptr)
        TOVAN_DELETE(translationMaps, kMemGfxDevice);
    if (callSite != nullptr)
        TOVAN_DELETE(callSite, kMemGfxDevice);
    translationMaps = nullptr;
    callSite = nullptr;
    if (CurrentGLFunctionsGLES == this)
        CurrentGLFunctionsGLES = nullptr;
}

// Only records the context and does not make it current. The marker is refused, and the previous
// context then stays recorded.
bool GLFunctionsGLES::SetContext(uint64_t context)
{
    if (context == NoContextMarker)
        return false;
    state.context = context;
    return true;
}

uint32_t GLFunctionsGLES::NameForContext(uint32_t name, uint64_t context) const
{
    // The same number can denote an unrelated object in another context. Name 5 made in a context
    // other than the recorded one becomes kForeignObjectName, while 0 passes through unchanged.
    return (name != 0 && context != state.context) ? kForeignObjectName : name;
}

void GLFunctionsGLES::SetCapabilityBit(GLCapability capability, bool enabled)
{
    if (enabled)
        state.enabledCapabilities |= CapabilityBit(capability);
    else
        state.enabledCapabilities &= ~CapabilityBit(capability);
}

void GLFunctionsGLES::EnableUnmirrored(GLCapability capability)
{
    SetCapabilityBit(capability, true);
    gl.glEnable(kCapabilityEnums[capability]);
}

void GLFunctionsGLES::DisableUnmirrored(GLCapability capability)
{
    SetCapabilityBit(capability, false);
    gl.glDisable(kCapabilityEnums[capability]);
}

void GLFunctionsGLES::SetCullModeUnmirrored(int32_t mode)
{
    state.cullMode = mode;
    switch (mode)
    {
        case kGLCullOff:
            Disable(kGLCapCullFace);
            break;
        case kGLCullFront:
        case kGLCullBack:
            // The face is chosen before culling is enabled. kGLCullOff leaves the GL face setting
            // as it was.
            gl.glCullFace(mode == kGLCullFront ? GL_FRONT : GL_BACK);
            Enable(kGLCapCullFace);
            break;
        default:
            break;
    }
}

// The comparison is by address, so a state object changed in place after being set would not be
// sent again. Face functions, operations and write mask are sent even when the test is disabled.
// Both faces share the reference and the read mask.
void GLFunctionsGLES::SetStencilState(const StencilStateGLES* stencil, int32_t reference)
{
    // Compared whatever the mirror flag: the device keeps one object per distinct state.
    if (stencil == state.stencilState && reference == state.stencilReference)
        return;
    state.stencilState = stencil;
    state.stencilReference = reference;
    const EngineStencilState& source = stencil->source;
    if (source.enabled)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    const EngineStencilFace* faces[2] = {&source.front, &source.back};
    const uint32_t faceEnums[2] = {GL_FRONT, GL_BACK};
    for (int i = 0; i < 2; ++i)
    {
        gl.glStencilFuncSeparate(faceEnums[i], GetGLCompareFunction(faces[i]->compareFunction), reference, source.readMask);
        gl.glStencilOpSeparate(faceEnums[i], GetGLStencilOperation(faces[i]->failOperation),
                               GetGLStencilOperation(faces[i]->depthFailOperation), GetGLStencilOperation(faces[i]->passOperation));
    }
    gl.glStencilMask(source.writeMask);
}

void GLFunctionsGLES::SetClipDistances(uint32_t mask)
{
    if (!GetGraphicsCapsForGLES(nullptr).gl.clipDistances)
        return;
    if (state.mirrorEnabled && state.clipDistanceMask == mask)
        return;
    // Every differing bit up to and including the highest set one changes.
    const uint32_t changed = state.clipDistanceMask ^ mask;
    // Example: going from 0101 to 0110 gives changed = 0011, so distance 0 is disabled, distance 1
    // is enabled, and the loop ends at i = 2 without touching distance 2.
    for (uint32_t i = 0; i < 32 && (changed >> i) != 0; ++i)
    {
        if ((changed & (1u << i)) == 0)
            continue;
        if ((mask & (1u << i)) != 0)
            gl.glEnable(GL_CLIP_DISTANCE0 + i);
        else
            gl.glDisable(GL_CLIP_DISTANCE0 + i);
    }
    state.clipDistanceMask = mask;
}

void GLFunctionsGLES::SetPatchVertices(int32_t count)
{
    if (state.mirrorEnabled && state.patchVertices == count)
        return;
    state.patchVertices = count;
    gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

VertexArrayHandleGLES GLFunctionsGLES::GenVertexArray()
{
    GLuint name = 0;
    gl.glGenVertexArrays(1, &name);
    // Vertex arrays are not shared between contexts, so the handle keeps the one it was made in.
    return VertexArrayHandleGLES{name, state.context};
}

void GLFunctionsGLES::BindVertexArrayUnmirrored(VertexArrayHandleGLES handle)
{
    ++state.attributeSerial;
    state.vertexArray = handle;
    gl.glBindVertexArray(NameForContext(handle.name, handle.context));
}

void GLFunctionsGLES::DeleteVertexArray(VertexArrayHandleGLES& handle)
{
    const GLuint name = NameForContext(handle.name, handle.context);
    gl.glDeleteVertexArrays(1, &name);
    handle = VertexArrayHandleGLES{0, kAnyContext};
}

bool GLFunctionsGLES::IsVertexArray(VertexArrayHandleGLES handle)
{
    return gl.glIsVertexArray(NameForContext(handle.name, handle.context)) != GL_FALSE;
}

void GLFunctionsGLES::BindArrayBuffer(uint32_t name)
{
    if (state.mirrorEnabled && state.bufferBindings[kArrayBufferTargetKind] == name)
        return;
    state.bufferBindings[kArrayBufferTargetKind] = name;
    gl.glBindBuffer(GL_ARRAY_BUFFER, name);
}

void GLFunctionsGLES::SetVertexAttributeUnmirrored(uint32_t index, uint32_t bufferName, uint32_t format, uint32_t dimension, int32_t stride, uint64_t offset)
{
    if (index >= uint32_t(kGLMaxVertexAttributes))
        return;
    ++state.attributeSerial;
    const uint32_t bit = 1u << index;
    // Enabling is handled apart from the layout, because DisableVertexAttribute() leaves the
    // layout record in place. Setting the same layout again then needs only the enable call.
    if ((state.enabledAttributeMask & bit) == 0 || !state.mirrorEnabled)
    {
        gl.glEnableVertexAttribArray(index);
        state.enabledAttributeMask |= bit;
    }
    VertexAttributeStateGLES& record = state.attributes[index];
    // Format and dimension are narrowed to 16 bits, as in the record, so that the comparison is
    // between like values.
    const VertexAttributeStateGLES wanted{bufferName, uint16_t(format), uint16_t(dimension), stride, offset};
    if (state.mirrorEnabled && record.bufferName == wanted.bufferName && record.format == wanted.format
        && record.dimension == wanted.dimension && record.stride == wanted.stride && record.offset == wanted.offset)
        return;
    record = wanted;
    const GLVertexFormatGLES vertexFormat = translationMaps->GetVertexFormat(format);
    // The pointer calls below capture whichever buffer is bound to GL_ARRAY_BUFFER at that moment,
    // so the binding has to come first.
    BindArrayBuffer(bufferName);
    const void* pointer = reinterpret_cast<const void*>(uintptr_t(offset));
    // The integer call hands the shader whole numbers. The other converts to float, and when
    // normalized scales to the unit range.
    if (vertexFormat.mode == kGLVertexModeInteger)
        gl.glVertexAttribIPointer(index, GLint(dimension), vertexFormat.type, stride, pointer);
    else
        gl.glVertexAttribPointer(index, GLint(dimension), vertexFormat.type, vertexFormat.mode == kGLVertexModeNormalized ? GL_TRUE : GL_FALSE, stride, pointer);
}

void GLFunctionsGLES::DisableVertexAttribute(uint32_t index)
{
    if (index >= uint32_t(kGLMaxVertexAttributes))
        return;
    const uint32_t bit = 1u << index;
    if (state.mirrorEnabled && (state.enabledAttributeMask & bit) == 0)
        return;
    ++state.attributeSerial;
    state.enabledAttributeMask &= ~bit;
    gl.glDisableVertexAttribArray(index);
}

void GLFunctionsGLES::BindFramebuffer(int32_t kind, uint32_t name, uint64_t context)
{
    FramebufferHandleGLES& entry = state.framebuffers[kind];
    // Name 0 counts as the same framebuffer whatever its context. This comparison does not depend
    // on mirrorEnabled.
    if ((name == 0 && entry.name == 0) || (entry.name == name && entry.context == context))
        return;
    const uint32_t target = translationMaps->GetFramebufferTarget(kind);
    // GL_FRAMEBUFFER binds for both drawing and reading, so both entries must change or a later
    // bind to one of them could be skipped wrongly.
    if (target == GL_FRAMEBUFFER)
        state.framebuffers[0] = state.framebuffers[1] = FramebufferHandleGLES{name, context};
    else
        entry = FramebufferHandleGLES{name, context};
    gl.glBindFramebuffer(target, NameForContext(name, context));
}

int32_t GLFunctionsGLES::GetInteger(uint32_t pname)
{
    // Stays 0 if GL rejects the query and writes nothing, so loops over a count then do not run.
    GLint value = 0;
    gl.glGetIntegerv(pname, &value);
    return value;
}

const char* GLFunctionsGLES::GetString(int32_t index)
{
    // The index is added to GL_VENDOR, after which the renderer, version and extension names
    // follow in sequence.
    return reinterpret_cast<const char*>(gl.glGetString(GL_VENDOR + uint32_t(index)));
}

// The "no-extensions" option makes every query fail. Nothing is cached, so this is meant for
// detection rather than for each draw.
bool GLFunctionsGLES::HasExtension(const char* name)
{
    if (HasCommandLineOption("no-extensions"))
        return false;
    // ES 2.0 has only the one string; so has any context that lacks the indexed query.
    if (IsGLES2Level(GetGraphicsCapsForGLES(nullptr).gl.level) || gl.glGetStringi == nullptr)
    {
        const char* list = GetString(kGLStringExtensions);
        return list != nullptr && ListHasWord(list, name);
    }
    const int32_t count = GetInteger(GL_NUM_EXTENSIONS);
    for (int32_t i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension != nullptr && strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

void GLFunctionsGLES::Submit(int32_t mode)
{
    if (mode == kGLSubmitFlush)
        gl.glFlush();
    else if (mode == kGLSubmitFinish)
        gl.glFinish();
}

// Replaces the previous contents and does not look at "no-extensions". The indexed form puts a
// space before each name, so the result starts with one, while the single string is copied as it
// is.
void GetGLExtensionString(core::string& result, GLFunctionsGLES& wrapper)
{
    result.clear();
    if (IsGLES2Level(GetGraphicsCapsForGLES(nullptr).gl.level) || wrapper.gl.glGetStringi == nullptr)
    {
        if (const char* list = wrapper.GetString(kGLStringExtensions))
            result = list;
        return;
    }
    const int32_t count = wrapper.GetInteger(GL_NUM_EXTENSIONS);
    for (int32_t i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(wrapper.gl.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        result += " ";
        if (extension != nullptr)
            result += extension;
    }
}
