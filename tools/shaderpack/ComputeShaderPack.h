#pragma once
// The packer's compute shaders: a description (JSON) and the GLSL 430 kernel sources it names
// become one ComputeShader.
//
// Description: "name", "kernels" ([{"name", "program", "defines"}], "program" a GLSL file of the
// source folder, the optional "defines" written as #define lines after its version line, so that
// kernels may share one source) and "variants" ([{"renderer", "level"}]; by default one for OpenGL Core, renderer 17, at
// level 12). Every variant holds every kernel. The OpenGL device finds a kernel's constant
// buffers, uniforms and bindings in its linked program, so the stored lists stay empty and are
// marked unresolved.
#include <string>

class ComputeShader;

namespace shaderpack
{
// Whether a description is a compute shader's (it lists "kernels").
bool IsComputeShaderDescription(const std::string& descriptionJson);
// False (with an error logged) for a malformed description or a missing source.
[[nodiscard]] bool PackComputeShaderDescription(const std::string& descriptionJson, const std::string& sourceFolder, ComputeShader& out);
// The same for a description file; false also when the file cannot be read.
[[nodiscard]] bool PackComputeShaderDescriptionFile(const std::string& descriptionPath, const std::string& sourceFolder, ComputeShader& out);
// Packs the description file and writes one ComputeShader at local identifier 1 through the
// engine's writer. The object model and the persistent manager must be set up.
[[nodiscard]] bool PackComputeShaderFile(const std::string& descriptionPath, const std::string& sourceFolder, const std::string& outputPath);
}
