/*
 * Turns one text holding the stages of a pass into a linked GL program and reads back what draws
 * need from it. The constructor splits the text and tries a cached program binary; failing that,
 * the stages are patched, compiled, checked and linked. Both routes end in FinishLinkedBuild,
 * which must come before the parameter query because the patch size it reads is part of the state
 * bound for that query. Attribute locations have to be set before the link. For non-empty text,
 * notSupported stays true until the last check has passed.
 */
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include <cstdlib>
#include <utility>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringBuild.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/IfdefBlocks.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GlslSourcePatching.h"
#include "Runtime/GfxDevice/opengles/ProgramReflectionGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// One linked program serves every stage of the pass.
const int32_t kLinkedProgramStage = 6;
const uint32_t kFeatureGeometryShaders = 0x1000;
const uint32_t kFeatureTessellation = 0x10000;

// Names that share a channel are alternatives: the first one found in the shader takes the
// location and the others are skipped.
struct VertexAttributeName
{
    const char* name;
    // Bit index in the channel mask, not a GL location; the location depends on how many earlier
    // channels the shader uses.
    int32_t channel;
};

// Locations are handed out in this order, one per channel.
const VertexAttributeName kVertexAttributeNames[] = {
    {"_glesVertex", 0}, {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1}, {"in_NORMAL0", 1}, {"_glesColor", 2}, {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3}, {"_glesMultiTexCoord1", 4}, {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5}, {"in_TEXCOORD2", 5}, {"_glesMultiTexCoord3", 6}, {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7}, {"in_TANGENT0", 7},
};

// In the vertex source a decimal bit mask directly follows this marker.
const char kClipDistanceMarker[] = "HLSLcc_ClipDistances_";
const size_t kClipDistanceMarkerLength = sizeof(kClipDistanceMarker) - 1;

struct GeometryInputMapping
{
    int32_t glType;
    int32_t topology;
};

// Adjacency input types have no entry, so ReadLinkedStageInfo rejects a geometry shader that uses
// them.
const GeometryInputMapping kGeometryInputs[] = {
    {GL_POINTS, kPrimitivePoints}, {GL_LINES, kPrimitiveLines}, {GL_LINE_STRIP, kPrimitiveLineStrip},
    {GL_TRIANGLES, kPrimitiveTriangles}, {GL_TRIANGLE_STRIP, kPrimitiveTriangleStrip},
};

bool HasFeature(uint32_t bits)
{
    return (GetGraphicsCapsForGLES(nullptr).shaderCaps & bits) != 0;
}

// The same capability gates the rewrite inside CompileFragmentShaderGLES; on any other GPU a retry
// would compile identical text.
bool UsesPowerVRTextureLodWorkaround()
{
    return GetGraphicsCapsForGLES(nullptr).gl.isPowerVR;
}

// The stage sources of a program text: sections extracted in this order, each from what the
// previous extraction left; what remains is the code common to every stage.
void SplitStages(const core::string& text, core::string (&sources)[kProgramSourceCount])
{
    static const struct
    {
        const char* name;
        ProgramSourceGLES source;
    } kSections[] = {
        {"VERTEX", kProgramSourceVertex}, {"FRAGMENT", kProgramSourceFragment}, {"GEOMETRY", kProgramSourceGeometry},
        {"DOMAIN", kProgramSourceDomain}, {"HULL", kProgramSourceHull},
    };
    core::string remaining(text, kMemTempAlloc);
    core::string rest(kMemTempAlloc);
    core::string sections[kProgramSourceCount];
    for (const auto& section : kSections)
    {
        // Results are stored by enum value, not by loop position, so the extraction order need not
        // match the enum order.
        ExtractShaderSection(sections[section.source], core::string(section.name), remaining, &rest);
        remaining = std::move(rest);
        // A moved-from string has no specified content, so the next extraction gets a fresh one on
        // the temporary allocator.
        rest = core::string(kMemTempAlloc);
    }
    const core::string whitespace(" \n\t");
    for (int32_t i = 0; i < kProgramSourceCount; ++i)
    {
        const bool alwaysCommon = i == kProgramSourceVertex || i == kProgramSourceFragment;
        core::string joined(kMemTempAlloc);
        // Geometry, hull and domain receive the common code only when they have more than two
        // characters of their own. A section holding just a line break is then trimmed to nothing,
        // which Build reads as an absent stage; with the common code added it would look like a
        // real one.
        if (alwaysCommon || sections[i].size() > 2)
            joined = remaining;
        joined += sections[i];
        sources[i] = TrimString(joined, whitespace);
    }
}

