// Drawing and configuring a material: its shader's passes and their application, the render
// queue and switches, keywords, tag overrides and disabled passes. Queries look names up without
// registering them, so scripts probing names cannot fill the process-wide registries.
#include "Runtime/ShaderRuntime/Material.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace
{
// The active sub-shader of the material's shader, or null when there is no shader at all.
SubShader* ActiveSubShader(Shader* shader)
{
    // A shader without a parsed form is treated like no shader.
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return nullptr;
    ParsedShader& parsed = *shader->GetParsedForm();
    const int32_t index = parsed.GetActiveSubShaderIndex();
    // An index outside the list also gives null, so callers handle a shader without a usable
    // sub-shader as if the shader were missing.
    if (index < 0 || index >= parsed.GetSubShaderCount())
        return nullptr;
    return &parsed.GetSubShader(index);
}
}

// ---- Passes ------------------------------------------------------------------------------------

int32_t Material::GetPassCount() const
{
    SubShader* subShader = ActiveSubShader(GetShader());
    return subShader != nullptr ? subShader->GetPassCount() : 0;
}

core::string Material::GetPassName(int32_t passIndex) const
{
    SubShader* subShader = ActiveSubShader(GetShader());
    if (subShader == nullptr)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Trying to access pass %d, but material '%s' has no shader.", passIndex, GetName());
        return core::string();
    }
    // With two passes, 0 and 1 are accepted, while -1 and 2 report an error and yield an empty
    // name.
    if (passIndex < 0 || passIndex >= subShader->GetPassCount())
    {
        ErrorStringObjectFormat(GetInstanceID(), "Trying to access pass %d, but material '%s' has only %d passes.", passIndex, GetName(),
                                subShader->GetPassCount());
        return core::string();
    }
    return subShader->GetPass(passIndex)->m_Name;
}

int32_t Material::FindPass(const char* passName) const
{
    SubShader* subShader = ActiveSubShader(GetShader());
    if (subShader == nullptr)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Trying to find pass %s, but material '%s' has no shader.", passName, GetName());
        return -1;
    }
    // The comparison is case-sensitive and the first of several equal names wins. Unlike a missing
    // shader, a name that is not found gives -1 without an error message.
    for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
        if (std::strcmp(subShader->GetPass(i)->m_Name.c_str(), passName) == 0)
            return i;
    return -1;
}

