#pragma once
// A fixture for material tests: the error shader installed, a recording device current, shaders
// made in code with declared property defaults, and every object made through it destroyed
// afterwards (materials before shaders).
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace materialtests
{
// The properties a test shader declares, with their defaults. Textures get an "_ST" companion.
struct DeclaredProperties
{
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, Vector4f>> colors;
    std::vector<std::string> textures;
};

FastPropertyName Name(const char* text);

class MaterialFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A loaded shader with the passes and declared properties.
    Shader* MakeShader(const std::string& name, const DeclaredProperties& properties,
                       const std::vector<shaderruntimetests::SubShaderDesc>& subShaders = {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
    Material* MakeMaterial(Shader* shader);
    Material* Keep(Material* material);

    RecordingGfxDevice device;
    Shader* errorShader = nullptr;
    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
};
}
