// Dropping what the device cannot draw when a shader is built or re-evaluated: unsupported
// passes with the passes of their light modes, unusable sub-shaders, and the appending of the
// fallback's sub-shaders.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
// Gives 0 for a missing tag, so callers can compare the result with a tag id without a separate
// presence test.
int32_t PassTagValue(const ShaderTagMap& tags, int32_t nameId)
{
    auto it = tags.tags.find(nameId);
    return it == tags.tags.end() ? 0 : it->second;
}

bool IsBlendTargetSupported(const GfxBlendTargetDesc& target, const GraphicsCaps& caps)
{
    const int32_t color = target.colorOperation;
    const int32_t alpha = target.alphaOperation;
    // Either channel using operation 3 or 4 is enough to need the min/max capability: colour 0
    // with alpha 4 is refused on a device without it.
    const bool minMax = (color >= 3 && color <= 4) || (alpha >= 3 && alpha <= 4);
    if (minMax && !caps.hasBlendMinMax)
        return false;
    if (color >= 5 && color <= 20 && !caps.hasBlendLogicOperations)
        return false;
    const bool colorAdvanced = color >= 21 && color <= 35;
    const bool alphaAdvanced = alpha >= 21 && alpha <= 35;
    // Advanced operations must match in both channels. Colour 21 with alpha 21 passes when the
    // device has advanced blending; colour 21 with alpha 22 is refused even then.
    if (colorAdvanced && (!caps.hasAdvancedBlending || alpha != color))
        return false;
    // An advanced operation in alpha alone is refused whatever the device offers, for example
    // colour 0 with alpha 21.
    if (!colorAdvanced && alphaAdvanced)
        return false;
    return true;
}

// Vertex-lit passes (and untagged ones) are essential: without them the sub-shader is unusable.
bool IsEssentialPass(const ShaderPass& pass)
{
    // Looks for the tag itself instead of asking GetLightMode, so that a pass with no LightMode
    // tag counts as essential whatever mode it reports.
    if (pass.m_Tags.tags.find(g_ShaderTagIDs[kShaderTagLightMode]) == pass.m_Tags.tags.end())
        return true;
    const int32_t mode = pass.GetLightMode();
    return mode == kPassTypeVertex || mode == kPassTypeVertexLM || mode == kPassTypeVertexLMRGBM;
}

void PrintUnsupportedPass(const core::string& shaderName, const ShaderPass& pass, const char* stage)
{
    PrintConsole("WARNING: Shader ");
    PrintConsole("Unsupported: '%s' - Pass '%s' has no %s shader\n", shaderName.c_str(), pass.m_Name.c_str(), stage);
}
}

// Checks the resolved blend state against the device. With one shared blend state only target 0 is
// examined; with separate blending every target must pass, so a single unusable target fails the
// whole pass.
bool ShaderPassState::IsBlendSupported() const
{
    if (m_Unsupported)
        return false;
    GfxBlendStateDesc blend;
    ResolveBlendState(nullptr, nullptr, blend);
    const GraphicsCaps& caps = GetGraphicsCaps();
    int targets = 1;
    if (blend.separateTargetBlend)
    {
        if (!caps.hasPerTargetBlending)
            return false;
        targets = kBlendDescTargetCount;
    }
    for (int i = 0; i < targets; ++i)
        if (!IsBlendTargetSupported(blend.targets[i], caps))
            return false;
    return true;
}

// Decides by kind first: a grab pass needs only render texture support, and any other kind that is
// not normal is refused. A normal pass must have both a vertex and a fragment program before its
// blend state is looked at; a missing program is logged.
bool ShaderPass::IsSupported(const core::string& shaderName) const
{
    if (m_Kind == kShaderPassGrab)
        return GetGraphicsCaps().renderTextureSupport > 0;
    if (m_Kind != kShaderPassNormal)
        return false;
    if (m_State.GetStageProgram(kPassProgramVertex) == nullptr)
    {
        PrintUnsupportedPass(shaderName, *this, "vertex");
        return false;
    }
    if (m_State.GetStageProgram(kPassProgramFragment) == nullptr)
    {
        PrintUnsupportedPass(shaderName, *this, "fragment");
        return false;
    }
    return m_State.IsBlendSupported();
}