// Snapshot of the binding state tracked by the wrapper. It is read from api.state rather than
// queried from GL.
struct ProgramBindingGLES
{
    uint32_t program;
    int32_t hasTessellation;
    int32_t patchVertices;
    uint32_t clipDistanceMask;
};

ProgramBindingGLES SaveProgramBinding(const GLFunctionsGLES& api)
{
    return ProgramBindingGLES{api.state.program, api.state.programHasTessellation, api.state.patchVertices, api.state.clipDistanceMask};
}

void RestoreProgramBinding(GLFunctionsGLES& api, const ProgramBindingGLES& bound)
{
    api.UseProgram(bound.program, bound.hasTessellation);
    // The patch size only moves on devices with tessellation, and 0 is no size GL takes.
    if (bound.patchVertices > 0 && api.state.patchVertices != bound.patchVertices)
        api.SetPatchVertices(bound.patchVertices);
    api.SetClipDistances(bound.clipDistanceMask);
}
}

// Prefers the real device and falls back to the raw one. The renderer is tested before the cast
// because static_cast checks nothing itself; any other renderer yields null, which callers must
// handle.
GfxDeviceGLES* GetProgramDeviceGLES()
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (device == nullptr)
        device = GetGfxDeviceRaw();
    if (device == nullptr)
        return nullptr;
    const int32_t renderer = device->GetRenderer();
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return nullptr;
    return static_cast<GfxDeviceGLES*>(device);
}

// Must run before the link, since glBindAttribLocation takes effect at the next link. A source
// with _glesVertex, _glesColor and _glesMultiTexCoord0 gets locations 0, 1 and 2 and the mask 1 +
// 4 + 8 = 13. channelMask is written only on success, so the caller's initial value survives a
// failure.
bool BindVertexAttributes(const core::string& vertexSource, uint32_t program, int32_t& channelMask)
{
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    const int32_t maxAttributes = GetGraphicsCapsForGLES(nullptr).gl.maxVertexAttributes;
    int32_t location = 0;
    uint32_t mask = 0;
    for (const VertexAttributeName& attribute : kVertexAttributeNames)
    {
        if (vertexSource.find(attribute.name) == core::string::npos)
            continue;
        // Draws feed one attribute per channel in dense channel order; a further name of a
        // channel would shift every later input off that order.
        const uint32_t bit = 1u << (attribute.channel & 31);
        if ((mask & bit) != 0)
            continue;
        // Tested after the duplicate check, so a second name for a bound channel cannot trigger
        // the error. The table has eight channels, so a limit of 8 or more is never exceeded.
        if (location >= maxAttributes)
        {
            ErrorStringFormat("Shader uses too many vertex attributes for this platform (max is %i)", maxAttributes);
            return false;
        }
        wrapper.gl.glBindAttribLocation(program, GLuint(location), attribute.name);
        mask |= bit;
        ++location;
    }
    channelMask = int32_t(mask);
    return true;
}

// ORs together the numbers that follow the markers: HLSLcc_ClipDistances_3 gives 3, meaning planes
// 0 and 1. strtol stops at the first character that is not a digit and returns 0 where no number
// follows, which adds no plane.
uint32_t FindClipDistanceMask(const core::string& vertexSource, int32_t maxClipDistances)
{
    uint32_t mask = 0;
    if (vertexSource.size() <= 20)
        return 0;
    size_t marker = vertexSource.find(kClipDistanceMarker);
    while (marker != core::string::npos)
    {
        mask |= uint32_t(strtol(vertexSource.c_str() + marker + kClipDistanceMarkerLength, nullptr, 10));
        // The marker is 21 characters long, so fewer than 42 left from here cannot hold another
        // one.
        if (vertexSource.size() - marker < 2 * kClipDistanceMarkerLength)
            break;
        marker = vertexSource.find(kClipDistanceMarker, marker + kClipDistanceMarkerLength);
    }
    // Numbers come from shader text: a bit past the device's clip planes would name a GL enum
    // that does not exist.
    const uint32_t allowed = maxClipDistances >= 32 ? ~0u : maxClipDistances <= 0 ? 0u : (1u << maxClipDistances) - 1u;
    // A limit of 8 allows 0xFF. Limits of 32 and above are handled apart because shifting a 32-bit
    // value by 32 is undefined.
    return mask & allowed;
}

