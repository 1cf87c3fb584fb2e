#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/ShaderRuntime/GrabPass.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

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
            GrabPass::ApplyFromCommandBuffer(m_GrabTextureName, context, *grabTextures);
        else
            GrabPass::Apply(m_GrabTextureName, context);
    }
    if (programsOut != nullptr)
        for (int k = 0; k < kPassProgramSlotCount; ++k)
            programsOut[k] = nullptr;
    return -1;
}