// Works in two sweeps: the first drops failing passes and records their light modes and render
// path groups, the second drops survivors that share one. False means the sub-shader cannot be
// used. A false return on an essential pass leaves it part way, with earlier removals already done
// and the shadow-caster index not updated, so the caller must not go on drawing with it.
bool SubShader::RemoveUnsupportedPasses(const core::string& shaderName)
{
    uint32_t removedModes = 0;
    uint32_t removedGroups = 0;
    bool anyRemoved = false;
    for (int32_t i = 0; i < m_PassCount;)
    {
        ShaderPass* pass = m_Passes[i];
        // Must come before the GetLightMode calls below. The first sweep visits every pass that
        // survives it, so the second can read light modes without parsing again.
        pass->ParseLightModeAndFlags();
        if (pass->IsSupported(shaderName))
        {
            ++i;
            continue;
        }
        if (IsEssentialPass(*pass))
            return false;
        // One bit per light mode: failures in modes 4 and 5 leave 0x30, which the second sweep
        // tests with the same shift.
        removedModes |= 1u << pass->GetLightMode();
        const int32_t group = GetRenderPathGroup(pass->GetLightMode());
        if (group != kRenderPathNone)
            removedGroups |= 1u << group;
        // The list holds a reference to each pass, so it is given up before the slot is erased.
        // The separate m_PassCount has to follow every erase, because the loops run on it and not
        // on the array's size.
        pass->Release();
        m_Passes.erase(m_Passes.begin() + i);
        --m_PassCount;
        anyRemoved = true;
        // Starts over from the first pass, so supported passes in front are tested again. The loop
        // still ends, since each restart follows a removal that shortened the list.
        i = 0;
    }
    if (removedModes != 0)
    {
        // A failed pass takes the passes of its light mode and render path along (FORWARDADD
        // follows FORWARDBASE).
        for (int32_t i = 0; i < m_PassCount;)
        {
            ShaderPass* pass = m_Passes[i];
            const int32_t group = GetRenderPathGroup(pass->GetLightMode());
            // The test against kRenderPathNone comes first, so that passes outside any render path
            // are never tied together by group; they can still go through their own light mode
            // bit.
            const bool inGroup = group != kRenderPathNone && (removedGroups & (1u << group)) != 0;
            if (!inGroup && (removedModes & (1u << pass->GetLightMode())) == 0)
            {
                ++i;
                continue;
            }
            // The index stays put after an erase, because the next pass has just moved into this
            // slot.
            pass->Release();
            m_Passes.erase(m_Passes.begin() + i);
            --m_PassCount;
        }
    }
    // Erasing shifts later passes down, so a stored index of 3 should become 2 once an earlier
    // pass is gone. The first remaining pass tagged as shadow caster is searched for again, and -1
    // stays if none is left.
    if (m_ShadowCasterPassIndex != -1 && anyRemoved)
    {
        m_ShadowCasterPassIndex = -1;
        for (int32_t i = 0; i < m_PassCount; ++i)
            if (PassTagValue(m_Passes[i]->m_Tags, g_ShaderTagIDs[kShaderTagLightMode]) == g_PassTypeTagIDs[kPassTypeShadowCaster])
            {
                m_ShadowCasterPassIndex = i;
                break;
            }
    }
    // A grab pass on its own does not keep a sub-shader alive: it is dropped too, the count
    // becomes 0 and the method reports failure below.
    if (m_PassCount == 1 && m_Passes[0]->GetKind() == kShaderPassGrab)
    {
        m_Passes[0]->Release();
        m_Passes.clear();
        m_PassCount = 0;
    }
    if (m_PassCount > 0)
        return true;
    PrintConsole("WARNING: Shader ");
    PrintConsole("Unsupported: '%s' - All passes removed\n", shaderName.c_str());
    return false;
}

// Appends every pass with exactly this name, duplicates included, comparing length and then bytes,
// so case matters. Each appended pass carries an extra reference that the receiver of the list
// must release.
void SubShader::CollectPassesByName(const core::string& passName, dynamic_array<ShaderPass*>* out) const
{
    for (int32_t i = 0; i < m_PassCount; ++i)
    {
        ShaderPass* pass = m_Passes[i];
        if (pass->m_Name.size() == passName.size() && std::memcmp(pass->m_Name.c_str(), passName.c_str(), passName.size()) == 0)
        {
            pass->Retain();
            out->push_back(pass);
        }
    }
}

