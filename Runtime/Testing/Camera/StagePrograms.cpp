/*
 * Makes shaders built in code drawable on a recording device. AnswerGpuPrograms has the device
 * return a new GPU program for each request, and GiveStagePrograms gives every pass a vertex and a
 * fragment program with one variant each. CasterMaterials makes a shader with a shadow caster
 * pass, one without, and a material for each; its teardown must run while the device still exists.
 */
#include "Runtime/Testing/Camera/StagePrograms.h"
#include <string>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

void AnswerGpuPrograms(RecordingGfxDevice& device)
{
    device.answers.CreateGpuProgram = [](int, const uint8_t*, uint32_t, CreateGpuProgramOutput&) -> GpuProgram* {
        return TOVAN_NEW(GpuProgram, kMemGfxDevice)();
    };
}

void GiveStagePrograms(Shader& shader)
{
    // The answer set by AnswerGpuPrograms ignores the code it is given, so for that device these
    // bytes only have to exist.
    const uint8_t code[4] = {1, 2, 3, 4};
    ParsedShader& parsed = *shader.GetParsedForm();
    for (int32_t s = 0; s < parsed.GetSubShaderCount(); ++s)
    {
        SubShader& subShader = parsed.GetSubShader(s);
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
            for (int kind : {int(kPassProgramVertex), int(kPassProgramFragment)})
            {
                ShaderProgram* program = TOVAN_NEW(ShaderProgram, kMemShader)(kMemShader, 1, kind);
                program->AddVariant(TOVAN_NEW(ShaderSubProgram, kMemShader)("RenderLoopTest/Variant", 5, code, sizeof(code), nullptr, ShaderKeywordSet()));
                subShader.GetPass(p)->m_State.SetStageProgram(kind, program, nullptr);
                // Comes after SetStageProgram, so that the program still has its creation
                // reference when the pass state is given it.
                program->Release();
            }
    }
}

Shader* MakeShadowCasterShader(const char* name)
{
    using shaderruntimetests::PassDesc;
    using shaderruntimetests::SubShaderDesc;
    shaderruntimetests::EnsureShaderObjectModel();
    PassDesc caster;
    caster.tags = {{"LightMode", "ShadowCaster"}};
    return shaderruntimetests::MakeLoadedShader(name, {SubShaderDesc{{PassDesc(), caster}}});
}

void CasterMaterials::SetUpCasterMaterials(RecordingGfxDevice& device, const char* namePrefix)
{
    shaderruntimetests::EnsureShaderObjectModel();
    (void)shaderruntimetests::InstallErrorShader();
    // The device is made current before any shader or material is created.
    SetGfxDevice(&device);
    SetThreadGfxDevice(&device);
    const std::string prefix(namePrefix);
    casting = MakeShadowCasterShader((prefix + "/Caster").c_str());
    plain = shaderruntimetests::MakeLoadedShader(prefix + "/Plain", {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
    castingMaterial = Material::CreateMaterial(casting, 0);
    plainMaterial = Material::CreateMaterial(plain, 0);
}

void CasterMaterials::TearDownCasterMaterials()
{
    // Materials go before the shaders they were made from, and the device is cleared last so that
    // it is still current while they are destroyed.
    DestroySingleObject(castingMaterial);
    DestroySingleObject(plainMaterial);
    DestroySingleObject(casting);
    DestroySingleObject(plain);
    shaderruntimetests::UninstallErrorShader();
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}
