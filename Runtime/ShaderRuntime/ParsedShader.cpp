/*
 * Turns the tags of a shader's passes and sub-shaders into the values used to pick what is drawn.
 * Passes read their light mode and flags from tags; SubShader::PostLoad folds these into a
 * render-path mask, lighting flags and a queue; ParsedShader::ChooseSubShaders runs PostLoad on
 * each sub-shader and then selects by that mask. The order matters: pass tags must be parsed
 * before PostLoad, and the selection rerun after sub-shaders or the detail limit change. Passes
 * are shared through reference counts, whereas a sub-shader belongs to one ParsedShader.
 */
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRenderQueue.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
// Indexed by light mode, so the entries must stay in pass type order: mode 10 gives the deferred
// path and mode 12 motion vectors.
const int32_t kRenderPathGroupOfLightMode[kPassTypeCount] = {
    kRenderPathNone, kRenderPathVertexLit, kRenderPathVertexLitLightmapped, kRenderPathVertexLitLightmapped,
    kRenderPathForward, kRenderPathForward, kRenderPathLegacyDeferred, kRenderPathLegacyDeferred,
    kRenderPathNone, kRenderPathNone, kRenderPathDeferred, kRenderPathNone, kRenderPathMotionVectors, kRenderPathNone,
};
const int32_t kDefaultRenderQueue = 2000;

// Answers 0 for a missing tag, so callers that must tell a missing tag from a stored 0 ask HasTag
// as well.
int32_t FindTagValue(const ShaderTagMap& tags, int32_t nameId)
{
    auto it = tags.tags.find(nameId);
    return it == tags.tags.end() ? 0 : it->second;
}

bool HasTag(const ShaderTagMap& tags, int32_t nameId)
{
    return tags.tags.find(nameId) != tags.tags.end();
}

bool TagValueTextContains(const ShaderTagMap& tags, int32_t nameId, const char* upperCaseWord)
{
    int32_t value = FindTagValue(tags, nameId);
    if (value == 0)
        return false;
    // A substring search on upper-cased text: the word is found in any letter case and among other
    // options, but must itself be passed in upper case.
    return strstr(MakeUpperCaseCopy(ShaderTagIDToName(value)).c_str(), upperCaseWord) != nullptr;
}

void ReportUndefinedQueue(Shader* owner, const core::string& text)
{
    LogFormatted(kLogError, __FILE__, __LINE__, owner != nullptr ? owner->GetInstanceID() : 0, "Shader %s uses undefined Queue: '%s'",
        owner != nullptr ? owner->GetName() : "Unknown", text.c_str());
}

bool IsEligibleSubShader(const SubShader& subShader, int32_t maxLOD)
{
    // The limit is inclusive: with a maximum of 200, a sub-shader of LOD 200 qualifies and one of
    // 300 does not.
    if (subShader.GetPassCount() <= 0 || subShader.m_LOD > maxLOD)
        return false;
    auto pipeline = subShader.m_Tags.tags.find(g_ShaderTagIDs[kShaderTagRenderPipeline]);
    // A sub-shader without the pipeline tag suits any pipeline; a tagged one must match the
    // current pipeline's name exactly, letter case included.
    if (pipeline == subShader.m_Tags.tags.end())
        return true;
    const core::string* globalName = GetGlobalRenderPipelineName();
    core::string wanted = globalName != nullptr ? *globalName : core::string();
    core::string value = ShaderTagIDToName(pipeline->second);
    return value.size() == wanted.size() && memcmp(value.c_str(), wanted.c_str(), value.size()) == 0;
}
}

int32_t GetRenderPathGroup(int32_t lightMode)
{
    return lightMode >= 0 && lightMode < kPassTypeCount ? kRenderPathGroupOfLightMode[lightMode] : kRenderPathNone;
}

// ShaderPass

ShaderPass::ShaderPass(int32_t kind) : m_Name(kMemShader), m_Kind(kind) {}

void ShaderPass::Release()
{
    // The count starts at 1 for the creator and is a plain integer, so Retain and Release on one
    // pass must not run on two threads at once.
    if (--m_RefCount == 0)
    {
        ShaderPass* self = this;
        TOVAN_DELETE(self, kMemShader);
    }
}