GpuProgramGLES::GpuProgramGLES(int32_t type, const core::string& text, ProgramCreationRequest& request)
    : m_UniformCache{dynamic_array<int32_t>(kMemShader), dynamic_array<float>(kMemShader)}
{
    stage = kLinkedProgramStage;
    if (text.empty())
        return;
    // Set first and cleared at the very end, so each early return below leaves the program marked
    // as unsupported. Empty text has already returned without touching the flag.
    notSupported = true;
    const char* shaderName = request.shaderName != nullptr ? request.shaderName : "<unknown>";
    int32_t channelMask = -1;
    if (!CreateFromText(type, text, channelMask))
    {
        PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n", shaderName);
        return;
    }
    request.vertexInputMask = channelMask;
    // A mask still at -1 means no attributes were recorded. It becomes 0 here, because a bare cast
    // would turn it into all 32 channels.
    m_VertexInputMask = channelMask >= 0 ? uint32_t(channelMask) : 0;
    GpuProgramParameters* parameters = CreateGpuProgramParameters(request);
    if (!QueryParameters(m_Program, *parameters, request.usedPropertyNames))
        return;
    // Follows the query because it works from the parameters that the query fills in.
    PrepareUniformValueCache(m_UniformCache, *parameters);
    const int32_t textureUnits = GetGraphicsCapsForGLES(nullptr).textureUnitCount;
    // The smaller of the device's unit count and kGLMaxTextureUnits is the limit; a shader using
    // exactly that many textures still passes.
    if (int32_t(parameters->textureParameters.size()) > (textureUnits < kGLMaxTextureUnits ? textureUnits : kGLMaxTextureUnits))
    {
        PrintConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", shaderName);
        return;
    }
    notSupported = false;
}

// Build returns from a failed compile or link without deleting anything, so the names held in
// m_Shaders and m_Program at that point are released here. Without a wrapper no GL call is
// possible and the names are left alone.
GpuProgramGLES::~GpuProgramGLES()
{
    GLFunctionsGLES* wrapper = CurrentGLFunctionsGLES;
    if (wrapper == nullptr)
        return;
    for (uint32_t& shader : m_Shaders)
        wrapper->DeleteShader(shader);
    wrapper->DeleteProgram(m_Program);
}

bool GpuProgramGLES::CreateFromText(int32_t type, const core::string& text, int32_t& channelMask)
{
    stage = kLinkedProgramStage;
    core::string sources[kProgramSourceCount];
    SplitStages(text, sources);
    m_ClipDistanceMask = 0;
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    // The limit is queried only where clip distances exist, since asking GL for an enum it does
    // not know raises an error.
    if (GetGraphicsCapsForGLES(nullptr).gl.clipDistances)
        m_ClipDistanceMask = FindClipDistanceMask(sources[kProgramSourceVertex], wrapper.GetInteger(GL_MAX_CLIP_DISTANCES));
    return Build(sources, channelMask);
}

