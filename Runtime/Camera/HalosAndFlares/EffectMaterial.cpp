/*
 * Turns a kept instance id back into a material, lets the graphics settings create it or change
 * its shader, and stores the resulting id for the next call.
 */
#include "Runtime/Camera/HalosAndFlares/EffectMaterial.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"

Material* RefreshEffectMaterial(int32_t builtinShaderKind, InstanceID& materialID)
{
    PPtr<Material> kept;
    kept.SetInstanceID(materialID);
    Material* material = materialID != kInstanceIDNone ? kept.Get() : nullptr;
    // Makes the material, or gives it the setting's shader, when that shader has a pass.
    if (GraphicsSettings* graphics = GetGraphicsSettingsPtr())
        graphics->GetBuiltinShaderSettings(builtinShaderKind).ValidateCustomShader(material, 1);
    // Stored even when the material has no shader: this call answers null, but the next one finds
    // the same material again.
    materialID = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    return material != nullptr && material->GetShader() != nullptr ? material : nullptr;
}

int32_t ApplyEffectPass(Material& material, int32_t subShader, ShaderPassContext& context)
{
    return material.SetPass(0, context, subShader, true);
}