// Works from m_Tags as they are now, so it has to run again after the tags change; PostLoad relies
// on the stored result.
void ShaderPass::ParseLightModeAndFlags()
{
    m_LightMode = kPassTypeAlways;
    int32_t value = FindTagValue(m_Tags, g_ShaderTagIDs[kShaderTagLightMode]);
    if (HasTag(m_Tags, g_ShaderTagIDs[kShaderTagLightMode]))
    {
        // A tag that is present but matches no known mode must not fall back to "always", or a
        // pass meant for something else would be drawn.
        m_LightMode = kPassTypeNeverExecuted;
        for (int32_t mode = 0; mode < kPassTypeNeverExecuted; ++mode)
            if (g_PassTypeTagIDs[mode] == value)
            {
                m_LightMode = mode;
                break;
            }
    }
    m_Flags = 0;
    if (TagValueTextContains(m_Tags, g_ShaderTagIDs[kShaderTagRequireOptions], "SOFTVEGETATION"))
        m_Flags |= kShaderPassFlagSoftVegetation;
    if (TagValueTextContains(m_Tags, g_ShaderTagIDs[kShaderTagPassFlags], "ONLYDIRECTIONAL"))
        m_Flags |= kShaderPassFlagOnlyDirectional;
}

// SubShader

SubShader::SubShader() : m_Passes(kMemShader) {}

SubShader::~SubShader()
{
    for (ShaderPass* pass : m_Passes)
        pass->Release();
}

SubShader* SubShader::Clone(const SubShader& source)
{
    SubShader* copy = TOVAN_NEW(SubShader, kMemShader)();
    for (ShaderPass* pass : source.m_Passes)
    {
        // AppendPass takes over a reference, so the copy needs its own; without it both
        // destructors would release the same one.
        pass->Retain();
        copy->AppendPass(pass);
    }
    copy->m_Tags = source.m_Tags;
    copy->m_LOD = source.m_LOD;
    copy->m_CanCastShadows = source.m_CanCastShadows;
    copy->m_ShadowCasterPassIndex = source.m_ShadowCasterPassIndex;
    return copy;
}

void SubShader::AppendPass(ShaderPass* pass)
{
    m_Passes.push_back(pass);
    // GetPassCount and the loops over passes use this count, so it must follow every change of
    // m_Passes.
    m_PassCount = int32_t(m_Passes.size());
}

void SubShader::PostLoad(Shader* owner)
{
    m_PathMask = 0;
    m_HasLightingPasses = false;
    m_ForwardAddShadows = false;
    bool hasAlwaysPass = false;
    // Bits 0, 2 and 3, a mask of 13; the lightmapped, deferred and motion vector paths alone do
    // not make a sub-shader count as having lighting passes.
    const uint32_t kLightingGroups = (1u << kRenderPathVertexLit) | (1u << kRenderPathForward) | (1u << kRenderPathLegacyDeferred);
    for (ShaderPass* pass : m_Passes)
    {
        int32_t mode = pass->GetLightMode();
        int32_t group = GetRenderPathGroup(mode);
        if (group != kRenderPathNone)
            m_PathMask |= 1u << group;
        m_HasLightingPasses |= (m_PathMask & kLightingGroups) != 0;
        if (mode == kPassTypeForwardAdd)
        {
            m_HasForwardAddPass = true;
            m_ForwardAddShadows |= pass->m_HasShadowVariants || HasTag(pass->m_Tags, g_ShaderTagIDs[kShaderTagShadowSupport]);
        }
        if (mode == kPassTypeForwardBase && (pass->GetFlags() & kShaderPassFlagOnlyDirectional) != 0)
            m_ForwardBaseOnlyDirectional = true;
        if (mode == kPassTypeAlways)
            hasAlwaysPass = true;
    }
    // A sub-shader that serves no path but has an "always" pass is offered to vertex-lit and
    // forward (mask 5). This comes after the loop, so m_HasLightingPasses stays false for it.
    if (m_PathMask == 0 && hasAlwaysPass)
        m_PathMask = (1u << kRenderPathVertexLit) | (1u << kRenderPathForward);

    m_ShadowCasterPassIndex = -1;
    for (int32_t i = 0; i < m_PassCount; ++i)
        if (FindTagValue(m_Passes[i]->m_Tags, g_ShaderTagIDs[kShaderTagLightMode]) == g_PassTypeTagIDs[kPassTypeShadowCaster])
        {
            m_ShadowCasterPassIndex = i;
            break;
        }
    if (FindTagValue(m_Tags, g_ShaderTagIDs[kShaderTagForceNoShadowCasting]) == g_ShaderTagIDs[kShaderTagTrue])
        m_CanCastShadows = false;

    // -1 means no queue of its own; GetSubShaderRenderQueue then answers the shader-wide queue.
    m_RenderQueue = -1;
    int32_t queue = FindTagValue(m_Tags, g_ShaderTagIDs[kShaderTagQueue]);
    if (HasTag(m_Tags, g_ShaderTagIDs[kShaderTagQueue]))
    {
        core::string text = ShaderTagIDToName(queue);
        if (!ParseRenderQueue(text, &m_RenderQueue))
            ReportUndefinedQueue(owner, text);
    }
}

