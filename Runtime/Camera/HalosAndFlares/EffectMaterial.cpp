#include "Runtime/Camera/HalosAndFlares/EffectMaterial.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
// Hidden, not saved, not editable: a runtime material of the engine's own.
const uint32_t kEffectMaterialHideFlags = 61;

bool HasPass(Shader& shader)
{
    const ParsedShader* parsed = shader.GetParsedForm();
    const int32_t active = parsed != nullptr ? parsed->GetActiveSubShaderIndex() : -1;
    return active >= 0 && active < parsed->GetSubShaderCount() && parsed->GetSubShader(active).GetPassCount() >= 1;
}
}

Material* RefreshEffectMaterial(int32_t builtinShaderKind, InstanceID& materialID)
{
    PPtr<Material> kept;
    kept.SetInstanceID(materialID);
    Material* material = materialID != kInstanceIDNone ? kept.Get() : nullptr;
    if (GraphicsSettings* graphics = GetGraphicsSettingsPtr())
    {
        const BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(builtinShaderKind);
        Material* checked = material;
        setting.ValidateCustomShader(checked, 1);
        if (checked != nullptr)
            material = checked;
        Shader* shader = setting.m_Shader.Get();
        if (shader != nullptr && HasPass(*shader))
        {
            if (material == nullptr)
                material = Material::CreateMaterial(shader, kEffectMaterialHideFlags);
            else if (material->GetShader() != shader)
                material->SetShader(shader);
        }
    }
    materialID = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    return material != nullptr && material->GetShader() != nullptr ? material : nullptr;
}

int32_t ApplyEffectPass(Material& material, int32_t subShader, ShaderPassContext& context)
{
    return material.SetPass(0, context, subShader, true);
}
