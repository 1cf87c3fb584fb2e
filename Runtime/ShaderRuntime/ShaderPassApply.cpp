/*
 * Applies one pass of a shader and returns what ShaderPassState::Apply reports, or -1 when the
 * pass is not a normal one or there is no device. Normal passes go to their state object, while
 * grab passes go through one of two optional hooks, chosen by whether the caller supplied a
 * texture map.
 */
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/ShaderRuntime/GrabPassHooks.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// Both hooks start null and are tested before use, so without them a grab pass does nothing.
GrabPassHooks s_GrabPassHooks = {};
const HookSlotName kGrabPassHooksSlots[] = {
    HOOK_SLOT(GrabPassHooks, apply),
    HOOK_SLOT(GrabPassHooks, applyFromCommandBuffer),
};
RegisterHookTable s_GrabPassHooksRegistration("GrabPassHooks", s_GrabPassHooks, kGrabPassHooksSlots);
}

GrabPassHooks& GetGrabPassHooks() { return s_GrabPassHooks; }

int32_t ShaderPass::ApplyPass(int32_t stateKey, const ShaderPropertySheet* material, ShaderPassContext& context, Shader* shader,
                              GrabPassSheetMap* grabTextures, ShaderSubProgram** programsOut, const RenderStateOverride* stateOverride)
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return -1;   // nothing to draw with
    device->AddSetPassStat();
    if (m_Kind == kShaderPassNormal)
        return m_State.Apply(stateKey, material, context, shader, this, programsOut, stateOverride);
    if (m_Kind == kShaderPassGrab)
    {
        if (grabTextures != nullptr)
        {
            if (s_GrabPassHooks.applyFromCommandBuffer != nullptr)
                s_GrabPassHooks.applyFromCommandBuffer(m_GrabTextureName, context, *grabTextures);
        }
        else if (s_GrabPassHooks.apply != nullptr)
            s_GrabPassHooks.apply(m_GrabTextureName, context);
    }
    // Passes that are not normal select no programs, so the caller's slots are nulled instead of
    // keeping those of an earlier pass.
    if (programsOut != nullptr)
        for (int k = 0; k < kPassProgramSlotCount; ++k)
            programsOut[k] = nullptr;
    return -1;
}