// ParsedShader

ParsedShader::ParsedShader()
    : m_Name(kMemShader), m_CustomEditorName(kMemShader), m_FallbackName(kMemShader), m_Dependencies(kMemShader),
      m_StateProperties(kMemShader), m_RemovedSubShaders(kMemShader), m_SubShaders(kMemShader)
{
    // -1 marks a path without a sub-shader; the array has no other initial value before
    // ChooseSubShaders runs.
    for (int32_t& index : m_PathSubShader)
        index = -1;
}

ParsedShader::~ParsedShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    // Both lists own their sub-shaders, so one moved to the removed list must leave m_SubShaders
    // or it would be destroyed twice.
    for (SubShader* subShader : m_RemovedSubShaders)
        TOVAN_DELETE(subShader, kMemShader);
    for (SubShader* subShader : m_SubShaders)
        TOVAN_DELETE(subShader, kMemShader);
}

void ParsedShader::AppendSubShader(SubShader* subShader)
{
    // Position is priority, as the earliest eligible sub-shader wins. The choice itself is not
    // updated here.
    m_SubShaders.push_back(subShader);
}

void ParsedShader::SetMaximumLOD(Shader* owner, int32_t lod)
{
    // With -1 the global limit applies, but setting -1 again returns here; a changed global limit
    // is only picked up by calling ChooseSubShaders.
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    ChooseSubShaders(owner);
}

void ParsedShader::ChooseSubShaders(Shader* owner)
{
    m_HasLightingPasses = false;
    for (SubShader* subShader : m_SubShaders)
    {
        // Must come before the selection, which reads the path mask computed here.
        subShader->PostLoad(owner);
        m_HasLightingPasses |= subShader->m_HasLightingPasses;
    }

    int32_t maxLOD = m_MaximumLOD != -1 ? m_MaximumLOD : GetGlobalMaximumLOD();
    m_ActiveSubShaderIndex = -1;
    const int32_t count = int32_t(m_SubShaders.size());
    for (int32_t group = 0; group < kRenderPathGroupCount; ++group)
    {
        m_PathSubShader[group] = -1;
        for (int32_t i = 0; i < count; ++i)
        {
            const SubShader& subShader = *m_SubShaders[i];
            if (!IsEligibleSubShader(subShader, maxLOD))
                continue;
            // Recorded before the path test, so the default is the first eligible sub-shader even
            // if it serves no render path.
            if (m_ActiveSubShaderIndex == -1)
                m_ActiveSubShaderIndex = i;
            if ((subShader.m_PathMask & (1u << group)) != 0)
            {
                m_PathSubShader[group] = i;
                break;
            }
        }
        // A later render path keeps its sub-shader only when no earlier path already uses an
        // earlier one; the lightmapped vertex-lit path is never cleared.
        if (group != kRenderPathVertexLit && group != kRenderPathVertexLitLightmapped && m_PathSubShader[group] != -1)
            for (int32_t earlier = 0; earlier < group; ++earlier)
                if (m_PathSubShader[earlier] != -1 && m_PathSubShader[earlier] < m_PathSubShader[group])
                {
                    // For example, if sub-shader 0 serves only forward and 1 only deferred,
                    // forward gets 0 and deferred, finding 0 < 1, is cleared. With the roles
                    // swapped, forward gets 1, deferred gets 0 and both stay.
                    m_PathSubShader[group] = -1;
                    break;
                }
    }
    // With nothing eligible the first sub-shader still supplies tags and queue. In an empty shader
    // index 0 refers to nothing, hence the return below and the range check in GetTag.
    if (m_ActiveSubShaderIndex == -1)
        m_ActiveSubShaderIndex = 0;

    m_RenderQueue = kDefaultRenderQueue;
    m_IgnoreProjector = false;
    m_DisableBatching = 0;
    if (count == 0)
        return;
    const SubShader& active = *m_SubShaders[m_ActiveSubShaderIndex];
    if (HasTag(active.m_Tags, g_ShaderTagIDs[kShaderTagQueue]))
    {
        core::string text = ShaderTagIDToName(FindTagValue(active.m_Tags, g_ShaderTagIDs[kShaderTagQueue]));
        // Parsed into a local so that a failed parse leaves the shader at the default queue.
        int32_t queue = kDefaultRenderQueue;
        if (ParseRenderQueue(text, &queue))
            m_RenderQueue = queue;
        else
            ReportUndefinedQueue(owner, text);
    }
    m_IgnoreProjector = FindTagValue(active.m_Tags, g_ShaderTagIDs[kShaderTagIgnoreProjector]) == g_ShaderTagIDs[kShaderTagTrue];
    int32_t batching = FindTagValue(active.m_Tags, g_ShaderTagIDs[kShaderTagDisableBatching]);
    // The test against 0 keeps a missing tag from counting as a match. The result is 1 for the
    // "true" value, 2 for LOD fading and 0 otherwise.
    if (batching != 0 && batching == g_ShaderTagIDs[kShaderTagTrue])
        m_DisableBatching = 1;
    else if (batching != 0 && batching == g_ShaderTagIDs[kShaderTagLodFading])
        m_DisableBatching = 2;
}