bool GpuProgramGLES::Build(const core::string (&sources)[kProgramSourceCount], int32_t& channelMask)
{
    const bool geometry = !sources[kProgramSourceGeometry].empty();
    const bool hull = !sources[kProgramSourceHull].empty();
    const bool domain = !sources[kProgramSourceDomain].empty();
    // Either tessellation stage alone is enough to need the feature. Refusing here comes before
    // any GL object is created.
    if ((geometry && !HasFeature(kFeatureGeometryShaders)) || ((hull || domain) && !HasFeature(kFeatureTessellation)))
        return false;
    const int32_t level = GetGraphicsCapsForGLES(nullptr).gl.level;
    core::string vertex(sources[kProgramSourceVertex], kMemTempAlloc);
    core::string fragment(sources[kProgramSourceFragment], kMemTempAlloc);
    AddGLESVersionLine(vertex, level);
    AddGLESVersionLine(fragment, level);

    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    const core::string* const stageSources[5] = {&sources[kProgramSourceVertex], &sources[kProgramSourceFragment], &sources[kProgramSourceGeometry],
                                                 &sources[kProgramSourceHull], &sources[kProgramSourceDomain]};
    // The path is derived from the sources as split, before version lines and driver patches. An
    // empty path turns off both loading and storing.
    const core::string binaryPath = GetProgramBinaryPath(stageSources);
    if (!binaryPath.empty())
    {
        // A loaded binary is already linked, so compiling, binding attributes and linking are all
        // skipped and channelMask has to come from the load. A result of 0 falls through to the
        // normal build.
        m_Program = LoadProgramBinary(wrapper, vertex, channelMask, binaryPath);
        if (m_Program != 0)
            return FinishLinkedBuild(geometry, hull, domain);
    }

    // vertex is patched in place, so the attribute search below sees the text that was compiled.
    // fragment stays unchanged for a possible second compile in CheckStages.
    CompileStages(sources, vertex, fragment);
    if (!CheckStages(fragment))
        return false;

    m_Program = wrapper.CreateProgram(m_Shaders[kProgramSlotVertex], m_Shaders[kProgramSlotHull], m_Shaders[kProgramSlotDomain],
                                      m_Shaders[kProgramSlotGeometry], m_Shaders[kProgramSlotFragment]);
    // Too many inputs is reported; the link then decides.
    (void)BindVertexAttributes(vertex, m_Program, channelMask);
    wrapper.LinkProgram(m_Program);
    if (!wrapper.CheckProgram(m_Program))
        return false;
    // Stored only after the link has been confirmed, so a program that failed to link is not
    // cached. A failed store is ignored because the program in hand is still usable.
    if (!binaryPath.empty())
        (void)StoreProgramBinary(wrapper, m_Program, binaryPath);
    return FinishLinkedBuild(geometry, hull, domain);
}

// The three flags must be set before ReadLinkedStageInfo, which uses them to choose its queries.
bool GpuProgramGLES::FinishLinkedBuild(bool geometry, bool hull, bool domain)
{
    m_HasGeometry = geometry;
    m_HasHull = hull;
    m_HasDomain = domain;
    return ReadLinkedStageInfo();
}

// Creates and compiles every present stage; the status is read by CheckStages. A vertex stage
// that the vertex rules refuse gets no shader: the link then decides.
void GpuProgramGLES::CompileStages(const core::string (&sources)[kProgramSourceCount], core::string& vertex, const core::string& fragment)
{
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    // Emptiness is tested first, because patching an empty text could turn an absent stage into
    // one made of nothing but the Adreno define.
    if (!vertex.empty() && PatchVertexSourceGLES(vertex))
        m_Shaders[kProgramSlotVertex] = wrapper.CreateShader(kShaderStageKindVertex, vertex.c_str());
    // The first attempt leaves the texture lod calls alone; CheckStages asks for the rewrite if
    // this compile fails.
    if (!fragment.empty())
        m_Shaders[kProgramSlotFragment] = CompileFragmentShaderGLES(fragment, false);
    static const struct
    {
        ProgramSourceGLES source;
        ProgramStageSlotGLES slot;
        ShaderStageKind kind;
    } kOptionalStages[] = {
        {kProgramSourceGeometry, kProgramSlotGeometry, kShaderStageKindGeometry},
        {kProgramSourceHull, kProgramSlotHull, kShaderStageKindTessControl},
        {kProgramSourceDomain, kProgramSlotDomain, kShaderStageKindTessEvaluation},
    };
    for (const auto& optional : kOptionalStages)
    {
        // These stages are compiled as they were split, with no version line or patch added, so
        // their text must already carry what it needs.
        if (!sources[optional.source].empty())
            m_Shaders[optional.slot] = wrapper.CreateShader(optional.kind, sources[optional.source].c_str());
    }
}