// The sub-shader is chosen by the caller, whereas FindPass and GetPassCount work on the active
// one; an index from FindPass therefore fits only if subShaderIndex names that same sub-shader.
// Bad indices give -1 without a message.
int32_t Material::SetPass(int32_t passIndex, ShaderPassContext& context, int32_t subShaderIndex, bool allowCache)
{
    Shader* shader = GetShader();
    ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    // Scripts and command buffers hand these indices over unchecked.
    if (parsed == nullptr || subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
        return -1;
    SubShader& subShader = parsed->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return -1;
    return SetPassWithShader(subShader.GetPass(passIndex), context, shader, passIndex, allowCache);
}

int32_t Material::SetPassWithShader(ShaderPass* pass, ShaderPassContext& context, Shader* shader, int32_t passIndex, bool allowCache)
{
    // The material's keywords may apply to this pass alone. The context's own set is kept here and
    // put back on success and failure alike, or the keywords would carry over to whatever is drawn
    // next with this context.
    const ShaderKeywordSet saved = context.keywords;
    EnsureBuilt();
    int32_t result = -1;
    if (m_SharedMaterialData != nullptr)
    {
        // Keyword changes merely raise this flag, so the keys have to be brought up to date before
        // ApplyPass.
        if (m_SharedMaterialData->HasFlag(kMaterialDataStatesStale))
            UpdateStateKeys();
        // Keywords are combined by OR: a context word of 5 and a material word of 6 give 7. A
        // material can thus add keywords but cannot switch off one the context has set.
        for (int w = 0; w < 4; ++w)
            context.keywords.words[w] |= m_SharedMaterialData->m_Keywords[w];
        result = m_SharedMaterialData->ApplyPass(context, shader, pass, passIndex, allowCache, nullptr, nullptr, nullptr);
    }
    context.keywords = saved;
    return result;
}

// ---- Render queue and switches -----------------------------------------------------------------

int32_t Material::GetActualRenderQueue() const
{
    // Zero is a valid custom queue; a negative value hands the choice to the shader. A custom
    // queue of 3000 is returned as it is, while -1 leads to the lookup below.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return 2000;   // the queue of ordinary geometry
    return shader->GetParsedForm()->GetRenderQueue();
}

void Material::SetEnableInstancingVariants(bool enable)
{
    // The switch is held twice, in the member that Transfer stores and as a flag in the shared
    // data, and both must change together.
    m_EnableInstancingVariants = enable;
    WritableData().SetFlag(kMaterialDataInstancing, enable);
}

// ---- Keywords ----------------------------------------------------------------------------------

namespace
{
// Sets or clears one keyword bit; true when the bit changed.
bool ChangeKeywordBit(uint64_t words[4], int index, bool enable)
{
    // An index out of range changes nothing. Four words of 64 bits have room for 256 keywords, so
    // kMaxShaderKeywords must not exceed that.
    if (index < 0 || index >= kMaxShaderKeywords)
        return false;
    // The low six bits pick the bit and the rest the word: index 70 is bit 6 of words[1].
    const uint64_t bit = uint64_t(1) << (index & 63);
    uint64_t& word = words[index >> 6];
    // Reporting no change lets callers skip KeywordsChanged, and with it the rebuilding of the
    // text and the refresh of the state keys.
    if (((word & bit) != 0) == enable)
        return false;
    word = enable ? (word | bit) : (word & ~bit);
    return true;
}
}

void Material::EnableKeyword(const char* name)
{
    SharedMaterialData& data = WritableData();
    // Enabling may register a new name, because a keyword needs an index before its bit can be
    // set.
    if (ChangeKeywordBit(data.m_Keywords, GetOrCreateShaderKeyword(name), true))
        KeywordsChanged(data);
}

void Material::DisableKeyword(const char* name)
{
    // A name without an index cannot have a bit set, so it is only looked up, and the early return
    // comes before WritableData is touched.
    const int index = FindShaderKeyword(name);
    if (index == kInvalidShaderKeyword)
        return;
    SharedMaterialData& data = WritableData();
    if (ChangeKeywordBit(data.m_Keywords, index, false))
        KeywordsChanged(data);
}

// Must follow every change to the keyword bits. It rewrites m_ShaderKeywords, the text form that
// Transfer stores, from the bits and marks the pass states as stale.
void Material::KeywordsChanged(SharedMaterialData& data)
{
    ShaderKeywordSet set;
    std::memcpy(set.words, data.m_Keywords, sizeof(set.words));
    ShaderKeywordSet::ToText(set, m_ShaderKeywords);
    data.SetFlag(kMaterialDataStatesStale, true);
}

bool Material::IsKeywordEnabled(const char* name) const
{
    if (m_SharedMaterialData == nullptr)
        return false;
    const int index = FindShaderKeyword(name);
    if (index == kInvalidShaderKeyword)
        return false;
    return (m_SharedMaterialData->m_Keywords[index >> 6] & (uint64_t(1) << (index & 63))) != 0;
}

void Material::GetShaderKeywords(dynamic_array<core::string, 16>& names) const
{
    ShaderKeywordSet set;
    if (m_SharedMaterialData != nullptr)
        std::memcpy(set.words, m_SharedMaterialData->m_Keywords, sizeof(set.words));
    ShaderKeywordSet::GetNames(set, names);
}

void Material::SetShaderKeywords(const dynamic_array<core::string, 16>& names)
{
    core::string text(kMemTempAlloc);
    // The names pass through the joined text form, which FromText turns into bits. The result
    // replaces the whole set, so keywords absent from the list end up disabled.
    JoinKeywordNames(names, text);
    ShaderKeywordSet set;
    ShaderKeywordSet::FromText(text.c_str(), set);
    SetKeywordSet(set);
}

void Material::SetKeywordSet(const ShaderKeywordSet& keywords)
{
    SharedMaterialData& data = WritableData();
    // An equal set leaves the text and the state keys untouched.
    if (std::memcmp(data.m_Keywords, keywords.words, sizeof(data.m_Keywords)) == 0)
        return;
    std::memcpy(data.m_Keywords, keywords.words, sizeof(data.m_Keywords));
    KeywordsChanged(data);
}

// ---- Tags and pass enabling --------------------------------------------------------------------

void Material::SetOverrideTag(const char* tag, const char* value)
{
    // Both texts are registered if needed, since an override is kept as a pair of ids.
    SetOverrideTagID(ShaderTagNameToID(tag), ShaderTagNameToID(value));
}

void Material::SetOverrideTagID(int32_t tag, int32_t value)
{
    WritableData().SetOverrideTag(tag, value);
}

core::string Material::GetTag(const char* tag, bool searchFallbacks, const char* defaultValue) const
{
    const int32_t tagID = FindShaderTagID(tag);
    if (tagID == kUnknownShaderTag)
        return core::string(defaultValue);   // neither an override nor a shader can have it
    if (m_SharedMaterialData != nullptr)
    {
        const int32_t value = m_SharedMaterialData->FindOverrideTag(tagID);
        // An override whose value is 0 counts as none, so the search goes on to the shader's own
        // tag.
        if (value > 0)
            return ShaderTagIDToName(value);
    }
    Shader* shader = m_Shader.Get();
    if (shader != nullptr && shader->GetParsedForm() != nullptr)
    {
        // The second argument has the opposite sense of searchFallbacks, hence the negation.
        const int32_t value = shader->GetParsedForm()->GetTag(tagID, !searchFallbacks);
        if (value > 0)
            return ShaderTagIDToName(value);
    }
    return core::string(defaultValue);
}

void Material::SetShaderPassEnabled(const char* passName, bool enabled)
{
    // Disabling needs an id to put in the list and so registers the name; enabling just looks it
    // up.
    const int32_t id = enabled ? FindShaderTagID(passName) : ShaderTagNameToID(passName);
    if (id == kUnknownShaderTag)
        return;   // a name never registered was never disabled
    dynamic_array<int32_t>& passes = WritableData().m_DisabledPasses;
    if (enabled)
    {
        for (size_t i = 0; i < passes.size();)
        {
            if (passes[i] == id)
            {
                // The last element fills the gap, so the order of the list is not kept. Removing 4
                // from 4, 7, 9 leaves 9, 7; i stays where it is so that the moved 9 is tested too.
                passes[i] = passes.back();
                passes.pop_back();
            }
            else
                ++i;
        }
        return;
    }
    // A pass that is already listed is not added again.
    for (int32_t existing : passes)
        if (existing == id)
            return;
    passes.push_back(id);
}

bool Material::GetShaderPassEnabled(const char* passName) const
{
    const int32_t id = FindShaderTagID(passName);
    // A pass counts as enabled unless it is listed as disabled, so an unknown name also gives
    // true; whether the shader has such a pass is not checked.
    if (id == kUnknownShaderTag || m_SharedMaterialData == nullptr)
        return true;
    for (int32_t existing : m_SharedMaterialData->m_DisabledPasses)
        if (existing == id)
            return false;
    return true;
}
