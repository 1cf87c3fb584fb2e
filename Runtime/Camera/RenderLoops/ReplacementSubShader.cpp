/*
 * Matches a material to a sub-shader of the replacement shader by comparing integer tag ids, after
 * settling the cases with no replacement or no tag.
 */
#include "Runtime/Camera/RenderLoops/ReplacementSubShader.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

int32_t GetReplacementSubShaderIndex(const Shader* shader, const Shader* replacement, int32_t tag, const SharedMaterialData& material)
{
    const ParsedShader* own = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (replacement == nullptr)
        return own != nullptr ? own->GetActiveSubShaderIndex() : -1;
    if (tag <= 0)
        return 0;
    // Zero stands for no value: the material's override is asked first, and the shader's own tag
    // is read only when that gives 0.
    int32_t value = material.FindOverrideTag(tag);
    if (value == 0 && own != nullptr)
        value = own->GetTag(tag, true);
    const ParsedShader* parsed = replacement->GetParsedForm();
    if (value == 0 || parsed == nullptr)
        return -1;
    for (int32_t i = 0; i < parsed->GetSubShaderCount(); ++i)
    {
        const std::map<int32_t, int32_t>& tags = parsed->GetSubShader(i).m_Tags.tags;
        const auto found = tags.find(tag);
        if (found != tags.end() && found->second == value)
            return i;
    }
    return -1;
}