// Every created shader is checked (and reported) even after one failed.
bool GpuProgramGLES::CheckStages(const core::string& fragment)
{
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    static const ProgramStageSlotGLES kCheckOrder[] = {kProgramSlotVertex, kProgramSlotFragment, kProgramSlotGeometry, kProgramSlotHull, kProgramSlotDomain};
    bool allCompiled = true;
    for (ProgramStageSlotGLES slot : kCheckOrder)
    {
        // A slot holding 0 has no shader to check and does not count as a failure, which includes
        // a vertex stage that was refused.
        if (m_Shaders[slot] == 0 || wrapper.CheckShader(m_Shaders[slot]))
            continue;
        if (slot == kProgramSlotFragment && UsesPowerVRTextureLodWorkaround())
        {
            // CompileFragmentShaderGLES patched a copy the first time, so this starts from the
            // same text and nothing is inserted twice. If the retry compiles, allCompiled is left
            // as it was and the first failure does not count.
            m_Shaders[slot] = CompileFragmentShaderGLES(fragment, true);
            if (wrapper.CheckShader(m_Shaders[slot]))
                continue;
        }
        allCompiled = false;
    }
    return allCompiled;
}

// Needs a linked program, because GL answers these queries from the link result. The patch size
// stored for a hull stage is later passed to SetProgramState by QueryParameters.
bool GpuProgramGLES::ReadLinkedStageInfo()
{
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    if (m_HasHull)
        wrapper.gl.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_PatchVertexCount);
    if (!m_HasGeometry)
        return true;
    GLint inputType = 0;
    wrapper.gl.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &inputType);
    for (const GeometryInputMapping& mapping : kGeometryInputs)
    {
        if (mapping.glType == inputType)
        {
            m_GeometryInputTopology = mapping.topology;
            return true;
        }
    }
    ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
    wrapper.DeleteProgram(m_Program);
    return false;
}

bool GpuProgramGLES::QueryParameters(uint32_t program, GpuProgramParameters& parameters, UsedPropertyNames* usedPropertyNames)
{
    // No program means nothing to query; the parameters are left as they are and this counts as
    // success.
    if (program == 0)
        return true;
    GfxDeviceGLES* device = GetProgramDeviceGLES();
    if (device == nullptr)
        return false;
    // Sampler units are set through the bound program, yet a program may be made between a
    // pass's binding and its draw (the render worker serves creation requests between any two
    // commands): the draw must still find its own program and clip planes bound.
    GLFunctionsGLES& api = device->GetApi();
    const ProgramBindingGLES bound = SaveProgramBinding(api);
    device->SetProgramState(program, UsesTessellation(), m_PatchVertexCount, 0);
    const bool filled = device->FillProgramParametersGLSL(program, parameters, usedPropertyNames);
    // Restored before the result is tested, so a failed query also leaves the earlier program
    // bound.
    RestoreProgramBinding(api, bound);
    if (!filled)
        return false;
    // Without compute support the count is not read and the member keeps its earlier value.
    if ((GetGraphicsCapsForGLES(nullptr).shaderFeatureMask & GraphicsCaps::kShaderFeatureCompute) != 0)
        m_StorageBufferBindingCount = StorageBufferBindingCountGLSL(api, program);
    // Registration has to follow the fill, which is what supplies the names and sizes of the
    // buffers.
    for (const ConstantBufferInfo& buffer : parameters.constantBuffers)
        device->RegisterConstantBuffer(buffer.nameId, buffer.size, nullptr);
    return true;
}

GpuProgram* CreateGpuProgramGLES(int32_t type, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output)
{
    // The length is explicit, so source needs no terminating zero. A null source gives an empty
    // text whatever sourceSize says, and the constructor then returns without building anything.
    const core::string text(reinterpret_cast<const char*>(source), source != nullptr ? sourceSize : 0, kMemTempAlloc);
    // The device destroys programs with delete (DestroyGpuProgram).
    return new GpuProgramGLES(type, text, output);
}

// Passes the factory on as a plain function pointer, so shared code can create these programs
// without knowing the class.
void InstallGpuProgramGLESFactory()
{
    SetCreateGlslGpuProgramFunction(&CreateGpuProgramGLES);
}
