/*
 * Surrounds each test with an error shader, a recording device and a default pass context, and
 * builds shaders and materials in code. What the Make methods create goes into lists that TearDown
 * walks. The device is a member of the fixture, so the global pointers to it are cleared before
 * the fixture is gone.
 */
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace materialtests
{
FastPropertyName Name(const char* text)
{
    return FastPropertyName::FromName(text);
}

void MaterialFixture::SetUp()
{
    shaderruntimetests::EnsureShaderObjectModel();
    errorShader = shaderruntimetests::InstallErrorShader();
    SetGfxDevice(&device);
    SetThreadGfxDevice(&device);
    CreateDefaultPassContext();
}

void MaterialFixture::TearDown()
{
    // Materials go first because they refer to shaders; the pass context and device are still in
    // place while both are destroyed.
    for (Material* material : materials)
        DestroySingleObject(material);
    for (Shader* shader : shaders)
        DestroySingleObject(shader);
    DestroyDefaultPassContext();
    shaderruntimetests::UninstallErrorShader();
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}

Shader* MaterialFixture::MakeShader(const std::string& name, const DeclaredProperties& properties,
                                    const std::vector<shaderruntimetests::SubShaderDesc>& subShaders)
{
    Shader* shader = shaderruntimetests::MakeLoadedShader(name, subShaders);
    shaders.push_back(shader);
    ShaderPropertySheet* defaults = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const auto& entry : properties.floats)
        defaults->SetFloat(Name(entry.first.c_str()), entry.second, 0);
    for (const auto& entry : properties.colors)
        defaults->SetVector(Name(entry.first.c_str()), &entry.second, 0);
    for (const std::string& texture : properties.textures)
    {
        TexturePropertyNames names;
        names.name = Name(texture.c_str());
        // A texture declared as "_Mask" is paired with the scale and offset property "_Mask_ST".
        names.scaleOffsetName = Name((texture + "_ST").c_str());
        defaults->AddTextureProperty(names);
    }
    // The expectation records a failure but lets the function go on, so the pointer is tested
    // again below. Storing the sheet hands over the reference made here; without a parsed form it
    // is released instead.
    EXPECT_NE(shader->GetParsedForm(), nullptr);
    if (shader->GetParsedForm() != nullptr)
        shader->GetParsedForm()->m_DefaultProperties = defaults;
    else
        defaults->Release();
    return shader;
}

Material* MaterialFixture::MakeMaterial(Shader* shader)
{
    return Keep(Material::CreateMaterial(shader, 0));
}

Material* MaterialFixture::Keep(Material* material)
{
    // TearDown destroys each entry, so a kept material must be added once and not destroyed by the
    // test.
    materials.push_back(material);
    return material;
}
}
