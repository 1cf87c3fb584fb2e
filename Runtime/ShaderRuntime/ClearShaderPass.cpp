#include "Runtime/ShaderRuntime/ClearShaderPass.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// One pass per combination of the three clear flags.
const int32_t kClearShaderPassCount = 8;
// Position and colour: what the clear shader's vertex program reads.
const uint32_t kClearQuadChannels = 5;
// Hidden, not saved, not unloaded: a built-in material of the engine.
const uint32_t kClearMaterialHideFlags = 61;

bool HasAllClearPasses(const Shader& shader)
{
    const ParsedShader* parsed = shader.GetParsedForm();
    const int32_t active = shader.GetActiveSubShaderIndex();
    return parsed != nullptr && active >= 0 && active < parsed->GetSubShaderCount() &&
           parsed->GetSubShader(active).GetPassCount() == kClearShaderPassCount;
}

Material* ClearMaterial(Shader& shader)
{
    static PPtr<Material> s_Material;
    if (Material* cached = s_Material.Get())
        if (cached->GetShader() == &shader)
            return cached;
    Material* material = Material::CreateMaterial(&shader, kClearMaterialHideFlags);
    s_Material = PPtr<Material>(material);
    return material;
}
} // namespace

bool ApplyInternalClearPass(int pass, uint32_t* channelMask)
{
    Shader* shader = GetClearShader();
    ShaderPassContext* context = GetDefaultPassContextPtr();
    if (shader == nullptr || context == nullptr || !HasAllClearPasses(*shader) || pass < 0 || pass >= kClearShaderPassCount)
        return false;
    Material* material = ClearMaterial(*shader);
    // The pass's own stencil state clears the stencil, even inside a loop that owns the stencil.
    const bool passSetsStencil = context->passSetsStencil;
    context->passSetsStencil = true;
    const int32_t channels = material->SetPass(pass, *context, shader->GetActiveSubShaderIndex(), false);
    context->passSetsStencil = passSetsStencil;
    *channelMask = channels >= 0 ? uint32_t(channels) : kClearQuadChannels;
    return true;
}

void InstallInternalClearPass()
{
    InstallHook(GetGfxDeviceHooks().applyInternalClearPass, &ApplyInternalClearPass);
}
