/*
 * Builds skybox materials whose passes carry vertex and fragment programs, and recognises the
 * sphere's draw by its vertex buffer. NewSkyboxMaterial makes a loaded shader, gives its passes
 * programs and wraps it in a material. The caller receives only the material, so
 * DestroySkyboxMaterial finds the shader through it and takes both down.
 */
#include "Runtime/Testing/Graphics/SkyboxTestSupport.h"
#include "Runtime/Camera/Environment/SkyboxMeshes.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace skyboxtest
{
void GiveSkyboxPassesPrograms(Shader& shader)
{
    ParsedShader& parsed = *shader.GetParsedForm();
    SubShader& subShader = parsed.GetSubShader(parsed.GetActiveSubShaderIndex());
    const uint8_t code[4] = {1, 2, 3, 4};
    for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        for (int kind : {int(kPassProgramVertex), int(kPassProgramFragment)})
        {
            ShaderProgram* program = TOVAN_NEW(ShaderProgram, kMemShader)(kMemShader, 1, kind);
            program->AddVariant(TOVAN_NEW(ShaderSubProgram, kMemShader)("SkyboxTest/Variant", 5, code, sizeof(code), nullptr, ShaderKeywordSet()));
            subShader.GetPass(p)->m_State.SetStageProgram(kind, program, nullptr);
            // Gives up this function's own reference, and only after the pass state has been
            // handed the program.
            program->Release();
        }
}

Material* NewSkyboxMaterial(const std::string& shaderName)
{
    Shader* shader = shaderruntimetests::MakeLoadedShader(shaderName, {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc{}}}});
    GiveSkyboxPassesPrograms(*shader);
    return Material::CreateMaterial(shader, 0);
}

void DestroySkyboxMaterial(Material* material)
{
    if (material == nullptr)
        return;
    // The shader is read first because the material is the only way to reach it here.
    Shader* shader = material->GetShader();
    DestroySingleObject(material);
    if (shader != nullptr)
        DestroySingleObject(shader);
}

bool IsSkyboxSphereDraw(const VertexStreamSource* streams, int streamCount)
{
    // The null test matters: without it a stream with no buffer would match a sphere mesh whose
    // buffer has not been made yet.
    return streams != nullptr && streamCount > 0 && streams[0].buffer != nullptr && streams[0].buffer == GetSkyboxSphereMesh().vertexBuffer;
}
}