int32_t ParsedShader::GetTag(int32_t tagNameId, bool activeOnly) const
{
    if (activeOnly)
    {
        if (m_ActiveSubShaderIndex < 0 || m_ActiveSubShaderIndex >= int32_t(m_SubShaders.size()))
            return 0;
        return FindTagValue(m_SubShaders[m_ActiveSubShaderIndex]->m_Tags, tagNameId);
    }
    // The search ends at the first sub-shader that has the tag, even if its value is 0; later ones
    // are not consulted.
    for (const SubShader* subShader : m_SubShaders)
        if (HasTag(subShader->m_Tags, tagNameId))
            return FindTagValue(subShader->m_Tags, tagNameId);
    return 0;
}

int32_t ParsedShader::GetSubShaderRenderQueue(int32_t subShaderIndex) const
{
    if (subShaderIndex >= 0 && subShaderIndex < int32_t(m_SubShaders.size()) && m_SubShaders[subShaderIndex]->m_RenderQueue != -1)
        return m_SubShaders[subShaderIndex]->m_RenderQueue;
    return m_RenderQueue;
}

// The result points into m_Dependencies and is valid only until that array changes.
const core::string* ParsedShader::FindDependency(const core::string& name) const
{
    for (const ShaderDependencyEntry& entry : m_Dependencies)
        if (entry.name.size() == name.size() && memcmp(entry.name.c_str(), name.c_str(), name.size()) == 0)
            return &entry.shaderName;
    return nullptr;
}

// The caller owns the new sheet, and changes to it do not reach the shared defaults.
ShaderPropertySheet* ParsedShader::CloneDefaultProperties(MemLabelIdentifier label) const
{
    if (m_DefaultProperties != nullptr)
        return TOVAN_NEW(ShaderPropertySheet, label)(label, *m_DefaultProperties);
    return TOVAN_NEW(ShaderPropertySheet, label)(label);
}

// Searches all sub-shaders in order, whether or not they were chosen. The index counts within the
// pass's own sub-shader, and 0 is also written on failure, so test the returned pointer. No
// reference is added for the caller.
ShaderPass* ParsedShader::FindShadowCasterPass(int32_t* indexOut) const
{
    for (const SubShader* subShader : m_SubShaders)
        for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
        {
            ShaderPass* pass = subShader->GetPass(i);
            if (FindTagValue(pass->m_Tags, g_ShaderTagIDs[kShaderTagLightMode]) == g_PassTypeTagIDs[kPassTypeShadowCaster])
            {
                *indexOut = i;
                return pass;
            }
        }
    *indexOut = 0;
    return nullptr;
}

void ParsedShader::CacheStateObjects(int32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    for (SubShader* subShader : m_SubShaders)
        for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
        {
            ShaderPass* pass = subShader->GetPass(p);
            // The objects are stored in the pass, so shaders sharing a pass share them too. Key 0
            // is the one BuildPassState uses for the state made without a material.
            if (pass->GetKind() == kShaderPassNormal && !pass->m_State.IsDynamic())
                (void)pass->m_State.AddStateObjects(key, material, global);
        }
}
