#pragma once
// For the hand-written GL loops that benchmarks compare the engine with: the project's GLSL read
// from the shader source folder, and one stage compiled from it as desktop GLSL 1.50 with the
// stage's define, as the shader packer compiles it.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include "Runtime/GfxDevice/opengles/GLEntryPointTable.h"
#include "tools/shaderpack/ShaderPack.h"

namespace handgl
{
const uint32_t kVertexShader = 0x8B31, kFragmentShader = 0x8B30;

inline std::string ReadShaderSource(const char* fileName)
{
    std::ifstream file(std::string(shaderpack::GetShaderSourceFolder()) + "/" + fileName);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// `define` is VERTEX or FRAGMENT.
inline uint32_t CompileStage(GLEntryPoints& gl, uint32_t stage, const std::string& source, const char* define)
{
    const std::string text = std::string("#version 150\n#define ") + define + "\n" + source;
    const char* pointer = text.c_str();
    const uint32_t shader = gl.glCreateShader(stage);
    gl.glShaderSource(shader, 1, &pointer, nullptr);
    gl.glCompileShader(shader);
    return shader;
}
}