// Walks from the back so that an erase moves only entries already checked. Rejected sub-shaders
// are not deleted here but parked in m_RemovedSubShaders, which owns them until
// PurgeUnsupportedSubShaders runs.
void ParsedShader::RemoveUnsupportedSubShaders()
{
    for (int32_t i = int32_t(m_SubShaders.size()) - 1; i >= 0; --i)
    {
        if (m_SubShaders[i]->RemoveUnsupportedPasses(m_Name))
            continue;
        m_RemovedSubShaders.push_back(m_SubShaders[i]);
        m_SubShaders.erase(m_SubShaders.begin() + i);
    }
}

// Deletes the parked sub-shaders for good, so no pointer to one may be used afterwards. Calling it
// again does nothing, because the list is emptied.
void ParsedShader::PurgeUnsupportedSubShaders()
{
    for (SubShader* subShader : m_RemovedSubShaders)
        TOVAN_DELETE(subShader, kMemShader);
    m_RemovedSubShaders.clear();
}

namespace
{
// The name of the built-in error shader, which any shader may name as its fallback without
// listing it among its references.
const char kErrorShaderShaderName[] = "Hidden/InternalErrorShader";

// Compares the name of the shader it got as well as the name asked for, so an error shader with
// another name is not handed out as this fallback.
Shader* BuiltinErrorShaderNamed(const core::string& name)
{
    if (name != kErrorShaderShaderName)
        return nullptr;
    Shader* error = GetErrorShader();
    return error != nullptr && error->GetShaderName() == name ? error : nullptr;
}
}

// Adds the fallback's sub-shaders behind the shader's own. An empty fallback name is a silent
// no-op, while a fallback that is missing or has no parsed form is logged and leaves the list as
// it was.
void ParsedShader::ResolveFallback(const core::string& sourceName, dynamic_array<PPtr<Shader>>& references, bool searchReferencesOnly)
{
    if (m_FallbackName.empty())
        return;
    Shader* fallback = FindReferencedShader(m_FallbackName, references, searchReferencesOnly);
    if (fallback == nullptr)
        fallback = BuiltinErrorShaderNamed(m_FallbackName);
    if (fallback == nullptr)
    {
        PrintConsole("Shader '%s': fallback shader '%s' not found\n", sourceName.c_str(), m_FallbackName.c_str());
        return;
    }
    ParsedShader* fallbackForm = fallback->GetParsedForm();
    if (fallbackForm == nullptr)
    {
        PrintConsole("Shader '%s': failed to set fallback shader '%s'\n", sourceName.c_str(), m_FallbackName.c_str());
        return;
    }
    m_SubShaders.reserve(m_SubShaders.size() + fallbackForm->m_SubShaders.size());
    // Clones are appended instead of the fallback's own pointers, because this form deletes the
    // sub-shaders it rejects and must not delete those of another shader.
    for (SubShader* subShader : fallbackForm->m_SubShaders)
        m_SubShaders.push_back(SubShader::Clone(*subShader));
}

// A missing dependency is only logged. The state properties are then gathered from the sub-shaders
// in the list at this moment, so removal and fallback appending have to be done earlier to be
// reflected.
void ParsedShader::ResolveDependencies(const core::string& sourceName, dynamic_array<PPtr<Shader>>& references, bool searchReferencesOnly)
{
    for (const ShaderDependencyEntry& entry : m_Dependencies)
        if (FindReferencedShader(entry.shaderName, references, searchReferencesOnly) == nullptr)
            PrintConsole("Shader '%s': dependency '%s' shader '%s' not found\n", sourceName.c_str(), entry.name.c_str(), entry.shaderName.c_str());
    PurgeUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
        for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->m_State.CollectStateProperties(m_DefaultProperties, &m_StateProperties);
}

namespace
{
// Wraps the member call in a free function, whose address can be registered as the removal
// callback.
void RemoveUnsupportedSubShadersOf(ParsedShader& parsed)
{
    parsed.RemoveUnsupportedSubShaders();
}
}

void InstallUnsupportedSubShaderRemoval()
{
    SetUnsupportedSubShaderRemoval(RemoveUnsupportedSubShadersOf);
}
